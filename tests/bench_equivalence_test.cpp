// The benchmark sources, and the fast paths against the plain ones: a generated source
// assembled with UseReferencePaths and without (and then loaded beside pass 1) must give the
// same image and report.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

#include "report.h"
#include "reference_tools.h"
#include "source_generator.h"
#include "startup.h"
#include "test_support.h"

namespace {

// Both files are held whole, so two runs compare with plain equality and one differing byte fails
// the test.
struct RunFiles {
    std::string Image;
    std::string Report;  // with the elapsed time masked
};

// Puts "*" in place of the text between the key and the next CR LF, because the time changes from
// run to run: "[ELAPSED]=5" becomes "[ELAPSED]=*". The line must end in CR LF, which is kept.
std::string WithElapsedMasked(const std::string& report)
{
    const std::string key = "[ELAPSED]=";
    size_t at = report.find(key);
    if (at == std::string::npos)
        return report;
    size_t end = report.find("\r\n", at);
    return report.substr(0, at + key.size()) + "*" + report.substr(end);
}

RunFiles Assemble(const std::string& sourcePath, bool reference)
{
    std::unique_ptr<RunState> state = NewRunState();
    state->UseReferencePaths = reference;
    state->LoadBesideFrom = 0;
    EXPECT_TRUE(AcceptCommandLine(*state, "@" + sourcePath));
    AssembleSource(*state);
    std::string stem = sourcePath.substr(0, sourcePath.rfind('.'));
    return {ReadFileBytes(stem + ".kqt"), WithElapsedMasked(ReadFileBytes(stem + ".log"))};
}

// A key the summary lacks reads as "absent", so a test can check for a missing entry with the same
// comparison as for a value.
std::string SummaryValue(const std::string& report, const std::string& key)
{
    return SummaryValueOf(report, key).value_or("absent");
}

int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// Lines that meet the paths a clean source never takes: errors, duplicates, local
// labels, conditional assembly, half registers, load-time directives.
const char* const Irregular[] = {
    "\tLDX A,5", "DUPLICATE: NOP", "\tJR 0FFFFH", "X EQU X+1", "\tSTRUCT REC", "\tENDS",
    "\tDEFB $,$,", "\tRST 7", "\tINC (IX+LATER_NAME)", "\tLD B,IYL", ".LOCAL: NOP", "\tjp ix",
    "\tTITLE \"BENCH.BIN\"", "\tCOND 1", "\tHALT", "\tELSE", "\tNOP", "\tENDC", "\tDEFM 'ab'",
    "\tLD (IX+3),'A'", "\tOUT (C),0", "\t.6502", "\tEND", "  CP ';' ; literal", "A: B: LD A,1",
    "\tDEFS 3,4", "\tADD16 0,10", "\tIM 3", "\tLD A ,B", "\tENTRY 100H"};

// The source with an irregular line after every 23rd line and the last character of
// every 31st line dropped.
std::string Damaged(const std::string& source)
{
    // The source must end in LF, since the loop moves on from the LF it finds. Only source lines
    // are counted; the inserted ones do not shift the 23 and 31 line steps.
    std::string damaged;
    size_t start = 0;
    int line = 0;
    int inserted = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        std::string text = source.substr(start, end - start);
        start = end + 1;
        if (++line % 31 == 0 && !text.empty())
            text.pop_back();
        damaged.append(text).push_back('\n');
        // Entries go in by table order, one per 23 source lines, so COND, ELSE and ENDC enclose
        // generated code between them. The 30 entries start again after 690 lines; a source of
        // 4000 lines takes 173 insertions.
        if (line % 23 == 0)
            damaged.append(Irregular[inserted++ % std::size(Irregular)]).push_back('\n');
    }
    return damaged;
}

// Returns the report of the fast run.
std::string ExpectSameFiles(const std::string& path)
{
    RunFiles fast = Assemble(path, false);
    RunFiles reference = Assemble(path, true);
    // Two empty images would compare equal, so this makes sure there was something to compare.
    EXPECT_FALSE(reference.Image.empty());
    EXPECT_EQ(reference.Image, fast.Image);
    EXPECT_EQ(reference.Report, fast.Report);
    return fast.Report;
}

}  // namespace

TEST(BenchSource, IsTheSameForTheSameSeedAndHasExactlyTheLinesAskedFor)
{
    for (int lines : {0, 1, 2, 57, 5000}) {
        std::string text = GenerateBenchSource({lines, 7});
        EXPECT_EQ(lines, CountLines(text));
        EXPECT_EQ(text, GenerateBenchSource({lines, 7}));
    }
    EXPECT_NE(GenerateBenchSource({500, 1}), GenerateBenchSource({500, 2}));
}

TEST(BenchSource, FillsTheSourceLineCapacityAndAssemblesWithoutErrors)
{
    TempFolder folder;
    BenchSourceFigures figures;
    folder.Write("full.asm", GenerateBenchSource({SourceLinesEntries, 3}, &figures));
    RunFiles files = Assemble(folder / "full.asm", false);

    EXPECT_EQ(SourceLinesEntries, figures.Lines);
    EXPECT_EQ("absent", SummaryValue(files.Report, "FATALERRORS"));
    EXPECT_EQ("absent", SummaryValue(files.Report, "WARNINGS"));
    EXPECT_EQ(std::to_string(figures.Instructions), SummaryValue(files.Report, "OPCODES"));
    EXPECT_EQ(std::to_string(figures.Labels), SummaryValue(files.Report, "LABELS"));
    char size[8];
    // Four hex digits, the H and the NUL take 6 of the 8 bytes, as long as CodeBytes stays below
    // 65536.
    std::snprintf(size, sizeof size, "%04XH", figures.CodeBytes);
    EXPECT_EQ(size, SummaryValue(files.Report, "SIZE"));
    EXPECT_LT(figures.CodeBytes, 65536 - 0x100);
    EXPECT_LT(figures.Labels, LabelTableEntries - 1);
    EXPECT_LT(figures.ListingLines, ListingListEntries - 1);
}

TEST(BenchSource, IsAcceptedByPasmoWithTheSameSize)
{
    if (!ProgramOnPath("pasmo"))
        GTEST_SKIP() << "pasmo is not installed";
    TempFolder folder;
    BenchSourceFigures figures;
    folder.Write("bench.asm", GenerateBenchSource({4000, 11}, &figures));
    PasmoRun pasmo = RunPasmo(folder.Path().string(), "bench");
    ASSERT_EQ(0, pasmo.Status) << pasmo.Messages;
    EXPECT_EQ(static_cast<size_t>(figures.CodeBytes), pasmo.Code.size());
}

TEST(BenchEquivalence, FastAndReferencePathsWriteTheSameFiles)
{
    TempFolder folder;
    for (uint64_t seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string source = GenerateBenchSource({4000, seed});
        folder.Write("clean.asm", source);
        EXPECT_EQ("absent", SummaryValue(ExpectSameFiles(folder / "clean.asm"), "FATALERRORS"));
        // The listing ends at the first error, unless NOERROR lets it run to the end.
        folder.Write("damaged.asm", Damaged(source));
        // The damage has to reach the error paths in both runs; without a fatal error this case
        // would only repeat the clean one.
        EXPECT_NE("absent", SummaryValue(ExpectSameFiles(folder / "damaged.asm"), "FATALERRORS"));
        folder.Write("noerror.asm", Damaged(source) + "\tNOERROR\n");
        // The same damaged text now counts as warnings instead of fatal errors, although NOERROR
        // stands on the last line, after the lines it excuses.
        std::string report = ExpectSameFiles(folder / "noerror.asm");
        EXPECT_EQ("absent", SummaryValue(report, "FATALERRORS"));
        EXPECT_NE("absent", SummaryValue(report, "WARNINGS"));
    }
}
