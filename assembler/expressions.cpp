#include "expressions.h"

// Placeholder until the evaluator lands.
int32_t EvaluateExpression(const RunState&, std::string_view) { return 0; }
int32_t HexDigitValue(std::string_view) { return 0; }
int32_t ParseHex(const RunState&, std::string_view) { return 0; }
int32_t ParseBinary(std::string_view) { return 0; }
int FindNextComma(int, std::string_view text) { return static_cast<int>(text.size()); }
