/*
 * Runs the analysis passes over a finished assembly and leaves its diagnostics placed and sorted.
 * The run's own errors are explained first, before the checks add theirs to the same list; the
 * sort comes last, as it moves diagnostics that earlier steps point into.
 */
#include "guard.h"

#include <algorithm>

#include "explanations.h"
#include "findings.h"
#include "program_checks.h"
#include "startup.h"
#include "statement_checks.h"
#include "syntax_explanations.h"

void AnalyseRun(RunState& state)
{
    if (!state.RecordForTools)
        return;
    Findings findings(state);
    ExplainDiagnostics(findings);
    CheckStatements(findings);
    for (const UnmatchedStatement& unmatched : state.UnmatchedStatements)
        ExplainSyntaxError(findings, unmatched);
    CheckProgram(findings);
    // Whatever is left without a place points at the whole statement.
    for (Diagnostic& diagnostic : state.Diagnostics) {
        if (diagnostic.Column == 0 && diagnostic.Line >= 0 && diagnostic.Line < state.SourceLineCount) {
            const std::string_view field = FieldOf(state, diagnostic.Line);
            if (!field.empty())
                PlaceInLine(findings, diagnostic.Line, 0, field.size(), diagnostic.Column, diagnostic.Length);
        }
    }
    // Stable, so diagnostics at one line and column keep the order in which they were recorded.
    std::stable_sort(state.Diagnostics.begin(), state.Diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
    });
}

void AssembleAndAnalyse(RunState& state)
{
    AssembleInMemory(state);
    AnalyseRun(state);
}
