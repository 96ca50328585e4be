// Start-up: the command-line value, the source and output names, the run.
#pragma once

#include <string>
#include <string_view>

#include "run_state.h"

// folder part + stem + ".bin".
std::string DeriveOutputPath(std::string_view sourceFile);

// Accepts element 0 when it starts with "@" or "#"; sets SourceFile and OutputPath.
bool AcceptCommandLine(RunState& state, std::string_view element0);

// Loading, both passes and the closing summary lines, in memory: nothing is written.
// With RecordForTools set, the run also keeps the records the tools read (line origins,
// raw lines, where each line's bytes went, INCBIN files, diagnostics).
void AssembleInMemory(RunState& state);

// The image and the report of a run that AssembleInMemory made, exactly as quillo writes them.
struct OutputsWritten {
    bool Image = false;
    bool Report = false;  // false also under NOLOG
};
OutputsWritten WriteOutputs(RunState& state);

// Loading, both passes, summary, image and report.
void AssembleSource(RunState& state);

// The whole program for one element 0; returns the exit status.
int RunQuillo(std::string_view element0);
