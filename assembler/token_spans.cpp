// Where a scanned line's tokens stand: their columns as written and their places in the
// statement, and the statement's characters placed back on the line as written.
#include "scanned_line.h"

#include <algorithm>

std::vector<PlacedToken> ScannedLine::Placed() const
{
    std::vector<PlacedToken> placed;
    placed.reserve(Tokens.size());
    uint32_t column = 0, statementOffset = 0, labelOffset = 0;
    for (const LineToken& token : Tokens) {
        PlacedToken& entry = placed.emplace_back();
        entry.Token = token;
        entry.Column = column;
        entry.Length = token.Length;
        entry.TextLength = TextLengthOf(token);
        uint32_t& offset = token.InLabel ? labelOffset : statementOffset;
        entry.Offset = offset;
        offset += entry.TextLength;
        column += token.Length;
    }
    return placed;
}

ColumnSpan SpanInStatement(std::span<const PlacedToken> placed, size_t offset, size_t length)
{
    // Each statement character's first and last column as written: a literal's two digits
    // both cover its three characters, a kept blank run is its first blank.
    auto columnsOf = [](const PlacedToken& token, size_t at, int& first, int& last) {
        if (token.Kind() == TokenKind::CharacterLiteral) {
            first = static_cast<int>(token.Column) + 1;
            last = first + 2;
        } else if (token.Kind() == TokenKind::Blank && !token.Token.Quoted) {
            first = last = static_cast<int>(token.Column) + 1;
        } else {
            first = last = static_cast<int>(token.Column + (at - token.Offset)) + 1;
        }
    };
    const PlacedToken* lastText = nullptr;
    for (const PlacedToken& token : placed)
        if (!token.Token.InLabel && token.TextLength > 0)
            lastText = &token;
    if (!lastText)
        return {};
    const size_t statementLength = lastText->Offset + lastText->TextLength;
    if (offset >= statementLength) {
        int first = 0, last = 0;
        columnsOf(*lastText, statementLength - 1, first, last);
        return {last + 1, 1};
    }
    const size_t end = std::min(offset + std::max<size_t>(length, 1), statementLength) - 1;
    int firstColumn = 0, lastColumn = 0, unused = 0;
    for (const PlacedToken& token : placed) {
        if (token.Token.InLabel || token.TextLength == 0)
            continue;
        if (offset >= token.Offset && offset < token.Offset + token.TextLength)
            columnsOf(token, offset, firstColumn, unused);
        if (end >= token.Offset && end < token.Offset + token.TextLength)
            columnsOf(token, end, unused, lastColumn);
    }
    return {firstColumn, std::max(1, lastColumn - firstColumn + 1)};
}

ColumnSpan LabelSpan(std::span<const PlacedToken> placed)
{
    // The label is what stands between its colon and the colon before it, if any.
    size_t colon = placed.size();
    for (size_t i = 0; i < placed.size() && placed[i].Token.InLabel; ++i)
        if (placed[i].Kind() == TokenKind::Colon)
            colon = i;
    if (colon == placed.size())
        return {};
    size_t start = colon;
    while (start > 0 && placed[start - 1].Kind() != TokenKind::Colon)
        --start;
    const PlacedToken* first = nullptr;
    const PlacedToken* last = nullptr;
    for (size_t i = start; i < colon; ++i) {
        if (placed[i].Kind() == TokenKind::Blank)
            continue;
        if (!first)
            first = &placed[i];
        last = &placed[i];
    }
    if (!first)
        return {};
    return {static_cast<int>(first->Column) + 1, static_cast<int>(last->Column + last->Length - first->Column)};
}
