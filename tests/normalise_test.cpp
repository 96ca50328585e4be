#include "normalise.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Field(const std::string& label)
{
    return label + std::string(LabelFieldWidth - label.size(), ' ');
}

struct Case {
    std::string Raw;
    std::string Label;      // as it stands in the label field, without its padding
    std::string Statement;  // from column 41 on
};

// No plain label is known before any of these lines.
TEST(NormaliseLine, GivesTheFixedColumnForm)
{
    const std::vector<Case> cases = {
        // Labels, spaces and case.
        {"START:  LD A,1", "START", "LD A,1"},
        {"\tld\ta , ( ix + 5 )", "", "LD A ,(IX + 5 )"},
        {"LD   (HL) ,  A", "", "LD (HL),A"},
        {"  start: nop", "START", "NOP"},
        {"A: B: LD A,1", "A", "B LD A,1"},
        {"LOOP :", "LOOP", ""},
        {".LOOP:", ".LOOP", ""},
        {"  .X: NOP", ".X", "NOP"},
        {"NOP:", "NOP", ""},
        {"123456789012345678901234567890123456789012345: RET", "1234567890123456789012345678901234567890",
         "RET"},
        // Comments and the code-26 cut, also inside quotes.
        {"        LD A,1   ; time: 5", "", "LD A,1"},
        {"; Author: X", "", ""},
        {"\x1aLD A,1", "", ""},
        {"DEFM \"a;b\"", "", "DEFM \"a"},
        {"DEFM \"a\x1a b\"", "", "DEFM \"a"},
        {"", "", ""},
        {"      \t  ", "", ""},
        // Double-quoted stretches keep case and spaces, but never a colon.
        {"DEFM \"Hello,  World\"  ; greeting", "", "DEFM \"Hello,  World\""},
        {"defm \"a\tb\"", "", "DEFM \"a b\""},
        {"DEFM \"A:B\"", "", "DEFM \"AB\""},
        {"defm \"a\"  ,  \"b\" ,c", "", "DEFM \"a\" ,\"b\" ,C"},
        // One-character literals, also inside quotes and before their semicolon is seen.
        {"LD A,'A'", "", "LD A,41"},
        {"CP 'a' ; test", "", "CP 61"},
        {"LD A,(IX+'0')", "", "LD A,(IX+30)"},
        {"DEFB ':'", "", "DEFB 3A"},
        {"CP ';'", "", "CP 3B"},
        {"LD A,' '", "", "LD A,20"},
        {"LD A,'''", "", "LD A,27"},
        {"LD A,'\t'", "", "LD A,09"},
        {"LD A,'\xe9'", "", "LD A,E9"},
        {"DEFM \"x'a'y\"", "", "DEFM \"x61y\""},
        {"cp '\"'+b", "", "CP 22+B"},  // the literal quote opens no quoted stretch
        {"DEFB 'a','b'", "", "DEFB 61,62"},
        // An apostrophe that is no literal opens no quoted stretch.
        {"defm 'ab  cd'", "", "DEFM 'AB CD'"},
        {"defm 'x:y'", "DEFM 'X", "Y'"},
        // The label-field form of INCLUDE with a drive prefix.
        {"INCLUDE C:\\X.ASM", "INCLUDE C", "\\X.ASM"},
        {"include \"Lib.asm\"", "", "INCLUDE \"Lib.asm\""},
        // Directives consumed here and the register jumps.
        {"end", "", ""},
        {"CSEG", "", ""},
        {"  dseg  ", "", ""},
        {"END X", "", "END X"},
        {"ENDC", "", "ENDC"},
        {"Z80", "", "Z80"},
        {"jp ix", "", "JP (IX)"},
        {"jp (ix)", "", "JP (IX)"},
        {"JP  HL ; jump", "", "JP (HL)"},
        {"jp iy", "", "JP (IY)"},
        {"JP (HL)", "", "JP (HL)"},
        {"JP HL,1", "", "JP HL,1"},
        {"GO: title \"x\"", "GO", ""},
    };
    auto state = std::make_unique<RunState>();
    for (const Case& c : cases) {
        state->LastGlobalLabel.clear();
        EXPECT_EQ(Field(c.Label) + c.Statement, NormaliseLine(*state, c.Raw)) << "raw line: " << c.Raw;
    }
}

TEST(NormaliseLine, QualifiesDottedLabelsByTheLastPlainLabel)
{
    auto state = std::make_unique<RunState>();
    EXPECT_EQ(Field("MAIN"), NormaliseLine(*state, "main:"));
    EXPECT_EQ("MAIN", state->LastGlobalLabel);
    EXPECT_EQ(Field("MAIN.LOOP") + "DJNZ MAIN.LOOP", NormaliseLine(*state, ".LOOP: DJNZ MAIN.LOOP"));
    EXPECT_EQ("MAIN", state->LastGlobalLabel);

    // A comment with a colon changes nothing.
    NormaliseLine(*state, "; Author: X");
    EXPECT_EQ("MAIN", state->LastGlobalLabel);

    // The plain label is kept as it stood at the colon, spaces included.
    EXPECT_EQ(Field("NEXT"), NormaliseLine(*state, "   NEXT :"));
    EXPECT_EQ(" NEXT ", state->LastGlobalLabel);
    EXPECT_EQ(Field("NEXT .A") + "NOP", NormaliseLine(*state, ".a: nop"));

    // An indented dotted label is a plain label.
    EXPECT_EQ(Field(".X") + "NOP", NormaliseLine(*state, "  .X: NOP"));
    EXPECT_EQ(" .X", state->LastGlobalLabel);
    EXPECT_EQ(Field(".X.Y"), NormaliseLine(*state, ".Y:"));

    // The qualified name is cut to the field like any label.
    NormaliseLine(*state, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123:");
    EXPECT_EQ(Field("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123.456789012"), NormaliseLine(*state, ".4567890123456:"));
}

TEST(NormaliseLine, ProcessorDirectivesSetTheCpuName)
{
    struct CpuCase {
        std::string Raw;
        std::string Cpu;
    };
    const std::vector<CpuCase> cases = {
        {".s2650", "S2650"}, {".6502", "6502"}, {".6510", "6502"}, {".65xx", "6502"}, {".z80", "Z80"},
    };
    auto state = std::make_unique<RunState>();
    EXPECT_EQ("Z80", state->CpuName);
    for (const CpuCase& c : cases) {
        EXPECT_EQ(Field(""), NormaliseLine(*state, c.Raw)) << c.Raw;
        EXPECT_EQ(c.Cpu, state->CpuName) << c.Raw;
    }
    EXPECT_EQ(Field("") + ".6800", NormaliseLine(*state, ".6800"));
    EXPECT_EQ("Z80", state->CpuName);
}

TEST(NormaliseLine, TitleSetsTheProgramName)
{
    struct TitleCase {
        std::string Raw;
        std::string Name;
    };
    const std::vector<TitleCase> cases = {
        {"TITLE \"GAME\"", "GAME\""},
        {"TITLE \"GAME.BIN\"", "GAME"},
        {"TITLE GAME.BIN", "AME"},
        {"title \"Game.v2.bin\"", "Game"},
        {"TITLE   \"A\"", "A\""},
        {"TITLE .X.Y", "X.Y"},
        {"TITLE \".BIN\"", ""},
        {"TITLE", ""},
        {"TITLEGAME", "AME"},
    };
    for (const TitleCase& c : cases) {
        auto state = std::make_unique<RunState>();
        EXPECT_EQ("QUILLO", state->ProgramName);
        EXPECT_EQ(Field(""), NormaliseLine(*state, c.Raw)) << c.Raw;
        EXPECT_EQ(c.Name, state->ProgramName) << c.Raw;
    }

    // The last TITLE read wins.
    auto state = std::make_unique<RunState>();
    NormaliseLine(*state, "TITLE \"ONE.BIN\"");
    NormaliseLine(*state, "TITLE \"TWO.BIN\"");
    EXPECT_EQ("TWO", state->ProgramName);
}

TEST(SetProgramName, DropsTheFirstCharacterAndEndsBeforeTheFirstDot)
{
    auto state = std::make_unique<RunState>();
    SetProgramName(*state, "  \"DEMO.KQT\"");
    EXPECT_EQ("DEMO", state->ProgramName);
    SetProgramName(*state, "XY");
    EXPECT_EQ("Y", state->ProgramName);
    SetProgramName(*state, "   ");
    EXPECT_EQ("", state->ProgramName);
}

}  // namespace
