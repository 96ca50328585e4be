#include "startup.h"

#include <algorithm>
#include <memory>

#include "cassette_image.h"
#include "guard.h"
#include "instruction_table.h"
#include "pass_driver.h"
#include "paths.h"
#include "report.h"
#include "source_loading.h"

std::string DeriveOutputPath(std::string_view sourceFile)
{
    std::string base = BaseName(sourceFile);
    size_t dot = base.rfind('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    return FolderPart(sourceFile) + stem + ".bin";
}

bool AcceptCommandLine(RunState& state, std::string_view element0)
{
    if (element0.empty() || (element0[0] != '@' && element0[0] != '#'))
        return false;
    state.SourceFile = std::string(element0.substr(1));
    state.OutputPath = DeriveOutputPath(state.SourceFile);
    return true;
}

void AssembleInMemory(RunState& state)
{
    LoadSource(state);
    RunPasses(state);
    AddClosingSummaryLines(state);
    FinishGuard(state);
}

OutputsWritten WriteOutputs(RunState& state)
{
    OutputsWritten written;
    // A source that could not be read gives no image, so an earlier good one survives.
    if (state.MainSourceLoaded)
        written.Image = WriteCassetteImage(state);
    else
        state.OutputPath = ReplaceExtension(state.OutputPath, state.OutputExtension);
    written.Report = WriteReport(state);
    return written;
}

void AssembleSource(RunState& state)
{
    AssembleInMemory(state);
    WriteOutputs(state);
}

int RunQuillo(std::string_view element0)
{
    auto state = std::make_unique<RunState>();
    if (!AcceptCommandLine(*state, element0))
        return 0;
    LoadInstructionTable(*state);
    AssembleSource(*state);
    return 0;
}
