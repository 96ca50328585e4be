#include "startup.h"

#include <algorithm>
#include <memory>

#include "cassette_image.h"
#include "file_access.h"
#include "instruction_table.h"
#include "label_table.h"
#include "pass_driver.h"
#include "paths.h"
#include "platform.h"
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

namespace {

// Once the source is loaded its length bounds what the tables that grow line by line
// will hold: room taken now is address space the run touches only as it writes (what
// it does not fill costs nothing), and no table is copied as it grows.
// Loading beside pass 1 knows only the main file then: its lines and its bytes.
void ReserveForSource(RunState& state, size_t lines, size_t textBytes)
{
    ++lines;
    constexpr size_t ListingBytesPerLine = 64;  // line number, address, bytes and the text's label field
    state.ListingList.Entries.Reserve(lines, textBytes + ListingBytesPerLine * lines);
    state.ListingLineNumbers.Reserve(lines);
    state.Labels.Names.Reserve(lines);
    state.Labels.Values.Reserve(lines);
    ReserveLabelSlots(state.Labels, lines);
    // At most one form a line: a large source's forms then come in huge pages, instead of
    // a vector that doubles, copied each time into memory faulted in a page at a time.
    state.InstructionForms.reserve(LargeReservation<InstructionForm>(lines));
}

}  // namespace

void AssembleInMemory(RunState& state)
{
    SourceLoading loading(state);
    if (loading.Start())
        ReserveForSource(state, loading.MainFileLines(), loading.MainFileBytes());
    else
        ReserveForSource(state, static_cast<size_t>(state.SourceLineCount), state.SourceLines.TextBytes());
    RunPasses(state);
    AddClosingSummaryLines(state);
}

OutputsWritten WriteOutputs(RunState& state)
{
    OutputsWritten written;
    state.OutputPath = ReplaceExtension(state.OutputPath, state.OutputExtension);
    // A source that could not be read gives no image, so an earlier good one survives.
    if (!state.MainSourceLoaded) {
        written.Report = WriteReport(state);
        return written;
    }
    auto image = [&state, &written] { written.Image = WriteCassetteImage(state); };
    auto report = [&state, &written] { written.Report = WriteReport(state); };
    // The disk writes the image on a second thread while the report is made, unless the two
    // are one file (WRITEAS ".log"), which the report must replace last.
    const bool oneFile = EqualIgnoringCase(state.OutputPath, ReplaceExtension(state.OutputPath, ".log"));
    if (state.Files->WritesFromTwoThreads() && !oneFile) {
        RunSideBySide(image, report);
    } else {
        image();
        report();
    }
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
