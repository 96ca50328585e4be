// "Did you mean": the names nearest to one that was written, by edit distance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "findings.h"

// The candidates closest to name, best first: at most count, none further than a third of
// the name's length (two edits at least).
std::vector<std::string> Closest(std::string_view name, const std::vector<std::string_view>& candidates, size_t count);

// The labels of the run nearest to name, best first (at most three); none when none is
// near, or when the run has had its share of searches.
std::vector<std::string> NearLabels(Findings& findings, std::string_view name);

// "did you mean A, B or C?"; empty for no candidate.
std::string DidYouMean(const std::vector<std::string>& candidates);

// A note "did you mean ...?" on the diagnostic, and a fix for each candidate that writes it
// over characters [offset, offset + length) of line's statement.
void SuggestLabels(Findings& findings, Diagnostic& diagnostic, std::string_view name, int32_t line, size_t offset,
                   size_t length);

// "A, B or C".
std::string JoinAlternatives(const std::vector<std::string>& names);
