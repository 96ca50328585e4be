/*
 * Finds the ;@ directives in a run's source lines and builds a TestSuite from them in two passes.
 * The first goes down the lines: DirectiveOf takes a line apart, a ;@test line opens a test, and
 * later directives fill the newest test through an ItemReader bound to their line. The second goes
 * up and gives the tests their code lines. Trouble is recorded as messages in the test or the
 * suite instead of being thrown, so one bad item does not stop the reading of the others.
 */
#include "test_directives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "expressions.h"
#include "hex_text.h"
#include "label_table.h"

namespace {

// Wording for error messages only. Names are matched against the arrays below and directives
// against the literals in ReadTests, so a new one has to be added in both places.
const char RegisterList[] = "A F B C D E H L I R, AF BC DE HL IX IY SP, AF' BC' DE' HL'";
const char DirectiveList[] = ";@test, ;@given, ;@expect, ;@cycles, ;@limit";

constexpr std::array<std::string_view, 10> RegisterNames = {"A", "F", "B", "C", "D", "E", "H", "L", "I", "R"};
constexpr std::array<std::string_view, 11> PairNames = {"AF", "BC", "DE", "HL", "IX", "IY", "SP",
                                                        "AF'", "BC'", "DE'", "HL'"};
// C is a register as well. Item tells them apart by the '=': C=5 is the register, a bare C the
// condition.
constexpr std::array<std::string_view, 8> ConditionNames = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    // A carriage return can end a line that came from a file with CRLF line ends; it must not
    // become part of a name or a number.
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast to unsigned char.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

template <size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    // The comparison is exact and the tables are in upper case, so callers pass the name through
    // Upper first.
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Pieces of text split at separator, except between double quotes. A quote left open is
// reported through unclosed.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, bool (*separator)(char), bool& unclosed)
{
    std::vector<std::string_view> pieces;
    bool quoted = false;
    size_t start = 0;
    // Running to text.size() inclusive lets the end of the text close the last piece. Empty pieces
    // are dropped, so callers may look at front() of any piece, and 1,,2 gives two pieces. Quotes
    // stay in the piece: 1,"A,B",2 splits at commas into 1, "A,B" and 2. The pieces are views into
    // text and must not outlive it.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"')
            quoted = !quoted;
        if (i == text.size() || (!quoted && separator(text[i]))) {
            if (i > start)
                pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    unclosed = quoted;
    return pieces;
}

bool IsComma(char c) { return c == ','; }

// A number as the evaluator reads it, written as such: hexadecimal digits with an
// optional H (and a $ or # in front), %binary, or $ alone.
// Reads the values of one line's items; collects what it has to say about them.
struct ItemReader {
    RunState& State;
    int32_t Line;
    // The list of the current test or of the suite. A reader is made for one line and dropped
    // before another test is appended, which could move the tests and leave this reference
    // dangling.
    std::vector<TestMessage>& Messages;
    bool Failed = false;

    void Error(std::string text)
    {
        Messages.push_back({Line, true, std::move(text)});
        Failed = true;
    }
    void Warning(std::string text) { Messages.push_back({Line, false, std::move(text)}); }

    // The value of an expression, with a warning where the dialect reads it other than it looks.
    int32_t Evaluate(std::string_view written)
    {
        const std::string text = DialectExpressionText(written);
        // Makes $ mean the address of the directive's own line; a line without a LineCodes entry
        // falls back to the current location counter.
        const int32_t address = Line >= 0 && static_cast<size_t>(Line) < State.LineCodes.size()
                                    ? State.LineCodes[static_cast<size_t>(Line)].Address
                                    : State.LocationCounter;
        ExpressionReading reading;
        const int32_t value = EvaluateExpressionAt(State, address, text, &reading);
        // More than one character after the operator means that the writer expected a longer
        // operand. In BUFFER+10 the operator is at 6, so a Length of 9 leaves 3, and the warning
        // quotes BUFFER+1 as what is read.
        if (reading.HasOperator() && reading.Length - reading.OperatorAt > 2)
            Warning(std::string(written) + " is read as " + text.substr(0, reading.OperatorAt + 2) +
                    ": one hexadecimal digit follows '" + text[reading.OperatorAt] + "'");
        // A mistyped label still yields a number, so this warning is the only sign of it here.
        if (reading.Form == ExpressionReading::TermForm::Name)
            Warning(text.substr(reading.TermStart, reading.TermLength) +
                    " is not a defined label, so it is read as the number " + Hex4(value) + "H");
        return value;
    }

    uint16_t Word(std::string_view written, const std::string& what)
    {
        int32_t value = Evaluate(written);
        // Tested before the range, so a leading '-' gets this message even when the value would
        // fit in 16 bits. In both cases the low 16 bits are used: 12345H becomes 2345H.
        if (written.starts_with('-'))
            Warning(std::string(written) + " is read as " + Hex4(value) + "H: '-' negates within 8 bits");
        else if (value < 0 || value > 0xFFFF)
            Warning(std::string(written) + " does not fit in " + what + ": " + Hex4(value) + "H is used");
        return static_cast<uint16_t>(value);
    }

    uint8_t Byte(std::string_view written, const std::string& what)
    {
        int32_t value = Evaluate(written);
        // Only warns, and the low 8 bits are used: 12CH becomes 2CH, and -1 becomes FFH.
        if (value < 0 || value > 0xFF)
            Warning(std::string(written) + " does not fit in " + what + ": " + Hex2(value) + "H is used");
        return static_cast<uint8_t>(value);
    }

    // "(ADDR)=V1,V2,..." where each value is an expression or "TEXT".
    std::optional<StateItem> Memory(std::string_view item)
    {
        // In (BUFFER)=1,2 the parenthesis closes at 7, the '=' must follow at 8 and the values
        // start at 9. The name keeps its parentheses, while the address expression is what stands
        // between them.
        size_t close = item.find(')');
        if (close == std::string_view::npos || close + 1 >= item.size() || item[close + 1] != '=') {
            Error(std::string(item) + ": write memory as (ADDRESS)=VALUE,VALUE,... or (ADDRESS)=\"TEXT\"");
            return std::nullopt;
        }
        StateItem memory;
        memory.Kind = ItemKind::Memory;
        memory.Name = Upper(item.substr(0, close + 1));
        memory.Address = Word(item.substr(1, close - 1), "an address");
        bool unclosed = false;
        std::vector<std::string_view> values = SplitOutsideQuotes(item.substr(close + 2), IsComma, unclosed);
        if (unclosed) {
            Error(std::string(item) + ": the text has no closing double quote");
            return std::nullopt;
        }
        for (std::string_view value : values) {
            // Quoted text goes in character by character, in the case it was written; anything
            // else is one expression giving one byte. An empty "" adds nothing, so on its own it
            // ends in the error below.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                memory.Bytes.insert(memory.Bytes.end(), value.begin() + 1, value.end() - 1);
            else
                memory.Bytes.push_back(Byte(value, "a byte"));
        }
        if (memory.Bytes.empty()) {
            Error(std::string(item) + ": no bytes are given");
            return std::nullopt;
        }
        // "AB" alone counts as text, but "AB",0 is shown as bytes. There is a first value to look
        // at because Bytes is not empty by now.
        memory.Text = values.size() == 1 && values[0].front() == '"';
        return memory;
    }

    std::optional<StateItem> Item(std::string_view item, bool conditionsAllowed)
    {
        if (item.front() == '(')
            return Memory(item);
        StateItem state;
        // Without an '=' the position is npos, and substr then takes the whole item as the name,
        // which is what the condition lookup needs.
        size_t equals = item.find('=');
        state.Name = Upper(item.substr(0, equals));
        if (equals == std::string_view::npos) {
            if (IsOneOf(state.Name, ConditionNames) && conditionsAllowed) {
                state.Kind = ItemKind::Condition;
                return state;
            }
            if (IsOneOf(state.Name, ConditionNames))
                Error(state.Name + " is a flag condition, which only ;@expect checks: set F instead");
            else if (conditionsAllowed)
                Error(std::string(item) + " is neither a flag condition (Z NZ C NC PE PO M P) nor REGISTER=VALUE "
                                          "or (ADDRESS)=VALUE");
            else
                Error(std::string(item) + " is not written REGISTER=VALUE or (ADDRESS)=VALUE");
            return std::nullopt;
        }
        std::string_view value = item.substr(equals + 1);
        if (value.empty()) {
            Error(std::string(item) + " has no value");
            return std::nullopt;
        }
        // The table that holds the name decides the width: A=12C is cut to a byte with a warning,
        // HL=12C is kept whole.
        if (IsOneOf(state.Name, RegisterNames)) {
            state.Kind = ItemKind::Register;
            state.Value = Byte(value, state.Name);
        } else if (IsOneOf(state.Name, PairNames)) {
            state.Kind = ItemKind::Pair;
            state.Value = Word(value, state.Name);
        } else {
            Error(state.Name + " is no register a test sets or checks: " + RegisterList);
            return std::nullopt;
        }
        return state;
    }
};

// The items of a ;@given or ;@expect line, separated by blanks.
void ReadItems(ItemReader& reader, std::string_view argument, bool conditionsAllowed, std::vector<StateItem>& into)
{
    bool unclosed = false;
    // Blanks inside double quotes do not split, so (BUFFER)="A B" stays one item; a blank around
    // '=' or a comma does end the item.
    std::vector<std::string_view> items = SplitOutsideQuotes(argument, IsBlank, unclosed);
    if (unclosed) {
        // After an open quote the item borders cannot be relied on, so nothing of the line is
        // taken.
        reader.Error("the text has no closing double quote");
        return;
    }
    if (items.empty())
        reader.Error(std::string(conditionsAllowed ? ";@expect" : ";@given") + " names nothing");
    // An item that fails has already left its message; the rest are still read, so one run reports
    // the errors of the whole line.
    for (std::string_view item : items) {
        std::optional<StateItem> read = reader.Item(item, conditionsAllowed);
        if (read) {
            read->Line = reader.Line;
            into.push_back(std::move(*read));
        }
    }
}

std::optional<uint64_t> DecimalCount(std::string_view text)
{
    // 18 digits is at most 999999999999999999, which fits in 64 bits, so stoull cannot throw.
    // Signs, blanks inside and an H suffix are refused: counts are plain decimal, unlike the
    // values of items.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoull(std::string(text));
}

void ReadCycles(ItemReader& reader, std::string_view argument, UnitTest& test)
{
    CycleCheck check;
    check.Line = reader.Line;
    // For "<= 40" the relation becomes AtMost and the rest trims to 40; without a sign the
    // default, Exactly, stands.
    if (argument.starts_with("<=") || argument.starts_with(">=")) {
        check.Relation = argument[0] == '<' ? CycleRelation::AtMost : CycleRelation::AtLeast;
        argument = Trimmed(argument.substr(2));
    }
    std::optional<uint64_t> count = DecimalCount(argument);
    if (!count) {
        reader.Error(";@cycles takes N, <= N or >= N, with N in decimal");
        return;
    }
    check.Count = *count;
    // Checks add up, so a >= line and a <= line together give a range.
    test.Cycles.push_back(check);
}

// Where a line's comment begins: its first ';' that is not a character literal; npos for none.
size_t CommentStart(std::string_view line)
{
    // The ';' in LD A,';' has a quote on each side and is passed over. The index tests keep the
    // look at both neighbours inside the line.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == ';' && !(i > 0 && line[i - 1] == '\'' && i + 1 < line.size() && line[i + 1] == '\''))
            return i;
    return std::string_view::npos;
}

struct Directive {
    std::string Word;  // lower case, without ";@"
    // A view into the source line, usable only while that line's text stays in place.
    std::string_view Argument;
    bool OwnLine = true;  // nothing but blanks before it
};

// The directive of a line, when its comment begins with '@'.
std::optional<Directive> DirectiveOf(std::string_view line)
{
    size_t comment = CommentStart(line);
    if (comment == std::string_view::npos || comment + 1 >= line.size() || line[comment + 1] != '@')
        return std::nullopt;
    Directive directive;
    directive.OwnLine = Trimmed(line.substr(0, comment)).empty();
    size_t end = comment + 2;
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])))
        directive.Word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(line[end++]))));
    directive.Argument = Trimmed(line.substr(end));
    // Letters that run straight into something else are no known word: ;@limit5 becomes limit5 and
    // is reported as unknown instead of being read as ;@limit. If no blank follows, the length is
    // huge and substr stops at the end of the line.
    if (end < line.size() && !IsBlank(line[end]))
        directive.Word += std::string(line.substr(end, line.find_first_of(" \t", end) - end));
    return directive;
}

}  // namespace

std::string DialectExpressionText(std::string_view text)
{
    std::string result;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Handled before the upper-casing so that a literal keeps its case: 'a' gives 61, not 41.
        // The step of 2 and the loop's own increment skip all three characters.
        if (c == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            result += Hex2(static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        result.push_back(quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return result;
}

TestSuite ReadTests(RunState& state)
{
    TestSuite suite;
    // Keeps the index inside RawLines even if it holds fewer lines than SourceLineCount says.
    const int32_t lines = std::min<int32_t>(state.SourceLineCount, static_cast<int32_t>(state.RawLines.size()));
    for (int32_t line = 0; line < lines; ++line) {
        std::optional<Directive> directive = DirectiveOf(state.RawLines[static_cast<size_t>(line)]);
        if (!directive)
            continue;
        // Taken anew for each line, because appending a test can move the earlier ones in memory.
        UnitTest* test = suite.Tests.empty() ? nullptr : &suite.Tests.back();
        if (directive->Word == "test" && directive->OwnLine) {
            UnitTest& added = suite.Tests.emplace_back();
            added.Name = std::string(directive->Argument);
            added.Line = line;
            // A test without a name is still added, so the directives after it attach to it and
            // not to the test before.
            if (added.Name.empty())
                added.Messages.push_back({line, true, ";@test needs a name"});
            continue;
        }
        std::vector<TestMessage>& messages = test ? test->Messages : suite.Messages;
        ItemReader reader{state, line, messages};
        // "test" is listed here though its normal form was dealt with above: one that follows a
        // statement should get the message about its place, not the one about unknown words. The
        // order of the branches then leaves only limit for the last one.
        const bool known = directive->Word == "test" || directive->Word == "given" || directive->Word == "expect" ||
                           directive->Word == "cycles" || directive->Word == "limit";
        if (!known) {
            reader.Error("unknown test directive ;@" + directive->Word + " (" + DirectiveList + ")");
        } else if (!directive->OwnLine) {
            reader.Error(";@" + directive->Word + " stands after a statement: a test directive takes a line of its own");
        } else if (!test) {
            reader.Error(";@" + directive->Word + " stands before any ;@test");
        } else if (directive->Word == "given") {
            ReadItems(reader, directive->Argument, false, test->Given);
        } else if (directive->Word == "expect") {
            ReadItems(reader, directive->Argument, true, test->Expected);
        } else if (directive->Word == "cycles") {
            ReadCycles(reader, directive->Argument, *test);
        } else {
            std::optional<uint64_t> limit = DecimalCount(directive->Argument);
            // On an error the former limit stays. A later valid ;@limit replaces an earlier one,
            // unlike ;@cycles.
            if (!limit || *limit == 0)
                reader.Error(";@limit takes a number of T-states in decimal");
            else
                test->Limit = *limit;
        }
    }

    // Each test's code: the first line after its ;@test line that emits code.
    int32_t next = -1;
    size_t test = suite.Tests.size();
    // Going up, next is the nearest line below that emits code. Tests were added in line order, so
    // the last one is met first. With tests at 3 and 8 and code at 5 and 10, the test at 8 gets 10
    // and the one at 3 gets 5. Two tests with no code between them share a line, and one with no
    // code below it gets -1.
    for (int32_t line = lines - 1; line >= 0 && test > 0; --line) {
        while (test > 0 && suite.Tests[test - 1].Line == line)
            suite.Tests[--test].CodeLine = next;
        if (static_cast<size_t>(line) < state.LineCodes.size()) {
            const LineCode& code = state.LineCodes[static_cast<size_t>(line)];
            // Lines marked Reserved are passed over even when they have a size, so a test never
            // starts at one.
            if (code.Size > 0 && !code.Reserved)
                next = line;
        }
    }
    return suite;
}
