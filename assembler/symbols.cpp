#include "symbols.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "expressions.h"
#include "label_table.h"
#include "records.h"

namespace {

std::string_view WithoutTrailing(std::string_view text, char character)
{
    while (!text.empty() && text.back() == character)
        text.remove_suffix(1);
    return text;
}

// WithoutTrailing(text, ' ') for a label field, which is padded with blanks to 40
// columns: eight of them are compared at a time.
std::string_view WithoutTrailingBlanks(std::string_view text)
{
    constexpr std::string_view EightBlanks = "        ";
    while (text.ends_with(EightBlanks))
        text.remove_suffix(EightBlanks.size());
    return WithoutTrailing(text, ' ');
}

// For the tools: where each label table entry was defined, and to what.
void RecordDefinition(RunState& state, int entry)
{
    if (state.RecordForTools && entry > 0)
        state.LabelDefinitions.push_back({state.LineIndex, entry, std::as_const(state.Labels.Values)[entry]});
}

bool IsBlank(std::string_view text)
{
    static constexpr char Blanks[] = "                                                                ";
    return text.size() < sizeof Blanks && std::memcmp(text.data(), Blanks, text.size()) == 0;
}

}  // namespace

void DefineLabel(RunState& state, std::string_view field, int32_t value)
{
    if (state.Pass != 1 || field.starts_with("DEFB "))
        return;
    // Most lines have no label: an all-blank field is passed over at once.
    if (!state.UseReferencePaths && IsBlank(field))
        return;
    // NAME# is the label NAME: expressions drop the "#" before they look a name up.
    std::string_view name = WithoutTrailing(WithoutTrailingBlanks(field), '#');
    if (name.empty())
        return;
    bool appended = false;
    const int entry = FindOrAppendLabel(state, name, appended);
    if (entry != 0)
        state.Labels.Values[entry] = value;
    if (entry != 0 && !appended)
        AddWarning(state, state.LineIndex, "Duplicate Label");
    RecordDefinition(state, entry);
}

void DefineEquate(RunState& state, std::string_view name, std::string_view expression)
{
    if (state.Pass != 1)
        return;
    name = WithoutTrailing(name, ' ');
    if (name.empty())
        return;
    bool appended = false;
    const int entry = FindOrAppendLabel(state, name, appended);  // before its expression is read: X EQU X+1 finds X with 0
    const bool duplicate = !appended;
    if (entry == 0)
        return;
    int32_t value = EvaluateOperand(state, expression);
    state.Labels.Values[entry] = value;
    if (duplicate)
        AddWarning(state, state.LineIndex, "Duplicate Label");
    RecordDefinition(state, entry);
}

void DefineStructure(RunState& state, std::string_view name)
{
    if (state.Pass != 1)
        return;
    NumberedList<std::string>& structures = state.StructureTable;
    for (int entry = 1; entry <= structures.Count; ++entry) {
        if (structures.Entries[entry] == name) {
            AddWarning(state, state.LineIndex, "Duplicate Structure");
            return;
        }
    }
    if (structures.IsFull()) {
        AddCapacityError(state, state.LineIndex, TooManyStructures);
        return;
    }
    structures.Entries[++structures.Count] = std::string(name);
    if (state.RecordForTools)
        state.StructureLines.emplace_back(std::string(name), state.LineIndex);
}
