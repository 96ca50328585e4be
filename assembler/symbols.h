// Defining labels, equates and structures: the rules of pass 1 that fill the label table
// and the structure table.
#pragma once

#include <cstdint>
#include <string_view>

#include "label_table.h"  // FindLabel, for the callers that look a defined label up
#include "run_state.h"

// Pass 1 only: defines the label of a 40-character label field.
void DefineLabel(RunState& state, std::string_view field, int32_t value);

// Pass 1 only: NAME EQU expression.
void DefineEquate(RunState& state, std::string_view name, std::string_view expression);

// Pass 1 only: STRUCT name.
void DefineStructure(RunState& state, std::string_view name);
