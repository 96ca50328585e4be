// The capacity of each table of the run state, and the message that its overflow records.
#pragma once

// Number of entries of each table. Lists numbered from 1 leave entry 0 unused,
// so they hold one entry less than their size.
inline constexpr int IncludeStackEntries = 129;  // main file + 128 nested includes
inline constexpr int IncludedNamesEntries = 2048;
inline constexpr int SourceLinesEntries = 131072;  // filled from 0
inline constexpr int CodeBufferEntries = 65792;    // filled from 0; 256 spare past 65535
inline constexpr int CodeBytesMost = 65536;        // the code of one run: an image holds no more
inline constexpr int InstructionTableEntries = 2048;
inline constexpr int InstructionRowCount = 1792;
inline constexpr int StructureTableEntries = 1024;
inline constexpr int LabelTableEntries = 65536;
inline constexpr int ErrorListEntries = 65536;
inline constexpr int WarningListEntries = 65536;
inline constexpr int SummaryListEntries = 65536;
inline constexpr int ListingListEntries = 76636;
inline constexpr int ListingLineNumbersEntries = 131072;

// Messages of the capacity conditions: a full table is never written past;
// the first overflow of each table records one of these as a fatal error.
inline constexpr const char* TooManySourceLines = "Too Many Source Lines";
inline constexpr const char* TooManyNestedIncludes = "Too Many Nested Includes";
inline constexpr const char* TooManyIncludeNames = "Too Many Include Names";
inline constexpr const char* TooManyLabels = "Too Many Labels";
inline constexpr const char* TooManyStructures = "Too Many Structures";
inline constexpr const char* TooManyWarnings = "Too Many Warnings";
inline constexpr const char* TooManySummaryLines = "Too Many Summary Lines";
inline constexpr const char* TooManyListingLines = "Too Many Listing Lines";
inline constexpr const char* CodeBufferOverflow = "Code Buffer Overflow";
