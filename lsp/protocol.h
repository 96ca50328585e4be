// The protocol's messages as plain records, and their JSON: the one place where the language
// server reads or writes JSON. The features take and give these records; the server turns
// requests into them and their answers into JSON. Positions count UTF-16 units, as the
// protocol does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace protocol {

using json = nlohmann::json;

// Error codes of JSON-RPC and the protocol.
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int InternalError = -32603;
constexpr int ServerNotInitialized = -32002;
constexpr int RequestFailed = -32803;
constexpr int RequestCancelled = -32800;

struct Position {
    int Line = 0;
    int Character = 0;
    bool operator==(const Position&) const = default;
};

struct Range {
    Position Start;
    Position End;
    bool Empty() const { return Start == End; }
};

struct Location {
    std::string Uri;
    Range Span;
};

struct TextEdit {
    Range Span;
    std::string NewText;
};

// Edits by document URI.
struct WorkspaceEdit {
    std::map<std::string, std::vector<TextEdit>> Changes;
};

enum DiagnosticSeverity { Error = 1, Warning = 2 };

struct RelatedInformation {
    Location Where;
    std::string Message;
};

struct Diagnostic {
    Range Span;
    int Severity = Error;
    std::string Code;  // the warning class, when it has one
    std::string Message;
    std::vector<RelatedInformation> Related;
};

struct Hover {
    std::string Markdown;
    Range Span;
};

enum SymbolKind { FileSymbol = 1, FunctionSymbol = 12, ConstantSymbol = 14, StructSymbol = 23 };

struct DocumentSymbol {
    std::string Name;
    std::string Detail;
    int Kind = FunctionSymbol;
    Range Whole;
    Range Selection;
};

struct SymbolInformation {
    std::string Name;
    int Kind = FunctionSymbol;
    Location Where;
    std::string Container;
};

enum CompletionKind {
    FunctionCompletion = 3,
    VariableCompletion = 6,
    ValueCompletion = 12,
    KeywordCompletion = 14,
    SnippetCompletion = 15,
    ConstantCompletion = 21,
};

struct CompletionItem {
    std::string Label;
    int Kind = KeywordCompletion;
    std::string Detail;
    std::string Documentation;  // markdown
    std::string SortText;
    std::string FilterText;
    std::string InsertText;  // a snippet when Snippet is set
    bool Snippet = false;
    std::optional<TextEdit> Edit;
};

struct CompletionList {
    bool Incomplete = false;
    std::vector<CompletionItem> Items;
};

struct InlayHint {
    Position Where;
    std::string Label;
};

struct CodeAction {
    std::string Title;
    bool Preferred = false;
    std::vector<Diagnostic> Diagnostics;
    WorkspaceEdit Edit;
};

struct FoldingRange {
    int StartLine = 0;
    int EndLine = 0;
    std::string Kind;  // "comment", "region"
};

struct SemanticTokens {
    std::string ResultId;
    std::vector<uint32_t> Data;
};

struct SemanticTokensEdit {
    uint32_t Start = 0;
    uint32_t DeleteCount = 0;
    std::vector<uint32_t> Data;
};

struct SemanticTokensDelta {
    std::string ResultId;
    std::vector<SemanticTokensEdit> Edits;
};

// Semantic token types and modifiers, numbered as the legend lists them. "nameAsNumber" is
// a word that begins like a name but that the dialect reads as a number (no label has it).
enum class TokenType : uint32_t {
    Label,
    Variable,  // an EQU name, with the modifier Readonly
    Struct,
    Keyword,   // a mnemonic
    Macro,     // a directive
    Register,
    Condition,
    Number,
    NameAsNumber,
    String,
    Comment,
    Operator,
};
enum TokenModifier : uint32_t { Declaration = 1, Readonly = 2, Local = 4 };

struct PrepareRename {
    Range Span;
    std::string Placeholder;
};

// The settings of the server, as the editor sends them (under "quillo").
struct Settings {
    std::optional<std::string> MainSource;
    std::optional<std::vector<std::string>> Warnings;  // -W options
    std::optional<std::string> ProgramFolder;
    std::optional<bool> TStateHints;
};

// ---- Reading requests
std::string UriOf(const json& params);  // params.textDocument.uri
Position ReadPosition(const json& position);
Range ReadRange(const json& range);
// The selection a hover was asked for: params.range, or a range in place of the position.
std::optional<Range> HoverSelection(const json& params);
Settings ReadSettings(const json& settings);
// The workspace folder of initialize's parameters, as a path; empty for none.
std::string WorkspaceFolderOf(const json& params);

// ---- Writing answers
// An answer as JSON text. The long lists (symbols, semantic tokens, folding ranges,
// locations) are written straight to text, without a tree of values first.
struct JsonText {
    std::string Text;
};
JsonText TextOf(const json& value);
// A response to the request id, written around its result.
std::string ResponseText(const json& id, JsonText&& result);

json ToJson(const Position& position);
json ToJson(const Range& range);
json ToJson(const Location& location);
json ToJson(const WorkspaceEdit& edit);
json ToJson(const Diagnostic& diagnostic);
json ToJson(const Hover& hover);
JsonText ToJsonText(const std::vector<DocumentSymbol>& symbols);
JsonText ToJsonText(const std::vector<SymbolInformation>& symbols);
json ToJson(const CompletionList& list);
json ToJson(const std::vector<InlayHint>& hints);
json ToJson(const std::vector<CodeAction>& actions);
JsonText ToJsonText(const std::vector<FoldingRange>& ranges);
JsonText ToJsonText(const std::vector<Location>& locations);
JsonText ToJsonText(const SemanticTokens& tokens);
JsonText ToJsonText(const SemanticTokensDelta& delta);
json ToJson(const PrepareRename& prepared);

// The publishDiagnostics notification's parameters.
json DiagnosticsParams(const std::string& uri, const std::vector<Diagnostic>& diagnostics, std::optional<int> version);

// The answer to initialize: what the server offers.
json InitializeResult(const std::string& version);

// The names of the semantic token types and modifiers, in the order of their numbers.
json SemanticTokensLegend();

}  // namespace protocol
