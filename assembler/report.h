// The closing summary lines and the report file.
#pragma once

#include <cstdint>
#include <string>

#include "file_access.h"
#include "run_state.h"

// After pass 2: "[CPU]=" ... "[16ADDCHECKSUM]=", computing the checksum when there is no error.
void AddClosingSummaryLines(RunState& state);

// Elapsed milliseconds as the report prints them: cut to four characters.
std::string FormatSeconds(int64_t milliseconds);

// The whole report text, CR LF line ends.
std::string BuildReport(const RunState& state);
// The same text handed to sink in pieces, in order.
void ProduceReport(const RunState& state, const ByteSink& sink);

// Writes the report next to the image unless NOLOG was given.
// False when NOLOG holds or the file could not be written.
bool WriteReport(const RunState& state);
