// The scanned line: tokens and their spans in the line as written, statement spans placed
// back on the line, and the fixed-column line formatted from the tokens, held against a
// plain character-by-character normaliser written from the dialect's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "normalise.h"
#include "scanned_line.h"
#include "startup.h"
#include "test_support.h"

namespace {

std::vector<PlacedToken> PlacedOf(std::string_view line, std::vector<LineToken>& tokens)
{
    ScanLine(line, tokens);
    return ScannedLine{line, tokens}.Placed();
}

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

const SpanCase SpanCases[] = {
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

TEST(ScannedLine, PlacesStatementSpansOnTheLineAsWritten)
{
    std::vector<LineToken> tokens;
    for (const SpanCase& c : SpanCases) {
        std::vector<PlacedToken> placed = PlacedOf(c.Line, tokens);
        ColumnSpan span = SpanInStatement(placed, c.Offset, c.Length);
        EXPECT_EQ(span.Column, c.Column) << '"' << c.Line << "\" at " << c.Offset;
        EXPECT_EQ(span.Length, c.Width) << '"' << c.Line << "\" at " << c.Offset;
    }
}

// Each token as "KIND@COLUMN+LENGTH", columns from 0.
std::string Describe(const ScannedLine& scanned)
{
    static const char* const Names[] = {"label", "colon", "mnemonic", "name", "number", "operator", "comma",
                                        "open", "close", "text", "literal", "blank", "dropped", "comment"};
    std::string text;
    for (const PlacedToken& token : scanned.Placed()) {
        if (!text.empty())
            text += ' ';
        text += std::string(Names[static_cast<int>(token.Kind())]) + "@" + std::to_string(token.Column) + "+" +
                std::to_string(token.Length);
    }
    return text;
}

std::string Describe(std::string_view line)
{
    std::vector<LineToken> tokens;
    ScanLine(line, tokens);
    return Describe(ScannedLine{line, tokens});
}

// The tokens of the scan that also writes the statement, as the loader scans.
std::string DescribeWithText(std::string_view line)
{
    std::vector<LineToken> tokens;
    std::string statement;
    LineText text;
    text.Statement = &statement;
    ScanLine(line, tokens, &text);
    return Describe(ScannedLine{line, tokens});
}

TEST(ScannedLine, TokensTileTheLineWithTheirKinds)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"LOOP:\tld a,(ix+5) ; x",
         "label@0+4 colon@4+1 blank@5+1 mnemonic@6+2 blank@8+1 name@9+1 comma@10+1 open@11+1 name@12+2 "
         "operator@14+1 number@15+1 close@16+1 blank@17+1 comment@18+3"},
        {"SIZE EQU 10H", "name@0+4 blank@4+1 mnemonic@5+3 blank@8+1 number@9+3"},
        {"  DEFM \"a b\"", "blank@0+2 mnemonic@2+4 blank@6+1 text@7+2 blank@9+1 text@10+2"},
        {"CP ';'", "mnemonic@0+2 blank@2+1 literal@3+3"},
        {"EX AF,AF'", "mnemonic@0+2 blank@2+1 name@3+2 comma@5+1 name@6+3"},
        {"DEFM 'ok'", "mnemonic@0+4 blank@4+1 text@5+4"},
        {"DEFM \"abc", "mnemonic@0+4 blank@4+1 text@5+4"},
        {"LD HL,TABLE*2", "mnemonic@0+2 blank@2+1 name@3+2 comma@5+1 name@6+5 operator@11+1 number@12+1"},
        {"A: B: NOP", "label@0+1 colon@1+1 blank@2+1 mnemonic@3+1 dropped@4+1 blank@5+1 name@6+3"},
        {"\x1a NOP", "comment@0+5"},
        {"", ""},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(Describe(line), expected) << line;
        EXPECT_EQ(DescribeWithText(line), expected) << line;
    }
}

TEST(ScannedLine, LabelSpanLeavesBlanksAndTheColonOut)
{
    std::vector<LineToken> tokens;
    const std::tuple<std::string_view, int, int> cases[] = {
        {"  START :  NOP", 3, 5},
        {"A: B: LD A,1", 1, 1},
        {"::NAME: RET", 3, 4},  // colons with nothing before them take an empty label
        {"        NOP ; time: 5", 0, 0},
        {"  DEFM \"x:y\"", 0, 0},
    };
    for (const auto& [line, column, length] : cases) {
        ColumnSpan span = LabelSpan(PlacedOf(line, tokens));
        EXPECT_EQ(span.Column, column) << line;
        EXPECT_EQ(span.Length, length) << line;
    }
}

// Columns count bytes of any line, also one far longer than 64 KiB; a run longer than a
// token holds is several tokens of its kind, which still tile the line.
TEST(ScannedLine, PlacesTokensOfVeryLongLines)
{
    const std::string name(70000, 'x');
    const std::string line = "\tLD HL," + name + "+1 ;" + std::string(100000, '-');
    std::vector<LineToken> tokens;
    std::vector<PlacedToken> placed = PlacedOf(line, tokens);
    uint32_t column = 0, nameLength = 0, commentLength = 0;
    const PlacedToken* plus = nullptr;
    for (const PlacedToken& token : placed) {
        EXPECT_EQ(column, token.Column);
        column += token.Length;
        if (token.Kind() == TokenKind::Name && token.Column >= 7)
            nameLength += token.Length;
        if (token.Kind() == TokenKind::Comment)
            commentLength += token.Length;
        if (token.Kind() == TokenKind::Operator)
            plus = &token;
    }
    EXPECT_EQ(line.size(), column);
    EXPECT_EQ(70000u, nameLength);
    EXPECT_EQ(100001u, commentLength);
    ASSERT_NE(nullptr, plus);
    EXPECT_EQ(70007u, plus->Column);
    ColumnSpan offset = SpanInStatement(placed, 6 + 70000 + 1, 1);  // "LD HL," then the name and "+"
    EXPECT_EQ(offset.Column, 70009);
}

// The loader drops carriage returns before a line is scanned, and keeps every loaded line's
// tokens, an include file's first line in the place of its INCLUDE line.
TEST(ScannedLine, TheLoaderKeepsTheTokensOfEveryLoadedLine)
{
    MemoryFolder folder;
    folder.Write("MAIN.ASM", "START:\tLD A,1\r\n INCLUDE LIB.ASM\r\n NOP ; end\r\n");
    folder.Write("LIB.ASM", "\tRET\r\n");
    auto state = NewRunState();
    state->Files = &folder.Files;
    const std::string main = folder / "MAIN.ASM";
    AcceptCommandLine(*state, "@" + main);
    state->RecordForTools = true;
    AssembleInMemory(*state);
    ASSERT_EQ(state->RawLines.size(), 3u);
    const std::string_view expected[] = {
        "label@0+5 colon@5+1 blank@6+1 mnemonic@7+2 blank@9+1 name@10+1 comma@11+1 number@12+1",
        "blank@0+1 mnemonic@1+3",
        "blank@0+1 mnemonic@1+3 blank@4+1 comment@5+5",
    };
    for (size_t line = 0; line < 3; ++line) {
        std::vector<LineToken> again;
        EXPECT_EQ(Describe(state->RawLines[line]), expected[line]) << line;
        ScanLine(state->RawLines[line], again);
        std::span<const LineToken> kept = state->RawLines.Tokens(line);
        ASSERT_EQ(kept.size(), again.size()) << line;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].Length, again[i].Length);
    }
}

// The normalisation rules, character by character, as the dialect states them: the scan with
// its quote flag, space-run counter and comment flag, the label taken at the first colon
// outside quotes while no label is taken, and 'x' literals replaced in the line.
struct ReferenceResult {
    std::string Line;
    std::string LastGlobalLabel;
};

ReferenceResult ReferenceNormalise(std::string line, std::string lastGlobalLabel)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::string statement, label;
    bool quoted = false, comment = false;
    int spaces = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ';' || c == 26)
            comment = true;
        if (comment)
            break;
        if (c == '\t')
            c = ' ';
        if (c == '"')
            quoted = !quoted;
        spaces = c == ' ' && !quoted ? spaces + 1 : 0;
        if ((c == ',' || c == '(' || c == ')') && !quoted)
            ++spaces;
        if (!quoted)
            c = upper(c);
        if (c == ':' && !quoted && label.empty()) {
            if (statement.empty() || statement[0] != '.') {
                lastGlobalLabel = statement;
                label = statement;
            } else {
                label = lastGlobalLabel + statement;
            }
            statement.clear();
        }
        if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
            static const char Digits[] = "0123456789ABCDEF";
            unsigned char code = static_cast<unsigned char>(line[i + 1]);
            line.replace(i, 3, {Digits[code >> 4], Digits[code & 15]});
            c = line[i];
        }
        if (spaces < 2 && c != ':')
            statement.push_back(c);
    }
    size_t first = label.find_first_not_of(' ');
    label = first == std::string::npos ? "" : label.substr(first);
    first = statement.find_first_not_of(' ');
    statement = first == std::string::npos ? "" : statement.substr(first, statement.find_last_not_of(' ') - first + 1);
    label.resize(40, ' ');
    return {label + statement, lastGlobalLabel};
}

// Lines of the characters that the rules tell apart, and of the statements the load-time
// directives look for, so that their consumption is left out of the comparison.
std::string RandomLine(std::mt19937& random)
{
    static const std::string_view Pieces[] = {
        " ", "  ", "\t", ",", "(", ")", ":", ";", "\x1a", "\"", "'", "'a'", "''", "'''", "a", "Ld", "x", ".",
        "+", "-", "*", "IX", "af'", "3", "#", "$", "%", "\xe9", "EQU", "defm", "é",
    };
    std::uniform_int_distribution<size_t> count(0, 14), piece(0, std::size(Pieces) - 1);
    std::string line;
    for (size_t n = count(random); n > 0; --n)
        line += Pieces[piece(random)];
    return line;
}

bool ConsumedAtLoading(std::string_view statement)
{
    for (std::string_view word : {"TITLE", ".Z80", ".S2650", ".6502", ".6510", ".65XX", "CSEG", "DSEG", "END", "JP "})
        if (statement.starts_with(word))
            return true;
    return false;
}

// A run of blanks longer than a token holds is still one blank in the statement, and
// blanks between double quotes all stay.
TEST(ScannedLine, LongRunsOfBlanksKeepOneBlank)
{
    auto state = NewRunState();
    std::vector<LineToken> tokens;
    std::string formatted;
    const std::string field(40, ' ');
    for (size_t blanks : {511u, 512u, 600u, 1100u, 5000u}) {
        SCOPED_TRACE(blanks);
        const std::string run(blanks, ' ');
        const std::pair<std::string, std::string> cases[] = {
            {" LD" + run + "A,1", "LD A,1"},
            {run + "NOP", "NOP"},
            {" RET" + run, "RET"},
            {" RET" + run + "; done", "RET"},
            {" LD A," + run + "1", "LD A,1"},
            {" DEFM \"A" + run + "B\"", "DEFM \"A" + run + "B\""},
        };
        for (const auto& [line, statement] : cases) {
            for (bool keepTokens : {false, true}) {
                state->RecordForTools = keepTokens;
                NormaliseScannedLine(*state, line, tokens, formatted);
                EXPECT_EQ(field + statement, formatted) << keepTokens;
            }
            std::string text;
            AppendTokenText(line, tokens, false, text);
            EXPECT_EQ(statement, text);
        }
    }
}

TEST(ScannedLine, FormatsWhatTheCharacterRulesMake)
{
    std::mt19937 random(20261217);
    auto state = NewRunState();
    std::vector<LineToken> tokens;
    std::string formatted;
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string line = RandomLine(random);
        const std::string before = state->LastGlobalLabel;
        ReferenceResult expected = ReferenceNormalise(line, before);
        if (ConsumedAtLoading(std::string_view(expected.Line).substr(40)))
            continue;
        NormaliseScannedLine(*state, line, tokens, formatted);
        ASSERT_EQ(formatted, expected.Line) << "line: \"" << line << "\"";
        // The tokens kept for the tools make the same statement.
        ScanLine(line, tokens);
        std::string statement;
        AppendTokenText(line, tokens, false, statement);
        ASSERT_EQ(statement, expected.Line.substr(40)) << "line: \"" << line << "\"";
        ASSERT_EQ(state->LastGlobalLabel, expected.LastGlobalLabel) << "line: \"" << line << "\"";
        ++compared;
    }
    EXPECT_GT(compared, 150000);
}

// The loader's scan writes the statement and the tokens in one go, by its own quick path
// for lines without double quotes; its tokens, with every flag, are those of the scan
// that writes no text, and runs longer than a token holds are cut alike.
TEST(ScannedLine, TheScanThatWritesTheStatementMakesTheSameTokens)
{
    std::mt19937 random(20270103);
    std::uniform_int_distribution<int> longRun(0, 40);
    auto bits = [](const LineToken& token) {
        uint16_t value = 0;
        std::memcpy(&value, &token, sizeof value);
        return value;
    };
    std::vector<LineToken> withText, withoutText;
    for (int i = 0; i < 100000; ++i) {
        std::string line = RandomLine(random);
        if (longRun(random) == 0)
            line.insert(line.size() / 2, std::string(600, longRun(random) < 20 ? ' ' : 'Q'));
        std::string statement;
        LineText text;
        text.Statement = &statement;
        ScanLine(line, withText, &text);
        ScanLine(line, withoutText);
        ASSERT_EQ(withText.size(), withoutText.size()) << "line: \"" << line << "\"";
        for (size_t t = 0; t < withText.size(); ++t)
            ASSERT_EQ(bits(withText[t]), bits(withoutText[t])) << "line: \"" << line << "\", token " << t;
        std::string again;
        AppendTokenText(line, withText, false, again);
        ASSERT_EQ(statement, again) << "line: \"" << line << "\"";
    }
}

}  // namespace
