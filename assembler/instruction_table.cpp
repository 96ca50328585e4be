#include "instruction_table.h"

// Placeholder until the table lands.
void LoadInstructionTable(RunState&) {}
int FindTemplate(const RunState&, std::string_view) { return 0; }
