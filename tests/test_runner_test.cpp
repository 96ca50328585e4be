// quillo-test run as a program on sources written here. The expected registers, memory and
// flags are worked by hand from what each routine does, the T-states from the published Z80
// timings; the JUnit XML is read by xmllint and the coverage by genhtml.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reference_tools.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

CapturedRun QuilloTest(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    return RunCapturingIn(QUILLO_TEST_PROGRAM, arguments, folder / "");
}

// A source built test by test, which knows the line each part lands on.
struct SourceBuilder {
    std::string Text = "        ORG 8000\n";
    int Lines = 1;

    // Appends lines (each ended by "\n"); returns the number of the first.
    int Add(const std::string& lines)
    {
        int first = Lines + 1;
        Text += lines;
        for (char c : lines)
            Lines += c == '\n' ? 1 : 0;
        return first;
    }
};

// Instructions separated by "|", each on a line of its own.
std::string Code(const std::string& instructions)
{
    std::string lines;
    size_t start = 0;
    for (size_t bar = 0; bar != std::string::npos; start = bar + 1) {
        bar = instructions.find('|', start);
        lines += "        " + instructions.substr(start, bar - start) + "\n";
    }
    return lines;
}

// Each kind of check once holding and once not, one test each.
TEST(TestRunner, EachKindOfCheckPassesAndFails)
{
    struct Case {
        const char* Name;
        const char* Given;  // empty: no ;@given line
        const char* Code;
        const char* Holding;
        const char* Failing;
        const char* Message;
    };
    const Case cases[] = {
        {"register", "B=41", "LD A,B|INC A|RET", ";@expect A=42", ";@expect A=43", "A is 42H, expected 43H"},
        {"pair", "DE=0FFF", "LD HL,1|ADD HL,DE|RET", ";@expect HL=1000", ";@expect HL=0FFF",
         "HL is 1000H, expected 0FFFH"},
        {"shadow pair", "", "EXX|LD BC,4321|EXX|RET", ";@expect BC'=4321 BC=0", ";@expect BC'=1234",
         "BC' is 4321H, expected 1234H"},
        // R counts the instructions (NOP, RET) in its low seven bits; bit 7 stays.
        {"I and R", "I=12 R=7F", "NOP|RET", ";@expect I=12 R=01", ";@expect R=7F", "R is 01H, expected 7FH"},
        {"memory", "(9000)=1,2,3", "LD HL,9001|INC (HL)|RET", ";@expect (9000)=1,3,3", ";@expect (9000)=1,2,3",
         "(9000H) is 01H 03H 03H, expected 01H 02H 03H"},
        {"text", "", "LD HL,9000|LD (HL),'O'|INC HL|LD (HL),'K'|RET", ";@expect (9000)=\"OK\"",
         ";@expect (9000)=\"NO\"", "(9000H) is \"OK\", expected \"NO\""},
        // CP B with A = B = 5: Z and N set, the rest reset (bits 5 and 3 from B).
        {"flags", "A=5 B=5", "CP B|RET", ";@expect Z NC PO P", ";@expect NZ", "condition NZ does not hold: F is 42H"},
        // NOP 4 and RET 10.
        {"cycles", "", "NOP|RET", ";@cycles 14", ";@cycles 15", "took 14 T-states, expected 15"},
        {"cycles at most", "", "NOP|RET", ";@cycles <= 14", ";@cycles <= 13", "took 14 T-states, expected <= 13"},
        {"cycles at least", "", "NOP|RET", ";@cycles >=14", ";@cycles >= 15", "took 14 T-states, expected >= 15"},
    };
    SourceBuilder source;
    std::string expected;
    for (const Case& c : cases) {
        for (bool holding : {true, false}) {
            const std::string name = std::string(c.Name) + (holding ? " holds" : " fails");
            source.Add(";@test " + name + "\n" + (*c.Given ? ";@given " + std::string(c.Given) + "\n" : ""));
            const int check = source.Add(std::string(holding ? c.Holding : c.Failing) + "\n");
            source.Add(Code(c.Code));
            if (!holding)
                expected += "main.asm:" + std::to_string(check) + ": error: test \"" + name + "\" failed: " +
                            c.Message + "\n";
        }
    }
    // Every failed check of one test, each at its own line.
    source.Add(";@test several fail\n;@given A=1\n");
    const int first = source.Add(";@expect A=2\n");
    source.Add(";@expect A=1 C\n");
    const int third = source.Add(";@cycles 4\n" + Code("RET"));
    expected += "main.asm:" + std::to_string(first) + ": error: test \"several fail\" failed: A is 01H, expected 02H\n" +
                "main.asm:" + std::to_string(first + 1) +
                ": error: test \"several fail\" failed: condition C does not hold: F is 00H\n" + "main.asm:" +
                std::to_string(third) + ": error: test \"several fail\" failed: took 10 T-states, expected 4\n";

    TempFolder folder;
    folder.Write("main.asm", source.Text);
    CapturedRun run = QuilloTest(folder, {"main.asm"});
    EXPECT_EQ(1, run.Status);
    EXPECT_EQ(expected, run.Err);
    EXPECT_EQ("10 passed, 11 failed\n", run.Out);
}

// A loop that never returns stops at the limit, 10000000 T-states unless ;@limit sets another;
// a test that returns exactly at its limit passes.
TEST(TestRunner, RunawayTestsStopAtTheirLimit)
{
    TempFolder folder;
    folder.Write("main.asm",
                 "        ORG 8000\n"
                 ";@test runs away\n"
                 ";@limit 1000\n"
                 "LOOP:   JR LOOP\n"
                 ";@test runs away for long\n"
                 "LONG:   JR LONG\n"
                 ";@test returns at its limit\n"
                 ";@limit 14\n"
                 "        NOP\n"
                 "        RET\n"
                 ";@test misses its limit by one\n"
                 ";@limit 13\n"
                 "        NOP\n"
                 "        RET\n");
    CapturedRun run = QuilloTest(folder, {"main.asm"});
    EXPECT_EQ(1, run.Status);
    EXPECT_EQ("main.asm:2: error: test \"runs away\" failed: did not return within 1000 T-states\n"
              "main.asm:5: error: test \"runs away for long\" failed: did not return within 10000000 T-states\n"
              "main.asm:11: error: test \"misses its limit by one\" failed: did not return within 13 T-states\n",
              run.Err);
    EXPECT_EQ("1 passed, 3 failed\n", run.Out);
}

TEST(TestRunner, ExitStatus)
{
    const std::string twoTests = "        ORG 8000\n"
                                 ";@test adds one\n"
                                 ";@given A=1\n"
                                 ";@expect A=3\n"
                                 "        INC A\n"
                                 "        RET\n"
                                 ";@test adds two\n"
                                 ";@given A=1\n"
                                 ";@expect A=3\n"
                                 "        ADD A,2\n"
                                 "        RET\n";
    struct Case {
        const char* What;
        std::string Source;
        std::vector<std::string> Arguments;
        int Status;
        std::string Out;
        std::string ErrHolds;
    };
    const Case cases[] = {
        {"all pass", "        ORG 8000\n;@test t\n        RET\n", {"main.asm"}, 0, "1 passed, 0 failed\n", ""},
        {"one fails", twoTests, {"main.asm"}, 1, "1 passed, 1 failed\n", "main.asm:4: error: test \"adds one\""},
        {"-k chooses", twoTests, {"-k", "two", "main.asm"}, 0, "1 passed, 0 failed\n", ""},
        {"-k finds none", twoTests, {"-k", "three", "main.asm"}, 2, "", "no test whose name holds \"three\""},
        {"fatal error", "        ORG 8000\n;@test t\n        LDX A,5\n        RET\n", {"main.asm"}, 2, "",
         "main.asm:3:9: error: Syntax Error"},
        {"no test", "        ORG 8000\n        RET\n", {"main.asm"}, 2, "", "no test found"},
        {"no source", "", {"other.asm"}, 2, "", "quillo-test: other.asm: no such file"},
        {"no option", "", {"--junk", "main.asm"}, 2, "", "unknown option --junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder folder;
        folder.Write("main.asm", c.Source);
        CapturedRun run = QuilloTest(folder, c.Arguments);
        EXPECT_EQ(c.Status, run.Status) << run.Err;
        EXPECT_EQ(c.Out, run.Out);
        EXPECT_NE(std::string::npos, run.Err.find(c.ErrHolds)) << run.Err;
    }
}

// A directive that cannot be read fails its test, which is not run; outside a test it makes
// the run fail. A value the dialect reads other than it looks is a warning, and the test runs.
TEST(TestRunner, DirectivesThatCannotBeRead)
{
    struct Case {
        const char* Line;
        const char* Message;
    };
    const Case errors[] = {
        {";@given IXH=5", "IXH is no register a test sets or checks: A F B C D E H L I R, AF BC DE HL IX IY SP, "
                          "AF' BC' DE' HL'"},
        {";@given NZ", "NZ is a flag condition, which only ;@expect checks: set F instead"},
        {";@expect A", "A is neither a flag condition (Z NZ C NC PE PO M P) nor REGISTER=VALUE or (ADDRESS)=VALUE"},
        {";@expect A=", "A= has no value"},
        {";@expect (9000)", "(9000): write memory as (ADDRESS)=VALUE,VALUE,... or (ADDRESS)=\"TEXT\""},
        {";@expect (9000)=\"AB", "the text has no closing double quote"},
        {";@cycles about 5", ";@cycles takes N, <= N or >= N, with N in decimal"},
        {";@limit 0", ";@limit takes a number of T-states in decimal"},
        {";@expcet A=1", "unknown test directive ;@expcet (;@test, ;@given, ;@expect, ;@cycles, ;@limit)"},
    };
    SourceBuilder source;
    std::string expected;
    for (const Case& c : errors) {
        source.Add(";@test t\n");
        int line = source.Add(std::string(c.Line) + "\n" + Code("RET"));
        expected += "main.asm:" + std::to_string(line) + ": error: test \"t\" failed: " + c.Message + "\n";
    }
    const int unnamed = source.Add(";@test\n" + Code("RET"));
    expected += "main.asm:" + std::to_string(unnamed) + ": error: test \"\" failed: ;@test needs a name\n";
    const int noCode = source.Add(";@test last\n");
    expected += "main.asm:" + std::to_string(noCode) + ": error: test \"last\" failed: no line after it emits code\n";

    TempFolder folder;
    folder.Write("main.asm", source.Text);
    CapturedRun run = QuilloTest(folder, {"main.asm"});
    EXPECT_EQ(1, run.Status);
    EXPECT_EQ(expected, run.Err);
    EXPECT_EQ("0 passed, 11 failed\n", run.Out);

    // Outside a test: the tests pass, the run does not.
    folder.Write("main.asm",
                 "        ORG 8000\n"
                 ";@expect A=1\n"
                 ";@test t\n"
                 "        RET ;@expect A=1\n"
                 "BUFFER: DEFS 4\n"
                 ";@test warned\n"
                 ";@given HL=BUFER A=100 DE=BUFFER+10 BC=-1\n"
                 ";@expect HL=0FE0 A=0 DE=BUFFER+1 BC=0FF\n"
                 "        RET\n");
    run = QuilloTest(folder, {"main.asm"});
    EXPECT_EQ(1, run.Status);
    EXPECT_EQ("main.asm:2: error: ;@expect stands before any ;@test\n"
              "main.asm:4: error: test \"t\" failed: ;@expect stands after a statement: a test directive takes a line "
              "of its own\n"
              "main.asm:7: warning: test \"warned\": BUFER is not a defined label, so it is read as the number 0FE0H\n"
              "main.asm:7: warning: test \"warned\": 100 does not fit in A: 00H is used\n"
              "main.asm:7: warning: test \"warned\": BUFFER+10 is read as BUFFER+1: one hexadecimal digit follows '+'\n"
              "main.asm:7: warning: test \"warned\": -1 is read as 00FFH: '-' negates within 8 bits\n",
              run.Err);
    EXPECT_EQ("1 passed, 1 failed\n", run.Out);
}

// The image loads the code at its start address, one ORG block after the other: a test whose
// code the image does not load where it was assembled for cannot run there.
TEST(TestRunner, CodeRunsWhereTheImageLoadsIt)
{
    struct Case {
        const char* Source;
        const char* Err;
    };
    const Case cases[] = {
        {";@test no origin\n"
         "        NOP\n"
         "        RET\n",
         "main.asm:2: error: test \"no origin\" failed: its code is assembled for 0000H, but the image loads it at "
         "7AE9H\n"},
        {"        ORG 8000\n"
         "        JP MAIN\n"
         "        ORG 9000\n"
         ";@test moved\n"
         "MAIN:   RET\n",
         "main.asm:5: error: test \"moved\" failed: its code is assembled for 9000H, but the image loads it at "
         "8003H\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.Write("main.asm", c.Source);
        CapturedRun run = QuilloTest(folder, {"main.asm"});
        EXPECT_EQ(1, run.Status);
        EXPECT_EQ(c.Err, run.Err);
    }
}

// Relative INCBIN names are found from the programs' folder, or from --program-folder; the
// run writes nothing beside the source.
TEST(TestRunner, ProgramFolderFindsIncbinFiles)
{
    TempFolder folder;
    folder.Write("bin/data.bin", "XYZ");
    folder.Write("src/main.asm",
                 "        ORG 8000\n"
                 ";@test reads the data\n"
                 ";@expect A='X' (DATA)=\"XYZ\"\n"
                 "        LD A,(DATA)\n"
                 "        RET\n"
                 "DATA:   INCBIN \"data.bin\"\n");
    const std::string source = folder / "src";
    CapturedRun found = RunCapturingIn(QUILLO_TEST_PROGRAM, {"--program-folder", "../bin", "main.asm"}, source);
    EXPECT_EQ(0, found.Status) << found.Err;
    EXPECT_EQ("1 passed, 0 failed\n", found.Out);
    CapturedRun missing = RunCapturingIn(QUILLO_TEST_PROGRAM, {"main.asm"}, source);
    EXPECT_EQ(2, missing.Status);
    EXPECT_NE(std::string::npos, missing.Err.find("main.asm:6")) << missing.Err;
    CapturedRun noFolder = RunCapturingIn(QUILLO_TEST_PROGRAM, {"--program-folder", "../none", "main.asm"}, source);
    EXPECT_EQ(2, noFolder.Status);
    EXPECT_EQ("quillo-test: --program-folder ../none: no such folder\n", noFolder.Err);

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(source))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"main.asm"}, files);
}

// xmllint reads the JUnit XML: one testcase a test with its T-states (INC A 4, RET 10), the
// failure with its message, markup in a name escaped and a Latin-1 name turned into UTF-8.
TEST(TestRunner, JUnitReadByXmllint)
{
    RequireReference("xmllint", "the JUnit XML (package libxml2-utils)");
    TempFolder folder;
    folder.Write("main.asm",
                 "        ORG 8000\n"
                 ";@test adds <one> & \"more\"\n"
                 ";@given A=1\n"
                 ";@expect A=2\n"
                 "        INC A\n"
                 "        RET\n"
                 ";@test fails\n"
                 ";@expect A=1\n"
                 "        RET\n"
                 ";@test caf\xE9\n"
                 "        RET\n");
    CapturedRun run = QuilloTest(folder, {"--junit", "results.xml", "main.asm"});
    EXPECT_EQ(1, run.Status) << run.Err;
    EXPECT_EQ(0, RunShellIn("xmllint --noout results.xml", folder / "").Status);
    const struct {
        const char* Path;
        const char* Value;
    } queries[] = {
        {"count(//testsuite/testcase)", "3"},
        {"string(//testsuite/@tests)", "3"},
        {"string(//testsuite/@failures)", "1"},
        {"string(//testcase[1]/@name)", "adds <one> & \"more\""},
        {"string(//testcase[1]/properties/property[@name='cycles']/@value)", "14"},
        {"count(//testcase[1]/failure)", "0"},
        {"string(//testcase[2]/failure/@message)", "A is 00H, expected 01H"},
        {"string(//testcase[2]/failure)", "main.asm:8: A is 00H, expected 01H\n"},
        {"string(//testcase[2]/@line)", "7"},
        {"string(//testcase[3]/@name)", "caf\xC3\xA9"},
    };
    for (const auto& query : queries) {
        CapturedRun read = RunShellIn(std::string("xmllint --xpath \"") + query.Path + "\" results.xml", folder / "");
        EXPECT_EQ(0, read.Status) << query.Path << read.Err;
        EXPECT_EQ(std::string(query.Value) + "\n", read.Out) << query.Path;  // xmllint ends the value with a line end
    }
}

// Coverage by hand: each line that holds an instruction, with how often it ran, per file;
// genhtml reads the file and makes its pages.
TEST(TestRunner, LcovReadByGenhtml)
{
    RequireReference("genhtml", "the lcov coverage (package lcov)");
    TempFolder folder;
    folder.Write("lib.inc",
                 "ABS:    OR A\n"
                 "        RET P\n"
                 "        NEG\n"
                 "        RET\n");
    folder.Write("main.asm",
                 "        ORG 8000\n"
                 "        INCLUDE \"lib.inc\"\n"
                 ";@test positive\n"
                 ";@given A=1\n"
                 "        CALL ABS\n"
                 "        RET\n"
                 ";@test negative\n"
                 ";@given A=0FF\n"
                 ";@expect A=1\n"
                 "        CALL ABS\n"
                 "        RET\n"
                 "        NOP\n"
                 "        DEFB 0\n");
    CapturedRun run = QuilloTest(folder, {"--lcov", "coverage.info", "main.asm"});
    EXPECT_EQ(0, run.Status) << run.Err;
    const std::string main = (folder.Path() / "main.asm").lexically_normal().string();
    const std::string lib = (folder.Path() / "lib.inc").lexically_normal().string();
    EXPECT_EQ("TN:\nSF:" + main + "\nDA:5,1\nDA:6,1\nDA:10,1\nDA:11,1\nDA:12,0\nLF:5\nLH:4\nend_of_record\n"
              "TN:\nSF:" + lib + "\nDA:1,2\nDA:2,2\nDA:3,1\nDA:4,1\nLF:4\nLH:4\nend_of_record\n",
              ReadFileBytes(folder / "coverage.info"));
    CapturedRun html = RunShellIn("genhtml -q -o html coverage.info", folder / "");
    EXPECT_EQ(0, html.Status) << html.Out << html.Err;
    EXPECT_TRUE(fs::exists(folder.Path() / "html/index.html"));
}

// The example's tests, headless, as the README shows them.
TEST(TestRunner, ExampleRoutinesPass)
{
    TempFolder folder;
    CapturedRun run = QuilloTest(folder, {std::string(QUILLO_EXAMPLES) + "/routines.asm"});
    EXPECT_EQ(0, run.Status) << run.Err;
    EXPECT_EQ("", run.Err);
    EXPECT_EQ("5 passed, 0 failed\n", run.Out);
}

}  // namespace
