// The label index (hash slots over the entries) against the plain search of the names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "symbols.h"

namespace {

std::string Name(int number)
{
    std::string name = "N";
    name += std::to_string(number);
    return name;
}

// The entry of name by the ordered search of entries 1..Count.
int SearchedEntry(RunState& state, const std::string& name)
{
    state.UseReferencePaths = true;
    int entry = FindLabel(state, name);
    state.UseReferencePaths = false;
    return entry;
}

}  // namespace

TEST(LabelIndex, FindsWhatTheOrderedSearchFindsAsTheSlotsGrow)
{
    auto state = std::make_unique<RunState>();
    state->Pass = 1;
    // Past the first slot count and across every doubling, up to the table's capacity.
    for (int i = 1; i <= 65535; ++i) {
        DefineEquate(*state, Name(i), "1");
        if (i % 4093 == 0 || i == 65535) {
            for (int j : {1, i / 2, i - 1, i})
                ASSERT_EQ(j, FindLabel(*state, Name(j))) << "after " << i;
            ASSERT_EQ(0, FindLabel(*state, Name(i + 1)));
        }
    }
    for (const char* name : {"", "N0", "N65536", "n1", "N1 ", "N01"})
        EXPECT_EQ(SearchedEntry(*state, name), FindLabel(*state, name)) << name;
}

TEST(LabelIndex, ForgetsTheEntriesOfAnEmptiedTable)
{
    auto state = std::make_unique<RunState>();
    state->Pass = 1;
    for (int i = 1; i <= 5000; ++i)
        DefineEquate(*state, Name(i), "1");
    // Emptied without its slots, as a caller may do: the old names are not found, and
    // the new entries, however many, are.
    state->Labels.Count = 0;
    EXPECT_EQ(0, FindLabel(*state, Name(1)));
    for (int i = 1; i <= 20000; ++i)
        DefineEquate(*state, Name(20000 + i), "2");
    EXPECT_EQ(0, FindLabel(*state, Name(5000)));
    EXPECT_EQ(1, FindLabel(*state, Name(20001)));
    EXPECT_EQ(20000, FindLabel(*state, Name(40000)));
    EXPECT_EQ(0, state->WarningList.Count);
}
