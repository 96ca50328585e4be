#include "pass_driver.h"

#include <gtest/gtest.h>

#include "hex_text.h"
#include "normalise.h"
#include "records.h"
#include "symbols.h"
#include "test_support.h"

namespace {

// The lines are normalised and stored in order before the passes start, since NormaliseLine
// carries the last plain label from line to line. A given file system is only pointed to, so it
// has to outlive the run; null leaves the state's own in place.
std::unique_ptr<RunState> Assemble(const std::vector<std::string>& lines, FileSystem* files = nullptr)
{
    auto state = NewRunState();
    if (files)
        state->Files = files;
    state->OutputExtension = ".kqt";
    for (const std::string& line : lines)
        state->SourceLines.Store(state->SourceLineCount++, NormaliseLine(*state, line));
    RunPasses(*state);
    return state;
}

// The first count bytes of the code buffer as "21 34 12".
std::string CodeBytes(const RunState& state, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text.append(i ? " " : "").append(Hex2(state.CodeBuffer[i]));
    return text;
}

// Usable only while the program fits the buffer: EmittedSize goes on counting past its end, as the
// overflow test shows.
std::string EmittedBytes(const RunState& state)
{
    return CodeBytes(state, state.EmittedSize);
}

// Entries run from 1 to Count, so Count is itself the last index and entry 0 is passed over.
std::vector<std::string> Listing(const RunState& state)
{
    std::vector<std::string> listing;
    for (int i = 1; i <= state.ListingList.Count; ++i)
        listing.emplace_back(state.ListingList.Entries[i]);
    return listing;
}

std::vector<std::string> Errors(const RunState& state)
{
    return {state.ErrorList.Entries.begin() + 1, state.ErrorList.Entries.begin() + 1 + state.ErrorList.Count};
}

// FindLabel gives 0 for a name it does not know. The -99999 keeps such a name apart from a label
// whose value is 0.
int32_t LabelValue(const RunState& state, const char* name)
{
    int entry = FindLabel(state, name);
    return entry ? state.Labels.Values[entry] : -99999;
}

TEST(PassDriver, InstructionBytes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"LD HL,1234H", "21 34 12"},     {"LD (IX+5),12H", "DD 36 05 12"}, {"BIT 3,A", "CB 5F"},
        {"RLC (IY+3)", "FD CB 03 06"},   {"BIT 0,(IX+5)", "DD CB 05 40"},  {"BIT 7,(IX+5)", "DD CB 05 78"},
        {"SET 0,(IY+10)", "FD CB 10 C6"}, {"NEG", "ED 44"},                {"IM 2", "ED 5E"},
        {"RETN", "ED 45"},               {"RST 38", "FF"},                 {"LD (1234H),BC", "ED 43 34 12"},
        {"LD HL,(1234H)", "2A 34 12"},   {"JP (IX)", "DD E9"},             {"jp iy", "FD E9"},
        {"JP HL", "E9"},                 {"IN A,(C)", "ED 78"},            {"IN (C)", "ED 70"},
        {"EX AF,AF'", "08"},             {"LD (IY+3),41", "FD 36 03 41"},  {"AND (IY+7)", "FD A6 07"},
        {"JR $", "18 FE"},               {"OUT (FE),A", "D3 FE"},          {"LD A,'A'", "3E 41"},
        {"LD IXH,B", "DD 60"},           {"LD B,IYL", "FD 45"},            {"LD IXL,IXH", "DD 6C"},
        {"ADD A,IXH", "DD 84"},          {"LD B,Z", "FD 44"},              {"LD LY,7", "FD 2E 07"},
    };
    for (auto [source, bytes] : cases) {
        SCOPED_TRACE(source);
        auto state = Assemble({std::string("        ") + source});
        EXPECT_EQ(bytes, EmittedBytes(*state));
        EXPECT_EQ(1, state->OpcodeCount);
        EXPECT_TRUE(Errors(*state).empty());
    }
}

TEST(PassDriver, InstructionListingLine)
{
    auto state = Assemble({"        ORG 8000H", "", "", "", "", "", "", "        LD HL,1234H  ; load"});
    EXPECT_EQ((std::vector<std::string>{"0                       ORG 8000H", "7     8000  21 34 12    LD HL,1234H"}),
              Listing(*state));
    EXPECT_EQ(0, state->ListingLineNumbers[1]);
    EXPECT_EQ(7, state->ListingLineNumbers[2]);
}

TEST(PassDriver, SyntaxErrorIsListedWithTheEncodedStatement)
{
    // The unknown LDX is listed in its encoded form, its 5 turned into %X. It emits nothing, so
    // the next address stays 0001. ENDS is an error only with an operand.
    auto state = Assemble({"        NOP", "        LDX A,5", "        ENDS X", "        ENDS"});
    EXPECT_EQ((std::vector<std::string>{"0     0000  00          NOP", "1     0001              LDX A,%X",
                                        "2     0001              ENDS X"}),
              Listing(*state));
    EXPECT_EQ((std::vector<std::string>{"1       Syntax Error", "2       Syntax Error"}), Errors(*state));
    EXPECT_EQ(1, state->FirstErrorLine);
    EXPECT_EQ(1, state->EmittedSize);
}

TEST(PassDriver, OriginRules)
{
    auto first = Assemble({"START:  ORG 8000H", "HERE:   NOP"});
    // A label on the ORG line takes the address in force before that ORG.
    EXPECT_EQ(0, LabelValue(*first, "START"));
    EXPECT_EQ(0x8000, LabelValue(*first, "HERE"));
    EXPECT_EQ(0x8000, first->OriginAddress);
    EXPECT_TRUE(first->OriginSeen);

    // The second ORG leaves an OriginAddress of 9000H alone, but replaces one of 7AE9H.
    EXPECT_EQ(0x9000, Assemble({" ORG 9000H", " ORG 8000H"})->OriginAddress);
    EXPECT_EQ(0x8000, Assemble({" ORG 7AE9H", " ORG 8000H"})->OriginAddress);

    auto none = Assemble({"A:  NOP"});
    // Without an ORG the origin keeps its default, while labels still count from 0.
    EXPECT_EQ(DefaultOriginAddress, none->OriginAddress);
    EXPECT_FALSE(none->OriginSeen);
    EXPECT_EQ(0, LabelValue(*none, "A"));
}

TEST(PassDriver, OrgBlocksAreStoredBackToBack)
{
    // The gap between 8001H and 9000H takes no room in the buffer: the HALT is at position 1
    // though its address is 9000H.
    auto state = Assemble({" ORG 8000H", " NOP", " ORG 9000H", "B: HALT"});
    EXPECT_EQ("00 76", EmittedBytes(*state));
    EXPECT_EQ(0x9000, LabelValue(*state, "B"));
}

TEST(PassDriver, SecondOperandWorthMinusOneIsStillStored)
{
    // A second operand that evaluates to -1 is present all the same: its low byte is stored,
    // not bits 8 to 15 of the displacement. -X is 255 minus X's value: 255 - 100H = -1.
    EXPECT_EQ("DD 36 05 FF", EmittedBytes(*Assemble({"X EQU 100", " LD (IX+5),-X"})));
    EXPECT_EQ("FD 36 05 FF", EmittedBytes(*Assemble({"ZERO EQU 0", " LD (IY+5),ZERO-1"})));
    // One operand of 16 bits still goes low byte first.
    EXPECT_EQ("21 FF FF", EmittedBytes(*Assemble({"ZERO EQU 0", " LD HL,ZERO-1"})));
}

TEST(PassDriver, LinesThatProduceNothing)
{
    auto state = Assemble({"", "   ", "; comment", "LABEL:", " INCLUDE LIB.ASM", " ENDS", " STRUCT POINT", " END"});
    EXPECT_EQ(0, state->EmittedSize);
    EXPECT_TRUE(Listing(*state).empty());
    EXPECT_TRUE(Errors(*state).empty());
    EXPECT_EQ(1, state->StructureTable.Count);
}

TEST(PassDriver, NoErrorAnywhereDropsTheErrorsButNotTheFirstErrorLine)
{
    // NOERROR on the last line also clears the errors of the lines before it, here the LDX and the
    // jump out of range.
    auto state = Assemble({" NOP", " LDX", " JR 200", " NOERROR"});
    EXPECT_TRUE(Errors(*state).empty());
    EXPECT_EQ(1, state->FirstErrorLine);
}

TEST(PassDriver, AddressesWrapAtTheEndOfTheLine)
{
    // FFFFH plus 3 bytes is 10002H, of which the low 16 bits, 0002H, remain as the address of the
    // NOP.
    auto state = Assemble({" ORG FFFF", " LD HL,0", " NOP"});
    EXPECT_EQ((std::vector<std::string>{"0                       ORG FFFF", "1     FFFF  21 00 00    LD HL,0",
                                        "2     0002  00          NOP"}),
              Listing(*state));
}

TEST(PassDriver, LabelsUseThePassOneValues)
{
    auto state = Assemble({" ORG 8000H", " JP LATER", "LATER: NOP", " JP LATER"});
    EXPECT_EQ("C3 03 80 00 C3 03 80", EmittedBytes(*state));
}

// Pass 2 takes an instruction line's template from pass 1 and reads only its values again:
// values that pass 1 could not know yet (names defined further on) are the ones emitted.
TEST(PassDriver, PassTwoReadsTheValuesThatPassOneDidNotKnow)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{" JR FWD", "FWD: NOP"}, "18 00 00"},
        {{" DJNZ FWD", " NOP", "FWD: NOP"}, "10 01 00 00"},
        {{" JR NZ,FWD", " JR C,FWD", "FWD: NOP"}, "20 02 38 00 00"},
        {{" LD (IX+OFS),VAL", "OFS EQU 3", "VAL EQU 7"}, "DD 36 03 07"},
        {{" LD LY,VAL", "VAL EQU 7"}, "FD 2E 07"},
        {{" LD HL,FWD", " LD (FWD),A", "FWD: NOP"}, "21 06 00 32 06 00 00"},
        // Only pass 1 defines an equate: W, no label yet, reads as the number 0 there.
        {{" LD A,V", "V EQU W+1", "W EQU 4", " LD B,V"}, "3E 01 06 01"},
    };
    for (const auto& [lines, bytes] : cases) {
        SCOPED_TRACE(lines.front());
        auto state = Assemble(lines);
        EXPECT_EQ(bytes, EmittedBytes(*state));
        EXPECT_TRUE(Errors(*state).empty());
    }
}

TEST(PassDriver, RelativeJumpOutOfRangeIsOneErrorAndStillEmitted)
{
    // From address 0 the displacement is 100H - 2 = 254, above the 127 a relative jump can reach.
    // Both bytes are still stored, so the instruction keeps its length.
    auto state = Assemble({" JR 100"});
    EXPECT_EQ("18 FE", EmittedBytes(*state));
    EXPECT_EQ((std::vector<std::string>{"0       Jump Relative Out of Range"}), Errors(*state));
}

TEST(PassDriver, ElseWithoutEndcCarriesIntoPassTwo)
{
    // Pass 1 leaves the ELSE branch in force, so pass 2 suppresses even the NOP.
    auto state = Assemble({" NOP", " ELSE", " HALT"});
    EXPECT_EQ(0, state->EmittedSize);
    // COND 0 leaves the NOP in force and ELSE suppresses the HALT, 76. DEFB stores its byte in
    // that branch all the same, and ENDC lets the INC A through.
    auto balanced = Assemble({" COND 0", " NOP", " ELSE", " HALT", " DEFB 1", " ENDC", " INC A"});
    EXPECT_EQ("00 01 3C", EmittedBytes(*balanced));
}

TEST(PassDriver, DataDirectiveBytes)
{
    // DEFW stores the high byte first, unlike instruction operands. An empty item counts as 0,
    // DEFB keeps the low byte of 100H, and DEFM takes its first character as the delimiter. The
    // semicolon cuts off the closing quote of "a;b", and nothing is stored.
    const std::pair<const char*, const char*> cases[] = {
        {"DEFB 1,2,3", "01 02 03"},  {"DEFB 1,,2", "01 00 02"},    {"DEFB 1,2,", "01 02 00"},
        {"DEFB 100", "00"},          {"DEFB -1", "FF"},            {"DEFB 41H,0FFH", "41 FF"},
        {"DB ';',':'", "3B 3A"},     {"DEFW 1234H", "12 34"},      {"DW 1,2", "00 01 00 02"},
        {"DEFM \"AB\"", "41 42"},    {"DEFM XABX", "41 42"},       {"DM \"\"", ""},
        {"DEFM \"a;b\"", ""},      {"DEFB 1,2,3,4\n ADD16 0,3", "01 02 03 04 00 0A"},
    };
    for (auto [source, bytes] : cases) {
        SCOPED_TRACE(source);
        std::vector<std::string> lines;
        std::string text = source;
        for (size_t start = 0, end; start <= text.size(); start = end + 1) {
            end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(std::string(" ").append(text, start, end - start));
        }
        auto state = Assemble(lines);
        EXPECT_EQ(bytes, EmittedBytes(*state));
        EXPECT_EQ(0, state->OpcodeCount);
        EXPECT_TRUE(Errors(*state).empty());
    }
}

TEST(PassDriver, DataDirectiveListings)
{
    // $ moves with each item of a DEFB: 8000H, then 8001H. DEFS 10 reserves 16 bytes, so L is at
    // 8014H, and the whole is 2 + 2 + 16 + 2 = 22 bytes, 16H.
    auto state = Assemble({" ORG 8000H", " DEFB $,$", " DEFW 1234H", " DEFS 10", "L: DEFM \"Hi\"", " DM \"\""});
    EXPECT_EQ((std::vector<std::string>{
                  "0                       ORG 8000H",
                  "1     8000  00          DB 00H",
                  "1     8001  01          DB 01H",
                  "2     8002  12 34       DW 1234H",
                  "3     8004              DS 0010H",
                  "4     8014              DB 'Hi'",
                  "5     8016              DB ''",
              }),
              Listing(*state));
    EXPECT_EQ(0x8014, LabelValue(*state, "L"));
    EXPECT_EQ(0x16, state->EmittedSize);
    EXPECT_EQ(0x16, state->CodeIndex);
}

TEST(PassDriver, Add16SumsBufferPositionsNotAddresses)
{
    // Positions 8000H..8003H hold nothing in either pass.
    auto state = Assemble({" ORG 8000H", " DEFB 1,2,3,4", " ADD16 8000H,8003H", " ADD16 0,3", " ADD16 5,4"});
    // Positions 0 to 3 sum to 1 + 2 + 3 + 4 = 10, stored high byte first as 00 0A. From 5 to 4
    // there is nothing to add, which gives 0.
    EXPECT_EQ("01 02 03 04 00 00 00 0A 00 00", EmittedBytes(*state));
}

TEST(PassDriver, IncbinEmitsTheFileAndListsEachByte)
{
    MemoryFolder folder;
    folder.Write("three.bin", std::string("\x01\xFF\x00", 3));
    folder.Write("dir/file.bin", "");
    const std::string none = folder / "none.bin", dir = folder / "dir";
    auto state = Assemble({" INCBIN \"" + folder / "three.bin" + "\"", " INCBIN \"" + none + "\"",
                           " INCBIN \"" + dir + "\""},
                          &folder.Files);
    EXPECT_EQ("01 FF 00", EmittedBytes(*state));
    ASSERT_EQ(3, state->ListingList.Count);
    EXPECT_EQ("0     0001  FF          DB FFH", state->ListingList.Entries[2]);
    EXPECT_EQ((std::vector<std::string>{"1       file not found: " + none, "2       file not readable: " + dir}),
              Errors(*state));
}

TEST(PassDriver, OutputSettings)
{
    // NormaliseLine has raised the unquoted text to capitals; quotes keep the case. A name without
    // a dot leaves the extension at .kqt.
    EXPECT_EQ(".COM", Assemble({" WRITEAS .com"})->OutputExtension);
    EXPECT_EQ(".kqt", Assemble({" WRITEAS COM"})->OutputExtension);
    EXPECT_EQ(".com", Assemble({" WRITEAS \".com\""})->OutputExtension);
    EXPECT_EQ(0x100, Assemble({" PAD 100"})->PadSize);
    EXPECT_TRUE(Assemble({" NOLOG"})->NoLogFlag);
}

TEST(PassDriver, CodeBufferOverflowIsOneErrorAndNothingPastTheBuffer)
{
    std::string items = " DEFB 1";
    for (int i = 1; i < 300; ++i)
        items += ",2";
    auto state = Assemble({" DEFS FFFF", items, " NOP"});
    EXPECT_EQ((std::vector<std::string>{"1       Code Buffer Overflow"}), Errors(*state));
    EXPECT_EQ(1, state->CodeBuffer[65535]);
    EXPECT_EQ(2, state->CodeBuffer[CodeBufferEntries - 1]);
    EXPECT_EQ(0xFFFF + 300 + 1, state->EmittedSize);
}

}  // namespace
