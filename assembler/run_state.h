// The assembler's run-wide state: one record per run, created by start-up and
// passed by reference to every operation that needs it. Nothing here is global.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "capacities.h"
#include "diagnostics.h"
#include "file_system.h"
#include "line_codes.h"
#include "scanned_line.h"
#include "tables.h"

// An instruction line as pass 1 read it, for pass 2, which reads the same text: its
// template row, and where its operand scan found its expressions (of which only the first
// two are evaluated) in the statement, its half index registers renamed. Or a one-word
// equate, which leaves pass 2 nothing to do.
struct InstructionForm {
    static constexpr uint32_t MostOffset = 0xFFFF;  // longer statements are read again

    int32_t Line = 0;
    uint16_t Row = 0;
    uint8_t Expressions = 0;  // replaced by "%X"; each one makes a relative jump's displacement again
    bool RelativeJump = false;
    bool Halves = false;      // the statement names half index registers
    bool Equate = false;      // NAME EQU expression, which only pass 1 defines: no instruction, no row
    uint16_t Offsets[2] = {0, 0};
    uint16_t Lengths[2] = {0, 0};
};

struct RunState;

// Loading that goes on beside pass 1 (source_loading.h). What loading does besides storing
// lines (its errors, the include list) waits until Finish, which waits for the loading to
// end and then does it, as if the loading had ended before the passes began. The records
// call it before anything else writes the report's lists, so they come in the same order.
class LoadingBesidePasses {
public:
    virtual void Finish(RunState& state) = 0;

protected:
    ~LoadingBesidePasses() = default;
};

// The address that means "no ORG has set the origin yet".
inline constexpr int32_t DefaultOriginAddress = 0x7AE9;

// The 1792 instruction templates with their lengths, rows 1..1792 of InstructionTableEntries.
// The same for every run: built once, on first use, and only viewed from each run's state;
// empty until LoadInstructionTable points them at it.
struct InstructionTable {
    std::span<const std::string> Templates;
    std::span<const int> Lengths;
    // Rows placed by the hash of their templates, open addressing over RowSlotCount
    // slots; only the first row of a repeated template is placed, 0 marks a free slot.
    static constexpr size_t RowSlotCount = 4096;
    std::span<const int16_t> RowSlots;
};

// Label names and values, parallel, numbered from 1 in definition order.
struct LabelTable {
    FixedTable<std::string> Names{LabelTableEntries};
    FixedTable<int32_t> Values{LabelTableEntries};
    int Count = 0;
    // Entry numbers placed by the hash of their names, each with more bits of that hash
    // above it, open addressing over at least twice as many slots as there are entries (a
    // power of two, at most twice the capacity); 0 marks a free slot. Allocated with the
    // first label, emptied with the table; room for them is reserved once from the source's
    // length (ReserveLabelSlots).
    LargeVector<int32_t> Slots;
    size_t SlotsAtStart = 0;  // slots taken with the first label: enough for every line to define one
};

struct OriginFile {
    std::string Path;         // the path as it was opened
    int IncludedFromFile = -1;  // index into OriginFiles, -1 for the main file
    int IncludedFromLine = 0;   // 1-based line of the INCLUDE in that file
    std::string IncludeLine;  // that INCLUDE line as written: its file's first line takes its place
    std::vector<LineToken> IncludeLineTokens;  // and its tokens
};

// The summary of a run as fields, set as the run learns them; the report writes each of
// them once as a "[KEY]=value" line, and the tools read the fields.
struct RunSummary {
    std::string File;                  // [FILE]: the main source's base name
    std::string Includes;              // [INCLUDES]: the include base names joined by ","; empty for none
    std::string Cpu;                   // [CPU]
    std::string Elapsed;               // [ELAPSED]: seconds, as the report writes them
    std::optional<int32_t> Origin;     // [ORG], when an ORG was seen
    std::optional<int32_t> Entry;      // [ENTRY], when an ENTRY was seen
    std::optional<int32_t> ErrorLine;  // [ERRORLINE]: the first error's line, when there is one
    std::string ErrorLineText;         //   and its text from the label field's last column
    int32_t FatalErrors = 0;           // [FATALERRORS], shown when not 0
    int32_t Warnings = 0;              // [WARNINGS], shown when not 0
    // Shown only for a run without fatal errors, each when not 0.
    int32_t Size = 0;                  // [SIZE]: bytes emitted
    int32_t Opcodes = 0;               // [OPCODES]
    int32_t Labels = 0;                // [LABELS]
    int32_t Structures = 0;            // [STRUCTURES]
    std::optional<int32_t> Checksum;   // [16ADDCHECKSUM], shown with opcodes
};

// The state of one assembler run. Each field says what it holds and, after "<-", the
// modules that set it; every other module only reads it. Tables hold their capacity
// from capacities.h and cost only the entries a run writes.
struct RunState {
    // --- Settings of the run, set before it and only read by it: the loading, which may go
    //     on on a thread of its own, reads them line by line, so they share no cache line
    //     with what the passes write.
    alignas(64) bool RecordForTools = false;  // keep the records for the tools below <- the tools, before the run
    bool UseReferencePaths = false;       // take the plain ordered searches, none of the shortcuts (which must give the same results; the equivalence test compares) <- tests
    size_t LoadBesideFrom = size_t{256} << 10;  // a main source of this many bytes is loaded beside pass 1 <- tests

    // --- Files and names
    alignas(64)
    FileSystem* Files = &RealFiles();     // where sources and INCBIN files are read and outputs written <- start-up's caller (the disk by default; memory for the fuzz target and the tools)
    std::string SourceFile;               // the command-line value without its "@" or "#" <- startup
    std::string OutputPath;               // folder + stem + ".bin"; the image writer puts the extension in <- startup, cassette_image
    std::string OutputExtension;          // the image's extension, ".kqt" once loading begins <- source_loading, data_directives (WRITEAS)
    std::string ProgramName = "QUILLO";   // the name in the image header <- normalise (TITLE)
    std::string CpuName = "Z80";          // shown in the report <- normalise (processor directives)

    // --- Counters and flags of the passes
    int32_t Pass = 0;                     // 0 while loading, then 1 and 2 <- pass_driver
    int32_t LineIndex = 0;                // SourceLines index of the line being assembled <- pass_driver
    int32_t LocationCounter = 0;          // Z80 address of the next byte <- pass_driver, code_buffer (AdvanceCounters)
    int32_t CodeIndex = 0;                // next write position in CodeBuffer <- pass_driver, code_buffer
    int32_t EmittedSize = 0;              // bytes emitted in the current pass <- pass_driver, code_buffer
    int32_t OpcodeCount = 0;              // instruction statements found in the current pass <- pass_driver
    int32_t OriginAddress = DefaultOriginAddress;  // the first ORG's address <- pass_driver
    bool OriginSeen = false;              // an ORG has set OriginAddress <- pass_driver
    int32_t EntryAddress = -1;            // the ENTRY address, -1 without one <- pass_driver
    int32_t FirstErrorLine = -1;          // SourceLines index of the first error, -1 without one <- records, pass_driver
    bool NoErrorFlag = false;             // NOERROR seen: no more errors are recorded <- pass_driver
    bool NoLogFlag = false;               // NOLOG seen <- pass_driver
    int64_t StartTime = 0;                // milliseconds when loading began, for the elapsed time <- source_loading
    int32_t FirstOperand = 0;             // value of the first operand expression just encoded <- encoder
    int32_t SecondOperand = -1;           // value of the second one, -1 when there is none <- encoder, pass_driver
    bool HasSecondOperand = false;        // there was a second one: it may be worth -1 too <- encoder
    int32_t PadSize = 0;                  // block size of the image, 0 for no padding <- data_directives (PAD)
    int32_t CodeChecksum = 0;             // additive checksum of CodeBuffer[0..65535] <- cassette_image

    // --- Loading: written by the loading, which may go on beside pass 1 (LoadingBeside)
    alignas(64) RecordArena Records;      // the memory of SourceLines and of the tools' records below <- source_loading (Expect), startup
    SourceLineStore SourceLines{Records, SourceLinesEntries};  // the normalised lines, from 0 <- source_loading
    LoadingBesidePasses* LoadingBeside = nullptr;  // loading not yet finished, while pass 1 runs behind it <- startup, source_loading
    std::string LastGlobalLabel;          // the label that local labels belong to <- normalise
    alignas(64) int SourceLineCount = 0;  // lines loaded; while loading goes on beside pass 1, the lines pass 1 knows are loaded <- source_loading, pass_driver
    bool MainSourceLoaded = false;        // the main source could be opened and read <- source_loading
    NumberedList<std::string> IncludedNames{IncludedNamesEntries};  // include base names, each once, as first named <- source_loading
    std::string IncludesText;             // the same names joined by "," <- source_loading

    // --- Records for the tools that hold the assembler in process (quillo-run, the language
    //     server); kept only when RecordForTools is set, and none of them changes an output
    std::vector<OriginFile> OriginFiles;  // entry 0 the main file, then each include as opened <- source_loading
    alignas(64) RawLineStore RawLines{Records};  // each loaded line as read, its tokens and where it came from, parallel to SourceLines <- source_loading
    alignas(64) LineCodeStore LineCodes{Records};  // where each line's bytes went, for every line of SourceLines <- pass_driver (pass 2)
    std::vector<std::string> IncbinFiles; // the paths INCBIN read or looked for, each once <- data_directives
    std::vector<Diagnostic> Diagnostics;  // errors and warnings as data; the guard explains them and puts them in source order <- records, the guard
    RecordList<OperandRecord, 11> Operands{Records};  // the expressions the passes evaluated, with what each was read as <- expressions
    std::vector<UnmatchedStatement> UnmatchedStatements;  // pass 2: statements that matched no template <- pass_driver
    std::vector<IncludePassedOver> IncludesPassedOver;    // INCLUDE lines whose base name was taken already <- source_loading
    RecordList<LabelDefinition, 12> LabelDefinitions{Records};  // every definition of a label or EQU name, in pass 1's order <- symbols
    std::vector<std::pair<std::string, int32_t>> StructureLines;  // each structure and the line that named it first <- symbols

    // --- Kept across lines and passes
    int CondState = 0;                    // 0 no COND, 1 in its first branch, 2 in its ELSE branch (suppressed) <- encoder
    std::string StatementBuffer;          // the statement being assembled, one buffer for every line <- pass_driver
    LargeVector<InstructionForm> InstructionForms;  // pass 1's instruction lines in order, read by pass 2 instead of scanning again; room for one a line <- pass_driver, startup
    size_t NextInstructionForm = 0;       // the first of them that pass 2 has not reached <- pass_driver

    // --- Code and tables
    ZeroedBytes CodeBuffer{CodeBufferEntries};  // the code, by CodeIndex; reads 0 where nothing was stored <- code_buffer (StoreCodeByte)
    InstructionTable Instructions;        // the instruction templates <- instruction_table (LoadInstructionTable, at start-up)
    LabelTable Labels;                    // labels and equates with their values <- symbols, pass_driver (empties it)
    NumberedList<std::string> StructureTable{StructureTableEntries};  // structure names <- symbols

    // --- Records of the report
    RunSummary Summary;                   // the summary as fields <- source_loading, report
    NumberedList<std::string> SummaryList{SummaryListEntries};  // "[KEY]=value" lines, made from Summary <- records, report
    NumberedList<std::string> ErrorList{ErrorListEntries};      // fatal errors, line number first <- records
    NumberedList<std::string> WarningList{WarningListEntries};  // warnings, line number first <- records
    NumberedTable<TextTable> ListingList{ListingListEntries};   // the listing's lines <- records
    FixedTable<int32_t> ListingLineNumbers{ListingLineNumbersEntries};  // SourceLines index of each listing line <- records
    std::unordered_set<std::string> ReportedCapacityErrors;  // the capacity messages recorded, one per full table <- records
};
