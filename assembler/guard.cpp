/*
 * Finds operands and statements that an assembler run reads differently from what their text
 * suggests, warns about them, and adds places, details and notes to errors already recorded. Call
 * order matters: GuardLineStart clears the line's operands, GuardExpression and GuardItem check or
 * collect values, then GuardInstruction or GuardSyntaxError judges the whole statement. What has
 * to wait, such as names read in pass 1 and relative jump targets, gathers in state.Guard until
 * FinishGuard, which comes last because it also sorts the diagnostics. Places are mostly kept as
 * offsets in the statement field, and PlaceInLine turns them into columns.
 */
#include "guard.h"

#include <algorithm>
#include <filesystem>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "edit_distance.h"
#include "expressions.h"
#include "instruction_table.h"
#include "irregular_encodings.h"
#include "records.h"
#include "hex_text.h"
#include "label_table.h"

namespace {

// A person reads the first mistakes of a run and fixes them first: past these, the
// diagnostics still come, at the statement, without the costly explanations and "did you
// mean" searches, so that a source full of mistakes costs no more than a clean one.
constexpr int MostSuggestions = 50;
constexpr int MostExplainedSyntaxErrors = 30;

// The entry points ask this before they touch state.Guard, so a run that records nothing for tools
// pays one test per call.
bool Recording(const RunState& state)
{
    return state.RecordForTools;
}

// The statement field of a line, or an empty view for a line outside the source. Callers that cut
// a stored operand out of it clamp the offset first, because substr throws past the end.
std::string_view FieldOf(const RunState& state, int32_t line)
{
    if (line < 0 || line >= state.SourceLineCount)
        return {};
    return state.SourceLines.Statement(static_cast<size_t>(line));
}

// The line as it was read, with its own bounds: RawLines is checked by its size, not by
// SourceLineCount. Only GuardText scans it character by character; elsewhere it serves to map
// columns.
std::string_view RawOf(const RunState& state, int32_t line)
{
    if (line < 0 || line >= static_cast<int32_t>(state.RawLines.size()))
        return {};
    return state.RawLines[static_cast<size_t>(line)];
}

// Pairs the raw line with its tokens. A line without tokens gives an empty result, so mapping a
// place on it needs no test by the caller.
ScannedLine ScannedOf(const RunState& state, int32_t line)
{
    if (line < 0 || static_cast<size_t>(line) >= state.ScannedLines.size())
        return {};
    return {RawOf(state, line), state.ScannedLines.Tokens(static_cast<size_t>(line))};
}

// A Column of 0 in the result means that the line has no label to point at; callers test for it
// and fall back to the statement's first word or leave the place to FinishGuard.
ColumnSpan LabelSpanOf(const RunState& state, int32_t line)
{
    return LabelSpan(ScannedOf(state, line).Placed());
}

std::string HexWord(int32_t value)
{
    return Hex4(value) + "H";
}

std::string HexByte(int32_t value)
{
    return Hex2(value) + "H";
}

// Upper case only: a lower-case letter is no digit here, so a term holding one is taken for a
// name.
bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Empty text is refused explicitly, because all_of is true for an empty range and would call it a
// number.
bool IsDecimalText(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where text stands in field: at offsetHint when it is there, else its first occurrence;
// found tells whether it stands there at all.
size_t LocateInField(std::string_view field, std::string_view text, size_t offsetHint, bool& found)
{
    found = true;
    // The sum is tested first, since substr throws for a start past the end. The hint matters
    // where a text occurs twice: in "DEFB 1,2,1" the hint 9 finds the last item and not the first
    // "1" at 5.
    if (offsetHint + text.size() <= field.size() && field.substr(offsetHint, text.size()) == text)
        return offsetHint;
    // Searching for an empty text would succeed at 0, so it counts as not found and the caller
    // gets its hint back.
    size_t at = text.empty() ? std::string_view::npos : field.find(text);
    found = at != std::string_view::npos;
    return found ? at : offsetHint;
}

// For callers that only need a place to point at: when the text is not in the field they get the
// hint itself.
size_t LocateInField(std::string_view field, std::string_view text, size_t offsetHint)
{
    bool found = false;
    return LocateInField(field, text, offsetHint, found);
}

// Converts an offset in the statement field into column and width in the source line. The token
// map of the last line asked for is kept in state.Guard, so several places on one line map it
// once. The cache knows only the line number: a line's tokens must not change between two calls
// for it.
void PlaceInLine(RunState& state, int32_t line, size_t offset, size_t length, int& column, int& width)
{
    GuardRecords& guard = state.Guard;
    if (guard.MappedLine != line) {
        guard.MappedTokens = ScannedOf(state, line).Placed();
        guard.MappedLine = line;
    }
    ColumnSpan span = SpanInStatement(guard.MappedTokens, offset, length);
    column = span.Column;
    width = span.Length;
}

// A diagnostic for the line being assembled, under characters [offset, offset + length)
// of its statement field.
Diagnostic* Report(RunState& state, Severity level, int32_t line, size_t offset, size_t length, std::string message,
                   std::string detail = {})
{
    // AddDiagnostic may decline to add an entry, and the unchanged size is how that shows. Without
    // the test, back() would give an older diagnostic, which would then be moved to this place.
    size_t before = state.Diagnostics.size();
    AddDiagnostic(state, level, line, message, detail);
    if (state.Diagnostics.size() == before)
        return nullptr;
    Diagnostic& diagnostic = state.Diagnostics.back();
    PlaceInLine(state, line, offset, length, diagnostic.Column, diagnostic.Length);
    // The pointer leads into state.Diagnostics and lasts only until another diagnostic is added.
    // It is null when nothing was recorded, so callers test it before they attach a note.
    return &diagnostic;
}

// A negative line makes a note without a place, as the "did you mean" notes are; offset and length
// are then ignored.
void AddNote(RunState& state, Diagnostic& diagnostic, int32_t line, size_t offset, size_t length, std::string message)
{
    DiagnosticNote& note = diagnostic.Notes.emplace_back();
    note.Line = line;
    note.Message = std::move(message);
    if (line >= 0)
        PlaceInLine(state, line, offset, length, note.Column, note.Length);
}

// The diagnostic recorded last for line, if it says message.
Diagnostic* LastFor(RunState& state, int32_t line, std::string_view message)
{
    // Searches from the end, so the newest matching entry wins. Entries for other lines or with
    // other messages are passed over, which lets an error be found even after further diagnostics
    // were added for the same line.
    for (auto it = state.Diagnostics.rbegin(); it != state.Diagnostics.rend(); ++it)
        if (it->Line == line && it->Message.starts_with(message))
            return &*it;
    return nullptr;
}

// The candidates closest to name, best first: at most count, none further than a third of
// the name's length (two edits at least).
std::vector<std::string> Closest(std::string_view name, const std::vector<std::string_view>& candidates, size_t count)
{
    // A name of 4 letters allows max(2, 1) = 2 edits, one of 12 letters allows 4. The floor of two
    // keeps short names from getting no suggestions at all.
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    const EditDistanceFrom from(name);
    std::vector<std::pair<size_t, std::string_view>> near;
    if (!from.Measurable())
        return {};
    for (std::string_view candidate : candidates) {
        // Two names differ by at least the difference of their lengths, so this cheap test spares
        // the distance computation for candidates that cannot come within the limit.
        size_t lengths = candidate.size() > name.size() ? candidate.size() - name.size() : name.size() - candidate.size();
        if (lengths > limit || candidate == name || candidate.size() > EditDistanceFrom::LongestName)
            continue;
        size_t distance = from.To(candidate);
        if (distance <= limit)
            near.emplace_back(distance, candidate);
    }
    // Pairs compare by distance first and then by name, so equally close candidates come out
    // alphabetically and the same source gives the same suggestions each time.
    std::sort(near.begin(), near.end());
    std::vector<std::string> best;
    for (size_t i = 0; i < near.size() && i < count; ++i)
        best.emplace_back(near[i].second);
    return best;
}

// Label entries are numbered from 1, as 0 stands for "no label"; hence the loop from 1 up to and
// including Count. The views point into the label table and are meant for immediate use.
std::vector<std::string_view> LabelNames(const RunState& state)
{
    std::vector<std::string_view> names;
    names.reserve(static_cast<size_t>(state.Labels.Count));
    for (int entry = 1; entry <= state.Labels.Count; ++entry)
        names.push_back(state.Labels.Names[entry]);
    return names;
}

// One budget for the whole run, shared by the checks made line by line and by those FinishGuard
// makes at the end.
int& SuggestionBudget(RunState& state)
{
    return state.Guard.SuggestionsMade;
}

// Returns the text of a suggestion, or an empty string when the budget is spent or nothing is
// near. Undefined local names are first matched by their ending, and edit distance is tried only
// if that finds nothing.
std::string DidYouMean(RunState& state, std::string_view name)
{
    // Each call counts, whether or not it finds a name, because the search is what costs time.
    // Calls 1 to 50 see counts 0 to 49 and go through; later ones return before the labels are
    // gathered.
    if (SuggestionBudget(state)++ >= MostSuggestions)
        return {};
    std::vector<std::string> best;
    if (name.starts_with('.')) {
        // A local label is defined under its global label's name and must be named in full.
        for (std::string_view label : LabelNames(state))
            if (label.size() > name.size() && label.ends_with(name) && best.size() < 3)
                best.emplace_back(label);
    }
    if (best.empty())
        best = Closest(name, LabelNames(state), 3);
    if (best.empty())
        return {};
    std::string text = "did you mean " + best[0];
    // Three names give "did you mean A, B or C?": the comma goes before B and " or " before the
    // last one.
    for (size_t i = 1; i < best.size(); ++i)
        text += (i + 1 == best.size() ? " or " : ", ") + best[i];
    return text + "?";
}

// How the evaluator splits an expression: an optionally negated term, and at most one
// operator with its one-digit offset.
struct Reading {
    std::string_view Text;        // up to the first ","
    bool Negated = false;
    std::string_view Term;        // trailing "#" dropped
    size_t TermOffset = 0;        // in Text
    char Operator = 0;            // '+', '-' or 0
    std::string_view OffsetText;  // everything after the operator
    size_t OffsetOffset = 0;      // in Text
    // ReadExpression also leaves this 0 for a plain number it did not look up, so 0 proves an
    // undefined name only when TermIsNumber is false too, as IsName tests.
    int LabelEntry = 0;           // of the term, 0 when it is no label
    bool TermIsNumber = false;    // the term holds only what a number may hold
    size_t SignificantDigits = 0; // digits of the number beyond its leading zeros
    bool Binary = false;
};

// Splits text without evaluating it, keeping offsets so that a warning can point at one part. For
// "-LOOP+5" it gives Negated, Term "LOOP" at 1, Operator '+', and OffsetText "5" at 1 + 4 + 1 = 6.
// The views point into the caller's text, which has to outlive the Reading.
Reading ReadExpression(const RunState& state, std::string_view text)
{
    Reading reading;
    // With no comma, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find(','));
    reading.Text = text;
    std::string_view rest = text;
    size_t start = 0;
    if (!rest.empty() && rest.front() == '-') {
        reading.Negated = true;
        rest.remove_prefix(1);
        start = 1;
    }
    // The last sign splits, so "A+B-1" has the term "A+B" and the offset "1". The leading '-' was
    // removed before, or "-5" would be read as an empty term with the offset 5.
    size_t op = rest.find_last_of("+-");
    std::string_view term = rest;
    if (op != std::string_view::npos) {
        reading.Operator = rest[op];
        reading.OffsetText = rest.substr(op + 1);
        reading.OffsetOffset = start + op + 1;
        term = rest.substr(0, op);
    }
    while (!term.empty() && term.back() == '#')
        term.remove_suffix(1);
    reading.Term = term;
    reading.TermOffset = start;

    std::string_view digits = term;
    // A lone "$" would be stripped to nothing below. It counts as a number without digits, needs
    // no label lookup, and draws no warning about its length.
    if (digits == "$") {
        reading.TermIsNumber = true;
        return reading;
    }
    // The trailing H is looked at before the leading '%', and only one of the two is removed; the
    // '$' or '#' that may stand in front goes in the next step.
    if (!digits.empty() && digits.back() == 'H') {
        digits.remove_suffix(1);
    } else if (!digits.empty() && digits.front() == '%') {
        digits.remove_prefix(1);
        reading.Binary = true;
    }
    if (!digits.empty() && (digits.front() == '$' || digits.front() == '#'))
        digits.remove_prefix(1);
    // An empty rest passes as a number, since all_of is true for nothing: a lone "H" or an empty
    // term is therefore no name and draws no "not a defined label" warning here.
    reading.TermIsNumber = std::all_of(digits.begin(), digits.end(), IsHexDigit);
    // "00123" has its first significant digit at index 2, so 5 - 2 = 3 digits count. A number made
    // of zeros alone has none, and leading zeros cannot push a number over the limit.
    size_t firstSignificant = digits.find_first_not_of('0');
    reading.SignificantDigits = firstSignificant == std::string_view::npos ? 0 : digits.size() - firstSignificant;
    // A label may be named like a number ("CAFE"), and then wins; it matters to the checks
    // only where the number would be warned about or where the label is negated or offset.
    if (!term.empty() && (!reading.TermIsNumber || reading.Negated || reading.Operator != 0 ||
                          reading.SignificantDigits > 4))
        reading.LabelEntry = FindLabel(state, term);
    // "CAFE" alone comes back with LabelEntry 0 because it was not looked up, while "CAFE+1" and
    // "-CAFE" were. CheckWidth relies on this lookup to tell a negated label from a negated
    // number.
    return reading;
}

// True when text is a defined label or a number of at most four digits, alone: nothing
// that CheckReading warns about, and nothing but its value for CheckWidth to look at. Most
// operands are; they are told apart here without reading them the evaluator's way.
bool IsPlainOperand(const RunState& state, std::string_view text, int labelEntry)
{
    if (text.empty() || text.front() == '-')
        return false;
    // A quote, a sign or a comma means that the text has more than one part, or a meaning
    // CheckReading has to look at.
    for (char c : text)
        if (c == '"' || c == '+' || c == '-' || c == ',')
            return false;
    std::string_view term = text;
    while (!term.empty() && term.back() == '#')
        term.remove_suffix(1);
    if (term.empty())
        return false;
    if (term == "$")
        return true;
    std::string_view digits = term;
    // back() is allowed here because an empty term has returned above; the later steps test for
    // empty again, since removing the H may leave nothing.
    if (digits.back() == 'H')
        digits.remove_suffix(1);
    if (!digits.empty() && (digits.front() == '$' || digits.front() == '#'))
        digits.remove_prefix(1);
    // A binary number, or one written with more digits than count, is read in full.
    if (term.front() != '%' && !digits.empty() && std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
        // "0FFFFH" has five digits but four significant ones and is plain. "12345" has five and is
        // plain only if a label bears that name, which the last line decides.
        size_t firstSignificant = digits.find_first_not_of('0');
        if (firstSignificant == std::string_view::npos || digits.size() - firstSignificant <= 4)
            return true;
    }
    return (labelEntry == UnknownLabel ? FindLabel(state, term) : labelEntry) != 0;
}

// ReadExpression looks up each non-empty term that is not a number, so an entry of 0 together with
// these tests means that no label of that name is defined at this moment.
bool IsName(const Reading& reading)
{
    return !reading.Term.empty() && reading.LabelEntry == 0 && !reading.TermIsNumber;
}

// What a bad operand is called in a message: its text as the line holds it.
std::string Quoted(std::string_view text)
{
    return std::string(text);
}

// Byte and Displacement take the same values and differ only in the wording of the warning. None
// switches the width check off, since Fits accepts any value for it.
enum class Width { None, Byte, Displacement, Word };

// The checks every expression gets in pass 2. Returns false when it warned that the
// operand reads as something else altogether (a text, a name), so that no range warning
// piles on top.
bool CheckReading(RunState& state, const OperandUse& use, const Reading& reading, bool suggestNames = true)
{
    const int32_t line = use.Line;
    // The quote is tested first: a quoted text may also look like an undefined name, and the
    // advice on character codes explains the mistake better.
    if (reading.Text.find('"') != std::string_view::npos) {
        std::string detail = "a double quote does not make a character code in an expression";
        std::string_view inner = reading.Text;
        if (inner.size() == 3 && inner.front() == '"' && inner.back() == '"')
            detail += ": write '" + std::string(1, inner[1]) + "' for the code of " + std::string(1, inner[1]) + " (" +
                      HexByte(static_cast<unsigned char>(inner[1])) + ")";
        Report(state, Severity::Warning, line, use.Offset, reading.Text.size(),
               Quoted(reading.Text) + " is read as the number " + HexWord(use.Value), detail);
        return false;
    }
    // The number shown is the term's own, from ParseHex. When the operand holds more than the
    // term, the detail adds the value of the whole, so that both figures can be followed.
    if (IsName(reading)) {
        Diagnostic* diagnostic =
            Report(state, Severity::Warning, line, use.Offset + reading.TermOffset, reading.Term.size(),
                   std::string(reading.Term) + " is not a defined label, so it is read as the number " +
                       HexWord(ParseHex(state, reading.Term)),
                   "a name that is no label is read as hexadecimal digits, other letters counting 0" +
                       (reading.Text.size() == reading.Term.size() ? std::string()
                                                                   : "; " + std::string(reading.Text) + " is " +
                                                                         HexWord(use.Value)));
        // The diagnostic is tested before the search, so a warning that was not recorded spends
        // none of the budget. Callers can turn the search off with suggestNames.
        if (diagnostic && suggestNames) {
            std::string suggestion = DidYouMean(state, reading.Term);
            if (!suggestion.empty())
                AddNote(state, *diagnostic, -1, 0, 0, suggestion);
        }
        return false;
    }
    // At most one of these three warnings about the operator is given, the negated label first.
    // None of them returns, so the checks below and the caller's width check still run on the
    // value.
    if (reading.Operator != 0 && reading.LabelEntry != 0 && reading.Negated) {
        Report(state, Severity::Warning, line, use.Offset, reading.Text.size(),
               Quoted(reading.Text) + " is " + HexByte(use.Value) + ": a negated label is 255 minus its value",
               "the offset after the label is not added");
    } else if (reading.Operator != 0 && reading.OffsetText.size() > 1) {
        // For "TABLE+12" the text up to OffsetOffset is "TABLE+", and with the first digit it
        // becomes "TABLE+1", which the message shows as what is read. The place covers "12" alone.
        std::string written(reading.Text);
        std::string read = std::string(reading.Text.substr(0, reading.OffsetOffset)) + std::string(reading.OffsetText.substr(0, 1));
        Report(state, Severity::Warning, line, use.Offset + reading.OffsetOffset, reading.OffsetText.size(),
               written + " is read as " + read + " (" + HexWord(use.Value) + ")",
               "only one digit follows '" + std::string(1, reading.Operator) + "': \"" +
                   std::string(reading.OffsetText.substr(1)) +
                   "\" is ignored; for a larger offset define the address with a label or EQU");
    } else if (reading.Operator != 0 && reading.OffsetText.size() == 1 && !IsHexDigit(reading.OffsetText[0])) {
        Report(state, Severity::Warning, line, use.Offset + reading.OffsetOffset, 1,
               "the offset " + std::string(reading.OffsetText) + " is read as 0",
               "the offset after '" + std::string(1, reading.Operator) + "' is one hexadecimal digit");
    }
    // "123456" has six significant digits and is warned about, while "001234" has four and passes.
    // For a binary number the limit is sixteen. Returning false afterwards keeps a width warning
    // from following on the shortened value.
    if (reading.LabelEntry == 0 && reading.TermIsNumber && reading.SignificantDigits > (reading.Binary ? 16u : 4u)) {
        Report(state, Severity::Warning, line, use.Offset + reading.TermOffset, reading.Term.size(),
               std::string(reading.Term) + " is read as " + HexWord(use.Value),
               std::string("only the last ") + (reading.Binary ? "sixteen binary" : "four hexadecimal") +
                   " digits of a number count" +
                   (IsDecimalText(reading.Term) ? " (numbers are hexadecimal: there is no decimal notation)" : ""));
        return false;
    }
    return true;
}

// The decimal reading a user may have meant, as a hint.
std::string DecimalHint(std::string_view text, int bits)
{
    // A single digit means the same in both notations, so a hint would say nothing.
    if (!IsDecimalText(text) || text.size() < 2)
        return {};
    // Nine digits at most go to stoul: 999999999 fits a 32-bit unsigned long, so no length of
    // input makes the conversion throw.
    unsigned long decimal = std::stoul(std::string(text.substr(0, 9)));
    std::string hint = "numbers are hexadecimal: " + std::string(text) + " is " + std::string(text) + "H";
    // With 8 bits "200" gives "200 is 200H, decimal 200 is written 0C8H". When the decimal value
    // would not fit either, as with 300, only the first half is said.
    if (decimal < (1ul << bits)) {
        std::string hex = bits == 8 ? Hex2(static_cast<int32_t>(decimal)) : Hex4(static_cast<int32_t>(decimal));
        // A number that begins with a letter could be taken for a name, hence the zero in front:
        // C8 becomes 0C8.
        if (hex[0] > '9')
            hex.insert(0, "0");
        hint += ", decimal " + std::string(text) + " is written " + hex + "H";
    }
    return hint;
}

// The signed and the unsigned range are both accepted, because either reading fills the field
// without loss: -1 and 255 give the same byte. The limits are thus -128 to 255 for 8 bits and
// -32768 to 65535 for 16.
bool Fits(int32_t value, Width width)
{
    if (width == Width::Byte || width == Width::Displacement)
        return value >= -128 && value <= 255;
    if (width == Width::Word)
        return value >= -32768 && value <= 65535;
    return true;
}

// Called after CheckReading has returned true, so the operand is known to read as a number or
// label and only its size or its negation is left to question.
void CheckWidth(RunState& state, const OperandUse& use, const Reading& reading, Width width)
{
    const int32_t value = use.Value;
    const size_t length = reading.Text.size();
    // A negated number in a word field is warned about even though its value fits, because the
    // negation stays within 8 bits. Negated labels are left out; CheckReading has a warning of its
    // own for those with an offset.
    if (width == Width::Word && reading.Negated && reading.LabelEntry == 0) {
        std::string positive(reading.Text.substr(1));
        // The number is evaluated again without its '-' and negated in 16 bits: for "-2" that is
        // 10000H - 2 = FFFEH. Unsigned arithmetic and the mask keep the result in range for zero
        // and for negative values too.
        int32_t meant = static_cast<int32_t>((0x10000u - static_cast<uint32_t>(EvaluateExpression(state, positive))) & 0xFFFF);
        Report(state, Severity::Warning, use.Line, use.Offset, length,
               Quoted(reading.Text) + " is read as " + HexWord(value) + ", not " + HexWord(meant),
               "'-' negates within 8 bits; for the 16-bit value write " + Hex4(meant) + "H");
        return;
    }
    if (Fits(value, width))
        return;
    // Width::None cannot get here, since Fits has already accepted it; what is not Word is
    // therefore an 8-bit field.
    const int bits = width == Width::Word ? 16 : 8;
    std::string stored = bits == 8 ? HexByte(value) : HexWord(value);
    std::string what = width == Width::Displacement ? "a displacement" : bits == 8 ? "a byte" : "16 bits";
    // A label gets no decimal hint even if its name consists of digits, because its value does not
    // come from how it is written.
    std::string hint = reading.LabelEntry == 0 ? DecimalHint(reading.Term, bits) : std::string();
    // A value outside -8000H to FFFFH is printed in decimal, as four hexadecimal digits could not
    // show it whole.
    Report(state, Severity::Warning, use.Line, use.Offset, length,
           Quoted(reading.Text) + " is " + (value > 0xFFFF || value < -0x8000 ? std::to_string(value) : HexWord(value)) +
               ", too large for " + what + ": " + stored + " is stored",
           hint.empty() ? "only the low " + std::to_string(bits) + " bits are kept" : hint);
}

// Tells which field of the instruction an operand fills, from the row's page and length and the
// operand's position. For "LD (IX+%X),%X" of length 3, position 0 is a displacement and position 1
// a byte; a form of length 3 without "+" has one word. Other positions get None and so no width
// check.
Width WidthOfOperand(const RunState& state, int row, const OperandUse& use)
{
    const int page = PageOfRow(row);
    const int length = state.Instructions.Lengths[row];
    // Only the IX and IY pages hold "+" in a template, always as "(IX+%X)" or "(IY+%X)".
    const bool indexed = (page == 2 || page == 4) && state.Instructions.Templates[row].find('+') != std::string::npos;
    // On these pages the first operand is taken as the displacement whatever the length, so the
    // page has to be tested before the lengths.
    if (page >= 5)
        return use.Position == 0 ? Width::Displacement : Width::None;
    if (length == 2)
        return use.Position == 0 ? (indexed ? Width::Displacement : Width::Byte) : Width::None;
    if (length == 3) {
        if (indexed)
            return use.Position == 0 ? Width::Displacement : Width::Byte;
        return use.Position == 0 ? Width::Word : Width::None;
    }
    return Width::None;
}

// "(IX-1)" and "(IX + 5)" are no indexed operands: both read as an address. Returns the
// spans of the field it warned about, [first, end).
std::vector<std::pair<size_t, size_t>> CheckIndexedOperands(RunState& state, std::string_view field)
{
    std::vector<std::pair<size_t, size_t>> flagged;
    const int32_t line = state.LineIndex;
    for (size_t at = field.find("(I"); at != std::string_view::npos; at = field.find("(I", at + 1)) {
        // The length test comes first: it guarantees that at + 2 can be read and that something
        // follows the register name.
        if (at + 3 >= field.size() || (field[at + 2] != 'X' && field[at + 2] != 'Y'))
            continue;
        size_t close = field.find(')', at);
        // Without a closing parenthesis the operand runs to the end of the field, and the steps
        // below remove a ')' only where one stands.
        size_t end = close == std::string_view::npos ? field.size() : close + 1;
        std::string_view operand = field.substr(at, end - at);
        std::string_view inside = operand.substr(3);
        size_t sign = inside.find_first_not_of(' ');
        // "(IX)" has no sign and is left to the other checks. "(IX+5)" gets past this line but is
        // neither '-' nor blank below, so the correct form draws no warning.
        if (sign == std::string_view::npos || (inside[sign] != '+' && inside[sign] != '-'))
            continue;
        std::string reg(operand.substr(1, 2));
        std::string_view amount = inside.substr(sign + 1);
        while (!amount.empty() && (amount.front() == ' '))
            amount.remove_prefix(1);
        if (!amount.empty() && amount.back() == ')')
            amount.remove_suffix(1);
        while (!amount.empty() && amount.back() == ' ')
            amount.remove_suffix(1);
        bool blanks = operand.find(' ') != std::string_view::npos;
        // What the operand is read as: the address that the text inside the parentheses gives.
        std::string_view expression = operand.substr(1, operand.size() - (operand.back() == ')' ? 2 : 1));
        std::string address = HexWord(EvaluateExpression(state, expression));
        if (inside[sign] == '-') {
            // The suggestion is the displacement that counts back: for "(IX-5)" d is 5, 100H - 5
            // is FBH, and the form offered is "(IX+0FBH)". Masking again turns a d of 0 into 00
            // instead of 100H.
            int32_t d = EvaluateExpression(state, amount) & 0xFF;
            std::string written = "(" + reg + "+" + Hex2((0x100 - d) & 0xFF) + "H)";
            // Index 4 is the first digit after "(IX+"; a letter there gets a zero in front, so
            // that the number does not look like a name.
            if (written[4] > '9')
                written.insert(4, "0");
            // The span is recorded before reporting and whether or not the report is kept, since
            // the operand must not be judged a second time in either case.
            flagged.emplace_back(at, at + operand.size());
            Report(state, Severity::Warning, line, at, operand.size(),
                   std::string(operand) + " is no indexed operand, so it is read as the address " + address,
                   "only (" + reg + "+d) is indexed, and d from 80H up counts back: for " + reg + "-" +
                       std::string(amount) + " write " + written);
        } else if (blanks) {
            std::string written = "(" + reg + "+" + std::string(amount) + ")";
            flagged.emplace_back(at, at + operand.size());
            Report(state, Severity::Warning, line, at, operand.size(),
                   std::string(operand) + " is no indexed operand, so it is read as the address " + address,
                   "an indexed operand takes no blanks: write " + written);
        }
    }
    return flagged;
}

// Spans are half open: an offset equal to the end belongs to what follows the operand.
bool InsideAny(const std::vector<std::pair<size_t, size_t>>& spans, size_t offset)
{
    return std::any_of(spans.begin(), spans.end(),
                       [offset](const auto& span) { return offset >= span.first && offset < span.second; });
}

// The operands of a statement: the texts between its commas after the first word, with
// where each begins.
struct Operand {
    std::string_view Text;
    size_t Offset = 0;
};
// "LD A,5" gives "A" at 3 and "5" at 5. A statement without a blank has no operands, while one
// that ends in its blank has a single empty one. The texts are views, so the statement has to
// outlive the result.
std::vector<Operand> SplitOperands(std::string_view statement)
{
    std::vector<Operand> operands;
    size_t space = statement.find(' ');
    if (space == std::string_view::npos)
        return operands;
    size_t start = space + 1;
    bool quoted = false;
    // The loop runs one step past the last character, so that the end closes the last operand the
    // way a comma closes the others. Commas between double quotes belong to the text.
    for (size_t i = start; i <= statement.size(); ++i) {
        if (i < statement.size() && statement[i] == '"')
            quoted = !quoted;
        if (i == statement.size() || (statement[i] == ',' && !quoted)) {
            operands.push_back({statement.substr(start, i - start), start});
            start = i + 1;
        }
    }
    return operands;
}

// With no blank in the statement, find gives npos and the whole of it is the word.
std::string_view FirstWord(std::string_view statement)
{
    return statement.substr(0, statement.find(' '));
}

// These words join the mnemonics in the catalogue, both to be recognised and to be suggested. RST
// and IM stand here as well, so they are known words whatever the table's templates hold.
constexpr std::array<std::string_view, 30> DirectiveWords = {
    "ORG",    "ENTRY", "EQU",   "DEFB",   "DEFW",    "DEFM", "DEFS",  "DB",   "DW",    "DM",
    "DS",     "ADD16", "INCBIN", "PAD",   "WRITEAS", "STRUCT", "ENDS", "INCLUDE", "COND", "ELSE",
    "ENDC",   "NOERROR", "NOLOG", "TITLE", "END",    "CSEG", "DSEG",  ".Z80", "RST",   "IM"};

// Mnemonics of other processors and assemblers, and what this one calls them.
struct Alias {
    std::string_view Written;
    std::string_view Meant;
};
// Searched before the edit-distance search, which judges by spelling alone: JSR is one edit from
// JR, but what it means is CALL. The comparison takes the whole first word in upper case.
constexpr std::array<Alias, 24> Aliases = {{
    {"MOV", "LD"},   {"MOVE", "LD"},  {"MVI", "LD"},    {"LDA", "LD A,(nn)"}, {"STA", "LD (nn),A"},
    {"LXI", "LD"},   {"JMP", "JP"},   {"JZ", "JP Z"},   {"JNZ", "JP NZ"},      {"JC", "JP C"},
    {"JNC", "JP NC"}, {"BRA", "JR"},  {"BEQ", "JR Z"},  {"BNE", "JR NZ"},      {"JSR", "CALL"},
    {"RTS", "RET"},  {"INX", "INC"},  {"DCX", "DEC"},   {"INR", "INC"},        {"DCR", "DEC"},
    {"ANI", "AND"},  {"ORI", "OR"},   {"XRI", "XOR"},   {"DEFL", "EQU"},
}};

// A form of the table as people write it: n for a byte, nn for a word, d for a displacement.
std::string Readable(const RunState& state, int row)
{
    std::string form(state.Instructions.Templates[row]);
    const int length = state.Instructions.Lengths[row];
    const bool relative = IsRelativeJump(form);
    std::string result;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form.compare(i, 2, "%X") != 0) {
            result.push_back(form[i]);
            continue;
        }
        // A displacement is known by the three characters before it; i >= 3 is tested first so
        // that i - 3 cannot wrap around.
        bool displacement = i >= 3 && (form.compare(i - 3, 3, "IX+") == 0 || form.compare(i - 3, 3, "IY+") == 0);
        if (relative)
            result += "e";
        else if (displacement)
            result += "d";
        else if (length == 3 && form.find("),%X") == std::string::npos)
            result += "nn";
        else
            result += "n";
        // Skips the X of "%X"; the loop's own step has only covered the '%'.
        ++i;
    }
    // The table's own names of the index register halves, as this dialect writes them.
    if (PageOfRow(row) == 4) {
        // Replaces whole operands only, so the Y in "(IY+d)" stays as it is. For the same reason
        // the second call leaves the "HY" made by the first alone.
        auto replaceWord = [&result](std::string_view from, std::string_view to) {
            size_t space = result.find(' ');
            if (space == std::string::npos)
                return;
            std::string operands = result.substr(space + 1);
            std::string rebuilt;
            size_t start = 0;
            for (size_t i = 0; i <= operands.size(); ++i) {
                if (i == operands.size() || operands[i] == ',') {
                    std::string piece = operands.substr(start, i - start);
                    rebuilt += piece == from ? std::string(to) : piece;
                    if (i < operands.size())
                        rebuilt += ',';
                    start = i + 1;
                }
            }
            result = result.substr(0, space + 1) + rebuilt;
        };
        replaceWord("Z", "HY");
        replaceWord("Y", "LY");
    }
    return result;
}

// The views point into form, so the text behind it must live as long as the result; in the
// catalogue that text is the table's template.
std::vector<std::string_view> SplitTemplateOperands(std::string_view form)
{
    std::vector<std::string_view> operands;
    for (const Operand& operand : SplitOperands(form))
        operands.push_back(operand.Text);
    return operands;
}

// A form of an instruction that takes operands: its operands as the table writes them and
// as people write them.
struct Form {
    int Row = 0;
    std::vector<std::string_view> Operands;
    std::string Readable;
    // Copies and not views: forms sit in a growing vector, and moving a short string moves its
    // characters, which would leave views into Readable pointing nowhere.
    std::vector<std::string> ReadableOperands;
};

// Views in here point into the instruction templates or the directive list. A word can stand both
// in FormsWithOperands and in TakingNoOperand, as RET does with its conditional forms, so neither
// excludes the other.
struct MnemonicCatalogue {
    std::vector<std::string_view> Words;  // every mnemonic and directive
    std::set<std::string_view, std::less<>> Known;
    std::map<std::string_view, std::vector<Form>, std::less<>> FormsWithOperands;
    std::set<std::string_view, std::less<>> TakingNoOperand;
};

MnemonicCatalogue BuildCatalogue(const RunState& state)
{
    MnemonicCatalogue catalogue;
    // Rows are numbered from 1, so InstructionRowCount itself is the last valid one.
    for (int row = 1; row <= InstructionRowCount; ++row) {
        std::string_view form = state.Instructions.Templates[row];
        std::string_view word = FirstWord(form);
        // These rows are no instructions anyone can write; left in, their words would be accepted
        // as known and offered as suggestions.
        if (word.empty() || word == "?" || word == "PREFIX" || word == "CB")
            continue;
        catalogue.Known.insert(word);
        // A template equal to its first word has no operands and makes no Form. ExplainOperands
        // can therefore take an empty list of forms to mean that the word takes none.
        if (form == word) {
            catalogue.TakingNoOperand.insert(word);
            continue;
        }
        Form& entry = catalogue.FormsWithOperands[word].emplace_back();
        entry.Row = row;
        entry.Operands = SplitTemplateOperands(form);
        entry.Readable = Readable(state, row);
        for (const Operand& operand : SplitOperands(entry.Readable))
            entry.ReadableOperands.emplace_back(operand.Text);
    }
    for (std::string_view word : DirectiveWords)
        catalogue.Known.insert(word);
    // Filled from the set once it is complete, which removes duplicates; Closest wants a vector of
    // views.
    catalogue.Words.assign(catalogue.Known.begin(), catalogue.Known.end());
    return catalogue;
}

// The words and forms come from the instruction table, built once for every run: they are
// gathered once too, not for every syntax error of every run.
const MnemonicCatalogue& Catalogue(const RunState& state)
{
    // Built from the state of the first call; later calls ignore theirs. The catalogue keeps views
    // into that state's templates, so the table has to stay in place for as long as the program
    // runs.
    static const MnemonicCatalogue catalogue = BuildCatalogue(state);
    return catalogue;
}

// Lists at most the given number of forms and ends with ", ..." when some were left out, so that
// the reader does not take the list for complete.
std::string JoinForms(const std::vector<std::string>& forms, size_t most)
{
    std::string text;
    for (size_t i = 0; i < forms.size() && i < most; ++i)
        text += (i == 0 ? "" : ", ") + forms[i];
    if (forms.size() > most)
        text += ", ...";
    return text;
}

// Explains why the operands of a known word match no form. The encoded statement, where values
// appear as %X, is compared with the table; the field as typed supplies the words and places of
// the message. Special cases return early, and the general search for the one wrong operand comes
// last.
void ExplainOperands(RunState& state, Diagnostic& diagnostic, std::string_view word, std::string_view encoded,
                     std::string_view field)
{
    const int32_t line = state.LineIndex;
    std::vector<std::string_view> written = SplitTemplateOperands(encoded);
    std::vector<Operand> typed = SplitOperands(field);
    const MnemonicCatalogue& catalogue = Catalogue(state);
    // Stands in for a missing entry. It is static so that the reference bound below stays valid
    // without copying a list of forms.
    static const std::vector<Form> none;
    auto formsFound = catalogue.FormsWithOperands.find(word);
    const std::vector<Form>& forms = formsFound == catalogue.FormsWithOperands.end() ? none : formsFound->second;
    const bool takesNone = catalogue.TakingNoOperand.count(word) != 0;

    auto place = [&](size_t offset, size_t length) {
        PlaceInLine(state, line, offset, length, diagnostic.Column, diagnostic.Length);
    };
    if (forms.empty()) {
        diagnostic.Detail = std::string(word) + " takes no operand";
        if (!typed.empty())
            place(typed.front().Offset, field.size() - typed.front().Offset);
        return;
    }
    if (word == "RST") {
        diagnostic.Detail = "RST takes 0, 8, 10H, 18H, 20H, 28H, 30H or 38H (hexadecimal: RST 38 is RST 38H)";
        if (!typed.empty())
            place(typed.front().Offset, typed.front().Text.size());
        return;
    }
    if (word == "IM") {
        diagnostic.Detail = "IM takes 0, 1 or 2";
        if (!typed.empty())
            place(typed.front().Offset, typed.front().Text.size());
        return;
    }
    // A bare word that also has a form without operands is not stopped here, since the lack of
    // operands is then not the mistake.
    if (written.empty() && !takesNone) {
        std::vector<std::string> readable;
        for (const Form& form : forms)
            readable.push_back(form.Readable);
        diagnostic.Detail = std::string(word) + " needs operands: " + JoinForms(readable, 6);
        return;
    }
    // The operand that fits nothing: every form that fits all the other operands. Where more
    // than one operand could be the wrong one, the one with the most forms around the others
    // is taken ("LD BC,DE": BC is right, since LD BC takes two forms and LD x,DE one).
    int culprit = -1;
    std::vector<std::string> accepted;
    for (size_t i = 0; i < written.size(); ++i) {
        // A set, because several forms may accept the same operand in this position: it counts the
        // distinct choices and lists them in order.
        std::set<std::string> here;
        for (const Form& form : forms) {
            if (form.Operands.size() != written.size())
                continue;
            // Position i is left out of the comparison and all others must match exactly. With a
            // single operand nothing is left to compare, so each one-operand form contributes its
            // choice.
            bool othersFit = true;
            for (size_t j = 0; j < written.size(); ++j)
                othersFit = othersFit && (j == i || form.Operands[j] == written[j]);
            if (othersFit && i < form.ReadableOperands.size())
                here.insert(form.ReadableOperands[i]);
        }
        // The comparison is strict, so on a tie the earlier operand is blamed, and an operand with
        // no fitting form is never chosen.
        if (here.size() > accepted.size()) {
            culprit = static_cast<int>(i);
            accepted.assign(here.begin(), here.end());
        }
    }
    // Changing one operand does not help, or the typed text has fewer operands than the encoded
    // one and there is nothing to point at. The message then lists whole forms instead.
    if (culprit < 0 || static_cast<size_t>(culprit) >= typed.size()) {
        std::vector<std::string> readable;
        for (const Form& form : forms) {
            if (form.Operands.size() == written.size() || written.empty())
                readable.push_back(form.Readable);
        }
        // No form has this number of operands, so the forms of other lengths are shown rather than
        // none.
        if (readable.empty())
            for (const Form& form : forms)
                readable.push_back(form.Readable);
        diagnostic.Detail = "the operands fit no form of " + std::string(word) + "; it takes " + JoinForms(readable, 6);
        if (!typed.empty())
            place(typed.front().Offset, field.size() - typed.front().Offset);
        return;
    }
    const Operand& bad = typed[static_cast<size_t>(culprit)];
    std::string_view badText = bad.Text;
    place(bad.Offset, badText.size());
    std::string where = written.size() > 1 ? (culprit == 0 ? "first operand" : "second operand") : "operand";
    std::string list = JoinForms(accepted, 10);
    std::string detail;
    Reading reading = ReadExpression(state, badText);
    // Where no bare value fits, a name can only have been meant as a register.
    const bool registersOnly = std::none_of(accepted.begin(), accepted.end(), [](const std::string& form) {
        return form == "n" || form == "nn" || form == "e";
    });
    // The order goes from the specific to the general: a trailing blank and a missing displacement
    // have a simple cure and are named before the list of accepted operands is given.
    if (!badText.empty() && badText.back() == ' ')
        detail = "the blank before ',' makes " + std::string(badText) + "an expression; write it without the blank";
    else if (badText == "(IX)" || badText == "(IY)")
        detail = std::string(badText) + " needs a displacement: write (" + std::string(badText.substr(1, 2)) + "+0)";
    else if (written[static_cast<size_t>(culprit)] == "%X" && IsName(reading) && registersOnly)
        detail = std::string(badText) + " is not a register; the " + where + " of " + std::string(word) +
                 " here is one of " + list;
    else
        detail = std::string(badText) + " fits no form of " + std::string(word) + " as the " + where +
                 "; it takes " + list;
    diagnostic.Detail = detail;
}

// Pass 2: most operands of the directives are plain and fit their field, and need nothing more.
bool NothingToCheck(const RunState& state, OperandRole role, std::string_view text, int32_t value, int labelEntry)
{
    switch (role) {
    case OperandRole::Equate:
        return true;  // pass 2 does not evaluate EQU
    case OperandRole::DataByte:
        return Fits(value, Width::Byte) && IsPlainOperand(state, text, labelEntry);
    case OperandRole::DataWord:
    case OperandRole::Origin:
    case OperandRole::Entry:
        return Fits(value, Width::Word) && IsPlainOperand(state, text, labelEntry);
    case OperandRole::ReserveCount:
    case OperandRole::PadSize:
    case OperandRole::SumRange:
        return IsPlainOperand(state, text, labelEntry);
    default:
        return false;
    }
}

}  // namespace

// Has to run before the line's expressions are evaluated: operands left from the previous line
// would otherwise be judged again. The address is kept because GuardInstruction measures relative
// jumps from where the line starts.
void GuardLineStart(RunState& state)
{
    if (!Recording(state))
        return;
    state.Guard.LineOperands.clear();
    state.Guard.LineAddress = state.LocationCounter;
}

// Receives each evaluated expression with its value. In pass 1 it collects names for FinishGuard;
// in pass 2 it checks directive operands at once and stores those of instructions, whose field
// widths are known only when GuardInstruction gets the row.
void GuardExpression(RunState& state, OperandRole role, size_t offsetHint, std::string_view text, int32_t value,
                     int position, int labelEntry)
{
    if (!Recording(state) || state.Pass == 0)
        return;
    if (state.Pass == 1) {
        // Pass 1 fixes what EQU, DEFS and ORG compute: a name they read before it is defined
        // keeps its number reading, and whether it is defined further down is known at the end.
        // Names begin with a letter or a dot; numbers with a digit, "$", "%" or "#".
        if (role != OperandRole::Equate && role != OperandRole::ReserveCount && role != OperandRole::Origin)
            return;
        // The sign is skipped so that "-SIZE" is recognised as a name. The cast in the test below
        // is needed because char may be signed, and no byte would then compare as 80H or more.
        std::string_view start = text.starts_with('-') ? text.substr(1) : text;
        if (start.empty() || !((start[0] >= 'A' && start[0] <= 'Z') || start[0] == '.' || start[0] == '_' ||
                               static_cast<unsigned char>(start[0]) >= 0x80 || (start[0] >= 'a' && start[0] <= 'z')))
            return;
    }
    if (state.Pass == 2 && NothingToCheck(state, role, text, value, labelEntry))
        return;
    std::string_view field = FieldOf(state, state.LineIndex);
    OperandUse use;
    bool located = false;
    use.Line = state.LineIndex;
    // When the evaluated text does not stand in the field, located stays false and the offset is
    // only the hint. The operand is then not treated as plain, since the later check reads the
    // field and not this text.
    use.Offset = static_cast<uint32_t>(LocateInField(field, text, offsetHint, located));
    use.Length = static_cast<uint32_t>(text.size());
    use.Value = value;
    use.Role = role;
    use.Position = static_cast<uint8_t>(position);

    // Only offset, length and role are stored, not the text. CheckFirstPassNames cuts the name out
    // of the field again and looks it up when all labels are known.
    if (state.Pass == 1) {
        Reading reading = ReadExpression(state, text);
        if (!reading.Term.empty() && reading.LabelEntry == 0 && reading.Term != "$" &&
            reading.Text.find('"') == std::string_view::npos)
            state.Guard.FirstPassNames.push_back(use);
        return;
    }

    switch (role) {
    case OperandRole::Restart:
    case OperandRole::InterruptMode:
        return;  // the statement's own check
    case OperandRole::Instruction:
    case OperandRole::RelativeTarget:
        // Checked once the statement is found in the table, from the text the field holds:
        // plain only when that is the text evaluated. A plain operand that fits a byte fits
        // whatever field the statement gives it, and has nothing to check.
        use.Plain = located && IsPlainOperand(state, text, labelEntry);
        // Targets are kept for the whole run, plain ones too, because ExplainRelativeJump needs
        // the target's value long after the line's own list has been cleared.
        if (role == OperandRole::RelativeTarget)
            state.Guard.RelativeTargets.push_back(use);
        // Only operands that may still need a word go on the line's list. A plain relative target
        // is left off: its reading is clear, and its distance is dealt with at the end.
        if (!use.Plain || (role == OperandRole::Instruction && !Fits(value, Width::Byte)))
            state.Guard.LineOperands.push_back(use);
        return;
    case OperandRole::Equate:
        return;  // pass 2 does not evaluate EQU
    // Reported whatever the value is, since the warning concerns the presence of the operand and
    // not its size.
    case OperandRole::ReserveFill:
        Report(state, Severity::Warning, use.Line, use.Offset, use.Length,
               "the fill value " + std::string(text) + " is ignored",
               "DEFS only reserves its count of bytes, and they keep what the code buffer holds (00H)");
        return;
    case OperandRole::DataByte:
    case OperandRole::DataWord:
    case OperandRole::Origin:
    case OperandRole::Entry: {
        // The width is looked at only when the reading was accepted; a name taken for a number
        // would otherwise get two warnings for one mistake.
        Reading reading = ReadExpression(state, text);
        if (CheckReading(state, use, reading))
            CheckWidth(state, use, reading, role == OperandRole::DataByte ? Width::Byte : Width::Word);
        return;
    }
    case OperandRole::ReserveCount:
    case OperandRole::PadSize:
    case OperandRole::SumRange:
        CheckReading(state, use, ReadExpression(state, text));
        return;
    }
}

// GuardExpression for one item of a directive's list: it works out where the item begins in the
// field, so that equal items in a list are each pointed at in their own place.
void GuardItem(RunState& state, OperandRole role, std::string_view argument, std::string_view item, int32_t value,
               int labelEntry)
{
    if (!Recording(state) || state.Pass == 0 || (state.Pass == 2 && NothingToCheck(state, role, item, value, labelEntry)))
        return;
    // The argument follows the directive's word and its blank in the line as written too
    // ("DB " or "DEFB ").
    std::string_view field = FieldOf(state, state.LineIndex);
    size_t argumentStart = field.find(' ');
    argumentStart = argumentStart == std::string_view::npos ? field.size() : argumentStart + 1;
    // When item is a view into argument, the distance between the pointers is its offset: in "DEFB
    // 1,2,1" the argument starts at 5 and the last item 4 further on, which gives 9. For a text
    // stored elsewhere the offset is 0 and the search in GuardExpression finds it.
    size_t inArgument = item.data() >= argument.data() && item.data() <= argument.data() + argument.size()
                            ? static_cast<size_t>(item.data() - argument.data())
                            : 0;
    GuardExpression(state, role, argumentStart + inArgument, item, value, 0, labelEntry);
}

// Judges the operands GuardExpression stored, now that the row tells which fields they fill. It
// has to run before the next GuardLineStart clears them.
void GuardInstruction(RunState& state, int row)
{
    if (!Recording(state) || state.Pass != 2)
        return;
    std::string_view field = FieldOf(state, state.LineIndex);
    // Comes first, because an operand such as "(IX-1)" has also been evaluated as an expression
    // and would otherwise get a second, misleading warning below.
    const auto flagged = CheckIndexedOperands(state, field);
    for (const OperandUse& use : state.Guard.LineOperands) {
        if (InsideAny(flagged, use.Offset))
            continue;  // already explained as a whole
        // The clamp yields an empty text where the stored offset lies past the field; substr would
        // throw.
        std::string_view text = field.substr(std::min<size_t>(use.Offset, field.size()), use.Length);
        if (use.Role == OperandRole::RelativeTarget) {
            // A target out of reach is a fatal error, explained at the end.
            int32_t distance = use.Value - (state.Guard.LineAddress + 2);
            if (distance >= -128 && distance <= 127 && !use.Plain)
                CheckReading(state, use, ReadExpression(state, text));
            continue;
        }
        if (use.Role != OperandRole::Instruction)
            continue;
        const Width width = WidthOfOperand(state, row, use);
        // Operands come onto the list when they do not fit a byte; a plain one that fits the word
        // it turns out to fill needs nothing more.
        if (use.Plain && Fits(use.Value, width))
            continue;
        Reading reading = ReadExpression(state, text);
        if (CheckReading(state, use, reading))
            CheckWidth(state, use, reading, width);
    }
}

// Fills in the "Syntax Error" diagnostic of the current line, which must have been recorded before
// this call. It tells apart a known word with wrong operands, a label without its colon, a
// mnemonic of another processor and a misspelt word, in that order.
void GuardSyntaxError(RunState& state, std::string_view encoded)
{
    if (!Recording(state) || state.Pass != 2)
        return;
    const int32_t line = state.LineIndex;
    std::string_view field = FieldOf(state, line);
    Diagnostic* diagnostic = LastFor(state, line, "Syntax Error");
    if (!diagnostic)
        return;
    // The place is set before the limit on explanations is tested, so later errors still point at
    // their statement.
    PlaceInLine(state, line, 0, field.size(), diagnostic->Column, diagnostic->Length);
    // The check may add diagnostics, which moves them all: the pointer is taken again.
    const size_t entry = static_cast<size_t>(diagnostic - state.Diagnostics.data());
    CheckIndexedOperands(state, field);
    diagnostic = &state.Diagnostics[entry];
    // The count goes up for each syntax error found, and the first 30 get a detail. The
    // indexed-operand check above is not subject to this limit.
    if (state.Guard.SyntaxErrorsExplained++ >= MostExplainedSyntaxErrors)
        return;

    const MnemonicCatalogue& catalogue = Catalogue(state);
    std::string_view word = FirstWord(field);
    std::string_view encodedWord = FirstWord(encoded);
    // The encoded word decides, as it is the one the table was searched with. EQU is a known word
    // but has its own message below.
    if (catalogue.Known.count(encodedWord) != 0 && encodedWord != "EQU") {
        // A directive word written without what it needs, or with what it takes none of.
        if (encodedWord == "ENDS") {
            diagnostic->Detail = "ENDS takes no operand";
            return;
        }
        if (encodedWord == "ORG" || encodedWord == "ENTRY" || encodedWord == "DEFB" || encodedWord == "DEFW" ||
            encodedWord == "DEFS" || encodedWord == "DEFM" || encodedWord == "INCBIN" || encodedWord == "PAD" ||
            encodedWord == "STRUCT" || encodedWord == "WRITEAS" || encodedWord == "ADD16") {
            diagnostic->Detail = std::string(encodedWord) + " needs an operand";
            return;
        }
        if (encodedWord == "NOERROR" || encodedWord == "NOLOG" || encodedWord == "ELSE" || encodedWord == "ENDC") {
            diagnostic->Detail = std::string(encodedWord) + " takes no operand";
            return;
        }
        ExplainOperands(state, *diagnostic, encodedWord, encoded, field);
        return;
    }
    if (encodedWord == "EQU") {
        // Three characters are marked because the statement begins with the word EQU itself; its
        // name was not taken as part of the statement.
        diagnostic->Detail = "EQU takes its name on its own line, without a colon: NAME EQU value";
        PlaceInLine(state, line, 0, 3, diagnostic->Column, diagnostic->Length);
        return;
    }
    PlaceInLine(state, line, 0, word.size(), diagnostic->Column, diagnostic->Length);
    // The test keeps the start of the rest within the field; when the statement is one word, the
    // rest is empty.
    std::string_view rest = word.size() < field.size() ? field.substr(word.size() + 1) : std::string_view();
    // In "LOOP LD A,5" the second word is a known mnemonic, so the first is taken for a label that
    // lacks its colon. This comes before the spelling search, which would offer instructions that
    // resemble the label.
    if (catalogue.Known.count(FirstWord(rest)) != 0 && !rest.empty()) {
        diagnostic->Detail = std::string(word) + " is not an instruction; a label needs its colon: " +
                             std::string(word) + ":";
        return;
    }
    for (const Alias& alias : Aliases) {
        if (word == alias.Written) {
            diagnostic->Detail = std::string(word) + " is not a Z80 instruction; did you mean " +
                                 std::string(alias.Meant) + "?";
            return;
        }
    }
    // The candidates are mnemonics and directives, not labels, and this search is limited by the
    // count of explained errors and not by the suggestion budget.
    std::vector<std::string> near = Closest(word, catalogue.Words, 3);
    std::string detail = "unknown instruction " + std::string(word);
    if (!near.empty()) {
        detail += "; did you mean " + near[0];
        for (size_t i = 1; i < near.size(); ++i)
            detail += (i + 1 == near.size() ? " or " : ", ") + near[i];
        detail += "?";
    } else if (rest.empty()) {
        detail += "; a label needs its colon: " + std::string(word) + ":";
    }
    diagnostic->Detail = detail;
}

// The operand is evaluated only for this warning. A value other than 0 agrees with assembling the
// first branch, so nothing is said.
void GuardCondition(RunState& state, std::string_view operand)
{
    if (!Recording(state) || state.Pass != 2)
        return;
    std::string_view field = FieldOf(state, state.LineIndex);
    int32_t value = EvaluateExpression(state, operand);
    if (value != 0)
        return;
    // The hint 5 is the length of "COND ", so an operand is found after the word and not inside
    // it.
    Report(state, Severity::Warning, state.LineIndex, LocateInField(field, operand, 5), operand.size(),
           "COND " + std::string(operand) + " reads as 0, but its first branch is assembled all the same",
           "COND does not evaluate its operand: the statements up to ELSE are always assembled and those after it "
           "never");
}

// Looks for characters in a quoted text that do not reach the stored bytes. The second half reads
// the raw line, because the statement field is no longer the text as it was written.
void GuardText(RunState& state)
{
    if (!Recording(state) || state.Pass != 2)
        return;
    const int32_t line = state.LineIndex;
    std::string_view raw = RawOf(state, line);
    std::string_view field = FieldOf(state, line);
    // Text between apostrophes is no quoted text: it is upper-cased and its blanks collapsed.
    size_t space = field.find(' ');
    // The bound is tested before the character after the blank is read, since a statement may end
    // with its blank.
    if (space != std::string_view::npos && space + 1 < field.size() && field[space + 1] == '\'') {
        Report(state, Severity::Warning, line, space + 1, field.size() - space - 1,
               "text between apostrophes is stored upper-cased",
               "only double quotes keep a text as written: write \"...\"");
    }
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // The closing quote switches the state off before the test below, so only characters
        // between the quotes are examined. A text without its closing quote counts to the end of
        // the line.
        if (c == '"')
            quoted = !quoted;
        if (!quoted)
            continue;
        if (c == ';' || c == 26) {
            Diagnostic* diagnostic = Report(state, Severity::Warning, line, 0, 0,
                                            "';' inside the text ends the line: the rest of it is a comment",
                                            "write the text in two parts, with the code of ';' between them (DEFB 3BH)");
            if (diagnostic) {
                // The index counts in the raw line and not in the statement field, so Report's own
                // mapping does not apply: it is given an empty place, and the column, counted from
                // 1, is set here.
                diagnostic->Column = static_cast<int>(i) + 1;
                diagnostic->Length = 1;
            }
            // What follows is a comment, so later characters deserve no warning. A colon does not
            // end the line, and the scan goes on after it and reports each one.
            return;
        }
        if (c == ':') {
            Diagnostic* diagnostic = Report(state, Severity::Warning, line, 0, 0,
                                            "':' inside the text is dropped",
                                            "a colon never reaches a statement; put its code in a DEFB 3AH of its own");
            if (diagnostic) {
                diagnostic->Column = static_cast<int>(i) + 1;
                diagnostic->Length = 1;
            }
        }
    }
}

// Keeps for each label entry the line of its latest definition, which CheckMovedLabels and
// CheckFirstPassNames read at the end. For a duplicate it also rewrites the recorded message, so
// that diagnostic and the label's new value must be in place before the call.
void GuardLabelDefined(RunState& state, int entry, bool duplicate)
{
    if (!Recording(state) || entry <= 0)
        return;
    // Entry numbers index the list directly; gaps are filled with -1, which means that no line is
    // known.
    if (static_cast<size_t>(entry) >= state.LabelLines.size())
        state.LabelLines.resize(static_cast<size_t>(entry) + 1, -1);
    // Read before the next lines overwrite it, or the note on the first definition would point at
    // the current line.
    int32_t previous = state.LabelLines[static_cast<size_t>(entry)];
    const int32_t line = state.LineIndex;
    state.LabelLines[static_cast<size_t>(entry)] = line;
    if (!duplicate)
        return;
    Diagnostic* diagnostic = LastFor(state, line, "Duplicate Label");
    if (!diagnostic)
        return;
    std::string name(state.Labels.Names[entry]);
    diagnostic->Message = "Duplicate Label: " + name + " is defined again";
    diagnostic->Detail = "the later definition wins: " + name + " is " + HexWord(state.Labels.Values[entry]);
    ColumnSpan span = LabelSpanOf(state, line);
    // No label was found on the line by its tokens, as can happen when the name is the first word
    // of the statement; that word is marked instead.
    if (span.Column == 0) {
        std::string_view field = FieldOf(state, line);
        PlaceInLine(state, line, 0, field.substr(0, field.find(' ')).size(), diagnostic->Column, diagnostic->Length);
    } else {
        diagnostic->Column = span.Column;
        diagnostic->Length = span.Length;
    }
    if (previous >= 0) {
        DiagnosticNote& note = diagnostic->Notes.emplace_back();
        note.Line = previous;
        note.Message = name + " was defined here first";
        ColumnSpan first = LabelSpanOf(state, previous);
        if (first.Column == 0)
            PlaceInLine(state, previous, 0, FirstWord(FieldOf(state, previous)).size(), note.Column, note.Length);
        else {
            note.Column = first.Column;
            note.Length = first.Length;
        }
    }
}

// Unlike labels, only first namings are recorded, so the list holds one entry per name and the
// search below leads to the original. For a duplicate, the "Duplicate Structure" diagnostic has to
// exist already.
void GuardStructureDefined(RunState& state, std::string_view name, bool duplicate)
{
    if (!Recording(state))
        return;
    const int32_t line = state.LineIndex;
    std::string_view field = FieldOf(state, line);
    // The hint 7 is the length of "STRUCT ", where the name normally begins.
    size_t offset = LocateInField(field, name, 7);
    if (!duplicate) {
        state.Guard.StructureLines.emplace_back(std::string(name), line);
        return;
    }
    Diagnostic* diagnostic = LastFor(state, line, "Duplicate Structure");
    if (!diagnostic)
        return;
    diagnostic->Message = "Duplicate Structure: " + std::string(name) + " is named again";
    PlaceInLine(state, line, offset, name.size(), diagnostic->Column, diagnostic->Length);
    for (const auto& [known, first] : state.Guard.StructureLines) {
        if (known == name) {
            AddNote(state, *diagnostic, first, LocateInField(FieldOf(state, first), name, 7), name.size(),
                    std::string(name) + " was named here first");
            break;
        }
    }
}

namespace {

// A relative jump out of reach: how far, to what, and whether the target is a label at all.
void ExplainRelativeJump(RunState& state, Diagnostic& diagnostic)
{
    const int32_t line = diagnostic.Line;
    std::string_view field = FieldOf(state, line);
    for (const OperandUse& use : state.Guard.RelativeTargets) {
        if (use.Line != line)
            continue;
        // Taken from the line's own record, since state.Guard.LineAddress belongs to the last line
        // by now.
        const int32_t address = line < static_cast<int32_t>(state.LineCodes.size()) ? state.LineCodes[line].Address : 0;
        const int32_t distance = use.Value - (address + 2);
        std::string_view text = field.substr(std::min<size_t>(use.Offset, field.size()), use.Length);
        PlaceInLine(state, line, use.Offset, use.Length, diagnostic.Column, diagnostic.Length);
        Reading reading = ReadExpression(state, text);
        // An undefined name is the likelier cause of a far target than a real distance, so it is
        // explained first and the advice to use JP is left out.
        if (IsName(reading)) {
            diagnostic.Detail = std::string(reading.Term) + " is not a defined label: the target is read as the number " +
                                HexWord(use.Value);
            std::string suggestion = DidYouMean(state, reading.Term);
            if (!suggestion.empty())
                AddNote(state, diagnostic, -1, 0, 0, suggestion);
            return;
        }
        // From 8000H to 8100H the distance is 8100H - 8002H = 254, reported as "254 bytes ahead",
        // where 127 is the most that can be reached.
        diagnostic.Detail = "the target " + HexWord(use.Value) + " is " + std::to_string(distance < 0 ? -distance : distance) +
                            " bytes " + (distance < 0 ? "back" : "ahead") +
                            "; JR and DJNZ reach 128 bytes back and 127 ahead: use JP";
        return;
    }
}

// FinishGuard calls this for every diagnostic that is no jump error; the message's opening words
// decide whether it concerns a missing file, and others are left untouched. A detail that is
// already there is kept.
void ExplainNotFound(RunState& state, Diagnostic& diagnostic)
{
    std::string_view field = FieldOf(state, diagnostic.Line);
    if ((diagnostic.Message.starts_with("File ") && diagnostic.Message.find(" Not ") != std::string::npos) ||
        diagnostic.Message.starts_with("INCLUDE ")) {
        // An INCLUDE: its name follows the word.
        size_t name = field.starts_with("INCLUDE ") ? 8 : 0;
        PlaceInLine(state, diagnostic.Line, name, field.size() - name, diagnostic.Column, diagnostic.Length);
        if (diagnostic.Detail.empty()) {
            // Without a separator find_last_of gives npos, and adding 1 wraps it to 0: the folder
            // is then empty and is left out of the message.
            std::string folder = state.SourceFile.substr(0, state.SourceFile.find_last_of("\\/") + 1);
            diagnostic.Detail = "include names are looked for in the main source's folder" +
                                (folder.empty() ? std::string() : " (" + folder + ")");
        }
    } else if (diagnostic.Message.starts_with("file not found: ") || diagnostic.Message.starts_with("file not readable: ")) {
        size_t space = field.find(' ');
        size_t name = space == std::string_view::npos ? 0 : space + 1;
        PlaceInLine(state, diagnostic.Line, name, field.size() - name, diagnostic.Column, diagnostic.Length);
        if (diagnostic.Detail.empty()) {
            // Relative names count from the working folder, which is the program's own.
            std::error_code error;
            // The overload with an error code does not throw. On failure the path is empty, and
            // the detail is given without the folder.
            std::string folder = std::filesystem::current_path(error).string();
            diagnostic.Detail = "INCBIN names are relative to the folder of the assembler's program file" +
                                (folder.empty() ? std::string() : ", " + folder);
        }
    }
}

// A label whose line pass 2 assembles at another address than pass 1 gave it.
void CheckMovedLabels(RunState& state, bool explained)
{
    // A name read too early already accounts for labels that moved, so nothing is added when
    // CheckFirstPassNames has reported one.
    if (explained || state.LabelLines.empty() || state.LineCodes.empty())
        return;
    for (int entry = 1; entry <= state.Labels.Count && static_cast<size_t>(entry) < state.LabelLines.size(); ++entry) {
        int32_t line = state.LabelLines[static_cast<size_t>(entry)];
        if (line < 0 || line >= static_cast<int32_t>(state.LineCodes.size()))
            continue;
        int32_t value = state.Labels.Values[entry];
        int32_t address = state.LineCodes[static_cast<size_t>(line)].Address & 0xFFFF;
        // Both sides are compared in 16 bits, so a value that differs only above FFFFH does not
        // count as moved.
        if ((value & 0xFFFF) == address)
            continue;
        if (state.SourceLines.LabelFieldBlank(static_cast<size_t>(line)))
            continue;  // an EQU
        std::string name(state.Labels.Names[entry]);
        Diagnostic* diagnostic =
            Report(state, Severity::Warning, line, 0, 0,
                   name + " is " + HexWord(value) + ", but its line is assembled at " + HexWord(address),
                   "labels keep the address pass 1 gave them; a size or ORG above changed between the passes");
        if (diagnostic) {
            // Report was given an empty place because the label lies outside the statement field;
            // its column comes from the line's tokens.
            ColumnSpan span = LabelSpanOf(state, line);
            diagnostic->Column = span.Column;
            diagnostic->Length = span.Length;
        }
        // One shift moves all the labels after it, and a warning for each would bury the cause.
        return;  // the first one tells the story
    }
}

// Names that EQU, DEFS or ORG read in pass 1 before they were defined, or never defined.
bool CheckFirstPassNames(RunState& state)
{
    bool forward = false;
    for (const OperandUse& use : state.Guard.FirstPassNames) {
        std::string_view field = FieldOf(state, use.Line);
        std::string_view text = field.substr(std::min<size_t>(use.Offset, field.size()), use.Length);
        Reading reading = ReadExpression(state, text);
        if (reading.LabelEntry != 0) {
            forward = true;
            std::string name(reading.Term);
            std::string what = use.Role == OperandRole::Equate   ? "EQU keeps that value for the whole run"
                               : use.Role == OperandRole::Origin ? "the addresses after this ORG follow from it"
                                                                 : "DEFS reserves that many bytes in pass 1";
            Diagnostic* diagnostic = Report(
                state, Severity::Warning, use.Line, use.Offset + reading.TermOffset, reading.Term.size(),
                name + " is defined below this line: pass 1 reads it here as the number " +
                    HexWord(ParseHex(state, reading.Term)),
                what + ", and the labels after this line keep the addresses it gave them; define " + name +
                    " above its first use");
            // The line may be unknown if the entry lies beyond the list; -1 then leaves out the
            // note. The diagnostic's pointer is still valid here, as nothing has been added since
            // Report.
            int32_t definition = static_cast<size_t>(reading.LabelEntry) < state.LabelLines.size()
                                     ? state.LabelLines[static_cast<size_t>(reading.LabelEntry)]
                                     : -1;
            if (diagnostic && definition >= 0) {
                ColumnSpan span = LabelSpanOf(state, definition);
                DiagnosticNote& note = diagnostic->Notes.emplace_back();
                note.Line = definition;
                note.Column = span.Column;
                note.Length = span.Length;
                note.Message = name + " is defined here";
            }
        } else if (use.Role == OperandRole::Equate) {
            // Pass 2 never reads an EQU again: the names it reads as numbers are checked here.
            CheckReading(state, use, reading);
        }
    }
    return forward;
}

void CheckWrapAround(RunState& state)
{
    // A negative line means that the code stayed within the address space. Only the first line
    // that crosses its end is described, as the later ones follow from it.
    const int32_t line = state.Guard.FirstWrappingLine;
    if (line < 0 || static_cast<size_t>(line) >= state.LineCodes.size())
        return;
    const LineCode& code = state.LineCodes[static_cast<size_t>(line)];
    std::string_view field = FieldOf(state, line);
    Report(state, Severity::Warning, line, 0, field.size(),
           "the code runs past FFFFH here: the addresses after it start again at 0000H",
           "this line begins at " + HexWord(code.Address) + " and takes " + std::to_string(code.Size) + " bytes");
}

}  // namespace

// Runs once after the last pass. The three checks add diagnostics and therefore come before the
// loop, which holds references into the list; within the loop only notes, details and places may
// change.
void FinishGuard(RunState& state)
{
    if (!Recording(state))
        return;
    // Before CheckMovedLabels, which needs the answer to avoid reporting the same cause twice.
    bool forward = CheckFirstPassNames(state);
    CheckMovedLabels(state, forward);
    CheckWrapAround(state);
    for (Diagnostic& diagnostic : state.Diagnostics) {
        if (diagnostic.Message.starts_with("Jump Relative Out of Range"))
            ExplainRelativeJump(state, diagnostic);
        else
            ExplainNotFound(state, diagnostic);
        // Whatever is left without a place points at the whole statement.
        if (diagnostic.Column == 0 && diagnostic.Line >= 0 && diagnostic.Line < state.SourceLineCount) {
            std::string_view field = FieldOf(state, diagnostic.Line);
            if (!field.empty())
                PlaceInLine(state, diagnostic.Line, 0, field.size(), diagnostic.Column, diagnostic.Length);
        }
    }
    // Sorting comes last because LastFor depends on the order of recording. Entries with a
    // negative line come first, and the stable sort keeps those with equal line and column in the
    // order they were found.
    std::stable_sort(state.Diagnostics.begin(), state.Diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
    });
}
