// Large, realistic assembler sources for the benchmark and the equivalence test.
#pragma once

#include <cstdint>
#include <string>

struct BenchSourceOptions {
    int Lines = 100000;  // exact number of lines written
    uint64_t Seed = 1;   // the same options always give the same source
    // The line count over which the code, label and listing budgets are spread; 0 for
    // Lines. A source of half the lines with the budgets of the whole has the same mix
    // of lines, so that the two show how the cost grows with the length alone.
    int BudgetLines = 0;
    // For a source rich in labels: the percentage of statements without a label that
    // get one of their own, and of comment lines that become a label on its own line,
    // as long as the label budget lasts. 0 leaves the mix (and the source) as it is.
    int ExtraLabelPercent = 0;
};

// Figures of a generated source, counted as the source is written.
struct BenchSourceFigures {
    int Lines = 0;
    int Labels = 0;        // label fields and EQU names
    int CodeBytes = 0;     // bytes the source emits
    int ListingLines = 0;  // listing lines the source makes in the report
    int Instructions = 0;
};

// A source in the dialect that pasmo accepts as well: comment and blank lines, EQU
// blocks, routines with DJNZ and JR loops, instructions from all seven opcode pages
// and DEFB/DEFW/DEFM/DEFS tables. Numbers are written with a leading digit and an H
// suffix, expressions are a name or a number with at most one one-digit offset. The
// code, the labels and the listing stay well inside the assembler's capacities for
// any line count up to the source-line capacity.
std::string GenerateBenchSource(const BenchSourceOptions& options, BenchSourceFigures* figures = nullptr);
