#include "pass_driver.h"

// Placeholder until the pass driver lands.
void RunPasses(RunState&) {}
void AssembleLine(RunState&) {}
