// One reading of a source line: its tokens, each with its span in the line as written.
// The loader scans every line once; the fixed-column line that the passes read is
// formatted from the tokens, and the tools (the guard, the listing, the language server)
// read the same tokens instead of scanning the text again.
//
// The tokens tile the line: every character as written belongs to exactly one token, in
// order, so a token's column is the sum of the lengths before it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>


enum class TokenKind : uint8_t {
    Label,             // a word before the line's label colon: the label it defines
    Colon,             // the colon that ends the label
    Mnemonic,          // the statement's first word: an instruction or a directive
    Name,              // a word that begins with a letter, '.', '_' ...: a label, a register, a condition
    Number,            // a word that begins with a digit, '$', '%' or '#'
    Operator,          // '+' or '-'; also '*', '/', '<', '>', '&', '|', '^', '~', '!', '=', which the dialect reads as part of a term
    Comma,
    OpenParenthesis,
    CloseParenthesis,
    Text,              // double-quoted text with its quotes, or a word that begins with an apostrophe
    CharacterLiteral,  // 'x': two hexadecimal digits in the statement
    Blank,             // a run of blanks and tabs
    DroppedColon,      // a colon after the label's, or between double quotes: it never reaches the statement
    Comment,           // from ';' or the end-of-file mark (code 26) to the end of the line
};

// Two bytes a token: the tools keep one for every token of a source. A run longer than a
// token holds (a long comment, a long text) is several tokens of one kind.
struct LineToken {
    static constexpr uint16_t LongestToken = (1u << 9) - 1;

    uint16_t Length : 9 = 0;   // characters as written
    uint16_t Kind : 4 = 0;     // a TokenKind
    uint16_t Kept : 1 = 0;     // a blank that the statement keeps (one blank outside double quotes, all of them inside)
    uint16_t Quoted : 1 = 0;   // between double quotes: kept as written, not upper-cased
    uint16_t InLabel : 1 = 0;  // before the label colon: its text makes the label, not the statement

    TokenKind KindOf() const { return static_cast<TokenKind>(Kind); }
};
static_assert(sizeof(LineToken) == 2);

// Code 26 ends a line's text like a comment.
inline constexpr char CommentMark = ';';
inline constexpr char EndOfFileMark = 26;

// The text that a scan writes as it goes: what AppendTokenText makes of the tokens.
struct LineText {
    std::string* Statement = nullptr;  // the statement is appended here
    std::string Label;                 // the text before the label colon, blanks as collected
    int LabelColons = 0;               // colons that took a label (the ones with nothing before them included)
};

// Scans line into tokens, replacing what tokens held; with text, also writes the line's
// statement and label text.
void ScanLine(std::string_view line, std::vector<LineToken>& tokens, LineText* text = nullptr);

// The same scan writing only the text, keeping no token: for a run that keeps no records.
void ScanLineText(std::string_view line, LineText& text);

// Characters a token adds to the statement (or, before the colon, to the label text).
inline uint32_t TextLengthOf(const LineToken& token)
{
    switch (token.KindOf()) {
    case TokenKind::Colon:
    case TokenKind::DroppedColon:
    case TokenKind::Comment:
        return 0;
    case TokenKind::Blank:
        return token.Kept ? (token.Quoted ? token.Length : 1) : 0;
    case TokenKind::CharacterLiteral:
        return 2;
    default:
        return token.Length;
    }
}

// Appends the text that the tokens of one part of the line make: the label text (inLabel)
// or the statement. Outside double quotes letters are upper-cased, a kept blank run is one
// blank and a literal 'x' is the two hexadecimal digits of its character's code.
void AppendTokenText(std::string_view line, std::span<const LineToken> tokens, bool inLabel, std::string& text);

// A token placed in its line: its kind and flags, where it stands as written, and where its
// text stands in the statement (or in the label text, for a token before the colon).
struct PlacedToken {
    LineToken Token;
    uint32_t Column = 0;      // 0-based, in the line as written
    uint32_t Length = 0;      // characters as written
    uint32_t Offset = 0;      // 0-based, in the statement or the label text
    uint32_t TextLength = 0;  // characters there

    TokenKind Kind() const { return Token.KindOf(); }
};

// A scanned line as the tools read it: the line as written and its tokens.
struct ScannedLine {
    std::string_view Text;
    std::span<const LineToken> Tokens;

    std::vector<PlacedToken> Placed() const;
};

// A span of a line as written: 1-based first column and width in characters.
struct ColumnSpan {
    int Column = 0;  // 0 when the span could not be placed
    int Length = 0;
};

// The columns under characters [offset, offset + length) of the statement; a span past the
// statement's end is placed just after its last character.
ColumnSpan SpanInStatement(std::span<const PlacedToken> placed, size_t offset, size_t length);

// The label as written before its colon, leading blanks left out; Column 0 for a line
// without a label.
ColumnSpan LabelSpan(std::span<const PlacedToken> placed);

// The tokens of every loaded line, parallel to the loaded lines, kept for the tools.
class ScannedLineStore {
public:
    size_t size() const { return first_.empty() ? 0 : first_.size() - 1; }

    std::span<const LineToken> Tokens(size_t index) const
    {
        if (index + 1 >= first_.size())
            return {};
        return std::span<const LineToken>(tokens_).subspan(first_[index], first_[index + 1] - first_[index]);
    }

    // Stores the tokens of line index, which is the last line stored or the one after it:
    // an include file's first line takes the place of its INCLUDE line.
    void Store(size_t index, std::span<const LineToken> tokens)
    {
        if (first_.empty())
            first_.push_back(0);
        if (index + 1 < first_.size()) {
            tokens_.resize(first_[index]);
            first_.resize(index + 1);
        }
        if (tokens_.size() + tokens.size() > UINT32_MAX)
            tokens = {};  // past four thousand million tokens a line is kept without any
        tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
        first_.push_back(static_cast<uint32_t>(tokens_.size()));
    }

    void Reserve(size_t lines, size_t tokens)
    {
        first_.reserve(lines + 1);
        tokens_.reserve(tokens);
    }

    void Resize(size_t lines)
    {
        if (lines < size()) {
            first_.resize(lines + 1);
            tokens_.resize(first_.back());
        }
    }

    void Clear()
    {
        first_.clear();
        tokens_.clear();
    }

private:
    // On the heap, in ordinary pages: a tool's run pays for what the tokens hold.
    std::vector<LineToken> tokens_;
    std::vector<uint32_t> first_;  // per line, its first token; one more at the end
};
