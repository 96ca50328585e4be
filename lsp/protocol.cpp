#include "protocol.h"

#include "text_positions.h"

namespace protocol {

std::string UriOf(const json& params)
{
    return params.at("textDocument").at("uri").get<std::string>();
}

Position ReadPosition(const json& position)
{
    return {position.at("line").get<int>(), position.at("character").get<int>()};
}

Range ReadRange(const json& range)
{
    return {ReadPosition(range.at("start")), ReadPosition(range.at("end"))};
}

std::optional<Range> HoverSelection(const json& params)
{
    // The protocol's hover has a position only; clients that hover over a selection send
    // its range beside the position, or in its place.
    if (params.contains("range") && params["range"].is_object())
        return ReadRange(params["range"]);
    const json& position = params.at("position");
    if (position.contains("start") && position.contains("end"))
        return ReadRange(position);
    return std::nullopt;
}

Settings ReadSettings(const json& settings)
{
    Settings read;
    if (!settings.is_object())
        return read;
    const json& quillo = settings.contains("quillo") ? settings["quillo"] : settings;
    if (!quillo.is_object())
        return read;
    if (quillo.contains("mainSource") && quillo["mainSource"].is_string())
        read.MainSource = quillo["mainSource"].get<std::string>();
    if (quillo.contains("warnings") && quillo["warnings"].is_array()) {
        std::vector<std::string> options;
        for (const json& option : quillo["warnings"])
            if (option.is_string())
                options.push_back(option.get<std::string>());
        read.Warnings = std::move(options);
    }
    if (quillo.contains("programFolder") && quillo["programFolder"].is_string())
        read.ProgramFolder = quillo["programFolder"].get<std::string>();
    // "inlayHints": {"tStates": false}, or the flat "inlayHints.tStates" some clients send.
    if (quillo.contains("inlayHints") && quillo["inlayHints"].is_object() &&
        quillo["inlayHints"].contains("tStates") && quillo["inlayHints"]["tStates"].is_boolean())
        read.TStateHints = quillo["inlayHints"]["tStates"].get<bool>();
    else if (quillo.contains("inlayHints.tStates") && quillo["inlayHints.tStates"].is_boolean())
        read.TStateHints = quillo["inlayHints.tStates"].get<bool>();
    return read;
}

std::string WorkspaceFolderOf(const json& params)
{
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
        !params["workspaceFolders"].empty() && params["workspaceFolders"][0].is_object())
        return PathFromUri(params["workspaceFolders"][0].value("uri", ""));
    if (params.contains("rootUri") && params["rootUri"].is_string())
        return PathFromUri(params["rootUri"].get<std::string>());
    if (params.contains("rootPath") && params["rootPath"].is_string())
        return params["rootPath"].get<std::string>();
    return {};
}

json ToJson(const Position& position)
{
    return {{"line", position.Line}, {"character", position.Character}};
}

json ToJson(const Range& range)
{
    return {{"start", ToJson(range.Start)}, {"end", ToJson(range.End)}};
}

json ToJson(const Location& location)
{
    return {{"uri", location.Uri}, {"range", ToJson(location.Span)}};
}

json ToJson(const std::vector<Location>& locations)
{
    json list = json::array();
    for (const Location& location : locations)
        list.push_back(ToJson(location));
    return list;
}

json ToJson(const WorkspaceEdit& edit)
{
    json changes = json::object();
    for (const auto& [uri, edits] : edit.Changes) {
        json list = json::array();
        for (const TextEdit& change : edits)
            list.push_back({{"range", ToJson(change.Span)}, {"newText", change.NewText}});
        changes[uri] = std::move(list);
    }
    return {{"changes", std::move(changes)}};
}

json ToJson(const Diagnostic& diagnostic)
{
    json item = {{"range", ToJson(diagnostic.Span)},
                 {"severity", diagnostic.Severity},
                 {"source", "quillo"},
                 {"message", diagnostic.Message}};
    if (!diagnostic.Code.empty())
        item["code"] = diagnostic.Code;
    if (!diagnostic.Related.empty()) {
        json related = json::array();
        for (const RelatedInformation& information : diagnostic.Related)
            related.push_back({{"location", ToJson(information.Where)}, {"message", information.Message}});
        item["relatedInformation"] = std::move(related);
    }
    return item;
}

json DiagnosticsParams(const std::string& uri, const std::vector<Diagnostic>& diagnostics, std::optional<int> version)
{
    json list = json::array();
    for (const Diagnostic& diagnostic : diagnostics)
        list.push_back(ToJson(diagnostic));
    json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
    if (version)
        params["version"] = *version;
    return params;
}

json ToJson(const Hover& hover)
{
    return {{"contents", {{"kind", "markdown"}, {"value", hover.Markdown}}}, {"range", ToJson(hover.Span)}};
}

json ToJson(const std::vector<DocumentSymbol>& symbols)
{
    json list = json::array();
    for (const DocumentSymbol& symbol : symbols) {
        json item = {{"name", symbol.Name},
                     {"kind", symbol.Kind},
                     {"range", ToJson(symbol.Whole)},
                     {"selectionRange", ToJson(symbol.Selection)}};
        if (!symbol.Detail.empty())
            item["detail"] = symbol.Detail;
        list.push_back(std::move(item));
    }
    return list;
}

json ToJson(const std::vector<SymbolInformation>& symbols)
{
    json list = json::array();
    for (const SymbolInformation& symbol : symbols)
        list.push_back({{"name", symbol.Name},
                        {"kind", symbol.Kind},
                        {"location", ToJson(symbol.Where)},
                        {"containerName", symbol.Container}});
    return list;
}

json ToJson(const CompletionList& list)
{
    json items = json::array();
    for (const CompletionItem& item : list.Items) {
        json entry = {{"label", item.Label}, {"kind", item.Kind}};
        if (!item.Detail.empty())
            entry["detail"] = item.Detail;
        if (!item.Documentation.empty())
            entry["documentation"] = {{"kind", "markdown"}, {"value", item.Documentation}};
        if (!item.SortText.empty())
            entry["sortText"] = item.SortText;
        if (!item.FilterText.empty())
            entry["filterText"] = item.FilterText;
        if (!item.InsertText.empty())
            entry["insertText"] = item.InsertText;
        if (item.Snippet)
            entry["insertTextFormat"] = 2;
        if (item.Edit)
            entry["textEdit"] = {{"range", ToJson(item.Edit->Span)}, {"newText", item.Edit->NewText}};
        items.push_back(std::move(entry));
    }
    return {{"isIncomplete", list.Incomplete}, {"items", std::move(items)}};
}

json ToJson(const std::vector<InlayHint>& hints)
{
    json list = json::array();
    for (const InlayHint& hint : hints)
        list.push_back({{"position", ToJson(hint.Where)}, {"label", hint.Label}, {"paddingLeft", true}});
    return list;
}

json ToJson(const std::vector<CodeAction>& actions)
{
    json list = json::array();
    for (const CodeAction& action : actions) {
        json diagnostics = json::array();
        for (const Diagnostic& diagnostic : action.Diagnostics)
            diagnostics.push_back(ToJson(diagnostic));
        json item = {{"title", action.Title},
                     {"kind", "quickfix"},
                     {"diagnostics", std::move(diagnostics)},
                     {"edit", ToJson(action.Edit)}};
        if (action.Preferred)
            item["isPreferred"] = true;
        list.push_back(std::move(item));
    }
    return list;
}

json ToJson(const std::vector<FoldingRange>& ranges)
{
    json list = json::array();
    for (const FoldingRange& range : ranges)
        list.push_back({{"startLine", range.StartLine}, {"endLine", range.EndLine}, {"kind", range.Kind}});
    return list;
}

json ToJson(const SemanticTokens& tokens)
{
    return {{"resultId", tokens.ResultId}, {"data", tokens.Data}};
}

json ToJson(const SemanticTokensDelta& delta)
{
    json edits = json::array();
    for (const SemanticTokensEdit& edit : delta.Edits)
        edits.push_back({{"start", edit.Start}, {"deleteCount", edit.DeleteCount}, {"data", edit.Data}});
    return {{"resultId", delta.ResultId}, {"edits", std::move(edits)}};
}

json ToJson(const PrepareRename& prepared)
{
    return {{"range", ToJson(prepared.Span)}, {"placeholder", prepared.Placeholder}};
}

json SemanticTokensLegend()
{
    // ORDER: as TokenType and TokenModifier number them.
    return {{"tokenTypes", {"label", "variable", "struct", "keyword", "macro", "register", "condition", "number",
                            "nameAsNumber", "string", "comment", "operator"}},
            {"tokenModifiers", {"declaration", "readonly", "local"}}};
}

json InitializeResult(const std::string& version)
{
    json capabilities = {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"workspaceSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {".", ","}}}},
        {"inlayHintProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"foldingRangeProvider", true},
        {"semanticTokensProvider", {{"legend", SemanticTokensLegend()}, {"full", {{"delta", true}}}, {"range", false}}},
    };
    return {{"capabilities", std::move(capabilities)}, {"serverInfo", {{"name", "quillo-lsp"}, {"version", version}}}};
}

}  // namespace protocol
