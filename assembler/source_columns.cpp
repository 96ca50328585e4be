/*
 * Traces reported positions in a cleaned-up statement back to columns of the raw line. A caller
 * first fills a map from one line, then looks up offsets in it; the map holds two parallel lists
 * of equal length. The label lookup needs no map and scans the raw line itself, with the same
 * rules for quotes, literals and comments.
 */
#include "source_columns.h"

#include <algorithm>

namespace {

constexpr char CommentMark = ';';
constexpr char EndOfFileMark = 26;

}  // namespace

void MapStatementColumns(std::string_view line, StatementColumnMap& map)
{
    // The same scan as normalisation, keeping columns instead of characters.
    map.First.clear();
    map.Last.clear();
    // A statement is never longer than its line.
    map.First.reserve(line.size());
    map.Last.reserve(line.size());
    size_t leadingBlanks = 0;  // kept blanks before the first other character, trimmed at the end
    size_t end = 0;            // kept characters up to the last that is not a blank
    bool quoted = false;
    bool labelTaken = false;
    int spaceRun = 0;
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if (c == CommentMark || c == EndOfFileMark)
            break;
        if (c == '\t')
            c = ' ';
        if (c == '"')
            quoted = !quoted;
        int first = static_cast<int>(i) + 1;
        int last = first;
        int characters = 1;
        // Tested before the middle character is looked at, so ';', ':' or a quote inside a literal
        // has no effect. A literal at columns 5 to 7 gives two entries, each with first 5 and last
        // 7.
        if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
            // Two hex digits stand for the three characters of the literal.
            c = '0';
            last = first + 2;
            characters = 2;
            i += 3;
        } else {
            ++i;
        }
        if (c == ' ' && !quoted)
            ++spaceRun;
        else
            spaceRun = 0;
        // Counts as a blank already seen, so a blank right after it is dropped: "A, B" maps as
        // "A,B".
        if ((c == ',' || c == '(' || c == ')') && !quoted)
            ++spaceRun;
        // The first unquoted colon discards all entries so far as the label; any other colon, even
        // a quoted one, just gets no entry.
        if (c == ':') {
            if (!quoted && !labelTaken) {
                labelTaken = true;
                map.First.clear();
                map.Last.clear();
                leadingBlanks = 0;
                end = 0;
            }
            continue;
        }
        if (spaceRun < 2) {
            for (int k = 0; k < characters; ++k) {
                map.First.push_back(first);
                map.Last.push_back(last);
            }
            if (c != ' ')
                end = map.First.size();
            else if (end == 0)
                leadingBlanks += static_cast<size_t>(characters);
        }
    }
    // With nothing but blanks the lists shrink to zero, and erasing the counted blanks would run
    // past their end.
    if (end == 0)
        leadingBlanks = 0;
    for (std::vector<int>* columns : {&map.First, &map.Last}) {
        columns->resize(end);
        columns->erase(columns->begin(), columns->begin() + static_cast<std::ptrdiff_t>(leadingBlanks));
    }
}

ColumnSpan SpanInStatement(const StatementColumnMap& map, size_t offset, size_t length)
{
    if (map.First.empty())
        return {};
    if (offset >= map.First.size())
        return {map.Last.back() + 1, 1};
    // A zero length still covers one character, and a span running past the end is cut at the last
    // one.
    size_t lastOffset = std::min(offset + std::max<size_t>(length, 1), map.First.size()) - 1;
    int first = map.First[offset];
    int last = map.Last[lastOffset];
    return {first, std::max(1, last - first + 1)};
}

ColumnSpan LabelSpan(std::string_view line)
{
    bool quoted = false;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    for (size_t i = start; i < line.size(); ++i) {
        char c = line[i];
        if (c == CommentMark || c == EndOfFileMark)
            return {};
        if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
            i += 2;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ':' && !quoted) {
            // For "  LOOP :" the blank before the colon is left out, giving column 3 and length 4.
            size_t end = i;
            while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t'))
                --end;
            if (end == start)
                return {};
            return {static_cast<int>(start) + 1, static_cast<int>(end - start)};
        }
    }
    return {};
}
