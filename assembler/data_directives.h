// DEFM, DEFS, DEFB, DEFW, ADD16, INCBIN, PAD, WRITEAS and their text helpers.
#pragma once

#include <string>
#include <string_view>

#include "run_state.h"

// An argument of two characters or fewer stores nothing.
void AssembleDefm(RunState& state, std::string_view argument);
// Evaluates only the first item, and moves the counters without storing.
void AssembleDefs(RunState& state, std::string_view argument);
void AssembleDefb(RunState& state, std::string_view argument);
void AssembleDefw(RunState& state, std::string_view argument);
// A missing second position reads as 0, so the sum then covers byte 0 at most.
void AssembleAdd16(RunState& state, std::string_view argument);
void AssembleIncbin(RunState& state, std::string_view argument);
void SetPadSize(RunState& state, std::string_view argument);
void SetOutputExtension(RunState& state, std::string_view argument);

// Removes blanks only; tabs stay.
std::string TrimSpaces(std::string_view text);
std::string StripQuotes(std::string_view text);
std::string StripDoubleQuotes(std::string_view text);
