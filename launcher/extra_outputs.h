// The outputs for other tools that quillo-run writes from the run it made: the code as a
// binary and as Intel HEX, the symbols, a listing and a make rule. Each is made as bytes
// from the run state; writing them is separate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run_options.h"
#include "run_state.h"
#include "text_out.h"

// The start address as the image header stores it (high byte first, split by a division
// that truncates toward zero), so the low 16 bits for any origin from 0 to 65535.
int32_t ImageStartAddress(int32_t originAddress);

// The code as the image carries it: EmittedSize modulo 65536 bytes of CodeBuffer from 0,
// without the byte past the end that the image's data field adds.
std::string CodeBytes(const RunState& state);

// Intel HEX: each byte at start + its position (wrapping at 64K, so no extended address
// records), data records of at most 32 bytes, a start segment address record (03, as
// objcopy writes it for a 16-bit address) when entry is not -1, and the end-of-file record.
std::string IntelHexText(std::string_view code, int32_t start, int32_t entry);

// "NAME: equ 0xNNNN" for every label and EQU, in definition order.
std::string SymbolFileText(const RunState& state);

// A path as make reads it in a rule: blanks, '#' and '$' escaped.
std::string MakeEscaped(std::string_view path);

// "TARGETS: PREREQUISITES" and an empty rule for each prerequisite.
std::string DependencyRuleText(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites);

// A path of the run (relative ones are taken from the current folder, the run's) as shown
// to the user: relative to userFolder when below it, else absolute.
std::string PathShownFrom(const std::string& path, const std::filesystem::path& userFolder);

// The listing of a run made with RecordForTools set; file names shown from userFolder.
std::string ListingText(const RunState& state, const std::filesystem::path& userFolder);

// Writes the outputs the options ask for, after a run made with RecordForTools set whose
// OutputPath is the image's path (as WriteOutputs leaves it). Relative output names are
// taken from userFolder, the folder quillo-run was started from, and the make rule names
// its files from there; the relative paths in the run's records (INCBIN names) are taken
// from the current folder, which must still be the run's own. Each written file gets a line
// of the account on out; returns false (with messages on err) when one could not be written,
// or when the source could not be read (MainSourceLoaded false) and outputs were asked for.
bool WriteExtraOutputs(const RunState& state, const RunOptions& options, const std::filesystem::path& userFolder,
                       TextOut& out, TextOut& err);

// "  binary:" padded to the account's value column.
std::string AccountNameColumn(const std::string& name);
