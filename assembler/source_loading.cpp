#include "source_loading.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data_directives.h"
#include "file_access.h"
#include "normalise.h"
#include "records.h"
#include "startup.h"

namespace {

// One file of the include chain, read whole, with the place where reading goes on.
struct OpenSource {
    std::string Bytes;
    size_t Position = 0;  // next byte to read
    int LinesRead = 0;    // 1-based number of the line read last
    int OriginFile = -1;  // index into OriginFiles when origins are recorded
};

// The state of one loading run that no other module needs.
struct Loader {
    std::string MainFolder;
    std::vector<OpenSource> IncludeStack;        // entry 0 the main file; never more than 129
    std::unordered_set<std::string> TakenNames;  // the filled IncludedNames entries, for lookup
    std::string LineBuffer;                      // a line with its carriage returns dropped
};

// A file never gives more lines than SourceLines holds plus the INCLUDE lines whose files
// take their place; what follows them is never read.
constexpr int64_t SourceLineLimit = SourceLinesEntries + IncludedNamesEntries;

bool AtEnd(const OpenSource& source)
{
    return source.Position >= source.Bytes.size();
}

// A line ends at LF, at NUL or at the end of the file; carriage returns are dropped wherever they stand.
std::string_view ReadLine(OpenSource& source, std::string& buffer)
{
    std::string_view bytes(source.Bytes);
    size_t end = bytes.find_first_of(std::string_view("\n\0", 2), source.Position);
    if (end == std::string_view::npos)
        end = bytes.size();
    std::string_view line = bytes.substr(source.Position, end - source.Position);
    source.Position = end + 1;
    ++source.LinesRead;
    if (line.find('\r') == std::string_view::npos)
        return line;
    buffer.clear();
    for (char c : line)
        if (c != '\r')
            buffer.push_back(c);
    return buffer;
}

// The include name of a normalised line, or false when the line is no INCLUDE line.
bool IncludeNameOf(std::string_view line, std::string& name)
{
    constexpr std::string_view Keyword = "INCLUDE ";
    if (line.size() >= LabelFieldWidth + Keyword.size() && line.substr(LabelFieldWidth, Keyword.size()) == Keyword) {
        name = StripDoubleQuotes(line.substr(LabelFieldWidth + Keyword.size()));
        return true;
    }
    // A name with a drive prefix written without quotes ends up split around its colon.
    if (line.substr(0, Keyword.size()) == Keyword) {
        name.assign(line.substr(LabelFieldWidth));
        return true;
    }
    return false;
}

void RecordOrigin(RunState& state, const OpenSource& source, int lineIndex)
{
    if (state.RecordLineOrigins)
        state.LineOrigins[lineIndex] = LineOrigin{source.OriginFile, source.LinesRead};
}

// Handles the INCLUDE line just stored at lineIndex; true when its file was opened,
// so that the file's first line takes the INCLUDE line's place.
bool FollowInclude(RunState& state, Loader& loader, int lineIndex, const std::string& name)
{
    std::string baseName = BaseName(name);
    if (loader.TakenNames.count(baseName) != 0)
        return false;  // taken already: the line stays, without a message
    if (state.IncludedNames.IsFull()) {
        AddCapacityError(state, lineIndex, TooManyIncludeNames);
        return false;
    }
    // Entered before the existence check, so that a missing file is still listed and reported once.
    if (!state.IncludesText.empty())
        state.IncludesText.push_back(',');
    state.IncludesText.append(baseName);
    state.IncludedNames.Entries[++state.IncludedNames.Count] = baseName;
    loader.TakenNames.insert(baseName);

    // Include files are looked for in the main file's folder, whichever file names them.
    std::string path = loader.MainFolder + name;
    FileContents contents = ReadFileStart(path, UINT64_MAX, SourceLineLimit);
    if (contents.Status == FileStatus::Missing) {
        AddError(state, lineIndex, "File " + name + " Not Found");
        return false;
    }
    if (contents.Status != FileStatus::Ok) {
        AddError(state, lineIndex, "File " + name + " Not Readable");
        return false;
    }
    if (static_cast<int>(loader.IncludeStack.size()) >= IncludeStackEntries) {
        AddCapacityError(state, lineIndex, TooManyNestedIncludes);
        return false;
    }

    OpenSource source;
    source.Bytes = std::move(contents.Bytes);
    if (state.RecordLineOrigins) {
        const OpenSource& includer = loader.IncludeStack.back();
        source.OriginFile = static_cast<int>(state.OriginFiles.size());
        state.OriginFiles.push_back(OriginFile{path, includer.OriginFile, includer.LinesRead});
    }
    loader.IncludeStack.push_back(std::move(source));
    return true;
}

void ReadLines(RunState& state, Loader& loader)
{
    int n = 0;
    std::string name;
    while (!loader.IncludeStack.empty()) {
        OpenSource& source = loader.IncludeStack.back();
        if (AtEnd(source)) {
            // Reading goes on in the including file, at the line after its INCLUDE.
            loader.IncludeStack.pop_back();
            continue;
        }
        if (n >= SourceLinesEntries) {
            AddCapacityError(state, n, TooManySourceLines);
            break;
        }
        std::string_view raw = ReadLine(source, loader.LineBuffer);
        state.SourceLines[n] = NormaliseLine(state, raw);
        RecordOrigin(state, source, n);
        // Following an include grows the stack: `source` is not used after this.
        if (IncludeNameOf(state.SourceLines[n], name) && FollowInclude(state, loader, n, name))
            continue;
        ++n;
    }
    loader.IncludeStack.clear();
    state.SourceLineCount = n;
}

}  // namespace

int LoadSource(RunState& state)
{
    state.IncludesText.clear();
    AddSummaryLine(state, "[FILE]=" + BaseName(state.SourceFile));
    state.StartTime = MillisecondClock();
    state.OutputExtension = ".kqt";
    state.SourceLineCount = 0;

    Loader loader;
    loader.MainFolder = FolderPart(state.SourceFile);
    loader.IncludeStack.reserve(IncludeStackEntries);
    if (state.RecordLineOrigins) {
        state.LineOrigins.assign(SourceLinesEntries, LineOrigin{});
        state.OriginFiles.assign(1, OriginFile{state.SourceFile, -1, 0});
    }

    FileContents mainFile = ReadFileStart(state.SourceFile, UINT64_MAX, SourceLineLimit);
    if (mainFile.Status == FileStatus::Ok) {
        state.MainSourceLoaded = true;
        OpenSource source;
        source.Bytes = std::move(mainFile.Bytes);
        source.OriginFile = 0;
        loader.IncludeStack.push_back(std::move(source));
        ReadLines(state, loader);
    } else {
        // Without its source the run cannot assemble anything; the report says why.
        const char* problem = mainFile.Status == FileStatus::Missing ? " Not Found" : " Not Readable";
        AddError(state, 0, "File " + state.SourceFile + problem);
    }

    if (!state.IncludesText.empty())
        AddSummaryLine(state, "[INCLUDES]=" + state.IncludesText);
    return state.SourceLineCount;
}
