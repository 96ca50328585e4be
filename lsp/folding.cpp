/*
 * Finds the foldable parts of one source file in a single pass over its lines. ShapeOf sorts each
 * line by its first statement word or comment, and FoldingRanges keeps the open blocks on stacks
 * and closes a range when the ending word comes. Ranges are collected in the order they end and
 * sorted by start line last.
 */
#include "folding.h"

#include <algorithm>

namespace {

enum class LineShape { Other, Comment, Cond, Else, Endc, Struct, Ends };

// What a line is for folding: a comment alone, or one of the block words.
LineShape ShapeOf(const SourceLine& line)
{
    size_t column = 0;
    bool comment = false;
    for (const LineToken& token : line.Tokens) {
        // Label tokens only move the column on, so a block word behind a label is still found.
        if (token.InLabel) {
            column += token.Length;
            continue;
        }
        switch (token.KindOf()) {
        case TokenKind::Blank:
            break;
        case TokenKind::Comment:
            comment = true;
            break;
        case TokenKind::Mnemonic: {
            // Block words are compared in upper case, so "cond" and "COND" are the same.
            std::string word(line.Text.substr(column, token.Length));
            for (char& c : word)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            return word == "COND"     ? LineShape::Cond
                   : word == "ELSE"   ? LineShape::Else
                   : word == "ENDC"   ? LineShape::Endc
                   : word == "STRUCT" ? LineShape::Struct
                   : word == "ENDS"   ? LineShape::Ends
                                      : LineShape::Other;
        }
        default:
            return LineShape::Other;
        }
        column += token.Length;
    }
    return comment ? LineShape::Comment : LineShape::Other;
}

}  // namespace

std::vector<protocol::FoldingRange> FoldingRanges(const RequestContext& context)
{
    std::vector<protocol::FoldingRange> ranges;
    if (context.File < 0)
        return ranges;
    const Analysis& analysis = *context.Source;
    const int lines = analysis.Files[context.File].LineCount();
    // A block folds up to the line before the word that ends it, which stays in sight.
    auto fold = [&](int start, int end, const char* kind) {
        // A range needs at least two lines; a single comment line or an empty block gives none.
        if (end > start)
            ranges.push_back({start, end, kind});
    };
    // Stacks of start lines, so that nested blocks close from the inside out. A block still open
    // at the end of the file gives no range.
    std::vector<int> conds, structs;
    int commentStart = -1;
    // Runs one step past the last line with the shape Other, which closes a comment run that
    // reaches the end of the file.
    for (int line = 0; line <= lines; ++line) {
        LineShape shape = line < lines ? ShapeOf(analysis.LineAt(context.File, line)) : LineShape::Other;
        if (shape == LineShape::Comment) {
            if (commentStart < 0)
                commentStart = line;
            continue;
        }
        if (commentStart >= 0)
            fold(commentStart, line - 1, "comment");
        commentStart = -1;
        switch (shape) {
        case LineShape::Cond:
            conds.push_back(line);
            break;
        case LineShape::Else:
            if (!conds.empty()) {
                fold(conds.back(), line - 1, "region");
                conds.back() = line;
            }
            break;
        case LineShape::Endc:
            if (!conds.empty()) {
                fold(conds.back(), line - 1, "region");
                conds.pop_back();
            }
            break;
        case LineShape::Struct:
            structs.push_back(line);
            break;
        case LineShape::Ends:
            if (!structs.empty()) {
                fold(structs.back(), line - 1, "region");
                structs.pop_back();
            }
            break;
        default:
            break;
        }
    }
    // An inner block ends before its outer one and so was added first; sorting puts the outer one
    // in front.
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.StartLine < b.StartLine; });
    return ranges;
}
