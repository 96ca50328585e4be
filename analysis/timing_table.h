// The T-states of every instruction table row: what the listing, the editor and the test
// runner show or count. Tools only; nothing of the assembler's outputs depends on it.
#pragma once

#include <string>

// The T-states of one instruction. Where the time depends on the outcome, Taken is the
// time when the jump, call or return is taken, DJNZ loops or a block instruction repeats,
// and Otherwise the time when it goes on with the next instruction; elsewhere both are equal.
struct InstructionTiming {
    int Taken = 0;
    int Otherwise = 0;

    bool Known() const { return Taken > 0; }
    bool HasTwoValues() const { return Taken != Otherwise; }
};

// The timing of instruction table row 1..1792 (page and opcode, as the table numbers its
// rows). Unknown ({0, 0}) for the rows that are no instruction by themselves, the prefix
// markers, and for a row outside the table.
InstructionTiming TimingOfRow(int row);

// "12/7" where there are two values, "4" where there is one, "" when unknown.
std::string TimingText(const InstructionTiming& timing);
