/*
 * Assembles a main source in memory with the open documents laid over the disk, then answers
 * questions about the result by file, line and name. Analyse runs the assembler once and builds
 * the per-file line tables. The definition and operand indexes are built on the first question
 * that needs them and kept in mutable members, so const methods do write to the object. Those
 * indexes hold positions and pointers into the run state, which therefore has to stay unchanged
 * and alive as long as the analysis is used.
 */
#include "analysis.h"

#include <algorithm>

#include "file_system.h"
#include "guard.h"
#include "instruction_table.h"
#include "startup.h"
#include "text_positions.h"

int AnalysedFile::LineCount() const
{
    int count = static_cast<int>(LineIndexes.size());
    for (const auto& [line, file] : IncludeLines)
        count = std::max(count, line + 1);
    return count;
}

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
    // A line past the end of the table and a line stored as -1 give the same answer: nothing was
    // loaded from there.
    const std::vector<int>& lines = Files[file].LineIndexes;
    return line < static_cast<int>(lines.size()) ? lines[line] : -1;
}

// The result holds views, so it must not be kept longer than State. An index out of range gives a
// line with Found false.
SourceLine Analysis::Loaded(int lineIndex) const
{
    SourceLine line;
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= State->RawLines.size())
        return line;
    line.Text = State->RawLines[static_cast<size_t>(lineIndex)];
    line.Tokens = State->RawLines.Tokens(static_cast<size_t>(lineIndex));
    line.LineIndex = lineIndex;
    line.Found = true;
    return line;
}

SourceLine Analysis::LineAt(int file, int line) const
{
    int index = LineIndexAt(file, line);
    // A loaded line wins. An INCLUDE line replaced by its file has no index of its own, so its
    // text comes from the record of the included file, and LineIndex stays -1.
    if (index >= 0)
        return Loaded(index);
    SourceLine found;
    if (file < 0 || file >= static_cast<int>(Files.size()))
        return found;
    for (const auto& [includeLine, included] : Files[file].IncludeLines) {
        if (includeLine != line)
            continue;
        const OriginFile& origin = State->OriginFiles[included];
        found.Text = origin.IncludeLine;
        found.Tokens = origin.IncludeLineTokens;
        found.IncludedFile = included;
        found.Found = true;
    }
    return found;
}

std::pair<int, int> Analysis::PlaceOf(int lineIndex) const
{
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= State->RawLines.size())
        return {0, 0};
    const LineOrigin& origin = State->RawLines.Origin(static_cast<size_t>(lineIndex));
    // An origin outside the file table falls back to file 0, and the 1-based origin line becomes
    // 0-based without dropping below 0, so callers can use the pair without a check.
    int file = origin.File >= 0 && origin.File < static_cast<int>(Files.size()) ? origin.File : 0;
    return {file, std::max(origin.Line - 1, 0)};
}

// The first mnemonic token is taken as the statement's word; Word stays -1 on a line without one,
// such as a line with just a label or a comment.
PlacedLine PlaceLine(const SourceLine& line)
{
    PlacedLine placed;
    placed.Tokens = ScannedLine{line.Text, line.Tokens}.Placed();
    for (size_t i = 0; i < placed.Tokens.size(); ++i) {
        if (placed.Tokens[i].Kind() == TokenKind::Mnemonic) {
            placed.Word = static_cast<int>(i);
            placed.WordText = TokenText(line.Text, placed.Tokens[i]);
            break;
        }
    }
    return placed;
}

std::string TokenText(std::string_view lineText, const PlacedToken& token)
{
    // The column is clamped because substr throws when the start lies past the end of the text.
    std::string text(lineText.substr(std::min<size_t>(token.Column, lineText.size()), token.Length));
    if (!token.Token.Quoted)
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return text;
}

OperandSpan OperandsAfterWord(const PlacedLine& placed)
{
    OperandSpan span;
    if (placed.Word < 0)
        return span;
    int first = placed.Word + 1;
    int end = static_cast<int>(placed.Tokens.size());
    // The end is trimmed first, never below first, so a word with nothing but a comment after it
    // gives an empty span. With the word at token 1, then blank, name, blank and comment, the span
    // is [3, 4).
    while (end > first && (placed.Tokens[end - 1].Kind() == TokenKind::Comment ||
                           placed.Tokens[end - 1].Kind() == TokenKind::Blank))
        --end;
    while (first < end && placed.Tokens[first].Kind() == TokenKind::Blank)
        ++first;
    return {first, end};
}

std::string StatementTextOf(const SourceLine& line, const PlacedLine& placed, OperandSpan span)
{
    std::string text;
    if (span.Empty())
        return text;
    const PlacedToken& first = placed.Tokens[span.First];
    const PlacedToken& last = placed.Tokens[span.End - 1];
    std::string_view written = line.Text.substr(first.Column, last.Column + last.Length - first.Column);
    // The written text starts at the first token's column and the token subspan at the same token,
    // so the two stay in step. This relies on placed having been made from this same line, token
    // for token.
    AppendTokenText(written, line.Tokens.subspan(span.First, span.End - span.First), false, text);
    return text;
}

namespace {

// The span of the name that an EQU or STRUCT line defines: the name before EQU, or the
// first name after STRUCT.
const PlacedToken* DefiningName(const PlacedLine& placed, bool equate)
{
    if (placed.Word < 0)
        return nullptr;
    if (equate) {
        // The search runs backwards from the word to reach the name next to EQU, since a label may
        // stand earlier on the line.
        for (int i = placed.Word - 1; i >= 0; --i)
            if (placed.Tokens[i].Kind() == TokenKind::Name)
                return &placed.Tokens[i];
        return nullptr;
    }
    for (size_t i = placed.Word + 1; i < placed.Tokens.size(); ++i)
        if (placed.Tokens[i].Kind() == TokenKind::Name)
            return &placed.Tokens[i];
    return nullptr;
}

}  // namespace

void Analysis::IndexDefinitions() const
{
    if (definitionsIndexed_)
        return;
    definitionsIndexed_ = true;
    const RunState& state = *State;
    // Label table entries count from 1, so the extra element lets an entry serve directly as the
    // index; element 0 stays false.
    equates_.assign(static_cast<size_t>(state.Labels.Count) + 1, false);
    definitions_.reserve(state.LabelDefinitions.size() + state.StructureLines.size());
    auto add = [&](std::string name, NameKind kind, int lineIndex, int32_t value) {
        SourceLine line = Loaded(lineIndex);
        PlacedLine placed = PlaceLine(line);
        Definition definition{std::move(name), kind, lineIndex, 0, 0, value};
        if (kind == NameKind::Label) {
            ColumnSpan span = LabelSpan(placed.Tokens);
            // The label span counts columns from 1 while Definition counts from 0; max keeps the
            // column at 0 where the span has none.
            definition.Column = std::max(span.Column - 1, 0);
            definition.Length = span.Length;
        } else if (const PlacedToken* token = DefiningName(placed, kind == NameKind::Equate)) {
            definition.Column = static_cast<int>(token->Column);
            definition.Length = static_cast<int>(token->Length);
        }
        // The map stores positions rather than pointers. The position is the size before the
        // push_back below, so these two lines must keep their order.
        definitionsByName_[definition.Name].push_back(static_cast<int>(definitions_.size()));
        definitions_.push_back(std::move(definition));
    };
    for (const LabelDefinition& defined : state.LabelDefinitions) {
        if (defined.Entry <= 0 || defined.Entry > state.Labels.Count)
            continue;
        const std::string& name = state.Labels.Names[defined.Entry];
        // A line defines an EQU name where its statement is NAME EQU value; the label field
        // of the same line may define a label beside it.
        std::string_view statement = state.SourceLines.Statement(static_cast<size_t>(defined.Line));
        // The blank in " EQU" makes the whole name match: for "SIZE EQU 5", the name SIZE is an
        // equate, while SIZ leaves "E EQU 5" and counts as a label.
        bool equate = statement.starts_with(name) && statement.substr(name.size()).starts_with(" EQU");
        if (equate)
            equates_[defined.Entry] = true;
        add(name, equate ? NameKind::Equate : NameKind::Label, defined.Line, defined.Value);
    }
    for (const auto& [name, line] : state.StructureLines)
        add(name, NameKind::Structure, line, 0);
}

const std::vector<Definition>& Analysis::Definitions() const
{
    IndexDefinitions();
    return definitions_;
}

std::vector<const Definition*> Analysis::DefinitionsOf(std::string_view name) const
{
    IndexDefinitions();
    std::vector<const Definition*> found;
    // The lookup needs the name spelled as the tables keep it, with a local label in full.
    auto it = definitionsByName_.find(std::string(name));
    if (it != definitionsByName_.end())
        for (int index : it->second)
            found.push_back(&definitions_[index]);
    // Sorting by line puts structures, which are indexed after the labels, in their place among
    // them. The pointers stay good because definitions_ is filled once and not changed again.
    std::sort(found.begin(), found.end(),
              [](const Definition* a, const Definition* b) { return a->LineIndex < b->LineIndex; });
    return found;
}

bool Analysis::IsEquate(int entry) const
{
    IndexDefinitions();
    return entry > 0 && static_cast<size_t>(entry) < equates_.size() && equates_[entry];
}

void Analysis::IndexOperands() const
{
    if (operandsIndexed_)
        return;
    operandsIndexed_ = true;
    const RunState& state = *State;
    const size_t lines = static_cast<size_t>(std::max(state.SourceLineCount, 0));
    // Builds one flat array grouped by line: count the records per line, turn the counts into
    // start offsets, then place the pointers. Counts of 2, 0 and 1 become the offsets 0, 2, 2, 3,
    // so line i owns the slots from offset i up to offset i + 1.
    firstOperand_.assign(lines + 1, 0);
    for (const OperandRecord& record : state.Operands)
        if (record.Line >= 0 && static_cast<size_t>(record.Line) < lines)
            ++firstOperand_[record.Line + 1];
    for (size_t i = 1; i <= lines; ++i)
        firstOperand_[i] += firstOperand_[i - 1];
    operands_.assign(firstOperand_[lines], nullptr);
    // A separate copy of the offsets moves forward as slots fill, leaving firstOperand_ intact for
    // OperandsOf.
    std::vector<uint32_t> next(firstOperand_.begin(), firstOperand_.end() - 1);
    // Going over the records once per pass puts pass 2 first within each line and keeps the
    // recorded order inside each pass.
    for (int pass : {2, 1})
        for (const OperandRecord& record : state.Operands)
            if (record.Pass == pass && record.Line >= 0 && static_cast<size_t>(record.Line) < lines)
                operands_[next[record.Line]++] = &record;
}

std::span<const OperandRecord* const> Analysis::OperandsOf(int lineIndex) const
{
    IndexOperands();
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) + 1 >= firstOperand_.size())
        return {};
    return std::span<const OperandRecord* const>(operands_).subspan(
        firstOperand_[lineIndex], firstOperand_[lineIndex + 1] - firstOperand_[lineIndex]);
}

namespace {

void IndexFiles(Analysis& analysis)
{
    RunState& state = *analysis.State;
    for (const OriginFile& origin : state.OriginFiles) {
        AnalysedFile& file = analysis.Files.emplace_back();
        file.Path = state.Files->ResolveSourcePath(origin.Path);
        file.Key = PathKey(file.Path);
    }
    // File 0 has no including file to be listed under. All entries of Files exist by now, so an
    // including file can be reached by its index.
    for (size_t k = 1; k < state.OriginFiles.size(); ++k) {
        const OriginFile& origin = state.OriginFiles[k];
        if (origin.IncludedFromFile >= 0 && origin.IncludedFromFile < static_cast<int>(analysis.Files.size()))
            analysis.Files[origin.IncludedFromFile].IncludeLines.emplace_back(origin.IncludedFromLine - 1,
                                                                             static_cast<int>(k));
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

std::unique_ptr<Analysis> Analyse(const std::string& mainPath, const DocumentStore& documents,
                                  const WarningPolicy& policy)
{
    auto analysis = std::make_unique<Analysis>();
    analysis->MainPath = mainPath;
    analysis->State = std::make_unique<RunState>();
    RunState& state = *analysis->State;
    // The open documents stand in for their files, over the disk.
    auto overlay = std::make_shared<MemoryFileSystem>(&RealFiles());
    for (const auto& [key, document] : documents.Documents())
        overlay->Write(document.Path, document.Text);
    // The state gets a bare pointer, so FileOverlay shares ownership to keep the file system alive
    // after this function returns.
    state.Files = overlay.get();
    analysis->FileOverlay = overlay;
    AcceptCommandLine(state, "@" + mainPath);
    LoadInstructionTable(state);
    // Recording has to be switched on before assembling, because the line origins and operand
    // records used by the indexes are collected during the run. The policy comes afterwards, as it
    // works on the findings.
    state.RecordForTools = true;
    AssembleAndAnalyse(state);
    ApplyWarningPolicy(state, policy);
    IndexFiles(*analysis);
    return analysis;
}
