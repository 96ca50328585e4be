/*
 * Defines labels, equates and structures in a fresh RunState, then reads the tables, the message
 * lists and expression results to see what was kept. Entries are numbered from 1, so FindLabel
 * returns 0 for a missing name. The fixture sets pass 1 because definitions have no effect in the
 * other passes tried here. Tests set LineIndex before a definition because that number opens any
 * warning or error it raises.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expressions.h"
#include "symbols.h"

namespace {

// The label field of a normalised line: the name padded with blanks to 40 characters.
std::string Field(const std::string& name)
{
    std::string field = name;
    field.resize(40, ' ');
    return field;
}

std::string Numbered(const char* stem, int number)
{
    std::string name = stem;
    name += std::to_string(number);
    return name;
}

class SymbolsTest : public ::testing::Test {
protected:
    void SetUp() override { state->Pass = 1; }

    int32_t ValueOf(const std::string& name)
    {
        int entry = FindLabel(*state, name);
        EXPECT_NE(0, entry) << name;
        // EXPECT_NE lets the test go on, so a missing label yields -1 instead of the content of
        // entry 0.
        return entry == 0 ? -1 : state->Labels.Values[entry];
    }

    std::unique_ptr<RunState> state = std::make_unique<RunState>();
};

}  // namespace

TEST_F(SymbolsTest, DuplicateLabelKeepsItsPlaceTakesTheNewValueAndWarns)
{
    state->LineIndex = 3;
    DefineLabel(*state, Field("START"), 0x8000);
    state->LineIndex = 4;
    DefineLabel(*state, Field("NEXT"), 0x8003);
    state->LineIndex = 9;
    DefineLabel(*state, Field("START"), 0x8010);

    EXPECT_EQ(2, state->Labels.Count);
    EXPECT_EQ("START", state->Labels.Names[1]);
    EXPECT_EQ(0x8010, state->Labels.Values[1]);
    EXPECT_EQ("NEXT", state->Labels.Names[2]);
    EXPECT_EQ(1, FindLabel(*state, "START"));
    EXPECT_EQ(2, FindLabel(*state, "NEXT"));
    // Lookup is exact: case counts, and so does a trailing blank, which the definition had removed
    // from the padded field.
    EXPECT_EQ(0, FindLabel(*state, "start"));
    EXPECT_EQ(0, FindLabel(*state, "START "));
    ASSERT_EQ(1, state->WarningList.Count);
    EXPECT_EQ("9 Duplicate Label", state->WarningList.Entries[1]);
    EXPECT_EQ(0, state->ErrorList.Count);
}

TEST_F(SymbolsTest, LabelFieldRules)
{
    DefineLabel(*state, Field(""), 0x1000);
    DefineLabel(*state, Field("DEFB 1,2"), 0x1000);
    DefineLabel(*state, Field("DEFB"), 0x1000);
    EXPECT_EQ(0, state->Labels.Count);

    // Only the whole word DEFB is refused, so DEFBX is a label. Trailing hashes are all dropped,
    // LOOP## giving LOOP, and a lone # leaves no name: five calls make four entries.
    DefineLabel(*state, Field("DEFBX"), 0x1001);
    DefineLabel(*state, Field("NAME#"), 0x1002);
    DefineLabel(*state, Field("LOOP##"), 0x1003);
    DefineLabel(*state, Field("#"), 0x1004);
    DefineLabel(*state, "SHORT", 0x1005);

    ASSERT_EQ(4, state->Labels.Count);
    EXPECT_EQ("DEFBX", state->Labels.Names[1]);
    EXPECT_EQ("NAME", state->Labels.Names[2]);
    EXPECT_EQ("LOOP", state->Labels.Names[3]);
    EXPECT_EQ("SHORT", state->Labels.Names[4]);
    EXPECT_EQ(0x1002, EvaluateExpression(*state, "NAME"));
    EXPECT_EQ(0x1002, EvaluateExpression(*state, "NAME#"));
    EXPECT_EQ(0x1004, EvaluateExpression(*state, "LOOP#+1"));
    EXPECT_EQ(0, state->WarningList.Count);
}

TEST_F(SymbolsTest, EquateFindsItsOwnNewEntryWithZero)
{
    // The entry is made with value 0 before its expression is evaluated, so X+1 gives 1 rather
    // than reading X as a number.
    DefineEquate(*state, "X", "X+1");
    EXPECT_EQ(1, ValueOf("X"));
    EXPECT_EQ(0, state->WarningList.Count);

    state->LineIndex = 7;
    DefineEquate(*state, "Y   ", "5");
    // A redefinition still sees the old value, 5+1 = 6. The blanks after the first Y were dropped,
    // so both calls meet in one entry.
    DefineEquate(*state, "Y", "Y+1");
    EXPECT_EQ(6, ValueOf("Y"));
    EXPECT_EQ(2, state->Labels.Count);
    ASSERT_EQ(1, state->WarningList.Count);
    EXPECT_EQ("7 Duplicate Label", state->WarningList.Entries[1]);
}

TEST_F(SymbolsTest, EquateReplacesAFieldLabelAndKeepsATrailingHash)
{
    state->LineIndex = 2;
    DefineLabel(*state, Field("X"), 0x8000);
    state->LineIndex = 5;
    // The minus works within 8 bits, so -1 is stored as FFH, not FFFFH.
    DefineEquate(*state, "X ", "-1");
    EXPECT_EQ(0xFF, ValueOf("X"));
    ASSERT_EQ(1, state->WarningList.Count);
    EXPECT_EQ("5 Duplicate Label", state->WarningList.Entries[1]);

    // The entry NAME# cannot be reached: expressions look up NAME and read it as 0A0EH.
    DefineEquate(*state, "NAME#", "5");
    EXPECT_EQ(5, ValueOf("NAME#"));
    EXPECT_EQ(0, FindLabel(*state, "NAME"));
    EXPECT_EQ(0x0A0E, EvaluateExpression(*state, "NAME#"));

    DefineEquate(*state, "   ", "5");
    EXPECT_EQ(2, state->Labels.Count);
}

TEST_F(SymbolsTest, ForwardReferenceIsReadAsANumberAndKeptInPassTwo)
{
    // LATER is still undefined, so its letters are read as hexadecimal digits, with 0 for those
    // that are none: 0A0E0H, plus 1 is A0E1H.
    DefineEquate(*state, "COUNT", "LATER+1");
    DefineLabel(*state, Field("LATER"), 0x9000);
    EXPECT_EQ(0xA0E1, ValueOf("COUNT"));

    state->Pass = 2;
    // Pass 2 leaves COUNT alone although LATER+1 would now give 9001H.
    DefineEquate(*state, "COUNT", "LATER+1");
    EXPECT_EQ(0xA0E1, ValueOf("COUNT"));
    EXPECT_EQ(0x9001, EvaluateExpression(*state, "LATER+1"));
}

TEST_F(SymbolsTest, OnlyPassOneDefines)
{
    DefineLabel(*state, Field("KEEP"), 0x1234);
    for (int pass : {0, 2}) {
        state->Pass = pass;
        DefineLabel(*state, Field("KEEP"), 0x9999);
        DefineLabel(*state, Field("NEW"), 0x9999);
        DefineEquate(*state, "KEEP", "9999");
        DefineEquate(*state, "OTHER", "1");
        DefineStructure(*state, "REC");
    }
    EXPECT_EQ(1, state->Labels.Count);
    EXPECT_EQ(0x1234, ValueOf("KEEP"));
    EXPECT_EQ(0, state->StructureTable.Count);
    EXPECT_EQ(0, state->WarningList.Count);
}

TEST_F(SymbolsTest, DuplicateStructureWarnsAndAddsNothing)
{
    state->LineIndex = 4;
    DefineStructure(*state, "REC");
    // Unlike an equate's name, a structure's name keeps its trailing blank, so this is a second
    // entry and no duplicate.
    DefineStructure(*state, "REC ");
    state->LineIndex = 8;
    DefineStructure(*state, "REC");

    ASSERT_EQ(2, state->StructureTable.Count);
    EXPECT_EQ("REC", state->StructureTable.Entries[1]);
    EXPECT_EQ("REC ", state->StructureTable.Entries[2]);
    ASSERT_EQ(1, state->WarningList.Count);
    EXPECT_EQ("8 Duplicate Structure", state->WarningList.Entries[1]);
    EXPECT_EQ(0, state->Labels.Count);
}

TEST_F(SymbolsTest, EmptiedLabelTableForgetsItsNames)
{
    DefineLabel(*state, Field("A"), 1);
    DefineLabel(*state, Field("B"), 2);
    // Resetting Count alone must empty the table: old names may no longer be found, and B defined
    // again takes entry 1 without a duplicate warning.
    state->Labels.Count = 0;
    EXPECT_EQ(0, FindLabel(*state, "A"));
    EXPECT_EQ(0, FindLabel(*state, "B"));

    DefineLabel(*state, Field("B"), 3);
    EXPECT_EQ(1, FindLabel(*state, "B"));
    EXPECT_EQ(0, FindLabel(*state, "A"));
    EXPECT_EQ(3, ValueOf("B"));
    EXPECT_EQ(0, state->WarningList.Count);
}

TEST_F(SymbolsTest, LabelTableHolds65535LabelsAndReportsTheOverflowOnce)
{
    for (int i = 1; i <= 65535; ++i)
        DefineLabel(*state, Numbered("L", i), i);
    EXPECT_EQ(65535, state->Labels.Count);
    EXPECT_EQ(0, state->ErrorList.Count);

    // The table is exactly full. LAST raises the error and LATE is dropped silently, but L65535
    // already has an entry, so it still takes its new value and warns.
    state->LineIndex = 70000;
    DefineLabel(*state, Field("LAST"), 1);
    state->LineIndex = 70001;
    DefineEquate(*state, "LATE", "1");
    DefineLabel(*state, Field("L65535"), 7);

    EXPECT_EQ(65535, state->Labels.Count);
    EXPECT_EQ(0, FindLabel(*state, "LAST"));
    EXPECT_EQ(0, FindLabel(*state, "LATE"));
    EXPECT_EQ(1, ValueOf("L1"));
    EXPECT_EQ(7, ValueOf("L65535"));
    ASSERT_EQ(1, state->ErrorList.Count);
    // Errors pad the line number to 8 columns, here 5 digits and 3 blanks; warnings put a single
    // blank after it.
    EXPECT_EQ("70000   Too Many Labels", state->ErrorList.Entries[1]);
    ASSERT_EQ(1, state->WarningList.Count);
    EXPECT_EQ("70001 Duplicate Label", state->WarningList.Entries[1]);
}

TEST_F(SymbolsTest, StructureTableHolds1023NamesAndReportsTheOverflowOnce)
{
    for (int i = 1; i <= 1023; ++i)
        DefineStructure(*state, Numbered("S", i));
    EXPECT_EQ(0, state->ErrorList.Count);

    // As with labels, only the first name too many is reported, and a duplicate is still
    // recognised in a full table.
    state->LineIndex = 12;
    DefineStructure(*state, "MORE");
    DefineStructure(*state, "EVEN MORE");
    DefineStructure(*state, "S1023");

    EXPECT_EQ(1023, state->StructureTable.Count);
    EXPECT_EQ("S1023", state->StructureTable.Entries[1023]);
    ASSERT_EQ(1, state->ErrorList.Count);
    EXPECT_EQ("12      Too Many Structures", state->ErrorList.Entries[1]);
    ASSERT_EQ(1, state->WarningList.Count);
    EXPECT_EQ("12 Duplicate Structure", state->WarningList.Entries[1]);
}
