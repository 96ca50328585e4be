// Source line normalisation into the fixed-column form: columns 1..40 hold the
// label field, the statement starts at column 41.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_state.h"
#include "scanned_line.h"

inline constexpr int LabelFieldWidth = 40;

std::string NormaliseLine(RunState& state, std::string_view line);

// The same into result, replacing what it held, so that one buffer can serve every line.
void NormaliseLineInto(RunState& state, std::string_view line, std::string& result);

// The same, scanning line into tokens first (which the caller may keep): the fixed-column
// line is formatted from them.
void NormaliseScannedLine(RunState& state, std::string_view line, std::vector<LineToken>& tokens, std::string& result);

// The same with the tokens written at room (one token a character of line, as ScanLineInto
// takes), when the run keeps records; returns how many it wrote, 0 for a run that keeps none.
size_t NormaliseScannedLine(RunState& state, std::string_view line, LineToken* room, std::string& result);

// The operand of TITLE, as it follows the word.
void SetProgramName(RunState& state, std::string_view text);
