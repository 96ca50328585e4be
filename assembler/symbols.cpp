#include "symbols.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "expressions.h"
#include "guard.h"
#include "records.h"

namespace {

std::string_view WithoutTrailing(std::string_view text, char character)
{
    while (!text.empty() && text.back() == character)
        text.remove_suffix(1);
    return text;
}

bool IsBlank(std::string_view text)
{
    static constexpr char Blanks[] = "                                                                ";
    return text.size() < sizeof Blanks && std::memcmp(text.data(), Blanks, text.size()) == 0;
}

size_t FirstSlot(const LabelTable& labels, std::string_view name)
{
    return HashText(name) & (labels.Slots.size() - 1);
}

size_t NextSlot(const LabelTable& labels, size_t slot)
{
    return (slot + 1) & (labels.Slots.size() - 1);
}

// False when every slot is taken, which only entries left from an emptied table can cause.
bool PlaceInSlots(LabelTable& labels, std::string_view name, int entry)
{
    size_t slot = FirstSlot(labels, name);
    for (size_t tried = 0; tried < labels.Slots.size(); ++tried, slot = NextSlot(labels, slot)) {
        if (labels.Slots[slot] == 0) {
            labels.Slots[slot] = entry;
            return true;
        }
    }
    return false;
}

// Places entries 1..last again in count slots.
void PlaceAgain(LabelTable& labels, size_t count, int last)
{
    labels.Slots.assign(count, 0);
    for (int entry = 1; entry <= last; ++entry)
        PlaceInSlots(labels, labels.Names[entry], entry);
}

// Keeps at least twice as many slots as entries: the slots double as the table fills,
// up to twice its capacity, and the entries are placed again.
void MakeRoomInSlots(LabelTable& labels)
{
    constexpr size_t FirstSlotCount = 4096;
    size_t needed = 2 * static_cast<size_t>(labels.Count);
    if (labels.Slots.size() >= std::max(needed, FirstSlotCount))
        return;
    size_t count = std::max(FirstSlotCount, 2 * labels.Slots.size());
    while (count < needed)
        count *= 2;
    PlaceAgain(labels, count, labels.Count - 1);
}

// Appends a label with value 0; returns its entry, or 0 when the table is full.
int AppendLabel(RunState& state, std::string_view name)
{
    LabelTable& labels = state.Labels;
    if (labels.Count >= static_cast<int>(labels.Names.size()) - 1) {
        AddCapacityError(state, state.LineIndex, TooManyLabels);
        return 0;
    }
    int entry = ++labels.Count;
    labels.Names[entry] = std::string(name);
    labels.Values[entry] = 0;
    MakeRoomInSlots(labels);
    if (!PlaceInSlots(labels, name, entry))
        PlaceAgain(labels, labels.Slots.size(), entry);
    return entry;
}

}  // namespace

int FindLabel(const RunState& state, std::string_view name)
{
    const LabelTable& labels = state.Labels;
    if (state.UseReferencePaths) {
        for (int entry = 1; entry <= labels.Count; ++entry)
            if (labels.Names[entry] == name)
                return entry;
        return 0;
    }
    if (labels.Slots.empty())
        return 0;
    size_t slot = FirstSlot(labels, name);
    for (size_t tried = 0; tried < labels.Slots.size() && labels.Slots[slot] != 0; ++tried) {
        // The slots may still hold entries of a table that has been emptied since.
        int entry = labels.Slots[slot];
        if (entry <= labels.Count && labels.Names[entry] == name)
            return entry;
        slot = NextSlot(labels, slot);
    }
    return 0;
}

void DefineLabel(RunState& state, std::string_view field, int32_t value)
{
    if (state.Pass != 1 || field.starts_with("DEFB "))
        return;
    // Most lines have no label: an all-blank field is passed over at once.
    if (!state.UseReferencePaths && IsBlank(field))
        return;
    // NAME# is the label NAME: expressions drop the "#" before they look a name up.
    std::string_view name = WithoutTrailing(WithoutTrailing(field, ' '), '#');
    if (name.empty())
        return;
    int entry = FindLabel(state, name);
    if (entry != 0) {
        state.Labels.Values[entry] = value;
        AddWarning(state, state.LineIndex, "Duplicate Label");
        if (state.RecordForTools)
            GuardLabelDefined(state, entry, true);
        return;
    }
    entry = AppendLabel(state, name);
    if (entry != 0)
        state.Labels.Values[entry] = value;
    if (state.RecordForTools)
        GuardLabelDefined(state, entry, false);
}

void DefineEquate(RunState& state, std::string_view name, std::string_view expression)
{
    if (state.Pass != 1)
        return;
    name = WithoutTrailing(name, ' ');
    if (name.empty())
        return;
    int entry = FindLabel(state, name);
    const bool duplicate = entry != 0;
    if (!duplicate)
        entry = AppendLabel(state, name);  // before its expression is read: X EQU X+1 finds X with 0
    if (entry == 0)
        return;
    int32_t value = EvaluateExpression(state, expression);
    state.Labels.Values[entry] = value;
    if (duplicate)
        AddWarning(state, state.LineIndex, "Duplicate Label");
    if (state.RecordForTools) {
        std::string_view field = state.SourceLines.Statement(state.LineIndex);
        GuardExpression(state, OperandRole::Equate, field.size() - std::min(field.size(), expression.size()), expression,
                        value);
        GuardLabelDefined(state, entry, duplicate);
    }
}

void DefineStructure(RunState& state, std::string_view name)
{
    if (state.Pass != 1)
        return;
    NumberedList<std::string>& structures = state.StructureTable;
    for (int entry = 1; entry <= structures.Count; ++entry) {
        if (structures.Entries[entry] == name) {
            AddWarning(state, state.LineIndex, "Duplicate Structure");
            if (state.RecordForTools)
                GuardStructureDefined(state, name, true);
            return;
        }
    }
    if (structures.IsFull()) {
        AddCapacityError(state, state.LineIndex, TooManyStructures);
        return;
    }
    structures.Entries[++structures.Count] = std::string(name);
    if (state.RecordForTools)
        GuardStructureDefined(state, name, false);
}
