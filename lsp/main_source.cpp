/*
 * Picks the source that a document is analysed with. FindMainSource tries the configured main
 * first, then gathers candidates from the open documents and the workspace walk, and ranks them by
 * the sets of files that Reaches finds by loading each one. The sets are cached by key, so the
 * second pass over the candidates loads nothing again. Files are compared by their PathKey, while
 * the result is a path; when no other source qualifies, it is the document's own.
 */
#include "main_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "file_system.h"
#include "source_loading.h"
#include "startup.h"
#include "text_positions.h"

namespace fs = std::filesystem;

namespace {

// Counts every entry the walk visits, folders and files of other kinds included: the 4001st entry
// ends it, however few sources were found by then.
constexpr int MostWorkspaceFiles = 4000;
constexpr uintmax_t MostCandidateBytes = uintmax_t{8} << 20;

bool LooksLikeSource(const fs::path& path)
{
    // The extension is lowered before the lookup, so entries here must be lower case and keep
    // their dot: "MAIN.ASM" gives ".asm" and is found.
    static const std::set<std::string> Extensions = {".asm", ".z80", ".s", ".a80", ".inc", ".src", ".mac", ".lib"};
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return Extensions.count(extension) > 0;
}

std::vector<std::string> WorkspaceSources(const std::string& folder)
{
    std::vector<std::string> sources;
    if (folder.empty())
        return sources;
    std::error_code error;
    // With an error code in place of exceptions, a folder that cannot be opened leaves the loop
    // below without a turn and the list empty.
    fs::recursive_directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, error);
    int seen = 0;
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (++seen > MostWorkspaceFiles)
            break;
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (it->is_directory(error)) {
            // Must be set before the loop's increment, which is what would enter the folder. The
            // last test is on the prefix, so "build-release" and "builder" are both left out.
            if ((!name.empty() && name[0] == '.') || name == "node_modules" || name.rfind("build", 0) == 0)
                it.disable_recursion_pending();
            continue;
        }
        // When the size cannot be read, file_size gives the largest uintmax_t, which fails the
        // limit, so such a file is left out too.
        if (LooksLikeSource(path) && it->is_regular_file(error) && it->file_size(error) <= MostCandidateBytes)
            sources.push_back(path.string());
    }
    // The walk's order is unspecified; sorting makes the choice between sources of equal reach
    // repeatable.
    std::sort(sources.begin(), sources.end());
    return sources;
}

// A file that never spells the word cannot include anything: the one thing looked for in
// a candidate's bytes before the core loads it.
bool MentionsInclude(const std::string& text)
{
    // Must stay upper case, since only the text's side of the comparison is raised.
    constexpr std::string_view Word = "INCLUDE";
    auto found = std::search(text.begin(), text.end(), Word.begin(), Word.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
    return found != text.end();
}

// The keys of the files that loading main reaches, main's own included.
class Reaches {
public:
    explicit Reaches(const DocumentStore& documents) : documents_(documents), files_(&RealFiles())
    {
        // Open documents are written over the real files, so a load sees unsaved text.
        for (const auto& [key, document] : documents.Documents())
            files_.Write(document.Path, document.Text);
    }

    const std::set<std::string>& Of(const std::string& main)
    {
        std::string key = PathKey(main);
        auto known = reached_.find(key);
        if (known != reached_.end())
            return known->second;
        // A reference into a std::map stays valid when later calls add entries, so callers may
        // hold the returned set.
        std::set<std::string>& reached = reached_[key];
        reached.insert(key);
        std::optional<std::string> text = documents_.TextOf(main);
        if (!text || !MentionsInclude(*text))
            return reached;
        auto state = std::make_unique<RunState>();
        state->Files = &files_;
        state->RecordForTools = true;
        AcceptCommandLine(*state, "@" + main);
        LoadSource(*state);
        // Origins are resolved and keyed as the document's path is; otherwise the lookups by key
        // would miss them.
        for (const OriginFile& origin : state->OriginFiles)
            reached.insert(PathKey(files_.ResolveSourcePath(origin.Path)));
        return reached;
    }

private:
    const DocumentStore& documents_;
    MemoryFileSystem files_;
    std::map<std::string, std::set<std::string>> reached_;
};

}  // namespace

std::string FindMainSource(const std::string& documentPath, const DocumentStore& documents,
                           const std::string& workspaceFolder, const std::string& configuredMain)
{
    std::string documentKey = PathKey(documentPath);
    Reaches reaches(documents);
    if (!configuredMain.empty()) {
        fs::path configured(configuredMain);
        if (configured.is_relative() && !workspaceFolder.empty())
            configured = fs::path(workspaceFolder) / configured;
        // "src/../main.asm" in the folder "/w" becomes "/w/main.asm".
        std::string main = configured.lexically_normal().string();
        if (reaches.Of(main).count(documentKey))
            return main;
    }

    std::vector<std::string> candidates;
    for (const auto& [key, document] : documents.Documents())
        candidates.push_back(document.Path);
    for (std::string& source : WorkspaceSources(workspaceFolder))
        candidates.push_back(std::move(source));

    // A source that another one includes is no main source.
    std::vector<std::string> mains;
    // A path that is both open and in the workspace is tried once, under its first spelling.
    std::set<std::string> tried, included;
    for (const std::string& candidate : candidates) {
        std::string key = PathKey(candidate);
        if (!tried.insert(key).second)
            continue;
        const std::set<std::string>& reached = reaches.Of(candidate);
        // The set holds the candidate itself, so a size of 1 means that it includes nothing.
        if (reached.size() < 2)
            continue;
        for (const std::string& file : reached)
            if (file != key)
                included.insert(file);
        mains.push_back(candidate);
    }
    std::string best;
    size_t bestReach = 0;
    // A second pass is needed because included is complete only after every candidate has been
    // loaded: a source may come up before the one that includes it.
    for (const std::string& candidate : mains) {
        std::string key = PathKey(candidate);
        const std::set<std::string>& reached = reaches.Of(candidate);
        if (key == documentKey || included.count(key) || !reached.count(documentKey))
            continue;
        // Only a larger reach replaces the best, so in a tie the earlier candidate stays, and open
        // documents come before workspace files.
        if (reached.size() > bestReach) {
            best = candidate;
            bestReach = reached.size();
        }
    }
    return best.empty() ? documentPath : best;
}
