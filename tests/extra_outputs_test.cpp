// The outputs of quillo-run for other tools, judged by the tools themselves: objcopy and
// srec_cat read the Intel HEX, z80dasm the symbols, make the dependency rule. The listing's
// expected text is worked out by hand from its fixture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "extra_outputs.h"
#include "reference_tools.h"
#include "run_options.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

CapturedRun QuilloRun(const std::string& folder, const std::vector<std::string>& arguments)
{
    return RunCapturingIn(QUILLO_RUN_PROGRAM, arguments, folder);
}

// The code of a cassette image read by hand from its layout: the name ends at the first 00H
// after byte 134, the addresses follow, and the data field holds end - start bytes and one more.
std::string ImageCode(const std::string& image)
{
    size_t terminator = image.find('\0', 134);
    auto word = [&image](size_t at) {
        return (static_cast<uint8_t>(image.at(at)) << 8) | static_cast<uint8_t>(image.at(at + 1));
    };
    size_t size = static_cast<size_t>((word(terminator + 3) - word(terminator + 1)) & 0xFFFF);
    return image.substr(terminator + 5, size);
}


// "8000" for an address, as objdump and srec_info print it, in lower case and trimmed.
std::string ToolAddress(unsigned value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

void SetModified(const std::string& path, int secondsFromNow)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
}

}  // namespace

TEST(RunOptionsTest, ParsesEveryOptionAndRejectsWhatMakesNoSense)
{
    RunOptions options;
    std::string problem;
    ASSERT_TRUE(ParseRunOptions({"-w", "--bin", "a.bin", "--hex=a.hex", "--sym", "a.sym", "--lst", "a.lst",
                                 "--deps", "a.d", "--werror", "-Wno-byte-cut", "-Werror=offset-digits",
                                 "-Wno-error=name-as-number", "--program-folder", "bin", "game.asm"},
                                options, problem))
        << problem;
    EXPECT_EQ("game.asm", options.Source);
    EXPECT_TRUE(options.Warnings.Silent);
    EXPECT_TRUE(options.Warnings.AllErrors);
    EXPECT_EQ(std::set<std::string>{"byte-cut"}, options.Warnings.Disabled);
    EXPECT_EQ(std::set<std::string>{"offset-digits"}, options.Warnings.Errors);
    EXPECT_EQ(std::set<std::string>{"name-as-number"}, options.Warnings.NotErrors);
    EXPECT_EQ("bin", options.ProgramFolder);
    EXPECT_EQ("a.bin", options.BinFile);
    EXPECT_EQ("a.hex", options.HexFile);
    EXPECT_EQ("a.sym", options.SymFile);
    EXPECT_EQ("a.lst", options.ListingFile);
    EXPECT_EQ("a.d", options.DepsFile);
    EXPECT_TRUE(options.InspectImage.empty());

    ASSERT_TRUE(ParseRunOptions({"--inspect", "game.kqt", "--bin", "code.bin"}, options, problem)) << problem;
    EXPECT_EQ("game.kqt", options.InspectImage);
    EXPECT_EQ("", options.Source);
    ASSERT_TRUE(ParseRunOptions({"--", "-odd.asm"}, options, problem)) << problem;
    EXPECT_EQ("-odd.asm", options.Source);
    ASSERT_TRUE(ParseRunOptions({"--help"}, options, problem));
    EXPECT_TRUE(options.Help);

    struct Case {
        std::vector<std::string> Arguments;
        const char* Problem;
    };
    const Case wrong[] = {
        {{}, "give one source file"},
        {{"a.asm", "b.asm"}, "give one source file, not 2"},
        {{"--list", "a.asm"}, "unknown option --list"},
        {{"a.asm", "--bin"}, "--bin needs a file name"},
        {{"--hex=", "a.asm"}, "--hex needs a file name"},
        {{"--sym", "x", "--sym", "y", "a.asm"}, "--sym is given twice"},
        {{"--bin", "out", "--hex", "./out", "a.asm"}, "--bin and --hex name the same file: out"},
        {{"--lst", "a.asm", "a.asm"}, "--lst names the source itself: a.asm"},
        {{"--inspect", "a.kqt", "a.asm"}, "--inspect reads an image and assembles nothing: give no source with it"},
        {{"--inspect", "a.kqt", "--deps", "a.d"},
         "--inspect takes only --bin and --hex: an image holds no symbols, lines or files"},
        {{"-Wno-bytecut", "a.asm"}, "-Wno-bytecut: there is no warning class bytecut (quillo-run --help lists them)"},
        {{"-Werror=", "a.asm"}, "-Werror=: there is no warning class  (quillo-run --help lists them)"},
        {{"-Wall", "a.asm"}, "unknown option -Wall"},
        {{"a.asm", "--program-folder"}, "--program-folder needs a folder"},
    };
    for (const Case& c : wrong) {
        EXPECT_FALSE(ParseRunOptions(c.Arguments, options, problem)) << c.Problem;
        EXPECT_EQ(c.Problem, problem);
    }
}

TEST(RunOptionsTest, UsageShowsEveryOptionWithAnExample)
{
    const std::string usage = RunUsage();
    for (const char* option : {"--bin", "--hex", "--sym", "--lst", "--deps", "--inspect", "--program-folder", "-w",
                               "-Werror", "--werror", "-Wno-byte-cut", "-Werror=offset-digits", "-Wno-error=name-as-number"})
        EXPECT_NE(std::string::npos, usage.find(std::string("quillo-run ") + option + " ")) << option;
    EXPECT_NE(std::string::npos, usage.find("-w              show no warnings"));
    EXPECT_NE(std::string::npos, usage.find("--werror        the same as -Werror"));
    // Every class, with its summary.
    for (const WarningClass& entry : WarningClasses())
        EXPECT_NE(std::string::npos, usage.find(std::string(entry.Name))) << entry.Name;
}

// objcopy turns the HEX back into the binary, objdump reads its start address and srec_info
// the address range it loads, for every example.
TEST(ExtraOutputsTest, HexOfEveryExampleGivesBackTheBinary)
{
    RequireReference("objcopy", "the Intel HEX");
    RequireReference("srec_info", "the addresses of the Intel HEX (package srecord)");
    TempFolder tree;
    const std::string quilloRun = CopyExampleTree(tree);
    int examples = 0;
    for (const fs::path& source : ExampleSources(tree / "examples")) {
        ++examples;
        const std::string stem = source.stem().string();
        SCOPED_TRACE(stem);
        CapturedRun run = RunCapturingIn(quilloRun, {"--bin", stem + ".bin", "--hex", stem + ".hex", source.string()},
                                         tree.Path());
        ASSERT_EQ(0, run.Status) << run.Out << run.Err;
        EXPECT_NE(std::string::npos, run.Out.find("  binary:        " + stem + ".bin ("));
        EXPECT_NE(std::string::npos, run.Out.find("  Intel HEX:     " + stem + ".hex ("));

        const std::string folder = source.parent_path().string();
        const std::string report = ReadFileBytes(folder + "/" + stem + ".log");
        const std::string extension = stem == "loader" ? ".cas" : ".kqt";
        const std::string code = ReadFileBytes(tree / (stem + ".bin"));
        EXPECT_EQ(ImageCode(ReadFileBytes(folder + "/" + stem + extension)), code);
        EXPECT_EQ(std::stoul(ReportValue(report, "SIZE"), nullptr, 16), code.size());

        CapturedRun objcopy = RunShellIn("objcopy -I ihex -O binary " + stem + ".hex " + stem + ".back", tree / "");
        ASSERT_EQ(0, objcopy.Status) << objcopy.Err;
        EXPECT_EQ(code, ReadFileBytes(tree / (stem + ".back")));

        std::string origin = ReportValue(report, "ORG");
        unsigned start = origin.empty() ? 0x7AE9 : std::stoul(origin, nullptr, 16);
        CapturedRun info = RunShellIn("srec_info " + stem + ".hex -Intel", tree / "");
        ASSERT_EQ(0, info.Status) << info.Err;
        std::string range = ToolAddress(start) + " - " + ToolAddress(start + static_cast<unsigned>(code.size()) - 1);
        EXPECT_NE(std::string::npos, LowerCase(info.Out).find("data:   " + range)) << info.Out;

        // Data records of 32 bytes, the last one with the rest.
        std::istringstream records(ReadFileBytes(tree / (stem + ".hex")));
        size_t dataRecords = 0;
        for (std::string record; std::getline(records, record);) {
            if (record.compare(7, 2, "00") != 0)
                continue;
            ++dataRecords;
            const size_t expected = std::min<size_t>(32, code.size() - (dataRecords - 1) * 32);
            EXPECT_EQ(expected, std::stoul(record.substr(1, 2), nullptr, 16)) << record;
        }
        EXPECT_EQ((code.size() + 31) / 32, dataRecords);

        std::string entry = ReportValue(report, "ENTRY");
        CapturedRun objdump = RunShellIn("objdump -f " + stem + ".hex", tree / "");
        ASSERT_EQ(0, objdump.Status) << objdump.Err;
        unsigned entryAddress = entry.empty() ? 0 : std::stoul(entry, nullptr, 16);
        char expected[32];
        std::snprintf(expected, sizeof expected, "start address 0x%08x", entryAddress);
        EXPECT_NE(std::string::npos, objdump.Out.find(expected)) << objdump.Out;
    }
    EXPECT_GE(examples, 5);
}

// Three ORG blocks follow each other in the image, so the HEX loads them one after the other
// from the first origin; code that runs past FFFFH goes on at 0000H. srec_cat checks every
// record's checksum as it reads them.
TEST(ExtraOutputsTest, SeveralOrgBlocksLoadWhereTheImagePutsThem)
{
    RequireReference("objcopy", "the Intel HEX");
    RequireReference("srec_cat", "the Intel HEX (package srecord)");
    TempFolder folder;
    folder.Write("blocks.asm",
                 "        ORG 8000\n"
                 "START:  LD A,1         ; 3E 01\n"
                 "        ORG 9000\n"
                 "        DEFB 11,22     ; 11 22\n"
                 "        ORG 0A000\n"
                 "MAIN:   JP START       ; C3 00 80\n"
                 "        ENTRY MAIN\n");
    CapturedRun run = QuilloRun(folder / "", {"--bin", "blocks.bin", "--hex", "blocks.hex", "blocks.asm"});
    ASSERT_EQ(0, run.Status) << run.Err;
    const std::string code("\x3E\x01\x11\x22\xC3\x00\x80", 7);
    EXPECT_EQ(code, ReadFileBytes(folder / "blocks.bin"));
    // By hand: 7 bytes at 8000H, the start address 0000:A000 (type 03), the end.
    EXPECT_EQ(":078000003E011122C30080C4\r\n"
              ":040000030000A00059\r\n"
              ":00000001FF\r\n",
              ReadFileBytes(folder / "blocks.hex"));
    CapturedRun objcopy = RunShellIn("objcopy -I ihex -O binary blocks.hex back.bin", folder / "");
    ASSERT_EQ(0, objcopy.Status) << objcopy.Err;
    EXPECT_EQ(code, ReadFileBytes(folder / "back.bin"));
    CapturedRun srecCat =
        RunShellIn("srec_cat blocks.hex -Intel -offset -0x8000 -o cat.bin -Binary", folder / "");
    ASSERT_EQ(0, srecCat.Status) << srecCat.Err;
    EXPECT_EQ(code, ReadFileBytes(folder / "cat.bin"));

    folder.Write("wrap.asm",
                 "        ORG 0FFFC\n"
                 "        DEFB 1,2,3,4,5,6\n");
    run = QuilloRun(folder / "", {"--hex", "wrap.hex", "wrap.asm"});
    ASSERT_EQ(0, run.Status) << run.Err;
    EXPECT_EQ(":04FFFC0001020304F7\r\n"
              ":020000000506F3\r\n"
              ":00000001FF\r\n",
              ReadFileBytes(folder / "wrap.hex"));
    srecCat = RunShellIn("srec_cat wrap.hex -Intel -crop 0xFFFC 0x10000 -offset -0xFFFC -o high.bin -Binary && "
                         "srec_cat wrap.hex -Intel -crop 0 2 -o low.bin -Binary",
                         folder / "");
    ASSERT_EQ(0, srecCat.Status) << srecCat.Err;
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), ReadFileBytes(folder / "high.bin"));
    EXPECT_EQ(std::string("\x05\x06", 2), ReadFileBytes(folder / "low.bin"));
}

// Full names, local labels with their dot and EQU values, read back by z80dasm, whose
// disassembly of the binary then names the labels at their addresses.
TEST(ExtraOutputsTest, Z80dasmReadsTheSymbolsAndNamesTheLabels)
{
    RequireReference("z80dasm", "the symbol file");
    TempFolder folder;
    folder.Write("names.asm",
                 "PRINT   EQU 33\n"
                 "        ORG 8000\n"
                 "A_VERY_LONG_LABEL_NAME_OF_THIRTY: NOP   ; 00\n"
                 ".LOOP:  DJNZ A_VERY_LONG_LABEL_NAME_OF_THIRTY.LOOP  ; 10 FE\n"
                 "        CALL PRINT     ; CD 33 00\n"
                 "        RET            ; C9\n");
    CapturedRun run = QuilloRun(folder / "", {"--sym", "names.sym", "--bin", "names.bin", "names.asm"});
    ASSERT_EQ(0, run.Status) << run.Err;
    EXPECT_EQ("PRINT: equ 0x0033\n"
              "A_VERY_LONG_LABEL_NAME_OF_THIRTY: equ 0x8000\n"
              "A_VERY_LONG_LABEL_NAME_OF_THIRTY.LOOP: equ 0x8001\n",
              ReadFileBytes(folder / "names.sym"));
    CapturedRun dasm = RunShellIn("z80dasm -l -g 0x8000 -S names.sym names.bin", folder / "");
    ASSERT_EQ(0, dasm.Status) << dasm.Err;
    EXPECT_NE(std::string::npos, dasm.Out.find("A_VERY_LONG_LABEL_NAME_OF_THIRTY:\n\tnop")) << dasm.Out;
    EXPECT_NE(std::string::npos,
              dasm.Out.find("A_VERY_LONG_LABEL_NAME_OF_THIRTY.LOOP:\n\tdjnz A_VERY_LONG_LABEL_NAME_OF_THIRTY.LOOP"))
        << dasm.Out;
    EXPECT_NE(std::string::npos, dasm.Out.find("\tcall PRINT")) << dasm.Out;

    // An example: every label that falls in its code heads a line of the disassembly.
    TempFolder tree;
    const std::string quilloRun = CopyExampleTree(tree);
    run = RunCapturingIn(quilloRun, {"--sym", "memory.sym", "--bin", "memory.bin", tree / "examples/memory.asm"},
                         tree.Path());
    ASSERT_EQ(0, run.Status) << run.Err;
    const std::string symbols = ReadFileBytes(tree / "memory.sym");
    dasm = RunShellIn("z80dasm -l -g 0x8000 -S memory.sym memory.bin", tree / "");
    ASSERT_EQ(0, dasm.Status) << dasm.Err;
    const unsigned end = 0x8000 + static_cast<unsigned>(ReadFileBytes(tree / "memory.bin").size());
    std::istringstream lines(symbols);
    int named = 0;
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(0, line.find(':'));
        unsigned value = std::stoul(line.substr(line.find("0x")), nullptr, 16);
        if (value < 0x8000 || value >= end)
            continue;
        ++named;
        EXPECT_NE(std::string::npos, dasm.Out.find("\n" + name + ":\n")) << name << "\n" << dasm.Out;
    }
    // START, FILL, FILL.LOOP, MOVE, MOVE.LOOP, BUFFER, COPY
    EXPECT_EQ(7, named) << symbols;
}

// A real make, with the rule that the usage and the README show: the image is made again when
// the source, an include or an INCBIN file changes, and only then. Names with a blank, '#'
// and '$' test the escaping; a deleted include must not stop the build.
TEST(ExtraOutputsTest, MakeRebuildsWhenAnIncludeOrAnIncbinFileChanges)
{
    RequireReference("make", "the dependency rule");
    TempFolder tree;
    const std::string project = tree / "my game";
    const std::string incbin = project + "/art #1/ship $1.bin";
    tree.Write("my game/art #1/ship $1.bin", std::string("\x18\x3C\x7E\xFF", 4));
    tree.Write("my game/lib file.inc", "LIB:    RET\n");
    tree.Write("my game/game.asm",
               "        ORG 8000\n"
               "        CALL LIB\n"
               "        INCLUDE \"lib file.inc\"\n"
               "SHIP:   INCBIN \"" + incbin + "\"\n");
    tree.Write("my game/Makefile",
               std::string("game.kqt: game.asm\n"
                           "\t'") + QUILLO_RUN_PROGRAM + "' --deps game.d game.asm\n"
               "-include game.d\n");

    // Every file made older, then the one that changes a little newer than the outputs.
    auto ageAll = [&project]() {
        for (const auto& entry : fs::recursive_directory_iterator(project))
            if (entry.is_regular_file())
                SetModified(entry.path().string(), -100);
    };
    auto change = [&](const std::string& path) {
        ageAll();
        SetModified(path, -50);
    };
    auto make = [&project]() { return RunShellIn("make", project); };
    const std::string assembled = "Assembled game.asm";

    ageAll();
    CapturedRun first = make();
    ASSERT_EQ(0, first.Status) << first.Out << first.Err;
    EXPECT_NE(std::string::npos, first.Out.find(assembled));
    // By hand: both outputs depend on the source, the include and the INCBIN file, named from
    // the folder make runs in, with an empty rule each.
    EXPECT_EQ("game.kqt game.log: \\\n"
              "  game.asm \\\n"
              "  lib\\ file.inc \\\n"
              "  art\\ \\#1/ship\\ $$1.bin\n"
              "\n"
              "game.asm:\n"
              "\n"
              "lib\\ file.inc:\n"
              "\n"
              "art\\ \\#1/ship\\ $$1.bin:\n",
              ReadFileBytes(project + "/game.d"));

    CapturedRun nothing = make();
    EXPECT_EQ(0, nothing.Status);
    EXPECT_EQ(std::string::npos, nothing.Out.find(assembled)) << nothing.Out;
    EXPECT_EQ(0, RunShellIn("make -q", project).Status);

    const std::string changed[] = {project + "/lib file.inc", incbin, project + "/game.asm"};
    for (const std::string& path : changed) {
        change(path);
        CapturedRun again = make();
        EXPECT_EQ(0, again.Status) << path << again.Err;
        EXPECT_NE(std::string::npos, again.Out.find(assembled)) << path << "\n" << again.Out;
        EXPECT_EQ(std::string::npos, make().Out.find(assembled)) << path;
    }

    // The include leaves the source and the disk: make still runs, without it.
    tree.Write("my game/game.asm",
               "        ORG 8000\n"
               "LIB:    RET\n"
               "SHIP:   INCBIN \"" + incbin + "\"\n");
    fs::remove(project + "/lib file.inc");
    change(project + "/game.asm");
    CapturedRun without = make();
    EXPECT_EQ(0, without.Status) << without.Err;
    EXPECT_NE(std::string::npos, without.Out.find(assembled));
    EXPECT_EQ(std::string::npos, ReadFileBytes(project + "/game.d").find("lib")) << ReadFileBytes(project + "/game.d");
    EXPECT_EQ(std::string::npos, make().Out.find(assembled));
}

TEST(ExtraOutputsTest, MakeEscapingOfNames)
{
    struct Case {
        const char* Path;
        const char* Escaped;
    };
    // GNU make's reading of a rule: a blank or '#' is taken literally after a backslash, and
    // backslashes just before them are doubled; '$' is written "$$".
    const Case cases[] = {
        {"plain/name.asm", "plain/name.asm"},
        {"with blank.inc", "with\\ blank.inc"},
        {"art#1/x$y.bin", "art\\#1/x$$y.bin"},
        {"odd\\ name", "odd\\\\\\ name"},
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Escaped, MakeEscaped(c.Path)) << c.Path;
    // No report with NOLOG: the image alone is the target.
    EXPECT_EQ("a.kqt: \\\n  a.asm\n\na.asm:\n", DependencyRuleText({"a.kqt"}, {"a.asm"}));
}

// Every line in its file, the INCLUDE line before the lines it brings in, the bytes of each line
// (a DEFM longer than eight bytes cut with "...") and an instruction's T-states from the published
// Z80 tables (LD A,n 7, RET 10, JR NZ 12 taken and 7 not), the error under its line, nothing cut after
// it, and the symbols by name. The caret and the detail under an error are left out of the
// comparison: their columns are the diagnostics' own.
TEST(ExtraOutputsTest, ListingOfSeveralFilesWithAnError)
{
    TempFolder folder;
    folder.Write("main.asm",
                 "; main\n"
                 "        ORG 8000\n"
                 "START:  LD A,5\n"
                 "        INCLUDE \"lib.inc\"\n"
                 "        JR NZ,START\n"
                 "MSG:    DEFM \"HELLO WORLD\"\n"
                 "        DEFS 3\n");
    folder.Write("lib.inc",
                 "; lib\n"
                 "SIZE    EQU 10\n"
                 "        LDX A,5\n"
                 "LIBRT:  RET\n");
    CapturedRun run = QuilloRun(folder / "", {"--lst", "main.lst", "--bin", "main.bin", "main.asm"});
    EXPECT_EQ(1, run.Status) << run.Err;
    EXPECT_NE(std::string::npos, run.Out.find("  listing:       main.lst (")) << run.Out;
    EXPECT_NE(std::string::npos, run.Out.find("bytes, from a run with fatal errors)\n")) << run.Out;

    std::istringstream written(ReadFileBytes(folder / "main.lst"));
    std::string listing;
    for (std::string line; std::getline(written, line);)
        if (line.compare(0, 10, std::string(10, ' ')) != 0)
            listing += line + "\n";
    EXPECT_EQ("Listing of main.asm\n"
              "The run had 1 fatal error: the bytes are those that pass 2 made, as the image holds them.\n"
              "\n"
              "==== main.asm\n"
              "     1" + std::string(42, ' ') + "; main\n"
              "     2" + std::string(42, ' ') + "        ORG 8000\n"
              "     3  8000  3E 05                     7       START:  LD A,5\n"
              "     4" + std::string(42, ' ') + "        INCLUDE \"lib.inc\"\n"
              "\n"
              "==== lib.inc (included from main.asm:4)\n"
              "     1" + std::string(42, ' ') + "; lib\n"
              "     2 =0010" + std::string(36, ' ') + "SIZE    EQU 10\n"
              "     3" + std::string(42, ' ') + "        LDX A,5\n"
              "        error: Syntax Error\n"
              "     4  8002  C9                        10      LIBRT:  RET\n"
              "\n"
              "==== main.asm\n"
              "     5  8003  20 FB                     12/7            JR NZ,START\n"
              "     6  8005  48 45 4C 4C 4F 20 57 ...          MSG:    DEFM \"HELLO WORLD\"\n"
              "     7  8010  00 00 00                                  DEFS 3\n"
              "\n"
              "==== symbols (4), sorted by name\n"
              "LIBRT  8002H\n"
              "MSG    8005H\n"
              "SIZE   0010H\n"
              "START  8000H\n",
              listing);
    // The code of the run goes on past the error: 3E 05, C9, 20 FB, the text and three zeros.
    EXPECT_EQ(std::string("\x3E\x05\xC9\x20\xFBHELLO WORLD\0\0\0", 19), ReadFileBytes(folder / "main.bin"));
}

// ninja reads the same file as a depfile (deps = gcc): without NOLOG both outputs are targets,
// with it the image alone is, which ninja checks against the build statement's outputs.
TEST(ExtraOutputsTest, NinjaReadsTheRuleAsADepfile)
{
    RequireReference("ninja", "the dependency rule (package ninja-build)");
    struct Case {
        const char* Outputs;
        const char* Nolog;
    };
    for (const Case& c : {Case{"game.kqt game.log", ""}, Case{"game.kqt", "        NOLOG\n"}}) {
        SCOPED_TRACE(c.Outputs);
        TempFolder folder;
        folder.Write("part $1.inc", "LIB:    RET\n");
        folder.Write("game.asm", std::string("        ORG 8000\n"
                                             "        INCLUDE \"part $1.inc\"\n") + c.Nolog);
        folder.Write("build.ninja", std::string("rule quillo\n"
                                                "  command = '") + QUILLO_RUN_PROGRAM + "' --deps game.d game.asm\n"
                     "  depfile = game.d\n"
                     "  deps = gcc\n"
                     "build " + c.Outputs + ": quillo game.asm\n");
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            SetModified(entry.path().string(), -100);
        CapturedRun first = RunShellIn("ninja", folder / "");
        ASSERT_EQ(0, first.Status) << first.Out << first.Err;
        EXPECT_EQ("ninja: no work to do.\n", RunShellIn("ninja", folder / "").Out);
        // ninja keeps the rule in its log and removes the file: a run of its own shows the targets.
        ASSERT_EQ(0, QuilloRun(folder / "", {"--deps", "shown.d", "game.asm"}).Status);
        EXPECT_EQ(std::string(c.Outputs) + ": \\\n", ReadFileBytes(folder / "shown.d").substr(0, strlen(c.Outputs) + 4));
        CapturedRun deps = RunShellIn("ninja -t deps game.kqt", folder / "");
        EXPECT_NE(std::string::npos, deps.Out.find("    game.asm\n    part $1.inc\n")) << deps.Out;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            SetModified(entry.path().string(), -100);
        SetModified(folder / "part $1.inc", -50);
        EXPECT_NE(std::string::npos, RunShellIn("ninja", folder / "").Out.find("Assembled game.asm"));
    }
}

// An output may not take the place of a file of the run, and one that cannot be written is
// named; the others are written all the same, and the exit status is 2.
TEST(ExtraOutputsTest, OutputsThatWouldReplaceAFileOfTheRunAreRefused)
{
    struct Case {
        std::vector<std::string> Options;
        const char* Message;
    };
    const Case cases[] = {
        {{"--bin", "game.kqt"}, "quillo-run: --bin game.kqt names the image; it is not written\n"},
        {{"--hex", "./game.log"}, "quillo-run: --hex ./game.log names the report; it is not written\n"},
        {{"--lst", "lib.inc"}, "quillo-run: --lst lib.inc names a file the source reads; it is not written\n"},
        {{"--sym", "no/such/folder/game.sym"},
         "quillo-run: the symbols could not be written: no/such/folder/game.sym\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.Write("lib.inc", "LIB:    RET\n");
        folder.Write("game.asm",
                     "        ORG 8000\n"
                     "        INCLUDE \"lib.inc\"\n");
        std::vector<std::string> arguments = c.Options;
        arguments.insert(arguments.end(), {"--deps", "game.d", "game.asm"});
        CapturedRun run = QuilloRun(folder / "", arguments);
        EXPECT_EQ(2, run.Status) << c.Message;
        EXPECT_EQ(c.Message, run.Err);
        EXPECT_NE(std::string::npos, run.Out.find("  dependencies:  game.d (")) << run.Out;
        EXPECT_EQ("LIB:    RET\n", ReadFileBytes(folder / "lib.inc"));
        EXPECT_EQ(169u, ReadFileBytes(folder / "game.kqt").size());  // 162 + 6 + RET
        EXPECT_EQ("[FILE]=game.asm\r\n", ReadFileBytes(folder / "game.log").substr(0, 17));
    }
}
