// Hexadecimal text as the report and the listing write it: upper-case digits, a fixed count
// of them, the higher bits dropped.
#pragma once

#include <cstdint>
#include <string>

// The digit of the low 4 bits of value.
constexpr char HexDigit(int32_t value)
{
    return "0123456789ABCDEF"[value & 15];
}

// Writes the low 4 * count bits of value as count digits at out; returns the end. Made
// for the listing, which writes a prefix for every line without a text of its own.
inline char* WriteHexDigits(char* out, int32_t value, int count)
{
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
        *out++ = HexDigit(value >> shift);
    return out;
}

std::string Hex2(int32_t value);  // low 8 bits, two digits
std::string Hex4(int32_t value);  // low 16 bits, four digits

// As messages and the summary write values: "12H" for a byte, "1234H" for a word.
std::string HexByte(int32_t value);
std::string HexWord(int32_t value);

// A label's value for people: "1234H" for an address, eight digits where an EQU gave more.
std::string LabelValueText(int32_t value);
