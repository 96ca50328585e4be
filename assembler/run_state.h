// The assembler's run-wide state: one record per run, created by start-up and
// passed by reference to every operation that needs it. Nothing here is global.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "file_system.h"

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

// A table of a fixed number of entries. Its storage is reserved once, at its full
// size, and entries come into being as they are written, so that a run pays only
// for the entries it fills: an entry not yet written reads as empty (a blank string,
// 0). The reserved storage never moves, and nothing is stored past the last entry:
// callers check the capacity first, and a faulty index beyond it is given a spare
// entry instead of memory outside the table.
template <class T>
class FixedTable {
public:
    explicit FixedTable(int entries) : entries_(entries) { filled_.reserve(size()); }
    FixedTable(const FixedTable& other) : entries_(other.entries_)
    {
        filled_.reserve(size());
        filled_ = other.filled_;
    }
    FixedTable& operator=(const FixedTable& other)
    {
        entries_ = other.entries_;
        filled_.reserve(size());
        filled_ = other.filled_;
        return *this;
    }
    FixedTable(FixedTable&&) = default;
    FixedTable& operator=(FixedTable&&) = default;

    size_t size() const { return static_cast<size_t>(entries_); }

    T& operator[](size_t index)
    {
        if (index >= filled_.size()) {
            if (index >= size())
                return spare_ = T();
            filled_.resize(index + 1);
        }
        return filled_[index];
    }
    const T& operator[](size_t index) const { return index < filled_.size() ? filled_[index] : empty_; }

    // The entries from 0 up to the highest one written.
    typename std::vector<T>::const_iterator begin() const { return filled_.begin(); }
    typename std::vector<T>::const_iterator end() const { return filled_.end(); }

private:
    int entries_;
    std::vector<T> filled_;  // entries 0 .. highest written
    T spare_{};
    T empty_{};  // what an entry not yet written reads as
};

// The loaded source lines, numbered from 0, kept end to end in one block of text
// instead of one allocation each. Most lines have a blank label field: of those only
// the statement is kept, and a blank line takes no text at all. Views stay valid until
// the next line is stored; the loader stores each line once, and again only where an
// include file's first line takes the place of its INCLUDE line.
class SourceLineStore {
public:
    static constexpr size_t FieldWidth = 40;  // the label field, columns 1 to 40

    explicit SourceLineStore(int entries) : spans_(entries) {}

    size_t size() const { return spans_.size(); }

    // Columns 1 to 40 (fewer when the line is shorter).
    std::string_view LabelField(size_t index) const
    {
        const Span& span = spans_[index];
        return span.Length & StatementOnly ? BlankField : Stored(span).substr(0, FieldWidth);
    }

    // Column 41 to the end.
    std::string_view Statement(size_t index) const
    {
        const Span& span = spans_[index];
        std::string_view stored = Stored(span);
        return span.Length & StatementOnly ? stored : stored.substr(std::min(stored.size(), FieldWidth));
    }

    // True when the line is all blanks, or was never stored.
    bool IsBlank(size_t index) const { return (spans_[index].Length & ~StatementOnly) == 0; }

    // The whole line, label field and statement.
    std::string Line(size_t index) const
    {
        return std::string(LabelField(index)).append(Statement(index));
    }

    // Nothing is stored for an index beyond the capacity, nor past 2 GiB of text.
    void Store(size_t index, std::string_view line)
    {
        if (index >= size())
            return;
        uint32_t flag = 0;
        if (line.substr(0, FieldWidth) == BlankField) {
            line.remove_prefix(FieldWidth);
            flag = StatementOnly;
        }
        if (text_.size() + line.size() >= StatementOnly)
            return;
        spans_[index] = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(line.size()) | flag};
        text_.append(line);
    }

    // Room for bytes of text, so that the lines are stored without moving.
    void Reserve(size_t bytes) { text_.reserve(bytes); }

private:
    static constexpr uint32_t StatementOnly = 0x80000000u;  // in Length: the label field is blank
    static constexpr std::string_view BlankField = "                                        ";  // 40 blanks
    struct Span {
        uint32_t Offset = 0;
        uint32_t Length = 0;  // with StatementOnly
    };

    std::string_view Stored(const Span& span) const
    {
        return std::string_view(text_).substr(span.Offset, span.Length & ~StatementOnly);
    }

    FixedTable<Span> spans_;
    std::string text_;  // the lines stored, one after the other
};

// A table of texts kept end to end in one block instead of one allocation each, for
// the long lists of short lines. Room for TextBytesPerEntry bytes an entry is reserved
// at the start and taken only as it is used. An entry not yet written reads as empty;
// an entry written again leaves its old text unused.
class TextTable {
public:
    static constexpr size_t TextBytesPerEntry = 40;

    explicit TextTable(int entries) : spans_(entries) { text_.reserve(size() * TextBytesPerEntry); }

    size_t size() const { return spans_.size(); }

    std::string_view operator[](size_t index) const
    {
        const Span& span = spans_[index];
        return std::string_view(text_).substr(span.Offset, span.Length);
    }

    // Stores first followed by second. Nothing is stored for an index beyond the
    // capacity, nor past 4 GiB of text.
    void Store(size_t index, std::string_view first, std::string_view second = {})
    {
        size_t length = first.size() + second.size();
        if (index >= size() || text_.size() + length > UINT32_MAX)
            return;
        spans_[index] = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(length)};
        text_.append(first).append(second);
    }

private:
    struct Span {
        uint32_t Offset = 0;
        uint32_t Length = 0;
    };
    FixedTable<Span> spans_;
    std::string text_;  // the texts stored, one after the other
};

// A list numbered from 1: Count is the number of the last filled entry.
template <class Table>
struct NumberedTable {
    Table Entries;  // entry 0 is never filled
    int Count = 0;  // filled entries, 1..Count

    explicit NumberedTable(int entries) : Entries(entries) {}
    int Capacity() const { return static_cast<int>(Entries.size()) - 1; }
    bool IsFull() const { return Count >= Capacity(); }
};
template <class T>
using NumberedList = NumberedTable<FixedTable<T>>;

// FNV-1a, folded, for the hash slots of the tables: their keys are short texts, for
// which this is cheaper than the library's hash.
inline size_t HashText(std::string_view text)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return static_cast<size_t>(hash ^ (hash >> 29));
}

// The 1792 instruction templates with their lengths, rows 1..1792.
struct InstructionTable {
    std::vector<std::string> Templates = std::vector<std::string>(InstructionTableEntries);
    std::vector<int> Lengths = std::vector<int>(InstructionTableEntries);
    // Rows placed by the hash of their templates, open addressing over RowSlotCount
    // slots; only the first row of a repeated template is placed, 0 marks a free slot.
    // Built once at start-up.
    static constexpr size_t RowSlotCount = 4096;
    std::vector<int16_t> RowSlots;
};

// Label names and values, parallel, numbered from 1 in definition order.
struct LabelTable {
    FixedTable<std::string> Names{LabelTableEntries};
    FixedTable<int32_t> Values{LabelTableEntries};
    int Count = 0;
    // Entry numbers placed by the hash of their names, open addressing over at least
    // twice as many slots as there are entries (a power of two, at most twice the
    // capacity); 0 marks a free slot. Allocated with the first label, emptied with the table.
    std::vector<int32_t> Slots;
};

// Where one loaded line came from; filled only when RecordForTools is set.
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
    // Where the run reads its sources and INCBIN files and writes its outputs; start-up
    // leaves the disk, the fuzz target and the tools may give files held in memory.
    FileSystem* Files = &RealFiles();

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
    // Takes the plain ordered searches and none of the shortcuts, which must give the
    // same results: the equivalence test runs a source both ways and compares.
    bool UseReferencePaths = false;

    // Loading
    SourceLineStore SourceLines{SourceLinesEntries};
    int SourceLineCount = 0;  // lines loaded (n)
    bool MainSourceLoaded = false;  // the main source could be opened and read
    NumberedList<std::string> IncludedNames{IncludedNamesEntries};
    std::string IncludesText;  // the included base names joined by ","

    // Records for the tools that hold the assembler in process (quillo-run, the language
    // server). Kept only when RecordForTools is set; none of them changes an output.
    bool RecordForTools = false;
    std::vector<LineOrigin> LineOrigins;  // parallel to SourceLines
    std::vector<OriginFile> OriginFiles;  // entry 0 the main file, then each include as opened
    std::vector<std::string> RawLines;    // each loaded line as read, parallel to SourceLines
    std::vector<LineCode> LineCodes;      // parallel to SourceLines, filled in pass 2
    std::vector<std::string> IncbinFiles; // the paths INCBIN read or looked for, each once
    std::vector<Diagnostic> Diagnostics;  // in source order once the run has ended

    // Normaliser state kept across lines
    std::string LastGlobalLabel;

    // Encoder state kept across lines and passes
    int CondState = 0;  // 0 none, 1 first branch of COND, 2 ELSE branch (suppressed)
    std::string StatementBuffer;  // the statement being assembled, one buffer for every line

    // Code and tables
    std::vector<uint8_t> CodeBuffer = std::vector<uint8_t>(CodeBufferEntries);
    InstructionTable Instructions;
    LabelTable Labels;
    NumberedList<std::string> StructureTable{StructureTableEntries};

    // Records
    NumberedList<std::string> SummaryList{SummaryListEntries};
    NumberedList<std::string> ErrorList{ErrorListEntries};
    NumberedList<std::string> WarningList{WarningListEntries};
    NumberedTable<TextTable> ListingList{ListingListEntries};
    FixedTable<int32_t> ListingLineNumbers{ListingLineNumbersEntries};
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
