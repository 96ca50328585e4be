#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <sched.h>
#endif

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform.h"
#include "record_arena.h"

namespace {

TEST(RecordArena, PiecesAreZeroAlignedAndNeverOverlap)
{
    RecordArena arena;
    std::vector<std::pair<char*, size_t>> pieces;
    // Small pieces, one larger than a region, and small ones again after it.
    for (size_t bytes : {size_t{1}, size_t{100}, size_t{65536}, size_t{70} << 20, size_t{3}, size_t{4096}}) {
        auto* piece = static_cast<char*>(arena.Take(bytes));
        ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(piece) % RecordArena::PieceAlignment);
        EXPECT_EQ(0, piece[0]);
        EXPECT_EQ(0, piece[bytes - 1]);
        // Marking both ends makes a later piece that reuses these bytes fail its zero checks.
        piece[0] = piece[bytes - 1] = 'x';
        for (const auto& [start, length] : pieces)
            EXPECT_TRUE(piece + bytes <= start || start + length <= piece) << bytes;
        pieces.emplace_back(piece, bytes);
    }
}

TEST(RecordArena, TakesHugePagesForEveryUnitALargeRunIsExpectedToReach)
{
    const size_t unit = RecordArena::UnitBytes;
    RecordArena small;
    small.Expect(100000);
    small.Take(100000);
    EXPECT_EQ(0u, small.HugeUnits());

    // Two and a half units expected: the third, which they do not fill, too.
    RecordArena large;
    large.Expect(unit * 5 / 2);
    for (size_t taken = 0; taken < unit * 5 / 2; taken += 65536)
        large.Take(65536);
    EXPECT_EQ(3u, large.HugeUnits());

    // What a run takes past what it expected keeps to ordinary pages.
    RecordArena beyond;
    beyond.Expect(unit);
    beyond.Take(unit);
    beyond.Take(unit / 2);
    EXPECT_EQ(1u, beyond.HugeUnits());

    // An estimate: the last unit, which the run fills only in part, keeps to ordinary pages;
    // the first comes in huge pages all the same.
    RecordArena estimated;
    estimated.Expect(unit * 5 / 2, RecordArena::Expected::About);
    for (size_t taken = 0; taken < unit * 5 / 2; taken += 65536)
        estimated.Take(65536);
    EXPECT_EQ(2u, estimated.HugeUnits());
    RecordArena smallEstimate;
    smallEstimate.Expect(unit * 3 / 4, RecordArena::Expected::About);
    smallEstimate.Take(unit / 2);
    EXPECT_EQ(1u, smallEstimate.HugeUnits());

    // Said again as the run learns more: the units it now expects to reach.
    RecordArena grown;
    grown.Expect(unit);
    grown.Take(unit);
    grown.Expect(unit * 5 / 2);
    grown.Take(unit);
    grown.Take(unit / 2);
    EXPECT_EQ(3u, grown.HugeUnits());
}

TEST(RecordArena, PiecesPreparedAheadAreTheSamePieces)
{
    // Faulted in ahead (by a thread that would only wait, or by one that has nothing else to
    // do while the pieces are taken) or not, the pieces are zero-filled and come one after
    // another, and the huge pages are the same.
    const size_t unit = RecordArena::UnitBytes;
    for (RecordArena::Expected kind : {RecordArena::Expected::About, RecordArena::Expected::AtMost}) {
        RecordArena plain;
        RecordArena ahead;
        RecordArena beside;
        for (RecordArena* arena : {&plain, &ahead, &beside})
            arena->Expect(unit * 5 / 2, kind);
        const auto* plainFirst = static_cast<const char*>(plain.Take(64));
        const auto* aheadFirst = static_cast<const char*>(ahead.Take(64));
        const auto* besideFirst = static_cast<const char*>(beside.Take(64));
        for (int i = 0; i < 40; ++i)
            ahead.PrepareAhead(size_t{256} << 10);
        int steps = 0;
        std::thread preparing([&] {
            while (beside.PrepareNext(size_t{256} << 10))
                ++steps;
        });
        for (size_t taken = 0; taken < unit * 3; taken += 65536) {
            const auto* plainPiece = static_cast<const char*>(plain.Take(65536));
            for (auto [arena, first] : {std::pair{&ahead, aheadFirst}, std::pair{&beside, besideFirst}}) {
                auto* piece = static_cast<char*>(arena->Take(65536));
                ASSERT_EQ(plainPiece - plainFirst, piece - first) << taken;
                ASSERT_EQ(0, piece[0]);
                ASSERT_EQ(0, piece[65535]);
                piece[0] = piece[65535] = 'x';
            }
        }
        preparing.join();
        // An estimate is faulted in up to its end, at most a step at a time; a bound never.
        if (kind == RecordArena::Expected::About)
            EXPECT_LE(steps, 20);  // 5 MiB expected
        else
            EXPECT_EQ(steps, 0);
        EXPECT_FALSE(beside.PrepareNext(size_t{256} << 10));
        for (RecordArena* arena : {&ahead, &beside}) {
            EXPECT_EQ(plain.Taken(), arena->Taken());
            EXPECT_EQ(plain.HugeUnits(), arena->HugeUnits());
        }
    }
}

TEST(RecordList, EntriesStayWhereTheyAreAsTheListGrows)
{
    RecordArena arena;
    RecordList<int32_t, 4> list(arena);  // slots of 16 entries
    for (int32_t i = 0; i < 1000; ++i)
        list.push_back(i * 3);
    const int32_t* first = &list[0];
    const int32_t* late = &list[999];
    for (int32_t i = 0; i < 1000; ++i)
        list.emplace_back() = -i;
    ASSERT_EQ(2000u, list.size());
    EXPECT_EQ(first, &list[0]);
    EXPECT_EQ(late, &list[999]);
    EXPECT_EQ(2997, list[999]);
    EXPECT_EQ(-999, list.back());
    int64_t sum = 0;
    for (int32_t value : list)
        sum += value;
    EXPECT_EQ(int64_t{3} * 999 * 1000 / 2 - int64_t{999} * 1000 / 2, sum);

    // Reserved slots are taken at once: growing into them takes nothing more.
    const size_t taken = arena.Taken();
    list.Reserve(2000 + 3 * 1024);
    const size_t reserved = arena.Taken();
    EXPECT_GT(reserved, taken);
    for (int i = 0; i < 3 * 1024; ++i)
        list.push_back(i);
    EXPECT_EQ(reserved, arena.Taken());
    EXPECT_EQ(first, &list[0]);

    list.Shrink(10);
    list.push_back(7);
    EXPECT_EQ(11u, list.size());
    EXPECT_EQ(7, list[10]);
    list.Assign(40);
    EXPECT_EQ(40u, list.size());
    EXPECT_EQ(0, list[10]);
    EXPECT_EQ(0, list[39]);
}

TEST(RecordList, GroupsAreContiguousWhateverTheirLength)
{
    RecordArena arena;
    RecordList<uint16_t, 4> list(arena);  // slots of 16 entries
    struct Group {
        size_t Position;
        size_t Count;
        uint16_t Mark;
    };
    std::vector<Group> groups;
    uint16_t mark = 1;
    // Groups that fit, that straddle a slot's end, of a whole slot, and longer than a slot.
    for (size_t count : {5u, 9u, 16u, 3u, 40u, 1u, 15u, 33u, 2u}) {
        size_t position = 0;
        // The position is the one AppendGroup reports, not a running sum. After 5 and 9 entries a
        // slot has 2 left, too few for the group of 16, so the list is free to skip entries.
        uint16_t* room = list.AppendGroup(count, position);
        for (size_t i = 0; i < count; ++i)
            room[i] = mark;
        groups.push_back({position, count, mark++});
    }
    for (const Group& group : groups) {
        const uint16_t* first = &list[group.Position];
        for (size_t i = 0; i < group.Count; ++i) {
            ASSERT_EQ(group.Mark, first[i]) << "group " << group.Mark << " entry " << i;
            // Indexing and pointer steps must agree within a group, even for the 40 entries that
            // exceed two ordinary slots.
            ASSERT_EQ(&list[group.Position + i], first + i);
        }
    }
}

TEST(RunSideBySide, RunsBothAndReturnsWhenBothHaveEnded)
{
    // Atomic, because the first function may run on another thread.
    std::atomic<int> beside{0};
    int here = 0;
    RunSideBySide([&] { beside = 1; }, [&] { here = 2; });
    EXPECT_EQ(1, beside.load());
    EXPECT_EQ(2, here);
}

TEST(RunSideBySide, ThrowsWhatEitherSideThrewOnceBothHaveEnded)
{
    std::atomic<bool> hereEnded{false};
    EXPECT_THROW(RunSideBySide([] { throw std::runtime_error("beside"); }, [&] { hereEnded = true; }),
                 std::runtime_error);
    EXPECT_TRUE(hereEnded);
    std::atomic<bool> besideEnded{false};
    EXPECT_THROW(RunSideBySide([&] { besideEnded = true; }, [] { throw std::logic_error("here"); }), std::logic_error);
    EXPECT_TRUE(besideEnded);
}

#ifdef __GLIBC__
// The side thread starts away from the caller's CPU, but its work may then run on any CPU
// the caller may use; with a single CPU both still run.
TEST(RunSideBySide, SideWorkRunsOnTheCallersCpusAlsoWhenThereIsOnlyOne)
{
    cpu_set_t callers;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof callers, &callers));
    cpu_set_t seenBeside;
    CPU_ZERO(&seenBeside);
    RunSideBySide([&] { sched_getaffinity(0, sizeof seenBeside, &seenBeside); }, [] {});
    EXPECT_TRUE(CPU_EQUAL(&callers, &seenBeside));

    const int here = sched_getcpu();
    ASSERT_GE(here, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(here, &one);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    std::atomic<int> ran{0};
    CPU_ZERO(&seenBeside);
    RunSideBySide([&] {
        sched_getaffinity(0, sizeof seenBeside, &seenBeside);
        ++ran;
    }, [&] { ++ran; });
    sched_setaffinity(0, sizeof callers, &callers);
    EXPECT_EQ(2, ran.load());
    EXPECT_TRUE(CPU_EQUAL(&one, &seenBeside));
}
#endif

}  // namespace
