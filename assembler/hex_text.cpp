/*
 * Formats values as fixed-width hexadecimal strings: WriteHexDigits fills an exactly sized local
 * buffer without a terminator, so each string is built with an explicit length.
 */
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

std::string HexByte(int32_t value)
{
    char text[3];
    *WriteHexDigits(text, value, 2) = 'H';
    return std::string(text, sizeof text);
}

std::string HexWord(int32_t value)
{
    char text[5];
    *WriteHexDigits(text, value, 4) = 'H';
    return std::string(text, sizeof text);
}

std::string LabelValueText(int32_t value)
{
    // Negative values take the eight-digit path: -1 becomes FFFFFFFFH, where HexWord would cut it
    // to FFFFH.
    if (value >= 0 && value <= 0xFFFF)
        return HexWord(value);
    char text[9];
    *WriteHexDigits(text, value, 8) = 'H';
    return std::string(text, sizeof text);
}
