// Coverage-guided fuzz target: one whole assembler run (loading, both passes, records,
// report and image) on files carved from the input.
//
// The input is cut at each separator line "----8<----"; the parts become, in this order,
// the main source main.asm, the include file inc.asm, the INCBIN file data.bin and a second
// include file more.asm. A file whose part is missing does not exist. The files are held in
// memory, and the image and report are written there: a run touches no disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "file_system.h"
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
    LoadInstructionTable(state);
    if (!AcceptCommandLine(state, "@main.asm"))
        Fail("command line");
    AssembleSource(state);
    CheckTables(state);
    return 0;
}
