// Operand values: the expression evaluator and its digit readers.
#pragma once

#include <cstdint>
#include <string_view>

#include "run_state.h"

// Operand text to a 32-bit value; never fails and reports nothing.
int32_t EvaluateExpression(const RunState& state, std::string_view text);

// The same, and the label table entry its term was found at (0 when it is no label).
int32_t EvaluateExpression(const RunState& state, std::string_view text, int& labelEntry);

// Value 0..15 of the first character by the digit table; 0 for an empty text.
int32_t HexDigitValue(std::string_view text);

// 0..65535; LocationCounter when the text is exactly "$".
int32_t ParseHex(const RunState& state, std::string_view text);

// 0..65535.
int32_t ParseBinary(std::string_view text);
