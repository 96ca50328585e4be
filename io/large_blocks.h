// Storage for the largest blocks of a run: the source text, the listing, the report,
// the tables of one entry a line. A block of LargeBlockBytes or more is mapped on its
// own, in whole 2 MiB steps on a 2 MiB boundary, and marked for huge pages where the
// system has them: its memory then comes in a few faults instead of one a 4 KiB page,
// which on a virtual machine costs more than the assembling. What a block does not
// touch is only address space. Smaller blocks come from the heap as usual, so that a
// small run (and the fuzzer's) never maps anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

constexpr size_t LargeBlockBytes = size_t{1} << 20;

// A block of at least bytes, or nullptr; given back with the same bytes.
void* MapLargeBlock(size_t bytes);
void UnmapLargeBlock(void* block, size_t bytes);

// Asks the system to fault in the whole pages of [start, start + bytes) at once, before
// they are written: a table whose size is known takes its memory in one call instead of a
// fault a page. Only advice; does nothing where the system has no such call.
void PrefaultPages(void* start, size_t bytes);

// The same for the room a vector has reserved.
template <class Vector>
void PrefaultReserved(Vector& vector)
{
    if (vector.capacity() > vector.size())
        PrefaultPages(vector.data() + vector.size(), (vector.capacity() - vector.size()) * sizeof(*vector.data()));
}

// The entries to reserve for count entries of T: a table that comes near a large block
// anyway takes a whole one, so that it is faulted in huge pages rather than a page at a
// time; a small one takes what it needs.
template <class T>
size_t LargeReservation(size_t count)
{
    const size_t blockEntries = LargeBlockBytes / sizeof(T);
    return count >= blockEntries / 2 && count < blockEntries ? blockEntries : count;
}

template <class T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = count * sizeof(T);
        if (bytes < LargeBlockBytes)
            return std::allocator<T>().allocate(count);
        void* block = MapLargeBlock(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, size_t count) noexcept
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < LargeBlockBytes)
            std::allocator<T>().deallocate(block, count);
        else
            UnmapLargeBlock(block, bytes);
    }

    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeBlockAllocator<T>>;
using LargeText = std::basic_string<char, std::char_traits<char>, LargeBlockAllocator<char>>;
