// The language server: the protocol's messages in, its answers and notifications out.
// One thread does everything; messages wait in a queue, so that a request cancelled
// before its turn is answered as cancelled and a run of changes is analysed once. The
// requests go to the features, one file for each family, each given its context by the
// one helper of request_context.h.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol.h"
#include "semantic_tokens.h"
#include "workspace.h"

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
    void ReleaseRetired() { workspace_.ReleaseRetired(); }

    // Set by the exit notification: the process ends with ExitCode().
    bool Exited() const { return exited_; }
    int ExitCode() const { return shutdown_ ? 0 : 1; }

private:
    using json = nlohmann::json;

    void Handle(const json& message);
    void HandleRequest(const json& id, const std::string& method, const json& params);
    void HandleNotification(const std::string& method, const json& params);
    // The answer to a request of the features; throws RequestRefused for one refused.
    protocol::JsonText Answer(const std::string& method, const json& params);
    void Respond(const json& id, protocol::JsonText result);
    void RespondError(const json& id, int code, const std::string& message);
    void Notify(const std::string& method, json params);
    void Send(const json& message);

    void Configure(const json& settings);
    // Analyses what a change made stale, unless a later change of the same document waits.
    void DocumentChanged(const std::string& uri);
    void AnalyseAndPublish();
    void Publish(const std::string& mainKey);
    bool ChangeIsQueued(const std::string& uri) const;

    Sender send_;
    std::deque<std::string> queue_;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exited_ = false;
    Workspace workspace_;
    SemanticTokenResults semanticTokens_;
};
