// The two passes over SourceLines.
#pragma once

#include "run_state.h"

void RunPasses(RunState& state);

// Assembles SourceLines[LineIndex] in the current pass.
void AssembleLine(RunState& state);
