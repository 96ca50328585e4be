#include "records.h"

#include <gtest/gtest.h>

#include "code_buffer.h"
#include "startup.h"
#include "test_support.h"

namespace {

TEST(Records, ErrorRecordPadsTheLineNumberToEightColumns)
{
    RunState state;
    state.Pass = 2;
    AddError(state, 12, "Syntax Error");
    AddError(state, 123456, "Syntax Error");
    ASSERT_EQ(2, state.ErrorList.Count);
    EXPECT_EQ("12      Syntax Error", state.ErrorList.Entries[1]);
    EXPECT_EQ("123456  Syntax Error", state.ErrorList.Entries[2]);
    EXPECT_EQ(12, state.FirstErrorLine);
}

TEST(Records, ErrorsAreKeptWhileLoadingAndInPassTwoOnly)
{
    RunState state;
    state.Pass = 0;
    AddError(state, 3, "File LIB.ASM Not Found");
    state.Pass = 1;
    AddError(state, 4, "Syntax Error");
    state.Pass = 2;
    AddError(state, 5, "Syntax Error");
    ASSERT_EQ(2, state.ErrorList.Count);
    EXPECT_EQ("3       File LIB.ASM Not Found", state.ErrorList.Entries[1]);
    EXPECT_EQ("5       Syntax Error", state.ErrorList.Entries[2]);
}

TEST(Records, NoErrorDropsEveryError)
{
    RunState state;
    state.Pass = 2;
    state.NoErrorFlag = true;
    AddError(state, 5, "Syntax Error");
    EXPECT_EQ(0, state.ErrorList.Count);
    // -1 stands for no error line: under this flag AddError leaves that field alone as well.
    EXPECT_EQ(-1, state.FirstErrorLine);
}

TEST(Records, WarningAndSummaryRecords)
{
    RunState state;
    AddWarning(state, 9, "Duplicate Label");
    AddSummaryLine(state, "[FILE]=GAME.ASM");
    // Unlike an error, a warning has one space after its line number and no padding.
    EXPECT_EQ("9 Duplicate Label", state.WarningList.Entries[1]);
    EXPECT_EQ("[FILE]=GAME.ASM", state.SummaryList.Entries[1]);
}

TEST(Records, ListingLineLayouts)
{
    const uint8_t byte41[] = {0x41};
    const uint8_t word[] = {0x12, 0x34};
    const uint8_t load[] = {0x21, 0x34, 0x12};
    RunState state;
    // Lists one line at address 8000H and returns the entry just added.
    auto listed = [&](int32_t line, const uint8_t* bytes, int byteCount, std::string_view text) {
        state.LineIndex = line;
        AddListingLineFor(state, 0x8000, bytes, byteCount, text);
        return std::string(state.ListingList.Entries[state.ListingList.Count]);
    };
    EXPECT_EQ("5     8000  41          DB 41H", listed(5, byte41, 1, "DB 41H"));
    EXPECT_EQ("6     8000  12 34       DW 1234H", listed(6, word, 2, "DW 1234H"));
    EXPECT_EQ("7     8000  21 34 12    LD HL,1234H", listed(7, load, 3, "LD HL,1234H"));
    // Without bytes their 12 columns stay blank, so the text still starts after 24 characters: 6
    // for the line, 4 for the address, 2 blanks and 12 for the bytes.
    EXPECT_EQ("7     8000              DS 0010H", listed(7, nullptr, 0, "DS 0010H"));
    // Six digits fill the line column, so the address follows without a gap; -1 shows as its low
    // 16 bits.
    EXPECT_EQ("123456FFFF  ", ListingPrefix(123456, -1));
    EXPECT_EQ("0                       ORG 8000H", OrgListingLine(0, "ORG 8000H"));
}

TEST(Records, ListingLineRemembersItsSourceLine)
{
    RunState state;
    state.LineIndex = 4;
    AddListingLine(state, "a");
    AddListingLine(state, "b");
    EXPECT_EQ(2, state.ListingList.Count);
    EXPECT_EQ("b", state.ListingList.Entries[2]);
    EXPECT_EQ(4, state.ListingLineNumbers[2]);
}

TEST(Records, FullListingRecordsOneCapacityErrorWhateverThePassAndNoError)
{
    auto state = std::make_unique<RunState>();
    state->Pass = 1;
    state->NoErrorFlag = true;
    state->LineIndex = 77;
    // The three lines past the capacity are refused but leave a single error between them. An
    // ordinary error would be dropped here, both by pass 1 and by the flag.
    for (int i = 0; i < 76635 + 3; ++i)
        AddListingLine(*state, "x");
    EXPECT_EQ(76635, state->ListingList.Count);
    ASSERT_EQ(1, state->ErrorList.Count);
    EXPECT_EQ("77      Too Many Listing Lines", state->ErrorList.Entries[1]);
    EXPECT_EQ(77, state->FirstErrorLine);
}

TEST(Records, FullErrorListDropsFurtherErrors)
{
    auto state = std::make_unique<RunState>();
    state->Pass = 2;
    for (int i = 0; i < 65535 + 5; ++i)
        AddError(*state, i, "Syntax Error");
    AddCapacityError(*state, 1, TooManyLabels);
    EXPECT_EQ(65535, state->ErrorList.Count);
    EXPECT_EQ("65534   Syntax Error", state->ErrorList.Entries[65535]);
}

TEST(Records, CodeBufferIsNeverWrittenPast)
{
    RunState state;
    state.Pass = 2;
    state.CodeIndex = CodeBufferEntries - 1;
    EmitByte(state, 0x1AB);
    EmitByte(state, 0x12);
    EmitByte(state, 0x13);
    // Only the low byte of 1ABH is stored, in the last entry.
    EXPECT_EQ(0xAB, state.CodeBuffer[CodeBufferEntries - 1]);
    // The index moves on for the two bytes that found no room, from the last entry to 3 further,
    // and EmittedSize counts them too. The overflow is reported once, not per byte.
    EXPECT_EQ(CodeBufferEntries + 2, state.CodeIndex);
    EXPECT_EQ(3, state.EmittedSize);
    ASSERT_EQ(1, state.ErrorList.Count);
    EXPECT_EQ("0       Code Buffer Overflow", state.ErrorList.Entries[1]);
}

// Every line has a code, though pass 2 keeps one only for the lines it assembles: a blank
// line or a comment stands where the next statement begins, or where the code ends.
TEST(Records, EveryLineHasTheCodeOfWhereItStands)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "; comment\n\tORG 0100H\nSTART:\tLD A,1\n\n\t; note\n\tNOP\n\tDB 1,2\n\n; end");
    auto state = NewRunState();
    state->Files = &folder.Files;
    state->RecordForTools = true;
    std::string element0 = "@";
    ASSERT_TRUE(AcceptCommandLine(*state, element0.append(folder / "MAIN.ASM")));
    AssembleInMemory(*state);
    struct Expected {
        uint16_t Address;
        uint16_t Size;
        uint32_t CodeIndex;
        bool Instruction;
    };
    const Expected expected[] = {
        {0x0000, 0, 0, false}, {0x0000, 0, 0, false}, {0x0100, 2, 0, true}, {0x0102, 0, 2, false}, {0x0102, 0, 2, false},
        {0x0102, 1, 2, true},  {0x0103, 2, 3, false}, {0x0105, 0, 5, false}, {0x0105, 0, 5, false},
    };
    ASSERT_EQ(std::size(expected), state->LineCodes.size());
    for (size_t line = 0; line < std::size(expected); ++line) {
        const LineCode code = state->LineCodes[line];
        EXPECT_EQ(expected[line].Address, code.Address) << line;
        EXPECT_EQ(expected[line].Size, code.Size) << line;
        EXPECT_EQ(expected[line].CodeIndex, code.CodeIndex) << line;
        EXPECT_EQ(expected[line].Instruction, code.Row != 0) << line;
    }

    // Across many runs of 64 lines: a NOP every third line, comments and blanks between.
    std::string source;
    for (int line = 0; line < 1000; ++line)
        source += line % 3 == 2 ? "\tNOP\n" : line % 3 == 1 ? "; comment\n" : "\n";
    folder.Write("MANY.ASM", source);
    state = NewRunState();
    state->Files = &folder.Files;
    state->RecordForTools = true;
    element0 = "@";
    ASSERT_TRUE(AcceptCommandLine(*state, element0.append(folder / "MANY.ASM")));
    AssembleInMemory(*state);
    ASSERT_EQ(1000u, state->LineCodes.size());
    LineCodeStore::Walk walk(state->LineCodes);
    for (size_t line = 0; line < 1000; ++line) {
        const LineCode code = state->LineCodes[line];
        ASSERT_EQ(line / 3, code.Address) << line;  // the NOPs before it
        ASSERT_EQ(line % 3 == 2 ? 1 : 0, code.Size) << line;
        // A walk reads the same, whatever lines it leaves out.
        if (line % 7 != 3) {
            const LineCode walked = walk[line];
            ASSERT_EQ(code.Address, walked.Address) << line;
            ASSERT_EQ(code.Size, walked.Size) << line;
            ASSERT_EQ(code.CodeIndex, walked.CodeIndex) << line;
        }
    }
}

}  // namespace
