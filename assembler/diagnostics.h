// Diagnostics as data: what the tools that hold the assembler in process (quillo-run,
// the language server) show of a run. They sit beside the report's text records and
// never change the report or the image.
#pragma once

#include <algorithm>


#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class Severity {
    Error,    // a fatal error of the report ("Syntax Error", "File X Not Found", ...)
    Warning,  // a trap of the dialect, or a duplicate definition
};

// A further place or hint attached to a diagnostic: the other definition, a suggestion.
struct DiagnosticNote {
    int32_t Line = -1;   // SourceLines index it points at; -1 when it points at no line
    int Column = 0;      // 1-based column in that line as written; 0 when it points at no token
    int Length = 0;      // characters of the token from Column
    std::string Message;
    // A place that is no loaded line (an INCLUDE line gives way to its file's lines):
    // an OriginFiles index and a 1-based line of that file; -1 when Line says it all.
    int OriginFile = -1;
    int FileLine = 0;
};

// A replacement in a line as written: what a fix changes.
struct TextEdit {
    int32_t Line = -1;    // SourceLines index
    int Column = 1;       // 1-based column in the line as written
    int Length = 0;       // characters replaced; 0 inserts before Column
    std::string NewText;
};

// What to write instead, as edits that a person (or an editor's quick fix) can apply; the
// diagnostic is gone once they are.
struct DiagnosticFix {
    std::string Title;  // "Write (IX+0FFH)"
    std::vector<TextEdit> Edits;
};

struct Diagnostic {
    Severity Level = Severity::Error;
    int32_t Line = -1;    // SourceLines index; -1 when the run as a whole is meant
    int Column = 0;       // 1-based column of the offending token in the line as written; 0 unknown
    int Length = 0;       // its width in characters, for the "~~~" under it (1 at least with a column)
    std::string Message;  // errors keep the report's own message; warnings say what was read
    std::string Detail;   // what is wrong and what to write instead; may be empty
    std::vector<DiagnosticNote> Notes;
    bool Suppressed = false;  // a fatal error that NOERROR kept out of the report, shown as a warning
    std::string Class;        // a warning's class ("name-as-number"), its handle in -W options and
                              // quillo-ignore(...); empty for the report's own errors
    std::vector<DiagnosticFix> Fixes;
};

// Where a line's bytes went in pass 2, and the row of the table its statement was found at.
// Eight bytes a line: the fields are packed in two words of one type each, which every
// compiler lays out alike.
struct LineCode {
    static constexpr uint32_t MostSize = 0xFFFF;  // a line of more bytes (past the 64 KiB a run may hold) shows this many

    // LocationCounter when pass 2 reached the line, before its bytes: the counter is
    // reduced to 16 bits at the end of every line, so it always fits.
    uint32_t Address : 16 = 0;
    uint32_t Size : 16 = 0;       // bytes the line moved the counters by (a DEFS reserves without storing)
    uint32_t CodeIndex : 17 = 0;  // CodeBuffer position of its first byte (the buffer holds 65792)
    uint32_t Row : 11 = 0;        // the instruction table row the line emitted; 0 for any other line
    uint32_t Reserved : 1 = 0;    // the bytes were reserved by DEFS, not stored
};
static_assert(sizeof(LineCode) == 8);

// What the evaluator read of an expression, beside its value: an optionally negated term,
// then at most one operator with its one-digit offset. Offsets count in the text as the
// statement holds it, which is cut at its first ",".
struct ExpressionReading {
    static constexpr uint32_t NoOperator = UINT32_MAX;

    enum class TermForm : uint8_t {
        Empty,            // nothing to read: the value is 0
        Label,            // a defined label or EQU name
        Number,           // hexadecimal digits (an "H" after them, a "$" or "#" before them)
        Binary,           // "%" and digits
        LocationCounter,  // "$"
        Name,             // no label and no number: read as hexadecimal digits, other letters counting 0
    };

    uint32_t Length = 0;                 // characters read, up to the first ","
    uint32_t TermLength = 0;             // trailing "#" left out
    uint32_t OperatorAt = NoOperator;    // the last "+" or "-" after the term's start
    int32_t LabelEntry = 0;              // the label table entry of the term, 0 for none
    uint8_t TermStart = 0;               // 1 after a leading "-", else 0
    TermForm Form = TermForm::Empty;
    bool Cut = false;     // a number with more digits beyond its leading zeros than count (4, 16 in binary)
    bool Quoted = false;  // holds a double quote, which makes no character code

    bool Negated() const { return TermStart == 1; }
    bool HasOperator() const { return OperatorAt != NoOperator; }
};

// An expression that a pass evaluated, where it stands in the statement field of its line
// (column 41 on) and what it was read as. Pass 2 keeps them all; pass 1 keeps those whose
// term was a name that was no label yet, for the definitions that pass 1 fixes (EQU, DEFS, ORG).
struct OperandRecord {
    int32_t Line = 0;
    uint32_t Offset = 0;   // in the statement field
    int32_t Value = 0;
    ExpressionReading Reading;
    uint8_t Pass = 0;
    bool Located = false;  // the text was found in the statement field as it was evaluated
};

// What the passes record for a line on average, for the records' arena to expect: a
// LineCode for every other line (the rest are blank or comments), and about 10 bytes of
// operands and definitions.
constexpr size_t PassRecordBytesPerLine = sizeof(LineCode) / 2 + 10;
// What pass 2 is as good as sure to take a line: a LineCode for every third line, and an
// operand in ten lines (a source of mostly comments and blank lines has about one in six).
constexpr size_t PassRecordBytesSurePerLine = sizeof(LineCode) / 3 + sizeof(OperandRecord) / 10;

// A label or EQU name defined by a line in pass 1, duplicates included.
struct LabelDefinition {
    int32_t Line = 0;   // SourceLines index
    int32_t Entry = 0;  // LabelTable entry
    int32_t Value = 0;  // the value this definition gave it
};

// A statement that matched no template in pass 2, as the encoder left it.
struct UnmatchedStatement {
    int32_t Line = 0;
    std::string Encoded;
};

// An INCLUDE line that loading passed over: its base name was taken already.
struct IncludePassedOver {
    int32_t Line = 0;             // SourceLines index of the INCLUDE line, which stays
    std::string Name;             // as written
    std::string TakenAs;          // the name under which the base name was taken
    std::string Path;             // the file that this name would have opened
    std::string TakenPath;        // the file taken
    int TakenInFile = -1;         // OriginFiles index and 1-based line of the INCLUDE that took it
    int TakenAtLine = 0;
};
