// The T-states of the instruction table's rows, against the published Z80 timings (Zilog's
// Z80 CPU User Manual; for the undocumented forms, "The Undocumented Z80 Documented") and
// against z80ex, which runs every row the assembler emits in both of its outcomes.
#include "timing_table.h"

#include <gtest/gtest.h>

#include <set>

#include "instruction_table.h"
#include "test_support.h"
#include "z80_engine.h"

namespace {

TEST(TimingTable, PublishedTimings)
{
    struct Case {
        const char* Template;
        int Taken;
        int Otherwise;  // 0: one value
    };
    const Case cases[] = {
        {"NOP", 4, 0},            {"LD BC,%X", 10, 0},      {"LD (HL),%X", 10, 0},   {"INC (HL)", 11, 0},
        {"LD A,(BC)", 7, 0},      {"LD (%X),HL", 16, 0},    {"LD A,(%X)", 13, 0},    {"ADD HL,SP", 11, 0},
        {"INC SP", 6, 0},         {"DJNZ %X", 13, 8},       {"JR %X", 12, 0},        {"JR NZ,%X", 12, 7},
        {"JR C,%X", 12, 7},       {"HALT", 4, 0},           {"LD B,(HL)", 7, 0},     {"ADD A,(HL)", 7, 0},
        {"SUB B", 4, 0},          {"RET", 10, 0},           {"RET Z", 11, 5},        {"RET PO", 11, 5},
        {"JP %X", 10, 0},         {"JP M,%X", 10, 0},       {"CALL %X", 17, 0},      {"CALL NC,%X", 17, 10},
        {"RST 56", 11, 0},        {"PUSH AF", 11, 0},       {"POP HL", 10, 0},       {"EX (SP),HL", 19, 0},
        {"OUT (%X),A", 11, 0},    {"IN A,(%X)", 11, 0},     {"JP (HL)", 4, 0},       {"LD SP,HL", 6, 0},
        {"RLC B", 8, 0},          {"SLL C", 8, 0},          {"SRL (HL)", 15, 0},     {"BIT 3,(HL)", 12, 0},
        {"RES 0,(HL)", 15, 0},    {"LD A,(IX+%X)", 19, 0},  {"LD (IX+%X),%X", 19, 0}, {"INC (IY+%X)", 23, 0},
        {"ADD IX,DE", 15, 0},     {"LD IX,%X", 14, 0},      {"LD (%X),IY", 20, 0},   {"INC IX", 10, 0},
        {"PUSH IX", 15, 0},       {"POP IY", 14, 0},        {"EX (SP),IX", 23, 0},   {"JP (IY)", 8, 0},
        {"LD SP,IX", 10, 0},      {"LD HX,%X", 11, 0},      {"INC Y", 8, 0},         {"ADD A,LX", 8, 0},
        {"?", 8, 0},  // DD 00: the prefix, then NOP
        {"IN A,(C)", 12, 0},      {"IN (C)", 12, 0},        {"OUT (C),0", 12, 0},    {"SBC HL,DE", 15, 0},
        {"ADC HL,SP", 15, 0},     {"LD (%X),BC", 20, 0},    {"LD SP,(%X)", 20, 0},   {"NEG", 8, 0},
        {"RETN", 14, 0},          {"RETI", 14, 0},          {"IM 2", 8, 0},          {"LD A,I", 9, 0},
        {"LD R,A", 9, 0},         {"RRD", 18, 0},           {"LDI", 16, 0},          {"CPD", 16, 0},
        {"OUTI", 16, 0},          {"LDIR", 21, 16},         {"LDDR", 21, 16},        {"CPIR", 21, 16},
        {"INDR", 21, 16},         {"OTIR", 21, 16},         {"BIT 7,(IX+%X)", 20, 0}, {"SET 0,(IY+%X)", 23, 0},
        {"RLC (IX+%X)", 23, 0},   {"SRL (IY+%X),A", 23, 0}, {"RES 2,(IX+%X),B", 23, 0},
    };
    auto state = NewRunState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Template);
        const InstructionTiming timing = TimingOfRow(FindTemplate(*state, c.Template));
        EXPECT_EQ(c.Taken, timing.Taken);
        EXPECT_EQ(c.Otherwise == 0 ? c.Taken : c.Otherwise, timing.Otherwise);
    }
    EXPECT_EQ("12/7", TimingText(TimingOfRow(FindTemplate(*state, "JR Z,%X"))));
    EXPECT_EQ("10", TimingText(TimingOfRow(FindTemplate(*state, "JP Z,%X"))));
    EXPECT_EQ("", TimingText(TimingOfRow(FindTemplate(*state, "CB"))));
}

// Every row with a timing runs once with the flags clear, B 0 and BC 1, once with the flags
// set, B 1 and BC 0102H: each condition then holds in one run and fails in the other, DJNZ
// loops in one, and each block instruction repeats in one. Whether it jumped, called,
// returned or repeated is read from where the program counter went.
TEST(TimingTable, AgreesWithZ80exOnEveryRowInBothOutcomes)
{
    auto state = NewRunState();
    const InstructionTable& table = state->Instructions;
    Z80Engine engine;
    constexpr uint16_t Start = 0x8000;
    for (int row = 1; row <= InstructionRowCount; ++row) {
        const std::string& form = table.Templates[row];
        SCOPED_TRACE(::testing::Message() << "row " << row << " \"" << form << "\"");
        const InstructionTiming timing = TimingOfRow(row);
        const bool emitted = FindTemplate(*state, form) == row && table.Lengths[row] > 0;
        if (!timing.Known()) {
            // Only a prefix byte where an opcode would stand: page 0's markers, and on the DD and
            // FD pages the CB marker and a second prefix. Of them the assembler emits only "CB".
            const int opcode = OpcodeOfRow(row);
            const bool prefixByte = opcode == 0xCB || opcode == 0xDD || opcode == 0xED || opcode == 0xFD;
            EXPECT_TRUE(prefixByte && (PageOfRow(row) == 0 || PageOfRow(row) == 2 || PageOfRow(row) == 4));
            EXPECT_TRUE(!emitted || form == "CB");
            continue;
        }
        // The prefixes, then the displacement and opcode (DD CB, FD CB) or the opcode and the
        // operands; every operand byte 10H, and 10H after it for the opcodes that take more.
        std::vector<uint8_t> bytes;
        const PagePrefix& prefix = PagePrefixes[PageOfRow(row)];
        bytes.assign(prefix.Bytes.begin(), prefix.Bytes.begin() + prefix.Count);
        if (PageOfRow(row) >= FirstIndexedBitPage)
            bytes.push_back(0x10);
        bytes.push_back(static_cast<uint8_t>(OpcodeOfRow(row)));
        std::set<bool> outcomes;
        for (bool flagsSet : {false, true}) {
            Z80Memory& memory = engine.Memory();
            memory.fill(0);
            for (int i = 0; i < 8; ++i)
                memory[Start + i] = 0x10;
            std::copy(bytes.begin(), bytes.end(), memory.begin() + Start);
            memory[0xC000] = 0x00;  // a return address: 9000H
            memory[0xC001] = 0x90;
            Z80Registers registers;
            registers.AF = flagsSet ? 0x55FF : 0x5500;
            registers.BC = flagsSet ? 0x0102 : 0x0001;
            registers.HL = registers.IX = registers.IY = 0x9000;
            registers.DE = 0xA000;
            registers.SP = 0xC000;
            registers.PC = Start;
            engine.Reset(registers);
            const int states = engine.Step();
            const uint16_t pc = engine.ProgramCounter();
            const bool taken = !(pc > Start && pc <= Start + 4);
            outcomes.insert(taken);
            EXPECT_EQ(taken ? timing.Taken : timing.Otherwise, states) << (flagsSet ? "flags set" : "flags clear");
        }
        EXPECT_EQ(timing.HasTwoValues() ? 2u : outcomes.size(), outcomes.size()) << "both outcomes";
    }
}

}  // namespace
