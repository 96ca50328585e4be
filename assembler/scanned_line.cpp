#include "scanned_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "hex_text.h"

namespace {

enum class CharacterClass : uint8_t {
    Word,         // most characters: part of a name or a number
    Operator,
    Blank,
    Comma,
    Open,
    Close,
    Colon,
    CommentStart,
    DoubleQuote,
    Apostrophe,   // a literal 'x' when an apostrophe follows two places on; else part of a word
};

constexpr std::array<CharacterClass, 256> CharacterClasses = [] {
    std::array<CharacterClass, 256> classes{};
    for (unsigned char c : std::string_view("+-*/<>&|^~!="))
        classes[c] = CharacterClass::Operator;
    classes[' '] = classes['\t'] = CharacterClass::Blank;
    classes[','] = CharacterClass::Comma;
    classes['('] = CharacterClass::Open;
    classes[')'] = CharacterClass::Close;
    classes[':'] = CharacterClass::Colon;
    classes[static_cast<unsigned char>(CommentMark)] = CharacterClass::CommentStart;
    classes[static_cast<unsigned char>(EndOfFileMark)] = CharacterClass::CommentStart;
    classes['"'] = CharacterClass::DoubleQuote;
    classes['\''] = CharacterClass::Apostrophe;
    return classes;
}();

CharacterClass ClassOf(char c)
{
    return CharacterClasses[static_cast<unsigned char>(c)];
}

bool IsLiteralAt(std::string_view line, size_t i)
{
    return i + 2 < line.size() && line[i] == '\'' && line[i + 2] == '\'';
}

bool IsNumberStart(char c)
{
    return (c >= '0' && c <= '9') || c == '$' || c == '%' || c == '#';
}

// The blanks and tabs that line begins with, counted eight characters at a time: most lines
// begin with a few, and a loop a character long mispredicts where each run ends.
size_t LeadingBlanks(std::string_view line)
{
    constexpr uint64_t Ones = 0x0101010101010101u;
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
    // High bit of each byte of x that is zero, exactly.
    auto zeroBytes = [](uint64_t x) { return ~(((x & Low7) + Low7) | x | Low7); };
    size_t first = 0;
    while (std::endian::native == std::endian::little && first + 8 <= line.size()) {
        uint64_t word = 0;
        std::memcpy(&word, line.data() + first, 8);
        const uint64_t blank = zeroBytes(word ^ (Ones * ' ')) | zeroBytes(word ^ (Ones * '\t'));
        const uint64_t other = ~blank & ~Low7;
        if (other != 0)
            return first + static_cast<size_t>(std::countr_zero(other)) / 8;
        first += 8;
    }
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t'))
        ++first;
    return first;
}

char UpperCase(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text a token adds to the statement (or to the label text), written at out: outside
// double quotes letters upper-cased and a kept blank run one blank; a literal 'x' the two
// hexadecimal digits of its character's code. The one rule of the scan and of AppendTokenText.
// Inlined where a token is made, so that the kind known there picks the rule at once.
[[gnu::always_inline]] inline char* WriteTokenText(const LineToken& token, const char* written, char* out)
{
    const size_t length = token.Length;
    switch (token.KindOf()) {
    case TokenKind::Colon:
    case TokenKind::DroppedColon:
    case TokenKind::Comment:
        return out;
    case TokenKind::Blank:
        if (!token.Kept)
            return out;
        if (!token.Quoted)
            *out++ = ' ';
        else
            out = std::fill_n(out, length, ' ');
        return out;
    case TokenKind::CharacterLiteral: {
        // The literal's character is taken as it stands: not upper-cased, even a quote or ";".
        const unsigned char code = static_cast<unsigned char>(written[1]);
        *out++ = HexDigit(code >> 4);
        *out++ = HexDigit(code);
        return out;
    }
    default:
        if (token.Quoted)
            return std::copy_n(written, length, out);
        for (size_t i = 0; i < length; ++i)
            out[i] = UpperCase(written[i]);
        return out + length;
    }
}

// Cuts the statement written from textStart up to end to its text without blanks at its
// start or its end. Inlined: it runs once a line.
[[gnu::always_inline]] inline void CutToText(std::string& statement, size_t textStart, char* end)
{
    char* const start = statement.data() + textStart;
    while (end > start && end[-1] == ' ')
        --end;
    char* from = start;
    while (from < end && *from == ' ')
        ++from;
    if (from != start)
        end = std::copy(from, end, start);
    statement.resize(static_cast<size_t>(end - statement.data()));
}

// At the label's colon: every token before it is part of the label, and its words are the label.
void MarkLabelTokens(LineToken* first, LineToken* end)
{
    for (LineToken* token = first; token < end; ++token) {
        token->InLabel = 1;
        const TokenKind kind = token->KindOf();
        if (kind == TokenKind::Name || kind == TokenKind::Number || kind == TokenKind::Operator)
            token->Kind = static_cast<uint16_t>(TokenKind::Label);
    }
}

// True when the token at column is the word upperWord, in any letter case.
bool IsWordAt(std::string_view line, const LineToken& token, size_t column, std::string_view upperWord)
{
    if (token.KindOf() != TokenKind::Name || token.Length != upperWord.size())
        return false;
    for (size_t i = 0; i < upperWord.size(); ++i)
        if (UpperCase(line[column + i]) != upperWord[i])
            return false;
    return true;
}

// After the scan: the statement keeps no blanks at its start or its end, and its first
// word is the mnemonic, or the word after a name that EQU defines.
void SettleTokens(std::string_view line, LineToken* tokens, size_t count, size_t statementStart)
{
    size_t first = statementStart;
    for (; first < count; ++first) {
        LineToken& token = tokens[first];
        if (token.KindOf() == TokenKind::Blank)
            token.Kept = 0;
        else if (TextLengthOf(token) > 0)
            break;
    }
    for (size_t last = count; last > first; --last) {
        LineToken& token = tokens[last - 1];
        if (token.KindOf() == TokenKind::Blank)
            token.Kept = 0;
        else if (TextLengthOf(token) > 0)
            break;
    }
    if (first >= count || tokens[first].KindOf() != TokenKind::Name)
        return;
    size_t next = first + 1;
    while (next < count && tokens[next].KindOf() == TokenKind::Blank)
        ++next;
    constexpr std::string_view Equate = "EQU";
    if (next > first + 1 && next < count && tokens[next].Length == Equate.size()) {
        size_t column = 0;
        for (size_t i = 0; i < next; ++i)
            column += tokens[i].Length;
        if (IsWordAt(line, tokens[next], column, Equate)) {
            tokens[next].Kind = static_cast<uint16_t>(TokenKind::Mnemonic);
            return;
        }
    }
    tokens[first].Kind = static_cast<uint16_t>(TokenKind::Mnemonic);
}

// KeepTokens: the tokens are kept (for the tools, or a caller that reads them); without
// them the scan writes the line's text alone, by the same rules, for the assembler.
template <bool KeepTokens>
class Scanner {
public:
    // tokens: room for a token a character of line, which is enough, as no token is empty.
    Scanner(std::string_view line, LineToken* tokens, LineText* text)
        : line_(line), tokens_(tokens), next_(tokens), text_(text)
    {
    }

    // The count of tokens made.
    size_t Scan()
    {
        if (ScanBlankLine())
            return Count();
        if (text_) {
            // The statement is never longer than the line: written in place, cut at the end.
            std::string& statement = *text_->Statement;
            textStart_ = statement.size();
            statement.resize(textStart_ + line_.size());
            out_ = statement.data() + textStart_;
        }
        size_t i = 0;
        while (i < line_.size()) {
            const CharacterClass kind = ClassOf(line_[i]);
            switch (kind) {
            case CharacterClass::Word:
                i = ScanWord(i);
                break;
            case CharacterClass::Apostrophe:
                if (IsLiteralAt(line_, i)) {
                    Emit(TokenKind::CharacterLiteral, 3);
                    i += 3;
                    afterSeparator_ = false;
                } else {
                    i = ScanWord(i);
                }
                break;
            case CharacterClass::Operator:
                i = ScanRun(i, TokenKind::Operator, CharacterClass::Operator);
                afterSeparator_ = false;
                break;
            case CharacterClass::Blank:
                // Outside double quotes a run of blanks is kept as one, and not at all right
                // after a comma or a parenthesis.
                i = ScanRun(i, TokenKind::Blank, CharacterClass::Blank, !afterSeparator_);
                break;
            case CharacterClass::Comma:
            case CharacterClass::Open:
            case CharacterClass::Close:
                Emit(kind == CharacterClass::Comma  ? TokenKind::Comma
                     : kind == CharacterClass::Open ? TokenKind::OpenParenthesis
                                                    : TokenKind::CloseParenthesis,
                     1);
                ++i;
                afterSeparator_ = true;
                break;
            case CharacterClass::Colon:
                TakeColon();
                ++i;
                afterSeparator_ = false;
                break;
            case CharacterClass::CommentStart:
                // Nothing from here on has any effect, between double quotes too.
                EmitLong(TokenKind::Comment, line_.size() - i);
                i = line_.size();
                break;
            case CharacterClass::DoubleQuote:
                i = ScanQuoted(i);
                afterSeparator_ = false;
                break;
            }
        }
        Settle();
        return Count();
    }

private:
    size_t Count() const { return static_cast<size_t>(next_ - tokens_); }

    // A line of blanks, or of blanks and a comment, is the most common line of all: it has
    // no statement and no label. False, with nothing done, for any other line.
    bool ScanBlankLine()
    {
        const size_t first = LeadingBlanks(line_);
        if (first < line_.size() && ClassOf(line_[first]) != CharacterClass::CommentStart)
            return false;
        if (first > 0)
            EmitLong(TokenKind::Blank, first);
        if (first < line_.size())
            EmitLong(TokenKind::Comment, line_.size() - first);
        return true;  // the statement gets no text
    }

    [[gnu::always_inline]] void Emit(TokenKind kind, size_t length, bool kept = false, bool quoted = false)
    {
        LineToken token;
        token.Length = static_cast<uint16_t>(length);
        token.Kind = static_cast<uint16_t>(kind);
        token.Kept = kept ? 1 : 0;
        token.Quoted = quoted ? 1 : 0;
        if constexpr (KeepTokens)
            *next_++ = token;
        collected_ += TextLengthOf(token);
        if (out_)
            out_ = WriteTokenText(token, line_.data() + column_, out_);
        column_ += length;
    }

    // A token of any length: runs longer than a token holds become several tokens.
    [[gnu::always_inline]] void EmitLong(TokenKind kind, size_t length, bool kept = false, bool quoted = false)
    {
        if (length > LineToken::LongestToken) [[unlikely]] {
            length = EmitAllButLast(kind, length, kept, quoted);
            kept = kept && !OneBlankKept(kind, quoted);
        }
        Emit(kind, length, kept, quoted);
    }

    // Outside double quotes a run of blanks keeps one blank, however many tokens it takes:
    // its first one keeps it.
    static bool OneBlankKept(TokenKind kind, bool quoted) { return kind == TokenKind::Blank && !quoted; }

    [[gnu::noinline]] size_t EmitAllButLast(TokenKind kind, size_t length, bool kept, bool quoted)
    {
        while (length > LineToken::LongestToken) {
            Emit(kind, LineToken::LongestToken, kept, quoted);
            kept = kept && !OneBlankKept(kind, quoted);
            length -= LineToken::LongestToken;
        }
        return length;
    }

    [[gnu::always_inline]] size_t ScanRun(size_t i, TokenKind kind, CharacterClass runClass, bool kept = false,
                                          bool quoted = false)
    {
        size_t end = i + 1;
        while (end < line_.size() && ClassOf(line_[end]) == runClass)
            ++end;
        EmitLong(kind, end - i, kept, quoted);
        return end;
    }

    // A name or a number: word characters, and apostrophes that start no literal (AF').
    [[gnu::always_inline]] size_t ScanWord(size_t i)
    {
        size_t end = i + 1;
        while (end < line_.size()) {
            const CharacterClass next = ClassOf(line_[end]);
            if (next == CharacterClass::Word || (next == CharacterClass::Apostrophe && !IsLiteralAt(line_, end)))
                ++end;
            else
                break;
        }
        const char first = line_[i];
        EmitLong(first == '\'' ? TokenKind::Text : IsNumberStart(first) ? TokenKind::Number : TokenKind::Name, end - i);
        afterSeparator_ = false;
        return end;
    }

    // Text from an opening double quote to the closing one (or to a comment or the end of
    // the line): kept as written, but a colon is dropped, a literal 'x' is still replaced
    // and ';' still ends the line.
    size_t ScanQuoted(size_t i)
    {
        size_t start = i;
        ++i;  // the opening quote
        while (i < line_.size()) {
            const char c = line_[i];
            const CharacterClass kind = ClassOf(c);
            if (kind == CharacterClass::DoubleQuote) {
                EmitLong(TokenKind::Text, i + 1 - start, false, true);
                return i + 1;
            }
            if (kind == CharacterClass::CommentStart)
                break;
            if (kind == CharacterClass::Blank || kind == CharacterClass::Colon || IsLiteralAt(line_, i)) {
                if (i > start)
                    EmitLong(TokenKind::Text, i - start, false, true);
                if (kind == CharacterClass::Blank) {
                    size_t end = i + 1;
                    while (end < line_.size() && ClassOf(line_[end]) == CharacterClass::Blank)
                        ++end;
                    EmitLong(TokenKind::Blank, end - i, true, true);
                    i = end;
                } else if (kind == CharacterClass::Colon) {
                    Emit(TokenKind::DroppedColon, 1, false, true);
                    ++i;
                } else {
                    Emit(TokenKind::CharacterLiteral, 3, false, true);
                    i += 3;
                }
                start = i;
                continue;
            }
            ++i;
        }
        if (i > start)
            EmitLong(TokenKind::Text, i - start, false, true);
        return i;
    }

    // The first colon outside double quotes after some text ends the label: what was
    // collected before it is the label text, and every later colon is dropped. A colon with
    // nothing collected before it takes an empty label and leaves the next one free.
    void TakeColon()
    {
        if (labelTaken_) {
            Emit(TokenKind::DroppedColon, 1);
            return;
        }
        labelTaken_ = collected_ > 0;
        if constexpr (KeepTokens)
            MarkLabelTokens(tokens_, next_);
        if (text_) {
            char* start = text_->Statement->data() + textStart_;
            text_->Label.assign(start, out_);
            ++text_->LabelColons;
            out_ = start;
        }
        Emit(TokenKind::Colon, 1);
        collected_ = 0;
        if constexpr (KeepTokens) {
            next_[-1].InLabel = 1;
            statementStart_ = Count();
        }
    }

    // After the scan: the statement keeps no blanks at its start or its end, and its first
    // word is the mnemonic, or the word after a name that EQU defines.
    void Settle()
    {
        if (text_)
            CutToText(*text_->Statement, textStart_, out_);  // the same blanks off the text written
        if constexpr (KeepTokens)
            SettleTokens(line_, tokens_, Count(), statementStart_);
    }

    std::string_view line_;
    LineToken* const tokens_;
    LineToken* next_;
    LineText* text_;
    size_t textStart_ = 0;         // where the statement's text begins in text_->Statement
    char* out_ = nullptr;          // where the next character of the text goes
    size_t column_ = 0;            // where the next token begins in the line
    size_t collected_ = 0;         // characters of text since the line's start or the last label colon
    bool afterSeparator_ = false;  // the last character outside quotes was a comma or a parenthesis
    bool labelTaken_ = false;
    size_t statementStart_ = 0;    // the first token after the label colon
};

}  // namespace

namespace {

// Where the quick scan writes its tokens: nowhere for a run that keeps none, else at a room
// of one token a character, which is enough, as no token is empty.
template <bool KeepTokens>
struct TokenOut {
    LineToken* Next = nullptr;

    void Put(TokenKind, size_t, bool = false) {}
    void MarkLabel(LineToken*) {}
};

template <>
struct TokenOut<true> {
    LineToken* Next = nullptr;

    // A run longer than a token holds is several tokens of one kind; a blank run keeps its
    // one blank in its first token.
    [[gnu::always_inline]] void Put(TokenKind kind, size_t length, bool kept = false)
    {
        while (length > LineToken::LongestToken) [[unlikely]] {
            *Next++ = Made(kind, LineToken::LongestToken, kept);
            kept = false;
            length -= LineToken::LongestToken;
        }
        *Next++ = Made(kind, length, kept);
    }

    void MarkLabel(LineToken* first) { MarkLabelTokens(first, Next); }

    static LineToken Made(TokenKind kind, size_t length, bool kept)
    {
        LineToken token;
        token.Length = static_cast<uint16_t>(length);
        token.Kind = static_cast<uint16_t>(kind);
        token.Kept = kept ? 1 : 0;
        return token;
    }
};

// The scan of a line whose text has no double quote outside a literal, straight from the
// characters by the rules that Scanner applies token by token, with the tokens written at
// tokens when they are kept. False at the first double quote, with the statement and the
// count of label colons as they were, for Scanner to take the line whole. Scanner is the
// reference: the two make the same text and the same tokens.
template <bool KeepTokens>
bool ScanOutsideQuotes(std::string_view line, LineText& text, LineToken* tokens, size_t& tokenCount)
{
    TokenOut<KeepTokens> put{tokens};
    const size_t size = line.size();
    // Blanks, or blanks and a comment, the most common line of all, write no text.
    const size_t first = LeadingBlanks(line);
    if (first == size || ClassOf(line[first]) == CharacterClass::CommentStart) {
        if constexpr (KeepTokens) {
            if (first > 0)
                put.Put(TokenKind::Blank, first);
            if (first < size)
                put.Put(TokenKind::Comment, size - first);
            tokenCount = static_cast<size_t>(put.Next - tokens);
        }
        return true;
    }

    std::string& statement = *text.Statement;
    const size_t textStart = statement.size();
    const int colonsBefore = text.LabelColons;
    // The text is never longer than the line: written in place, cut at the end.
    statement.resize(textStart + size);
    char* const start = statement.data() + textStart;
    char* out = start;
    bool afterSeparator = false;  // the last character was a comma or a parenthesis
    bool labelTaken = false;
    LineToken* statementTokens = tokens;  // the first token after the label's colon
    size_t i = first;
    if (first > 0) {
        *out++ = ' ';  // the blank run the line begins with: a label keeps it
        put.Put(TokenKind::Blank, first, true);
    }
    while (i < size) {
        const char c = line[i];
        switch (ClassOf(c)) {
        case CharacterClass::Apostrophe:
            if (IsLiteralAt(line, i)) {
                // The literal's character is taken as it stands, even a quote or ";".
                const auto code = static_cast<unsigned char>(line[i + 1]);
                *out++ = HexDigit(code >> 4);
                *out++ = HexDigit(code);
                put.Put(TokenKind::CharacterLiteral, 3);
                i += 3;
                afterSeparator = false;
                break;
            }
            if constexpr (!KeepTokens) {
                // Part of a word: the text takes it as it stands.
                *out++ = c;
                ++i;
                afterSeparator = false;
                break;
            }
            [[fallthrough]];
        case CharacterClass::Word: {
            // A name or a number: word characters, and apostrophes that start no literal (AF').
            // (The text alone takes such an apostrophe as a word of its own, to the same text.)
            const size_t wordStart = i;
            do {
                do {
                    *out++ = UpperCase(line[i]);
                    ++i;
                } while (i < size && ClassOf(line[i]) == CharacterClass::Word);
            } while (KeepTokens && i < size && line[i] == '\'' && !IsLiteralAt(line, i));
            if constexpr (KeepTokens) {
                const char firstCharacter = line[wordStart];
                put.Put(firstCharacter == '\''            ? TokenKind::Text
                        : IsNumberStart(firstCharacter) ? TokenKind::Number
                                                        : TokenKind::Name,
                        i - wordStart);
            }
            afterSeparator = false;
            break;
        }
        case CharacterClass::Operator: {
            const size_t runStart = i;
            do {
                *out++ = line[i];
                ++i;
            } while (i < size && ClassOf(line[i]) == CharacterClass::Operator);
            put.Put(TokenKind::Operator, i - runStart);
            afterSeparator = false;
            break;
        }
        case CharacterClass::Blank: {
            // A run of blanks is kept as one, and not at all right after a comma or a parenthesis.
            const size_t runStart = i;
            do
                ++i;
            while (i < size && ClassOf(line[i]) == CharacterClass::Blank);
            if (!afterSeparator)
                *out++ = ' ';
            put.Put(TokenKind::Blank, i - runStart, !afterSeparator);
            break;
        }
        case CharacterClass::Comma:
        case CharacterClass::Open:
        case CharacterClass::Close:
            *out++ = c;
            put.Put(c == ',' ? TokenKind::Comma : c == '(' ? TokenKind::OpenParenthesis : TokenKind::CloseParenthesis, 1);
            ++i;
            afterSeparator = true;
            break;
        case CharacterClass::Colon:
            // The first colon after some text ends the label; a colon with nothing before it
            // takes an empty label and leaves the next one free; the later ones are dropped.
            if (!labelTaken) {
                labelTaken = out > start;
                text.Label.assign(start, out);
                ++text.LabelColons;
                out = start;
                put.MarkLabel(tokens);
                put.Put(TokenKind::Colon, 1);
                if constexpr (KeepTokens) {
                    put.Next[-1].InLabel = 1;
                    statementTokens = put.Next;
                }
            } else {
                put.Put(TokenKind::DroppedColon, 1);
            }
            ++i;
            afterSeparator = false;
            break;
        case CharacterClass::CommentStart:
            put.Put(TokenKind::Comment, size - i);
            i = size;
            break;
        case CharacterClass::DoubleQuote:
            statement.resize(textStart);
            text.LabelColons = colonsBefore;
            return false;
        }
    }
    CutToText(statement, textStart, out);
    if constexpr (KeepTokens) {
        tokenCount = static_cast<size_t>(put.Next - tokens);
        SettleTokens(line, tokens, tokenCount, static_cast<size_t>(statementTokens - tokens));
    }
    return true;
}

}  // namespace

size_t ScanLineInto(std::string_view line, LineToken* room, LineText& text)
{
    size_t count = 0;
    if (ScanOutsideQuotes<true>(line, text, room, count))
        return count;
    return Scanner<true>(line, room, &text).Scan();
}

void ScanLine(std::string_view line, std::vector<LineToken>& tokens, LineText* text)
{
    tokens.resize(line.size());
    tokens.resize(text ? ScanLineInto(line, tokens.data(), *text) : Scanner<true>(line, tokens.data(), nullptr).Scan());
}

void ScanLineText(std::string_view line, LineText& text)
{
    size_t none = 0;
    if (ScanOutsideQuotes<false>(line, text, nullptr, none))
        return;
    // Scanner assigns the label again at every colon that the first scan took.
    Scanner<false>(line, nullptr, &text).Scan();
}

void AppendTokenText(std::string_view line, std::span<const LineToken> tokens, bool inLabel, std::string& text)
{
    // The text is never longer than the line: it is written in place and cut to its length.
    const size_t start = text.size();
    text.resize(start + line.size());
    char* out = text.data() + start;
    const char* written = line.data();
    for (const LineToken& token : tokens) {
        if ((token.InLabel != 0) == inLabel)
            out = WriteTokenText(token, written, out);
        written += token.Length;
    }
    text.resize(static_cast<size_t>(out - text.data()));
}
