// "Did you mean": the names nearest to one that was written, by edit distance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "findings.h"

// The candidates closest to name, best first: at most count, none further than a third of
// the name's length (two edits at least).
std::vector<std::string> Closest(std::string_view name, const std::vector<std::string_view>& candidates, size_t count);

// "did you mean A, B or C?" among the labels of the run; empty when none is near, or when
// the run has had its share of searches.
std::string DidYouMean(Findings& findings, std::string_view name);

// "A, B or C".
std::string JoinAlternatives(const std::vector<std::string>& names);
