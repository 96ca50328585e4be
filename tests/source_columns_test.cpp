// Spans of a statement placed back on the line as written: the columns worked out by hand
// from how a line is normalised (label and comment dropped, blanks collapsed, 'x' literals
// turned into two hex digits, a colon never kept).
#include <gtest/gtest.h>

#include <string_view>

#include "source_columns.h"

namespace {

struct SpanCase {
    std::string_view Line;
    size_t Offset;
    size_t Length;
    int Column;
    int Width;
};

// "LOOP:  LD   A,( IX+5 )  ; c" reads as the statement "LD A,(IX+5 )": the blank after
// the label and those after ',' and '(' are dropped, the one before ')' is kept.
constexpr std::string_view Indexed = "LOOP:  LD   A,( IX+5 )  ; c";

const SpanCase Cases[] = {
    {Indexed, 0, 2, 8, 2},                    // LD
    {Indexed, 3, 1, 13, 1},                   // A
    {Indexed, 6, 2, 17, 2},                   // IX, behind the dropped blank
    {Indexed, 5, 7, 15, 8},                   // (IX+5 ) up to the closing parenthesis
    {Indexed, 5, 40, 15, 8},                  // a span past the end stops at the last character
    {Indexed, 9, 0, 20, 1},                   // an empty span still covers one character
    {Indexed, 12, 1, 23, 1},                  // past the statement: just after its last character
    {"\tCP 'a'", 3, 2, 5, 3},                 // the literal's two digits cover its three characters
    {"\tCP 'a'", 4, 1, 5, 3},                 // so does its second digit alone
    {"  DEFM \"A:B\"", 5, 4, 8, 5},           // the quoted colon is dropped, not taken as a label
    {"   ; only a comment", 0, 1, 0, 0},      // no statement: no place
    {"", 0, 1, 0, 0},
};

TEST(SourceColumns, PlacesStatementSpansOnTheLineAsWritten)
{
    for (const SpanCase& c : Cases) {
        StatementColumnMap map;
        MapStatementColumns(c.Line, map);
        ColumnSpan span = SpanInStatement(map, c.Offset, c.Length);
        EXPECT_EQ(span.Column, c.Column) << '"' << c.Line << "\" at " << c.Offset;
        EXPECT_EQ(span.Length, c.Width) << '"' << c.Line << "\" at " << c.Offset;
    }
}

// A map filled again for a shorter line keeps nothing of the longer one.
TEST(SourceColumns, AMapFilledAgainHoldsOnlyTheNewLine)
{
    StatementColumnMap map;
    MapStatementColumns(Indexed, map);
    ASSERT_EQ(map.First.size(), 12u);
    MapStatementColumns("NOP", map);
    ASSERT_EQ(map.First.size(), 3u);
    ColumnSpan whole = SpanInStatement(map, 0, 3);
    EXPECT_EQ(whole.Column, 1);
    EXPECT_EQ(whole.Length, 3);
    ColumnSpan after = SpanInStatement(map, 3, 1);
    EXPECT_EQ(after.Column, 4);
    EXPECT_EQ(after.Length, 1);
}

}  // namespace
