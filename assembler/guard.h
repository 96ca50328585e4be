// The guard: warnings for the dialect's silent traps, and the explanation of every fatal
// error, recorded as diagnostics for the tools that hold the assembler in process. Every
// operation here does nothing unless RecordForTools is set, and none changes what the
// run emits, lists or reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "run_state.h"

// A line is about to be assembled in pass 2: the operands recorded from here on are its own.
void GuardLineStart(RunState& state);

// An expression as it was evaluated. offsetHint is where text stands in the line's
// statement field (the text is looked for when it does not stand there). Pass 2 checks
// it at once (data items) or once the instruction is found; pass 1 keeps the names that
// EQU, DEFS and ORG read before they were defined. labelEntry is the label the evaluator
// found for the term, where the caller has it (UnknownLabel otherwise).
constexpr int UnknownLabel = -1;
void GuardExpression(RunState& state, OperandRole role, size_t offsetHint, std::string_view text, int32_t value,
                     int position = 0, int labelEntry = UnknownLabel);

// The same for an item of a directive's argument list: item is a view into argument.
void GuardItem(RunState& state, OperandRole role, std::string_view argument, std::string_view item, int32_t value,
               int labelEntry = UnknownLabel);

// Pass 2: the statement was found at row of the instruction table.
void GuardInstruction(RunState& state, int row);

// Pass 2: the statement, encoded as encoded, matched no template; explains the Syntax
// Error just recorded for it.
void GuardSyntaxError(RunState& state, std::string_view encoded);

// Pass 2: COND with its operand text, which is never evaluated.
void GuardCondition(RunState& state, std::string_view operand);

// Pass 2: DEFM with its argument; looks at the line as written for what normalisation dropped.
void GuardText(RunState& state);

// Pass 1: a label table entry was defined by the line being assembled; duplicate when it
// was defined before.
void GuardLabelDefined(RunState& state, int entry, bool duplicate);

// Pass 1: a structure was named again.
void GuardStructureDefined(RunState& state, std::string_view name, bool duplicate);

// After pass 2: the checks that need the whole run, then source order.
void FinishGuard(RunState& state);
