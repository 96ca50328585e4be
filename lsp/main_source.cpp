#include "main_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "file_access.h"
#include "line_scan.h"
#include "paths.h"
#include "startup.h"
#include "text_positions.h"

namespace fs = std::filesystem;

namespace {

constexpr int MostWorkspaceFiles = 4000;
constexpr int MostReachedFiles = 512;
constexpr uintmax_t MostScannedBytes = uintmax_t{8} << 20;

bool LooksLikeSource(const fs::path& path)
{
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
    fs::recursive_directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, error);
    int seen = 0;
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (++seen > MostWorkspaceFiles)
            break;
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (it->is_directory(error)) {
            if ((!name.empty() && name[0] == '.') || name == "node_modules" || name.rfind("build", 0) == 0)
                it.disable_recursion_pending();
            continue;
        }
        if (LooksLikeSource(path) && it->is_regular_file(error) && it->file_size(error) <= MostScannedBytes)
            sources.push_back(path.string());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

// The texts read during one search, by path key.
class TextCache {
public:
    explicit TextCache(const DocumentStore& documents) : documents_(documents) {}
    const std::vector<std::string>& IncludeNames(const std::string& path)
    {
        std::string key = PathKey(path);
        auto it = names_.find(key);
        if (it != names_.end())
            return it->second;
        std::optional<std::string> text = documents_.TextOf(path);
        return names_[key] = text ? IncludeNamesOf(*text) : std::vector<std::string>();
    }

private:
    const DocumentStore& documents_;
    std::map<std::string, std::vector<std::string>> names_;
};

// The keys of the files that main's includes reach, main's own included.
std::set<std::string> Reach(const std::string& main, TextCache& cache)
{
    std::set<std::string> reached = {PathKey(main)};
    std::string folder = FolderPart(main);
    std::vector<std::string> pending = {main};
    while (!pending.empty() && static_cast<int>(reached.size()) < MostReachedFiles) {
        std::string path = pending.back();
        pending.pop_back();
        for (const std::string& name : cache.IncludeNames(path)) {
            std::string included = ResolveSourcePath(folder + name);
            if (reached.insert(PathKey(included)).second)
                pending.push_back(included);
        }
    }
    return reached;
}

}  // namespace

std::vector<std::string> IncludeNamesOf(std::string_view text)
{
    std::vector<std::string> names;
    // Only lines that mention the word are scanned.
    size_t position = 0;
    while (true) {
        size_t found = std::string_view::npos;
        for (size_t i = position; i + 7 <= text.size(); ++i) {
            if ((text[i] == 'I' || text[i] == 'i') && (text[i + 1] == 'N' || text[i + 1] == 'n')) {
                std::string word(text.substr(i, 7));
                for (char& c : word)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (word == "INCLUDE") {
                    found = i;
                    break;
                }
            }
        }
        if (found == std::string_view::npos)
            break;
        size_t start = text.find_last_of("\n", found);
        start = start == std::string_view::npos ? 0 : start + 1;
        size_t end = text.find_first_of(std::string_view("\n\0", 2), found);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        ScannedWords scanned = ScanWords(line);
        if (scanned.Keyword == "INCLUDE" && !scanned.FileName.empty())
            names.push_back(scanned.FileName);
        position = end;
    }
    return names;
}

std::string FindMainSource(const std::string& documentPath, const DocumentStore& documents,
                           const std::string& workspaceFolder, const std::string& configuredMain)
{
    std::string documentKey = PathKey(documentPath);
    TextCache cache(documents);
    if (!configuredMain.empty()) {
        fs::path configured(configuredMain);
        if (configured.is_relative() && !workspaceFolder.empty())
            configured = fs::path(workspaceFolder) / configured;
        std::string main = configured.lexically_normal().string();
        if (Reach(main, cache).count(documentKey))
            return main;
    }

    std::vector<std::string> candidates;
    for (const auto& [key, document] : documents.Documents())
        candidates.push_back(document.Path);
    for (std::string& source : WorkspaceSources(workspaceFolder))
        candidates.push_back(std::move(source));

    // A source that another one includes is no main source.
    std::vector<std::pair<std::string, std::set<std::string>>> reaches;
    std::set<std::string> tried, included;
    for (const std::string& candidate : candidates) {
        std::string key = PathKey(candidate);
        if (!tried.insert(key).second || cache.IncludeNames(candidate).empty())
            continue;
        std::set<std::string> reached = Reach(candidate, cache);
        for (const std::string& file : reached)
            if (file != key)
                included.insert(file);
        reaches.emplace_back(candidate, std::move(reached));
    }
    std::string best;
    size_t bestReach = 0;
    for (const auto& [candidate, reached] : reaches) {
        std::string key = PathKey(candidate);
        if (key == documentKey || included.count(key) || !reached.count(documentKey))
            continue;
        if (reached.size() > bestReach) {
            best = candidate;
            bestReach = reached.size();
        }
    }
    return best.empty() ? documentPath : best;
}
