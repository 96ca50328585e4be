/*
 * Gives the checks their common way to read a loaded line and to attach diagnostics, fixes and
 * notes to it. Callers speak in character offsets within the statement, and PlaceInLine turns
 * these into columns of the line as written, keeping the last line's tokens in Findings. Column 0
 * means that no place was found.
 */
#include "findings.h"

#include <algorithm>

#include "hex_text.h"
#include "records.h"
#include "warning_classes.h"

std::string_view FieldOf(const RunState& state, int32_t line)
{
    if (line < 0 || line >= state.SourceLineCount)
        return {};
    return state.SourceLines.Statement(static_cast<size_t>(line));
}

ScannedLine ScannedOf(const RunState& state, int32_t line)
{
    // The sign is tested first, because a negative line cast to size_t would become a huge index.
    if (line < 0 || static_cast<size_t>(line) >= state.RawLines.size())
        return {};
    return {state.RawLines[static_cast<size_t>(line)], state.RawLines.Tokens(static_cast<size_t>(line))};
}

ColumnSpan LabelSpanOf(const RunState& state, int32_t line)
{
    return LabelSpan(ScannedOf(state, line).Placed());
}

void PlaceInLine(Findings& findings, int32_t line, size_t offset, size_t length, int& column, int& width)
{
    // The kept tokens are valid as long as the raw lines do not change; asking for another line
    // replaces them.
    if (findings.PlacedLine != line) {
        findings.PlacedTokens = ScannedOf(findings.State, line).Placed();
        findings.PlacedLine = line;
    }
    ColumnSpan span = SpanInStatement(findings.PlacedTokens, offset, length);
    column = span.Column;
    width = span.Length;
}

// The pointer returned leads into the diagnostics list, so callers add their fixes and notes
// through it before they report anything else. A class that is not found is reported as a warning.
Diagnostic* Report(Findings& findings, std::string_view warningClass, int32_t line, size_t offset, size_t length,
                   std::string message, std::string detail)
{
    RunState& state = findings.State;
    const size_t before = state.Diagnostics.size();
    const WarningClass* found = FindWarningClass(warningClass);
    AddDiagnostic(state, found && found->ErrorByDefault ? Severity::Error : Severity::Warning, line, message, detail);
    // An unchanged count is the sign that the diagnostic was not kept; back() would then be
    // someone else's.
    if (state.Diagnostics.size() == before)
        return nullptr;
    Diagnostic& diagnostic = state.Diagnostics.back();
    diagnostic.Class = warningClass;
    PlaceInLine(findings, line, offset, length, diagnostic.Column, diagnostic.Length);
    return &diagnostic;
}

void AddFix(Findings& findings, Diagnostic& diagnostic, std::string title, int32_t line, size_t offset, size_t length,
            std::string text)
{
    int column = 0, width = 0;
    // An empty span covers no character to find a column for, so an insertion is placed by the
    // character at its offset and then recorded with length 0.
    PlaceInLine(findings, line, offset, std::max<size_t>(length, 1), column, width);
    if (column == 0)
        return;
    AddFixAt(diagnostic, std::move(title), line, column, length == 0 ? 0 : width, std::move(text));
}

void AddFixAt(Diagnostic& diagnostic, std::string title, int32_t line, int column, int length, std::string text)
{
    DiagnosticFix& fix = diagnostic.Fixes.emplace_back();
    fix.Title = std::move(title);
    fix.Edits.push_back({line, column, length, std::move(text)});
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

// Searches from the newest back, so of several matches on a line the latest is returned.
Diagnostic* LastFor(RunState& state, int32_t line, std::string_view message)
{
    for (auto it = state.Diagnostics.rbegin(); it != state.Diagnostics.rend(); ++it)
        if (it->Line == line && it->Message.starts_with(message))
            return &*it;
    return nullptr;
}

std::string_view FirstWord(std::string_view statement)
{
    // With no blank, find gives npos and substr returns the whole statement.
    return statement.substr(0, statement.find(' '));
}
