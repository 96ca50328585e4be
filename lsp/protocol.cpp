/*
 * Converts between the protocol's JSON and the server's own structures. Requests and settings are
 * read from json values; small answers are built as json values too, while the lists that can grow
 * long (locations, symbols, folding ranges, semantic tokens) are written straight to text by
 * Writer. TextOf brings a json value to the same JsonText form, so either kind of result can go
 * through ResponseText, which puts the response around it. The functions keep nothing between
 * calls.
 */
#include "protocol.h"

#include <charconv>

#include "text_positions.h"

namespace protocol {

// The readers built on at() throw a json exception when a member is missing or has the wrong type,
// so callers must be ready for one on a malformed request.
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
    // Either form may stand here: a range has start and end, a plain position has neither and
    // gives nullopt.
    const json& position = params.at("position");
    if (position.contains("start") && position.contains("end"))
        return ReadRange(position);
    return std::nullopt;
}

// A setting that is missing or of the wrong type is passed over and keeps the default from
// Settings, so one bad entry does not spoil the rest.
Settings ReadSettings(const json& settings)
{
    Settings read;
    if (!settings.is_object())
        return read;
    // Takes the settings wrapped in a "quillo" section or bare. On a const json, operator[] must
    // not be used with a missing key, hence the contains tests before each access.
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
        // Assigned for any array, even an empty one; entries that are not strings are left out.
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

// The first source of a folder that is present decides: workspaceFolders, then rootUri, then
// rootPath. Only the first workspace folder is used, and rootPath is a plain path, so it is not
// converted from a URI.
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
    // A braced list whose items are all pairs beginning with a string becomes a JSON object; the
    // other conversions here rely on this too.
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


json ToJson(const WorkspaceEdit& edit)
{
    // Created as an object so that an edit without changes gives {} and not null; the arrays below
    // are created explicitly for the same reason.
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
    // Optional members are left out when empty, instead of being sent as empty values.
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
    // Sent only when known; it tells the client which version of the document the diagnostics were
    // made for.
    if (version)
        params["version"] = *version;
    return params;
}

json ToJson(const Hover& hover)
{
    return {{"contents", {{"kind", "markdown"}, {"value", hover.Markdown}}}, {"range", ToJson(hover.Span)}};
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
        // 2 is the protocol's snippet format; without the member the client inserts the text as
        // plain text.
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
        // The diagnostics an action answers go back with it, so the client can tie the fix to
        // them.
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




json ToJson(const PrepareRename& prepared)
{
    return {{"range", ToJson(prepared.Span)}, {"placeholder", prepared.Placeholder}};
}

namespace {

// ResponseText adds 33 bytes besides the id, which leaves 95 for the id before the text must grow,
// as long as the caller's estimate held.
constexpr size_t ResponseRoom = 128;

// JSON text written as it goes. Text that is no UTF-8 has its bad bytes replaced, as the
// server's other messages have.
class Writer {
public:
    // Room for about the bytes expected, and for the response around them: a long answer is
    // written once, where a growing text would be copied and its pages touched again.
    explicit Writer(size_t expected = 0) { out_.reserve(expected + ResponseRoom); }

    // Appends without escaping, so it is for JSON syntax only; text from sources, names or paths
    // must go through String.
    Writer& Raw(std::string_view text)
    {
        out_.append(text);
        return *this;
    }

    Writer& Number(int64_t value)
    {
        // The longest int64_t, the minimum with its sign, takes 20 characters, so the conversion
        // cannot run out of room and its error needs no look.
        char digits[24];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, end);
        return *this;
    }

    Writer& String(std::string_view text)
    {
        out_.push_back('"');
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const size_t length = Utf8Length(text, i);
                if (length == 0) {
                    out_.append("\\ufffd");
                    ++i;
                } else {
                    out_.append(text.substr(i, length));
                    i += length;
                }
                continue;
            }
            if (c == '"' || c == '\\') {
                out_.push_back('\\');
                out_.push_back(static_cast<char>(c));
            } else if (c < 0x20) {
                static const char Digits[] = "0123456789abcdef";
                out_.append("\\u00");
                out_.push_back(Digits[c >> 4]);
                out_.push_back(Digits[c & 15]);
            } else {
                out_.push_back(static_cast<char>(c));
            }
            ++i;
        }
        out_.push_back('"');
        return *this;
    }

    // Inside the class the method names Position, Range and Location hide the types of the same
    // names, which is why the parameters are qualified with protocol::.
    Writer& Position(const protocol::Position& position)
    {
        return Raw("{\"line\":").Number(position.Line).Raw(",\"character\":").Number(position.Character).Raw("}");
    }

    Writer& Range(const protocol::Range& range)
    {
        return Raw("{\"start\":").Position(range.Start).Raw(",\"end\":").Position(range.End).Raw("}");
    }

    Writer& Location(const protocol::Location& location)
    {
        return Raw("{\"uri\":").String(location.Uri).Raw(",\"range\":").Range(location.Span).Raw("}");
    }

    Writer& Numbers(const std::vector<uint32_t>& numbers)
    {
        out_.push_back('[');
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0)
                out_.push_back(',');
            Number(numbers[i]);
        }
        out_.push_back(']');
        return *this;
    }

    // A list: each item written by write, with commas between.
    template <class Items, class Write>
    Writer& List(const Items& items, Write write)
    {
        out_.push_back('[');
        bool first = true;
        for (const auto& item : items) {
            if (!first)
                out_.push_back(',');
            first = false;
            write(item);
        }
        out_.push_back(']');
        return *this;
    }

    // Moves the text out together with its reserved room, so it must be the last call on a writer.
    JsonText Take() { return {std::move(out_)}; }

private:
    // Bytes of the valid UTF-8 sequence at i, 0 when there is none.
    static size_t Utf8Length(std::string_view text, size_t i)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        // A sequence cut off by the end of the text counts as none, which also keeps the loop
        // below within bounds.
        if (length == 0 || i + length > text.size())
            return 0;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return 0;
        return length;
    }

    std::string out_;
};

}  // namespace

JsonText TextOf(const json& value)
{
    // Compact, on one line, with characters outside ASCII left as they are. The replace handler
    // matters: by default dump throws on text that is not UTF-8.
    return {value.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// Takes over the result's buffer, so the room reserved by Writer is used for the envelope. The
// result must be one complete JSON value: id 7 with [] becomes
// {"jsonrpc":"2.0","id":7,"result":[]}.
std::string ResponseText(const json& id, JsonText&& result)
{
    std::string text = std::move(result.Text);
    text.insert(0, "{\"jsonrpc\":\"2.0\",\"id\":" + TextOf(id).Text + ",\"result\":");
    text.push_back('}');
    return text;
}

JsonText ToJsonText(const std::vector<Location>& locations)
{
    // The factor is only an estimate of the bytes per item: three locations reserve 480 + 128
    // bytes. Longer paths still come out right, at the cost of the text growing.
    Writer writer(locations.size() * 160);
    writer.List(locations, [&](const Location& location) { writer.Location(location); });
    return writer.Take();
}

JsonText ToJsonText(const std::vector<DocumentSymbol>& symbols)
{
    Writer writer(symbols.size() * 220);
    // Symbols are written as a flat list, without children.
    writer.List(symbols, [&](const DocumentSymbol& symbol) {
        writer.Raw("{\"name\":").String(symbol.Name).Raw(",\"kind\":").Number(symbol.Kind);
        writer.Raw(",\"range\":").Range(symbol.Whole).Raw(",\"selectionRange\":").Range(symbol.Selection);
        if (!symbol.Detail.empty())
            writer.Raw(",\"detail\":").String(symbol.Detail);
        writer.Raw("}");
    });
    return writer.Take();
}

JsonText ToJsonText(const std::vector<SymbolInformation>& symbols)
{
    Writer writer(symbols.size() * 220);
    writer.List(symbols, [&](const SymbolInformation& symbol) {
        writer.Raw("{\"name\":").String(symbol.Name).Raw(",\"kind\":").Number(symbol.Kind);
        writer.Raw(",\"location\":").Location(symbol.Where).Raw(",\"containerName\":").String(symbol.Container);
        writer.Raw("}");
    });
    return writer.Take();
}

JsonText ToJsonText(const std::vector<FoldingRange>& ranges)
{
    Writer writer(ranges.size() * 50);
    writer.List(ranges, [&](const FoldingRange& range) {
        writer.Raw("{\"startLine\":").Number(range.StartLine).Raw(",\"endLine\":").Number(range.EndLine);
        writer.Raw(",\"kind\":").String(range.Kind).Raw("}");
    });
    return writer.Take();
}

JsonText ToJsonText(const SemanticTokens& tokens)
{
    Writer writer(tokens.Data.size() * 3);
    // The client sends the resultId back when it asks for a delta against these tokens.
    writer.Raw("{\"resultId\":").String(tokens.ResultId).Raw(",\"data\":").Numbers(tokens.Data).Raw("}");
    return writer.Take();
}

JsonText ToJsonText(const SemanticTokensDelta& delta)
{
    Writer writer;
    writer.Raw("{\"resultId\":").String(delta.ResultId).Raw(",\"edits\":");
    // In the protocol, start and deleteCount count numbers of the earlier data array, not tokens;
    // a token takes five numbers.
    writer.List(delta.Edits, [&](const SemanticTokensEdit& edit) {
        writer.Raw("{\"start\":").Number(edit.Start).Raw(",\"deleteCount\":").Number(edit.DeleteCount);
        writer.Raw(",\"data\":").Numbers(edit.Data).Raw("}");
    });
    writer.Raw("}");
    return writer.Take();
}

// Token data names a type by its index in the first list, so "label" is 0 and "variable" 1, and
// modifiers by bits, so "declaration" is 1, "readonly" 2 and "local" 4. Inserting a name in the
// middle would shift the meaning of those after it.
json SemanticTokensLegend()
{
    // ORDER: as TokenType and TokenModifier number them.
    return {{"tokenTypes", {"label", "variable", "struct", "keyword", "macro", "register", "condition", "number",
                            "nameAsNumber", "string", "comment", "operator"}},
            {"tokenModifiers", {"declaration", "readonly", "local"}}};
}

json InitializeResult(const std::string& version)
{
    // What is announced here binds the rest of the server. Positions count UTF-16 units, change 2
    // means that edits arrive as incremental changes, and semantic tokens are offered for whole
    // documents and as deltas but not for ranges. A client normally sends only requests whose
    // provider is listed, so a new feature needs its entry here.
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
