// What a request is about, made in one place for every feature: the document, the analysis
// that reads it, and for a position its line as the core scanned it, the token there and
// what each token of the line stands for.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "protocol.h"
#include "token_meanings.h"
#include "workspace.h"

struct RequestContext {
    Workspace* Files = nullptr;
    std::string Uri;
    std::string Path;
    const Analysis* Source = nullptr;
    int File = -1;  // index into Source->Files; -1 when the analysis does not hold the document

    // Set for a request about a position.
    protocol::Position At;
    int Column = 0;   // bytes into the line
    SourceLine Line;  // Found false past the document's end
    PlacedLine Placed;
    std::vector<TokenMeaning> Meanings;  // parallel to Placed.Tokens
    int Token = -1;   // the token at the position, -1 for none

    RequestContext() = default;
    RequestContext(RequestContext&&) = default;
    RequestContext& operator=(RequestContext&&) = default;

    const PlacedToken* TokenHere() const { return Token >= 0 ? &Placed.Tokens[Token] : nullptr; }
    const TokenMeaning* MeaningHere() const { return Token >= 0 ? &Meanings[Token] : nullptr; }
    // Bytes [column, column + length) of the position's line.
    protocol::Range RangeOnLine(int column, int length) const;
    // The URI of a file of the analysis.
    std::string UriOfFile(int file) const;
    // Where bytes [column, column + length) of a loaded line stand.
    protocol::Location LocationOf(int lineIndex, int column, int length) const;

private:
    // A line that the analysis does not hold, scanned here: kept where a move leaves it.
    std::unique_ptr<std::string> ownText_;
    std::vector<LineToken> ownTokens_;
    friend std::optional<RequestContext> ContextAt(Workspace&, const std::string&, protocol::Position);
};

// The context of a request about a whole document; nullopt when no analysis reads it.
std::optional<RequestContext> ContextOf(Workspace& workspace, const std::string& uri);
// The same, with the line, the token and the meanings at a position.
std::optional<RequestContext> ContextAt(Workspace& workspace, const std::string& uri, protocol::Position at);

// Bytes [column, column + length) of a line of text, as a range of line number line.
protocol::Range BytesRange(std::string_view text, int line, int column, int length);
