#include "normalise.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "hex_text.h"
#include "irregular_encodings.h"

namespace {

constexpr char CommentMark = ';';
constexpr char EndOfFileMark = 26;  // code 26 ends a line's text like a comment
constexpr char Tab = 9;

char UpperCase(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Characters that the scan treats in no special way: outside quotes they end a run
// of spaces and are copied upper-cased.
bool IsPlain(char c)
{
    switch (c) {
    case CommentMark: case EndOfFileMark: case Tab: case ' ': case '"': case '\'':
    case ',': case '(': case ')': case ':':
        return false;
    default:
        return true;
    }
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The directives that act on the whole run are consumed here, from the statement field of
// line, and the register jumps written without parentheses are given them.
void ConsumeLoadTimeDirective(RunState& state, std::string& line)
{
    std::string_view statement = std::string_view(line).substr(LabelFieldWidth);
    // All of them begin with one of these characters.
    constexpr std::string_view FirstCharacters = "T.CDEJ";
    if (!state.UseReferencePaths &&
        (statement.empty() || FirstCharacters.find(statement[0]) == std::string_view::npos))
        return;
    if (StartsWith(statement, "TITLE")) {
        SetProgramName(state, statement.substr(5));
        line.resize(LabelFieldWidth);
    } else if (statement == ".Z80") {
        state.CpuName = "Z80";
        line.resize(LabelFieldWidth);
    } else if (statement == ".S2650") {
        state.CpuName = "S2650";
        line.resize(LabelFieldWidth);
    } else if (statement == ".6502" || statement == ".6510" || statement == ".65XX") {
        state.CpuName = "6502";
        line.resize(LabelFieldWidth);
    } else if (statement == "CSEG" || statement == "DSEG" || statement == "END") {
        line.resize(LabelFieldWidth);
    } else if (std::string_view jump = ParenthesisedRegisterJump(statement); !jump.empty()) {
        line.replace(LabelFieldWidth, std::string::npos, jump);
    }
}

}  // namespace

std::string NormaliseLine(RunState& state, std::string_view line)
{
    std::string result;
    NormaliseLineInto(state, line, result);
    return result;
}

namespace {

// A colon after the text collected so far: that text becomes the line's label, a local
// one (".NAME") belonging to the last global label.
void TakeLabel(RunState& state, std::string_view collected, std::string& label)
{
    if (!StartsWith(collected, ".")) {
        state.LastGlobalLabel.assign(collected);
        label.assign(collected);
    } else {
        label.assign(state.LastGlobalLabel).append(collected);
    }
}

// Collects the statement of line behind the label field of result, and the label into label.
void CollectStatement(RunState& state, std::string_view line, std::string& result, std::string& label)
{
    bool quoted = false;
    int spaceRun = 0;

    // A one-character literal leaves its second hex digit waiting to be scanned next.
    char pendingDigit = 0;
    size_t i = 0;
    const bool shortcuts = !state.UseReferencePaths;
    while (pendingDigit != 0 || i < line.size()) {
        if (shortcuts && pendingDigit == 0 && !quoted && IsPlain(line[i])) {
            // A run of plain characters outside quotes is copied upper-cased in one go.
            size_t end = i + 1;
            while (end < line.size() && IsPlain(line[end]))
                ++end;
            size_t start = result.size();
            result.append(line.substr(i, end - i));
            for (size_t at = start; at < result.size(); ++at)
                result[at] = UpperCase(result[at]);
            i = end;
            spaceRun = 0;
            continue;
        }
        char c;
        if (pendingDigit != 0) {
            c = pendingDigit;
            pendingDigit = 0;
        } else {
            c = line[i];
            if (c == CommentMark || c == EndOfFileMark)
                break;  // nothing from here on has any effect, inside quotes too
            if (c == Tab)
                c = ' ';
            if (c == '"')
                quoted = !quoted;
            if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
                // The literal's character is taken as it stands: not upper-cased, even a quote or ";".
                unsigned char code = static_cast<unsigned char>(line[i + 1]);
                c = HexDigit(code >> 4);
                pendingDigit = HexDigit(code);
                i += 3;
            } else {
                ++i;
            }
        }

        if (c == ' ' && !quoted)
            ++spaceRun;
        else
            spaceRun = 0;
        if ((c == ',' || c == '(' || c == ')') && !quoted)
            ++spaceRun;
        if (!quoted)
            c = UpperCase(c);

        if (c == ':') {
            if (!quoted && label.empty()) {
                TakeLabel(state, std::string_view(result).substr(LabelFieldWidth), label);
                result.resize(LabelFieldWidth);
            }
            continue;  // a colon never reaches the statement, not even from between quotes
        }
        if (spaceRun < 2)
            result.push_back(c);
    }
}

// The classes of characters for CollectUnquoted.
enum class CharacterClass : uint8_t { Plain, Blank, Separator, Colon, End, Quote };

constexpr std::array<CharacterClass, 256> CharacterClasses = [] {
    std::array<CharacterClass, 256> classes{};
    classes[' '] = classes[Tab] = CharacterClass::Blank;
    classes[','] = classes['('] = classes[')'] = CharacterClass::Separator;
    classes[':'] = CharacterClass::Colon;
    classes[CommentMark] = classes[EndOfFileMark] = CharacterClass::End;
    classes['"'] = classes['\''] = CharacterClass::Quote;
    return classes;
}();

// CollectStatement for a line without quotes before its comment, as almost every line
// is: without literals and quoted text each character is taken by the same few rules.
// False, with the label and the statement collected so far left to be collected again,
// when the line holds a quote before its comment.
bool CollectUnquoted(RunState& state, std::string_view line, std::string& result, std::string& label)
{
    result.resize(LabelFieldWidth + line.size());  // the statement is never longer than the line
    char* const start = result.data() + LabelFieldWidth;
    char* out = start;
    bool afterBlank = false;  // the last character taken was a blank, a comma or a parenthesis
    for (char c : line) {
        const CharacterClass kind = CharacterClasses[static_cast<unsigned char>(c)];
        if (kind == CharacterClass::Plain) {  // most characters, taken before the others are told apart
            *out++ = UpperCase(c);
            afterBlank = false;
        } else if (kind == CharacterClass::Blank) {
            // Of a run of blanks only the first is kept, and none after a comma or a parenthesis.
            if (!afterBlank)
                *out++ = ' ';
            afterBlank = true;
        } else if (kind == CharacterClass::Separator) {
            *out++ = c;
            afterBlank = true;
        } else if (kind == CharacterClass::Colon) {
            if (label.empty()) {
                TakeLabel(state, std::string_view(start, static_cast<size_t>(out - start)), label);
                out = start;
            }
            afterBlank = false;
        } else if (kind == CharacterClass::End) {
            break;
        } else {
            return false;  // a quote
        }
    }
    result.resize(static_cast<size_t>(out - result.data()));
    return true;
}

}  // namespace

void NormaliseLineInto(RunState& state, std::string_view line, std::string& result)
{
    // A line of blanks, or of blanks and a comment, is the most common line of all; it
    // leaves an empty label field and statement and changes nothing.
    if (!state.UseReferencePaths) {
        size_t first = 0;
        while (first < line.size() && (line[first] == ' ' || line[first] == Tab))
            ++first;
        if (first == line.size() || line[first] == CommentMark || line[first] == EndOfFileMark) {
            result.assign(LabelFieldWidth, ' ');
            return;
        }
    }

    // The statement is collected straight into the result, behind a 40-column label field
    // that is filled in at the end; the label takes the collected text when a colon ends it.
    result.reserve(LabelFieldWidth + line.size() + 1);
    result.assign(LabelFieldWidth, ' ');
    std::string label;
    if (state.UseReferencePaths || !CollectUnquoted(state, line, result, label)) {
        result.resize(LabelFieldWidth);
        label.clear();
        CollectStatement(state, line, result, label);
    }

    // Trim the statement in place.
    size_t first = result.find_first_not_of(' ', LabelFieldWidth);
    if (first == std::string::npos) {
        result.resize(LabelFieldWidth);
    } else {
        result.resize(result.find_last_not_of(' ') + 1);
        result.erase(LabelFieldWidth, first - LabelFieldWidth);
    }
    ConsumeLoadTimeDirective(state, result);

    // The label field is still all spaces; a label longer than the field loses its tail.
    size_t labelStart = label.find_first_not_of(' ');
    if (labelStart != std::string::npos) {
        size_t length = std::min(label.size() - labelStart, static_cast<size_t>(LabelFieldWidth));
        result.replace(0, length, label, labelStart, length);
    }
}

void SetProgramName(RunState& state, std::string_view text)
{
    size_t start = text.find_first_not_of(' ');
    text = start == std::string_view::npos ? std::string_view() : text.substr(start);
    // The first character is always dropped (normally the opening quote); the name ends before the first dot.
    size_t dot = text.find('.');
    if (text.empty())
        state.ProgramName.clear();
    else if (dot == std::string_view::npos || dot == 0)
        state.ProgramName.assign(text.substr(1));
    else
        state.ProgramName.assign(text.substr(1, dot - 1));
}
