// Diagnostics as data: what the tools that hold the assembler in process (quillo-run,
// the language server) show of a run. They sit beside the report's text records and
// never change the report or the image.
#pragma once

#include <cstdint>
#include <string>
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
};

struct Diagnostic {
    Severity Level = Severity::Error;
    int32_t Line = -1;    // SourceLines index; -1 when the run as a whole is meant
    int Column = 0;       // 1-based column of the offending token in the line as written; 0 unknown
    int Length = 0;       // its width in characters, for the "~~~" under it (1 at least with a column)
    std::string Message;  // errors keep the report's own message; warnings say what was read
    std::string Detail;   // what is wrong and what to write instead; may be empty
    std::vector<DiagnosticNote> Notes;
};

// Where a line's bytes went in pass 2.
struct LineCode {
    int32_t Address = 0;    // LocationCounter when pass 2 reached the line, before its bytes
    int32_t CodeIndex = 0;  // CodeBuffer position of its first byte
    int32_t Size = 0;       // bytes the line moved the counters by (a DEFS reserves without storing)
    bool Reserved = false;  // the bytes were reserved by DEFS, not stored
};
