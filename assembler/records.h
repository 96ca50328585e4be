// Summary, error, warning and listing records, and the listing line layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run_state.h"

void AddSummaryLine(RunState& state, std::string_view text);

// Kept only while loading (Pass 0) and in pass 2, and never after NOERROR.
void AddError(RunState& state, int32_t line, std::string_view message);

void AddWarning(RunState& state, int32_t line, std::string_view message);

// Appends a diagnostic for the tools when RecordForTools is set; the report never sees it.
inline constexpr size_t MostDiagnostics = 65536;
void AddDiagnostic(RunState& state, Severity level, int32_t line, std::string_view message,
                   std::string_view detail);

// Keeps an expression that the line being assembled evaluated (RecordForTools set): pass 2
// keeps every one, pass 1 those whose term is a name that is no label yet. text is the
// expression as evaluated, a view into the line's statement field or into StatementBuffer.
void RecordOperand(RunState& state, std::string_view text, int32_t value, const ExpressionReading& reading);

// Appends text to ListingList and LineIndex to ListingLineNumbers.
void AddListingLine(RunState& state, std::string_view text);

// Appends the listing line of LineIndex: the prefix (the line number padded to 6, four hex
// digits of address, two blanks, each byte as two hex digits and a blank, padded or cut to
// 24), then text.
void AddListingLineFor(RunState& state, int32_t address, const uint8_t* bytes, int byteCount, std::string_view text);

// A table ran full: records message once per run, whatever the pass and NOERROR.
void AddCapacityError(RunState& state, int32_t line, std::string_view message);

// True once AddCapacityError has recorded message.
bool IsCapacityErrorReported(const RunState& state, std::string_view message);

// "12    8000  ": the line number padded to 6, four hex digits, two blanks.
std::string ListingPrefix(int32_t line, int32_t address);

// The ORG kind: the line number padded to 24, then text.
std::string OrgListingLine(int32_t line, std::string_view text);
