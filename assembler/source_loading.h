// Reading the main source and its include files into SourceLines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_state.h"

// Loads SourceFile; leaves the line count in SourceLineCount and returns it.
int LoadSource(RunState& state);

// The lines of a file's bytes as loading reads them, before normalisation: a line ends
// at LF, at NUL or at the end, and carriage returns are dropped wherever they stand.
std::vector<std::string> SplitSourceLines(std::string_view bytes);
