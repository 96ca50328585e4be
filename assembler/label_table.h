// The label table's lookup and growth: a name to its entry, and a new entry at the end.
// Sits below the evaluator, which looks labels up; the rules that define labels are in
// symbols.h, above it.
#pragma once

#include <string_view>

#include "run_state.h"

// Entry of the label named exactly name, 0 when there is none.
int FindLabel(const RunState& state, std::string_view name);

// Appends a label with value 0; returns its entry, or 0 when the table is full.
int AppendLabel(RunState& state, std::string_view name);

// FindLabel, and AppendLabel when there is no such label, with one look at the slots;
// appended says which of the two it was.
int FindOrAppendLabel(RunState& state, std::string_view name, bool& appended);

// Slots for entries labels (at most the capacity), taken at once with the first label:
// growing them would allocate each size again, faulted in a page at a time, and place
// every entry again.
void ReserveLabelSlots(LabelTable& labels, size_t entries);
