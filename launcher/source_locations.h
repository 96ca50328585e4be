// Mapping the line numbers of a report, which count over the include-expanded source,
// back to the real files and lines, by loading the source as the assembler does.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run_state.h"

// Column, from 1, of the first character of the statement in a line as written: after any
// label and its colon and the blanks; a tab counts as one column. 0 when there is none.
int StatementColumn(std::string_view line);

struct IncludeSite {
    std::string File;  // real path of the including file
    int Line = 0;      // 1-based line of its INCLUDE
};

struct SourceLocation {
    bool Known = false;  // false for a line number beyond the loaded lines
    std::string File;    // real path of the file that holds the line
    int Line = 0;        // 1-based
    std::string Text;    // the line as written, without its line end
    int Column = 0;      // StatementColumn of Text
    std::vector<IncludeSite> IncludedFrom;  // the including files, innermost first
};

// The lines of each file read so far, by real path, so that each is read once.
using SourceFileLines = std::map<std::string, std::vector<std::string>>;

// The run state of a source loaded with RecordForTools set, ready for LocateLine.
void LoadSourceWithOrigins(RunState& state);

// Where line lineIndex of the loaded source came from.
SourceLocation LocateLine(const RunState& state, int lineIndex, SourceFileLines& files);
