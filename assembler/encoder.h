// Turns a statement into an instruction template or a directive text.
#pragma once

#include <string>
#include <string_view>

#include "run_state.h"

std::string EncodeStatement(RunState& state, std::string_view statement);
