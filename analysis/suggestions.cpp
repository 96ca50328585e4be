/*
 * Turns a mistyped name into a note and ready-made fixes. Closest ranks a candidate list by edit
 * distance; NearLabels hands it the run's label table, but first tries the labels that end in a
 * local name. SuggestLabels puts what was found on a diagnostic. The label searches are counted in
 * Findings, so a run stops searching once its share is used.
 */
#include "suggestions.h"

#include <algorithm>

#include "edit_distance.h"

std::vector<std::string> Closest(std::string_view name, const std::vector<std::string_view>& candidates, size_t count)
{
    // A name of 5 characters allows 2 edits, one of 12 allows 4.
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    const EditDistanceFrom from(name);
    std::vector<std::pair<size_t, std::string_view>> near;
    if (!from.Measurable())
        return {};
    for (std::string_view candidate : candidates) {
        // The difference in length is a lower bound of the edit distance, so a candidate too long
        // or too short is dropped without measuring it.
        size_t lengths = candidate.size() > name.size() ? candidate.size() - name.size() : name.size() - candidate.size();
        if (lengths > limit || candidate == name || candidate.size() > EditDistanceFrom::LongestName)
            continue;
        size_t distance = from.To(candidate);
        if (distance <= limit)
            near.emplace_back(distance, candidate);
    }
    // Pairs compare by distance first, then by name: equally near names come out in alphabetical
    // order.
    std::sort(near.begin(), near.end());
    std::vector<std::string> best;
    for (size_t i = 0; i < near.size() && i < count; ++i)
        best.emplace_back(near[i].second);
    return best;
}

std::string JoinAlternatives(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

namespace {

std::vector<std::string_view> LabelNames(const RunState& state)
{
    std::vector<std::string_view> names;
    names.reserve(static_cast<size_t>(state.Labels.Count));
    // Label entries count from 1.
    for (int entry = 1; entry <= state.Labels.Count; ++entry)
        names.push_back(state.Labels.Names[entry]);
    return names;
}

}  // namespace

std::string DidYouMean(const std::vector<std::string>& candidates)
{
    return candidates.empty() ? std::string() : "did you mean " + JoinAlternatives(candidates) + "?";
}

void SuggestLabels(Findings& findings, Diagnostic& diagnostic, std::string_view name, int32_t line, size_t offset,
                   size_t length)
{
    const std::vector<std::string> near = NearLabels(findings, name);
    if (near.empty())
        return;
    diagnostic.Notes.push_back({-1, 0, 0, DidYouMean(near), -1, 0});
    for (const std::string& candidate : near)
        AddFix(findings, diagnostic, "Write " + candidate, line, offset, length, candidate);
}

std::vector<std::string> NearLabels(Findings& findings, std::string_view name)
{
    if (findings.SuggestionsMade++ >= MostSuggestions)
        return {};
    const RunState& state = findings.State;
    std::vector<std::string> best;
    if (name.starts_with('.')) {
        // A local label is defined under its global label's name and must be named in full.
        for (int entry = 1; entry <= state.Labels.Count && best.size() < 3; ++entry) {
            // ".LOOP" finds "MAIN.LOOP". These come in table order, and edit distance is tried
            // only when there are none.
            std::string_view label = state.Labels.Names[entry];
            if (label.size() > name.size() && label.ends_with(name))
                best.emplace_back(label);
        }
    }
    if (best.empty())
        best = Closest(name, LabelNames(state), 3);
    return best;
}
