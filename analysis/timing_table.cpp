#include "timing_table.h"

#include <array>

#include "instruction_table.h"

namespace {

// Unprefixed opcodes outside 40h..BFh, sixteen a line. The conditional rows hold the time
// when the condition holds; ConditionalRows gives the other. 0 marks the prefix bytes CB,
// DD, ED and FD. 40h..BFh are the loads and arithmetic on registers (below).
constexpr std::array<int, 128> UnprefixedOuterTimes = {
    4,  10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7,  4,   // 00h
    13, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7,  4,   // 10h
    12, 10, 16, 6,  4,  4,  7,  4,  12, 11, 16, 6,  4,  4,  7,  4,   // 20h
    12, 10, 13, 6,  11, 11, 10, 4,  12, 11, 13, 6,  4,  4,  7,  4,   // 30h
    11, 10, 10, 10, 17, 11, 7,  11, 11, 10, 10, 0,  17, 17, 7,  11,  // C0h
    11, 10, 10, 11, 17, 11, 7,  11, 11, 4,  10, 11, 17, 0,  7,  11,  // D0h
    11, 10, 10, 19, 17, 11, 7,  11, 11, 4,  10, 4,  17, 0,  7,  11,  // E0h
    11, 10, 10, 4,  17, 11, 7,  11, 11, 6,  10, 4,  17, 0,  7,  11,  // F0h
};

constexpr int HlIndirect = 6;  // register number 6 is (HL)

int Field(int opcode, int shift) { return (opcode >> shift) & 7; }

// The time of an unprefixed opcode when its condition does not hold, for the opcodes
// that have one; 0 for the others. JP cc takes 10 either way.
int UnprefixedOtherwise(int opcode)
{
    if (opcode == 0x10)
        return 8;  // DJNZ falls through
    if (opcode == 0x20 || opcode == 0x28 || opcode == 0x30 || opcode == 0x38)
        return 7;  // JR cc
    if ((opcode & 0xC7) == 0xC0)
        return 5;  // RET cc
    if ((opcode & 0xC7) == 0xC4)
        return 10;  // CALL cc
    return 0;
}

InstructionTiming Unprefixed(int opcode)
{
    int taken;
    if (opcode >= 0x40 && opcode < 0xC0) {
        // LD r,r' and the arithmetic take 4, 7 when one operand is (HL); HALT 4.
        const bool memory = Field(opcode, 0) == HlIndirect || (opcode < 0x80 && Field(opcode, 3) == HlIndirect);
        taken = memory && opcode != 0x76 ? 7 : 4;
    } else {
        taken = UnprefixedOuterTimes[static_cast<size_t>(opcode < 0x40 ? opcode : opcode - 0x80)];
    }
    const int otherwise = UnprefixedOtherwise(opcode);
    return {taken, otherwise != 0 ? otherwise : taken};
}

// CB page: 8 on a register; (HL) takes 15, or 12 for BIT, which writes nothing back.
InstructionTiming Bit(int opcode)
{
    int time = Field(opcode, 0) != HlIndirect ? 8 : (opcode >> 6) == 1 ? 12 : 15;
    return {time, time};
}

// Whether an unprefixed opcode reads or writes memory through (HL): behind DD or FD it
// takes (IX+d) or (IY+d) instead.
bool UsesHlMemory(int opcode)
{
    if (opcode == 0x34 || opcode == 0x35 || opcode == 0x36)
        return true;
    if (opcode < 0x40 || opcode >= 0xC0 || opcode == 0x76)
        return false;
    return Field(opcode, 0) == HlIndirect || (opcode < 0x80 && Field(opcode, 3) == HlIndirect);
}

// DD and FD pages. The prefix takes 4 and the opcode runs as unprefixed, on IX or IY where it
// names HL, H or L; that holds also for the opcodes the prefix does not change. The indexed
// forms add the displacement: 19, INC and DEC (IX+d) 23. CB there begins the DD CB page.
InstructionTiming Indexed(int opcode)
{
    if (opcode == 0xCB)
        return {};
    if (UsesHlMemory(opcode)) {
        int time = opcode == 0x34 || opcode == 0x35 ? 23 : 19;
        return {time, time};
    }
    InstructionTiming base = Unprefixed(opcode);
    if (!base.Known())
        return {};  // a second prefix
    return {4 + base.Taken, 4 + base.Otherwise};
}

// ED page. 40h..7Fh by the low three bits; the block instructions A0h..BBh; every other
// opcode is a no-op of 8.
InstructionTiming Extended(int opcode)
{
    int time = 8;
    if (opcode >= 0x40 && opcode < 0x80) {
        const int y = Field(opcode, 3);
        switch (Field(opcode, 0)) {
        case 0: case 1: time = 12; break;   // IN r,(C), OUT (C),r
        case 2: time = 15; break;           // SBC HL,rr / ADC HL,rr
        case 3: time = 20; break;           // LD (nn),rr / LD rr,(nn)
        case 4: time = 8; break;            // NEG
        case 5: time = 14; break;           // RETN, RETI
        case 6: time = 8; break;            // IM
        default: time = y < 4 ? 9 : y < 6 ? 18 : 8;  // LD I/R/A, RRD/RLD, no-ops
        }
    } else if ((opcode & 0xE4) == 0xA0) {
        // LDI, CPI, INI, OUTI, LDD, CPD, IND, OUTD 16; their repeating forms 21 again, 16 done.
        return {opcode & 0x10 ? 21 : 16, 16};
    }
    return {time, time};
}

// DD CB / FD CB: BIT n,(IX+d) 20; the rotations, RES and SET, which write back, 23.
InstructionTiming IndexedBit(int opcode)
{
    int time = (opcode >> 6) == 1 ? 20 : 23;
    return {time, time};
}

}  // namespace

InstructionTiming TimingOfRow(int row)
{
    if (row < 1 || row > InstructionRowCount)
        return {};
    const int opcode = OpcodeOfRow(row);
    switch (PageOfRow(row)) {
    case 0: return Unprefixed(opcode);
    case 1: return Bit(opcode);
    case 2: case 4: return Indexed(opcode);
    case 3: return Extended(opcode);
    default: return IndexedBit(opcode);
    }
}

std::string TimingText(const InstructionTiming& timing)
{
    if (!timing.Known())
        return "";
    std::string text = std::to_string(timing.Taken);
    if (timing.HasTwoValues())
        text.append("/").append(std::to_string(timing.Otherwise));
    return text;
}
