/*
 * Checks EditDistanceFrom against known distances and against a plain table computation. Fixed
 * pairs come first; then random words go through both methods, which must agree. The end of the
 * second test pins the limit LongestName, past which a name is no longer measurable.
 */
#include "edit_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The textbook table, one row at a time: the judge of the bit-parallel form.
size_t TableDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs the previous row's value
            // as its diagonal.
            size_t above = row[j];
            // The cheapest of deletion, insertion and replacement or match. For JMP against JP the
            // row goes from 0 1 2 to 1 0 1, 2 1 1 and 3 2 1: distance 1.
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

TEST(EditDistanceTest, WorkedPairs)
{
    struct Case {
        std::string_view Name, Candidate;
        size_t Distance;
    };
    const Case cases[] = {
        {"CLAER", "CLEAR", 2}, {"LOOPP", "LOOP", 1}, {"kitten", "sitting", 3}, {"", "ABC", 3},
        {"ABC", "", 3},        {"LD", "LD", 0},      {"LDIR", "LDDR", 1},      {"JMP", "JP", 1},
        {"DJNZ", "JR", 3},     {"\xff\x80", "\x80\xff", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditDistanceFrom(c.Name).To(c.Candidate), c.Distance) << c.Name << " -> " << c.Candidate;
}

TEST(EditDistanceTest, AgreesWithTheTableUpToTheLongestName)
{
    // The fixed seed gives the same words in each run, so a failure can be repeated.
    std::mt19937 random(17);
    auto word = [&random](size_t most) {
        std::string text(random() % (most + 1), ' ');
        for (char& c : text)
            c = "ABCDE_."[random() % 7];  // a small alphabet makes near words likely
        return text;
    };
    for (int round = 0; round < 5000; ++round) {
        const size_t most = round % 10 == 0 ? EditDistanceFrom::LongestName : 12;
        std::string name = word(most);
        // Only the name is bound by LongestName; in every tenth round the candidate may be up to
        // eight characters longer than that.
        std::string candidate = word(most + 8);
        ASSERT_EQ(EditDistanceFrom(name).To(candidate), TableDistance(name, candidate)) << name << " -> " << candidate;
    }
    const std::string longest(EditDistanceFrom::LongestName, 'A');
    EXPECT_TRUE(EditDistanceFrom(longest).Measurable());
    EXPECT_EQ(EditDistanceFrom(longest).To(longest + "B"), 1u);
    EXPECT_FALSE(EditDistanceFrom(longest + "A").Measurable());
}

}  // namespace
