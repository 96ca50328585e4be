#include "expressions.h"

#include "label_table.h"

namespace {

// Values are summed in unsigned arithmetic, which wraps instead of overflowing,
// and turned back into a 32-bit signed value (modulo 2^32) at the end.
int32_t Wrapped(uint32_t value)
{
    return static_cast<int32_t>(value);
}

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

int32_t ParseHex(const RunState& state, std::string_view text)
{
    if (text == "$")
        return state.LocationCounter;
    // Only the last four digits can reach below 65536.
    if (text.size() > 4)
        text.remove_prefix(text.size() - 4);
    uint32_t value = 0;
    for (char character : text)
        value = value * 16 + DigitOf(character);
    return static_cast<int32_t>(value & 0xFFFF);
}

int32_t ParseBinary(std::string_view text)
{
    // Only the last sixteen places can reach below 65536; any digit counts its full value.
    if (text.size() > 16)
        text.remove_prefix(text.size() - 16);
    uint32_t value = 0;
    for (char character : text)
        value = value * 2 + DigitOf(character);
    return static_cast<int32_t>(value & 0xFFFF);
}

int32_t EvaluateExpression(const RunState& state, std::string_view text)
{
    int labelEntry = 0;
    return EvaluateExpression(state, text, labelEntry);
}

int32_t EvaluateExpression(const RunState& state, std::string_view text, int& labelEntry)
{
    labelEntry = 0;
    text = text.substr(0, text.find(','));

    bool negated = !text.empty() && text.front() == '-';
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
    }

    while (!term.empty() && term.back() == '#')
        term.remove_suffix(1);

    int entry = FindLabel(state, term);
    labelEntry = entry;
    if (entry != 0) {
        uint32_t value = static_cast<uint32_t>(state.Labels.Values[entry]);
        // A negated label is complemented within a byte: 255, not 256, and without the offset.
        return negated ? Wrapped(255u - value) : Wrapped(value + offset);
    }

    int32_t number;
    if (!term.empty() && term.back() == 'H')
        number = ParseHex(state, term.substr(0, term.size() - 1));
    else if (!term.empty() && term.front() == '%')
        number = ParseBinary(term.substr(1));
    else
        number = ParseHex(state, term);

    uint32_t sum = static_cast<uint32_t>(number) + offset;
    return negated ? Wrapped(256u - sum) : Wrapped(sum);
}
