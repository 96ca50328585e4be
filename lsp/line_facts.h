// What hover and the inlay hints both say of a line or a value: its bytes, its T-states.
#pragma once

#include <cstdint>
#include <string>

#include "run_state.h"
#include "timing_table.h"

// "8000H (32768)": a value as hexadecimal and decimal.
std::string ValueText(int32_t value);

// The bytes of a line as "21 34 12", the first few of a long run.
std::string BytesText(const RunState& state, const LineCode& code);

// The T-states of a loaded line's instruction; unknown for a line that emitted none.
InstructionTiming TimingOfLine(const RunState& state, int lineIndex);

// "1 instruction", "2 instructions".
std::string Counted(size_t count, const std::string& singular, const std::string& plural);
