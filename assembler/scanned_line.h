// One reading of a source line: its tokens, each with its span in the line as written.
// The loader scans every line once; the fixed-column line that the passes read is
// formatted from the tokens, and the tools (the guard, the listing, the language server)
// read the same tokens instead of scanning the text again.
//
// The tokens tile the line: every character as written belongs to exactly one token, in
// order, so a token's column is the sum of the lengths before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record_arena.h"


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

// The same scan, writing the tokens at room, which holds one token a character of line (no
// token is empty, so that is enough); returns how many it wrote.
size_t ScanLineInto(std::string_view line, LineToken* room, LineText& text);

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

// Where one loaded line came from; kept only when RecordForTools is set.
struct LineOrigin {
    int File = 0;  // index into OriginFiles
    int Line = 0;  // 1-based line number in that file
};

// The loaded lines as written, their tokens and where each came from, kept for the tools in
// the records' arena. The text is the files' blocks as read, one after the other, and the
// few lines copied on their own (joined across blocks, or with carriage returns dropped):
// a line is a place in it, so a line read whole from a block costs no copy. A line's
// tokens lie side by side and end with an empty token (no token of a line is empty); as
// they tile the line, its length is theirs. A line stored again (an include file's first
// line takes its INCLUDE line's place) leaves its old text and tokens unused. Where the
// lines came from is kept as runs of consecutive lines of one file, which change only
// where an include begins or ends.
class RawLineStore {
public:
    explicit RawLineStore(RecordArena& arena) : text_(arena), tokens_(arena), lines_(arena) {}

    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }

    // Empty for an index past the end.
    std::string_view operator[](size_t index) const
    {
        size_t length = 0;
        for (const LineToken& token : Tokens(index))
            length += token.Length;
        if (length == 0)
            return {};
        return std::string_view(&text_[lines_[index].Offset], length);
    }

    std::span<const LineToken> Tokens(size_t index) const
    {
        if (index >= lines_.size() || lines_[index].FirstToken == NoTokens)
            return {};
        const LineToken* first = &tokens_[lines_[index].FirstToken];
        size_t count = 0;
        while (first[count].Length != 0)
            ++count;
        return {first, count};
    }

    LineOrigin Origin(size_t index) const
    {
        auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                    [](size_t at, const OriginRun& next) { return at < next.FirstIndex; });
        if (run == runs_.begin())
            return {};
        --run;
        return {run->File, run->FirstLine + static_cast<int>(index - run->FirstIndex)};
    }

    // Room at the end of the text for a file's next block of at most `most` bytes: where it
    // begins, or nullptr past 4 GiB of text. The room is what is left of the text's current
    // slot when that is a good part of a block, so that blocks follow one another.
    static constexpr size_t NoRoom = SIZE_MAX;
    char* ReadRoom(size_t most, size_t& position, size_t& room)
    {
        const size_t left = TextSlotBytes - (text_.size() & (TextSlotBytes - 1));
        room = left >= most / 4 && left < most ? left : most;
        if (text_.size() + room > UINT32_MAX) {
            position = NoRoom;
            return nullptr;
        }
        return text_.AppendGroup(room, position);
    }

    // The room given at position held filled bytes; the rest goes back to the text.
    void KeepRead(size_t position, size_t filled) { text_.Shrink(position + filled); }

    // Room for the tokens of the line stored next: at most `most`, and the empty token that
    // ends them. Past four thousand million tokens there is none: nullptr, and that line is
    // kept without tokens.
    LineToken* TokenRoom(size_t most)
    {
        if (tokens_.size() + most + 1 >= NoTokens) {
            room_ = NoTokens;
            return nullptr;
        }
        size_t position = 0;
        LineToken* room = tokens_.AppendGroup(most + 1, position);
        room_ = static_cast<uint32_t>(position);
        return room;
    }

    // Stores line index, a copy of line, with the count tokens written at its TokenRoom.
    void StoreCopy(size_t index, const LineOrigin& from, std::string_view line, size_t count)
    {
        size_t offset = 0;
        if (!line.empty() && text_.size() + line.size() <= UINT32_MAX) {
            char* copy = text_.AppendGroup(line.size(), offset);
            std::memcpy(copy, line.data(), line.size());
        } else {
            count = 0;  // past 4 GiB of text a line is kept empty rather than cut into another's
        }
        StoreSpan(index, from, offset, count);
    }

    // Stores line index: the text at offset that the count tokens written at its TokenRoom
    // tile. Lines come in order: index is the next line, or the last one stored, which it
    // replaces.
    void StoreSpan(size_t index, const LineOrigin& from, size_t offset, size_t count)
    {
        uint32_t first = room_;
        if (first != NoTokens) {
            tokens_[first + count] = LineToken{};
            tokens_.Shrink(first + count + 1);
        }
        room_ = NoTokens;
        if (index + 1 == lines_.size())
            Resize(index);
        if (index != lines_.size())
            return;
        lines_.push_back({static_cast<uint32_t>(offset), first});
        const bool continues = !runs_.empty() && runs_.back().File == from.File &&
                               runs_.back().FirstLine + static_cast<int64_t>(index - runs_.back().FirstIndex) == from.Line;
        if (!continues)
            runs_.push_back({static_cast<uint32_t>(index), from.File, from.Line});
    }

    void Resize(size_t count)
    {
        if (count >= lines_.size())
            return;
        lines_.Shrink(count);
        while (!runs_.empty() && runs_.back().FirstIndex >= count)
            runs_.pop_back();
    }

    void Clear()
    {
        lines_.Forget();
        runs_.clear();
        text_.Forget();
        tokens_.Forget();
        room_ = NoTokens;
    }

private:
    static constexpr uint32_t NoTokens = UINT32_MAX;
    struct Line {
        uint32_t Offset = 0;      // in text_
        uint32_t FirstToken = 0;  // in tokens_
    };
    struct OriginRun {
        uint32_t FirstIndex = 0;  // the run's first line
        int File = 0;
        int FirstLine = 0;        // its 1-based line number in the file
    };
    static constexpr unsigned TextSlotShift = 16;
    static constexpr size_t TextSlotBytes = size_t{1} << TextSlotShift;
    RecordList<char, TextSlotShift> text_;
    RecordList<LineToken, 15> tokens_;
    RecordList<Line, 13> lines_;
    std::vector<OriginRun> runs_;
    uint32_t room_ = NoTokens;  // where the room for the next line's tokens begins
};
