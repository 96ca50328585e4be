#include "normalise.h"

#include <algorithm>

#include "dialect.h"
#include "irregular_encodings.h"

namespace {

// The directives that act on the whole run are consumed here, from the statement field of
// line, and the register jumps written without parentheses are given them.
void ConsumeLoadTimeDirective(RunState& state, std::string& line)
{
    std::string_view statement = std::string_view(line).substr(LabelFieldWidth);
    // All of them begin with one of these characters; J for the register jumps.
    constexpr uint32_t FirstLetters = FirstLettersOf(DirectiveKind::Loading) | FirstLetterBit('J');
    if (!state.UseReferencePaths && (statement.empty() || (FirstLetters & FirstLetterBit(statement[0])) == 0))
        return;
    // TITLE takes what follows it, whatever that is; the others stand alone.
    constexpr std::string_view Title = DirectiveText("TITLE");
    if (statement.starts_with(Title)) {
        SetProgramName(state, statement.substr(Title.size()));
        line.resize(LabelFieldWidth);
    } else if (const DirectiveWord* directive = FindDirective(statement);
               directive && directive->Kind == DirectiveKind::Loading) {
        if (!directive->Meaning.empty())
            state.CpuName = directive->Meaning;  // a processor directive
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

void NormaliseLineInto(RunState& state, std::string_view line, std::string& result)
{
    std::vector<LineToken> tokens;
    NormaliseScannedLine(state, line, tokens, result);
}

namespace {

// A colon after the label text: that text becomes the line's label, a local one (".NAME")
// belonging to the last global label.
void TakeLabel(RunState& state, std::string_view collected, std::string& label)
{
    if (!collected.starts_with(".")) {
        state.LastGlobalLabel.assign(collected);
        label.assign(collected);
    } else {
        label.assign(state.LastGlobalLabel).append(collected);
    }
}

}  // namespace

void NormaliseScannedLine(RunState& state, std::string_view line, std::vector<LineToken>& tokens, std::string& result)
{
    tokens.resize(state.RecordForTools ? line.size() : 0);
    tokens.resize(NormaliseScannedLine(state, line, tokens.data(), result));
}

size_t NormaliseScannedLine(RunState& state, std::string_view line, LineToken* room, std::string& result)
{
    // The statement is written behind a 40-column label field that is filled in at the end.
    result.assign(LabelFieldWidth, ' ');
    LineText text;
    text.Statement = &result;
    size_t tokens = 0;
    if (state.RecordForTools)
        tokens = ScanLineInto(line, room, text);
    else
        ScanLineText(line, text);
    ConsumeLoadTimeDirective(state, result);
    if (text.LabelColons == 0)
        return tokens;

    // A colon with nothing before it took an empty label: the last global label is empty
    // from there on.
    std::string label;
    if (text.LabelColons > 1 || text.Label.empty())
        state.LastGlobalLabel.clear();
    if (!text.Label.empty())
        TakeLabel(state, text.Label, label);

    // A label longer than the field loses its tail.
    size_t labelStart = label.find_first_not_of(' ');
    if (labelStart != std::string::npos) {
        size_t length = std::min(label.size() - labelStart, static_cast<size_t>(LabelFieldWidth));
        result.replace(0, length, label, labelStart, length);
    }
    return tokens;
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
