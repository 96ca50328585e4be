#include "language_server.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>

#include "expressions.h"
#include "file_access.h"
#include "instruction_table.h"
#include "line_scan.h"
#include "main_source.h"
#include "paths.h"
#include "startup.h"
#include "symbols.h"
#include "text_positions.h"

#ifndef QUILLO_VERSION
#define QUILLO_VERSION "unknown"
#endif

using json = nlohmann::json;

namespace {

// Error codes of JSON-RPC and the protocol.
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int InternalError = -32603;
constexpr int ServerNotInitialized = -32002;
constexpr int RequestCancelled = -32800;

// Kinds of the protocol's enumerations used here.
constexpr int SymbolFile = 1, SymbolFunction = 12, SymbolConstant = 14, SymbolStruct = 23;
constexpr int CompletionFunction = 3, CompletionVariable = 6, CompletionKeyword = 14, CompletionConstant = 21,
              CompletionStruct = 22;

constexpr int MostCompletionItems = 1000;
constexpr int MostBytesShown = 4;

const char* const Directives[] = {
    "ORG",   "ENTRY", "EQU",  "DEFB", "DEFW", "DEFM", "DEFS",    "DB",    "DW",  "DM",   "DS",   "ADD16",
    "INCBIN", "INCLUDE", "PAD", "WRITEAS", "TITLE", "STRUCT", "ENDS", "COND", "ELSE", "ENDC", "NOERROR", "NOLOG",
    "END",   "CSEG",  "DSEG", ".Z80"};
const char* const Registers[] = {"A",  "B",  "C",  "D",  "E",  "H",  "L",  "I",  "R",  "AF", "AF'", "BC", "DE",
                                 "HL", "SP", "IX", "IY", "NZ", "Z",  "NC", "PO", "PE", "P",  "M"};

std::string Hex(int64_t value, int digits)
{
    static const char Digits[] = "0123456789ABCDEF";
    uint32_t bits = static_cast<uint32_t>(value);
    std::string text;
    do {
        text.insert(text.begin(), Digits[bits & 15]);
        bits >>= 4;
    } while (bits != 0);
    while (static_cast<int>(text.size()) < digits)
        text.insert(text.begin(), '0');
    return text;
}

// "8000H (32768)"
std::string ValueText(int32_t value)
{
    return Hex(value, 4) + "H (" + std::to_string(value) + ")";
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

json Position(int line, int character) { return {{"line", line}, {"character", character}}; }

json Range(int line, int startCharacter, int endCharacter)
{
    return {{"start", Position(line, startCharacter)}, {"end", Position(line, endCharacter)}};
}

// The range of bytes [start, start + length) of a line, in UTF-16 units.
json ByteRange(int line, std::string_view text, int start, int length)
{
    return Range(line, Utf16Column(text, start), Utf16Column(text, start + length));
}

// The name the label field of a line defines, as the table keeps it (local labels in full).
std::string LabelFieldName(const RunState& state, int lineIndex)
{
    std::string name = Trimmed(state.SourceLines.LabelField(lineIndex));
    while (!name.empty() && name.back() == '#')
        name.pop_back();
    return name;
}

// The name a token stands for: a label definition's full name, or the name an expression reads.
std::string NameOfToken(const Analysis* analysis, int lineIndex, const WordToken& token)
{
    if (token.Role == TokenRole::LabelDefinition && analysis && lineIndex >= 0)
        return LabelFieldName(*analysis->State, lineIndex);
    if (token.Role == TokenRole::EquateDefinition || token.Role == TokenRole::StructureDefinition)
        return token.Text;
    return LabelName(token.Text);
}

bool StartsWithNumber(std::string_view text)
{
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '$' || text[0] == '%' ||
                             text[0] == '#');
}

// The bytes of a line as "21 34 12", the first few of a long run.
std::string BytesText(const RunState& state, const LineCode& code)
{
    std::string text;
    int shown = std::min(static_cast<int>(code.Size), MostBytesShown);
    for (int k = 0; k < shown; ++k) {
        size_t index = static_cast<size_t>(code.CodeIndex) + static_cast<size_t>(k);
        if (index >= state.CodeBuffer.size())
            break;
        if (!text.empty())
            text += ' ';
        text += Hex(state.CodeBuffer[index], 2);
    }
    if (code.Size > shown)
        text += " … (" + std::to_string(code.Size) + " bytes)";
    return text;
}

std::string FileLabel(const std::string& path) { return BaseName(path); }

bool FileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

}  // namespace

LanguageServer::LanguageServer(Sender send) : send_(std::move(send)) {}

void LanguageServer::Receive(std::string body) { queue_.push_back(std::move(body)); }

bool LanguageServer::ProcessNext()
{
    if (queue_.empty())
        return false;
    std::string body = std::move(queue_.front());
    queue_.pop_front();
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        RespondError(nullptr, ParseError, "the message is no JSON");
        return true;
    }
    try {
        Handle(message);
    } catch (const std::exception& error) {
        // A fault in one message never ends the server; a request still gets its answer.
        if (message.is_object() && message.contains("id") && message.contains("method"))
            RespondError(message["id"], InternalError, error.what());
    }
    return true;
}

void LanguageServer::Handle(const json& message)
{
    if (!message.is_object() || (message.contains("jsonrpc") && message["jsonrpc"] != "2.0")) {
        RespondError(nullptr, InvalidRequest, "a message is a JSON-RPC 2.0 object");
        return;
    }
    bool hasId = message.contains("id");
    if (!message.contains("method")) {
        if (!hasId)
            RespondError(nullptr, InvalidRequest, "a message without a method");
        return;  // an answer to a request of ours
    }
    const json& method = message["method"];
    const json& id = hasId ? message["id"] : json();
    if (!method.is_string() || (hasId && !id.is_number_integer() && !id.is_string())) {
        RespondError(hasId && (id.is_number_integer() || id.is_string()) ? id : json(), InvalidRequest,
                     "method must be a text and id a number or a text");
        return;
    }
    json params = message.value("params", json::object());
    if (hasId)
        HandleRequest(id, method.get<std::string>(), params);
    else
        HandleNotification(method.get<std::string>(), params);
}

void LanguageServer::HandleRequest(const json& id, const std::string& method, const json& params)
{
    // A request cancelled while it waited is answered as cancelled.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->find("$/cancelRequest") == std::string::npos)
            continue;
        json cancel = json::parse(*it, nullptr, false);
        if (cancel.is_object() && cancel.value("method", "") == "$/cancelRequest" && cancel.contains("params") &&
            cancel["params"].is_object() && cancel["params"].value("id", json()) == id) {
            queue_.erase(it);
            RespondError(id, RequestCancelled, "cancelled");
            return;
        }
    }
    if (method == "initialize") {
        if (initialized_) {
            RespondError(id, InvalidRequest, "initialize was sent twice");
            return;
        }
        Respond(id, Initialize(params));
        initialized_ = true;
        return;
    }
    if (!initialized_) {
        RespondError(id, ServerNotInitialized, "the server has not been initialized");
        return;
    }
    if (shutdown_) {
        RespondError(id, InvalidRequest, "the server is shutting down");
        return;
    }
    try {
        if (method == "shutdown") {
            shutdown_ = true;
            Respond(id, nullptr);
        } else if (method == "textDocument/hover") {
            Respond(id, Hover(params));
        } else if (method == "textDocument/definition") {
            Respond(id, Definition(params));
        } else if (method == "textDocument/references") {
            Respond(id, References(params));
        } else if (method == "textDocument/documentSymbol") {
            Respond(id, DocumentSymbols(params));
        } else if (method == "textDocument/completion") {
            Respond(id, Completion(params));
        } else if (method == "textDocument/inlayHint") {
            Respond(id, InlayHints(params));
        } else {
            RespondError(id, MethodNotFound, "no such method: " + method);
        }
    } catch (const json::exception& error) {
        RespondError(id, InvalidParams, error.what());
    }
}

void LanguageServer::HandleNotification(const std::string& method, const json& params)
{
    if (method == "exit") {
        exited_ = true;
        return;
    }
    if (!initialized_ || shutdown_)
        return;
    try {
        if (method == "textDocument/didOpen") {
            const json& document = params.at("textDocument");
            std::string uri = document.at("uri").get<std::string>();
            documents_.Open(uri, document.at("text").get<std::string>(), document.value("version", 0));
            const OpenDocument* open = documents_.FindByUri(uri);
            std::string main = FindMainSource(open->Path, documents_, workspaceFolder_, configuredMain_);
            std::string mainKey = PathKey(main);
            mainOf_[PathKey(open->Path)] = main;
            MainAnalysis& analysis = analyses_[mainKey];
            analysis.MainPath = main;
            DocumentChanged(uri);
        } else if (method == "textDocument/didChange") {
            const json& document = params.at("textDocument");
            std::string uri = document.at("uri").get<std::string>();
            for (const json& change : params.at("contentChanges")) {
                std::optional<std::pair<int, int>> start, end;
                if (change.contains("range")) {
                    const json& range = change["range"];
                    start = std::make_pair(range.at("start").at("line").get<int>(),
                                           range.at("start").at("character").get<int>());
                    end = std::make_pair(range.at("end").at("line").get<int>(),
                                         range.at("end").at("character").get<int>());
                }
                documents_.Change(uri, start, end, change.at("text").get<std::string>(),
                                  document.value("version", 0));
            }
            DocumentChanged(uri);
        } else if (method == "textDocument/didClose") {
            std::string uri = params.at("textDocument").at("uri").get<std::string>();
            const OpenDocument* open = documents_.FindByUri(uri);
            if (!open)
                return;
            std::string key = PathKey(open->Path);
            documents_.Close(uri);
            mainOf_.erase(key);
            // An analysis that no open document needs any more takes its diagnostics with it.
            std::set<std::string> used;
            for (const auto& [document, main] : mainOf_)
                used.insert(PathKey(main));
            for (auto it = analyses_.begin(); it != analyses_.end();) {
                if (used.count(it->first)) {
                    ++it;
                    continue;
                }
                for (const std::string& published : it->second.PublishedUris)
                    Notify("textDocument/publishDiagnostics", {{"uri", published}, {"diagnostics", json::array()}});
                it = analyses_.erase(it);
            }
            for (auto& [mainKey, analysis] : analyses_)
                if (analysis.Result && analysis.Result->FileOfKey(key) >= 0) {
                    analysis.Stale = true;
                    Reanalyse(mainKey);
                    PublishDiagnostics(mainKey);
                }
        } else if (method == "workspace/didChangeConfiguration") {
            ReadSettings(params.value("settings", json()));
            for (auto& [key, main] : mainOf_) {
                const OpenDocument* open = documents_.FindByKey(key);
                if (open)
                    main = FindMainSource(open->Path, documents_, workspaceFolder_, configuredMain_);
            }
            for (const auto& [key, main] : mainOf_) {
                MainAnalysis& analysis = analyses_[PathKey(main)];
                analysis.MainPath = main;
                analysis.Stale = true;
            }
            for (auto& [mainKey, analysis] : analyses_) {
                Reanalyse(mainKey);
                PublishDiagnostics(mainKey);
            }
        }
        // Every other notification, $/cancelRequest and $/setTrace among them, needs nothing.
    } catch (const json::exception&) {
        // A notification with malformed parameters is dropped: there is no one to answer.
    }
}

json LanguageServer::Initialize(const json& params)
{
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
        !params["workspaceFolders"].empty())
        workspaceFolder_ = PathFromUri(params["workspaceFolders"][0].value("uri", ""));
    else if (params.contains("rootUri") && params["rootUri"].is_string())
        workspaceFolder_ = PathFromUri(params["rootUri"].get<std::string>());
    else if (params.contains("rootPath") && params["rootPath"].is_string())
        workspaceFolder_ = params["rootPath"].get<std::string>();
    if (params.contains("initializationOptions"))
        ReadSettings(params["initializationOptions"]);

    json capabilities = {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {"."}}}},
        {"inlayHintProvider", true},
    };
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "quillo-lsp"}, {"version", QUILLO_VERSION}}}};
}

void LanguageServer::ReadSettings(const json& settings)
{
    if (!settings.is_object())
        return;
    const json& quillo = settings.contains("quillo") ? settings["quillo"] : settings;
    if (quillo.is_object() && quillo.contains("mainSource") && quillo["mainSource"].is_string())
        configuredMain_ = quillo["mainSource"].get<std::string>();
}

void LanguageServer::Respond(const json& id, json result) { Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }

void LanguageServer::RespondError(const json& id, int code, const std::string& message)
{
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void LanguageServer::Notify(const std::string& method, json params)
{
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void LanguageServer::Send(const json& message)
{
    // Source text need not be UTF-8: a byte that is not is replaced rather than refused.
    send_(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// ---- Analyses and diagnostics ----

bool LanguageServer::ChangeIsQueued(const std::string& uri) const
{
    for (const std::string& body : queue_) {
        if (body.find("textDocument/did") == std::string::npos)
            continue;
        json message = json::parse(body, nullptr, false);
        if (!message.is_object() || !message.contains("params") || !message["params"].is_object())
            continue;
        std::string method = message.value("method", "");
        const json& params = message["params"];
        if ((method == "textDocument/didChange" || method == "textDocument/didClose") &&
            params.contains("textDocument") && params["textDocument"].is_object() &&
            params["textDocument"].value("uri", "") == uri)
            return true;
    }
    return false;
}

void LanguageServer::DocumentChanged(const std::string& uri)
{
    const OpenDocument* open = documents_.FindByUri(uri);
    if (!open)
        return;
    std::string key = PathKey(open->Path);
    for (auto& [mainKey, analysis] : analyses_)
        if (mainKey == key || (analysis.Result && analysis.Result->FileOfKey(key) >= 0) || !analysis.Result)
            analysis.Stale = true;
    // A later change of the same document is waiting: only the last one is analysed.
    if (ChangeIsQueued(uri))
        return;
    for (auto& [mainKey, analysis] : analyses_) {
        if (!analysis.Stale)
            continue;
        Reanalyse(mainKey);
        PublishDiagnostics(mainKey);
    }
}

void LanguageServer::Reanalyse(const std::string& mainKey)
{
    MainAnalysis& analysis = analyses_[mainKey];
    if (!analysis.Stale && analysis.Result)
        return;
    if (analysis.Result)
        retired_.push_back(std::move(analysis.Result));
    analysis.Result = Analyse(analysis.MainPath, documents_);
    analysis.Stale = false;
}

Analysis* LanguageServer::AnalysisFor(const std::string& uri)
{
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string path = open ? open->Path : PathFromUri(uri);
    if (path.empty())
        return nullptr;
    std::string key = PathKey(path);
    auto main = mainOf_.find(key);
    std::string mainPath = main != mainOf_.end() ? main->second : path;
    std::string mainKey = PathKey(mainPath);
    MainAnalysis& analysis = analyses_[mainKey];
    if (analysis.MainPath.empty())
        analysis.MainPath = mainPath;
    Reanalyse(mainKey);
    IndexDefinitions(*analysis.Result);
    return analysis.Result.get();
}

std::string LanguageServer::UriOf(const std::string& path) const
{
    if (const OpenDocument* open = documents_.FindByKey(PathKey(path)))
        return open->Uri;
    return UriFromPath(PathKey(path));
}

void LanguageServer::PublishDiagnostics(const std::string& mainKey)
{
    MainAnalysis& entry = analyses_[mainKey];
    const Analysis* analysis = entry.Result.get();
    if (!analysis)
        return;
    const RunState& state = *analysis->State;
    std::map<std::string, json> byUri;
    for (const AnalysedFile& file : analysis->Files)
        byUri[UriOf(file.Path)] = json::array();
    if (byUri.empty())
        byUri[UriOf(analysis->MainPath)] = json::array();

    // Where a line of the loaded source stands: its file's URI, its 0-based line, its text.
    auto locate = [&](int lineIndex, std::string& uri, int& line, std::string_view& text) {
        uri = UriOf(analysis->MainPath);
        line = 0;
        text = {};
        if (lineIndex < 0 || lineIndex >= static_cast<int>(state.RawLines.size()))
            return;
        const LineOrigin& origin = state.RawLines.Origin(lineIndex);
        if (origin.File >= 0 && origin.File < static_cast<int>(analysis->Files.size()))
            uri = UriOf(analysis->Files[origin.File].Path);
        line = std::max(origin.Line - 1, 0);
        text = state.RawLines[lineIndex];
    };
    auto range = [](int line, std::string_view text, int column, int length) {
        if (column <= 0)
            return Range(line, 0, Utf16Column(text, static_cast<int>(text.size())));
        return ByteRange(line, text, column - 1, std::max(length, 1));
    };

    for (const Diagnostic& diagnostic : state.Diagnostics) {
        std::string uri;
        int line = 0;
        std::string_view text;
        locate(diagnostic.Line, uri, line, text);
        std::string message = diagnostic.Message;
        if (!diagnostic.Detail.empty())
            message += "\n" + diagnostic.Detail;
        json related = json::array();
        for (const DiagnosticNote& note : diagnostic.Notes) {
            if (note.Line < 0) {
                message += "\n" + note.Message;
                continue;
            }
            std::string noteUri;
            int noteLine = 0;
            std::string_view noteText;
            locate(note.Line, noteUri, noteLine, noteText);
            related.push_back({{"location", {{"uri", noteUri}, {"range", range(noteLine, noteText, note.Column, note.Length)}}},
                               {"message", note.Message}});
        }
        // The chain of INCLUDE lines that brought the line in.
        if (diagnostic.Line >= 0 && diagnostic.Line < static_cast<int>(state.RawLines.size())) {
            int file = state.RawLines.Origin(diagnostic.Line).File;
            for (int depth = 0; file > 0 && file < static_cast<int>(state.OriginFiles.size()) && depth < 130; ++depth) {
                const OriginFile& origin = state.OriginFiles[file];
                int includer = origin.IncludedFromFile;
                if (includer < 0 || includer >= static_cast<int>(analysis->Files.size()))
                    break;
                int includeLine = std::max(origin.IncludedFromLine - 1, 0);
                related.push_back({{"location", {{"uri", UriOf(analysis->Files[includer].Path)},
                                                 {"range", Range(includeLine, 0, 0)}}},
                                   {"message", "included from " + FileLabel(analysis->Files[includer].Path) + ":" +
                                                   std::to_string(includeLine + 1)}});
                file = includer;
            }
        }
        json item = {{"range", range(line, text, diagnostic.Column, diagnostic.Length)},
                     {"severity", diagnostic.Level == Severity::Error ? 1 : 2},
                     {"source", "quillo"},
                     {"message", message}};
        if (!related.empty())
            item["relatedInformation"] = std::move(related);
        byUri[uri].push_back(std::move(item));
    }

    std::set<std::string> published;
    for (auto& [uri, diagnostics] : byUri) {
        json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
        if (const OpenDocument* open = documents_.FindByUri(uri))
            params["version"] = open->Version;
        Notify("textDocument/publishDiagnostics", std::move(params));
        published.insert(uri);
    }
    for (const std::string& uri : entry.PublishedUris)
        if (!published.count(uri))
            Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    entry.PublishedUris = std::move(published);
}

// ---- Features ----

namespace {

// What a request's position points at.
struct Target {
    const Analysis* Source = nullptr;
    std::string Text;       // the document's whole text
    std::string LineText;   // its line
    int Line = 0;
    int Offset = 0;          // bytes into the line
    int LineIndex = -1;      // SourceLines index of the line, -1 when it has none
    ScannedWords Scanned;
    const WordToken* Token = nullptr;
};

// The location of bytes [start, start + length) of a loaded line.
json LocationOfLine(const Analysis& analysis, const std::string& uri, int lineIndex, int start, int length)
{
    const RunState& state = *analysis.State;
    const LineOrigin& origin = state.RawLines.Origin(lineIndex);
    return {{"uri", uri}, {"range", ByteRange(std::max(origin.Line - 1, 0), state.RawLines[lineIndex], start, length)}};
}

}  // namespace

json LanguageServer::Hover(const json& params)
{
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    Analysis* analysis = AnalysisFor(uri);
    if (!analysis)
        return nullptr;
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string path = open ? open->Path : PathFromUri(uri);
    std::optional<std::string> text = documents_.TextOf(path);
    if (!text)
        return nullptr;
    int lineNumber = params.at("position").at("line").get<int>();
    std::vector<std::string_view> lines = EditorLines(*text);
    if (lineNumber < 0 || lineNumber >= static_cast<int>(lines.size()))
        return nullptr;
    std::string_view line = lines[lineNumber];
    int offset = ByteColumn(line, params.at("position").at("character").get<int>());
    ScannedWords scanned = ScanWords(line);
    const WordToken* token = TokenAt(scanned, offset);
    int lineIndex = analysis->LineIndexAt(analysis->FileOfKey(PathKey(path)), lineNumber);
    RunState& state = *analysis->State;

    std::string markdown;
    json range;
    if (scanned.FileNameStart >= 0 && offset >= scanned.FileNameStart &&
        offset <= scanned.FileNameStart + scanned.FileNameLength) {
        std::string file = scanned.Keyword == "INCLUDE" ? ResolveSourcePath(FolderPart(analysis->MainPath) + scanned.FileName)
                                                        : ResolveSourcePath(scanned.FileName);
        markdown = "`" + scanned.Keyword + "` reads `" + PathKey(file) + "`" +
                   (FileExists(file) ? "" : " (not found)");
        if (scanned.Keyword == "INCBIN")
            markdown += "\n\nINCBIN names are found from the folder of the assembler's program, not the source's.";
        range = ByteRange(lineNumber, line, scanned.FileNameStart, scanned.FileNameLength);
    } else if (!token) {
        return nullptr;
    } else if (token->Role == TokenRole::Keyword) {
        if (lineIndex < 0 || lineIndex >= static_cast<int>(state.LineCodes.size()))
            return nullptr;
        const LineCode& code = state.LineCodes[lineIndex];
        markdown = "`" + Trimmed(state.SourceLines.Statement(lineIndex)) + "`\n\nat " + Hex(code.Address & 0xFFFF, 4) + "H";
        if (code.Reserved)
            markdown += ", " + std::to_string(code.Size) + " bytes reserved";
        else if (code.Size > 0)
            markdown += ": " + BytesText(state, code);
        else
            markdown += ", no bytes";
        range = ByteRange(lineNumber, line, token->Start, token->Length);
    } else {
        std::string name = NameOfToken(analysis, lineIndex, *token);
        range = ByteRange(lineNumber, line, token->Start, token->Length);
        int label = FindLabel(state, name);
        std::vector<const ::Definition*> definitions = analysis->DefinitionsOf(name);
        bool structure = false;
        for (int i = 1; i <= state.StructureTable.Count; ++i)
            structure = structure || state.StructureTable.Entries[i] == name;
        if (label > 0) {
            markdown = "**" + name + "** = " + ValueText(state.Labels.Values[label]);
        } else if (structure) {
            markdown = "structure **" + name + "**";
        } else if (token->Role == TokenRole::Operand && IsRegisterOrCondition(token->Text)) {
            return nullptr;
        } else {
            if (lineIndex >= 0 && lineIndex < static_cast<int>(state.LineCodes.size()))
                state.LocationCounter = state.LineCodes[lineIndex].Address;
            int32_t value = EvaluateExpression(state, token->Text);
            if (StartsWithNumber(token->Text))
                markdown = "`" + token->Text + "` is a hexadecimal number: " + ValueText(value);
            else
                markdown = "`" + token->Text + "` is no label: it is read as the number " + ValueText(value);
        }
        for (const ::Definition* definition : definitions) {
            const LineOrigin& origin = state.RawLines.Origin(definition->LineIndex);
            const char* kind = definition->Kind == DefinitionKind::Equate ? "EQU" :
                               definition->Kind == DefinitionKind::Structure ? "STRUCT" : "label";
            markdown += "\n\n" + std::string(kind) + " defined at " + FileLabel(analysis->Files[origin.File].Path) +
                        ":" + std::to_string(origin.Line);
        }
        if (definitions.size() > 1)
            markdown += "\n\ndefined " + std::to_string(definitions.size()) + " times: the last definition counts";

        // The whole expression, where the token is part of one: the offset is one digit.
        std::string expression = Upper(std::string(ExpressionAround(line, scanned, *token)));
        if (expression.rfind("IX+", 0) == 0 || expression.rfind("IY+", 0) == 0)
            expression.erase(0, 3);
        if (token->Role == TokenRole::Operand && expression != token->Text && !expression.empty()) {
            if (lineIndex >= 0 && lineIndex < static_cast<int>(state.LineCodes.size()))
                state.LocationCounter = state.LineCodes[lineIndex].Address;
            int32_t value = EvaluateExpression(state, expression);
            size_t operatorAt = expression.find_last_of("+-");
            std::string read = expression;
            if (operatorAt != std::string::npos && operatorAt > 0 && expression.size() - operatorAt > 2)
                read = expression.substr(0, operatorAt + 2);
            markdown += "\n\n`" + expression + "`";
            if (read != expression)
                markdown += " is read as `" + read + "` (an offset is one hexadecimal digit)";
            markdown += " = " + ValueText(value);
        }
    }
    return {{"contents", {{"kind", "markdown"}, {"value", markdown}}}, {"range", range}};
}

json LanguageServer::Definition(const json& params)
{
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    Analysis* analysis = AnalysisFor(uri);
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string path = open ? open->Path : PathFromUri(uri);
    std::optional<std::string> text = documents_.TextOf(path);
    if (!analysis || !text)
        return nullptr;
    int lineNumber = params.at("position").at("line").get<int>();
    std::vector<std::string_view> lines = EditorLines(*text);
    if (lineNumber < 0 || lineNumber >= static_cast<int>(lines.size()))
        return nullptr;
    std::string_view line = lines[lineNumber];
    int offset = ByteColumn(line, params.at("position").at("character").get<int>());
    ScannedWords scanned = ScanWords(line);

    if (scanned.FileNameStart >= 0 && offset >= scanned.FileNameStart &&
        offset <= scanned.FileNameStart + scanned.FileNameLength) {
        // INCLUDE names are found from the main source's folder; INCBIN names from the
        // working folder, which is the program's.
        std::string file = scanned.Keyword == "INCLUDE" ? ResolveSourcePath(FolderPart(analysis->MainPath) + scanned.FileName)
                                                        : ResolveSourcePath(scanned.FileName);
        if (!FileExists(file))
            return nullptr;
        return json::array({{{"uri", UriOf(file)}, {"range", Range(0, 0, 0)}}});
    }
    const WordToken* token = TokenAt(scanned, offset);
    if (!token || token->Role == TokenRole::Keyword)
        return nullptr;
    int lineIndex = analysis->LineIndexAt(analysis->FileOfKey(PathKey(path)), lineNumber);
    json locations = json::array();
    for (const ::Definition* definition : analysis->DefinitionsOf(NameOfToken(analysis, lineIndex, *token))) {
        int file = analysis->State->RawLines.Origin(definition->LineIndex).File;
        locations.push_back(LocationOfLine(*analysis, UriOf(analysis->Files[file].Path), definition->LineIndex,
                                           definition->Start, definition->Length));
    }
    return locations.empty() ? json(nullptr) : locations;
}

json LanguageServer::References(const json& params)
{
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    Analysis* analysis = AnalysisFor(uri);
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string path = open ? open->Path : PathFromUri(uri);
    std::optional<std::string> text = documents_.TextOf(path);
    if (!analysis || !text)
        return nullptr;
    int lineNumber = params.at("position").at("line").get<int>();
    std::vector<std::string_view> lines = EditorLines(*text);
    if (lineNumber < 0 || lineNumber >= static_cast<int>(lines.size()))
        return nullptr;
    std::string_view line = lines[lineNumber];
    ScannedWords scanned = ScanWords(line);
    const WordToken* token = TokenAt(scanned, ByteColumn(line, params.at("position").at("character").get<int>()));
    if (!token || token->Role == TokenRole::Keyword)
        return nullptr;
    int lineIndex = analysis->LineIndexAt(analysis->FileOfKey(PathKey(path)), lineNumber);
    std::string name = NameOfToken(analysis, lineIndex, *token);
    bool declarations = params.value("context", json::object()).value("includeDeclaration", true);

    // Only lines that hold the name's last part, in any letter case, are scanned.
    std::string part = name.substr(name.find_last_of('.') == std::string::npos ? 0 : name.find_last_of('.') + 1);
    const RunState& state = *analysis->State;
    json locations = json::array();
    for (int i = 0; i < state.SourceLineCount; ++i) {
        std::string_view raw = state.RawLines[i];
        if (Upper(std::string(raw)).find(part) == std::string::npos)
            continue;
        ScannedWords words = ScanWords(raw);
        for (const WordToken& word : words.Tokens) {
            if (word.Role == TokenRole::Keyword || NameOfToken(analysis, i, word) != name)
                continue;
            if (!declarations && word.Role != TokenRole::Operand)
                continue;
            int file = state.RawLines.Origin(i).File;
            locations.push_back(LocationOfLine(*analysis, UriOf(analysis->Files[file].Path), i, word.Start, word.Length));
        }
    }
    return locations;
}

json LanguageServer::DocumentSymbols(const json& params)
{
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    Analysis* analysis = AnalysisFor(uri);
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string path = open ? open->Path : PathFromUri(uri);
    json symbols = json::array();
    if (!analysis)
        return symbols;
    const RunState& state = *analysis->State;
    int file = analysis->FileOfKey(PathKey(path));
    for (const ::Definition& definition : analysis->Definitions) {
        const LineOrigin& origin = state.RawLines.Origin(definition.LineIndex);
        if (origin.File != file)
            continue;
        int kind = definition.Kind == DefinitionKind::Equate ? SymbolConstant :
                   definition.Kind == DefinitionKind::Structure ? SymbolStruct : SymbolFunction;
        std::string_view raw = state.RawLines[definition.LineIndex];
        json symbol = {{"name", definition.Name},
                       {"kind", kind},
                       {"range", ByteRange(origin.Line - 1, raw, 0, static_cast<int>(raw.size()))},
                       {"selectionRange", ByteRange(origin.Line - 1, raw, definition.Start, definition.Length)}};
        int label = definition.Kind == DefinitionKind::Structure ? 0 : FindLabel(state, definition.Name);
        if (label > 0)
            symbol["detail"] = Hex(state.Labels.Values[label], 4) + "H";
        symbols.push_back(std::move(symbol));
    }
    // INCLUDE lines are not among the loaded lines: they are read from the document.
    if (std::optional<std::string> text = documents_.TextOf(path)) {
        std::vector<std::string_view> lines = EditorLines(*text);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find_first_of("iI") == std::string_view::npos)
                continue;
            ScannedWords scanned = ScanWords(lines[i]);
            if (scanned.Keyword != "INCLUDE" || scanned.FileNameStart < 0)
                continue;
            json range = ByteRange(static_cast<int>(i), lines[i], scanned.FileNameStart, scanned.FileNameLength);
            symbols.push_back({{"name", scanned.FileName}, {"kind", SymbolFile}, {"detail", "INCLUDE"},
                               {"range", range}, {"selectionRange", range}});
        }
    }
    std::sort(symbols.begin(), symbols.end(), [](const json& a, const json& b) {
        return a["range"]["start"]["line"].get<int>() < b["range"]["start"]["line"].get<int>();
    });
    return symbols;
}

json LanguageServer::Completion(const json& params)
{
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    Analysis* analysis = AnalysisFor(uri);
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string path = open ? open->Path : PathFromUri(uri);
    if (!analysis)
        return json::array();
    const RunState& state = *analysis->State;

    // The word typed so far, and the global label whose local labels come first.
    std::string prefix;
    std::string global;
    int lineNumber = params.at("position").at("line").get<int>();
    if (std::optional<std::string> text = documents_.TextOf(path)) {
        std::vector<std::string_view> lines = EditorLines(*text);
        if (lineNumber >= 0 && lineNumber < static_cast<int>(lines.size())) {
            std::string_view line = lines[lineNumber];
            int offset = ByteColumn(line, params.at("position").at("character").get<int>());
            int start = offset;
            while (start > 0 && std::string_view(" \t,()+-:\";'").find(line[start - 1]) == std::string_view::npos)
                --start;
            prefix = Upper(std::string(line.substr(start, offset - start)));
        }
        int file = analysis->FileOfKey(PathKey(path));
        for (int line = lineNumber; line >= 0 && global.empty(); --line) {
            int index = analysis->LineIndexAt(file, line);
            if (index >= 0) {
                std::string name = LabelFieldName(state, index);
                if (!name.empty() && name.find('.') == std::string::npos)
                    global = name + ".";
            }
        }
    }

    json items = json::array();
    bool incomplete = false;
    auto add = [&](const std::string& label, int kind, const std::string& detail, const std::string& sort,
                   const std::string& documentation) {
        if (label.compare(0, prefix.size(), prefix) != 0)
            return;
        if (static_cast<int>(items.size()) >= MostCompletionItems) {
            incomplete = true;
            return;
        }
        json item = {{"label", label}, {"kind", kind}, {"detail", detail}, {"sortText", sort + label}};
        if (!documentation.empty())
            item["documentation"] = {{"kind", "markdown"}, {"value", documentation}};
        items.push_back(std::move(item));
    };

    // Mnemonics with the forms the instruction table holds; an operand value shows as n.
    std::map<std::string, std::vector<std::string>> forms;
    for (int row = 1; row <= InstructionRowCount; ++row) {
        const std::string& form = state.Instructions.Templates[row];
        if (form.empty())
            continue;
        std::string mnemonic = form.substr(0, form.find(' '));
        std::string shown;
        for (size_t i = 0; i < form.size(); ++i) {
            bool operand = form.compare(i, 2, "%X") == 0;
            shown += operand ? 'n' : form[i];
            i += operand ? 1 : 0;
        }
        std::vector<std::string>& list = forms[mnemonic];
        if (std::find(list.begin(), list.end(), shown) == list.end())
            list.push_back(shown);
    }
    for (const auto& [mnemonic, list] : forms) {
        std::string documentation = "```\n";
        for (const std::string& form : list)
            documentation += form + "\n";
        documentation += "```";
        add(mnemonic, CompletionKeyword, std::to_string(list.size()) + " forms", "2", documentation);
    }
    for (const char* directive : Directives)
        add(directive, CompletionKeyword, "directive", "3", "");
    for (const char* reg : Registers)
        add(reg, CompletionVariable, "register or condition", "4", "");
    std::set<std::string> equates;
    for (const ::Definition& definition : analysis->Definitions)
        if (definition.Kind == DefinitionKind::Equate)
            equates.insert(definition.Name);
    for (int i = 1; i <= state.Labels.Count; ++i) {
        const std::string& name = state.Labels.Names[i];
        bool local = !global.empty() && name.compare(0, global.size(), global) == 0;
        add(name, equates.count(name) ? CompletionConstant : CompletionFunction,
            Hex(state.Labels.Values[i], 4) + "H", local ? "0" : "1", "");
    }
    for (int i = 1; i <= state.StructureTable.Count; ++i)
        add(state.StructureTable.Entries[i], CompletionStruct, "structure", "1", "");
    return {{"isIncomplete", incomplete}, {"items", items}};
}

json LanguageServer::InlayHints(const json& params)
{
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    Analysis* analysis = AnalysisFor(uri);
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string path = open ? open->Path : PathFromUri(uri);
    std::optional<std::string> text = documents_.TextOf(path);
    json hints = json::array();
    if (!analysis || !text)
        return hints;
    const RunState& state = *analysis->State;
    int file = analysis->FileOfKey(PathKey(path));
    std::vector<std::string_view> lines = EditorLines(*text);
    int first = std::max(params.at("range").at("start").at("line").get<int>(), 0);
    int last = std::min(params.at("range").at("end").at("line").get<int>(), static_cast<int>(lines.size()) - 1);
    for (int line = first; line <= last; ++line) {
        int index = analysis->LineIndexAt(file, line);
        if (index < 0 || index >= static_cast<int>(state.LineCodes.size()))
            continue;
        const LineCode& code = state.LineCodes[index];
        if (code.Size <= 0)
            continue;
        std::string label = Hex(code.Address & 0xFFFF, 4) + ": ";
        label += code.Reserved ? std::to_string(code.Size) + " bytes reserved" : BytesText(state, code);
        hints.push_back({{"position", Position(line, Utf16Column(lines[line], static_cast<int>(lines[line].size())))},
                         {"label", label},
                         {"paddingLeft", true}});
    }
    return hints;
}
