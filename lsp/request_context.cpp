/*
 * Builds the context that a feature request works from. ContextOf resolves a URI to its path and
 * analysis, and gives nothing when no analysis is found. ContextAt starts from that and adds the
 * line, byte column, placed tokens, meanings and token index, the later ones computed from the
 * earlier. When the analysis lacks the line, its text comes from the open document or the disk and
 * is scanned into storage that the context owns. The other functions turn byte spans and loaded
 * lines into protocol ranges and locations.
 */
#include "request_context.h"

#include "text_positions.h"

namespace {

// Line number line of a text, lines ending at LF, CR LF or CR as an editor counts them;
// nullopt past the end.
std::optional<std::string_view> NthLine(std::string_view text, int line)
{
    size_t start = 0;
    for (int current = 0; current < line; ++current) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            return std::nullopt;
        // CR LF is one break: in "a\r\nb" the break is at 1 and the next line starts at 3. The
        // bounds test covers a CR that ends the text.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool IsWord(TokenKind kind)
{
    return kind == TokenKind::Name || kind == TokenKind::Number || kind == TokenKind::Label ||
           kind == TokenKind::Mnemonic || kind == TokenKind::Text || kind == TokenKind::CharacterLiteral;
}

// The token under a byte column; a word that ends right at it rather than what follows.
int TokenAtColumn(const std::vector<PlacedToken>& tokens, int column)
{
    // Tokens must be in column order, since the search stops at the first one beyond the column.
    // In "AB+1", column 2 gives the name AB, not the "+" that starts there.
    for (size_t i = 0; i < tokens.size(); ++i) {
        const PlacedToken& token = tokens[i];
        if (static_cast<int>(token.Column) > column)
            break;
        bool inside = column < static_cast<int>(token.Column + token.Length);
        bool endsHere = column == static_cast<int>(token.Column + token.Length);
        if (endsHere && IsWord(token.Kind()))
            return static_cast<int>(i);
        if (inside && (IsWord(token.Kind()) || token.Kind() == TokenKind::Comment || token.Kind() == TokenKind::Operator))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

protocol::Range BytesRange(std::string_view text, int line, int column, int length)
{
    // Both ends are converted separately, because a length in bytes differs from one in UTF-16
    // units once the text is not ASCII.
    return {{line, Utf16Column(text, column)}, {line, Utf16Column(text, column + length)}};
}

protocol::Range RequestContext::RangeOnLine(int column, int length) const
{
    return BytesRange(Line.Text, At.Line, column, length);
}

std::string RequestContext::UriOfFile(int file) const
{
    // An index outside the analysis falls back to the document of the request.
    if (!Source || file < 0 || file >= static_cast<int>(Source->Files.size()))
        return Uri;
    return Files->UriOf(Source->Files[file].Path);
}

protocol::Location RequestContext::LocationOf(int lineIndex, int column, int length) const
{
    auto [file, line] = Source->PlaceOf(lineIndex);
    return {UriOfFile(file), BytesRange(Source->Loaded(lineIndex).Text, line, column, length)};
}

std::optional<RequestContext> ContextOf(Workspace& workspace, const std::string& uri)
{
    RequestContext context;
    // Files and Source are plain pointers, so a context must not outlive what they point to.
    context.Files = &workspace;
    context.Uri = uri;
    context.Path = workspace.PathOf(uri);
    context.Source = workspace.AnalysisFor(uri);
    if (!context.Source)
        return std::nullopt;
    context.File = context.Source->FileOfKey(PathKey(context.Path));
    return context;
}

std::optional<RequestContext> ContextAt(Workspace& workspace, const std::string& uri, protocol::Position at)
{
    std::optional<RequestContext> found = ContextOf(workspace, uri);
    if (!found)
        return found;
    RequestContext& context = *found;
    context.At = at;
    context.Line = context.Source->LineAt(context.File, at.Line);
    if (!context.Line.Found) {
        // A line the analysis does not hold (the document is no part of it, or the run
        // stopped before it): the core scans the document's own line.
        const OpenDocument* open = workspace.Documents().FindByUri(uri);
        // The disk is read only when the document is not open, as an open one may hold unsaved
        // changes.
        std::optional<std::string> disk = open ? std::nullopt : workspace.Documents().TextOf(context.Path);
        std::string_view text = open ? std::string_view(open->Text) : disk ? std::string_view(*disk) : std::string_view();
        std::optional<std::string_view> line = at.Line >= 0 ? NthLine(text, at.Line) : std::nullopt;
        if (!line)
            return found;
        // The string lives on the heap because Line views its characters: moving a short
        // std::string directly could change their address.
        context.ownText_ = std::make_unique<std::string>(*line);
        ScanLine(*context.ownText_, context.ownTokens_);
        context.Line.Text = *context.ownText_;
        context.Line.Tokens = context.ownTokens_;
        context.Line.Found = true;
    }
    // The request counts UTF-16 units while token columns are bytes, so this must precede the
    // token search.
    context.Column = ByteColumn(context.Line.Text, at.Character);
    context.Placed = PlaceLine(context.Line);
    context.Meanings = ReadMeanings(*context.Source, context.Line, context.Placed);
    context.Token = TokenAtColumn(context.Placed.Tokens, context.Column);
    return found;
}
