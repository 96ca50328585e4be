// Memory for what a run keeps line by line: the loaded lines, and for the tools the lines
// as read and their tokens, where each line's bytes went, the operands and the definitions.
// Every kind takes its pieces from one arena, one piece after another, so the kinds share
// pages: a large run fills whole 2 MiB units, which the arena takes in huge pages where the
// system has them. A unit then comes in one fault instead of 512; on a virtual machine a
// 4 KiB page costs about 10 us at its first write, more than assembling the lines that fill
// it.
//
// A run expected (`Expect`) to take half a unit or more takes in huge pages its first unit and
// every unit that its expected pieces fill. The last unit, which they fill only in part, is
// taken whole in huge pages when what the run expects is a bound (faster: one fault), and
// in ordinary pages when it is an estimate that the run says again as it learns more, so that
// the run then holds what its pieces hold rather than a unit more. A small run keeps to
// ordinary pages, and so do the units that a large run takes past what it expected; there a
// large run's pieces are faulted in one call each. Pieces never move and are given back all
// at once, when the arena is cleared or destroyed.
//
// The loading and the passes may take pieces at the same time, from two threads (each list
// stays on one of them): the arena's own fields are taken under a lock, which costs nothing
// against a piece of many records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class RecordArena {
public:
    static constexpr size_t UnitBytes = size_t{2} << 20;
    static constexpr size_t LargeRunBytes = UnitBytes / 2;  // a run expected to take this much is large
    static constexpr size_t PieceAlignment = 64;

    RecordArena() = default;
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;
    ~RecordArena() { Clear(); }

    // Bytes the pieces of the run are expected to take in all: at most that many, or about
    // that many. May be said again as the run learns more; taking a unit in huge pages is
    // decided when a piece first reaches it.
    enum class Expected { AtMost, About };
    void Expect(size_t bytes, Expected kind = Expected::AtMost)
    {
        Locked hold(*this);
        expected_ = bytes;
        expectedKind_ = kind;
    }

    // A piece of bytes, zero-filled, aligned to PieceAlignment; throws std::bad_alloc when
    // the system gives no more memory.
    void* Take(size_t bytes);

    // Bytes taken so far, the unused ends of regions included: where the next piece goes.
    size_t Taken() const
    {
        Locked hold(*this);
        return passed_ + static_cast<size_t>(next_ - start_);
    }

    // Units taken in huge pages so far, for the tests.
    size_t HugeUnits() const
    {
        Locked hold(*this);
        return hugeUnits_;
    }

    // Faults in, ahead of the pieces, up to bytes of what the run expects to take, for a
    // thread that would otherwise only wait; the thread that takes the pieces then finds
    // their pages there. Only for an estimate (Expected::About), and never past it.
    void PrepareAhead(size_t bytes);

    // Faults in the next step bytes of what the run expects to take, past those faulted in
    // already and up to until bytes taken in all, for a thread that has nothing else to do
    // while another takes the pieces. False once there are none left (or the run expects a
    // bound, or nothing much).
    bool PrepareNext(size_t step, size_t until = SIZE_MAX);

    // Gives every piece back.
    void Clear();

private:
    struct Region {
        char* Start = nullptr;
        size_t Bytes = 0;
    };
    // Held for a few instructions at a time, by one of two threads: spinning is enough.
    class Locked {
    public:
        explicit Locked(const RecordArena& arena) : flag_(arena.lock_)
        {
            while (flag_.test_and_set(std::memory_order_acquire))
                while (flag_.test(std::memory_order_relaxed)) {
                }
        }
        ~Locked() { flag_.clear(std::memory_order_release); }

    private:
        std::atomic_flag& flag_;
    };
    bool Prepare(size_t bytes, bool pastPrepared, size_t until);
    void OpenRegion(size_t atLeast);
    void Enter(char* end);

    std::vector<Region> regions_;
    char* start_ = nullptr;       // the last region
    char* next_ = nullptr;        // its first byte not taken
    char* end_ = nullptr;         // its end
    char* entered_ = nullptr;     // the units below this address are decided (and, where needed, committed)
    char* prepared_ = nullptr;    // the pages below this address are faulted in already
    size_t passed_ = 0;           // bytes of the regions before the last one
    size_t expected_ = 0;
    Expected expectedKind_ = Expected::AtMost;
    size_t hugeUnits_ = 0;
    bool lastUnitHuge_ = false;  // the unit entered last is in huge pages
    mutable std::atomic_flag lock_;
};

// Address space for the arena: reserved in whole units on a unit boundary, nullptr when the
// system has none to give. Nothing is touched until committed.
void* ReserveRecordRegion(size_t bytes);
// Makes [start, start + bytes), whole units, ready to be written, in huge pages when asked
// and the system has them; false when the system cannot back them.
bool CommitRecordUnits(void* start, size_t bytes, bool hugePages);
void ReleaseRecordRegion(void* start, size_t bytes);

// A list of records in an arena, in slots of 2^SlotShift entries that never move: an entry
// stays where it is as the list grows. Entries are added one at a time (`push_back`,
// `emplace_back`), or as a group (`AppendGroup`) that is contiguous in memory: a group that
// does not fit in what is left of the current slot begins the next one, and a group longer
// than a slot gets slots of its own, one after the other. A list that groups were appended
// to holds gaps, so it is read through the positions that AppendGroup gave, not walked.
// T is copied as bytes: records are plain data.
template <class T, unsigned SlotShift>
class RecordList {
public:
    static constexpr size_t SlotEntries = size_t{1} << SlotShift;

    explicit RecordList(RecordArena& arena) : arena_(&arena) {}

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](size_t index) { return slots_[index >> SlotShift][index & Mask]; }
    const T& operator[](size_t index) const { return slots_[index >> SlotShift][index & Mask]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    T& emplace_back() { return Append(T{}); }
    void push_back(const T& value) { Append(value); }

    // Room for count entries side by side, the first at position; the entries are left as
    // the memory holds them, for the caller to fill.
    T* AppendGroup(size_t count, size_t& position)
    {
        // Most groups fit in what is left of the current slot.
        if (size_ + count <= capacity_ && (size_ & Mask) + count <= SlotEntries) [[likely]] {
            position = size_;
            size_ += count;
            return &(*this)[position];
        }
        return AppendGroupElsewhere(count, position);
    }

    // Keeps the first count positions; those after them are reused as the list grows again.
    void Shrink(size_t count)
    {
        if (count < size_)
            size_ = count;
    }

    // count entries, each T{}.
    void Assign(size_t count)
    {
        size_ = 0;
        for (size_t i = 0; i < count; ++i)
            Append(T{});
    }

    // Slots for count entries, taken now in one piece, so that the list grows into them
    // later without taking pieces of the arena then.
    void Reserve(size_t count)
    {
        if (count > capacity_)
            AddSlots((count - capacity_ + Mask) >> SlotShift);
    }

    // Room in the list's directory for slots slots, so that the directory does not move
    // while the list grows to them: another thread may then read the entries already
    // written through SlotDirectory while this one appends.
    void ReserveSlots(size_t slots) { slots_.reserve(slots); }
    T* const* SlotDirectory() const { return slots_.data(); }

    // The arena keeps the memory; the list forgets it. Only with the arena's own Clear.
    void Forget()
    {
        slots_.clear();
        size_ = capacity_ = 0;
    }

    template <class Entry, class List>
    class Iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        Iterator(List* list, size_t index) : list_(list), index_(index) {}
        Entry& operator*() const { return (*list_)[index_]; }
        Entry* operator->() const { return &(*list_)[index_]; }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        size_t Index() const { return index_; }

    private:
        List* list_;
        size_t index_;
    };
    using iterator = Iterator<T, RecordList>;
    using const_iterator = Iterator<const T, const RecordList>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    static constexpr size_t Mask = SlotEntries - 1;

    size_t Capacity() const { return capacity_; }

    T& Append(const T& value)
    {
        if (size_ == capacity_) [[unlikely]]
            AddSlots(1);
        T& entry = (*this)[size_++];
        entry = value;
        return entry;
    }

    [[gnu::noinline]] T* AppendGroupElsewhere(size_t count, size_t& position)
    {
        size_t start = size_;
        if (count > SlotEntries) {
            // Slots of its own, taken together so that they are contiguous.
            start = capacity_;
            AddSlots((count + SlotEntries - 1) >> SlotShift);
        } else {
            if ((start & Mask) + count > SlotEntries)
                start = (start + Mask) & ~Mask;
            while (start + count > capacity_)
                AddSlots(1);
        }
        size_ = start + count;
        position = start;
        return &(*this)[start];
    }

    [[gnu::noinline]] void AddSlots(size_t count)
    {
        T* block = static_cast<T*>(arena_->Take(count * SlotEntries * sizeof(T)));
        for (size_t i = 0; i < count; ++i)
            slots_.push_back(block + i * SlotEntries);
        capacity_ = slots_.size() << SlotShift;
    }

    RecordArena* arena_;
    std::vector<T*> slots_;
    size_t size_ = 0;
    size_t capacity_ = 0;  // entries the slots hold
};
