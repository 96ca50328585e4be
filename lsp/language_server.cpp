/*
 * Takes one queued body at a time, checks its shape and sends it down one of two paths: a message
 * with an id is a request and gets a result or an error, one without is a notification and gets no
 * answer. Answer builds results from the workspace and a context for the document or position;
 * refusals travel up as exceptions, which HandleRequest turns into error codes. Changes to
 * documents or settings lead to AnalyseAndPublish, which sends diagnostics as notifications. The
 * flags initialized_ and shutdown_ gate both paths: initialize must come first, and shutdown must
 * precede exit for an exit code of 0.
 */
#include "language_server.h"

#include <exception>
#include <set>
#include <optional>
#include <stdexcept>
#include <variant>

#include "code_actions.h"
#include "completion.h"
#include "folding.h"
#include "hover.h"
#include "inlay_hints.h"
#include "navigation.h"
#include "protocol.h"
#include "published_diagnostics.h"
#include "rename.h"
#include "request_context.h"
#include "symbol_lists.h"
#include "text_positions.h"

#ifndef QUILLO_VERSION
// Used when the build defines no version; it goes out in the answer to initialize.
#define QUILLO_VERSION "unknown"
#endif

using json = nlohmann::json;

namespace {

// A request that the server understood and refuses, with the reason for the user.
struct RequestRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A request of a method the server does not offer.
struct NoSuchMethod : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

LanguageServer::LanguageServer(Sender send) : send_(std::move(send)) {}

void LanguageServer::Receive(std::string body) { queue_.push_back(std::move(body)); }

// A body that does not parse or that fails still counts as handled and returns true, so a caller
// that loops until false empties the queue.
bool LanguageServer::ProcessNext()
{
    if (queue_.empty())
        return false;
    std::string body = std::move(queue_.front());
    // The body leaves the queue before it is handled, so the searches of queue_ in HandleRequest
    // and ChangeIsQueued see later messages, not the current one.
    queue_.pop_front();
    // With exceptions turned off, text that is no JSON comes back as a discarded value, and the
    // error goes out with a null id because none could be read.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        RespondError(nullptr, protocol::ParseError, "the message is no JSON");
        return true;
    }
    try {
        Handle(message);
    } catch (const std::exception& error) {
        // A fault in one message never ends the server; a request still gets its answer.
        if (message.is_object() && message.contains("id") && message.contains("method"))
            RespondError(message["id"], protocol::InternalError, error.what());
    }
    return true;
}

void LanguageServer::Handle(const json& message)
{
    if (!message.is_object() || (message.contains("jsonrpc") && message["jsonrpc"] != "2.0")) {
        RespondError(nullptr, protocol::InvalidRequest, "a message is a JSON-RPC 2.0 object");
        return;
    }
    bool hasId = message.contains("id");
    if (!message.contains("method")) {
        if (!hasId)
            RespondError(nullptr, protocol::InvalidRequest, "a message without a method");
        return;  // an answer to a request of ours
    }
    const json& method = message["method"];
    // The conditional makes a copy, and the reference keeps that temporary alive to the end of the
    // function.
    const json& id = hasId ? message["id"] : json();
    if (!method.is_string() || (hasId && !id.is_number_integer() && !id.is_string())) {
        // The id is echoed when it is usable: a message with id 7 and a number as method gets its
        // error under 7, one with id 1.5 gets it under null.
        RespondError(hasId && (id.is_number_integer() || id.is_string()) ? id : json(), protocol::InvalidRequest,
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
        // A plain text search first, so that long bodies such as whole documents are not parsed
        // just to look for a cancellation.
        if (it->find("$/cancelRequest") == std::string::npos)
            continue;
        json cancel = json::parse(*it, nullptr, false);
        if (cancel.is_object() && cancel.value("method", "") == "$/cancelRequest" && cancel.contains("params") &&
            cancel["params"].is_object() && cancel["params"].value("id", json()) == id) {
            // The cancellation is used up here. Erasing invalidates the iterator, so the function
            // must leave the loop at once.
            queue_.erase(it);
            RespondError(id, protocol::RequestCancelled, "cancelled");
            return;
        }
    }
    if (method == "initialize") {
        // Tested before the other gates, because initialize is the one request accepted while
        // initialized_ is still false.
        if (initialized_) {
            RespondError(id, protocol::InvalidRequest, "initialize was sent twice");
            return;
        }
        workspace_.SetFolder(protocol::WorkspaceFolderOf(params));
        if (params.contains("initializationOptions"))
            Configure(params["initializationOptions"]);
        Respond(id, protocol::TextOf(protocol::InitializeResult(QUILLO_VERSION)));
        // Set last: if reading the parameters throws, the server stays uninitialized and the
        // client can send initialize again.
        initialized_ = true;
        return;
    }
    if (!initialized_) {
        RespondError(id, protocol::ServerNotInitialized, "the server has not been initialized");
        return;
    }
    if (shutdown_) {
        RespondError(id, protocol::InvalidRequest, "the server is shutting down");
        return;
    }
    if (method == "shutdown") {
        shutdown_ = true;
        Respond(id, protocol::TextOf(nullptr));
        return;
    }
    // These exceptions have their own error codes; another std::exception passes through to
    // ProcessNext and is answered as an internal error. A missing or mistyped parameter throws a
    // json::exception and so needs no check of its own in Answer.
    try {
        Respond(id, Answer(method, params));
    } catch (const RequestRefused& refused) {
        RespondError(id, protocol::RequestFailed, refused.what());
    } catch (const NoSuchMethod& unknown) {
        RespondError(id, protocol::MethodNotFound, unknown.what());
    } catch (const json::exception& error) {
        RespondError(id, protocol::InvalidParams, error.what());
    }
}

protocol::JsonText LanguageServer::Answer(const std::string& method, const json& params)
{
    // Handled before the rest because it names no document, and the code below requires a uri.
    if (method == "workspace/symbol")
        return protocol::ToJsonText(WorkspaceSymbols(workspace_, params.value("query", "")));

    // These methods need the document but no position; the others read "position" and get a
    // context for that place.
    const bool whole = method == "textDocument/documentSymbol" || method == "textDocument/inlayHint" ||
                       method == "textDocument/codeAction" || method == "textDocument/foldingRange" ||
                       method.starts_with("textDocument/semanticTokens/");
    const bool known = whole || method == "textDocument/hover" || method == "textDocument/definition" ||
                       method == "textDocument/references" || method == "textDocument/completion" ||
                       method == "textDocument/prepareRename" || method == "textDocument/rename";
    // Checked before any parameter is read, so an unknown method is answered as unknown and not as
    // having bad parameters.
    if (!known)
        throw NoSuchMethod("no such method: " + method);
    const std::string uri = protocol::UriOf(params);
    std::optional<protocol::Range> selection;
    if (method == "textDocument/hover")
        selection = protocol::HoverSelection(params);
    // A hover's "position" may itself be a range with a start; the context is then taken at that
    // start.
    std::optional<RequestContext> context =
        whole ? ContextOf(workspace_, uri)
              : ContextAt(workspace_, uri,
                          selection && params.at("position").contains("start") ? selection->Start
                                                                               : protocol::ReadPosition(params.at("position")));
    // Without a context each method still gets an empty answer of a shape it allows: an empty
    // completion list, an empty array for the whole-document lists, null for semantic tokens and
    // the rest.
    if (!context) {
        if (method == "textDocument/completion")
            return protocol::TextOf(protocol::ToJson(protocol::CompletionList{}));
        return protocol::TextOf(whole && !method.starts_with("textDocument/semanticTokens/") ? json::array()
                                                                                            : json(nullptr));
    }

    if (method == "textDocument/hover") {
        // A selection of two lines or more: the sum of their T-states. Within a line the
        // hover is the one of the position, as for a word selected.
        const bool lines = selection && (selection->End.Line > selection->Start.Line + 1 ||
                                         (selection->End.Line == selection->Start.Line + 1 && selection->End.Character > 0));
        std::optional<protocol::Hover> hover = lines ? SelectionHover(*context, *selection) : Hover(*context);
        return protocol::TextOf(hover ? protocol::ToJson(*hover) : json(nullptr));
    }
    if (method == "textDocument/definition") {
        std::vector<protocol::Location> found = Definitions(*context);
        return found.empty() ? protocol::TextOf(nullptr) : protocol::ToJsonText(found);
    }
    if (method == "textDocument/references") {
        // A client that leaves out the context or the flag gets the declarations too.
        bool declarations = params.value("context", json::object()).value("includeDeclaration", true);
        return protocol::ToJsonText(References(*context, declarations));
    }
    if (method == "textDocument/completion")
        return protocol::TextOf(protocol::ToJson(Completion(*context)));
    if (method == "textDocument/prepareRename") {
        PrepareAnswer prepared = PrepareRename(*context);
        // A refusal carries a reason and becomes an error the user can read; no refusal and
        // nothing prepared is answered with null.
        if (!prepared.Refusal.empty())
            throw RequestRefused(prepared.Refusal);
        return protocol::TextOf(prepared.Prepared ? protocol::ToJson(*prepared.Prepared) : json(nullptr));
    }
    if (method == "textDocument/rename") {
        RenameAnswer renamed = Rename(*context, params.at("newName").get<std::string>());
        if (!renamed.Refusal.empty())
            throw RequestRefused(renamed.Refusal);
        return protocol::TextOf(protocol::ToJson(renamed.Edit));
    }
    if (method == "textDocument/documentSymbol")
        return protocol::ToJsonText(DocumentSymbols(*context));
    if (method == "textDocument/inlayHint")
        return protocol::TextOf(protocol::ToJson(
            InlayHints(*context, protocol::ReadRange(params.at("range")), workspace_.Settings().TStateHints)));
    if (method == "textDocument/codeAction")
        return protocol::TextOf(protocol::ToJson(CodeActions(*context, protocol::ReadRange(params.at("range")))));
    if (method == "textDocument/foldingRange")
        return protocol::ToJsonText(FoldingRanges(*context));
    if (method == "textDocument/semanticTokens/full")
        return protocol::ToJsonText(semanticTokens_.Full(*context));
    if (method == "textDocument/semanticTokens/full/delta") {
        auto answer = semanticTokens_.Delta(*context, params.value("previousResultId", ""));
        // The answer is a variant, and visit picks the ToJsonText overload for the alternative it
        // holds.
        return std::visit([](const auto& tokens) { return protocol::ToJsonText(tokens); }, answer);
    }
    // Reached by a semanticTokens method other than full and full/delta, which the prefix test
    // above lets through.
    throw NoSuchMethod("no such method: " + method);
}

void LanguageServer::HandleNotification(const std::string& method, const json& params)
{
    // Comes before the gate below, so exit works before initialize and after shutdown; ExitCode
    // then tells the two apart.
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
            workspace_.Open(uri, document.at("text").get<std::string>(), document.value("version", 0));
            DocumentChanged(uri);
        } else if (method == "textDocument/didChange") {
            const std::string uri = protocol::UriOf(params);
            const int version = params.at("textDocument").value("version", 0);
            // The changes apply in the order given, as the range of each refers to the text that
            // the one before it left. One without a range leaves start and end unset: in the
            // protocol its text is the whole new document.
            for (const json& change : params.at("contentChanges")) {
                std::optional<std::pair<int, int>> start, end;
                if (change.contains("range")) {
                    protocol::Range range = protocol::ReadRange(change["range"]);
                    start = std::make_pair(range.Start.Line, range.Start.Character);
                    end = std::make_pair(range.End.Line, range.End.Character);
                }
                workspace_.Change(uri, start, end, change.at("text").get<std::string>(), version);
            }
            // Told once after the whole batch, and before the analysis that the next call may
            // start.
            workspace_.DocumentChanged(uri);
            DocumentChanged(uri);
        } else if (method == "textDocument/didClose") {
            const std::string uri = protocol::UriOf(params);
            semanticTokens_.Forget(uri);
            // An empty list removes the diagnostics the client still shows for that uri. The
            // analysis then runs without looking at the queue, unlike after a change.
            for (const std::string& cleared : workspace_.Close(uri))
                Notify("textDocument/publishDiagnostics", protocol::DiagnosticsParams(cleared, {}, std::nullopt));
            AnalyseAndPublish();
        } else if (method == "workspace/didChangeConfiguration") {
            Configure(params.value("settings", json()));
            workspace_.EverythingChanged();
            AnalyseAndPublish();
        }
        // Every other notification, $/cancelRequest and $/setTrace among them, needs nothing.
    } catch (const json::exception&) {
        // A notification with malformed parameters is dropped: there is no one to answer.
    }
}

void LanguageServer::Configure(const json& settings)
{
    // A problem in the settings does not stop the server; each is shown to the user as a message
    // of its own.
    for (const std::string& problem : workspace_.Configure(protocol::ReadSettings(settings)))
        Notify("window/showMessage", {{"type", 2}, {"message", problem}});
}

// The result is already JSON text, so it goes straight to send_ and is not dumped again by Send.
void LanguageServer::Respond(const json& id, protocol::JsonText result)
{
    send_(protocol::ResponseText(id, std::move(result)));
}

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

// Searches the waiting bodies for a change or close of the same uri, compared as the client wrote
// it. A close counts because its handler analyses too. The text search spares parsing unrelated
// messages.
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
    // A later change of the same document is waiting: only the last one is analysed.
    if (!ChangeIsQueued(uri))
        AnalyseAndPublish();
}

// Clears first and publishes second: a new list replaces the old one in the client, so a file in
// both groups would otherwise end up with no diagnostics.
void LanguageServer::AnalyseAndPublish()
{
    Workspace::Reanalysed done = workspace_.ReanalyseStale();
    for (const std::string& uri : done.Cleared)
        Notify("textDocument/publishDiagnostics", protocol::DiagnosticsParams(uri, {}, std::nullopt));
    for (const std::string& mainKey : done.MainKeys)
        Publish(mainKey);
}

// Sends the diagnostics of one main file's analysis, grouped by uri, and remembers which uris got
// some. If the last run published a and b and this one only a, then b is sent an empty list, or
// its old messages would stay on screen.
void LanguageServer::Publish(const std::string& mainKey)
{
    Workspace::MainAnalysis* main = workspace_.Main(mainKey);
    if (!main || !main->Result)
        return;
    std::set<std::string> published;
    for (auto& [uri, diagnostics] : DiagnosticsByUri(workspace_, *main->Result)) {
        const OpenDocument* open = workspace_.Documents().FindByUri(uri);
        // The version goes along only for an open document, so the client can tell which text the
        // diagnostics belong to.
        Notify("textDocument/publishDiagnostics",
               protocol::DiagnosticsParams(uri, diagnostics, open ? std::optional<int>(open->Version) : std::nullopt));
        published.insert(uri);
    }
    for (const std::string& uri : main->PublishedUris)
        if (!published.count(uri))
            Notify("textDocument/publishDiagnostics", protocol::DiagnosticsParams(uri, {}, std::nullopt));
    // Replaced after the loop above, which still needs the previous set.
    main->PublishedUris = std::move(published);
}
