/*
 * Turns the definitions an analysis holds into the protocol's symbol lists. For one document it
 * keeps the definitions that PlaceOf puts in that file, adds the INCLUDE lines and sorts the
 * result by line. For a search it walks each analysis of the workspace, filters names by the
 * query, drops repeats and stops at a fixed count. Both paths take the line as written from
 * RawLines and let BytesRange turn byte columns into protocol ranges. A search can cost a full
 * analysis, because AllAnalyses first renews those that are stale.
 */
#include "symbol_lists.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "data_directives.h"
#include "hex_text.h"
#include "paths.h"
#include "text_positions.h"

namespace {

// Bounds the answer to a short or empty query, which can match nearly all names of a large
// program.
constexpr size_t MostWorkspaceSymbols = 2000;

int KindOf(NameKind kind)
{
    return kind == NameKind::Equate      ? protocol::ConstantSymbol
           : kind == NameKind::Structure ? protocol::StructSymbol
                                         : protocol::FunctionSymbol;
}

// Whether the letters of query come in name in order, without regard to case.
bool Matches(const std::string& name, const std::string& query)
{
    // Each search starts after the last hit, so letters may be apart but not swapped: "ld" finds L
    // at 0 and D at 3 in LOAD, while "dl" fails. An empty query matches any name.
    size_t at = 0;
    for (char c : query) {
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        at = name.find(upper, at);
        if (at == std::string::npos)
            return false;
        ++at;
    }
    return true;
}

// An INCLUDE line of the document, as a symbol named by its file.
void AddInclude(std::vector<protocol::DocumentSymbol>& symbols, const SourceLine& line, int lineNumber)
{
    // An INCLUDE without an operand gives no symbol; the early return also keeps span.End - 1 from
    // reaching before the first operand token.
    PlacedLine placed = PlaceLine(line);
    OperandSpan span = OperandsAfterWord(placed);
    if (placed.WordText != "INCLUDE" || span.Empty())
        return;
    const PlacedToken& first = placed.Tokens[span.First];
    const PlacedToken& last = placed.Tokens[span.End - 1];
    // The range runs from the first operand token to the end of the last: columns 8 and 14 with a
    // last length of 5 give 14 + 5 - 8 = 11 bytes.
    protocol::Range range = BytesRange(line.Text, lineNumber, static_cast<int>(first.Column),
                                       static_cast<int>(last.Column + last.Length - first.Column));
    symbols.push_back({StripDoubleQuotes(StatementTextOf(line, placed, span)), "INCLUDE", protocol::FileSymbol, range,
                       range});
}

}  // namespace

std::vector<protocol::DocumentSymbol> DocumentSymbols(const RequestContext& context)
{
    std::vector<protocol::DocumentSymbol> symbols;
    if (context.File < 0)
        return symbols;
    const Analysis& analysis = *context.Source;
    const RunState& state = *analysis.State;
    symbols.reserve(analysis.Definitions().size());
    for (const Definition& definition : analysis.Definitions()) {
        // Definitions cover the whole program, included files too, so those placed in another file
        // are passed over.
        auto [file, line] = analysis.PlaceOf(definition.LineIndex);
        if (file != context.File)
            continue;
        std::string_view text = state.RawLines[static_cast<size_t>(definition.LineIndex)];
        symbols.push_back({definition.Name,
                           definition.Kind == NameKind::Structure ? std::string() : LabelValueText(definition.Value),
                           KindOf(definition.Kind), BytesRange(text, line, 0, static_cast<int>(text.size())),
                           BytesRange(text, line, definition.Column, definition.Length)});
    }
    // INCLUDE lines: those whose file took their place, and those that stayed (a file not
    // found, a base name taken already).
    const AnalysedFile& file = analysis.Files[context.File];
    for (const auto& [line, included] : file.IncludeLines)
        AddInclude(symbols, analysis.LineAt(context.File, line), line);
    // A negative index marks a line with no loaded counterpart, which must not be used to index
    // SourceLines.
    for (size_t line = 0; line < file.LineIndexes.size(); ++line) {
        int index = file.LineIndexes[line];
        if (index >= 0 && state.SourceLines.Statement(static_cast<size_t>(index)).starts_with("INCLUDE "))
            AddInclude(symbols, analysis.Loaded(index), static_cast<int>(line));
    }
    // INCLUDE symbols were appended after the definitions; the stable sort puts them in line order
    // and keeps definitions of one line in the order they were found.
    std::stable_sort(symbols.begin(), symbols.end(), [](const auto& a, const auto& b) {
        return a.Whole.Start.Line < b.Whole.Start.Line;
    });
    return symbols;
}

std::vector<protocol::SymbolInformation> WorkspaceSymbols(Workspace& workspace, const std::string& query)
{
    std::vector<protocol::SymbolInformation> symbols;
    std::set<std::tuple<std::string, int, std::string, NameKind>> seen;  // a program included twice is listed once
    for (const Analysis* analysis : workspace.AllAnalyses()) {
        for (const Definition& definition : analysis->Definitions()) {
            if (!Matches(definition.Name, query))
                continue;
            auto [file, line] = analysis->PlaceOf(definition.LineIndex);
            const std::string& path = analysis->Files[file].Path;
            std::string uri = workspace.UriOf(path);
            // The kind is part of the key, so a label and a structure of one name on the same line
            // would both be listed.
            if (!seen.emplace(uri, line, definition.Name, definition.Kind).second)
                continue;
            std::string_view text = analysis->State->RawLines[static_cast<size_t>(definition.LineIndex)];
            symbols.push_back({definition.Name, KindOf(definition.Kind),
                               {uri, BytesRange(text, line, definition.Column, definition.Length)}, BaseName(path)});
            // Tested after each addition, so the list ends at exactly 2000 entries at most, and
            // analyses later in the order may add none.
            if (symbols.size() >= MostWorkspaceSymbols)
                return symbols;
        }
    }
    return symbols;
}
