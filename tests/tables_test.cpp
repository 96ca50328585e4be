// The generic tables of the run state.
#include "tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

TEST(FixedTable, EntriesNotWrittenReadEmptyAndNothingPassesTheCapacity)
{
    FixedTable<std::string> table(4);
    EXPECT_EQ(4u, table.size());
    EXPECT_EQ(table.begin(), table.end());
    table[2] = "two";
    const FixedTable<std::string>& view = table;
    EXPECT_EQ("", view[0]);
    EXPECT_EQ("two", view[2]);
    EXPECT_EQ("", view[3]);
    EXPECT_EQ(3, view.end() - view.begin());  // up to the highest entry written
    // A faulty index beyond the capacity gets a spare entry, blank each time it is taken.
    table[4] = "lost";
    table[1000000] = "lost";
    EXPECT_EQ("", table[4]);
    EXPECT_EQ("", view[4]);
    EXPECT_EQ(3, view.end() - view.begin());

    FixedTable<std::string> copy = table;
    table[2] = "changed";
    EXPECT_EQ("two", copy[2]);
    EXPECT_EQ(4u, copy.size());
}

TEST(FixedTable, EntriesKeepTheirValuesAsTheTableFills)
{
    FixedTable<int32_t> table(100000);
    for (int i = 0; i < 100000; i += 7)
        table[i] = i + 1;
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(i % 7 == 0 ? i + 1 : 0, static_cast<const FixedTable<int32_t>&>(table)[i]) << i;
}

TEST(SourceLineStore, KeepsTheLabelFieldAndTheStatementApart)
{
    const std::string blank(40, ' ');
    const std::string label = "START" + std::string(35, ' ');
    {
        RecordArena arena;
        SourceLineStore lines(arena, 4);
        lines.Store(0, label + "LD A,1");
        lines.Store(1, blank + "NOP");
        lines.Store(2, blank);
        lines.Store(3, "SHORT");
        lines.Store(4, blank + "LOST");  // beyond the capacity
        struct Expected {
            std::string Label, Statement;
            bool Blank;
        };
        const std::vector<Expected> expected = {
            {label, "LD A,1", false}, {blank, "NOP", false}, {blank, "", true}, {"SHORT", "", false}};
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].Label, lines.LabelField(i)) << i;
            EXPECT_EQ(expected[i].Statement, lines.Statement(i)) << i;
            EXPECT_EQ(expected[i].Blank, lines.IsBlank(i)) << i;
            EXPECT_EQ(expected[i].Label + expected[i].Statement, lines.Line(i)) << i;
        }
        // A line stored again (an include's first line over its INCLUDE line) replaces it.
        lines.Store(1, blank + "HALT");
        EXPECT_EQ(blank + "HALT", lines.Line(1));
        EXPECT_EQ(label + "LD A,1", lines.Line(0));
    }
}

TEST(SourceLineStore, KeepsLinesOfAnyLengthWholeInAnArena)
{
    // Lines longer than a slot of the arena's text, and many short ones across slots.
    RecordArena arena;
    SourceLineStore lines(arena, 5000);
    std::vector<std::string> written;
    for (size_t i = 0; i < 5000; ++i) {
        const size_t length = i % 1000 == 999 ? 150000 : 1 + i % 97;
        written.push_back(std::string(40, ' ') + std::string(length, static_cast<char>('A' + i % 26)));
        lines.Store(i, written.back());
    }
    for (size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], lines.Line(i)) << i;
}

TEST(TextTable, StoresTwoPartsAsOneText)
{
    TextTable texts(3);
    texts.Store(1, "12    8000  ", "NOP");
    texts.Store(2, "alone");
    texts.Store(3, "lost");
    EXPECT_EQ("", texts[0]);
    EXPECT_EQ("12    8000  NOP", texts[1]);
    EXPECT_EQ("alone", texts[2]);
    EXPECT_EQ("", texts[3]);
    texts.Store(1, "again");
    EXPECT_EQ("again", texts[1]);
    EXPECT_EQ("alone", texts[2]);
}

TEST(ZeroedBytes, ReadsZeroWhereNothingWasWrittenAndStandsForTheWholeBuffer)
{
    ZeroedBytes bytes(70000);
    EXPECT_EQ(70000u, bytes.size());
    EXPECT_TRUE(bytes.Written().empty());
    bytes[10] = 0xAB;
    bytes[66000] = 0x12;
    bytes[70000] = 0xFF;  // beyond the size: lost
    const ZeroedBytes& view = bytes;
    EXPECT_EQ(0xAB, view[10]);
    EXPECT_EQ(0, view[11]);
    EXPECT_EQ(0x12, view[66000]);
    EXPECT_EQ(0, view[69999]);
    EXPECT_EQ(0, view[70000]);
    EXPECT_EQ(66001u, view.Written().size());
    // The whole buffer through its iterators, as a copy of the code takes it.
    std::vector<uint8_t> whole(view.begin(), view.end());
    ASSERT_EQ(70000u, whole.size());
    EXPECT_EQ(0xAB, whole[10]);
    EXPECT_EQ(0x12, whole[66000]);
    EXPECT_EQ(0xAB + 0x12, std::accumulate(whole.begin(), whole.end(), 0));
    std::fill(bytes.begin(), bytes.end(), 0x01);
    EXPECT_EQ(0x01, view[69999]);
}

TEST(NumberedTable, HoldsOneEntryLessThanItsSize)
{
    NumberedList<std::string> list(3);
    EXPECT_EQ(2, list.Capacity());
    EXPECT_FALSE(list.IsFull());
    list.Entries[++list.Count] = "one";
    list.Entries[++list.Count] = "two";
    EXPECT_TRUE(list.IsFull());
    EXPECT_EQ("two", list.Entries[2]);
}

TEST(LargeBlocks, HoldEveryByteAsTheyGrowPastTheirOwnMapping)
{
    // Blocks above the threshold are mapped on their own: every byte of one, up to the
    // last, must be there, and a block moved to a larger one must keep its contents.
    LargeVector<uint32_t> words;
    const size_t count = LargeBlockBytes / sizeof(uint32_t) * 3 + 7;  // not a whole number of steps
    for (size_t i = 0; i < count; ++i)
        words.push_back(static_cast<uint32_t>(i * 2654435761u));
    ASSERT_EQ(count, words.size());
    for (size_t i = 0; i < count; i += 4099)
        ASSERT_EQ(static_cast<uint32_t>(i * 2654435761u), words[i]) << i;
    EXPECT_EQ(static_cast<uint32_t>((count - 1) * 2654435761u), words.back());

    LargeText text(LargeBlockBytes * 2 + 1, 'x');
    text.back() = 'y';
    text.append(LargeBlockBytes, 'z');
    EXPECT_EQ('x', text[LargeBlockBytes]);
    EXPECT_EQ('y', text[LargeBlockBytes * 2]);
    EXPECT_EQ('z', text.back());
    words.clear();
    words.shrink_to_fit();
    EXPECT_TRUE(words.empty());
}

TEST(HashText, IsFnv1aFolded)
{
    // FNV-1a of "" is its offset basis, of "a" a published test vector.
    constexpr uint64_t Empty = 0xCBF29CE484222325ull;
    constexpr uint64_t A = 0xAF63DC4C8601EC8Cull;
    EXPECT_EQ(static_cast<size_t>(Empty ^ (Empty >> 29)), HashText(""));
    EXPECT_EQ(static_cast<size_t>(A ^ (A >> 29)), HashText("a"));
    EXPECT_NE(HashText("LD A,B"), HashText("LD B,A"));
}

}  // namespace
