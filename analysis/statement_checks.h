// The guard's checks of each statement: the expressions pass 2 read on the line and the
// fields they fill, COND's operand, what the data directives store of their text and
// items, what an ELSE branch still assembles, and statements that reach the instruction
// table's internal rows.
#pragma once

#include <string_view>

#include "findings.h"

// Every line of the run, in source order.
void CheckStatements(Findings& findings);

// What a statement does with the expressions it evaluates, told by its word.
enum class OperandRole {
    Instruction,     // an operand of an instruction; its width is known from the row found
    RelativeTarget,  // the target of JR or DJNZ
    OpcodeOperand,   // RST and IM: the statement's own check
    DataByte,        // a DEFB item
    DataWord,        // a DEFW item
    ReserveCount,    // the count of DEFS
    Origin,          // ORG
    Entry,           // ENTRY
    PadSize,         // PAD
    SumRange,        // an ADD16 position
    Equate,          // the expression of EQU, which only pass 1 evaluates
};

// The role of the expression at position (0 for the first the statement evaluates).
OperandRole RoleOf(std::string_view field, int position);
