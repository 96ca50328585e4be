/*
 * Keeps the open documents, the main source each belongs to and one analysis for each main source.
 * Edits only mark analyses stale; the work is done later, by ReanalyseStale for all of them or by
 * AnalysisFor and AllAnalyses when a request needs a result. mainOf_ leads from a document's key
 * to its main path, and analyses_ is keyed by that path's PathKey, so the two must change
 * together. An analysis that mainOf_ no longer leads to is retired, and the URIs it published are
 * handed back for clearing.
 */
#include "workspace.h"

#include <filesystem>
#include <system_error>

#include "main_source.h"
#include "platform.h"
#include "text_positions.h"

namespace fs = std::filesystem;

// A setting that is absent keeps its value. Nothing is marked stale here; EverythingChanged does
// that and chooses the main sources again.
std::vector<std::string> Workspace::Configure(const protocol::Settings& settings)
{
    std::vector<std::string> problems;
    if (settings.MainSource)
        settings_.MainSource = *settings.MainSource;
    if (settings.Warnings) {
        // Starts from a fresh policy, not the current one, so an option taken off the list loses
        // its effect. An option that does not parse is reported and the rest are still read.
        WarningPolicy policy;
        for (const std::string& option : *settings.Warnings) {
            std::string problem;
            if (!ParseWarningOption(option, policy, problem))
                problems.push_back("quillo.warnings: " + problem);
        }
        settings_.WarningOptions = *settings.Warnings;
        settings_.Warnings = std::move(policy);
    }
    // The working folder belongs to the whole process, so it is touched only when the setting
    // really changes.
    if (settings.ProgramFolder && *settings.ProgramFolder != settings_.ProgramFolder) {
        // Relative INCBIN names are found from the working folder, as quillo-run
        // --program-folder makes them: the folder set, or else quillo's own.
        settings_.ProgramFolder = *settings.ProgramFolder;
        if (settings_.ProgramFolder.empty()) {
            SetWorkingFolderToProgramFolder();
        } else {
            fs::path folder(settings_.ProgramFolder);
            // A relative setting is meant from the workspace folder, not from whatever working
            // folder an earlier setting left.
            if (folder.is_relative() && !folder_.empty())
                folder = fs::path(folder_) / folder;
            std::error_code error;
            if (fs::is_directory(folder, error))
                fs::current_path(folder, error);
            // Catches both a name that is no folder and a folder that could not be entered; either
            // way the working folder ends up at a known place.
            if (error || !fs::is_directory(folder, error)) {
                problems.push_back("quillo.programFolder: " + folder.string() +
                                   " is no folder; INCBIN names are found from quillo-lsp's own folder");
                SetWorkingFolderToProgramFolder();
            }
        }
    }
    if (settings.TStateHints)
        settings_.TStateHints = *settings.TStateHints;
    return problems;
}

void Workspace::Open(const std::string& uri, std::string text, int version)
{
    // Must come first: FindMainSource is given the documents and the path of the one just opened.
    documents_.Open(uri, std::move(text), version);
    const OpenDocument* open = documents_.FindByUri(uri);
    std::string main = FindMainSource(open->Path, documents_, folder_, settings_.MainSource);
    mainOf_[PathKey(open->Path)] = main;
    // Creates the entry if this main source is new; an existing one keeps its result until
    // DocumentChanged marks it.
    analyses_[PathKey(main)].MainPath = main;
    DocumentChanged(uri);
}

void Workspace::Change(const std::string& uri, std::optional<std::pair<int, int>> start,
                       std::optional<std::pair<int, int>> end, std::string_view text, int version)
{
    // Changes the text only. Analyses learn of it through DocumentChanged, so several edits can be
    // applied before one call.
    documents_.Change(uri, start, end, text, version);
}

std::set<std::string> Workspace::Close(const std::string& uri)
{
    std::set<std::string> cleared;
    const OpenDocument* open = documents_.FindByUri(uri);
    if (!open)
        return cleared;
    // Copied now, because open points into documents_ and must not be used after the close.
    std::string key = PathKey(open->Path);
    documents_.Close(uri);
    // Has to go before the retirement below, which keeps each analysis that mainOf_ still names.
    mainOf_.erase(key);
    // An analysis that no open document needs any more takes its diagnostics with it.
    RetireUnusedAnalyses(cleared);
    // The others read the file from the disk again.
    for (auto& [mainKey, analysis] : analyses_)
        if (analysis.Result && analysis.Result->FileOfKey(key) >= 0)
            analysis.Stale = true;
    return cleared;
}

void Workspace::DocumentChanged(const std::string& uri)
{
    const OpenDocument* open = documents_.FindByUri(uri);
    if (!open)
        return;
    std::string key = PathKey(open->Path);
    for (auto& [mainKey, analysis] : analyses_)
        if (mainKey == key || !analysis.Result || analysis.Result->FileOfKey(key) >= 0)
            analysis.Stale = true;
}

void Workspace::EverythingChanged()
{
    // An edit or a new setting can change which main source a document belongs to, so each is
    // searched again before the entries are made. Entries no longer used stay until the next
    // retirement.
    for (auto& [key, main] : mainOf_)
        if (const OpenDocument* open = documents_.FindByKey(key))
            main = FindMainSource(open->Path, documents_, folder_, settings_.MainSource);
    for (const auto& [key, main] : mainOf_)
        analyses_[PathKey(main)].MainPath = main;
    for (auto& [mainKey, analysis] : analyses_)
        analysis.Stale = true;
}

void Workspace::Reanalyse(MainAnalysis& main)
{
    if (!main.Stale && main.Result)
        return;
    // The old result is kept, not destroyed, so that pointers given out by AnalysisFor or
    // AllAnalyses do not dangle while retired_ holds it.
    if (main.Result)
        retired_.push_back(std::move(main.Result));
    main.Result = Analyse(main.MainPath, documents_, settings_.Warnings);
    main.Stale = false;
}

Workspace::Reanalysed Workspace::ReanalyseStale()
{
    Reanalysed done;
    std::vector<std::string>& analysed = done.MainKeys;
    for (auto& [mainKey, analysis] : analyses_) {
        // A new entry has no result and is analysed even if nothing marked it stale.
        if (!analysis.Stale && analysis.Result)
            continue;
        Reanalyse(analysis);
        analysed.push_back(mainKey);
    }
    // A document analysed alone that a main source includes now is analysed within it from
    // now on; its own analysis goes, and the main source's diagnostics take its place.
    for (auto& [documentKey, main] : mainOf_) {
        // Only documents that are their own main source can move. If B was analysed alone and A
        // now includes it, B's entry becomes A's path and B's own analysis falls out of use.
        if (PathKey(main) != documentKey)
            continue;
        for (const auto& [mainKey, analysis] : analyses_) {
            if (mainKey != documentKey && analysis.Result && analysis.Result->FileOfKey(documentKey) >= 0) {
                main = analysis.MainPath;
                break;
            }
        }
    }
    // Runs after the moves, so a key listed in MainKeys may already be gone; Main then gives null
    // for it.
    RetireUnusedAnalyses(done.Cleared);
    return done;
}

void Workspace::RetireUnusedAnalyses(std::set<std::string>& cleared)
{
    std::set<std::string> used;
    for (const auto& [document, main] : mainOf_)
        used.insert(PathKey(main));
    for (auto it = analyses_.begin(); it != analyses_.end();) {
        if (used.count(it->first)) {
            ++it;
            continue;
        }
        // Collected before the entry is erased, as the list of published URIs goes with it.
        cleared.insert(it->second.PublishedUris.begin(), it->second.PublishedUris.end());
        if (it->second.Result)
            retired_.push_back(std::move(it->second.Result));
        it = analyses_.erase(it);
    }
}

Workspace::MainAnalysis* Workspace::Main(const std::string& mainKey)
{
    auto it = analyses_.find(mainKey);
    return it == analyses_.end() ? nullptr : &it->second;
}

const Analysis* Workspace::AnalysisFor(const std::string& uri)
{
    std::string path = PathOf(uri);
    if (path.empty())
        return nullptr;
    auto main = mainOf_.find(PathKey(path));
    // A document that is not open is treated as its own main source. The entry made for it is in
    // no value of mainOf_, so the next retirement removes it unless a document opened by then uses
    // it.
    std::string mainPath = main != mainOf_.end() ? main->second : path;
    MainAnalysis& analysis = analyses_[PathKey(mainPath)];
    if (analysis.MainPath.empty())
        analysis.MainPath = mainPath;
    Reanalyse(analysis);
    return analysis.Result.get();
}

std::vector<const Analysis*> Workspace::AllAnalyses()
{
    std::vector<const Analysis*> all;
    for (auto& [mainKey, analysis] : analyses_) {
        // Renews each stale analysis on the way, so this call can be slow after an edit to a
        // shared file.
        Reanalyse(analysis);
        all.push_back(analysis.Result.get());
    }
    return all;
}

std::string Workspace::PathOf(const std::string& uri) const
{
    if (const OpenDocument* open = documents_.FindByUri(uri))
        return open->Path;
    return PathFromUri(uri);
}

std::string Workspace::UriOf(const std::string& path) const
{
    // The editor's own spelling of the URI is preferred, so that answers name the document it has
    // open; the URI built from the key may differ in letter case or escapes.
    if (const OpenDocument* open = documents_.FindByKey(PathKey(path)))
        return open->Uri;
    return UriFromPath(PathKey(path));
}
