/*
 * Checks the loaded instruction table from both sides: where known templates stand, and what the
 * rows and the unused entries hold. One run state is loaded before the first test and shared by
 * the suite. Lookups go through FindTemplate, and the row it returns is either turned back into a
 * page and an opcode or compared with a plain search in row order. The rule behind the row numbers
 * is row = 1 + 256 * page + opcode, and row 0 means that nothing was found.
 */
#include "instruction_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The prefix bytes that a row's page puts before its opcode.
const std::vector<int> PagePrefixes[7] = {{}, {0xCB}, {0xDD}, {0xED}, {0xFD}, {0xDD, 0xCB}, {0xFD, 0xCB}};

// Going upwards makes the lowest row win for a repeated template; 0 stands for no match, as it
// does in FindTemplate.
int OrderedSearch(const RunState& state, const std::string& text)
{
    for (int row = 1; row <= InstructionRowCount; ++row)
        if (state.Instructions.Templates[row] == text)
            return row;
    return 0;
}

// The table never changes after loading, so the suite shares one run state.
class InstructionTableTest : public ::testing::Test {
protected:
    // release() hands the run state to the raw static pointer, so TearDownTestSuite has to delete
    // it.
    static void SetUpTestSuite() { state = NewRunState().release(); }
    static void TearDownTestSuite() { delete state; }

    // Set before GoogleTest builds the first fixture object, because the reference below
    // dereferences it whenever a fixture is built.
    static const RunState* state;
    const InstructionTable& table = state->Instructions;
};
const RunState* InstructionTableTest::state = nullptr;

// Length counts the opcode and its operand bytes, not the prefixes: LD A,(IX+%X) is DD 7E d, so 2.
// On the two indexed CB pages the displacement counts as well, though it precedes the opcode, so
// RLC (IX+%X) also has 2.
struct Placement {
    const char* Template;
    std::vector<int> Prefixes;
    int Opcode;
    int Length;
};

TEST_F(InstructionTableTest, FindsEachTemplateAtItsPageOpcodeAndLength)
{
    const Placement cases[] = {
        {"NOP", {}, 0x00, 1},
        {"LD BC,%X", {}, 0x01, 3},
        {"EX AF,AF'", {}, 0x08, 1},
        {"DJNZ %X", {}, 0x10, 2},
        {"LD HL,(%X)", {}, 0x2A, 3},  // not the ED form, which is "?"
        {"LD (HL),%X", {}, 0x36, 2},
        {"LD B,C", {}, 0x41, 1},
        {"LD (HL),B", {}, 0x70, 1},
        {"HALT", {}, 0x76, 1},
        {"ADC A,(HL)", {}, 0x8E, 1},
        {"SUB A", {}, 0x97, 1},
        {"CP (HL)", {}, 0xBE, 1},
        {"JP %X", {}, 0xC3, 3},
        {"OUT (%X),A", {}, 0xD3, 2},
        {"IN A,(%X)", {}, 0xDB, 2},
        {"JP (HL)", {}, 0xE9, 1},
        {"RST 0", {}, 0xC7, 1},
        {"RST 56", {}, 0xFF, 1},
        {"PREFIX CB", {}, 0xCB, 0},
        {"PREFIX FD", {}, 0xFD, 0},
        {"RLC B", {0xCB}, 0x00, 1},
        {"SLL (HL)", {0xCB}, 0x36, 1},
        {"SRL A", {0xCB}, 0x3F, 1},
        {"BIT 7,(HL)", {0xCB}, 0x7E, 1},
        {"SET 0,B", {0xCB}, 0xC0, 1},
        {"?", {0xDD}, 0x00, 1},  // the first of the undefined rows
        {"LD IX,%X", {0xDD}, 0x21, 3},
        {"LD (IX+%X),%X", {0xDD}, 0x36, 3},
        {"LD A,(IX+%X)", {0xDD}, 0x7E, 2},
        {"LD HX,W", {0xDD}, 0x64, 1},
        {"LD LX,W", {0xDD}, 0x6C, 1},
        {"AND (IX+%X)", {0xDD}, 0xA6, 2},
        {"CB", {0xDD}, 0xCB, 1},
        {"JP (IX)", {0xDD}, 0xE9, 1},
        {"IN (C)", {0xED}, 0x70, 1},
        {"IN A,(C)", {0xED}, 0x78, 1},
        {"OUT (C),0", {0xED}, 0x71, 1},
        {"LD (%X),BC", {0xED}, 0x43, 3},
        {"NEG", {0xED}, 0x44, 1},
        {"RETN", {0xED}, 0x45, 1},
        {"IM 0", {0xED}, 0x46, 1},
        {"IM 1", {0xED}, 0x56, 1},
        {"IM 2", {0xED}, 0x5E, 1},
        {"OTDR", {0xED}, 0xBB, 1},
        {"LD IY,%X", {0xFD}, 0x21, 3},
        {"LD Z,%X", {0xFD}, 0x26, 2},
        {"DEC Y", {0xFD}, 0x2D, 1},
        {"LD Z,W", {0xFD}, 0x64, 1},
        {"LD Y,X", {0xFD}, 0x6D, 1},
        {"AND (IY+%X)", {0xFD}, 0xA6, 2},
        {"JP (IY)", {0xFD}, 0xE9, 1},
        {"RLC (IX+%X),B", {0xDD, 0xCB}, 0x00, 2},
        {"RLC (IX+%X)", {0xDD, 0xCB}, 0x06, 2},
        {"SRL (IX+%X),A", {0xDD, 0xCB}, 0x3F, 2},
        {"BIT 0,(IX+%X)", {0xDD, 0xCB}, 0x40, 2},
        {"BIT 7,(IX+%X)", {0xDD, 0xCB}, 0x78, 2},  // first of 78h..7Fh, not 7Eh
        {"RES 0,(IX+%X),B", {0xDD, 0xCB}, 0x80, 2},
        {"SET 0,(IY+%X)", {0xFD, 0xCB}, 0xC6, 2},
        {"SET 7,(IY+%X),A", {0xFD, 0xCB}, 0xFF, 2},
    };
    for (const Placement& expected : cases) {
        int row = FindTemplate(*state, expected.Template);
        // ASSERT ends the test here, because row 0 lies on no page and the checks below need a
        // real row.
        ASSERT_NE(0, row) << expected.Template;
        // For example LD A,(IX+%X) is row 513 + 7Eh = 639: 638 / 256 gives page 2, prefix DD, and
        // the remainder 126 is opcode 7Eh.
        EXPECT_EQ(expected.Prefixes, PagePrefixes[PageOfRow(row)]) << expected.Template;
        EXPECT_EQ(expected.Opcode, OpcodeOfRow(row)) << expected.Template;
        EXPECT_EQ(expected.Length, table.Lengths[row]) << expected.Template;
    }
}

TEST_F(InstructionTableTest, ComparesWholeTextsExactly)
{
    // Near misses that a lookup would accept if it folded case, trimmed blanks or knew other
    // spellings. The RST rows write their address in decimal, so 38H is found only as RST 56.
    for (const char* text : {"in a,(c)", "LD A, B", "LD A,B ", " LD A,B", "RST 7", "RST 38H", "LD HL,(%x)", "NOP;",
                             "", "LD H,HX", "BIT 0,(IX+%X),B", "IN F,(C)", "SLI B", "LD IXH,%X"})
        EXPECT_EQ(0, FindTemplate(*state, text)) << '"' << text << '"';
    // The exact text is still found: opcode 78h on page 0 is row 121.
    EXPECT_EQ(1 + 0x78, FindTemplate(*state, "LD A,B"));
}

TEST_F(InstructionTableTest, FillsRowsOneTo1792Only)
{
    // Entry 0 stays empty because row 0 is the answer of a failed lookup.
    EXPECT_EQ("", table.Templates[0]);
    EXPECT_EQ(0, table.Lengths[0]);
    for (int row = 1; row <= InstructionRowCount; ++row) {
        EXPECT_FALSE(table.Templates[row].empty()) << row;
        EXPECT_LE(0, table.Lengths[row]) << row;
        EXPECT_GE(3, table.Lengths[row]) << row;
    }
    for (int entry = InstructionRowCount + 1; entry < InstructionTableEntries; ++entry) {
        EXPECT_EQ("", table.Templates[entry]) << entry;
        EXPECT_EQ(0, table.Lengths[entry]) << entry;
    }
    // The pages follow each other in prefix order: first and last row of each.
    EXPECT_EQ("NOP", table.Templates[1]);
    EXPECT_EQ("RST 56", table.Templates[256]);
    EXPECT_EQ("RLC B", table.Templates[257]);
    EXPECT_EQ("SET 7,A", table.Templates[512]);
    EXPECT_EQ("?", table.Templates[513]);
    EXPECT_EQ("LD SP,IX", table.Templates[513 + 0xF9]);
    EXPECT_EQ("?", table.Templates[768 + 0x3F]);
    EXPECT_EQ("IN B,(C)", table.Templates[769 + 0x40]);
    EXPECT_EQ("LD SP,IY", table.Templates[1025 + 0xF9]);
    EXPECT_EQ("RLC (IX+%X),B", table.Templates[1281]);
    EXPECT_EQ("SET 7,(IX+%X),A", table.Templates[1536]);
    EXPECT_EQ("RLC (IY+%X),B", table.Templates[1537]);
    EXPECT_EQ("SET 7,(IY+%X),A", table.Templates[1792]);
    // The "CB" marker of the IY page is the one row of length 0 outside page 0.
    EXPECT_EQ("CB", table.Templates[1025 + 0xCB]);
    EXPECT_EQ(0, table.Lengths[1025 + 0xCB]);
}

// The repeated templates, how often each occurs and the row a lookup must give.
TEST_F(InstructionTableTest, RepeatsOnlyTheKnownTemplatesAndFindsTheFirstRow)
{
    // Count is the number of rows that hold the text, FirstRow the lowest of them.
    struct Repeat {
        int Count;
        int FirstRow;
    };
    std::map<std::string, Repeat> expected = {
        {"NEG", {8, 769 + 0x44}},  {"RETN", {7, 769 + 0x45}}, {"IM 0", {4, 769 + 0x46}},
        {"IM 1", {3, 769 + 0x56}}, {"CB", {2, 513 + 0xCB}},
        // 170 on each index page, 178 unlisted ED opcodes plus ED 63h and 6Bh
        {"?", {170 + 180 + 170, 513}},
    };
    for (int bit = 0; bit < 8; ++bit) {
        // The low three opcode bits make no difference to these texts, so eight neighbouring rows
        // share one: bit 7 covers 78h to 7Fh, and its first IX row is 1281 + 64 + 56 = 1401.
        std::string digit = std::to_string(bit);
        expected["BIT " + digit + ",(IX+%X)"] = {8, 1281 + 0x40 + 8 * bit};
        expected["BIT " + digit + ",(IY+%X)"] = {8, 1537 + 0x40 + 8 * bit};
    }

    std::map<std::string, int> counts;
    for (int row = 1; row <= InstructionRowCount; ++row)
        ++counts[table.Templates[row]];
    for (const auto& [text, count] : counts) {
        auto repeat = expected.find(text);
        if (repeat == expected.end()) {
            // A text without an entry in the expected map must be unique.
            EXPECT_EQ(1, count) << text;
            continue;
        }
        EXPECT_EQ(repeat->second.Count, count) << text;
        EXPECT_EQ(repeat->second.FirstRow, FindTemplate(*state, text)) << text;
    }
    // The loop above visits only texts that the table holds, so an expected template that had
    // vanished would go unnoticed without this check.
    for (const auto& [text, repeat] : expected)
        EXPECT_EQ(1, counts.count(text)) << text;
}

TEST_F(InstructionTableTest, FindTemplateAgreesWithAnOrderedSearch)
{
    for (int row = 1; row <= InstructionRowCount; ++row) {
        // A repeated template comes up once for each of its rows, and the answer must be its first
        // row each time, not the current one.
        const std::string& text = table.Templates[row];
        EXPECT_EQ(OrderedSearch(*state, text), FindTemplate(*state, text)) << row << " " << text;
    }
    // Agreement has to hold for lookups that fail as well.
    for (const std::string text : {"", "RST 7", "nop", "LD A,(IX+5)", "PREFIX", "CB ", "BIT 8,(IX+%X)"})
        EXPECT_EQ(OrderedSearch(*state, text), FindTemplate(*state, text)) << text;
}

}  // namespace
