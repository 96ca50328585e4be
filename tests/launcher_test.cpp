// quillo-run, run as a real process from a chosen folder, with the quillo that the build made
// beside it; the expected accounts are worked out by hand from the sources in each test.
#include <gtest/gtest.h>

#include <filesystem>

#include "process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Status as the tests read it: 0 for a run without fatal errors, 1 for fatal errors in the source,
// 2 when the command line, a file or a folder stops the run or an output cannot be written. The
// initial -1 is none of these.
struct LauncherRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Starts program from folder with the usual argv (its own path first) and captures both streams.
LauncherRun RunCapturing(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder)
{
    // The streams go to a folder of their own, so the working folder holds nothing but the test's
    // files and the program's outputs.
    TempFolder capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    // Arguments is the whole argv, so the program's path goes in first and the caller's arguments
    // are appended behind it.
    ProcessRequest request{program, {program}};
    request.Arguments.insert(request.Arguments.end(), arguments.begin(), arguments.end());
    request.OutputFile = outPath;
    request.ErrorFile = errPath;
    // Relative names among the arguments are resolved from here, and the launcher shortens the
    // paths it prints against the same folder.
    request.WorkingFolder = folder;

    LauncherRun run;
    run.Status = ShellStatus(RunProcess(request));
    // Both streams are read back before capture goes out of scope at the return.
    run.Out = ReadFileBytes(outPath);
    run.Err = ReadFileBytes(errPath);
    return run;
}

// Runs the launcher from the build tree; a test that needs a copy elsewhere calls RunCapturing
// itself.
LauncherRun RunLauncherIn(const std::string& folder, const std::vector<std::string>& arguments)
{
    return RunCapturing(QUILLO_RUN_PROGRAM, arguments, folder);
}

// The elapsed time changes from run to run: its value becomes "*".
std::string MaskElapsed(std::string text)
{
    // The key includes the column padding, so a change in the summary's alignment leaves the time
    // unmasked and the comparison fails.
    const std::string key = "  elapsed:       ";
    size_t start = text.find(key);
    // A text without the line, or without the unit behind the value, comes back unchanged.
    if (start == std::string::npos)
        return text;
    start += key.size();
    size_t end = text.find(" s\n", start);
    if (end == std::string::npos)
        return text;
    // Only the value is cut out: "  elapsed:       0.01 s" becomes "  elapsed:       * s".
    return text.substr(0, start) + "*" + text.substr(end);
}

std::string QuilloFolder()
{
    // Resolved to an absolute path without links or dots, because the expected INCBIN message
    // spells the folder out in full.
    return fs::canonical(fs::path(QUILLO_RUN_PROGRAM).parent_path()).string();
}

TEST(LauncherRunTest, CleanRunPrintsTheImageAndTheSummary)
{
    TempFolder folder;
    // ORG 8000 has no H but still gives origin 8000H: numbers are hexadecimal by default.
    folder.Write("prog.asm",
                 "; prog.asm\n"
                 "        ORG 8000\n"
                 "START:  LD A,1         ; 3E 01\n"
                 "        RET            ; C9\n"
                 "        ENTRY START\n");
    LauncherRun run = RunLauncherIn(folder.Path(), {"prog.asm"});
    EXPECT_EQ(0, run.Status);
    // 162 + 6 ("QUILLO") + 3 code bytes; checksum 3E + 01 + C9 = 0108H.
    EXPECT_EQ("Assembled prog.asm: no fatal errors\n"
              "  image:         prog.kqt (171 bytes)\n"
              "  report:        prog.log\n"
              "  source:        prog.asm\n"
              "  processor:     Z80\n"
              "  elapsed:       * s\n"
              "  origin:        8000H\n"
              "  entry point:   8000H\n"
              "  code size:     0003H (3 bytes)\n"
              "  instructions:  2\n"
              "  labels:        1\n"
              "  checksum:      0108H\n",
              MaskElapsed(run.Out));
    EXPECT_EQ("", run.Err);
    // The size printed in the summary must also be the size on disk.
    EXPECT_EQ(171u, fs::file_size(folder / "prog.kqt"));
}

TEST(LauncherRunTest, FatalErrorsPointAtTheirFileLineAndStatement)
{
    TempFolder folder;
    folder.Write("main.asm",
                 "; main\n"                      // line 0
                 "        NOP\n"                 // line 1, 0000: 00
                 "        INCLUDE \"lib.asm\"\n"  // replaced by the three lines of lib.asm
                 "START:\tBAD\r\n"               // line 5: Syntax Error; the tab is one column
                 "        INCBIN \"nothing.bin\"\n");  // line 6: file not found
    folder.Write("lib.asm",
                 "; lib\n"               // line 2
                 "        LDX A,5\n"     // line 3: Syntax Error, the first error line
                 "HERE:   JR 200H\n");   // line 4, 0001: 200H - 0003H is out of range
    // LDX emits nothing, so the JR after the NOP sits at 0001H. Its two bytes are emitted although
    // the target is out of range, which is why the image still has three code bytes.
    LauncherRun run = RunLauncherIn(folder.Path(), {"main.asm"});
    // With fatal errors the summary ends in the first error and their number; origin, code size,
    // labels and checksum are not printed.
    EXPECT_EQ(1, run.Status);
    // 162 + 6 + 3 code bytes (NOP and the JR).
    EXPECT_EQ("Assembled main.asm: 4 fatal errors\n"
              "  image:         main.kqt (171 bytes)\n"
              "  report:        main.log\n"
              "  source:        main.asm\n"
              "  includes:      lib.asm\n"
              "  processor:     Z80\n"
              "  elapsed:       * s\n"
              "  first error:   lib.asm:2: LDX A,5\n"
              "  fatal errors:  4\n",
              MaskElapsed(run.Out));
    // Each error keeps the report's message, says what is wrong and marks the token.
    EXPECT_EQ("lib.asm:2:9: error: Syntax Error: unknown instruction LDX; did you mean LD, LDD or LDI?\n"
              "        LDX A,5\n"
              "        ^~~\n"
              "  included from main.asm:3\n"
              // 200H - (0001H + 2) = 1FDH = 509.
              "lib.asm:3:12: error: Jump Relative Out of Range: the target 0200H is 509 bytes ahead; JR and DJNZ "
              "reach 128 bytes back and 127 ahead: use JP\n"
              "HERE:   JR 200H\n"
              "           ^~~~\n"
              "  included from main.asm:3\n"
              "main.asm:4:8: error: Syntax Error: unknown instruction BAD; did you mean PAD, ADC or ADD?\n"
              "START:\tBAD\n"
              "      \t^~~\n"
              "main.asm:5:16: error: file not found: nothing.bin: INCBIN names are relative to the folder of the "
              "assembler's program file, " +
                  QuilloFolder() +
                  "; quillo-run --program-folder DIR looks for them in DIR instead\n"
                  "        INCBIN \"nothing.bin\"\n"
                  "               ^~~~~~~~~~~~~\n",
              run.Err);
}

TEST(LauncherRunTest, LoadingAndCapacityErrorsStillNameAPlace)
{
    TempFolder folder;
    // A missing include is reported for the INCLUDE line itself, nested one level down.
    folder.Write("outer.asm", "        NOP\n        INCLUDE inner.asm\n");
    // A label before INCLUDE and a comment after it must not shift the marker: the name starts at
    // column 17, and the ten marked characters include its quotes. The INCLUDE in outer.asm has no
    // quotes, so both spellings are covered.
    folder.Write("inner.asm", "; inner\nX:      INCLUDE \"gone.asm\" ; not there\n");
    LauncherRun missing = RunLauncherIn(folder.Path(), {"outer.asm"});
    EXPECT_EQ(1, missing.Status);
    EXPECT_EQ("inner.asm:2:17: error: File gone.asm Not Found: looked for " + (folder / "gone.asm") +
                  ": include names are relative to the main source's folder\n"
                  "X:      INCLUDE \"gone.asm\" ; not there\n"
                  "                ^~~~~~~~~~\n"
                  "  included from outer.asm:2\n",
              missing.Err);

    // One line more than the loader holds: the error names no loaded line.
    folder.Write("big.asm", std::string(131073, '\n'));
    // 131073 is 2^17 + 1. With no loaded line to point at, the message carries only the file name,
    // without line, column or excerpt.
    LauncherRun big = RunLauncherIn(folder.Path(), {"big.asm"});
    EXPECT_EQ(1, big.Status);
    EXPECT_EQ("big.asm: error: Too Many Source Lines\n", big.Err);
    // Nothing emitted: 162 + 6 + 0.
    EXPECT_EQ("Assembled big.asm: 1 fatal error\n"
              "  image:         big.kqt (168 bytes)\n"
              "  report:        big.log\n"
              "  source:        big.asm\n"
              "  processor:     Z80\n"
              "  elapsed:       * s\n"
              "  fatal errors:  1\n",
              MaskElapsed(big.Out));
}

TEST(LauncherRunTest, NologLeavesTheOlderReportUnread)
{
    TempFolder folder;
    folder.Write("quiet.asm", "        NOP\n        NOLOG\n");
    // This report lists an error, so an account that read it would not come out clean for a source
    // that assembles without one.
    const std::string older = "[FILE]=quiet.asm\r\n\r\n\r\n[CODE]\r\n\r\n[ERRORS]\r\n1       Syntax Error\r\n";
    folder.Write("quiet.log", older);
    // Dated an hour back so that the report is plainly older than the run that follows.
    fs::last_write_time(folder / "quiet.log", fs::file_time_type::clock::now() - std::chrono::hours(1));
    LauncherRun run = RunLauncherIn(folder.Path(), {"quiet.asm"});
    EXPECT_EQ(0, run.Status);
    EXPECT_EQ("Assembled quiet.asm: no fatal errors; no report was written (the source contains NOLOG)\n"
              "  image:         quiet.kqt (169 bytes)\n"
              "  source:        quiet.asm\n"
              "  processor:     Z80\n"
              "  elapsed:       * s\n"
              "  code size:     0001H (1 byte)\n"
              "  instructions:  1\n"
              "  checksum:      0000H\n",
              MaskElapsed(run.Out));
    EXPECT_EQ("", run.Err);
    // The older report is neither rewritten nor removed.
    EXPECT_EQ(older, ReadFileBytes(folder / "quiet.log"));
}

TEST(LauncherRunTest, SourceInAnotherFolderWithBlanksInItsPath)
{
    TempFolder folder;
    folder.Write("my sources/first prog.asm", "        HALT\n");
    // Written only to create the folder work, the working folder of the second run.
    folder.Write("work/.keep", "");
    const std::string sources = (folder.Path() / "my sources").string();

    // Below the working folder paths are shown relative to it.
    LauncherRun below = RunLauncherIn(folder.Path(), {"my sources/./first prog.asm"});
    EXPECT_EQ(0, below.Status);
    EXPECT_EQ("Assembled my sources/first prog.asm: no fatal errors\n"
              "  image:         my sources/first prog.kqt (169 bytes)\n"
              "  report:        my sources/first prog.log\n"
              "  source:        first prog.asm\n"
              "  processor:     Z80\n"
              "  elapsed:       * s\n"
              "  code size:     0001H (1 byte)\n"
              "  instructions:  1\n"
              "  checksum:      0076H\n",
              MaskElapsed(below.Out));

    // Elsewhere they are absolute; the outputs land beside the source, not beside quillo.
    fs::remove(sources + "/first prog.kqt");
    // With the first run's outputs gone, the existence check after the second run can only be met
    // by a new image.
    fs::remove(sources + "/first prog.log");
    LauncherRun elsewhere = RunLauncherIn(folder / "work", {"../my sources/first prog.asm"});
    EXPECT_EQ(0, elsewhere.Status);
    // Compared only up to the source line, because the remaining lines were checked in full above.
    // The ".." of the argument is resolved in the printed path.
    EXPECT_EQ("Assembled " + sources + "/first prog.asm: no fatal errors\n"
              "  image:         " + sources + "/first prog.kqt (169 bytes)\n"
              "  report:        " + sources + "/first prog.log\n",
              elsewhere.Out.substr(0, elsewhere.Out.find("  source:")));
    EXPECT_TRUE(fs::exists(sources + "/first prog.kqt"));
    EXPECT_FALSE(fs::exists(QuilloFolder() + "/first prog.kqt"));
}

TEST(LauncherRunTest, NothingAssembledGivesStatusTwo)
{
    TempFolder folder;
    LauncherRun missing = RunLauncherIn(folder.Path(), {"nope.asm"});
    EXPECT_EQ(2, missing.Status);
    EXPECT_EQ("", missing.Out);
    EXPECT_EQ("quillo-run: nope.asm: no such file\n", missing.Err);
    // A source that does not exist must not leave a report behind either.
    EXPECT_FALSE(fs::exists(folder / "nope.log"));

    // Writing a file below dir.asm turns that name into a folder, so the extension alone does not
    // make it a source.
    folder.Write("dir.asm/x", "");
    LauncherRun notAFile = RunLauncherIn(folder.Path(), {"dir.asm"});
    EXPECT_EQ(2, notAFile.Status);
    EXPECT_EQ("quillo-run: dir.asm: not a file\n", notAFile.Err);

    // quillo-run assembles in its own process: it needs no quillo beside it.
    fs::copy_file(QUILLO_RUN_PROGRAM, folder / "quillo-run");
    folder.Write("a.asm", "        NOP\n");
    // RunLauncherIn would start the program in the build tree, so the lone copy is started through
    // RunCapturing.
    LauncherRun alone = RunCapturing(folder / "quillo-run", {"a.asm"}, folder.Path());
    EXPECT_EQ(0, alone.Status);
    EXPECT_EQ("", alone.Err);
    EXPECT_TRUE(fs::exists(folder / "a.kqt"));
}

TEST(LauncherRunTest, OutputsThatCannotBeWrittenAreNamed)
{
    // A folder in the way makes the write fail, even for root.
    struct Case {
        // The output name that a folder occupies during the run.
        std::string Blocked;
        std::string Message;
    };
    const Case cases[] = {
        {"b.kqt", "quillo-run: the image could not be written: b.kqt\n"},
        {"b.log", "quillo-run: the report could not be written: b.log\n"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps the obstacle of one out of the next.
        TempFolder folder;
        folder.Write("b.asm", "        NOP\n");
        // The file below the output's name creates the folder that stands in its way.
        folder.Write(c.Blocked + "/keep", "");
        LauncherRun run = RunLauncherIn(folder.Path(), {"b.asm"});
        // The source itself is correct, so the status 2 comes from the failed write alone.
        EXPECT_EQ(2, run.Status) << c.Blocked;
        EXPECT_EQ(c.Message, run.Err) << c.Blocked;
    }
}

TEST(LauncherRunTest, OptionsAndUsage)
{
    TempFolder folder;
    LauncherRun help = RunLauncherIn(folder.Path(), {"--help"});
    EXPECT_EQ(0, help.Status);
    // Only the usage line is compared, which leaves the option descriptions free to change.
    EXPECT_EQ("Usage: quillo-run [OPTIONS] SOURCE\n", help.Out.substr(0, help.Out.find('\n') + 1));
    LauncherRun version = RunLauncherIn(folder.Path(), {"--version"});
    EXPECT_EQ(0, version.Status);
    EXPECT_EQ("quillo-run " QUILLO_VERSION "\n", version.Out);

    // No source, two sources, and an option that the launcher does not take.
    const std::vector<std::string> wrong[] = {{}, {"a.asm", "b.asm"}, {"--list"}};
    for (const std::vector<std::string>& arguments : wrong) {
        LauncherRun run = RunLauncherIn(folder.Path(), arguments);
        EXPECT_EQ(2, run.Status);
        EXPECT_EQ("", run.Out);
        // The usage line may follow a more specific message, so it is searched for rather than
        // compared with the whole stream.
        EXPECT_NE(std::string::npos, run.Err.find("Usage: quillo-run [OPTIONS] SOURCE (or --help)\n"));
    }
}

// Every example assembles cleanly from a copy of the tree; INCBIN names count from bin/.
TEST(LauncherRunTest, ExamplesAssembleWithoutErrors)
{
    TempFolder tree;
    // The launcher is started from the copied tree as well, so its own folder, build/bin, is the
    // one INCBIN names count from, and the outputs land in the copy instead of the real examples.
    CopyExampleTree(tree);
    int examples = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree / "examples")) {
        std::string name = entry.path().filename().string();
        // The files that examples include are named ".inc".
        if (entry.path().extension() != ".asm")
            continue;
        // Counted because a loop over a tree without sources would pass without checking anything;
        // the minimum after the loop rules that out.
        ++examples;
        LauncherRun run = RunCapturing(tree / "build/bin/quillo-run", {entry.path().string()}, tree.Path());
        EXPECT_EQ(0, run.Status) << name << "\n" << run.Out << run.Err;
        EXPECT_EQ("", run.Err) << name;
    }
    EXPECT_GE(examples, 4);
}

}  // namespace

namespace {

TEST(LauncherAccountTest, NologAndNoerrorHideNothingFromTheAccount)
{
    TempFolder folder;
    // NOLOG: no report, but the fatal error is shown and the status says so.
    folder.Write("quiet.asm", "        NOLOG\n        LDX A,5\n");
    LauncherRun quiet = RunLauncherIn(folder.Path(), {"quiet.asm"});
    EXPECT_EQ(1, quiet.Status);
    // Cut after the first line break: only the headline matters here.
    EXPECT_EQ("Assembled quiet.asm: 1 fatal error; no report was written (the source contains NOLOG)\n",
              quiet.Out.substr(0, quiet.Out.find('\n') + 1));
    // Position 0 means that the stream begins with this message; the suggestions behind it are
    // left open.
    EXPECT_EQ(0u, quiet.Err.find("quiet.asm:2:9: error: Syntax Error: unknown instruction LDX"));
    EXPECT_FALSE(fs::exists(folder / "quiet.log"));

    // NOERROR: the report has no fatal error, the account shows what it kept out, status 0.
    folder.Write("lenient.asm", "        LDX A,5\n        NOERROR\n");
    LauncherRun lenient = RunLauncherIn(folder.Path(), {"lenient.asm"});
    EXPECT_EQ(0, lenient.Status);
    EXPECT_EQ("Assembled lenient.asm: no fatal errors in the report (NOERROR kept 1 error out of it), 1 warning\n",
              lenient.Out.substr(0, lenient.Out.find('\n') + 1));
    // The kept-out error is shown as a warning with a class of its own, and a note tells the
    // reader where it went.
    EXPECT_EQ("lenient.asm:1:9: warning: Syntax Error: unknown instruction LDX; did you mean LD, LDD or LDI? "
              "[-Wnoerror-kept]\n"
              "        LDX A,5\n"
              "        ^~~\n"
              "  note: NOERROR keeps this fatal error out of the report\n",
              lenient.Err);
    // The report must agree with the account and carry no count of fatal errors.
    EXPECT_EQ(std::string::npos, ReadFileBytes(folder / "lenient.log").find("[FATALERRORS]="));
}

TEST(LauncherAccountTest, WarningsCanBeSilencedOrMadeFatal)
{
    TempFolder folder;
    // 100 is 100H: LD A takes its low byte, 00H; 10H+12 is read as 10H+1.
    folder.Write("trap.asm", "        LD A,100\n        LD B,10H+12\n");
    LauncherRun plain = RunLauncherIn(folder.Path(), {"trap.asm"});
    EXPECT_EQ(0, plain.Status);
    // Kept as a string because the runs below expect the same text, whole, missing or turned into
    // an error.
    const std::string byteCut = "trap.asm:1:14: warning: 100 is 0100H, too large for a byte: 00H is stored: numbers are "
                                "hexadecimal: 100 is 100H, decimal 100 is written 64H [-Wbyte-cut]\n"
                                "        LD A,100\n"
                                "             ^~~\n";
    // The marker starts at column 18, the first digit after the plus sign, and covers both digits
    // of 12.
    const std::string offset = "trap.asm:2:18: warning: 10H+12 is read as 10H+1 (0011H): only one digit follows '+': "
                               "\"2\" is ignored; for a larger offset define the address with a label or EQU "
                               "[-Woffset-digits]\n"
                               "        LD B,10H+12\n"
                               "                 ^~\n";
    // The messages come in source line order.
    EXPECT_EQ(byteCut + offset, plain.Err);
    EXPECT_NE(std::string::npos, plain.Out.find("  warnings:      2\n"));

    // Silencing changes only what is printed; the status was 0 with the warnings shown too.
    LauncherRun silent = RunLauncherIn(folder.Path(), {"-w", "trap.asm"});
    EXPECT_EQ(0, silent.Status);
    EXPECT_EQ("", silent.Err);

    // A class, or every class, made fatal: the header says error and names the option.
    auto asError = [](std::string text, const std::string& warningClass) {
        // Replaces the eight characters of "warning:" in the header. The text must contain both
        // this and the class tag, since replace throws when find returns npos.
        text.replace(text.find("warning:"), 8, "error:");
        // The tag is the class name plus four characters, "[-W" and "]": for byte-cut that is 8 +
        // 4 = 12, replaced by [-Werror=byte-cut].
        text.replace(text.find("[-W" + warningClass + "]"), warningClass.size() + 4, "[-Werror=" + warningClass + "]");
        return text;
    };
    // Here the option follows the source name, while the other runs put it first; both orders are
    // accepted.
    LauncherRun strict = RunLauncherIn(folder.Path(), {"trap.asm", "--werror"});
    EXPECT_EQ(1, strict.Status);
    EXPECT_EQ(asError(byteCut, "byte-cut") + asError(offset, "offset-digits"), strict.Err);
    // One class made fatal is enough for status 1, while the other class stays a warning in the
    // same output.
    LauncherRun one = RunLauncherIn(folder.Path(), {"-Werror=offset-digits", "trap.asm"});
    EXPECT_EQ(1, one.Status);
    EXPECT_EQ(byteCut + asError(offset, "offset-digits"), one.Err);
    LauncherRun without = RunLauncherIn(folder.Path(), {"-Wno-byte-cut", "trap.asm"});
    EXPECT_EQ(0, without.Status);
    EXPECT_EQ(offset, without.Err);
    // A misspelt class is refused with status 2 instead of being ignored, so a typing error cannot
    // pass for a silenced warning.
    LauncherRun unknown = RunLauncherIn(folder.Path(), {"-Wno-bytecut", "trap.asm"});
    EXPECT_EQ(2, unknown.Status);

    // On the line itself: every class, or the classes named.
    folder.Write("ignored.asm", "        LD A,100 ; quillo-ignore\n        LD B,10H+12 ; quillo-ignore(byte-cut)\n");
    // The first line silences every class. The second names byte-cut, but its warning belongs to
    // offset-digits, so that one remains.
    LauncherRun ignored = RunLauncherIn(folder.Path(), {"ignored.asm"});
    // Each message has one caret, so the number of carets is the number of messages.
    EXPECT_EQ(1u, std::count(ignored.Err.begin(), ignored.Err.end(), '^')) << ignored.Err;
    EXPECT_NE(std::string::npos, ignored.Err.find("[-Woffset-digits]"));
}

// The outputs of quillo-run are those of quillo, byte for byte, on every fixture and example.
TEST(LauncherAccountTest, OutputsAreTheAssemblersOwn)
{
    std::vector<fs::path> sources;
    // The fixtures are taken from one folder level, the examples from the whole tree below theirs.
    for (const fs::directory_entry& entry : fs::directory_iterator(std::string(QUILLO_TEST_DATA) + "/e2e"))
        if (entry.path().extension() == ".asm")
            sources.push_back(entry.path());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(QUILLO_EXAMPLES))
        if (entry.path().extension() == ".asm")
            sources.push_back(entry.path());
    // A wrong path or an emptied folder would otherwise leave the loop below with little or
    // nothing to compare.
    ASSERT_GE(sources.size(), 15u);
    // The elapsed time in the report differs between two runs, so its value is masked up to the
    // carriage return. Contents without the key, such as an image, pass through unchanged.
    auto maskElapsed = [](std::string report) {
        size_t at = report.find("[ELAPSED]=");
        if (at != std::string::npos)
            report.replace(at, report.find('\r', at) - at, "[ELAPSED]=*");
        return report;
    };
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.string());
        // Each program works in its own copy, so neither can overwrite or pick up the other's
        // outputs.
        TempFolder byQuillo, byLauncher;
        // Each copy keeps the source's folder with it, for its includes.
        fs::copy(source.parent_path(), byQuillo.Path(), fs::copy_options::recursive);
        fs::copy(source.parent_path(), byLauncher.Path(), fs::copy_options::recursive);
        std::string name = source.filename().string();
        // quillo gets the full path of the source behind an "@", while quillo-run gets the bare
        // name and the folder to run in.
        std::string element0 = "@";
        element0.append(byQuillo / name);
        RunProgram(QuilloProgram(), element0);
        RunLauncherIn(byLauncher.Path(), {name});
        for (const fs::directory_entry& entry : fs::directory_iterator(byQuillo.Path())) {
            std::string file = entry.path().filename().string();
            // A name that also exists in the source folder was copied in before the runs, so it is
            // not an output to compare.
            if (!entry.is_regular_file() || fs::exists(source.parent_path() / file))
                continue;  // what was there before the runs
            // Without the launcher's file there is nothing to compare, so the test ends here with
            // the name of the file.
            ASSERT_TRUE(fs::exists(byLauncher / file)) << file;
            std::string expected = ReadFileBytes(entry.path().string());
            std::string actual = ReadFileBytes(byLauncher / file);
            EXPECT_EQ(maskElapsed(expected), maskElapsed(actual)) << file;
        }
    }
}

}  // namespace

namespace {

// --program-folder: relative INCBIN names count from the folder given, as if quillo stood
// there; the image is what quillo makes from that folder.
TEST(LauncherAccountTest, ProgramFolderIsWhereIncbinNamesCountFrom)
{
    TempFolder folder;
    // The length is given so that the string holds exactly these two bytes.
    folder.Write("game/bin/sprite.bin", std::string("\x12\x34", 2));
    folder.Write("game/src/game.asm", "        ORG 8000H\n        INCBIN \"sprite.bin\"\n");
    // The option's folder is itself relative to the working folder: from game/src, ../bin is
    // game/bin.
    LauncherRun found = RunLauncherIn(folder / "game/src", {"--program-folder", "../bin", "game.asm"});
    EXPECT_EQ(0, found.Status) << found.Err;
    // Included bytes count as code, so the two bytes of the sprite are the entire code size.
    EXPECT_NE(std::string::npos, found.Out.find("  code size:     0002H (2 bytes)\n")) << found.Out;
    const std::string image = ReadFileBytes(folder / "game/src/game.kqt");
    EXPECT_NE(std::string::npos, image.find(std::string("\x12\x34", 2)));

    // Without the option the name counts from the launcher's own folder, where it is not found;
    // the message has to mention the option that helps.
    LauncherRun missing = RunLauncherIn(folder / "game/src", {"game.asm"});
    EXPECT_EQ(1, missing.Status);
    EXPECT_NE(std::string::npos, missing.Err.find("file not found: sprite.bin")) << missing.Err;
    EXPECT_NE(std::string::npos, missing.Err.find("--program-folder DIR")) << missing.Err;

    // A folder that does not exist stops the run with status 2, before the source is judged,
    // unlike the missing INCBIN file above with its status 1.
    LauncherRun nowhere = RunLauncherIn(folder / "game/src", {"--program-folder", "../none", "game.asm"});
    EXPECT_EQ(2, nowhere.Status);
    EXPECT_EQ("quillo-run: --program-folder ../none: no such folder\n", nowhere.Err);
}

}  // namespace
