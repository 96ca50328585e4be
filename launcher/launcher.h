// quillo-run: assembles one source with the quillo next to it and gives a readable account.
#pragma once

#include <string>
#include <vector>

#include "text_out.h"

// Exit statuses of quillo-run.
inline constexpr int RunClean = 0;          // no fatal errors
inline constexpr int RunWithErrors = 1;     // the report lists fatal errors
inline constexpr int NothingAssembled = 2;  // no source, no quillo, or an output missing

// The whole program for its arguments (without element 0); returns the exit status.
int RunLauncher(const std::vector<std::string>& arguments, TextOut& out, TextOut& err);
