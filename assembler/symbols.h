// The label table and the structure table.
#pragma once

#include <cstdint>
#include <string_view>

#include "run_state.h"

// Entry of the label named exactly name, 0 when there is none.
int FindLabel(const RunState& state, std::string_view name);

// Pass 1 only: defines the label of a 40-character label field.
void DefineLabel(RunState& state, std::string_view field, int32_t value);

// Pass 1 only: NAME EQU expression.
void DefineEquate(RunState& state, std::string_view name, std::string_view expression);

// Pass 1 only: STRUCT name.
void DefineStructure(RunState& state, std::string_view name);
