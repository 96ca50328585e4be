// The hooks for the irregular encodings, each carried through to the bytes of the instruction
// it reaches. The expected bytes are worked by hand from the Z80 opcode tables: JP (HL) E9,
// RST p C7 + p, IM 0/1/2 ED 46/56/5E, the IX and IY forms behind DD and FD, the indexed bit
// operations as DD CB d op / FD CB d op.
#include "irregular_encodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruction_table.h"
#include "pass_driver.h"
#include "test_support.h"

namespace {

// The bytes the driver emits for the row, prefix first, with the operands the state holds.
std::vector<int> BytesOfRow(const RunState& state, int row)
{
    InstructionBytes bytes;
    const int count = BytesOfInstruction(state, row, bytes);
    return std::vector<int>(bytes.begin(), bytes.begin() + count);
}

// The bytes of the template without operands; empty when no row holds it.
std::vector<int> BytesOfTemplate(const RunState& state, std::string_view text)
{
    int row = FindTemplate(state, text);
    return row == 0 ? std::vector<int>() : BytesOfRow(state, row);
}

TEST(IrregularEncodings, RegisterJumpsGetTheirParentheses)
{
    auto state = NewRunState();
    struct Case {
        const char* Statement;
        const char* Form;  // empty: left alone
        std::vector<int> Bytes;
    };
    const Case cases[] = {
        {"JP HL", "JP (HL)", {0xE9}},
        {"JP IX", "JP (IX)", {0xDD, 0xE9}},
        {"JP IY", "JP (IY)", {0xFD, 0xE9}},
        {"JP (HL)", "", {}},
        {"JP HL,1", "", {}},
        {"JP H", "", {}},
        {"JP HLX", "", {}},
        {"JR HL", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Statement);
        std::string_view form = ParenthesisedRegisterJump(c.Statement);
        EXPECT_EQ(c.Form, form);
        if (!form.empty()) {
            EXPECT_EQ(c.Bytes, BytesOfTemplate(*state, form));
        }
    }
}

TEST(IrregularEncodings, RestartAndInterruptModeHoldTheirValueInTheOpcode)
{
    auto state = NewRunState();
    struct Case {
        const char* Statement;
        int32_t Value;
        std::vector<int> Bytes;  // empty: no row holds the value
    };
    const Case cases[] = {
        {"RST 0", 0x00, {0xC7}},
        {"RST 8", 0x08, {0xCF}},
        {"RST 20", 0x20, {0xE7}},
        {"RST 38", 0x38, {0xFF}},
        {"RST 7", 0x07, {}},
        {"RST 40", 0x40, {}},
        {"IM 0", 0, {0xED, 0x46}},
        {"IM 1", 1, {0xED, 0x56}},
        {"IM 2", 2, {0xED, 0x5E}},
        {"IM 3", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Statement);
        const OperandInOpcodeForm* form = FindOperandInOpcodeForm(c.Statement);
        ASSERT_NE(nullptr, form);
        std::string text = "left over";
        WriteOperandInOpcode(*form, c.Value, text);
        EXPECT_EQ(c.Bytes, BytesOfTemplate(*state, text)) << text;
    }
    for (const char* other : {"RSTX 1", "RST", "IMX 1", "IM", "LD A,1", "DEFB 1", ""})
        EXPECT_EQ(nullptr, FindOperandInOpcodeForm(other)) << other;
}

TEST(IrregularEncodings, HalfIndexRegistersTakeTheTableNames)
{
    auto state = NewRunState();
    struct Case {
        const char* Statement;
        const char* Renamed;
        HalfOperands Halves;
        std::vector<int> Bytes;  // empty: no row holds the renamed text
    };
    const Case cases[] = {
        {"LD A,IXH", "LD A,HX", {false, true}, {0xDD, 0x7C}},
        {"LD A,HX", "LD A,HX", {false, true}, {0xDD, 0x7C}},
        {"INC IXL", "INC LX", {true, false}, {0xDD, 0x2C}},
        {"LD IYH,B", "LD Z,B", {true, false}, {0xFD, 0x60}},
        {"ADD A,LY", "ADD A,Y", {false, true}, {0xFD, 0x85}},
        {"LD IXL,IXH", "LD LX,W", {true, true}, {0xDD, 0x6C}},
        {"LD HY,IYL", "LD Z,X", {true, true}, {0xFD, 0x65}},
        {"LD LY,LY", "LD Y,X", {true, true}, {0xFD, 0x6D}},
        {"LD IXH,IYL", "LD IXH,IYL", {false, false}, {}},  // the halves of two registers
        {"LD IXH,1,2", "LD IXH,1,2", {false, false}, {}},
        {"LD A,IX", "LD A,IX", {false, false}, {}},
        {"LD A,B", "LD A,B", {false, false}, {0x78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Statement);
        std::string text = c.Statement;
        EXPECT_EQ(c.Halves, RenameHalfIndexRegisters(text));
        EXPECT_EQ(c.Renamed, text);
        EXPECT_EQ(c.Bytes, BytesOfTemplate(*state, text));
    }
}

TEST(IrregularEncodings, RelativeJumpsAreTheRowsOfJrAndDjnz)
{
    // DJNZ 10h, JR 18h, JR NZ/Z/NC/C 20h/28h/30h/38h, and no other row of any page.
    auto state = NewRunState();
    std::vector<int> relative;
    for (int row = 1; row <= InstructionRowCount; ++row)
        if (IsRelativeJump(state->Instructions.Templates[row]))
            relative.push_back(row - 1);
    EXPECT_EQ((std::vector<int>{0x10, 0x18, 0x20, 0x28, 0x30, 0x38}), relative);

    // The displacement counts from the end of the two bytes; pass 2 reports a target out of reach.
    struct Case {
        int32_t Target;
        int Displacement;
        bool OutOfReach;
    };
    for (const Case& c : {Case{0x8002, 0x00, false}, Case{0x8000, 0xFE, false}, Case{0x8081, 0x7F, false},
                          Case{0x7F82, 0x80, false}, Case{0x8082, 0x80, true}, Case{0x7F81, 0x7F, true}}) {
        for (int pass : {1, 2}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.Target << " pass " << pass);
            state = NewRunState();
            state->Pass = pass;
            state->LocationCounter = 0x8000;
            state->FirstOperand = c.Target;
            MakeRelativeDisplacement(*state);
            EXPECT_EQ(c.Displacement, state->FirstOperand);
            EXPECT_EQ(pass == 2 && c.OutOfReach ? 1 : 0, state->ErrorList.Count);
        }
    }
}

TEST(IrregularEncodings, BytesAfterThePrefixInCodeOrder)
{
    auto state = NewRunState();
    struct Case {
        const char* Template;
        int32_t First;
        int32_t Second;  // with HasSecondOperand set unless it is -2
        std::vector<int> Bytes;
    };
    const Case cases[] = {
        {"NOP", 0, -2, {0x00}},
        {"LD A,%X", 0x42, -2, {0x3E, 0x42}},
        {"LD BC,%X", 0x1234, -2, {0x01, 0x34, 0x12}},
        {"LD HL,(%X)", 0xABCD, -2, {0x2A, 0xCD, 0xAB}},
        {"LD (%X),BC", 0x4000, -2, {0xED, 0x43, 0x00, 0x40}},
        {"LD IX,%X", 0x1234, -2, {0xDD, 0x21, 0x34, 0x12}},
        {"LD A,(IX+%X)", 0x05, -2, {0xDD, 0x7E, 0x05}},
        // A displacement then a value: the second expression, even one worth -1.
        {"LD (IX+%X),%X", 0x05, 0x12, {0xDD, 0x36, 0x05, 0x12}},
        {"LD (IY+%X),%X", 0x05, -1, {0xFD, 0x36, 0x05, 0xFF}},
        // The indexed bit operations: the displacement before the opcode.
        {"RLC (IX+%X)", 0x05, -2, {0xDD, 0xCB, 0x05, 0x06}},
        {"SET 7,(IY+%X)", 0x10, -2, {0xFD, 0xCB, 0x10, 0xFE}},
        {"RES 0,(IY+%X)", -1, -2, {0xFD, 0xCB, 0xFF, 0x86}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Template);
        state->FirstOperand = c.First;
        state->HasSecondOperand = c.Second != -2;
        state->SecondOperand = c.Second == -2 ? -1 : c.Second;
        int row = FindTemplate(*state, c.Template);
        ASSERT_NE(0, row);
        EXPECT_EQ(c.Bytes, BytesOfRow(*state, row));
        EXPECT_EQ(static_cast<int>(c.Bytes.size()) - PagePrefixes[PageOfRow(row)].Count,
                  state->Instructions.Lengths[row]);
    }
}

}  // namespace
