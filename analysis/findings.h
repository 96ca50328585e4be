// What the guard's checks share: the run they read, and diagnostics placed under the token
// of the line as written that they are about.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hex_text.h"
#include "run_state.h"
#include "scanned_line.h"

// The guard's working state for one run.
struct Findings {
    explicit Findings(RunState& state) : State(state) {}

    RunState& State;
    int SuggestionsMade = 0;        // "did you mean" searches so far
    int SyntaxErrorsExplained = 0;
    // The tokens of the line placed last: a line with many findings is placed once.
    int32_t PlacedLine = -1;
    std::vector<PlacedToken> PlacedTokens;
    // By instruction table row: whether it is one the table keeps for itself (no mnemonic).
    std::vector<bool> InternalRows;
    // Gathered by the walk over the lines for the checks of the whole program, which come
    // after it: the operand record that each ORG line evaluated first, and the lines whose
    // code runs past FFFFH, in the order of the lines.
    std::vector<size_t> OriginOperands;
    struct Wrap {
        int32_t Line = 0;
        int32_t Previous = 0;  // the line with code before it
        bool AtStart = false;  // it begins at 0000H right after code that ended at FFFFH
    };
    std::vector<Wrap> Wraps;
};

// A person reads the first mistakes of a run and fixes them first: past these, the
// diagnostics still come, at the statement, without the costly explanations and "did you
// mean" searches, so that a source full of mistakes costs no more than a clean one.
inline constexpr int MostSuggestions = 50;
inline constexpr int MostExplainedSyntaxErrors = 30;

// The statement field (column 41 on) of a loaded line; empty for any other line.
std::string_view FieldOf(const RunState& state, int32_t line);

// A loaded line as written, with its tokens.
ScannedLine ScannedOf(const RunState& state, int32_t line);

// The label of a line as written; Column 0 when it has none.
ColumnSpan LabelSpanOf(const RunState& state, int32_t line);

// The columns as written under characters [offset, offset + length) of the line's statement.
void PlaceInLine(Findings& findings, int32_t line, size_t offset, size_t length, int& column, int& width);

// A warning of a class (an error for the classes that are errors by default) for line,
// under characters [offset, offset + length) of its statement; null when the run keeps no
// more diagnostics.
Diagnostic* Report(Findings& findings, std::string_view warningClass, int32_t line, size_t offset, size_t length,
                   std::string message, std::string detail = {});

// A fix of the diagnostic: characters [offset, offset + length) of the line's statement, as
// written, replaced by text (an empty span inserts it there).
void AddFix(Findings& findings, Diagnostic& diagnostic, std::string title, int32_t line, size_t offset, size_t length,
            std::string text);

// The same with the span given in columns of the line as written (1-based).
void AddFixAt(Diagnostic& diagnostic, std::string title, int32_t line, int column, int length, std::string text);

// A note pointing at characters of line's statement (or at no line, for line -1).
void AddNote(Findings& findings, Diagnostic& diagnostic, int32_t line, size_t offset, size_t length,
             std::string message);

// The diagnostic recorded last for line whose message begins with message; null for none.
Diagnostic* LastFor(RunState& state, int32_t line, std::string_view message);

// The first word of a statement: up to its first blank.
std::string_view FirstWord(std::string_view statement);
