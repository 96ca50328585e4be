// The parts of the Z80 encoding that the instruction table, one template and one length a
// row, does not say by itself. Each is one named hook with the reason it is needed; the
// normaliser, the encoder and the pass driver find a statement's form and call its hook.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "run_state.h"

// Register jumps. JP (HL), JP (IX) and JP (IY) load the program counter from the register
// itself, not from memory: the parentheses mislead, and the jumps are written without them
// as often as with them. The table holds only the parenthesised form.
// Returns that form for "JP HL", "JP IX" and "JP IY"; an empty view for any other statement.
std::string_view ParenthesisedRegisterJump(std::string_view statement);

// Operands held in the opcode. RST's restart address and IM's mode are bits of the opcode,
// not operand bytes, so the table has one row for each value, written in decimal ("RST 56",
// "IM 2"). Their operand is evaluated at once and its value written into the template.
struct OperandInOpcodeForm {
    std::string_view Word;  // with its blank: "RST ", "IM "
};

// The form whose word begins statement; nullptr for any other statement.
const OperandInOpcodeForm* FindOperandInOpcodeForm(std::string_view statement);

// The template: the form's word, then value in decimal.
void WriteOperandInOpcode(const OperandInOpcodeForm& form, int32_t value, std::string& result);

// Half index registers. The table holds the halves under its own short names, which are
// not those users write: the IX halves HX and LX, the IY halves Z and Y, and the source of
// a load between the two halves of one index register W (high) or X (low). Users write
// IXH, IXL, IYH, IYL or HX, LX, HY, LY; unrenamed, all but Z would read as expressions.
// Which operands (by the commas before them) the renaming turned into half registers.
using HalfOperands = std::array<bool, 2>;

// Rewrites the half-register operands of statement into the table's names; leaves the
// statement as written when its operands mix IX and IY halves, so that it matches no template.
HalfOperands RenameHalfIndexRegisters(std::string& statement);

// Whether the operand after commasBefore commas was renamed, and is no expression.
inline bool IsHalfOperand(size_t commasBefore, const HalfOperands& halves)
{
    return commasBefore < halves.size() && halves[commasBefore];
}

// Relative jumps. JR and DJNZ store their target as a signed byte counted from the end of the
// two-byte instruction, not as the address written; a target beyond that byte's reach is an
// error. Recognised by their text, conditions included ("JR NZ,...").
inline bool IsRelativeJump(std::string_view statement)
{
    return statement.starts_with("JR") || statement.starts_with("DJNZ");
}

// Turns FirstOperand, the target address, into the displacement byte; pass 2 records the
// error of a target out of reach.
void MakeRelativeDisplacement(RunState& state);

// The bytes of the instruction at row after its prefix, in code order, from the operands
// just encoded (FirstOperand, SecondOperand, HasSecondOperand); returns how many (1 to 3).
// The DD CB and FD CB pages put the displacement before the opcode. A row of length 3 takes
// the displacement then the value when the statement had two operand expressions, otherwise
// a 16-bit value, low byte first.
int CodeBytesAfterPrefix(const RunState& state, int row, std::array<int32_t, 3>& bytes);
