#include "report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cassette_image.h"
#include "file_access.h"
#include "records.h"
#include "startup.h"
#include "test_support.h"

namespace {

// Report lines end in CR LF.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    // An empty element becomes a bare CR LF, which is how the expected texts below show an empty
    // line.
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

// Copies the used summary entries into a vector. Entry 0 is not used, so the copy starts at 1 and
// the vector's index is one less than the entry's number.
std::vector<std::string> Summary(const RunState& state)
{
    return {state.SummaryList.Entries.begin() + 1, state.SummaryList.Entries.begin() + 1 + state.SummaryList.Count};
}

// A normalised source line: the label field padded to 40, then the statement.
std::string SourceLine(std::string label, const std::string& statement)
{
    // resize also cuts: a label of more than 40 characters would lose its end, so the statement
    // starts at the same column either way.
    label.resize(40, ' ');
    return label + statement;
}

// Writes straight into the label table, raising the count first because entries are numbered from
// 1. Nothing checks for duplicates or for the range of the value.
void AddLabel(RunState& state, const std::string& name, int32_t value)
{
    int entry = ++state.Labels.Count;
    state.Labels.Names[entry] = name;
    state.Labels.Values[entry] = value;
}

// Like AddLabel, for a table that holds names alone.
void AddStructure(RunState& state, const std::string& name)
{
    state.StructureTable.Entries[++state.StructureTable.Count] = name;
}

// The line has to be set before the entry is added, since AddListingLine notes LineIndex as the
// entry's source line. BuildReport uses that number to decide where the listing stops, not the
// number in the text.
void AddListing(RunState& state, int32_t line, const std::string& text)
{
    state.LineIndex = line;
    AddListingLine(state, text);
}

// Errors are dropped in pass 1, so the pass is set here. It stays at 2 for whatever the test does
// next.
void AddPassTwoError(RunState& state, int32_t line, const std::string& message)
{
    state.Pass = 2;
    AddError(state, line, message);
}

// Everything a clean run can show, so that each summary line is present.
std::unique_ptr<RunState> CleanRunState()
{
    auto state = std::make_unique<RunState>();
    AddSummaryLine(*state, "[FILE]=GAME.ASM");
    // A start 1500 ms in the past gives the elapsed time a known beginning without waiting.
    state->StartTime = MillisecondClock() - 1500;
    state->OriginSeen = true;
    state->OriginAddress = 0x8000;
    state->EntryAddress = 0x8003;
    state->FirstErrorLine = 1;  // a syntax error that NOERROR kept out of the error list
    state->SourceLines.Store(1, SourceLine("LOOP", "LDX A,5"));
    AddWarning(*state, 2, "Duplicate Label");
    AddWarning(*state, 4, "Duplicate Label");
    state->EmittedSize = 0x123;
    state->OpcodeCount = 5;
    AddLabel(*state, "LOOP", 0x8000);
    AddLabel(*state, "END", 0x8123);
    AddStructure(*state, "POINT");
    state->CodeBuffer[0] = 0x12;
    // The two values sit at the far ends of the buffer, the second well past the 123H emitted
    // bytes. The expected sum 12H + 34H = 46H therefore needs the whole buffer, not just the
    // emitted part.
    state->CodeBuffer[65535] = 0x34;
    return state;
}

TEST(FormatSeconds, PrintsNineDigitsAndCutsToFourCharacters)
{
    // The seconds are cut to four characters, the point included: 12345 ms is 12.345 and gives
    // "12.3", 123456 ms keeps a bare point at the end, and 1234567 ms has no room for one.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0.00"},      {15, "0.01"},        {1500, "1.50"}, {12345, "12.3"},
        {123456, "123."}, {1234567, "1234"},   {999, "0.99"},  {9999, "9.99"},  // cut, never rounded
    };
    for (const auto& [milliseconds, text] : cases)
        EXPECT_EQ(text, FormatSeconds(milliseconds)) << milliseconds;
}

TEST(ClosingSummary, CleanRunShowsEveryLineInOrder)
{
    auto state = CleanRunState();
    AddClosingSummaryLines(*state);
    std::vector<std::string> summary = Summary(*state);
    ASSERT_EQ(12u, summary.size());
    // The clock moved 1500 ms and a little more.
    EXPECT_EQ("[ELAPSED]=1.5", summary[2].substr(0, 13));
    // Ten characters of heading and four of time. The last digit depends on how long the test
    // took, so it is left out of the comparison and the entry is then reduced to its heading.
    EXPECT_EQ(14u, summary[2].size());
    summary[2] = "[ELAPSED]=";
    // The error line shows the source text from the 40th character on. For the short label LOOP
    // that character is a blank, hence the two spaces before LDX.
    std::vector<std::string> expected = {
        "[FILE]=GAME.ASM", "[CPU]=Z80",         "[ELAPSED]=",         "[ORG]=8000H",
        "[ENTRY]=8003H",   "[ERRORLINE]=1  LDX A,5", "[WARNINGS]=2", "[SIZE]=0123H",
        "[OPCODES]=5",     "[LABELS]=2",        "[STRUCTURES]=1",     "[16ADDCHECKSUM]=0046H",
    };
    EXPECT_EQ(expected, summary);
    EXPECT_EQ(0x46, state->CodeChecksum);
}

TEST(ClosingSummary, FatalErrorsDropSizeCountsAndChecksum)
{
    auto state = CleanRunState();
    // Without an origin seen the [ORG] line goes, and an entry address of -1 takes away [ENTRY].
    // Neither depends on the errors added below.
    state->OriginSeen = false;
    state->EntryAddress = -1;
    state->CpuName = "6502";
    state->FirstErrorLine = 3;
    // The 40th character closes the label field: a label of 40 characters shows its last one.
    state->SourceLines.Store(3, SourceLine("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD", "JR 200H"));
    AddPassTwoError(*state, 3, "Jump Relative Out of Range");
    AddPassTwoError(*state, 7, "Syntax Error");
    AddClosingSummaryLines(*state);
    std::vector<std::string> summary = Summary(*state);
    // The elapsed time varies, so only its heading is compared.
    summary[2] = summary[2].substr(0, 10);
    // The state still has emitted bytes, opcodes, labels and a structure; it is the two fatal
    // errors that hide their lines.
    std::vector<std::string> expected = {
        "[FILE]=GAME.ASM", "[CPU]=6502", "[ELAPSED]=", "[ERRORLINE]=3 DJR 200H", "[FATALERRORS]=2", "[WARNINGS]=2",
    };
    EXPECT_EQ(expected, summary);
    // The buffer still holds 12H and 34H, so zero means that the sum was not taken, not that it
    // came out as zero.
    EXPECT_EQ(0, state->CodeChecksum);

    // The image of such a run carries 00H 00H as its checksum.
    std::vector<uint8_t> image = BuildCassetteImage(*state);
    // The checksum's two bytes are followed by 20 more at the end of the image.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00}), std::vector<uint8_t>(image.end() - 22, image.end() - 20));
}

TEST(ClosingSummary, EmptySourceHasCpuAndElapsedOnly)
{
    auto state = std::make_unique<RunState>();
    AddSummaryLine(*state, "[FILE]=EMPTY.ASM");
    state->StartTime = MillisecondClock();
    AddClosingSummaryLines(*state);
    std::vector<std::string> summary = Summary(*state);
    // The three are the file line added above, the processor and the elapsed time.
    ASSERT_EQ(3u, summary.size());
    EXPECT_EQ("[CPU]=Z80", summary[1]);
    EXPECT_EQ("[ELAPSED]=", summary[2].substr(0, 10));
}

TEST(ClosingSummary, DataOnlyRunHasNoOpcodeOrChecksumLineButComputesTheChecksum)
{
    auto state = std::make_unique<RunState>();
    // OpcodeCount is left untouched, which is what makes this a run of data only.
    state->EmittedSize = 2;
    state->CodeBuffer[0] = 0x41;
    state->CodeBuffer[1] = 0xFF;
    state->OriginSeen = true;
    state->OriginAddress = -1;  // shown as its low 16 bits
    // Only -1 means no entry address; -2 is a value like any other and shows as FFFEH. For the
    // origin it is OriginSeen that decides, so there even -1 is shown.
    state->EntryAddress = -2;
    AddClosingSummaryLines(*state);
    std::vector<std::string> summary = Summary(*state);
    // No file line was added, so the elapsed time is at index 1 here.
    summary[1] = summary[1].substr(0, 10);
    std::vector<std::string> expected = {"[CPU]=Z80", "[ELAPSED]=", "[ORG]=FFFFH", "[ENTRY]=FFFEH", "[SIZE]=0002H"};
    EXPECT_EQ(expected, summary);
    // 41H + FFH = 140H: the sum is kept beyond one byte.
    EXPECT_EQ(0x140, state->CodeChecksum);
}

TEST(Report, WithoutLabelsAndStructuresThreeEmptyLinesPrecedeTheCode)
{
    auto state = std::make_unique<RunState>();
    AddSummaryLine(*state, "[FILE]=A.ASM");
    AddSummaryLine(*state, "[CPU]=Z80");
    // The listing text is copied as it stands; the report does not build it from the line number
    // or the code.
    AddListing(*state, 0, "0     7AE9  00          NOP");
    EXPECT_EQ(Lines({"[FILE]=A.ASM", "[CPU]=Z80", "", "", "", "[CODE]", "0     7AE9  00          NOP"}),
              BuildReport(*state));
}

TEST(Report, LabelSectionPadsOrCutsNamesToTwentyThree)
{
    auto state = std::make_unique<RunState>();
    AddSummaryLine(*state, "[FILE]=A.ASM");
    AddLabel(*state, "START", 0x8000);
    // Names take 23 columns and one blank before EQU, so this one ends at W.
    AddLabel(*state, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 0x12);  // 30 characters
    AddLabel(*state, "MINUS", -1);
    // Values show their low 16 bits: 12345H as 2345H, and -1 above as FFFFH.
    AddLabel(*state, "BIG", 0x12345);
    EXPECT_EQ(Lines({"[FILE]=A.ASM", "", "", "[LABELS]",
                     "START                   EQU 8000H",
                     "ABCDEFGHIJKLMNOPQRSTUVW EQU 0012H",
                     "MINUS                   EQU FFFFH",
                     "BIG                     EQU 2345H",
                     "", "[CODE]"}),
              BuildReport(*state));
}

TEST(Report, StructuresFollowTheLabelsDirectly)
{
    auto state = std::make_unique<RunState>();
    AddSummaryLine(*state, "[FILE]=A.ASM");
    AddStructure(*state, "POINT");
    AddStructure(*state, "RECT");
    EXPECT_EQ(Lines({"[FILE]=A.ASM", "", "", "[STRUCTURES]", "POINT", "RECT", "", "[CODE]"}), BuildReport(*state));

    // The same state with a label added: [LABELS] now follows the two empty lines, and
    // [STRUCTURES] comes after the last label with no empty line between them.
    AddLabel(*state, "X", 5);
    EXPECT_EQ(Lines({"[FILE]=A.ASM", "", "", "[LABELS]", "X                       EQU 0005H", "[STRUCTURES]",
                     "POINT", "RECT", "", "[CODE]"}),
              BuildReport(*state));
}

// Listing entries of lines 1, 2, 2 and 3, with two fatal errors.
std::unique_ptr<RunState> StateWithErrors(int32_t firstErrorLine)
{
    auto state = std::make_unique<RunState>();
    AddSummaryLine(*state, "[FILE]=A.ASM");
    AddListing(*state, 1, "1     0000  00          NOP");
    AddListing(*state, 2, "2     0001  01          DB 01H");
    AddListing(*state, 2, "2     0002  02          DB 02H");
    AddListing(*state, 3, "3     0003              LDX A,%X");
    AddPassTwoError(*state, 3, "Syntax Error");
    AddPassTwoError(*state, 4, "Jump Relative Out of Range");
    // Set after the errors are added, because AddError notes the first error's line itself and
    // would have left 3 here.
    state->FirstErrorLine = firstErrorLine;
    return state;
}

TEST(Report, ListingStopsAfterTheFirstEntryFromTheErrorLineOn)
{
    auto state = StateWithErrors(2);
    EXPECT_EQ(Lines({"[FILE]=A.ASM", "", "", "", "[CODE]",
                     "1     0000  00          NOP",
                     "2     0001  01          DB 01H",
                     "Syntax Error",
                     "", "[ERRORS]", "3       Syntax Error", "4       Jump Relative Out of Range"}),
              BuildReport(*state));
}

TEST(Report, WholeListingWhenNoEntryReachesTheErrorLine)
{
    auto state = StateWithErrors(9);
    EXPECT_EQ(Lines({"[FILE]=A.ASM", "", "", "", "[CODE]",
                     "1     0000  00          NOP",
                     "2     0001  01          DB 01H",
                     "2     0002  02          DB 02H",
                     "3     0003              LDX A,%X",
                     "", "[ERRORS]", "3       Syntax Error", "4       Jump Relative Out of Range"}),
              BuildReport(*state));
}

TEST(Report, LoadingErrorsAloneStopTheListingAfterItsFirstEntry)
{
    auto state = std::make_unique<RunState>();
    AddSummaryLine(*state, "[FILE]=A.ASM");
    state->Pass = 0;
    AddError(*state, 1, "File LIB.ASM Not Found");
    state->FirstErrorLine = -1;  // the pass driver forgets the loading error's line
    AddListing(*state, 0, "0     0000  00          NOP");
    AddListing(*state, 2, "2     0001  76          HALT");
    EXPECT_EQ(Lines({"[FILE]=A.ASM", "", "", "", "[CODE]",
                     "0     0000  00          NOP",
                     "File LIB.ASM Not Found",
                     "", "[ERRORS]", "1       File LIB.ASM Not Found"}),
              BuildReport(*state));

    // No listing at all: no message line either.
    auto empty = std::make_unique<RunState>();
    AddError(*empty, 1, "File LIB.ASM Not Found");
    empty->FirstErrorLine = -1;
    // There is no summary either, so the text begins with the three empty lines.
    EXPECT_EQ(Lines({"", "", "", "[CODE]", "", "[ERRORS]", "1       File LIB.ASM Not Found"}), BuildReport(*empty));
}

TEST(Report, NoErrorRunKeepsTheWholeListing)
{
    auto state = std::make_unique<RunState>();
    AddListing(*state, 1, "1     0000  00          NOP");
    AddListing(*state, 2, "2     0001              LDX A,%X");
    AddListing(*state, 3, "3     0001  76          HALT");
    state->FirstErrorLine = 2;  // set by the syntax error, whose record NOERROR dropped
    EXPECT_EQ(Lines({"", "", "", "[CODE]",
                     "1     0000  00          NOP",
                     "2     0001              LDX A,%X",
                     "3     0001  76          HALT"}),
              BuildReport(*state));
}

// A state with one emitted byte, ready for both writers. The path starts out as game.bin in the
// folder; the extension is what the image gets in its place.
std::unique_ptr<RunState> StateToWrite(const TempFolder& folder, const std::string& extension)
{
    auto state = std::make_unique<RunState>();
    state->OutputPath = folder / "game.bin";
    state->OutputExtension = extension;
    AddSummaryLine(*state, "[FILE]=game.asm");
    state->EmittedSize = 1;
    state->CodeBuffer[0] = 0xC9;
    return state;
}

TEST(ReportFile, IsWrittenBesideTheImageWithTheLogExtension)
{
    TempFolder folder;
    auto state = StateToWrite(folder, ".kqt");
    folder.Write("game.log", std::string(5000, 'x'));  // an older, longer report
    WriteCassetteImage(*state);
    WriteReport(*state);
    // An exact match also shows that nothing of the 5000 older bytes is left behind the new text.
    EXPECT_EQ(Lines({"[FILE]=game.asm", "", "", "", "[CODE]"}), ReadFileBytes(folder / "game.log"));
    EXPECT_TRUE(std::filesystem::exists(folder / "game.kqt"));
    // Just the image and the report: no game.bin and no temporary file remains.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));
}

TEST(ReportFile, NologLeavesAnOlderReportUntouched)
{
    TempFolder folder;
    auto state = StateToWrite(folder, ".kqt");
    state->NoLogFlag = true;
    folder.Write("game.log", "older report");
    WriteCassetteImage(*state);
    WriteReport(*state);
    // The flag keeps WriteReport from emptying the file as well as from writing to it.
    EXPECT_EQ("older report", ReadFileBytes(folder / "game.log"));

    // The second half starts in a folder without a report, where none may be created.
    TempFolder empty;
    auto fresh = StateToWrite(empty, ".kqt");
    fresh->NoLogFlag = true;
    WriteCassetteImage(*fresh);
    WriteReport(*fresh);
    EXPECT_FALSE(std::filesystem::exists(empty / "game.log"));
}

TEST(ReportFile, BothOutputsWrittenAtOnceAreTheOnesWrittenOneAfterTheOther)
{
    // On the disk the image is written on a second thread while the report is made; an
    // image named like the report is still replaced by it.
    for (const std::string extension : {".kqt", ".log", ".LOG"}) {
        SCOPED_TRACE(extension);
        TempFolder folder;
        auto state = StateToWrite(folder, extension);
        state->MainSourceLoaded = true;
        folder.Write("game.log", std::string(5000, 'x'));
        const OutputsWritten written = WriteOutputs(*state);
        EXPECT_TRUE(written.Image);
        EXPECT_TRUE(written.Report);
        const std::vector<uint8_t> image = BuildCassetteImage(*state);
        const std::string report = BuildReport(*state);
        EXPECT_EQ(report, ReadFileBytes(folder / "game.log"));
        // ".LOG" is the report's own file too where names differ only in letter case.
        const std::string imagePath = folder / ("game" + extension);
        if (std::filesystem::equivalent(imagePath, folder / "game.log")) {
            EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));
        } else {
            EXPECT_EQ(std::string(image.begin(), image.end()), ReadFileBytes(imagePath));
            EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));
        }
    }
}

TEST(ReportFile, LogImageExtensionIsReplacedByTheReport)
{
    TempFolder folder;
    auto state = StateToWrite(folder, ".log");
    WriteCassetteImage(*state);
    // WriteCassetteImage puts the name it used back into the state. That name is already the
    // report's, so the next step writes over the image.
    EXPECT_EQ(folder / "game.log", state->OutputPath);
    WriteReport(*state);
    EXPECT_EQ(BuildReport(*state), ReadFileBytes(folder / "game.log"));
    // One file is left, the report; the image does not survive under another name.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));
}

TEST(ReportFile, TwoDotExtensionKeepsItsFirstPartInTheReportName)
{
    TempFolder folder;
    auto state = StateToWrite(folder, ".x.y");
    WriteCassetteImage(*state);
    WriteReport(*state);
    EXPECT_TRUE(std::filesystem::exists(folder / "game.x.y"));
    // Only the part after the last dot is replaced, so game.x.y leads to game.x.log and not to
    // game.log.
    EXPECT_EQ(BuildReport(*state), ReadFileBytes(folder / "game.x.log"));
}

TEST(ReportFile, MissingFolderLeavesNothingAndDoesNotStopTheRun)
{
    TempFolder folder;
    auto state = std::make_unique<RunState>();
    // The folder "missing" is never created, so neither file can be opened.
    state->OutputPath = folder / "missing/game.bin";
    state->OutputExtension = ".kqt";
    WriteCassetteImage(*state);
    WriteReport(*state);
    // Both calls must return without throwing to get here, and an empty folder shows that they did
    // not create the missing one.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
