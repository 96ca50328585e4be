#include "symbols.h"

// Placeholder until the symbol tables land.
int FindLabel(const RunState&, std::string_view) { return 0; }
void DefineLabel(RunState&, std::string_view, int32_t) {}
void DefineEquate(RunState&, std::string_view, std::string_view) {}
void DefineStructure(RunState&, std::string_view) {}
