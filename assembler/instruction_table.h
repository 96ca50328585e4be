// The 1792 instruction templates: seven pages of 256 opcodes.
#pragma once

#include <string_view>

#include "run_state.h"

// Fills rows 1..1792 of the table and its lookup index.
void LoadInstructionTable(RunState& state);

// The first row, in row order, whose template equals text exactly; 0 when none.
int FindTemplate(const RunState& state, std::string_view text);

inline int PageOfRow(int row) { return (row - 1) / 256; }
inline int OpcodeOfRow(int row) { return (row - 1) % 256; }
