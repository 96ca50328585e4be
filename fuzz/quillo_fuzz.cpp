// Coverage-guided fuzz target: one whole assembler run (loading, both passes, records,
// report and image) on files carved from the input.
//
// The input is cut at each separator line "----8<----"; the parts become, in this order,
// the main source main.asm, the include file inc.asm, the INCBIN file data.bin and a second
// include file more.asm. A file whose part is missing does not exist. The files live in a
// folder of their own, the working folder while the run lasts, so that INCBIN finds data.bin
// by its relative name as it would find it in the program's folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instruction_table.h"
#include "run_state.h"
#include "startup.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Separator = "\n----8<----\n";
constexpr const char* PartFiles[] = {"main.asm", "inc.asm", "data.bin", "more.asm"};
constexpr const char* WorkFolderPrefix = "quillo-fuzz-";

// The folder of the carved files, made on first use; libFuzzer's own paths are relative
// to the folder the fuzzer started in, so the run goes into this one only while it lasts.
const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / WorkFolderPrefix).string() + "XXXXXX";
        if (!mkdtemp(name.data())) {
            std::perror("quillo_fuzz: work folder");
            std::exit(1);
        }
        return fs::path(name);
    }();
    return folder;
}

void RemoveWorkFolder()
{
    std::error_code error;
    fs::remove_all(WorkFolder(), error);
}

// Every file of the previous input goes, so that no run sees what an earlier one wrote.
void EmptyWorkFolder()
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(WorkFolder(), error))
        fs::remove_all(entry.path(), error);
}

void WriteFile(const char* name, std::string_view bytes)
{
    std::ofstream out(WorkFolder() / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WorkFolder();
    std::atexit(RemoveWorkFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EmptyWorkFolder();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (size_t part = 0; part < std::size(PartFiles); ++part) {
        size_t end = part + 1 < std::size(PartFiles) ? rest.find(Separator) : std::string_view::npos;
        WriteFile(PartFiles[part], rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + Separator.size());
    }

    std::error_code error;
    const fs::path startFolder = fs::current_path(error);
    fs::current_path(WorkFolder(), error);
    // Every run gets a fresh state, as start-up makes it: the tables only reserve their
    // room, so making them costs little.
    auto fresh = std::make_unique<RunState>();
    RunState& state = *fresh;
    LoadInstructionTable(state);
    if (!AcceptCommandLine(state, "@main.asm"))
        Fail("command line");
    AssembleSource(state);
    CheckTables(state);
    fs::current_path(startFolder, error);
    return 0;
}
