#include "source_locations.h"

#include "file_access.h"
#include "source_loading.h"

namespace {

constexpr char CommentMark = ';';
constexpr char EndOfFileMark = 26;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

const std::vector<std::string>& LinesOf(const std::string& path, SourceFileLines& files)
{
    auto found = files.find(path);
    if (found != files.end())
        return found->second;
    FileContents contents = ReadWholeFile(path);
    return files[path] = SplitSourceLines(contents.Bytes);
}

// The real path of a file of the include chain: the loader keeps the name as written.
std::string RealPath(const RunState& state, int file)
{
    return ResolveSourcePath(state.OriginFiles[file].Path);
}

}  // namespace

int StatementColumn(std::string_view line)
{
    // The label ends at the first colon outside double quotes that has text before it,
    // as line normalisation sees it: a comment ends the scan, a one-character literal
    // such as ':' is no colon, and colons at the very start only open an empty label.
    size_t start = 0;
    bool quoted = false;
    bool textSeen = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == CommentMark || c == EndOfFileMark)
            break;
        if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
            textSeen = true;
            i += 2;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ':' && !quoted) {
            start = i + 1;
            if (textSeen)
                break;
            continue;
        }
        if (c != ':')
            textSeen = true;
    }
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start >= line.size() || line[start] == CommentMark || line[start] == EndOfFileMark)
        return 0;
    return static_cast<int>(start) + 1;
}

void LoadSourceWithOrigins(RunState& state)
{
    state.RecordForTools = true;
    LoadSource(state);
}

SourceLocation LocateLine(const RunState& state, int lineIndex, SourceFileLines& files)
{
    SourceLocation location;
    if (lineIndex < 0 || lineIndex >= state.SourceLineCount ||
        lineIndex >= static_cast<int>(state.LineOrigins.size()))
        return location;
    const LineOrigin& origin = state.LineOrigins[lineIndex];
    if (origin.File < 0 || origin.File >= static_cast<int>(state.OriginFiles.size()))
        return location;
    location.Known = true;
    location.File = RealPath(state, origin.File);
    location.Line = origin.Line;
    const std::vector<std::string>& lines = LinesOf(location.File, files);
    if (origin.Line >= 1 && origin.Line <= static_cast<int>(lines.size()))
        location.Text = lines[origin.Line - 1];
    location.Column = StatementColumn(location.Text);
    // An including file is always recorded before the files it includes: the chain ends.
    for (int file = origin.File; state.OriginFiles[file].IncludedFromFile >= 0;) {
        const OriginFile& included = state.OriginFiles[file];
        location.IncludedFrom.push_back(IncludeSite{RealPath(state, included.IncludedFromFile),
                                                    included.IncludedFromLine});
        file = included.IncludedFromFile;
    }
    return location;
}
