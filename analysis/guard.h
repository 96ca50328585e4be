// The guard: warnings for the dialect's silent traps, and the explanation of every fatal
// error, as diagnostics for the tools that hold the assembler in process. It is an analysis
// of the records that a run keeps with RecordForTools set (the scanned lines, the operands
// and what each was read as, where each line's bytes went, the definitions, the statements
// that matched nothing), made once pass 2 has ended. It never changes what the run emitted,
// listed or reported.
#pragma once

#include "run_state.h"

// Adds the guard's warnings to the run's diagnostics, explains its errors, and puts them
// all in source order. Does nothing unless the run kept its records.
void AnalyseRun(RunState& state);

// AssembleInMemory, then AnalyseRun: what the tools do with a source.
void AssembleAndAnalyse(RunState& state);
