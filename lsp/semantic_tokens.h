// Semantic tokens, full and as a change against the last answer: every label, local label,
// EQU name and structure, mnemonic, directive, register, condition, number, text and
// comment, as the core read them; a word the dialect reads as a number has a type of its own.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "protocol.h"
#include "request_context.h"

class SemanticTokenResults {
public:
    protocol::SemanticTokens Full(const RequestContext& context);
    // The change from the answer previousResultId named, or the full tokens when it is not the last one.
    std::variant<protocol::SemanticTokens, protocol::SemanticTokensDelta> Delta(const RequestContext& context,
                                                                               const std::string& previousResultId);
    void Forget(const std::string& uri) { last_.erase(uri); }

private:
    struct Result {
        std::string Id;
        std::vector<uint32_t> Data;
    };
    std::map<std::string, Result> last_;  // by document URI
    uint64_t made_ = 0;
};

// The tokens of a document, encoded as the protocol sends them (five numbers a token).
std::vector<uint32_t> SemanticTokenData(const RequestContext& context);
