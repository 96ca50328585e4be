#include "label_table.h"

#include <algorithm>
#include <string>
#include <utility>

#include "capacities.h"
#include "records.h"

namespace {

// A slot holds an entry number in its low bits and a few more bits of its name's hash above
// them: most looked-up names are numbers, which no label is named, and the tag turns them
// away at the slot, without reading a name from the entries.
constexpr int EntryBits = 17;
constexpr uint32_t EntryMask = (1u << EntryBits) - 1;
static_assert(LabelTableEntries <= static_cast<int>(EntryMask) + 1);

struct Hashed {
    size_t Slot;   // the first slot tried
    uint32_t Tag;  // the hash's bits kept in the slot, above the entry
};

Hashed HashOf(const LabelTable& labels, std::string_view name)
{
    const size_t hash = HashText(name);
    // The tag is the hash's top bits; the first slot takes its low ones, at most EntryBits.
    constexpr int TagShift = static_cast<int>(sizeof hash * 8) - (32 - EntryBits);
    return {hash & (labels.Slots.size() - 1), static_cast<uint32_t>(hash >> TagShift) << EntryBits};
}

size_t NextSlot(const LabelTable& labels, size_t slot)
{
    return (slot + 1) & (labels.Slots.size() - 1);
}

// Names that share a slot often differ only in their numbered tail: it is compared first.
bool IsNamed(std::string_view stored, std::string_view name)
{
    return stored.size() == name.size() && (name.empty() || stored.back() == name.back()) && stored == name;
}

// The next entry, named name, with value 0; its slot is the caller's to place.
int NewEntry(LabelTable& labels, std::string_view name)
{
    const int entry = ++labels.Count;
    labels.Names[entry].assign(name);
    labels.Values[entry] = 0;
    return entry;
}

// Follows a name's path through the slots to the entry so named, or to the first free slot.
struct Probed {
    int Entry = 0;        // 0 when no entry is so named
    size_t FreeSlot = 0;  // then where the path met a free slot; the slot count when it met none
};

Probed Probe(const LabelTable& labels, std::string_view name, const Hashed& hashed)
{
    size_t slot = hashed.Slot;
    for (size_t tried = 0; tried < labels.Slots.size(); ++tried, slot = NextSlot(labels, slot)) {
        const auto held = static_cast<uint32_t>(labels.Slots[slot]);
        if (held == 0)
            return {0, slot};
        // The slots may still hold entries of a table that has been emptied since.
        const int entry = static_cast<int>(held & EntryMask);
        if ((held & ~EntryMask) == hashed.Tag && entry <= labels.Count && IsNamed(labels.Names[entry], name))
            return {entry, 0};
    }
    return {0, labels.Slots.size()};
}

// False when every slot is taken, which only entries left from an emptied table can cause.
bool PlaceInSlots(LabelTable& labels, std::string_view name, int entry)
{
    const Hashed hashed = HashOf(labels, name);
    size_t slot = hashed.Slot;
    for (size_t tried = 0; tried < labels.Slots.size(); ++tried, slot = NextSlot(labels, slot)) {
        if (labels.Slots[slot] == 0) {
            labels.Slots[slot] = static_cast<int32_t>(static_cast<uint32_t>(entry) | hashed.Tag);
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
        PlaceInSlots(labels, std::as_const(labels.Names)[entry], entry);  // reading: no growth check
}

constexpr size_t FirstSlotCount = 4096;

// The slots for entries entries: a power of two, at least twice as many.
size_t SlotsFor(size_t entries, size_t current)
{
    size_t count = std::max(FirstSlotCount, current);
    while (count < 2 * entries)
        count *= 2;
    return count;
}

// Keeps at least twice as many slots as entries: the slots double as the table fills,
// up to twice its capacity, and the entries are placed again.
void MakeRoomInSlots(LabelTable& labels)
{
    const size_t needed = 2 * static_cast<size_t>(labels.Count);
    const size_t least = std::max(FirstSlotCount, labels.SlotsAtStart);
    if (labels.Slots.size() >= std::max(needed, least))
        return;
    PlaceAgain(labels, SlotsFor(labels.Count, std::max(least, 2 * labels.Slots.size())), labels.Count - 1);
}

}  // namespace

void ReserveLabelSlots(LabelTable& labels, size_t entries)
{
    // Taken whole with the first label, so that the entries are never placed again.
    const size_t slots = SlotsFor(std::min(entries, labels.Names.size()), FirstSlotCount);
    labels.Slots.reserve(LargeReservation<int32_t>(slots));
    labels.SlotsAtStart = slots;
}

int AppendLabel(RunState& state, std::string_view name)
{
    LabelTable& labels = state.Labels;
    if (labels.Count >= static_cast<int>(labels.Names.size()) - 1) {
        AddCapacityError(state, state.LineIndex, TooManyLabels);
        return 0;
    }
    const int entry = NewEntry(labels, name);
    MakeRoomInSlots(labels);
    if (!PlaceInSlots(labels, name, entry))
        PlaceAgain(labels, labels.Slots.size(), entry);
    return entry;
}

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
    return Probe(labels, name, HashOf(labels, name)).Entry;
}

int FindOrAppendLabel(RunState& state, std::string_view name, bool& appended)
{
    LabelTable& labels = state.Labels;
    appended = false;
    const size_t least = std::max({FirstSlotCount, labels.SlotsAtStart, 2 * static_cast<size_t>(labels.Count + 1)});
    const bool room = labels.Count < static_cast<int>(labels.Names.size()) - 1;
    if (state.UseReferencePaths || labels.Slots.size() < least || !room) {
        // The slots are placed again, or the table is full: the two steps as they are.
        if (const int entry = FindLabel(state, name))
            return entry;
        appended = true;
        return AppendLabel(state, name);
    }
    // The first free slot on the name's path is where AppendLabel would place it.
    const Hashed hashed = HashOf(labels, name);
    const Probed probed = Probe(labels, name, hashed);
    if (probed.Entry != 0)
        return probed.Entry;
    appended = true;
    if (probed.FreeSlot == labels.Slots.size())
        return AppendLabel(state, name);  // every slot taken, by entries of an emptied table
    const int entry = NewEntry(labels, name);
    labels.Slots[probed.FreeSlot] = static_cast<int32_t>(static_cast<uint32_t>(entry) | hashed.Tag);
    return entry;
}
