#include "hex_text.h"

std::string Hex2(int32_t value)
{
    char digits[2];
    return std::string(digits, WriteHexDigits(digits, value, 2));
}

std::string Hex4(int32_t value)
{
    char digits[4];
    return std::string(digits, WriteHexDigits(digits, value, 4));
}
