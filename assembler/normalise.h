// Source line normalisation into the fixed-column form: columns 1..40 hold the
// label field, the statement starts at column 41.
#pragma once

#include <string>
#include <string_view>

#include "run_state.h"

inline constexpr int LabelFieldWidth = 40;

std::string NormaliseLine(RunState& state, std::string_view line);

// The operand of TITLE, as it follows the word.
void SetProgramName(RunState& state, std::string_view text);
