// Loading beside pass 1, on a thread of its own, against loading that ends before the passes
// begin: the same image and report, and for the tools the same records, whatever loading
// meets (includes found, missing, taken twice or empty, full tables) and whatever pass 1
// records while loading still goes on.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"
#include "guard.h"
#include "pass_driver.h"
#include "platform.h"
#include "report.h"
#include "source_generator.h"
#include "source_loading.h"
#include "startup.h"
#include "test_support.h"

namespace {

std::string WithElapsedMasked(const std::string& report)
{
    const std::string key = "[ELAPSED]=";
    const size_t at = report.find(key);
    if (at == std::string::npos)
        return report;
    return report.substr(0, at + key.size()) + "*" + report.substr(report.find("\r\n", at));
}

std::string CommandLine(const MemoryFolder& folder, const std::string& name)
{
    std::string element0 = "@";
    element0.append(folder / name);
    return element0;
}

// Everything a run leaves that loading beside the passes could change, as text.
struct Outcome {
    std::string Image;
    std::string Report;
    std::vector<std::string> Records;  // the tools' records, one a line
};

std::vector<std::string> ToolRecords(const RunState& state)
{
    std::vector<std::string> records;
    for (const Diagnostic& d : state.Diagnostics)
        records.push_back("diagnostic " + std::to_string(static_cast<int>(d.Level)) + " " + std::to_string(d.Line) +
                          ":" + std::to_string(d.Column) + " " + d.Message + " | " + d.Detail + " | notes " +
                          std::to_string(d.Notes.size()) + (d.Suppressed ? " suppressed" : ""));
    for (size_t i = 0; i < state.RawLines.size(); ++i) {
        const LineOrigin origin = state.RawLines.Origin(i);
        records.push_back("line " + std::to_string(origin.File) + ":" + std::to_string(origin.Line) + " " +
                          std::string(state.RawLines[i]) + " tokens " +
                          std::to_string(state.RawLines.Tokens(i).size()));
    }
    for (const OriginFile& file : state.OriginFiles)
        records.push_back("file " + file.Path + " from " + std::to_string(file.IncludedFromFile) + ":" +
                          std::to_string(file.IncludedFromLine) + " " + file.IncludeLine);
    for (const IncludePassedOver& passed : state.IncludesPassedOver)
        records.push_back("passed over " + std::to_string(passed.Line) + " " + passed.Name + " as " + passed.TakenAs);
    for (const OperandRecord& operand : state.Operands)
        records.push_back("operand " + std::to_string(operand.Line) + "+" + std::to_string(operand.Offset) + " = " +
                          std::to_string(operand.Value) + " pass " + std::to_string(operand.Pass));
    for (const LabelDefinition& definition : state.LabelDefinitions)
        records.push_back("definition " + std::to_string(definition.Line) + " " + std::to_string(definition.Entry) +
                          " = " + std::to_string(definition.Value));
    return records;
}

Outcome Assemble(MemoryFolder& folder, const std::string& name, bool beside, bool tools)
{
    std::unique_ptr<RunState> state = NewRunState();
    state->Files = &folder.Files;
    state->RecordForTools = tools;
    state->LoadBesideFrom = beside ? 0 : SIZE_MAX;
    EXPECT_TRUE(AcceptCommandLine(*state, CommandLine(folder, name)));
    if (tools)
        AssembleAndAnalyse(*state);
    else
        AssembleInMemory(*state);
    WriteOutputs(*state);
    const std::string stem = (folder / name).substr(0, (folder / name).rfind('.'));
    const std::string* image = folder.Files.Find(stem + ".kqt");
    Outcome outcome{image ? *image : "", WithElapsedMasked(BuildReport(*state)), {}};
    if (tools)
        outcome.Records = ToolRecords(*state);
    return outcome;
}

void ExpectSameOutcome(MemoryFolder& folder, const std::string& name)
{
    for (bool tools : {false, true}) {
        SCOPED_TRACE(tools ? "with the tools' records" : "without records");
        const Outcome first = Assemble(folder, name, false, tools);
        const Outcome beside = Assemble(folder, name, true, tools);
        EXPECT_EQ(first.Image, beside.Image);
        EXPECT_EQ(first.Report, beside.Report);
        ASSERT_EQ(first.Records.size(), beside.Records.size());
        for (size_t i = 0; i < first.Records.size(); ++i)
            ASSERT_EQ(first.Records[i], beside.Records[i]) << i;
    }
}

// A generated source with lines spliced in after the given 0-based line numbers.
std::string Spliced(const std::string& source, const std::vector<std::pair<int, std::string>>& insertions)
{
    std::string spliced;
    size_t start = 0;
    int line = 0;
    size_t next = 0;
    while (start < source.size()) {
        const size_t end = source.find('\n', start);
        spliced.append(source, start, end - start + 1);
        start = end + 1;
        for (; next < insertions.size() && insertions[next].first == line; ++next)
            spliced.append(insertions[next].second).push_back('\n');
        ++line;
    }
    return spliced;
}

// Files from another file system, but one of them cannot be opened: opening it throws, as
// running out of memory would.
class FilesFailingAt final : public FileSystem {
public:
    FilesFailingAt(FileSystem& files, std::string failing) : files_(files), failing_(std::move(failing)) {}

    std::string ResolveSourcePath(const std::string& path) override { return files_.ResolveSourcePath(path); }
    FileContents ReadFileStart(const std::string& path, uint64_t byteLimit, int64_t lineLimit) override
    {
        return files_.ReadFileStart(path, byteLimit, lineLimit);
    }
    BlockFile OpenBlockFile(const std::string& path, int64_t lineLimit) override
    {
        if (path.ends_with(failing_))
            throw std::runtime_error("no memory for " + path);
        return files_.OpenBlockFile(path, lineLimit);
    }
    bool WriteFileReplacing(const std::string& path, std::string_view bytes) override
    {
        return files_.WriteFileReplacing(path, bytes);
    }
    bool WriteFileProduced(const std::string& path, const ByteProducer& produce) override
    {
        return files_.WriteFileProduced(path, produce);
    }

private:
    FileSystem& files_;
    std::string failing_;
};

}  // namespace

TEST(LoadingBeside, WhatTheLoadingThrowsReachesTheRunsCaller)
{
    MemoryFolder folder;
    folder.Write("main.asm", Spliced(GenerateBenchSource({6000, 3}), {{4000, "\tINCLUDE \"PART.ASM\""}}));
    folder.Write("PART.ASM", "\tNOP\n");
    FilesFailingAt files(folder.Files, "PART.ASM");
    for (bool tools : {false, true}) {
        SCOPED_TRACE(tools ? "with the tools' records" : "without records");
        std::unique_ptr<RunState> state = NewRunState();
        state->Files = &files;
        state->RecordForTools = tools;
        state->LoadBesideFrom = 0;
        ASSERT_TRUE(AcceptCommandLine(*state, CommandLine(folder, "main.asm")));
        EXPECT_THROW(AssembleInMemory(*state), std::runtime_error);
        EXPECT_EQ(nullptr, state->LoadingBeside);
    }
}

TEST(LoadingBeside, TakesAThreadWhenThereIsASecondCpu)
{
    MemoryFolder folder;
    folder.Write("main.asm", GenerateBenchSource({3000, 5}));
    std::unique_ptr<RunState> state = NewRunState();
    state->Files = &folder.Files;
    state->LoadBesideFrom = 0;
    ASSERT_TRUE(AcceptCommandLine(*state, CommandLine(folder, "main.asm")));
    SourceLoading loading(*state);
    EXPECT_EQ(UsableCpus() >= 2, loading.Start());
    RunPasses(*state);
    EXPECT_EQ(nullptr, state->LoadingBeside);
    EXPECT_EQ(3000, state->SourceLineCount);
    EXPECT_EQ("", ReportValue(BuildReport(*state), "FATALERRORS"));
}

TEST(LoadingBeside, GivesWhatLoadingFirstGivesWhateverLoadingMeets)
{
    MemoryFolder folder;
    const std::string source = GenerateBenchSource({6000, 9});
    folder.Write("PART.ASM", "PART_LABEL: LD A,1\n\tLDX A,5\n\tTITLE \"PARTS.BIN\"\n\tINCLUDE DEEP.ASM\n");
    folder.Write("DEEP.ASM", "DEEP_LABEL EQU 1234H\n\tJP DEEP_LABEL\n");
    folder.Write("EMPTY.ASM", "");
    folder.Write("main.asm", Spliced(source, {{10, "\tINCLUDE \"PART.ASM\""},
                                              {2000, "\tINCLUDE MISSING.ASM"},
                                              {2001, "\tLD A,PART_LABEL"},
                                              {3000, "\tINCLUDE PART.ASM"},
                                              {4000, "\tINCLUDE EMPTY.ASM"},
                                              {5999, "\tINCLUDE ALSO_MISSING.ASM"}}));
    ExpectSameOutcome(folder, "main.asm");
    // Loading's error alone: the passes begin without a first error line.
    folder.Write("clean.asm", Spliced(source, {{3000, "\tINCLUDE MISSING.ASM"}}));
    ExpectSameOutcome(folder, "clean.asm");
    // NOERROR, met by pass 1 while the include errors are still kept back.
    folder.Write("noerror.asm", "\tNOERROR\n" + *folder.Files.Find(folder / "main.asm"));
    ExpectSameOutcome(folder, "noerror.asm");
}

TEST(LoadingBeside, KeepsLoadingsErrorsBeforeWhatPassOneRecordsMeanwhile)
{
    // Pass 1 fills the label table while the last lines are still being loaded, among them
    // an INCLUDE of a missing file: loading's error comes first in the report, as when
    // loading ends first.
    MemoryFolder folder;
    std::string source;
    for (int i = 0; i < LabelTableEntries + 100; ++i)
        source.append("L").append(std::to_string(i)).append(": NOP\n");
    source += "\tINCLUDE MISSING.ASM\n";
    folder.Write("labels.asm", source);
    ExpectSameOutcome(folder, "labels.asm");
}

TEST(LoadingBeside, StopsAtTheLineCapacityAsLoadingFirstDoes)
{
    MemoryFolder folder;
    folder.Write("long.asm", GenerateBenchSource({SourceLinesEntries + 50, 4}) + "\tINCLUDE MISSING.ASM\n");
    const Outcome first = Assemble(folder, "long.asm", false, false);
    const Outcome beside = Assemble(folder, "long.asm", true, false);
    EXPECT_NE("", ReportValue(first.Report, "FATALERRORS"));
    EXPECT_EQ(first.Image, beside.Image);
    EXPECT_EQ(first.Report, beside.Report);
}
