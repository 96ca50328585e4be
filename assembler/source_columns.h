// Where the characters of a normalised statement stand in the line as written, so that a
// message can point at the token the user typed: normalisation drops the label and the
// comment, collapses blanks and turns 'x' literals into two hex digits.
#pragma once

#include <string_view>
#include <vector>

// A span of a line as written: 1-based first column and width in characters.
struct ColumnSpan {
    int Column = 0;  // 0 when the span could not be placed
    int Length = 0;
};

// For each character of the statement that normalisation makes of line, the 1-based
// columns of line it came from (first and last: a 'x' literal's two digits both cover its
// three characters).
struct StatementColumnMap {
    std::vector<int> First;
    std::vector<int> Last;
};
// Fills map for line, reusing the room it already has: a caller that places many spans
// maps each line once and allocates only for its longest.
void MapStatementColumns(std::string_view line, StatementColumnMap& map);

// The columns under characters [offset, offset + length) of the statement that map was
// made for; a span past the statement's end is placed just after its last character.
ColumnSpan SpanInStatement(const StatementColumnMap& map, size_t offset, size_t length);

// The label as written before its colon (leading blanks left out); Column 0 when the line
// has no label.
ColumnSpan LabelSpan(std::string_view line);
