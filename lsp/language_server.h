// The language server: the protocol's messages in, its answers and notifications out.
// One thread does everything; messages wait in a queue, so that a request cancelled
// before its turn is answered as cancelled and a run of changes is analysed once.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis.h"
#include "document_store.h"

class LanguageServer {
public:
    using Sender = std::function<void(const std::string& body)>;
    explicit LanguageServer(Sender send);

    // Queues one message body, as the framing gave it.
    void Receive(std::string body);
    // Handles the next queued message; false when the queue was empty.
    bool ProcessNext();
    size_t Queued() const { return queue_.size(); }
    // Frees the analyses that newer ones replaced: called while the server waits for
    // input, so that the diagnostics of a change never wait for it.
    void ReleaseRetired() { retired_.clear(); }

    // Set by the exit notification: the process ends with ExitCode().
    bool Exited() const { return exited_; }
    int ExitCode() const { return shutdown_ ? 0 : 1; }

private:
    using json = nlohmann::json;

    void Handle(const json& message);
    void HandleRequest(const json& id, const std::string& method, const json& params);
    void HandleNotification(const std::string& method, const json& params);
    void Respond(const json& id, json result);
    void RespondError(const json& id, int code, const std::string& message);
    void Notify(const std::string& method, json params);
    void Send(const json& message);

    json Initialize(const json& params);
    void ReadSettings(const json& settings);

    // Analyses and diagnostics
    void DocumentChanged(const std::string& uri);
    Analysis* AnalysisFor(const std::string& uri);
    void Reanalyse(const std::string& mainKey);
    void PublishDiagnostics(const std::string& mainKey);
    bool ChangeIsQueued(const std::string& uri) const;
    std::string UriOf(const std::string& path) const;

    // Features
    json Hover(const json& params);
    json Definition(const json& params);
    json References(const json& params);
    json DocumentSymbols(const json& params);
    json Completion(const json& params);
    json InlayHints(const json& params);

    Sender send_;
    std::deque<std::string> queue_;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exited_ = false;

    DocumentStore documents_;
    std::string workspaceFolder_;
    std::string configuredMain_;
    std::map<std::string, std::string> mainOf_;  // document path key -> main path
    struct MainAnalysis {
        std::string MainPath;
        std::unique_ptr<Analysis> Result;
        bool Stale = true;
        std::set<std::string> PublishedUris;
    };
    std::map<std::string, MainAnalysis> analyses_;  // by main path key
    std::vector<std::unique_ptr<Analysis>> retired_;
};
