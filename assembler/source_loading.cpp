#include "source_loading.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data_directives.h"
#include "file_access.h"
#include "normalise.h"
#include "paths.h"
#include "platform.h"
#include "records.h"

namespace {

constexpr size_t BlockSize = 65536;

// One file of the include chain, read a block at a time, with the place where reading goes on.
// A run that keeps records reads each block straight into the text of RawLines, where its
// lines stay; any other run reads into a block of its own, used again for every block.
struct OpenSource {
    BlockFile File;
    std::unique_ptr<char[]> OwnBlock;
    char* Block = nullptr;  // the block read last
    size_t Position = 0;  // next byte of the block to read
    size_t Filled = 0;    // bytes in the block
    bool BlockHasNul = false;  // a NUL byte ends a line too; most files hold none
    bool BlockHasCr = false;   // carriage returns are dropped; many files hold none
    int LinesRead = 0;    // 1-based number of the line read last
    int OriginFile = -1;  // index into OriginFiles when origins are recorded
    size_t RawBase = RawLineStore::NoRoom;  // where the block stands in RawLines' text, when recorded
};

}  // namespace

// The state of one loading run that no other module needs.
struct Loader {
    std::string MainFolder;
    std::vector<OpenSource> IncludeStack;        // entry 0 the main file; never more than 129
    std::unordered_set<std::string> TakenNames;  // the filled IncludedNames entries, for lookup
    // For the tools: each base name taken, with the name as written, the file it names and
    // where its INCLUDE stood.
    struct Taken {
        std::string Name;
        std::string Path;
        int OriginFile = -1;
        int Line = 0;
    };
    std::unordered_map<std::string, Taken> TakenBy;
    std::string Joined;                          // a line that runs over the end of a block
    std::string LineBuffer;                      // a line with its carriage returns dropped
    std::string Normalised;                      // the line just normalised
    std::vector<LineToken> SpareTokens;          // room for a line's tokens where RawLines has none
    RawLineStore* RawLines = nullptr;            // when recording for the tools: each block read goes there
    // Loading beside pass 1 keeps its errors back until it is finished (LoadingError).
    bool Beside = false;
    struct KeptError {
        int Line = 0;
        std::string Message;
        bool Capacity = false;
    };
    std::vector<KeptError> KeptErrors;
    int Lines = 0;  // lines loaded, once the lines are read
    size_t MainBytes = 0;      // the main file's size
    size_t MainBytesRead = 0;  // and its bytes read so far
};

namespace {

void LoadingError(RunState& state, Loader& loader, int line, std::string_view message, bool capacity)
{
    if (loader.Beside)
        loader.KeptErrors.push_back({line, std::string(message), capacity});
    else if (capacity)
        AddCapacityError(state, line, message);
    else
        AddError(state, line, message);
}

// What a source of bytes and lines is expected to take of the run's arena in a run that keeps
// the tools' records: its statements (about as long as the text) and a place a line, and the
// records of the lines as read: the text, about a two-byte token in six characters, each
// line's place and tokens' end (10 bytes), and what the passes record.
size_t ExpectedArenaBytes(size_t bytes, size_t lines)
{
    const size_t loaded = bytes + 8 * lines;
    return loaded + bytes + bytes / 3 + lines * (10 + PassRecordBytesPerLine);
}

// A file never gives more lines than SourceLines holds plus the INCLUDE lines whose files
// take their place; what follows them is never read.
constexpr int64_t SourceLineLimit = SourceLinesEntries + IncludedNamesEntries;

// True when the block is used up and the file has no more bytes.
bool AtEnd(OpenSource& source, Loader& loader)
{
    if (source.Position < source.Filled)
        return false;
    size_t room = BlockSize;
    source.Block = loader.RawLines ? loader.RawLines->ReadRoom(BlockSize, source.RawBase, room) : nullptr;
    if (!source.Block) {
        // No records kept, or past what the records hold: the file's own block.
        if (!source.OwnBlock)
            source.OwnBlock = std::make_unique_for_overwrite<char[]>(BlockSize);
        source.Block = source.OwnBlock.get();
        source.RawBase = RawLineStore::NoRoom;
        room = BlockSize;
    }
    source.Filled = ReadBlock(source.File, source.Block, room);
    source.Position = 0;
    if (source.OriginFile == 0)
        loader.MainBytesRead += source.Filled;
    if (source.RawBase != RawLineStore::NoRoom)
        loader.RawLines->KeepRead(source.RawBase, source.Filled);
    source.BlockHasNul = std::memchr(source.Block, '\0', source.Filled) != nullptr;
    source.BlockHasCr = std::memchr(source.Block, '\r', source.Filled) != nullptr;
    return source.Filled == 0;
}

// A line ends at LF, at NUL or at the end of the file; carriage returns are dropped
// wherever they stand. The view lasts until the next line is read.
std::string_view ReadLine(OpenSource& source, Loader& loader)
{
    ++source.LinesRead;
    std::string_view line;
    bool joined = false;
    bool mayHoldCr = false;
    while (!AtEnd(source, loader)) {
        mayHoldCr = mayHoldCr || source.BlockHasCr;
        const char* start = source.Block + source.Position;
        size_t length = source.Filled - source.Position;
        size_t end = length;
        if (const void* lineFeed = std::memchr(start, '\n', length))
            end = static_cast<size_t>(static_cast<const char*>(lineFeed) - start);
        if (source.BlockHasNul)
            if (const void* nul = std::memchr(start, '\0', end))
                end = static_cast<size_t>(static_cast<const char*>(nul) - start);
        if (end < length) {
            source.Position += end + 1;
            line = std::string_view(start, end);
            break;
        }
        // The line goes on in the next block.
        if (!joined)
            loader.Joined.clear();
        joined = true;
        loader.Joined.append(start, length);
        source.Position = source.Filled;
    }
    if (joined)
        line = loader.Joined.append(line);
    if (!mayHoldCr || line.find('\r') == std::string_view::npos)
        return line;
    loader.LineBuffer.clear();
    for (char c : line)
        if (c != '\r')
            loader.LineBuffer.push_back(c);
    return loader.LineBuffer;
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

// Room for the tokens of the line to be stored next: in RawLines, where they stay.
LineToken* TokenRoom(RunState& state, Loader& loader, std::string_view raw)
{
    if (!state.RecordForTools)
        return nullptr;
    if (LineToken* room = state.RawLines.TokenRoom(raw.size()))
        return room;
    loader.SpareTokens.resize(raw.size());
    return loader.SpareTokens.data();
}

// Stores the line just read with the count tokens written at its room.
void RecordLine(RunState& state, const OpenSource& source, int lineIndex, std::string_view raw, size_t tokens)
{
    // A line read whole from the block is stored as its place in the text, where the block
    // was read; one joined across blocks, or with its carriage returns dropped, as a copy of
    // its own.
    // An include file's first line takes its INCLUDE line's place: the store overwrites it.
    const LineOrigin origin{source.OriginFile, source.LinesRead};
    const char* block = source.Block;
    if (source.RawBase != RawLineStore::NoRoom && raw.data() >= block && raw.data() + raw.size() <= block + source.Filled)
        state.RawLines.StoreSpan(static_cast<size_t>(lineIndex), origin,
                                 source.RawBase + static_cast<size_t>(raw.data() - block), tokens);
    else
        state.RawLines.StoreCopy(static_cast<size_t>(lineIndex), origin, raw, tokens);
}

void RecordIncludePassedOver(RunState& state, const Loader& loader, int lineIndex, const std::string& name,
                             const std::string& baseName)
{
    IncludePassedOver& record = state.IncludesPassedOver.emplace_back();
    record.Line = lineIndex;
    record.Name = name;
    record.Path = state.Files->ResolveSourcePath(loader.MainFolder + name);
    auto first = loader.TakenBy.find(baseName);
    if (first == loader.TakenBy.end())
        return;
    record.TakenAs = first->second.Name;
    record.TakenPath = first->second.Path;
    record.TakenInFile = first->second.OriginFile;
    record.TakenAtLine = first->second.Line;
}

// Handles the INCLUDE line just stored at lineIndex; true when its file was opened,
// so that the file's first line takes the INCLUDE line's place.
bool FollowInclude(RunState& state, Loader& loader, int lineIndex, const std::string& name)
{
    std::string baseName = BaseName(name);
    if (loader.TakenNames.count(baseName) != 0) {
        // Taken already: the line stays, without a message in the report.
        if (state.RecordForTools)
            RecordIncludePassedOver(state, loader, lineIndex, name, baseName);
        return false;
    }
    if (state.IncludedNames.IsFull()) {
        LoadingError(state, loader, lineIndex, TooManyIncludeNames, true);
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
    if (state.RecordForTools) {
        const OpenSource& includer = loader.IncludeStack.back();
        loader.TakenBy[baseName] = {name, state.Files->ResolveSourcePath(path), includer.OriginFile, includer.LinesRead};
    }
    BlockFile file = state.Files->OpenBlockFile(path, SourceLineLimit);
    if (file.Status == FileStatus::Missing) {
        LoadingError(state, loader, lineIndex, "File " + name + " Not Found", false);
        return false;
    }
    if (file.Status != FileStatus::Ok) {
        LoadingError(state, loader, lineIndex, "File " + name + " Not Readable", false);
        return false;
    }
    if (static_cast<int>(loader.IncludeStack.size()) >= IncludeStackEntries) {
        LoadingError(state, loader, lineIndex, TooManyNestedIncludes, true);
        return false;
    }

    OpenSource source;
    source.File = std::move(file);
    if (state.RecordForTools) {
        const OpenSource& includer = loader.IncludeStack.back();
        source.OriginFile = static_cast<int>(state.OriginFiles.size());
        // The INCLUDE line gives way to the file's first line: its text and tokens are kept here.
        const auto index = static_cast<size_t>(lineIndex);
        const std::span<const LineToken> tokens = state.RawLines.Tokens(index);
        state.OriginFiles.push_back(OriginFile{path, includer.OriginFile, includer.LinesRead,
                                               std::string(state.RawLines[index]),
                                               std::vector<LineToken>(tokens.begin(), tokens.end())});
    }
    loader.IncludeStack.push_back(std::move(source));
    return true;
}

// What the run's records will take, from what they took for the part of the main file read.
void ExpectFromWhatIsRead(RunState& state, const Loader& loader, int lines)
{
    if (loader.MainBytesRead == 0 || loader.MainBytesRead >= loader.MainBytes)
        return;
    const double scale = static_cast<double>(loader.MainBytes) / static_cast<double>(loader.MainBytesRead);
    const size_t taken = state.Records.Taken();
    state.Records.Expect(static_cast<size_t>(static_cast<double>(taken + static_cast<size_t>(lines) * PassRecordBytesPerLine) * scale),
                         RecordArena::Expected::About);
}

// Reads every line into SourceLines, publishing them as it goes, and leaves their count in
// loader.Lines.
void ReadLines(RunState& state, Loader& loader)
{
    constexpr int PublishedEvery = 256;  // lines: the count is written seldom, as pass 1 may read it
    int n = 0;
    std::string name;
    while (!loader.IncludeStack.empty()) {
        OpenSource& source = loader.IncludeStack.back();
        if (AtEnd(source, loader)) {
            // Reading goes on in the including file, at the line after its INCLUDE.
            loader.IncludeStack.pop_back();
            continue;
        }
        if (n >= SourceLinesEntries) {
            LoadingError(state, loader, n, TooManySourceLines, true);
            break;
        }
        std::string_view raw = ReadLine(source, loader);
        const size_t tokens = NormaliseScannedLine(state, raw, TokenRoom(state, loader, raw), loader.Normalised);
        state.SourceLines.Store(n, loader.Normalised);
        if (state.RecordForTools)
            RecordLine(state, source, n, raw, tokens);
        // Following an include grows the stack: `source` is not used after this.
        if (IncludeNameOf(loader.Normalised, name) && FollowInclude(state, loader, n, name))
            continue;
        ++n;
        if (n % PublishedEvery == 0) {
            state.SourceLines.Publish(n);
            if (state.RecordForTools && n % (16 * PublishedEvery) == 0)
                ExpectFromWhatIsRead(state, loader, n);
        }
    }
    loader.IncludeStack.clear();
    loader.Lines = n;
    state.SourceLines.Publish(n);
    // The loaded lines' records are taken; the passes' are to come.
    if (state.RecordForTools)
        state.Records.Expect(state.Records.Taken() + static_cast<size_t>(n) * PassRecordBytesPerLine,
                             RecordArena::Expected::About);
}

// What the loader's records take of the arena: the statements, about as long as the text,
// and a place a line; in a run that keeps the tools' records, those of the lines as read
// too (ExpectedArenaBytes).
size_t ExpectedLineBytes(RunState& state, size_t bytes, size_t lines)
{
    return state.RecordForTools ? ExpectedArenaBytes(bytes, lines) : bytes + 8 * lines;
}

// What loading does before the lines: the summary's first line, the main file opened and
// room expected for its lines. False when the main file cannot be read: the report says why.
bool BeginLoading(RunState& state, Loader& loader, size_t& mainFileBytes, size_t& mainFileLines)
{
    state.IncludesText.clear();
    state.Summary = RunSummary{};
    state.Summary.File = BaseName(state.SourceFile);
    AddSummaryLine(state, "[FILE]=" + state.Summary.File);
    state.StartTime = MillisecondClock();
    state.OutputExtension = ".kqt";
    state.SourceLineCount = 0;
    state.SourceLines.Clear();

    loader.MainFolder = FolderPart(state.SourceFile);
    loader.IncludeStack.reserve(IncludeStackEntries);
    if (state.RecordForTools) {
        state.RawLines.Clear();
        state.OriginFiles.assign(1, OriginFile{state.SourceFile, -1, 0, {}, {}});
    }

    BlockFile mainFile = state.Files->OpenBlockFile(state.SourceFile, SourceLineLimit);
    if (mainFile.Status != FileStatus::Ok) {
        // Without its source the run cannot assemble anything.
        const char* problem = mainFile.Status == FileStatus::Missing ? " Not Found" : " Not Readable";
        AddError(state, 0, "File " + state.SourceFile + problem);
        return false;
    }
    state.MainSourceLoaded = true;
    const size_t lines = std::min(mainFile.LineFeeds + 1, size_t{SourceLinesEntries});
    mainFileBytes = mainFile.Size;
    mainFileLines = lines;
    loader.MainBytes = mainFile.Size;
    // A large run takes the lines' pieces in a few huge pages; in a run that keeps the tools'
    // records, together with them, and says again what it expects as it reads the file.
    state.Records.Expect(ExpectedLineBytes(state, mainFile.Size, lines),
                         state.RecordForTools ? RecordArena::Expected::About : RecordArena::Expected::AtMost);
    if (state.RecordForTools)
        loader.RawLines = &state.RawLines;
    OpenSource source;
    source.File = std::move(mainFile);
    source.OriginFile = 0;
    loader.IncludeStack.push_back(std::move(source));
    return true;
}

// What loading does once the lines are read.
void EndLoading(RunState& state, const Loader& loader)
{
    state.SourceLineCount = loader.Lines;
    state.SourceLines.EndLoading(loader.Lines);
    state.Summary.Includes = state.IncludesText;
    if (!state.IncludesText.empty())
        AddSummaryLine(state, "[INCLUDES]=" + state.Summary.Includes);
    if (state.RecordForTools)
        state.RawLines.Resize(static_cast<size_t>(state.SourceLineCount));
}

}  // namespace

std::vector<std::string> SplitSourceLines(std::string_view bytes)
{
    // The loader's rule: a line ends at LF, at NUL or at the end; CR is dropped.
    std::vector<std::string> lines;
    size_t position = 0;
    while (position < bytes.size()) {
        size_t end = bytes.find_first_of(std::string_view("\n\0", 2), position);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string& line = lines.emplace_back();
        for (char c : bytes.substr(position, end - position))
            if (c != '\r')
                line.push_back(c);
        position = end + 1;
    }
    return lines;
}

int LoadSource(RunState& state)
{
    Loader loader;
    size_t mainFileBytes = 0;
    size_t mainFileLines = 0;
    if (BeginLoading(state, loader, mainFileBytes, mainFileLines))
        ReadLines(state, loader);
    EndLoading(state, loader);
    return state.SourceLineCount;
}

SourceLoading::SourceLoading(RunState& state) : state_(state), loader_(std::make_unique<Loader>()) {}

SourceLoading::~SourceLoading()
{
    // Only when a throw left pass 1 before the loading ended; the thread ends as task_ goes.
    if (state_.LoadingBeside == this)
        state_.LoadingBeside = nullptr;
}

bool SourceLoading::Start()
{
    RunState& state = state_;
    Loader& loader = *loader_;
    if (!BeginLoading(state, loader, mainFileBytes_, mainFileLines_)) {
        EndLoading(state, loader);
        return false;
    }
    // A thread pays for itself from a few thousand lines on, and only with a CPU for it.
    if (state.UseReferencePaths || mainFileBytes_ < state.LoadBesideFrom || UsableCpus() < 2) {
        ReadLines(state, loader);
        EndLoading(state, loader);
        return false;
    }
    // The errors that loading keeps back are made later as it would have made them now.
    passAtStart_ = state.Pass;
    lineIndexAtStart_ = state.LineIndex;
    noErrorAtStart_ = state.NoErrorFlag;
    loader.Beside = true;
    state.SourceLines.BeginLoading();
    state.LoadingBeside = this;
    task_.Start([this, &state, &loader] {
        // The count is ended whatever happens, so that pass 1 never waits for lines that
        // cannot come; what the reading threw is thrown again in pass 1, by Finish.
        try {
            ReadLines(state, loader);
        } catch (...) {
            thrown_ = std::current_exception();
        }
        // What pass 2 is as good as sure to take of the arena; nothing after a throw, nor
        // in a run that keeps no records.
        const size_t sure = thrown_ || !state.RecordForTools
                                ? 0
                                : state.Records.Taken() + static_cast<size_t>(loader.Lines) * PassRecordBytesSurePerLine;
        state.SourceLines.EndLoading(state.SourceLines.Published());
        // From here on this thread touches nothing but the arena, under its lock. While pass 1
        // takes the last lines and pass 2 begins, it faults in those pages, which pass 2 would
        // otherwise fault in as it goes; no more, which would only raise the peak.
        while (state.Records.PrepareNext(size_t{256} << 10, sure)) {
        }
    });
    return true;
}

void SourceLoading::Finish(RunState& state)
{
    state.LoadingBeside = nullptr;
    // The count's end comes after everything the loading wrote but the arena's pages; the
    // thread itself is joined as this object goes.
    state.SourceLines.AwaitEnd();
    if (thrown_)
        std::rethrow_exception(std::exchange(thrown_, nullptr));
    Loader& loader = *loader_;
    const int32_t pass = state.Pass;
    const int32_t lineIndex = state.LineIndex;
    const bool noError = state.NoErrorFlag;
    const int32_t firstErrorLine = state.FirstErrorLine;
    state.Pass = passAtStart_;
    state.LineIndex = lineIndexAtStart_;
    state.NoErrorFlag = noErrorAtStart_;
    for (const Loader::KeptError& kept : loader.KeptErrors)
        if (kept.Capacity)
            AddCapacityError(state, kept.Line, kept.Message);
        else
            AddError(state, kept.Line, kept.Message);
    loader.KeptErrors.clear();
    EndLoading(state, loader);
    // The passes begin without a first error: loading's errors do not count as one.
    state.FirstErrorLine = firstErrorLine;
    state.Pass = pass;
    state.LineIndex = lineIndex;
    state.NoErrorFlag = noError;
}
