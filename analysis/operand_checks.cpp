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

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The decimal reading a user may have meant, as a hint.
std::string DecimalHint(std::string_view text, int bits)
{
    if (!IsDecimalText(text) || text.size() < 2)
        return {};
    unsigned long decimal = std::stoul(std::string(text.substr(0, 9)));
    std::string hint = "numbers are hexadecimal: " + std::string(text) + " is " + std::string(text) + "H";
    if (decimal < (1ul << bits)) {
        std::string hex = bits == 8 ? Hex2(static_cast<int32_t>(decimal)) : Hex4(static_cast<int32_t>(decimal));
        if (hex[0] > '9')
            hex.insert(0, "0");
        hint += ", decimal " + std::string(text) + " is written " + hex + "H";
    }
    return hint;
}

}  // namespace

std::string_view OperandView::OffsetText() const
{
    if (!Reading().HasOperator() || Reading().OperatorAt >= Text.size())
        return {};
    return Text.substr(Reading().OperatorAt + 1);
}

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
    OperandView view;
    view.Record = &record;
    std::string_view field = FieldOf(state, record.Line);
    if (record.Located && record.Offset + record.Reading.Length <= field.size())
        view.Text = field.substr(record.Offset, record.Reading.Length);
    return view;
}

bool Fits(int32_t value, Width width)
{
    if (width == Width::Byte || width == Width::Displacement)
        return value >= -128 && value <= 255;
    if (width == Width::Word)
        return value >= -32768 && value <= 65535;
    return true;
}

Width WidthOfOperand(const RunState& state, int row, int position)
{
    const int page = PageOfRow(row);
    const int length = state.Instructions.Lengths[row];
    // Only the IX and IY pages hold "+" in a template, always as "(IX+%X)" or "(IY+%X)".
    const bool indexed = (page == 2 || page == 4) && state.Instructions.Templates[row].find('+') != std::string::npos;
    if (page >= 5)
        return position == 0 ? Width::Displacement : Width::None;
    if (length == 2)
        return position == 0 ? (indexed ? Width::Displacement : Width::Byte) : Width::None;
    if (length == 3) {
        if (indexed)
            return position == 0 ? Width::Displacement : Width::Byte;
        return position == 0 ? Width::Word : Width::None;
    }
    return Width::None;
}

bool CheckReading(Findings& findings, const OperandView& operand, bool suggestNames)
{
    const OperandRecord& record = *operand.Record;
    const ExpressionReading& reading = operand.Reading();
    const int32_t line = record.Line;
    const std::string text(operand.Text);
    if (reading.Quoted) {
        std::string detail = "a double quote does not make a character code in an expression";
        if (text.size() == 3 && text.front() == '"' && text.back() == '"')
            detail += ": write '" + std::string(1, text[1]) + "' for the code of " + std::string(1, text[1]) + " (" +
                      HexByte(static_cast<unsigned char>(text[1])) + ")";
        Report(findings, Severity::Warning, line, record.Offset, text.size(),
               text + " is read as the number " + HexWord(record.Value), detail);
        return false;
    }
    const std::string term(operand.Term());
    if (reading.Form == ExpressionReading::TermForm::Name) {
        Diagnostic* diagnostic =
            Report(findings, Severity::Warning, line, record.Offset + reading.TermStart, term.size(),
                   term + " is not a defined label, so it is read as the number " +
                       HexWord(ParseHex(findings.State, term)),
                   "a name that is no label is read as hexadecimal digits, other letters counting 0" +
                       (text.size() == term.size() ? std::string() : "; " + text + " is " + HexWord(record.Value)));
        if (diagnostic && suggestNames) {
            std::string suggestion = DidYouMean(findings, term);
            if (!suggestion.empty())
                AddNote(findings, *diagnostic, -1, 0, 0, suggestion);
        }
        return false;
    }
    const std::string_view offsetText = operand.OffsetText();
    const char op = operand.Operator();
    if (op != 0 && reading.LabelEntry != 0 && reading.Negated()) {
        Report(findings, Severity::Warning, line, record.Offset, text.size(),
               text + " is " + HexByte(record.Value) + ": a negated label is 255 minus its value",
               "the offset after the label is not added");
    } else if (op != 0 && offsetText.size() > 1) {
        std::string read = text.substr(0, reading.OperatorAt + 1) + std::string(offsetText.substr(0, 1));
        Report(findings, Severity::Warning, line, record.Offset + reading.OperatorAt + 1, offsetText.size(),
               text + " is read as " + read + " (" + HexWord(record.Value) + ")",
               "only one digit follows '" + std::string(1, op) + "': \"" + std::string(offsetText.substr(1)) +
                   "\" is ignored; for a larger offset define the address with a label or EQU");
    } else if (op != 0 && offsetText.size() == 1 && !IsHexDigit(offsetText[0])) {
        Report(findings, Severity::Warning, line, record.Offset + reading.OperatorAt + 1, 1,
               "the offset " + std::string(offsetText) + " is read as 0",
               "the offset after '" + std::string(1, op) + "' is one hexadecimal digit");
    }
    if (reading.Cut) {
        const bool binary = reading.Form == ExpressionReading::TermForm::Binary;
        Report(findings, Severity::Warning, line, record.Offset + reading.TermStart, term.size(),
               term + " is read as " + HexWord(record.Value),
               std::string("only the last ") + (binary ? "sixteen binary" : "four hexadecimal") +
                   " digits of a number count" +
                   (IsDecimalText(term) ? " (numbers are hexadecimal: there is no decimal notation)" : ""));
        return false;
    }
    return true;
}

void CheckWidth(Findings& findings, const OperandView& operand, Width width)
{
    const OperandRecord& record = *operand.Record;
    const ExpressionReading& reading = operand.Reading();
    const int32_t value = record.Value;
    const std::string text(operand.Text);
    if (width == Width::Word && reading.Negated() && reading.LabelEntry == 0) {
        int32_t meant = static_cast<int32_t>(
            (0x10000u - static_cast<uint32_t>(EvaluateExpression(findings.State, text.substr(1)))) & 0xFFFF);
        Report(findings, Severity::Warning, record.Line, record.Offset, text.size(),
               text + " is read as " + HexWord(value) + ", not " + HexWord(meant),
               "'-' negates within 8 bits; for the 16-bit value write " + Hex4(meant) + "H");
        return;
    }
    if (Fits(value, width))
        return;
    const int bits = width == Width::Word ? 16 : 8;
    std::string stored = bits == 8 ? HexByte(value) : HexWord(value);
    std::string what = width == Width::Displacement ? "a displacement" : bits == 8 ? "a byte" : "16 bits";
    std::string hint = reading.LabelEntry == 0 ? DecimalHint(operand.Term(), bits) : std::string();
    Report(findings, Severity::Warning, record.Line, record.Offset, text.size(),
           text + " is " + (value > 0xFFFF || value < -0x8000 ? std::to_string(value) : HexWord(value)) +
               ", too large for " + what + ": " + stored + " is stored",
           hint.empty() ? "only the low " + std::to_string(bits) + " bits are kept" : hint);
}

std::vector<std::pair<size_t, size_t>> CheckIndexedOperands(Findings& findings, int32_t line)
{
    std::vector<std::pair<size_t, size_t>> flagged;
    const std::string_view field = FieldOf(findings.State, line);
    for (size_t at = field.find("(I"); at != std::string_view::npos; at = field.find("(I", at + 1)) {
        if (at + 3 >= field.size() || (field[at + 2] != 'X' && field[at + 2] != 'Y'))
            continue;
        size_t close = field.find(')', at);
        size_t end = close == std::string_view::npos ? field.size() : close + 1;
        std::string_view operand = field.substr(at, end - at);
        std::string_view inside = operand.substr(3);
        size_t sign = inside.find_first_not_of(' ');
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
        std::string address = HexWord(EvaluateExpression(findings.State, expression));
        if (inside[sign] == '-') {
            int32_t d = EvaluateExpression(findings.State, amount) & 0xFF;
            std::string written = "(" + reg + "+" + Hex2((0x100 - d) & 0xFF) + "H)";
            if (written[4] > '9')
                written.insert(4, "0");
            flagged.emplace_back(at, at + operand.size());
            Report(findings, Severity::Warning, line, at, operand.size(),
                   std::string(operand) + " is no indexed operand, so it is read as the address " + address,
                   "only (" + reg + "+d) is indexed, and d from 80H up counts back: for " + reg + "-" +
                       std::string(amount) + " write " + written);
        } else if (blanks) {
            std::string written = "(" + reg + "+" + std::string(amount) + ")";
            flagged.emplace_back(at, at + operand.size());
            Report(findings, Severity::Warning, line, at, operand.size(),
                   std::string(operand) + " is no indexed operand, so it is read as the address " + address,
                   "an indexed operand takes no blanks: write " + written);
        }
    }
    return flagged;
}
