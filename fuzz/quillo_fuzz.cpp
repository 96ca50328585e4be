// Coverage-guided fuzz target: one whole assembler run (loading, both passes, records,
// report and image) on files carved from the input.
//
// The input is cut at each separator line "----8<----"; the parts become, in this order,
// the main source main.asm, the include file inc.asm, the INCBIN file data.bin and a second
// include file more.asm. A file whose part is missing does not exist. The files are held in
// memory, and the image and report are written there: a run touches no disk. The run keeps
// the records for the tools, and every diagnostic must point inside the source.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "file_system.h"
#include "guard.h"
#include "instruction_table.h"
#include "run_state.h"
#include "startup.h"

namespace {

constexpr std::string_view Separator = "\n----8<----\n";
constexpr const char* PartFiles[] = {"main.asm", "inc.asm", "data.bin", "more.asm"};

void Fail(const char* what)
{
    std::fprintf(stderr, "table invariant broken: %s\n", what);
    std::abort();
}

// The counts of a finished run never pass their tables.
void CheckTables(const RunState& state)
{
    if (state.SourceLineCount < 0 || state.SourceLineCount > SourceLinesEntries)
        Fail("SourceLines");
    if (state.IncludedNames.Count > state.IncludedNames.Capacity())
        Fail("IncludedNames");
    if (state.Labels.Count < 0 || state.Labels.Count > LabelTableEntries - 1)
        Fail("LabelTable");
    if (state.StructureTable.Count > state.StructureTable.Capacity())
        Fail("StructureTable");
    if (state.ErrorList.Count > state.ErrorList.Capacity())
        Fail("ErrorList");
    if (state.WarningList.Count > state.WarningList.Capacity())
        Fail("WarningList");
    if (state.SummaryList.Count > state.SummaryList.Capacity())
        Fail("SummaryList");
    if (state.ListingList.Count > state.ListingList.Capacity())
        Fail("ListingList");
}

// A place that a diagnostic or its note points at: a line of the run or none (-1), and a
// span that, when it has a column, lies inside that line as read (its end may stand one
// column past the last character, where a missing token would be).
void CheckPlace(const RunState& state, int32_t line, int column, int length)
{
    if (line < -1 || line >= state.SourceLineCount)
        Fail("diagnostic line");
    if (column <= 0)
        return;
    if (line == -1 || static_cast<size_t>(line) >= state.RawLines.size())
        Fail("diagnostic column without a line");
    if (static_cast<int64_t>(column) + length - 1 > static_cast<int64_t>(state.RawLines[line].size()) + 1)
        Fail("diagnostic span past its line");
}

void CheckDiagnostics(const RunState& state)
{
    for (const Diagnostic& diagnostic : state.Diagnostics) {
        CheckPlace(state, diagnostic.Line, diagnostic.Column, diagnostic.Length);
        for (const DiagnosticNote& note : diagnostic.Notes)
            CheckPlace(state, note.Line, note.Column, note.Length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFileSystem files;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (size_t part = 0; part < std::size(PartFiles); ++part) {
        size_t end = part + 1 < std::size(PartFiles) ? rest.find(Separator) : std::string_view::npos;
        files.Write(PartFiles[part], rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + Separator.size());
    }

    // Every run gets a fresh state, as start-up makes it.
    auto fresh = std::make_unique<RunState>();
    RunState& state = *fresh;
    state.Files = &files;
    state.RecordForTools = true;  // the records for the tools, diagnostics among them, are fuzzed too
    LoadInstructionTable(state);
    if (!AcceptCommandLine(state, "@main.asm"))
        Fail("command line");
    AssembleSource(state);
    AnalyseRun(state);
    CheckTables(state);
    CheckDiagnostics(state);
    return 0;
}
