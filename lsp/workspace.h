// What the server holds between messages: the open documents, the settings, which main
// source each document belongs to, and one analysis for each main source, made again when
// a document it reads changes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "document_store.h"
#include "protocol.h"
#include "warning_classes.h"

struct ServerSettings {
    std::string MainSource;     // quillo.mainSource: absolute, or relative to the workspace folder
    std::vector<std::string> WarningOptions;  // quillo.warnings: -W options as quillo-run takes them
    WarningPolicy Warnings;     // what they ask
    std::string ProgramFolder;  // quillo.programFolder: where INCBIN names are found from; empty for quillo's own
    bool TStateHints = true;    // quillo.inlayHints.tStates
};

class Workspace {
public:
    struct MainAnalysis {
        std::string MainPath;
        std::unique_ptr<Analysis> Result;
        bool Stale = true;
        std::set<std::string> PublishedUris;  // the documents its diagnostics went to
    };

    void SetFolder(const std::string& folder) { folder_ = folder; }
    const std::string& Folder() const { return folder_; }

    // Takes the settings that are given, the others stay; says what could not be taken.
    std::vector<std::string> Configure(const protocol::Settings& settings);
    const ServerSettings& Settings() const { return settings_; }

    const DocumentStore& Documents() const { return documents_; }
    void Open(const std::string& uri, std::string text, int version);
    void Change(const std::string& uri, std::optional<std::pair<int, int>> start,
                std::optional<std::pair<int, int>> end, std::string_view text, int version);
    // Closes a document; returns the URIs whose diagnostics go with an analysis no document needs.
    std::set<std::string> Close(const std::string& uri);

    // Marks stale the analyses that read a document.
    void DocumentChanged(const std::string& uri);
    // Marks every analysis stale, and finds every document's main source again.
    void EverythingChanged();
    // Analyses what is stale again. An analysis that no open document needs any more goes
    // (one made for a request about a document that is not open, a document's own analysis
    // once a main source includes it), and the diagnostics it published with it.
    struct Reanalysed {
        std::vector<std::string> MainKeys;  // the main sources analysed, whose diagnostics are new
        std::set<std::string> Cleared;      // documents whose diagnostics went with their analysis
    };
    Reanalysed ReanalyseStale();
    MainAnalysis* Main(const std::string& mainKey);

    // The fresh analysis that reads a document (the document alone when it is no one's include).
    const Analysis* AnalysisFor(const std::string& uri);
    // Every fresh analysis.
    std::vector<const Analysis*> AllAnalyses();

    // The local path a URI names; the URI of a path (an open document's own URI).
    std::string PathOf(const std::string& uri) const;
    std::string UriOf(const std::string& path) const;

    // Frees the analyses that newer ones replaced.
    void ReleaseRetired() { retired_.clear(); }

private:
    void Reanalyse(MainAnalysis& main);
    // Drops the analyses that no open document's main source needs any more, adding the
    // documents whose diagnostics they published to cleared.
    void RetireUnusedAnalyses(std::set<std::string>& cleared);

    std::string folder_;
    ServerSettings settings_;
    DocumentStore documents_;
    std::map<std::string, std::string> mainOf_;  // document path key -> main path
    std::map<std::string, MainAnalysis> analyses_;  // by main path key
    std::vector<std::unique_ptr<Analysis>> retired_;
};
