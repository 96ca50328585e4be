// One analysis: a main source assembled in memory with the open documents laid over the
// disk, the guard's findings under the warning policy, and what the features read of it:
// the lines of each file as the core scanned them, the definitions of names and the
// expressions each line evaluated. The indexes are made when a feature first asks, so that
// the diagnostics of a change never wait for them; nothing here changes the run's state.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document_store.h"
#include "run_state.h"
#include "warning_classes.h"

// A line of a file as the core read it: its text as written and its tokens.
struct SourceLine {
    std::string_view Text;
    std::span<const LineToken> Tokens;
    int LineIndex = -1;     // SourceLines index; -1 for a line that is none
    int IncludedFile = -1;  // an INCLUDE line whose file took its place: that file's OriginFiles index
    bool Found = false;     // the analysis holds the line
};

enum class NameKind : uint8_t { Label, Equate, Structure };

// Where a name is defined: a label, an EQU name or a structure.
struct Definition {
    std::string Name;  // as the tables keep it; a local label in full, GLOBAL.LOCAL
    NameKind Kind = NameKind::Label;
    int LineIndex = 0;
    int Column = 0;  // bytes into the line as written, 0-based
    int Length = 0;  // bytes of the name as written, a trailing "#" included
    int32_t Value = 0;  // what this definition gave the name
};

// A file of the analysis, parallel to the run's OriginFiles.
struct AnalysedFile {
    std::string Path;  // the path on disk (or of the open document)
    std::string Key;   // its PathKey
    std::vector<int> LineIndexes;  // per 0-based line of the file: its SourceLines index, -1 for none
    // The INCLUDE lines whose file took their place: the 0-based line and the file's OriginFiles index.
    std::vector<std::pair<int, int>> IncludeLines;
    int LineCount() const;
};

class Analysis {
public:
    std::unique_ptr<RunState> State;
    std::shared_ptr<void> FileOverlay;  // the open documents laid over the disk, while State reads it
    std::string MainPath;
    std::vector<AnalysedFile> Files;

    // Index into Files of the file with this key, -1 when the analysis holds no such file.
    int FileOfKey(const std::string& key) const;
    // The SourceLines index of a 0-based line of a file, -1 for none.
    int LineIndexAt(int file, int line) const;
    // A 0-based line of a file; Found false when the analysis has no such line.
    SourceLine LineAt(int file, int line) const;
    SourceLine Loaded(int lineIndex) const;
    // The file (Files index) and 0-based line of a loaded line.
    std::pair<int, int> PlaceOf(int lineIndex) const;

    // Every definition, in the order pass 1 met them, then the structures.
    const std::vector<Definition>& Definitions() const;
    // The definitions of a name, in source order.
    std::vector<const Definition*> DefinitionsOf(std::string_view name) const;
    // Whether a label table entry is an EQU name rather than a label.
    bool IsEquate(int entry) const;
    // The expressions a loaded line evaluated: pass 2's, then the pass 1 readings of names
    // that were no labels yet.
    std::span<const OperandRecord* const> OperandsOf(int lineIndex) const;

private:
    void IndexDefinitions() const;
    void IndexOperands() const;

    mutable bool definitionsIndexed_ = false;
    mutable std::vector<Definition> definitions_;
    mutable std::unordered_map<std::string, std::vector<int>> definitionsByName_;
    mutable std::vector<bool> equates_;  // by label table entry
    mutable bool operandsIndexed_ = false;
    mutable std::vector<const OperandRecord*> operands_;
    mutable std::vector<uint32_t> firstOperand_;  // per loaded line, one more at the end
};

// Assembles mainPath in memory, the open documents standing in for their files, and
// applies the warning policy to the guard's findings.
std::unique_ptr<Analysis> Analyse(const std::string& mainPath, const DocumentStore& documents,
                                  const WarningPolicy& policy);

// The tokens of a line placed, the statement's word upper-cased ("" for none) and where it
// stands among them (-1 for none).
struct PlacedLine {
    std::vector<PlacedToken> Tokens;
    int Word = -1;
    std::string WordText;
};
PlacedLine PlaceLine(const SourceLine& line);

// The text of a token as the statement reads it: upper-cased outside double quotes.
std::string TokenText(std::string_view lineText, const PlacedToken& token);

// The operands of a statement: tokens [First, End) of a placed line, after its word and
// before its comment, blanks at either end left out; First == End for none.
struct OperandSpan {
    int First = 0;
    int End = 0;
    bool Empty() const { return First >= End; }
};
OperandSpan OperandsAfterWord(const PlacedLine& placed);

// The text of tokens [span.First, span.End) as the statement holds it (upper-cased outside
// double quotes, literals as their two digits).
std::string StatementTextOf(const SourceLine& line, const PlacedLine& placed, OperandSpan span);
