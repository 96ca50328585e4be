#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "expressions.h"
#include "symbols.h"

namespace {

struct ExpressionCase {
    std::string Text;
    std::vector<std::pair<std::string, int32_t>> Labels;
    int32_t LocationCounter;
    int32_t Expected;
};

const ExpressionCase ExpressionCases[] = {
    // Numbers are hexadecimal; "$" and "#" in front are zero digits.
    {"10", {}, 0, 0x10},
    {"0FFH", {}, 0, 0xFF},
    {"$FF", {}, 0, 0xFF},
    {"#10", {}, 0, 0x10},
    {"%1010", {}, 0, 10},
    {"%12", {}, 0, 4},
    {"", {}, 0, 0},
    // A trailing B is a digit, and only the last four digits count.
    {"1B", {}, 0, 0x1B},
    {"0B", {}, 0, 0x0B},
    {"1010B", {}, 0, 0x010B},
    {"12345", {}, 0, 0x2345},
    {"123456789ABCDEF", {}, 0, 0xCDEF},
    // The H suffix is checked before the % prefix.
    {"%101H", {}, 0, 0x0101},
    // Binary counts every digit at its place, the last sixteen places only.
    {"%11111111111111111", {}, 0, 0xFFFF},
    {"%1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", {}, 0, 65521},
    // Trailing "#" is dropped from the term.
    {"10#", {}, 0, 0x10},
    // Characters outside the digits count by the digit table and never stop the reading.
    {"1 ", {}, 0, 0x10},
    {"?0", {}, 0, 0x80},
    {":@", {}, 0, 0x39},
    {"1a", {}, 0, 0x10},
    {"1\xC1", {}, 0, 0x10},
    {"START", {}, 0, 0x0A00},
    {"CAFE", {}, 0, 0xCAFE},
    // One offset digit after the last operator; the result is not reduced.
    {"FFFF+1", {}, 0, 0x10000},
    {"A+B+C", {}, 0, 0xA17},
    {"+5", {}, 0, 5},
    {"5-", {}, 0, 5},
    {"1,2", {}, 0, 1},
    {",5", {}, 0, 0},
    // Negation is 256 minus the whole expression.
    {"-5", {}, 0, 0xFB},
    {"-$10", {}, 0, 0xF0},
    {"-0", {}, 0, 0x100},
    {"-", {}, 0, 0},
    {"-5+3", {}, 0, 248},
    {"-5-3", {}, 0, 254},
    {"-,5", {}, 0, 0},
    // "$" is the location counter, unreduced.
    {"$", {}, 0x8000, 0x8000},
    {"$+3", {}, 0x8000, 0x8003},
    {"$-2", {}, 0x8000, 0x7FFE},
    {"$H", {}, 0x8000, 0x8000},
    {"$", {}, 0x12345, 0x12345},
    {"-$", {}, 0x8000, 256 - 0x8000},
    // Labels.
    {"START", {{"START", 0x8000}}, 0, 0x8000},
    {"START+2", {{"START", 0x8000}}, 0, 0x8002},
    {"START-1", {{"START", 0x8000}}, 0, 0x7FFF},
    {"START+10", {{"START", 0x8000}}, 0, 0x8001},
    {"START+A", {{"START", 0x8000}}, 0, 0x800A},
    {"START+X", {{"START", 0x8000}}, 0, 0x8000},
    {"START#", {{"START", 0x8000}}, 0, 0x8000},
    {"START##+1", {{"START", 0x8000}}, 0, 0x8001},
    {"START,7", {{"START", 0x8000}}, 0, 0x8000},
    {"5+START", {{"START", 0x8000}}, 0, 5},
    {"START ", {{"START", 0x8000}}, 0, 0xA000},
    {"START", {{"START", -7}}, 0, -7},
    // A negated label is 255 minus its value, without the offset.
    {"-START", {{"START", 0x10}}, 0, 239},
    {"-START+3", {{"START", 0x10}}, 0, 239},
    {"-START", {{"START", 0x8000}}, 0, 255 - 0x8000},
    // A label takes precedence over the number with the same text.
    {"10", {{"10", 0x1234}}, 0, 0x1234},
    {"10H", {{"10", 0x1234}}, 0, 0x10},
    {"A+B+C", {{"A+B", 0x100}}, 0, 0x10C},
    {"$", {{"$", 0x55}}, 0x8000, 0x55},
    // 32-bit values wrap around.
    {"BIG+1", {{"BIG", INT32_MAX}}, 0, INT32_MIN},
    {"-BIG", {{"BIG", INT32_MIN}}, 0, static_cast<int32_t>(255u + 0x80000000u)},
};

}  // namespace

TEST(ExpressionsTest, EvaluatesEveryCaseByTheRules)
{
    auto state = std::make_unique<RunState>();
    state->Pass = 1;
    for (const ExpressionCase& test : ExpressionCases) {
        state->Labels = LabelTable{};
        for (const auto& [name, value] : test.Labels)
            DefineLabel(*state, name, value);
        state->LocationCounter = test.LocationCounter;
        EXPECT_EQ(test.Expected, EvaluateExpression(*state, test.Text)) << "text \"" << test.Text << "\"";
        EXPECT_EQ(0, state->WarningList.Count);
        EXPECT_EQ(0, state->ErrorList.Count);
    }
}

TEST(ExpressionsTest, HexDigitValueFollowsTheDigitTable)
{
    const std::pair<std::string, int32_t> cases[] = {
        {"0", 0},  {"9", 9},  {"A", 10}, {"F", 15}, {"FZ", 15},  {":", 3},   {"@", 9},
        {"/", 0},  {"G", 0},  {"Z", 0},  {"a", 0},  {"f", 0},    {" ", 0},   {"$", 0},
        {"#", 0},  {"%", 0},  {"+", 0},  {"-", 0},  {"\xFF", 0}, {"\x80", 0}, {"", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, HexDigitValue(text)) << "text \"" << text << "\"";
}

TEST(ExpressionsTest, DigitReadersWorkModulo65536)
{
    RunState state;
    state.LocationCounter = 0x12345;
    EXPECT_EQ(0x12345, ParseHex(state, "$"));
    EXPECT_EQ(0, ParseHex(state, "$$"));
    EXPECT_EQ(0, ParseHex(state, ""));
    EXPECT_EQ(0xFFFF, ParseHex(state, "FFFFF"));
    EXPECT_EQ(0xF000, ParseHex(state, "FG00"));

    EXPECT_EQ(0, ParseBinary(""));
    EXPECT_EQ(2, ParseBinary("10"));
    EXPECT_EQ(30, ParseBinary("F0"));
    EXPECT_EQ(0, ParseBinary("10000000000000000"));
    EXPECT_EQ(0x8000, ParseBinary("1000000000000000"));
    EXPECT_EQ(65521, ParseBinary(std::string(1000, 'F')));
}
