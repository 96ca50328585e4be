// The closing summary lines and the report file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_access.h"
#include "run_state.h"

// After pass 2: the summary's fields from CPU on, computing the checksum when there is no
// error, and their lines "[CPU]=" ... "[16ADDCHECKSUM]=".
void AddClosingSummaryLines(RunState& state);

// The value of a report's "[KEY]=" summary line, as a reader of the report file finds it;
// nothing when the report has no such line.
std::optional<std::string> SummaryValueOf(std::string_view report, std::string_view key);

// Elapsed milliseconds as the report prints them: cut to four characters.
std::string FormatSeconds(int64_t milliseconds);

// The whole report text, CR LF line ends.
std::string BuildReport(const RunState& state);
// The same text handed to sink in pieces, in order.
void ProduceReport(const RunState& state, const ByteSink& sink);

// Writes the report next to the image unless NOLOG was given.
// False when NOLOG holds or the file could not be written.
bool WriteReport(const RunState& state);
