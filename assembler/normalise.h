// Source line normalisation into the fixed-column form: columns 1..40 hold the
// label field, the statement starts at column 41.
#pragma once

#include <string>
#include <string_view>

#include "run_state.h"

inline constexpr int LabelFieldWidth = 40;

std::string NormaliseLine(RunState& state, std::string_view line);

// The same into result, replacing what it held, so that one buffer can serve every line.
void NormaliseLineInto(RunState& state, std::string_view line, std::string& result);

// The operand of TITLE, as it follows the word.
void SetProgramName(RunState& state, std::string_view text);
