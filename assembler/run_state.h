// The assembler's run-wide state: one record per run, created by start-up and
// passed by reference to every operation that needs it. Nothing here is global.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Number of entries of each table. Lists numbered from 1 leave entry 0 unused,
// so they hold one entry less than their size.
inline constexpr int IncludeStackEntries = 129;  // main file + 128 nested includes
inline constexpr int IncludedNamesEntries = 2048;
inline constexpr int SourceLinesEntries = 131072;  // filled from 0
inline constexpr int CodeBufferEntries = 65792;    // filled from 0; 256 spare past 65535
inline constexpr int InstructionTableEntries = 2048;
inline constexpr int InstructionRowCount = 1792;
inline constexpr int StructureTableEntries = 1024;
inline constexpr int LabelTableEntries = 65536;
inline constexpr int ErrorListEntries = 65536;
inline constexpr int WarningListEntries = 65536;
inline constexpr int SummaryListEntries = 65536;
inline constexpr int ListingListEntries = 76636;
inline constexpr int ListingLineNumbersEntries = 131072;

// The address that means "no ORG has set the origin yet".
inline constexpr int32_t DefaultOriginAddress = 0x7AE9;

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

// A list numbered from 1: Count is the number of the last filled entry.
template <class T>
struct NumberedList {
    std::vector<T> Entries;  // entry 0 is never filled
    int Count = 0;           // filled entries, 1..Count

    explicit NumberedList(int entries) : Entries(entries) {}
    int Capacity() const { return static_cast<int>(Entries.size()) - 1; }
    bool IsFull() const { return Count >= Capacity(); }
};

// Hash that lets an unordered_map<std::string, ...> be searched with a string_view.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextIndex = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;

// The 1792 instruction templates with their lengths, rows 1..1792.
struct InstructionTable {
    std::vector<std::string> Templates = std::vector<std::string>(InstructionTableEntries);
    std::vector<int> Lengths = std::vector<int>(InstructionTableEntries);
    TextIndex FirstRowOf;  // template -> first row holding it, built once at start-up
};

// Label names and values, parallel, numbered from 1 in definition order.
struct LabelTable {
    std::vector<std::string> Names = std::vector<std::string>(LabelTableEntries);
    std::vector<int32_t> Values = std::vector<int32_t>(LabelTableEntries);
    int Count = 0;
    TextIndex EntryOf;  // name -> entry; names are unique
};

// Where one loaded line came from; filled only when RecordLineOrigins is set.
struct LineOrigin {
    int File = 0;  // index into OriginFiles
    int Line = 0;  // 1-based line number in that file
};
struct OriginFile {
    std::string Path;         // the path as it was opened
    int IncludedFromFile = -1;  // index into OriginFiles, -1 for the main file
    int IncludedFromLine = 0;   // 1-based line of the INCLUDE in that file
};

/// Global state of a single assembler run.
struct RunState {
    // Names
    std::string SourceFile;       // the command-line value without its prefix
    std::string OutputPath;       // folder + stem + ".bin"; the image writer replaces the extension
    std::string OutputExtension;  // extension of the image, ".kqt" once loading begins
    std::string ProgramName = "QUILLO";  // set by TITLE; written into the image header
    std::string CpuName = "Z80";         // set by the processor directives; shown in the report

    // Counters and flags of the passes
    int32_t Pass = 0;             // 0 while loading, then 1 and 2
    int32_t LineIndex = 0;        // SourceLines index of the line being assembled
    int32_t LocationCounter = 0;  // Z80 address of the next byte
    int32_t CodeIndex = 0;        // next write position in CodeBuffer
    int32_t EmittedSize = 0;      // bytes emitted in the current pass
    int32_t OpcodeCount = 0;      // instruction statements found in the current pass
    int32_t OriginAddress = DefaultOriginAddress;
    bool OriginSeen = false;
    int32_t EntryAddress = -1;
    int32_t FirstErrorLine = -1;
    bool NoErrorFlag = false;
    bool NoLogFlag = false;
    int64_t StartTime = 0;        // milliseconds, taken when loading begins
    int32_t FirstOperand = 0;     // value of the first operand expression just encoded
    int32_t SecondOperand = -1;   // value of the second one, -1 when there is none
    int32_t PadSize = 0;          // block size of the image, 0 for no padding
    int32_t CodeChecksum = 0;     // additive checksum of CodeBuffer[0..65535]

    // Loading
    std::vector<std::string> SourceLines = std::vector<std::string>(SourceLinesEntries);
    int SourceLineCount = 0;  // lines loaded (n)
    bool MainSourceLoaded = false;  // the main source could be opened and read
    NumberedList<std::string> IncludedNames{IncludedNamesEntries};
    std::string IncludesText;  // the included base names joined by ","
    bool RecordLineOrigins = false;  // set by tools that map line numbers back to files
    std::vector<LineOrigin> LineOrigins;  // parallel to SourceLines when recorded
    std::vector<OriginFile> OriginFiles;

    // Normaliser state kept across lines
    std::string LastGlobalLabel;

    // Encoder state kept across lines and passes
    int CondState = 0;  // 0 none, 1 first branch of COND, 2 ELSE branch (suppressed)

    // Code and tables
    std::vector<uint8_t> CodeBuffer = std::vector<uint8_t>(CodeBufferEntries);
    InstructionTable Instructions;
    LabelTable Labels;
    NumberedList<std::string> StructureTable{StructureTableEntries};

    // Records
    NumberedList<std::string> SummaryList{SummaryListEntries};
    NumberedList<std::string> ErrorList{ErrorListEntries};
    NumberedList<std::string> WarningList{WarningListEntries};
    NumberedList<std::string> ListingList{ListingListEntries};
    std::vector<int32_t> ListingLineNumbers = std::vector<int32_t>(ListingLineNumbersEntries);
    std::unordered_set<std::string> ReportedCapacityErrors;  // one record per full table
};

// Stores the low 8 bits of value at CodeBuffer[index]; an index outside the
// buffer records the capacity error instead. Counters are not touched.
void StoreCodeByte(RunState& state, int32_t index, int32_t value);

// Adds count to CodeIndex, LocationCounter and EmittedSize. Like every sum of the run they
// wrap round modulo 2^32 instead of overflowing: a source can reserve gigabytes in all.
void AdvanceCounters(RunState& state, int64_t count);

// Stores a byte at CodeIndex and advances CodeIndex, LocationCounter and EmittedSize.
void EmitByte(RunState& state, int32_t value);
