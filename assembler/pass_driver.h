// The two passes over SourceLines.
#pragma once

#include <array>
#include <cstdint>

#include "run_state.h"

void RunPasses(RunState& state);

// The bytes of the instruction at row of the table, with the operands just encoded
// (FirstOperand, SecondOperand): the page's prefix bytes, then the opcode and its operand
// bytes in code order. Returns how many.
using InstructionBytes = std::array<uint8_t, 5>;
int BytesOfInstruction(const RunState& state, int row, InstructionBytes& bytes);
