#include "operand_checks.h"

#include <algorithm>
#include <string>

#include "expressions.h"
#include "hex_text.h"
#include "instruction_table.h"
#include "suggestions.h"

namespace {

bool IsDecimalText(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Capital letters alone count as digits here; a to f do not.
bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The hexadecimal form of a decimal number as a person writes it: a leading 0 before a letter.
std::string HexForm(uint32_t value, int digits)
{
    const std::string hex = digits == 2 ? Hex2(static_cast<int32_t>(value)) : Hex4(static_cast<int32_t>(value));
    // Without the 0 the result would begin like a name: 200 in two digits is C8 and is written
    // 0C8H, while 100 is 64H.
    return std::string(hex[0] > '9' ? "0" : "").append(hex).append("H");
}

// The decimal reading a user may have meant, as a hint.
std::string DecimalHint(std::string_view text, int bits)
{
    // A single digit has the same value in both bases, so there is nothing to hint at.
    if (!IsDecimalText(text) || text.size() < 2)
        return {};
    unsigned long decimal = std::stoul(std::string(text.substr(0, 9)));
    std::string hint = std::string("numbers are hexadecimal: ").append(text).append(" is ").append(text).append("H");
    // The decimal form is offered when it fits the operand: for 8 bits, 100 gets "decimal 100 is
    // written 64H", while 300 is told just that numbers are hexadecimal. One hexadecimal digit
    // holds 4 bits, so bits / 4 is 2 or 4 digits.
    if (decimal < (1ul << bits)) {
        const std::string hex = HexForm(static_cast<uint32_t>(decimal), bits / 4);
        hint.append(", decimal ").append(text).append(" is written ").append(hex);
    }
    return hint;
}

}  // namespace

std::string_view OperandView::OffsetText() const
{
    // The text is empty when the operand could not be located, so the operator's position has to
    // be checked against it as well. An operator at the very end gives an empty offset.
    if (!Reading().HasOperator() || Reading().OperatorAt >= Text.size())
        return {};
    return Text.substr(Reading().OperatorAt + 1);
}

// True for a lone label, location counter or uncut hexadecimal number: no sign, no operator and no
// quote.
bool OperandView::Plain() const
{
    const ExpressionReading& reading = Reading();
    if (reading.Negated() || reading.HasOperator() || reading.Quoted)
        return false;
    using Form = ExpressionReading::TermForm;
    return reading.Form == Form::Label || reading.Form == Form::LocationCounter ||
           (reading.Form == Form::Number && !reading.Cut);
}

OperandView ViewOf(const RunState& state, const OperandRecord& record)
{
    return ViewIn(FieldOf(state, record.Line), record);
}

OperandView ViewIn(std::string_view field, const OperandRecord& record)
{
    OperandView view;
    view.Record = &record;
    if (record.Located && record.Offset + record.Reading.Length <= field.size())
        view.Text = field.substr(record.Offset, record.Reading.Length);
    return view;
}

// Signed and unsigned readings are both accepted: a byte may be -1 or 255, a word -32768 or 65535.
// Width::None sets no limit.
bool Fits(int32_t value, Width width)
{
    if (width == Width::Byte || width == Width::Displacement)
        return value >= -128 && value <= 255;
    if (width == Width::Word)
        return value >= -32768 && value <= 65535;
    return true;
}

// Position counts the operands of the row from 0. The room for them follows from the row's page,
// its length and whether its template is indexed; a position with no operand of its own gives
// None.
Width WidthOfOperand(const RunState& state, int row, int position)
{
    const int page = PageOfRow(row);
    const int length = state.Instructions.Lengths[row];
    // Only the IX and IY pages hold "+" in a template, always as "(IX+%X)" or "(IY+%X)".
    const bool indexed = (page == 2 || page == 4) && state.Instructions.Templates[row].find('+') != std::string::npos;
    // Tested before the lengths, so on these pages the length plays no part.
    if (page >= 5)
        return position == 0 ? Width::Displacement : Width::None;
    if (length == 2)
        return position == 0 ? (indexed ? Width::Displacement : Width::Byte) : Width::None;
    if (length == 3) {
        // Two single bytes follow in an indexed row of this length, the displacement first and
        // then the value; in other rows of length 3 the same two bytes are one word.
        if (indexed)
            return position == 0 ? Width::Displacement : Width::Byte;
        return position == 0 ? Width::Word : Width::None;
    }
    return Width::None;
}

namespace {

// Characters that other assemblers read as operators, and this dialect as part of a name.
constexpr std::string_view ForeignOperators = "*/<>&|^~!=";


// A decimal-looking number that fits bits as a decimal: the fix that writes it in hexadecimal.
void OfferHexForm(Findings& findings, Diagnostic& diagnostic, const OperandView& operand, int bits)
{
    const std::string_view term = operand.Term();
    // One digit reads the same either way, and at most nine digits keep stoul in range, since
    // 999999999 fits in 32 bits.
    if (!IsDecimalText(term) || term.size() < 2 || term.size() > 9)
        return;
    const unsigned long decimal = std::stoul(std::string(term));
    if (decimal >= (1ul << bits))
        return;
    const std::string hex = HexForm(static_cast<uint32_t>(decimal), bits == 8 ? 2 : 4);
    // Replaces the term alone, so a sign, an operator or an offset around it stays as written.
    AddFix(findings, diagnostic, "Write decimal " + std::string(term) + " as " + hex, operand.Record->Line,
           operand.Record->Offset + operand.Reading().TermStart, term.size(), hex);
}

// A name read as a number: what the dialect reads it as, and the labels near it.
void ReportNameAsNumber(Findings& findings, const OperandView& operand, bool suggestNames)
{
    // Two reports share one class: a term holding a foreign operator is explained as such, and any
    // other gets the plain message and, if asked, similar labels.
    const OperandRecord& record = *operand.Record;
    const ExpressionReading& reading = operand.Reading();
    const std::string text(operand.Text);
    const std::string term(operand.Term());
    // The value of the term by itself. The record's value is that of the whole operand, which is
    // why the details add it when the text is longer than the term.
    const std::string number = HexWord(ParseHex(findings.State, term));
    const size_t foreign = term.find_first_of(ForeignOperators);
    if (foreign != std::string::npos) {
        // TABLE*2 or START>>8: one name to this dialect, which has only + and -.
        std::string op(1, term[foreign]);
        // Gathers an operator of several characters: in START>>8 the search stops at character 5,
        // the loop adds the second > and ends at the 8, giving ">>".
        while (foreign + op.size() < term.size() && ForeignOperators.find(term[foreign + op.size()]) != std::string::npos)
            op.push_back(term[foreign + op.size()]);
        Report(findings, "name-as-number", record.Line, record.Offset + reading.TermStart, term.size(),
               "the dialect has no " + op + " operator: " + term + " is read as one name, which is no label, so it is the number " +
                   number,
               "the only operators are + and -, each with one hexadecimal digit after it" +
                   (text.size() == term.size() ? std::string() : "; " + text + " is " + HexWord(record.Value)) +
                   "; work the value out and define it with EQU");
        // No labels are suggested here, because the term is an expression and not a misspelt name.
        return;
    }
    Diagnostic* diagnostic =
        Report(findings, "name-as-number", record.Line, record.Offset + reading.TermStart, term.size(),
               term + " is not a defined label, so it is read as the number " + number,
               "a name that is no label is read as hexadecimal digits, other letters counting 0" +
                   (text.size() == term.size() ? std::string() : "; " + text + " is " + HexWord(record.Value)));
    if (diagnostic && suggestNames)
        SuggestLabels(findings, *diagnostic, term, record.Line, record.Offset + reading.TermStart, term.size());
}

}  // namespace

// Reports how an operand was misread. False means that the value is not what the text suggests
// (quoted text, an unknown name or a cut number); a report about the offset or a negated label
// alone still returns true.
bool CheckReading(Findings& findings, const OperandView& operand, bool suggestNames)
{
    const OperandRecord& record = *operand.Record;
    const ExpressionReading& reading = operand.Reading();
    const int32_t line = record.Line;
    const std::string text(operand.Text);
    if (reading.Quoted) {
        std::string detail = "a double quote does not make a character code in an expression";
        // Just one character between quotes can be turned into a character code: "A" is three
        // characters long and becomes 'A'. Longer text gets the warning without a fix.
        const bool oneCharacter = text.size() == 3 && text.front() == '"' && text.back() == '"';
        if (oneCharacter)
            detail.append(": write '")
                .append(1, text[1])
                .append("' for the code of ")
                .append(1, text[1])
                .append(" (")
                .append(HexByte(static_cast<unsigned char>(text[1])))
                .append(")");
        Diagnostic* diagnostic = Report(findings, "text-as-number", line, record.Offset, text.size(),
                                        text + " is read as the number " + HexWord(record.Value), detail);
        if (diagnostic && oneCharacter)
            AddFix(findings, *diagnostic, std::string("Write '").append(1, text[1]).append("'"), line, record.Offset,
                   text.size(), std::string{'\'', text[1], '\''});
        return false;
    }
    const std::string term(operand.Term());
    if (reading.Form == ExpressionReading::TermForm::Name) {
        ReportNameAsNumber(findings, operand, suggestNames);
        return false;
    }
    const std::string_view offsetText = operand.OffsetText();
    const char op = operand.Operator();
    // Comes before the digit tests because the offset is not added at all in this case, so how
    // many digits it has does not matter.
    if (op != 0 && reading.LabelEntry != 0 && reading.Negated()) {
        Report(findings, "negated-label", line, record.Offset, text.size(),
               text + " is " + HexByte(record.Value) + ": a negated label is 255 minus its value",
               "the offset after the label is not added");
    } else if (op != 0 && offsetText.size() > 1) {
        // LABEL+10 is read as LABEL+1: the text up to and including the operator, then one digit.
        // The report is placed under the whole offset, here the 10.
        std::string read = text.substr(0, reading.OperatorAt + 1) + std::string(offsetText.substr(0, 1));
        Report(findings, "offset-digits", line, record.Offset + reading.OperatorAt + 1, offsetText.size(),
               text + " is read as " + read + " (" + HexWord(record.Value) + ")",
               "only one digit follows '" + std::string(1, op) + "': \"" + std::string(offsetText.substr(1)) +
                   "\" is ignored; for a larger offset define the address with a label or EQU");
    } else if (op != 0 && offsetText.size() == 1 && !IsHexDigit(offsetText[0])) {
        Report(findings, "offset-digits", line, record.Offset + reading.OperatorAt + 1, 1,
               "the offset " + std::string(offsetText) + " is read as 0",
               "the offset after '" + std::string(1, op) + "' is one hexadecimal digit");
    }
    if (reading.Cut) {
        const bool binary = reading.Form == ExpressionReading::TermForm::Binary;
        Diagnostic* diagnostic =
            Report(findings, "number-cut", line, record.Offset + reading.TermStart, term.size(),
                   term + " is read as " + HexWord(record.Value),
                   std::string("only the last ") + (binary ? "sixteen binary" : "four hexadecimal") +
                       " digits of a number count" +
                       (IsDecimalText(term) ? " (numbers are hexadecimal: there is no decimal notation)" : ""));
        // A binary number has no decimal reading to offer. For the term 12345, of which the last
        // four digits count, the fix writes the decimal value as 3039H.
        if (diagnostic && !binary)
            OfferHexForm(findings, *diagnostic, operand, 16);
        return false;
    }
    return true;
}

// Reports a value that does not fit its operand. A negated number in a word is handled first and
// apart, because its value can fit and still not be the one meant.
void CheckWidth(Findings& findings, const OperandView& operand, Width width)
{
    const OperandRecord& record = *operand.Record;
    const ExpressionReading& reading = operand.Reading();
    const int32_t value = record.Value;
    const std::string text(operand.Text);
    if (width == Width::Word && reading.Negated() && reading.LabelEntry == 0) {
        // Evaluates the text after the minus sign and negates that in 16 bits: for -10 it is
        // 10000H - 10H = FFF0H. The mask brings a negated 0 back from 10000H to 0.
        int32_t meant = static_cast<int32_t>(
            (0x10000u - static_cast<uint32_t>(EvaluateExpression(findings.State, text.substr(1)))) & 0xFFFF);
        Diagnostic* diagnostic =
            Report(findings, "negation-8bit", record.Line, record.Offset, text.size(),
                   text + " is read as " + HexWord(value) + ", not " + HexWord(meant),
                   "'-' negates within 8 bits; for the 16-bit value write " + Hex4(meant) + "H");
        if (diagnostic)
            AddFix(findings, *diagnostic, "Write " + HexForm(static_cast<uint32_t>(meant), 4), record.Line, record.Offset,
                   text.size(), HexForm(static_cast<uint32_t>(meant), 4));
        return;
    }
    if (Fits(value, width))
        return;
    // Width::None fits everything and has returned by now, so whatever is not a word is 8 bits
    // wide.
    const int bits = width == Width::Word ? 16 : 8;
    std::string stored = bits == 8 ? HexByte(value) : HexWord(value);
    std::string what = width == Width::Displacement ? "a displacement" : bits == 8 ? "a byte" : "16 bits";
    // A label's value was not typed at this place, so a hint about decimal numbers would be
    // misleading for it.
    std::string hint = reading.LabelEntry == 0 ? DecimalHint(operand.Term(), bits) : std::string();
    Diagnostic* diagnostic =
        Report(findings, bits == 8 ? "byte-cut" : "word-cut", record.Line, record.Offset, text.size(),
               std::string(text)
                   .append(" is ")
                   .append(value > 0xFFFF || value < -0x8000 ? std::to_string(value) : HexWord(value))
                   .append(", too large for ")
                   .append(what)
                   .append(": ")
                   .append(stored)
                   .append(" is stored"),
               hint.empty() ? std::string("only the low ").append(std::to_string(bits)).append(" bits are kept") : hint);
    // A fix is offered for a bare number alone, where the term makes up the whole value. Byte
    // operand 200 is 200H and too large, but decimal 200 fits, so 0C8H is offered.
    if (diagnostic && reading.LabelEntry == 0 && !reading.HasOperator() && !reading.Negated())
        OfferHexForm(findings, *diagnostic, operand, bits);
}

// Finds operands that begin like (IX+d) but are read as plain addresses. The result holds the
// start and end of each one in the statement, the end being one past its last character; an
// operand is listed even when its diagnostic was not kept.
std::vector<std::pair<size_t, size_t>> CheckIndexedOperands(Findings& findings, int32_t line)
{
    std::vector<std::pair<size_t, size_t>> flagged;
    const std::string_view field = FieldOf(findings.State, line);
    for (size_t at = field.find("(I"); at != std::string_view::npos; at = field.find("(I", at + 1)) {
        // There must be a character after the X or Y, as the text from there on is examined next.
        if (at + 3 >= field.size() || (field[at + 2] != 'X' && field[at + 2] != 'Y'))
            continue;
        size_t close = field.find(')', at);
        // Without a closing parenthesis the operand runs to the end of the statement.
        size_t end = close == std::string_view::npos ? field.size() : close + 1;
        std::string_view operand = field.substr(at, end - at);
        std::string_view inside = operand.substr(3);
        size_t sign = inside.find_first_not_of(' ');
        // The first thing after the register has to be a sign, so (IX) is passed by.
        if (sign == std::string_view::npos || (inside[sign] != '+' && inside[sign] != '-'))
            continue;
        std::string reg(operand.substr(1, 2));
        std::string_view amount = inside.substr(sign + 1);
        while (!amount.empty() && (amount.front() == ' '))
            amount.remove_prefix(1);
        // The parenthesis goes before the trailing blanks, which it would otherwise shield: "5 )"
        // becomes "5 " and then "5".
        if (!amount.empty() && amount.back() == ')')
            amount.remove_suffix(1);
        while (!amount.empty() && amount.back() == ' ')
            amount.remove_suffix(1);
        bool blanks = operand.find(' ') != std::string_view::npos;
        // What the operand is read as: the address that the text inside the parentheses gives.
        std::string_view expression = operand.substr(1, operand.size() - (operand.back() == ')' ? 2 : 1));
        std::string address = HexWord(EvaluateExpression(findings.State, expression));
        // A minus is flagged with or without blanks. A plus is flagged just for its blanks, since
        // (IX+5) is the proper form.
        if (inside[sign] == '-') {
            int32_t d = EvaluateExpression(findings.State, amount) & 0xFF;
            // Counting back is adding the complement: for (IX-5), 100H - 5 is 0FBH. The outer mask
            // turns a distance of 0 into 00 instead of 100H.
            std::string written = "(" + reg + "+" + Hex2((0x100 - d) & 0xFF) + "H)";
            // Character 4 is the first digit after "(IX+"; a letter there needs a leading 0, so
            // (IX+FBH) becomes (IX+0FBH).
            if (written[4] > '9')
                written.insert(4, "0");
            flagged.emplace_back(at, at + operand.size());
            Diagnostic* diagnostic =
                Report(findings, "indexed-form", line, at, operand.size(),
                       std::string(operand) + " is no indexed operand, so it is read as the address " + address,
                       "only (" + reg + "+d) is indexed, and d from 80H up counts back: for " + reg + "-" +
                           std::string(amount) + " write " + written);
            if (diagnostic)
                AddFix(findings, *diagnostic, "Write " + written, line, at, operand.size(), written);
        } else if (blanks) {
            std::string written = "(" + reg + "+" + std::string(amount) + ")";
            flagged.emplace_back(at, at + operand.size());
            Diagnostic* diagnostic =
                Report(findings, "indexed-form", line, at, operand.size(),
                       std::string(operand) + " is no indexed operand, so it is read as the address " + address,
                       "an indexed operand takes no blanks: write " + written);
            if (diagnostic)
                AddFix(findings, *diagnostic, "Write " + written, line, at, operand.size(), written);
        }
    }
    return flagged;
}
