// The dialect table against what else names the dialect's words: the instruction table's
// rows, and the grammar that the editors highlight with.
#include "dialect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "instruction_table.h"
#include "test_support.h"

namespace {

using Words = std::set<std::string>;

// Rebuilds the mnemonics from the templates and compares both ways, so a word added to the table
// or to Mnemonics alone fails here.
TEST(Dialect, MnemonicsAreThoseOfTheInstructionTableButItsInternalRows)
{
    auto state = NewRunState();
    Words fromTable;
    for (int row = 1; row <= InstructionRowCount; ++row) {
        const std::string& form = state->Instructions.Templates[row];
        // A form without operands has no blank: find gives npos and substr keeps the whole text,
        // so NOP stays NOP while LD A,B gives LD.
        fromTable.insert(form.substr(0, form.find(' ')));
    }
    // "?" marks an opcode without an instruction; "CB" and "PREFIX" stand for prefix bytes.
    for (const char* internal : {"?", "CB", "PREFIX"})
        EXPECT_EQ(1u, fromTable.erase(internal)) << internal;
    EXPECT_EQ(fromTable, Words(Mnemonics.begin(), Mnemonics.end()));
    // The sets above hide order and duplicates, so the order is checked on Mnemonics itself; equal
    // neighbours still pass.
    EXPECT_TRUE(std::is_sorted(Mnemonics.begin(), Mnemonics.end()));
}

TEST(Dialect, WordsAreFoundByTheirLookups)
{
    EXPECT_EQ("DEFB", FindDirective("DB")->Meaning);
    EXPECT_EQ(DirectiveKind::Loading, FindDirective(".65XX")->Kind);
    EXPECT_EQ(nullptr, FindDirective("DEFL"));
    EXPECT_TRUE(IsMnemonic("DJNZ"));
    EXPECT_FALSE(IsMnemonic("CB"));
    EXPECT_EQ(RegisterKind::Half, FindRegister("IXH")->Kind);
    EXPECT_TRUE(IsCondition("PO"));
    EXPECT_FALSE(IsCondition("A"));
}

// The words of the grammar rule's alternatives: "(?i)\b(?:A|B|...)\b" and the like.
Words Alternatives(const nlohmann::json& rule)
{
    // A rule holds one expression in "match" or several in "patterns"; joined with "|", either
    // shape goes through the same scan.
    std::string match = rule.contains("match") ? rule.at("match").get<std::string>() : std::string();
    for (const auto& pattern : rule.value("patterns", nlohmann::json::array()))
        match.append("|").append(pattern.at("match").get<std::string>());
    Words words;
    // The apostrophe keeps a name such as AF' in one piece; "|" does not match and so separates
    // the words.
    static const std::regex Word(R"([.A-Z0-9']+)");
    // Only what stands between "(?:" and the group's closing parenthesis names words.
    for (size_t open = match.find("(?:"); open != std::string::npos; open = match.find("(?:", open + 1)) {
        // The first closing parenthesis ends the group, so groups must not nest: "(?:A(?:B)C)"
        // would lose the word C.
        const size_t close = match.find(')', open);
        std::string group = match.substr(open + 3, close - open - 3);
        // The iterators point into group, which must therefore be a named string that outlives
        // them.
        for (auto it = std::sregex_iterator(group.begin(), group.end(), Word); it != std::sregex_iterator(); ++it)
            words.insert(it->str());
    }
    return words;
}

TEST(Dialect, TheEditorsGrammarNamesEveryWordOfTheDialectAndNoOther)
{
    std::ifstream file(std::string(QUILLO_SOURCE_DIR) + "/editors/vscode/syntaxes/quillo-z80.tmLanguage.json");
    // parse would throw on an unreadable file; the assertion ends the test before that.
    ASSERT_TRUE(file);
    const nlohmann::json grammar = nlohmann::json::parse(file);
    const nlohmann::json& rules = grammar.at("repository");

    EXPECT_EQ(Alternatives(rules.at("mnemonic")), Words(Mnemonics.begin(), Mnemonics.end()));

    Words directives;
    // A leading dot is dropped because the grammar's group is expected to list the bare word:
    // .65XX is compared as 65XX.
    for (const DirectiveWord& directive : Directives)
        directives.insert(directive.Word[0] == '.' ? std::string(directive.Word.substr(1)) : std::string(directive.Word));
    EXPECT_EQ(Alternatives(rules.at("directive")), directives);

    Words names;
    for (const RegisterWord& name : Registers)
        names.insert(std::string(name.Name));
    names.insert(Conditions.begin(), Conditions.end());
    // Registers and conditions are compared as one set, so a word that is both may stand in either
    // grammar rule.
    Words highlighted = Alternatives(rules.at("register"));
    const Words conditions = Alternatives(rules.at("condition"));
    highlighted.insert(conditions.begin(), conditions.end());
    EXPECT_EQ(highlighted, names);
}

}  // namespace
