/*
 * Turns the diagnostics of an analysis into protocol records and groups them by document URI.
 * DiagnosticsByUri first makes an entry for each analysed file, then passes the diagnostics one by
 * one through ToProtocol, which also reports the URI that the record belongs under. A position is
 * found in two steps: PlaceOfLine gives the document, line and text, and SpanOf uses that text to
 * turn byte columns into UTF-16 ones. Nothing is kept between calls.
 */
#include "published_diagnostics.h"

#include <algorithm>

#include "paths.h"
#include "request_context.h"
#include "text_positions.h"

namespace {

// The deepest include chain followed: the loader's own limit is far below.
constexpr int MostIncludeDepth = 130;

// Where a place of the analysis stands: a loaded line, or a line of a file that is none.
struct Place {
    std::string Uri;
    int Line = 0;
    std::string_view Text;
};

Place PlaceOfLine(const Workspace& workspace, const Analysis& analysis, int lineIndex, int originFile, int fileLine)
{
    Place place;
    place.Uri = workspace.UriOf(analysis.MainPath);
    if (originFile >= 0 && originFile < static_cast<int>(analysis.Files.size())) {
        place.Uri = workspace.UriOf(analysis.Files[originFile].Path);
        place.Line = std::max(fileLine - 1, 0);
        place.Text = analysis.LineAt(originFile, place.Line).Text;
        return place;
    }
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= analysis.State->RawLines.size())
        return place;
    auto [file, line] = analysis.PlaceOf(lineIndex);
    place.Uri = workspace.UriOf(analysis.Files[file].Path);
    place.Line = line;
    place.Text = analysis.State->RawLines[static_cast<size_t>(lineIndex)];
    return place;
}

// A span of a line (1-based column, 0 for the whole line).
protocol::Range SpanOf(const Place& place, int column, int length)
{
    if (column <= 0)
        return {{place.Line, 0}, {place.Line, Utf16Column(place.Text, static_cast<int>(place.Text.size()))}};
    // The column turns 0-based and a length below 1 is raised to 1: column 5 with length 0 marks
    // bytes [4, 5).
    return BytesRange(place.Text, place.Line, column - 1, std::max(length, 1));
}

}  // namespace

protocol::Diagnostic ToProtocol(const Workspace& workspace, const Analysis& analysis, const Diagnostic& diagnostic,
                                std::string& uri)
{
    const RunState& state = *analysis.State;
    Place place = PlaceOfLine(workspace, analysis, diagnostic.Line, -1, 0);
    uri = place.Uri;
    protocol::Diagnostic shown;
    shown.Span = SpanOf(place, diagnostic.Column, diagnostic.Length);
    shown.Severity = diagnostic.Level == Severity::Error ? protocol::Error : protocol::Warning;
    shown.Code = diagnostic.Class;
    shown.Message = diagnostic.Message;
    if (!diagnostic.Detail.empty())
        shown.Message += "\n" + diagnostic.Detail;
    for (const DiagnosticNote& note : diagnostic.Notes) {
        // A note without a place joins the message text, because a related entry must carry a
        // location.
        if (note.Line < 0 && note.OriginFile < 0) {
            shown.Message += "\n" + note.Message;
            continue;
        }
        Place noted = PlaceOfLine(workspace, analysis, note.Line, note.OriginFile, note.FileLine);
        shown.Related.push_back({{noted.Uri, SpanOf(noted, note.Column, note.Length)}, note.Message});
    }
    // The chain of INCLUDE lines that brought the line in.
    if (diagnostic.Line >= 0 && static_cast<size_t>(diagnostic.Line) < state.RawLines.size()) {
        int file = state.RawLines.Origin(static_cast<size_t>(diagnostic.Line)).File;
        // The walk goes from the line's file outward to its includers and ends at file 0. The
        // depth limit also ends it if the include links form a loop.
        for (int depth = 0; file > 0 && file < static_cast<int>(state.OriginFiles.size()) && depth < MostIncludeDepth;
             ++depth) {
            const OriginFile& origin = state.OriginFiles[file];
            int includer = origin.IncludedFromFile;
            if (includer < 0 || includer >= static_cast<int>(analysis.Files.size()))
                break;
            int includeLine = std::max(origin.IncludedFromLine - 1, 0);
            const std::string& path = analysis.Files[includer].Path;
            protocol::RelatedInformation& chain = shown.Related.emplace_back();
            chain.Where.Uri = workspace.UriOf(path);
            chain.Where.Span = {{includeLine, 0}, {includeLine, 0}};
            chain.Message = "included from " + BaseName(path) + ":" + std::to_string(includeLine + 1);
            file = includer;
        }
    }
    return shown;
}

std::map<std::string, std::vector<protocol::Diagnostic>> DiagnosticsByUri(const Workspace& workspace,
                                                                          const Analysis& analysis)
{
    std::map<std::string, std::vector<protocol::Diagnostic>> byUri;
    // Indexing alone creates the empty list. A file without diagnostics needs one too, since
    // publishing an empty list is what clears its old marks in an editor.
    for (const AnalysedFile& file : analysis.Files)
        byUri[workspace.UriOf(file.Path)];
    if (byUri.empty())
        byUri[workspace.UriOf(analysis.MainPath)];
    for (const Diagnostic& diagnostic : analysis.State->Diagnostics) {
        std::string uri;
        protocol::Diagnostic shown = ToProtocol(workspace, analysis, diagnostic, uri);
        byUri[uri].push_back(std::move(shown));
    }
    return byUri;
}
