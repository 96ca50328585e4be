// One analysis: a main source assembled in memory, with the records the features read
// and an index of where each name is defined.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document_store.h"
#include "run_state.h"

enum class DefinitionKind {
    Label,      // from a label field: the address of its line
    Equate,     // NAME EQU value
    Structure,  // STRUCT NAME
};

struct Definition {
    std::string Name;  // as the tables keep it; a local label in full, GLOBAL.LOCAL
    DefinitionKind Kind = DefinitionKind::Label;
    int LineIndex = 0;  // SourceLines index
    int Start = 0;      // bytes into the raw line
    int Length = 0;
};

// A file of the analysis, parallel to the run's OriginFiles.
struct AnalysedFile {
    std::string Path;  // the real path on disk (or of the open document)
    std::string Key;   // PathKey of Path
    std::vector<int> LineIndexes;  // per 0-based line of the file: its SourceLines index, -1 for none
};

struct Analysis {
    std::unique_ptr<RunState> State;
    std::shared_ptr<void> FileOverlay;  // the open documents laid over the disk, while State reads it
    std::string MainPath;
    std::vector<AnalysedFile> Files;
    // Where names are defined: made by IndexDefinitions when a feature first needs it,
    // so that diagnostics after a change do not wait for it.
    bool DefinitionsIndexed = false;
    std::vector<Definition> Definitions;
    std::unordered_map<std::string, std::vector<int>> DefinitionsByName;  // into Definitions

    // Index into Files of the file with this key, -1 when the analysis holds no such file.
    int FileOfKey(const std::string& key) const;
    // The SourceLines index of a 0-based line of a file, -1 for none.
    int LineIndexAt(int file, int line) const;
    // The definitions of a name, in source order.
    std::vector<const Definition*> DefinitionsOf(const std::string& name) const;
};

// Assembles mainPath in memory, the open documents standing in for their files.
std::unique_ptr<Analysis> Analyse(const std::string& mainPath, const DocumentStore& documents);

// Fills the definitions of an analysis, once.
void IndexDefinitions(Analysis& analysis);
