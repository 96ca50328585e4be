/*
 * Drives LoadSource over small assembler sources and compares what it leaves in RunState: the
 * normalised lines, the errors, the summary, and the include names. Most tests write their files
 * into a MemoryFolder, call Load, and read the result through Statements and Entries, which strip
 * the label field and the unused slot 0. Expected line numbers in errors count loaded lines from
 * 0, with included lines already in place, while recorded origins count lines of one file from 1.
 * Raw lines and origins are filled only when RecordForTools is set before loading, so tests that
 * need them pass true to Load.
 */
#include "source_loading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Leaves Files as RunState sets it up, so the path is looked up on the disk. The overload below
// points Files at a MemoryFolder instead.
std::unique_ptr<RunState> Load(const std::string& sourceFile, bool recordOrigins = false)
{
    auto state = std::make_unique<RunState>();
    state->SourceFile = sourceFile;
    state->RecordForTools = recordOrigins;
    LoadSource(*state);
    return state;
}

// The returned state holds a pointer into the folder, so the folder must outlive it. The tests
// declare the folder first for that reason.
std::unique_ptr<RunState> Load(MemoryFolder& folder, const std::string& name, bool recordOrigins = false)
{
    auto state = std::make_unique<RunState>();
    state->Files = &folder.Files;
    state->SourceFile = folder / name;
    state->RecordForTools = recordOrigins;
    LoadSource(*state);
    return state;
}

// A loaded line is a label field of 40 characters followed by the statement, so cutting at 40
// leaves the statement alone. A line with an empty statement is exactly 40 long and gives "" here.
std::vector<std::string> Statements(const RunState& state)
{
    std::vector<std::string> statements;
    for (int i = 0; i < state.SourceLineCount; ++i)
        statements.emplace_back(state.SourceLines.Line(i).substr(40));
    return statements;
}

// The list numbers its entries from 1, and Count is the number of the last one in use. Slot 0 is
// skipped, and slots after Count are not copied.
std::vector<std::string> Entries(const NumberedList<std::string>& list)
{
    return std::vector<std::string>(list.Entries.begin() + 1, list.Entries.begin() + 1 + list.Count);
}

using Lines = std::vector<std::string>;

TEST(LoadSource, ReplacesTheIncludeLineByTheFileItNames)
{
    // One line, two included lines and one more make four. The INCLUDE line takes up no line
    // number of its own.
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "NOP\nstart: INCLUDE \"LIB.ASM\"\nHALT\n");
    folder.Write("LIB.ASM", "LD A,1\nLD B,2\n");
    auto state = Load(folder, "MAIN.ASM");

    EXPECT_EQ(4, state->SourceLineCount);
    EXPECT_EQ((Lines{"NOP", "LD A,1", "LD B,2", "HALT"}), Statements(*state));
    // The label of the INCLUDE line goes with it.
    EXPECT_EQ(std::string(40, ' ') + "LD A,1", state->SourceLines.Line(1));
    EXPECT_EQ((Lines{"[FILE]=MAIN.ASM", "[INCLUDES]=LIB.ASM"}), Entries(state->SummaryList));
    EXPECT_EQ(0, state->ErrorList.Count);
    EXPECT_TRUE(state->MainSourceLoaded);
    EXPECT_EQ(".kqt", state->OutputExtension);
    EXPECT_GT(state->StartTime, 0);
}

// An include name is taken once. The third line names LIB.ASM again, so it is neither read nor
// listed a second time but stays behind as an ordinary statement.
TEST(LoadSource, ListsTheIncludesInTheOrderFirstNamed)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "INCLUDE LIB.ASM\nINCLUDE \"DATA.ASM\"\nINCLUDE LIB.ASM\n");
    folder.Write("LIB.ASM", "NOP");
    folder.Write("DATA.ASM", "HALT");
    auto state = Load(folder, "MAIN.ASM");
    EXPECT_EQ((Lines{"NOP", "HALT", "INCLUDE LIB.ASM"}), Statements(*state));
    EXPECT_EQ((Lines{"[FILE]=MAIN.ASM", "[INCLUDES]=LIB.ASM,DATA.ASM"}), Entries(state->SummaryList));
    EXPECT_EQ("LIB.ASM,DATA.ASM", state->IncludesText);
    EXPECT_EQ((Lines{"LIB.ASM", "DATA.ASM"}), Entries(state->IncludedNames));

    // A source that includes nothing gets no [INCLUDES] entry at all, not an empty one.
    folder.Write("PLAIN.ASM", "NOP\n");
    auto plain = Load(folder, "PLAIN.ASM");
    EXPECT_EQ((Lines{"[FILE]=PLAIN.ASM"}), Entries(plain->SummaryList));
}

TEST(LoadSource, SplitsLinesAtLineFeedNulAndEndOfFile)
{
    struct Case {
        std::string Bytes;
        Lines Expected;
    };
    // The strings with a NUL pass their length, since the constructor would otherwise stop at the
    // NUL. A line end closes a line but does not open another: "" gives no line, "\n" one empty
    // line and "\n\n" two. Carriage returns vanish wherever they stand, even inside a word.
    const std::vector<Case> cases = {
        {"NOP\nHALT\n", {"NOP", "HALT"}},
        {"NOP\r\nHALT\r\n", {"NOP", "HALT"}},
        {"NOP\nHALT", {"NOP", "HALT"}},
        {std::string("NOP\0HALT", 8), {"NOP", "HALT"}},
        {std::string("NOP\0", 4), {"NOP"}},
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"NOP\n\r", {"NOP", ""}},  // the carriage return still makes the file go on
        {"L\rD A,1\r", {"LD A,1"}},
        {"NOP\r\rHALT", {"NOPHALT"}},
        {"DEFM \"\x80\xe9\xff\"", {"DEFM \"\x80\xe9\xff\""}},
    };
    MemoryFolder folder;
    for (const Case& c : cases) {
        folder.Write("MAIN.ASM", c.Bytes);
        auto state = Load(folder, "MAIN.ASM");
        EXPECT_EQ(c.Expected, Statements(*state)) << testing::PrintToString(c.Bytes);
        EXPECT_TRUE(state->MainSourceLoaded);
    }
}

TEST(LoadSource, SplitsLinesWhereverTheReadingBlocksEnd)
{
    // Files are read in blocks of 64 KiB: line ends, carriage returns and NUL bytes are
    // placed on both sides of each block end, and one line spans three blocks.
    constexpr size_t Block = 65536;
    const std::vector<std::string> endings = {"\n", "\r\n", std::string(1, '\0'), "\r\r\n"};
    std::string bytes;
    Lines expected;
    // Pads a numbered line with 'A' until the first byte of its ending falls exactly on position.
    // The first call asks for 65534 with nothing written yet, so "L0" is followed by 65532
    // fillers. The position must leave room for the prefix, or the unsigned subtraction wraps
    // round.
    auto addLineEndingAt = [&](size_t position, const std::string& ending) {
        std::string text(1, 'L');
        text.append(std::to_string(expected.size()));
        text.append(position - bytes.size() - text.size(), 'A');
        expected.push_back(text);
        bytes.append(text).append(ending);
    };
    size_t end = Block;
    // Each of the 16 pairs of offset and ending gets a block end of its own. With offset -1 and
    // "\r\n", the carriage return is the last byte of one block and the line feed the first byte
    // of the next.
    for (int offset : {-2, -1, 0, 1}) {
        for (const std::string& ending : endings) {
            addLineEndingAt(end + offset, ending);
            end += Block;
        }
    }
    std::string longLine(3 * Block, 'B');
    longLine.replace(0, 4, "LONG");
    expected.push_back(longLine);
    // The carriage return put in after the first 65536 characters must disappear without splitting
    // the line, so the expected text lacks it. LAST has no line end and still has to come out as a
    // line.
    bytes.append(longLine, 0, Block).append("\r").append(longLine, Block).append("\r\nLAST");
    expected.push_back("LAST");

    // On the disk and in memory alike.
    TempFolder disk;
    disk.Write("MAIN.ASM", bytes);
    EXPECT_EQ(expected, Statements(*Load(disk / "MAIN.ASM")));
    MemoryFolder memory;
    memory.Write("MAIN.ASM", bytes);
    EXPECT_EQ(expected, Statements(*Load(memory, "MAIN.ASM")));
}

// A.ASM lies in SUB, yet its INCLUDE of B.ASM is resolved against PROJ, the folder of the main
// file, and yields RET instead of DI. IncludesText keeps base names only, so SUB/A.ASM is listed
// as A.ASM.
TEST(LoadSource, LooksForIncludesInTheMainFolderOnly)
{
    MemoryFolder folder;
    folder.Write("PROJ/MAIN.ASM", "INCLUDE \"SUB/A.ASM\"\nHALT");
    folder.Write("PROJ/SUB/A.ASM", "LD A,1\nINCLUDE \"B.ASM\"\nLD A,2");
    folder.Write("PROJ/B.ASM", "RET");
    folder.Write("PROJ/SUB/B.ASM", "DI");  // beside the including file: never read
    auto state = Load(folder, "PROJ/MAIN.ASM");
    EXPECT_EQ((Lines{"LD A,1", "RET", "LD A,2", "HALT"}), Statements(*state));
    EXPECT_EQ("A.ASM,B.ASM", state->IncludesText);
    EXPECT_EQ(0, state->ErrorList.Count);
}

TEST(LoadSource, ReportsAMissingIncludeOnceAndGoesOn)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "INCLUDE \"LIB.ASM\"\ninclude none.asm\nNOP\nINCLUDE \"NONE.ASM\"\n");
    folder.Write("LIB.ASM", "LD A,1\nLD B,2\n");
    auto state = Load(folder, "MAIN.ASM");
    // Line numbers count the included lines.
    EXPECT_EQ((Lines{"LD A,1", "LD B,2", "INCLUDE NONE.ASM", "NOP", "INCLUDE \"NONE.ASM\""}), Statements(*state));
    EXPECT_EQ((Lines{"2       File NONE.ASM Not Found"}), Entries(state->ErrorList));
    EXPECT_EQ((Lines{"[FILE]=MAIN.ASM", "[INCLUDES]=LIB.ASM,NONE.ASM"}), Entries(state->SummaryList));
}

// Only the part after the last slash is compared, so OTHER/X.ASM clashes with SUB/X.ASM and its
// line stays. Quotes keep lib.asm in lower case, while the unquoted name is turned into LIB.ASM,
// which counts as a different name and a different file.
TEST(LoadSource, TakesEachBaseNameOnceComparingCase)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM",
                 "INCLUDE \"SUB/X.ASM\"\nINCLUDE \"OTHER/X.ASM\"\nINCLUDE \"lib.asm\"\ninclude lib.asm\n");
    folder.Write("SUB/X.ASM", "NOP");
    folder.Write("OTHER/X.ASM", "HALT");
    folder.Write("lib.asm", "EI");
    folder.Write("LIB.ASM", "DI");
    auto state = Load(folder, "MAIN.ASM");
    EXPECT_EQ((Lines{"NOP", "INCLUDE \"OTHER/X.ASM\"", "EI", "DI"}), Statements(*state));
    EXPECT_EQ("X.ASM,lib.asm,LIB.ASM", state->IncludesText);
    EXPECT_EQ(0, state->ErrorList.Count);
}

// The main file is not on the list of taken names at the start, so LIB.ASM can pull it in once. In
// that copy LIB.ASM is already taken and its INCLUDE stays as text, which ends the recursion.
TEST(LoadSource, IncludingTheMainFileCopiesItOnce)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "NOP\nINCLUDE \"LIB.ASM\"\nHALT\n");
    folder.Write("LIB.ASM", "INCLUDE \"MAIN.ASM\"\n");
    auto state = Load(folder, "MAIN.ASM");
    EXPECT_EQ((Lines{"NOP", "NOP", "INCLUDE \"LIB.ASM\"", "HALT", "HALT"}), Statements(*state));
    EXPECT_EQ("LIB.ASM,MAIN.ASM", state->IncludesText);
}

TEST(LoadSource, EmptyIncludeFileLeavesNoLine)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "INCLUDE \"EMPTY.ASM\"\nHALT\nINCLUDE \"EMPTY2.ASM\"");
    folder.Write("EMPTY.ASM", "");
    folder.Write("EMPTY2.ASM", "");
    auto state = Load(folder, "MAIN.ASM");
    EXPECT_EQ((Lines{"HALT"}), Statements(*state));
}

// In "include c:sub/lib.asm" the colon makes "INCLUDE C" the label and SUB/LIB.ASM the statement,
// and the file is still included. In the last line the label is "INCLUDE X" and the statement is
// itself an INCLUDE, which is followed as usual.
TEST(LoadSource, FollowsTheLabelFieldFormWithADrivePrefix)
{
    MemoryFolder folder;
    // Unquoted, the name is split at its colon; the part after it is appended to the main folder.
    folder.Write("MAIN.ASM", "include c:sub/lib.asm\nINCLUDE C:/DATA.ASM\nINCLUDE D:/NONE.ASM\n"
                             "INCLUDE X: INCLUDE \"CODE.ASM\"\n");
    folder.Write("SUB/LIB.ASM", "NOP");
    folder.Write("DATA.ASM", "HALT");
    folder.Write("CODE.ASM", "RET");
    auto state = Load(folder, "MAIN.ASM");
    EXPECT_EQ((Lines{"NOP", "HALT", "/NONE.ASM", "RET"}), Statements(*state));
    // A file that is not found leaves its line in the split form: the nine characters of "INCLUDE
    // D" and 31 blanks fill the label field of 40.
    EXPECT_EQ("INCLUDE D" + std::string(31, ' ') + "/NONE.ASM", state->SourceLines.Line(2));
    EXPECT_EQ((Lines{"2       File /NONE.ASM Not Found"}), Entries(state->ErrorList));
    EXPECT_EQ("LIB.ASM,DATA.ASM,NONE.ASM,CODE.ASM", state->IncludesText);
}

TEST(LoadSource, KeepsAnIncludeOfAFolderAndGoesOn)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "NOP\nINCLUDE \"SUB\"\nHALT");
    // Writing a file below SUB is what makes SUB a folder. A folder is reported as not readable,
    // unlike a name that does not exist, and its name is still taken.
    folder.Write("SUB/A.ASM", "NOP");
    auto state = Load(folder, "MAIN.ASM");
    EXPECT_EQ((Lines{"NOP", "INCLUDE \"SUB\"", "HALT"}), Statements(*state));
    EXPECT_EQ((Lines{"1       File SUB Not Readable"}), Entries(state->ErrorList));
    EXPECT_EQ("SUB", state->IncludesText);
}

TEST(LoadSource, ReportsAMainSourceThatCannotBeRead)
{
    MemoryFolder folder;
    std::string missing = folder / "NONE.ASM";
    auto state = Load(folder, "NONE.ASM");
    EXPECT_FALSE(state->MainSourceLoaded);
    EXPECT_EQ(0, state->SourceLineCount);
    // For the main source the error gives the full path, whereas an include is reported by the
    // name in its line. The summary entry and the output extension are set even though nothing was
    // loaded.
    EXPECT_EQ((Lines{"0       File " + missing + " Not Found"}), Entries(state->ErrorList));
    EXPECT_EQ((Lines{"[FILE]=NONE.ASM"}), Entries(state->SummaryList));
    EXPECT_EQ(".kqt", state->OutputExtension);

    folder.Write("DIR.ASM/A.ASM", "NOP");
    std::string directory = folder / "DIR.ASM";
    auto folderState = Load(folder, "DIR.ASM");
    EXPECT_FALSE(folderState->MainSourceLoaded);
    EXPECT_EQ(0, folderState->SourceLineCount);
    EXPECT_EQ((Lines{"0       File " + directory + " Not Readable"}), Entries(folderState->ErrorList));
}

TEST(LoadSource, StopsFollowingIncludesBeyond128Levels)
{
    MemoryFolder folder;
    auto name = [](int i) { return std::string("F").append(std::to_string(i)).append(".ASM"); };
    folder.Write("MAIN.ASM", "INCLUDE F1.ASM\nLINE 0\n");
    // F129.ASM is written too, so it is the depth limit and not a missing file that stops the
    // loading.
    for (int i = 1; i <= 129; ++i)
        folder.Write(name(i), "INCLUDE " + name(i + 1) + "\nLINE " + std::to_string(i) + "\n");
    auto state = Load(folder, "MAIN.ASM");

    // F128 is the deepest file read; its INCLUDE of F129 stays.
    Lines expected{"INCLUDE F129.ASM"};
    // Each file's own LINE follows its INCLUDE, so these lines come out from the deepest file back
    // to the main one. The refused INCLUDE is therefore the first line loaded, and its error
    // carries number 0.
    for (int i = 128; i >= 0; --i)
        expected.push_back("LINE " + std::to_string(i));
    EXPECT_EQ(expected, Statements(*state));
    EXPECT_EQ((Lines{"0       Too Many Nested Includes"}), Entries(state->ErrorList));
    // The name F129.ASM is counted although its file was refused: names are recorded before the
    // depth is checked.
    EXPECT_EQ(129, state->IncludedNames.Count);
}

TEST(LoadSource, TakesAtMost2047IncludeNames)
{
    MemoryFolder folder;
    std::string main;
    for (int i = 1; i <= 2049; ++i)
        main += "INCLUDE N" + std::to_string(i) + ".ASM\n";
    folder.Write("MAIN.ASM", main);
    auto state = Load(folder, "MAIN.ASM");
    EXPECT_EQ(2049, state->SourceLineCount);
    EXPECT_EQ(2047, state->IncludedNames.Count);
    // The first 2047 names each give a "Not Found" error and the 2048th gives the error about too
    // many names. The 2049th adds nothing, so the total is 2048. All 2049 lines stay in the source
    // as written.
    EXPECT_EQ(2048, state->ErrorList.Count);
    EXPECT_EQ("2046    File N2047.ASM Not Found", state->ErrorList.Entries[2047]);
    EXPECT_EQ("2047    Too Many Include Names", state->ErrorList.Entries[2048]);
}

TEST(LoadSource, LoadsAFullSourceQuicklyAndDropsTheLinesBeyond)
{
    MemoryFolder folder;
    std::string main;
    // Leaves exactly one free line. The INCLUDE line gives up its own place, so LAST takes the
    // final slot and EXTRA is the first line that no longer fits.
    for (int i = 0; i < SourceLinesEntries - 1; ++i)
        main += "\tld a,(ix+'0') ; load\r\n";
    main += "INCLUDE \"MORE.ASM\"\n";
    folder.Write("MAIN.ASM", main);
    folder.Write("MORE.ASM", "LAST\nEXTRA\n");

    // The state is built by hand here, not through Load, so that the clock covers LoadSource
    // alone.
    auto state = std::make_unique<RunState>();
    state->Files = &folder.Files;
    state->SourceFile = folder / "MAIN.ASM";
    auto started = std::chrono::steady_clock::now();
    LoadSource(*state);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    RecordProperty("LoadMilliseconds", static_cast<int>(took.count()));
    EXPECT_LT(took.count(), 1000);

    EXPECT_EQ(SourceLinesEntries, state->SourceLineCount);
    // The literal '0' has become the two hex digits of its character code, 30.
    EXPECT_EQ(std::string(40, ' ') + "LD A,(IX+30)", state->SourceLines.Line(0));
    EXPECT_EQ(std::string(40, ' ') + "LAST", state->SourceLines.Line(SourceLinesEntries - 1));
    EXPECT_EQ((Lines{"131072  Too Many Source Lines"}), Entries(state->ErrorList));
    EXPECT_EQ((Lines{"[FILE]=MAIN.ASM", "[INCLUDES]=MORE.ASM"}), Entries(state->SummaryList));
}

// The loader reads 64 KiB at a time; the lines as written must come out whole wherever a
// block ends, with carriage returns dropped, and an include's lines in their place.
TEST(LoadSource, KeepsEachLineAsWrittenAcrossBlocks)
{
    std::vector<std::string> mainLines;
    std::string mainText;
    for (int i = 0; i < 3000; ++i) {
        // The filler runs from 0 to 89 characters, so block ends fall at changing places within
        // the lines. Its mixed case and the comments would be lost if normalised text were kept
        // instead of the line as written.
        std::string line = "        DEFB " + std::to_string(i % 200) + " ; line " + std::to_string(i) + " " +
                           std::string(static_cast<size_t>(i * 7 % 90), i % 2 ? 'x' : 'Y');
        if (i == 1500)
            line = "        INCLUDE \"B.ASM\"";
        if (i == 2000)
            line = "; a long line " + std::string(150000, 'L');  // runs over three blocks
        mainLines.push_back(line);
        mainText += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    const std::vector<std::string> includedLines = {"        LD A,1 ; in B", "", "  RET\t; last of B"};
    MemoryFolder folder;
    folder.Write("MAIN.ASM", mainText);
    folder.Write("B.ASM", includedLines[0] + "\r\n" + includedLines[1] + "\n" + includedLines[2]);

    // Entry 1500 of the main file, the INCLUDE, is left out and the three lines of B.ASM stand in
    // its place.
    std::vector<std::string> expected(mainLines.begin(), mainLines.begin() + 1500);
    expected.insert(expected.end(), includedLines.begin(), includedLines.end());
    expected.insert(expected.end(), mainLines.begin() + 1501, mainLines.end());

    auto state = Load(folder, "MAIN.ASM", true);
    ASSERT_EQ(expected.size(), state->RawLines.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], state->RawLines[i]) << "line " << i;
    EXPECT_EQ(1, state->RawLines.Origin(1500).File);
    EXPECT_EQ(3, state->RawLines.Origin(1502).Line);
    EXPECT_EQ(0, state->RawLines.Origin(1503).File);
    EXPECT_EQ(1502, state->RawLines.Origin(1503).Line);
}

TEST(LoadSource, RecordsWhereEachLineCameFrom)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "NOP\nINCLUDE \"SUB/A.ASM\"\nHALT\n");
    folder.Write("SUB/A.ASM", "LD A,1\nINCLUDE \"B.ASM\"\nLD B,2\n");
    folder.Write("B.ASM", "\nRET\n");

    // Without recording, both the raw lines and the file table must stay empty.
    auto plain = Load(folder, "MAIN.ASM");
    EXPECT_TRUE(plain->RawLines.empty());
    EXPECT_TRUE(plain->OriginFiles.empty());

    auto state = Load(folder, "MAIN.ASM", true);
    EXPECT_EQ((Lines{"NOP", "LD A,1", "", "RET", "LD B,2", "HALT"}), Statements(*state));
    struct Expected {
        int File;
        int Line;
    };
    const std::vector<Expected> origins = {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 3}, {0, 3}};
    for (size_t i = 0; i < origins.size(); ++i) {
        EXPECT_EQ(origins[i].File, state->RawLines.Origin(i).File) << "line " << i;
        EXPECT_EQ(origins[i].Line, state->RawLines.Origin(i).Line) << "line " << i;
    }
    ASSERT_EQ(3u, state->OriginFiles.size());
    EXPECT_EQ(folder / "MAIN.ASM", state->OriginFiles[0].Path);
    // The main file has no includer, which is marked by -1. For the others, IncludedFromLine is
    // the line of the INCLUDE within the including file, counted from 1.
    EXPECT_EQ(-1, state->OriginFiles[0].IncludedFromFile);
    EXPECT_EQ(folder / "SUB/A.ASM", state->OriginFiles[1].Path);
    EXPECT_EQ(0, state->OriginFiles[1].IncludedFromFile);
    EXPECT_EQ(2, state->OriginFiles[1].IncludedFromLine);
    EXPECT_EQ(folder / "B.ASM", state->OriginFiles[2].Path);
    EXPECT_EQ(1, state->OriginFiles[2].IncludedFromFile);
    EXPECT_EQ(2, state->OriginFiles[2].IncludedFromLine);
}

}  // namespace
