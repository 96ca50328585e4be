#include "findings.h"

#include "hex_text.h"
#include "records.h"

std::string_view FieldOf(const RunState& state, int32_t line)
{
    if (line < 0 || line >= state.SourceLineCount)
        return {};
    return state.SourceLines.Statement(static_cast<size_t>(line));
}

ScannedLine ScannedOf(const RunState& state, int32_t line)
{
    if (line < 0 || static_cast<size_t>(line) >= state.ScannedLines.size() ||
        static_cast<size_t>(line) >= state.RawLines.size())
        return {};
    return {state.RawLines[static_cast<size_t>(line)], state.ScannedLines.Tokens(static_cast<size_t>(line))};
}

ColumnSpan LabelSpanOf(const RunState& state, int32_t line)
{
    return LabelSpan(ScannedOf(state, line).Placed());
}

void PlaceInLine(Findings& findings, int32_t line, size_t offset, size_t length, int& column, int& width)
{
    if (findings.PlacedLine != line) {
        findings.PlacedTokens = ScannedOf(findings.State, line).Placed();
        findings.PlacedLine = line;
    }
    ColumnSpan span = SpanInStatement(findings.PlacedTokens, offset, length);
    column = span.Column;
    width = span.Length;
}

Diagnostic* Report(Findings& findings, Severity level, int32_t line, size_t offset, size_t length, std::string message,
                   std::string detail)
{
    RunState& state = findings.State;
    const size_t before = state.Diagnostics.size();
    AddDiagnostic(state, level, line, message, detail);
    if (state.Diagnostics.size() == before)
        return nullptr;
    Diagnostic& diagnostic = state.Diagnostics.back();
    PlaceInLine(findings, line, offset, length, diagnostic.Column, diagnostic.Length);
    return &diagnostic;
}

void AddNote(Findings& findings, Diagnostic& diagnostic, int32_t line, size_t offset, size_t length,
             std::string message)
{
    DiagnosticNote& note = diagnostic.Notes.emplace_back();
    note.Line = line;
    note.Message = std::move(message);
    if (line >= 0)
        PlaceInLine(findings, line, offset, length, note.Column, note.Length);
}

Diagnostic* LastFor(RunState& state, int32_t line, std::string_view message)
{
    for (auto it = state.Diagnostics.rbegin(); it != state.Diagnostics.rend(); ++it)
        if (it->Line == line && it->Message.starts_with(message))
            return &*it;
    return nullptr;
}

std::string_view FirstWord(std::string_view statement)
{
    return statement.substr(0, statement.find(' '));
}
