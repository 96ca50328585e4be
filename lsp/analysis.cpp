#include "analysis.h"

#include "file_access.h"
#include "instruction_table.h"
#include "line_scan.h"
#include "guard.h"
#include "startup.h"
#include "text_positions.h"

// The file seam lets a run read files held in memory: the unsaved text of open documents.
#if __has_include("file_system.h")
#include "file_system.h"
#define QUILLO_LSP_UNSAVED_BUFFERS 1
#endif

namespace {

std::string_view TrimEnd(std::string_view text, char extra = ' ')
{
    while (!text.empty() && (text.back() == ' ' || text.back() == extra))
        text.remove_suffix(1);
    return text;
}

// The token of a raw line that defines a name in the given role.
const WordToken* DefiningToken(const ScannedWords& scanned, TokenRole role)
{
    for (const WordToken& token : scanned.Tokens)
        if (token.Role == role)
            return &token;
    return nullptr;
}

void AddDefinition(Analysis& analysis, std::string name, DefinitionKind kind, int lineIndex, TokenRole role)
{
    if (name.empty())
        return;
    ScannedWords scanned = ScanWords(analysis.State->RawLines[lineIndex]);
    const WordToken* token = DefiningToken(scanned, role);
    Definition definition{std::move(name), kind, lineIndex, token ? token->Start : 0, token ? token->Length : 0};
    analysis.DefinitionsByName[definition.Name].push_back(static_cast<int>(analysis.Definitions.size()));
    analysis.Definitions.push_back(std::move(definition));
}

}  // namespace

void IndexDefinitions(Analysis& analysis)
{
    if (analysis.DefinitionsIndexed)
        return;
    analysis.DefinitionsIndexed = true;
    const RunState& state = *analysis.State;
    for (int i = 0; i < state.SourceLineCount; ++i) {
        if (state.SourceLines.IsBlank(i))
            continue;
        std::string_view field = state.SourceLines.LabelField(i);
        // The loader's "INCLUDE C:" form and DEFB fields define nothing.
        if (field.substr(0, 8) != "INCLUDE " && field.substr(0, 5) != "DEFB ") {
            std::string_view name = TrimEnd(TrimEnd(field), '#');
            while (!name.empty() && name.back() == '#')
                name.remove_suffix(1);
            if (!name.empty())
                AddDefinition(analysis, std::string(name), DefinitionKind::Label, i, TokenRole::LabelDefinition);
        }
        std::string_view statement = state.SourceLines.Statement(i);
        size_t equ = statement.find(" EQU ");
        if (equ != std::string_view::npos && equ > 0)
            AddDefinition(analysis, std::string(TrimEnd(statement.substr(0, equ))), DefinitionKind::Equate, i,
                          TokenRole::EquateDefinition);
        else if (statement.substr(0, 7) == "STRUCT ")
            AddDefinition(analysis, std::string(statement.substr(7)), DefinitionKind::Structure, i,
                          TokenRole::StructureDefinition);
    }
}

namespace {

void IndexFiles(Analysis& analysis)
{
    RunState& state = *analysis.State;
    for (const OriginFile& origin : state.OriginFiles) {
        AnalysedFile& file = analysis.Files.emplace_back();
#ifdef QUILLO_LSP_UNSAVED_BUFFERS
        file.Path = state.Files->ResolveSourcePath(origin.Path);
#else
        file.Path = ResolveSourcePath(origin.Path);
#endif
        file.Key = PathKey(file.Path);
    }
    for (int i = 0; i < state.SourceLineCount && i < static_cast<int>(state.RawLines.size()); ++i) {
        const LineOrigin& origin = state.RawLines.Origin(i);
        if (origin.File < 0 || origin.File >= static_cast<int>(analysis.Files.size()) || origin.Line < 1)
            continue;
        std::vector<int>& lines = analysis.Files[origin.File].LineIndexes;
        if (static_cast<int>(lines.size()) < origin.Line)
            lines.resize(origin.Line, -1);
        lines[origin.Line - 1] = i;
    }
}

}  // namespace

int Analysis::FileOfKey(const std::string& key) const
{
    for (size_t i = 0; i < Files.size(); ++i)
        if (Files[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

int Analysis::LineIndexAt(int file, int line) const
{
    if (file < 0 || file >= static_cast<int>(Files.size()) || line < 0)
        return -1;
    const std::vector<int>& lines = Files[file].LineIndexes;
    return line < static_cast<int>(lines.size()) ? lines[line] : -1;
}

std::vector<const Definition*> Analysis::DefinitionsOf(const std::string& name) const
{
    std::vector<const Definition*> found;
    auto it = DefinitionsByName.find(name);
    if (it != DefinitionsByName.end())
        for (int index : it->second)
            found.push_back(&Definitions[index]);
    return found;
}

std::unique_ptr<Analysis> Analyse(const std::string& mainPath, const DocumentStore& documents)
{
    auto analysis = std::make_unique<Analysis>();
    analysis->MainPath = mainPath;
    analysis->State = std::make_unique<RunState>();
    RunState& state = *analysis->State;
#ifdef QUILLO_LSP_UNSAVED_BUFFERS
    // The open documents stand in for their files, over the disk.
    auto overlay = std::make_shared<MemoryFileSystem>(&RealFiles());
    for (const auto& [key, document] : documents.Documents())
        overlay->Write(document.Path, document.Text);
    state.Files = overlay.get();
    analysis->FileOverlay = overlay;
#else
    (void)documents;
#endif
    AcceptCommandLine(state, "@" + mainPath);
    LoadInstructionTable(state);
    state.RecordForTools = true;
    AssembleAndAnalyse(state);
    IndexFiles(*analysis);
    return analysis;
}
