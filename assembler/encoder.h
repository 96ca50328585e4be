// Turns a statement into an instruction template or a directive text.
#pragma once

#include <string>
#include <string_view>

#include "run_state.h"

std::string EncodeStatement(RunState& state, std::string_view statement);

// The same into result, replacing what it held, so that one buffer can serve every line.
void EncodeStatementInto(RunState& state, std::string_view statement, std::string& result);
