#include "expressions.h"

#include <algorithm>

#include "label_table.h"
#include "records.h"

namespace {

// Values are summed in unsigned arithmetic, which wraps instead of overflowing,
// and turned back into a 32-bit signed value (modulo 2^32) at the end.
int32_t Wrapped(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// Works by character code: 'A' is 65 - 48 = 17, less 7 gives 10. Characters outside the hex digits
// get a value too: ':' to '@' read as 3 to 9, while 'G' onward, lower-case letters and codes below
// '0' read as 0.
uint32_t DigitOf(char character)
{
    int digit = static_cast<unsigned char>(character) - 48;
    if (digit > 9)
        digit -= 7;
    if (digit < 0 || digit > 15)
        return 0;
    return static_cast<uint32_t>(digit);
}

// Index of the last "+" or "-"; npos when there is none.
size_t FindLastOperator(std::string_view text)
{
    for (size_t i = text.size(); i-- > 0;)
        if (text[i] == '+' || text[i] == '-')
            return i;
    return std::string_view::npos;
}

}  // namespace

int32_t HexDigitValue(std::string_view text)
{
    if (text.empty())
        return 0;
    return static_cast<int32_t>(DigitOf(text.front()));
}

namespace {

// A leading "$" or "#" needs no stripping, because it counts as digit 0: "$1F" gives 31.
int32_t ParseHexAt(int32_t locationCounter, std::string_view text)
{
    if (text == "$")
        return locationCounter;
    // Only the last four digits can reach below 65536.
    if (text.size() > 4)
        text.remove_prefix(text.size() - 4);
    uint32_t value = 0;
    for (char character : text)
        value = value * 16 + DigitOf(character);
    return static_cast<int32_t>(value & 0xFFFF);
}

}  // namespace

int32_t ParseHex(const RunState& state, std::string_view text)
{
    return ParseHexAt(state.LocationCounter, text);
}

int32_t ParseBinary(std::string_view text)
{
    // Only the last sixteen places can reach below 65536; any digit counts its full value.
    if (text.size() > 16)
        text.remove_prefix(text.size() - 16);
    uint32_t value = 0;
    for (char character : text)
        value = value * 2 + DigitOf(character);
    // Digits above 1 carry into higher places ("12" gives 1 * 2 + 2 = 4), so sixteen of them can
    // pass 65535 and the mask is needed.
    return static_cast<int32_t>(value & 0xFFFF);
}

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// How the term reads when it is no label: a number, or a name read as one.
void ReadTerm(std::string_view term, ExpressionReading& reading)
{
    if (term.empty()) {
        reading.Form = ExpressionReading::TermForm::Empty;
        return;
    }
    if (term == "$") {
        reading.Form = ExpressionReading::TermForm::LocationCounter;
        return;
    }
    std::string_view digits = term;
    bool binary = false;
    // The "H" suffix is tested before "%", in the same order as the evaluator, so that the
    // reported form matches the reader used.
    if (digits.back() == 'H') {
        digits.remove_suffix(1);
    } else if (digits.front() == '%') {
        digits.remove_prefix(1);
        binary = true;
    }
    if (!digits.empty() && (digits.front() == '$' || digits.front() == '#'))
        digits.remove_prefix(1);
    // "FACE" without a label is therefore a number, while "DATA" is a name, although the evaluator
    // still reads it as DA0A.
    if (!std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
        reading.Form = ExpressionReading::TermForm::Name;
        return;
    }
    reading.Form = binary ? ExpressionReading::TermForm::Binary : ExpressionReading::TermForm::Number;
    // Leading zeros lose nothing when dropped: "00012" is not cut, "12345" is, since only 2345
    // reaches the value.
    const size_t firstSignificant = digits.find_first_not_of('0');
    const size_t significant = firstSignificant == std::string_view::npos ? 0 : digits.size() - firstSignificant;
    reading.Cut = significant > (binary ? 16u : 4u);
}

}  // namespace

int32_t EvaluateExpression(const RunState& state, std::string_view text, ExpressionReading* reading)
{
    return EvaluateExpressionAt(state, state.LocationCounter, text, reading);
}

int32_t EvaluateExpressionAt(const RunState& state, int32_t locationCounter, std::string_view text,
                             ExpressionReading* reading)
{
    text = text.substr(0, text.find(','));

    bool negated = !text.empty() && text.front() == '-';
    if (reading) {
        *reading = ExpressionReading{};
        reading->Length = static_cast<uint32_t>(text.size());
        reading->TermStart = negated ? 1 : 0;
        // Operands are short: a loop costs less than a call of the library's search.
        reading->Quoted = std::find(text.begin(), text.end(), '"') != text.end();
    }
    if (negated)
        text.remove_prefix(1);
    if (text.empty())
        return 0;

    // One offset digit after the last operator; the term is everything before it.
    uint32_t offset = 0;
    std::string_view term = text;
    size_t operatorAt = FindLastOperator(text);
    if (operatorAt != std::string_view::npos) {
        offset = static_cast<uint32_t>(HexDigitValue(text.substr(operatorAt + 1)));
        if (text[operatorAt] == '-')
            offset = 0u - offset;
        term = text.substr(0, operatorAt);
        if (reading)
            reading->OperatorAt = static_cast<uint32_t>(operatorAt) + reading->TermStart;
    }

    while (!term.empty() && term.back() == '#')
        term.remove_suffix(1);

    int entry = FindLabel(state, term);
    if (reading) {
        reading->TermLength = static_cast<uint32_t>(term.size());
        reading->LabelEntry = entry;
        if (entry != 0)
            reading->Form = ExpressionReading::TermForm::Label;
        else
            ReadTerm(term, *reading);
    }
    if (entry != 0) {
        uint32_t value = static_cast<uint32_t>(state.Labels.Values[entry]);
        // A negated label is complemented within a byte: 255, not 256, and without the offset.
        return negated ? Wrapped(255u - value) : Wrapped(value + offset);
    }

    int32_t number;
    if (!term.empty() && term.back() == 'H')
        number = ParseHexAt(locationCounter, term.substr(0, term.size() - 1));
    else if (!term.empty() && term.front() == '%')
        number = ParseBinary(term.substr(1));
    else
        number = ParseHexAt(locationCounter, term);

    uint32_t sum = static_cast<uint32_t>(number) + offset;
    return negated ? Wrapped(256u - sum) : Wrapped(sum);
}

int32_t EvaluateOperandRecorded(RunState& state, std::string_view text)
{
    ExpressionReading reading;
    const int32_t value = EvaluateExpression(state, text, &reading);
    RecordOperand(state, text, value, reading);
    return value;
}
