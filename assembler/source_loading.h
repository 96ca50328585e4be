// Reading the main source and its include files into SourceLines.
#pragma once

#include "run_state.h"

// Loads SourceFile; leaves the line count in SourceLineCount and returns it.
int LoadSource(RunState& state);
