/*
 * Checks how EncodeStatement turns one source statement into the text that is matched with the
 * instruction templates. Expressions become %X and their values go to FirstOperand and
 * SecondOperand of the run state, while an empty result means that nothing is left to match. The
 * pass, the location counter and the conditional state also live there, so the table-driven tests
 * make a new state for each case. The conditional test instead sends its statements through one
 * state, because their order is what it checks.
 */
#include "encoder.h"

#include <gtest/gtest.h>

#include "symbols.h"
#include "test_support.h"

namespace {

// Second is -1 where no second expression was stored. A First of 0 is ambiguous, as it may be the
// untouched start value or an operand of 0; then only the %X in Result tells them apart.
struct EncodeCase {
    const char* Statement;
    const char* Result;
    int32_t First;   // expected FirstOperand (the state starts with 0)
    int32_t Second;  // expected SecondOperand
};

TEST(Encoder, OperandScan)
{
    // Operand numbers are hexadecimal, so IX+10 gives 16. In "LD A ,B" the blank keeps "A " from
    // being the register: it is read as the digits A and 0, hence A0H.
    const EncodeCase cases[] = {
        {"LD A,(IX+5)", "LD A,(IX+%X)", 5, -1},
        {"LD (IX+10),5", "LD (IX+%X),%X", 0x10, 5},
        {"SET 3,(IY+2)", "SET 3,(IY+%X)", 2, -1},
        {"RES 0,(IX+7),B", "RES 0,(IX+%X),B", 7, -1},
        {"BIT 7,(HL)", "BIT 7,(HL)", 0, -1},
        {"JP NZ,1234", "JP NZ,%X", 0x1234, -1},
        {"IN A,(FE)", "IN A,(%X)", 0xFE, -1},
        {"IN A,(C)", "IN A,(C)", 0, -1},
        {"OUT (C),A", "OUT (C),A", 0, -1},
        {"LD A,R", "LD A,R", 0, -1},
        {"LD I,A", "LD I,A", 0, -1},
        {"EX AF,AF'", "EX AF,AF'", 0, -1},
        {"EX (SP),IX", "EX (SP),IX", 0, -1},
        {"LD (1234),BC", "LD (%X),BC", 0x1234, -1},
        {"ORG 8000", "ORG %X", 0x8000, -1},
        {"LD A,(IX-5)", "LD A,(%X)", -5, -1},  // not indexed: the term IX reads as 0
        {"LD A,(IX)", "LD A,(IX)", 0, -1},
        {"LD A ,B", "LD %X,B", 0xA0, -1},
        {"LD BC,DE", "LD BC,DE", 0, -1},
        {"OUT (C),0", "OUT (C),%X", 0, -1},
        {"LD A,F", "LD A,F", 0, -1},
        {"LD (IX+A),B", "LD (IX+A),B", 0, -1},
        {"LD HL,1,2,3", "LD HL,1,2,%X", 3, -1},  // a digit before a comma is a bit number
        {"LD HL,A1,B2,C3", "LD HL,%X,%X,%X", 0xA1, 0xB2},  // a third expression is not evaluated
        {"NOP", "NOP", 0, -1},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.Statement);
        auto state = NewRunState();
        state->Pass = 2;
        EXPECT_EQ(c.Result, EncodeStatement(*state, c.Statement));
        EXPECT_EQ(c.First, state->FirstOperand);
        EXPECT_EQ(c.Second, state->SecondOperand);
    }
}

TEST(Encoder, FormsHandledAtOnce)
{
    // RST turns its hexadecimal operand into decimal: 38 is 3 * 16 + 8 = 56. The short data
    // directives with an operand get their full names, but the operand text stays as written, so
    // START is not replaced by %X.
    const std::pair<const char*, const char*> cases[] = {
        {"RST 38", "RST 56"}, {"RST 7", "RST 7"},       {"IM 2", "IM 2"},           {"IM 3", "IM 3"},
        {"DB 1,2", "DEFB 1,2"}, {"DS 10", "DEFS 10"},   {"DW START", "DEFW START"}, {"DM \"A\"", "DEFM \"A\""},
        {"DS", "DS"},           {"DEFB X,(Y)", "DEFB X,(Y)"}, {"ENDS X", "ENDS X"}, {"ENDS", "ENDS"},
        {"INCBIN A,B", "INCBIN A,B"}, {"STRUCT (X)", "STRUCT (X)"},
    };
    for (auto [statement, result] : cases) {
        auto state = NewRunState();
        EXPECT_EQ(result, EncodeStatement(*state, statement)) << statement;
    }
}

TEST(Encoder, RelativeJumpDisplacementAndRange)
{
    struct JumpCase {
        const char* Statement;
        int32_t Displacement;
        bool OutOfRange;
    };
    // The displacement counts from the address after the two-byte jump, here 8002H, and keeps the
    // low byte: 8081H gives 7FH, and 7F82H gives -80H, stored as 80H. The target 7F81H is -81H
    // away and also ends up as 7FH, so the byte alone cannot show that it is out of range.
    const JumpCase cases[] = {
        {"JR 8081", 0x7F, false},
        {"JR 8082", 0x80, true},
        {"DJNZ 7F82", 0x80, false},
        {"DJNZ 7F81", 0x7F, true},
        {"JR NZ,8000", 0xFE, false},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.Statement);
        // Both passes must store the same displacement, but the range error is reported in pass 2
        // alone. Each pass gets its own state, so no error is carried over.
        for (int pass : {1, 2}) {
            auto state = NewRunState();
            state->Pass = pass;
            state->LocationCounter = 0x8000;
            EncodeStatement(*state, c.Statement);
            EXPECT_EQ(c.Displacement, state->FirstOperand);
            EXPECT_EQ(pass == 2 && c.OutOfRange ? 1 : 0, state->ErrorList.Count);
            // Error entries are counted from 1; the text is read only when there is exactly one.
            if (state->ErrorList.Count == 1) {
                EXPECT_EQ("0       Jump Relative Out of Range", state->ErrorList.Entries[1]);
            }
        }
    }
}

TEST(Encoder, EquDefinesItsNameInPassOne)
{
    auto state = NewRunState();
    state->Pass = 1;
    EXPECT_EQ("", EncodeStatement(*state, "FOO EQU 5"));
    // FindLabel gives 0 for an unknown name, so the test must stop here before the result is used
    // as an index.
    ASSERT_NE(0, FindLabel(*state, "FOO"));
    EXPECT_EQ(5, state->Labels.Values[FindLabel(*state, "FOO")]);
    // With a label field the statement starts with EQU itself.
    EXPECT_EQ("EQU %X", EncodeStatement(*state, "EQU 5"));
}

TEST(Encoder, ConditionalAssemblySuppressesTheElseBranch)
{
    auto state = NewRunState();
    // An operand of 0 selects the part before ELSE, so NOP comes through and HALT after ELSE gives
    // an empty result.
    EXPECT_EQ("", EncodeStatement(*state, "COND 0"));
    EXPECT_EQ("NOP", EncodeStatement(*state, "NOP"));
    EXPECT_EQ("", EncodeStatement(*state, "ELSE"));
    EXPECT_EQ("", EncodeStatement(*state, "HALT"));
    EXPECT_EQ("", EncodeStatement(*state, "ORG 10"));
    // DEFB and RST come back even in the suppressed branch, unlike HALT and ORG before them.
    EXPECT_EQ("DEFB 1", EncodeStatement(*state, "DEFB 1"));
    EXPECT_EQ("RST 0", EncodeStatement(*state, "RST 0"));
    EXPECT_EQ("", EncodeStatement(*state, "ENDC"));
    EXPECT_EQ("HALT", EncodeStatement(*state, "HALT"));
    // ENDC has to put the state back to 0, or later statements would still be suppressed.
    EXPECT_EQ(0, state->CondState);
}

TEST(Encoder, HalfIndexRegisters)
{
    // The name a half gets depends on its place and partner. IYL is Y after B or SUB but X after
    // IYH, and IXH is HX except as the source beside IXL, where it becomes W. X serves for the low
    // half of both IX and IY, with the destination telling which.
    const EncodeCase cases[] = {
        {"LD IXH,B", "LD HX,B", 0, -1},
        {"LD B,IYL", "LD B,Y", 0, -1},
        {"LD IXL,IXH", "LD LX,W", 0, -1},
        {"LD IYH,IYL", "LD Z,X", 0, -1},
        {"LD HX,LX", "LD HX,X", 0, -1},
        {"ADD A,IXH", "ADD A,HX", 0, -1},
        {"INC HY", "INC Z", 0, -1},
        {"DEC LY", "DEC Y", 0, -1},
        {"LD IXL,12", "LD LX,%X", 0x12, -1},
        {"SUB IYL", "SUB Y", 0, -1},
        // A mix of IX and IY halves stays as written and matches no template.
        {"LD IXH,IYL", "LD %X,%X", 0, 0},
        // Table names that are no half-register spelling keep their ordinary meaning.
        {"LD B,Z", "LD B,Z", 0, -1},
        {"LD B,Y", "LD B,%X", 0, -1},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.Statement);
        auto state = NewRunState();
        EXPECT_EQ(c.Result, EncodeStatement(*state, c.Statement));
        EXPECT_EQ(c.First, state->FirstOperand);
        EXPECT_EQ(c.Second, state->SecondOperand);
    }
}

}  // namespace
