// Turns a statement into an instruction template or a directive text.
#pragma once

#include <string>
#include <string_view>

#include "run_state.h"

std::string EncodeStatement(RunState& state, std::string_view statement);

// The same into result, replacing what it held, so that one buffer can serve every line.
// With form, a statement that went through the operand scan (no immediate form, no
// conditional, no equate found by the scan), or a one-word equate, is described there, and
// true is returned; the caller gives the form its Line and, for an instruction, its Row.
bool EncodeStatementInto(RunState& state, std::string_view statement, std::string& result,
                         InstructionForm* form = nullptr);

// What EncodeStatementInto does to the run for a statement that form describes, which an
// earlier pass encoded with the same text: the same expressions evaluated in the same order,
// each relative displacement made again, the statement suppressed in an ELSE branch, an
// equate passed over (DefineEquate acts in pass 1 only). statement holds the text as the
// scan read it afterwards, not the template: false when there is no instruction to emit.
bool EvaluateAsScanned(RunState& state, std::string_view field, const InstructionForm& form, std::string& statement);
