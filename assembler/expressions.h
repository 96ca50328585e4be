// Operand values: the expression evaluator and its digit readers.
#pragma once

#include <cstdint>
#include <string_view>

#include "run_state.h"

// Operand text to a 32-bit value; never fails and reports nothing. With reading, also
// what it read: the term, the operator and its offset, the label the term was found as.
int32_t EvaluateExpression(const RunState& state, std::string_view text, ExpressionReading* reading = nullptr);

// The same with "$" standing for locationCounter instead of the run's LocationCounter: an
// expression read again after the run, as if at the address of its line.
int32_t EvaluateExpressionAt(const RunState& state, int32_t locationCounter, std::string_view text,
                             ExpressionReading* reading = nullptr);

// An operand of the line being assembled: evaluated, and with RecordForTools set, kept in
// Operands with what was read and where it stands in the line's statement field.
int32_t EvaluateOperandRecorded(RunState& state, std::string_view text);
inline int32_t EvaluateOperand(RunState& state, std::string_view text)
{
    return state.RecordForTools ? EvaluateOperandRecorded(state, text) : EvaluateExpression(state, text);
}

// Value 0..15 of the first character by the digit table; 0 for an empty text.
int32_t HexDigitValue(std::string_view text);

// 0..65535; LocationCounter when the text is exactly "$".
int32_t ParseHex(const RunState& state, std::string_view text);

// 0..65535.
int32_t ParseBinary(std::string_view text);
