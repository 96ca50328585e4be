/*
 * Splits a source line into tokens by byte offset, without needing an analysis. ScanWords cuts the
 * comment, takes the label, splits the statement at separators and then gives its first words
 * their roles. TokenAt and ExpressionAround work on that result, so they need the offsets of the
 * very same line.
 */
#include "line_scan.h"

#include <array>
#include <cctype>

namespace {

constexpr char EndOfFileCharacter = 26;

// Plus and minus separate words, so TABLE+2 gives the two tokens TABLE and 2; a star or slash does
// not, and A*B stays one token.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')' || c == '+' || c == '-' || c == ':' ||
           c == '"' || c == '\'' || c == ';' || c == EndOfFileCharacter;
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be. The length stays the same, so offsets still fit.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

ScannedWords ScanWords(std::string_view line)
{
    ScannedWords scanned;
    // The comment ends the line, between double quotes too.
    size_t end = line.find_first_of(std::string_view(";\x1A", 2));
    std::string_view code = line.substr(0, end == std::string_view::npos ? line.size() : end);

    // The label: the text before the first colon outside double quotes.
    size_t statement = 0;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"')
            quoted = !quoted;
        else if (code[i] == ':' && !quoted) {
            // Blanks around the label are trimmed: in "  loop : LD A,1" the token starts at 2 with
            // length 4 and text LOOP, and the statement is searched from offset 8. A colon with
            // nothing before it adds no token but still ends the label part.
            size_t first = 0;
            while (first < i && IsBlank(code[first]))
                ++first;
            size_t last = i;
            while (last > first && IsBlank(code[last - 1]))
                --last;
            if (last > first)
                scanned.Tokens.push_back({static_cast<int>(first), static_cast<int>(last - first),
                                          TokenRole::LabelDefinition, Upper(code.substr(first, last - first))});
            statement = i + 1;
            break;
        }
    }
    while (statement < code.size() && IsBlank(code[statement]))
        ++statement;
    size_t statementEnd = code.size();
    while (statementEnd > statement && IsBlank(code[statementEnd - 1]))
        --statementEnd;
    // A line with no statement returns here with StatementStart still -1 and no keyword; a label
    // found before is kept.
    if (statement >= statementEnd)
        return scanned;
    scanned.StatementStart = static_cast<int>(statement);
    scanned.StatementEnd = static_cast<int>(statementEnd);

    // The words of the statement; text between quotes and character literals are no words.
    size_t firstWord = scanned.Tokens.size();
    quoted = false;
    // The loop has no step of its own: each branch moves i forward by at least one.
    for (size_t i = statement; i < statementEnd;) {
        char c = code[i];
        if (c == '"') {
            quoted = !quoted;
            ++i;
        } else if (quoted) {
            // This branch comes before the separators and words, so the text in quotes yields no
            // tokens.
            ++i;
        } else if (c == '\'' && i + 2 < code.size() && code[i + 2] == '\'') {
            // Skips the literal as a whole, so the character in it, such as a comma or a double
            // quote, is not read as a separator or an opening quote.
            i += 3;
        } else if (IsSeparator(c)) {
            ++i;
        } else {
            size_t start = i;
            while (i < statementEnd && !IsSeparator(code[i]))
                ++i;
            // AF' is one register.
            if (i < statementEnd && code[i] == '\'' && Upper(code.substr(start, i - start)) == "AF")
                ++i;
            scanned.Tokens.push_back({static_cast<int>(start), static_cast<int>(i - start), TokenRole::Operand,
                                      Upper(code.substr(start, i - start))});
        }
    }
    if (firstWord == scanned.Tokens.size())
        return scanned;

    WordToken& first = scanned.Tokens[firstWord];
    // EQU is looked for as the second word, because there the name comes first and the keyword
    // after it.
    if (firstWord + 1 < scanned.Tokens.size() && scanned.Tokens[firstWord + 1].Text == "EQU") {
        first.Role = TokenRole::EquateDefinition;
        scanned.Tokens[firstWord + 1].Role = TokenRole::Keyword;
        scanned.Keyword = "EQU";
    } else {
        first.Role = TokenRole::Keyword;
        scanned.Keyword = first.Text;
        if (first.Text == "STRUCT" && firstWord + 1 < scanned.Tokens.size())
            scanned.Tokens[firstWord + 1].Role = TokenRole::StructureDefinition;
    }

    if (scanned.Keyword == "INCLUDE" || scanned.Keyword == "INCBIN") {
        // The start and length cover the name as written, with its quotes, while FileName holds it
        // without those the directive drops. INCLUDE "Lib.asm" gives length 9 and Lib.asm; without
        // quotes it gives length 7 and LIB.ASM.
        size_t name = static_cast<size_t>(first.Start + first.Length);
        while (name < statementEnd && IsBlank(code[name]))
            ++name;
        std::string_view written = code.substr(name, statementEnd - name);
        scanned.FileNameStart = static_cast<int>(name);
        scanned.FileNameLength = static_cast<int>(written.size());
        // INCLUDE drops the double quotes; a name without them is upper case after
        // normalisation. INCBIN drops apostrophes as well.
        std::string_view inner = written;
        // Must be read before the quotes are stripped, as it decides whether the case is kept.
        bool quotedName = !inner.empty() && (inner.front() == '"' || inner.front() == '\'');
        while (!inner.empty() && (inner.front() == '"' || (scanned.Keyword == "INCBIN" && inner.front() == '\'')))
            inner.remove_prefix(1);
        while (!inner.empty() && (inner.back() == '"' || (scanned.Keyword == "INCBIN" && inner.back() == '\'')))
            inner.remove_suffix(1);
        scanned.FileName = quotedName ? std::string(inner) : Upper(inner);
        // The name is one operand, not words.
        scanned.Tokens.resize(firstWord + 1);
    }
    return scanned;
}

const WordToken* TokenAt(const ScannedWords& scanned, int offset)
{
    // Both ends count, so a cursor just behind a word still finds it: a token at 4 of length 2
    // matches offsets 4 to 6.
    for (const WordToken& token : scanned.Tokens)
        if (offset >= token.Start && offset <= token.Start + token.Length)
            return &token;
    return nullptr;
}

// Widens the token both ways until a comma, parenthesis or blank. In "LD HL,TABLE+2" both TABLE
// and 2 give "TABLE+2". The result is a view into line and lives no longer than its text.
std::string_view ExpressionAround(std::string_view line, const ScannedWords& scanned, const WordToken& token)
{
    int start = token.Start;
    int floor = scanned.StatementStart;
    // The end of the keyword is the left limit, which for NAME EQU value lies behind EQU and not
    // at the statement's start.
    for (const WordToken& other : scanned.Tokens)
        if (other.Role == TokenRole::Keyword)
            floor = other.Start + other.Length;
    while (start > floor && line[start - 1] != ',' && line[start - 1] != '(' && line[start - 1] != ')' &&
           !IsBlank(line[start - 1]))
        --start;
    int end = token.Start + token.Length;
    while (end < scanned.StatementEnd && line[end] != ',' && line[end] != ')' && line[end] != '(' &&
           !IsBlank(line[end]))
        ++end;
    return line.substr(start, end - start);
}

std::string LabelName(std::string_view text)
{
    // "Table##" becomes "TABLE"; a text of nothing but "#" becomes empty.
    std::string name = Upper(text);
    while (!name.empty() && name.back() == '#')
        name.pop_back();
    return name;
}

// Compares exactly, so the word must already be upper case, as in a token's Text; "hl" is not
// found. AF' matches because ScanWords keeps its apostrophe.
bool IsRegisterOrCondition(std::string_view upperWord)
{
    static constexpr std::array<std::string_view, 27> Words = {
        "A", "B", "C", "D", "E", "H", "L", "I", "R", "F", "AF", "AF'", "BC", "DE", "HL",
        "SP", "IX", "IY", "NZ", "Z", "NC", "PO", "PE", "P", "M", "HX", "LX"};
    for (std::string_view word : Words)
        if (word == upperWord)
            return true;
    return false;
}
