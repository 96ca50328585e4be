/*
 * Drives a whole run of quillo-test: it reads the options, assembles the source, runs the chosen
 * tests one after another and writes the reports. A problem before the first test ends the run
 * with NothingTested. The assembled RunState supplies the code image, the tests and the file
 * positions for messages, and Places turns its line indexes into FILE:LINE. The user's working
 * folder is saved early, because the process then moves to another folder to find INCBIN files.
 * One engine and one table of instruction counts serve all the tests.
 */
#include "test_runner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "file_access.h"
#include "guard.h"
#include "hex_text.h"
#include "instruction_table.h"
#include "platform.h"
#include "startup.h"
#include "test_directives.h"
#include "test_execution.h"
#include "test_options.h"
#include "test_reports.h"

#ifndef QUILLO_VERSION
// Used when the build defines no version; --version then prints "quillo-test unknown".
#define QUILLO_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

// Below the working folder a path is shown relative to it, as the user would type it.
std::string DisplayPath(const std::string& path, const fs::path& workingFolder)
{
    std::error_code error;
    fs::path normal = fs::absolute(path, error).lexically_normal();
    fs::path relative = normal.lexically_relative(workingFolder);
    // An empty result means there is no relative path, as between two drives; a leading ".." means
    // the file lies outside. From /w/game, /w/game/src/a.asm is shown as src/a.asm, while
    // /w/lib/b.asm keeps its full path.
    if (!relative.empty() && *relative.begin() != "..")
        return relative.string();
    return normal.string();
}

// Turns line indexes of the assembled source into places a user can open. It holds a reference to
// the state, so it must not outlive it. WorkingFolder is the user's folder, not the one the
// process has moved to.
struct Places {
    const RunState& State;
    fs::path WorkingFolder;

    std::string FileOf(int32_t line) const
    {
        // A negative index, one past the end, or a line whose file is not recorded falls back to
        // the main source, so a message has a file to name in each case.
        if (line < 0 || static_cast<size_t>(line) >= State.RawLines.size())
            return DisplayPath(State.SourceFile, WorkingFolder);
        int file = State.RawLines.Origin(static_cast<size_t>(line)).File;
        if (file < 0 || static_cast<size_t>(file) >= State.OriginFiles.size())
            return DisplayPath(State.SourceFile, WorkingFolder);
        return DisplayPath(ResolveSourcePath(State.OriginFiles[static_cast<size_t>(file)].Path), WorkingFolder);
    }

    // 0 means that there is no such line; Of and PrintFatalErrors then leave the number out.
    int FileLineOf(int32_t line) const
    {
        if (line < 0 || static_cast<size_t>(line) >= State.RawLines.size())
            return 0;
        return State.RawLines.Origin(static_cast<size_t>(line)).Line;
    }

    // "FILE:LINE", or the source alone for a place that is no line.
    std::string Of(int32_t line) const
    {
        int fileLine = FileLineOf(line);
        return fileLine > 0 ? FileOf(line) + ":" + std::to_string(fileLine) : FileOf(line);
    }
};

int FatalErrorCount(const RunState& state)
{
    int errors = 0;
    for (const Diagnostic& diagnostic : state.Diagnostics)
        errors += diagnostic.Level == Severity::Error ? 1 : 0;
    // Errors are recorded in two places, and the larger count wins, so an error known to just one
    // of them still stops the run. The number can thus exceed the lines PrintFatalErrors writes.
    return std::max(errors, state.ErrorList.Count);
}

void PrintFatalErrors(const RunState& state, const Places& places, std::ostream& err)
{
    for (const Diagnostic& diagnostic : state.Diagnostics) {
        if (diagnostic.Level != Severity::Error)
            continue;
        err << places.Of(diagnostic.Line);
        // A column means nothing without a line number before it, so it is dropped along with the
        // number.
        if (diagnostic.Column > 0 && places.FileLineOf(diagnostic.Line) > 0)
            err << ":" << diagnostic.Column;
        err << ": error: " << diagnostic.Message;
        if (!diagnostic.Detail.empty())
            err << ": " << diagnostic.Detail;
        err << "\n";
    }
}

// Where the image loads the code: its start address, as the header stores it (high byte
// first, split by a division that truncates toward zero).
uint16_t ImageLoadAddress(int32_t origin)
{
    // For a negative origin with a low part this differs from a plain cast. -32767 is 8001H as 16
    // bits, but the division gives high -127 and low -255, stored as 81H and 01H, so the result is
    // 8101H. RunTestRunner compares addresses for this reason before it runs a test.
    int32_t high = origin / 256;
    int32_t low = origin - high * 256;
    return static_cast<uint16_t>(((high & 0xFF) << 8) | (low & 0xFF));
}

// The 64 KiB the tests start from: the image's data field (the code and the byte past its
// end) at the image's start address, zeros elsewhere.
Z80Memory ProgramMemory(const RunState& state, uint16_t loadAddress)
{
    Z80Memory memory{};
    // Between 1 and 65536 bytes, so the copy cannot lap itself. The loop also ends with
    // CodeBuffer, and an address past FFFFH wraps to 0000H.
    const int32_t size = (state.EmittedSize & 0xFFFF) + 1;
    for (int32_t i = 0; i < size && static_cast<size_t>(i) < state.CodeBuffer.size(); ++i)
        memory[static_cast<uint16_t>(loadAddress + i)] = state.CodeBuffer[static_cast<size_t>(i)];
    return memory;
}

// The files the run read: no output may take the place of one of them.
std::vector<fs::path> InputFiles(const RunState& state)
{
    // Made absolute and normal, the form WriteOutput compares with. Relative names are completed
    // from the current folder, so this has to be called while the process is still in the program
    // folder.
    std::vector<fs::path> inputs;
    std::error_code error;
    for (const OriginFile& file : state.OriginFiles)
        inputs.push_back(fs::absolute(ResolveSourcePath(file.Path), error).lexically_normal());
    for (const std::string& file : state.IncbinFiles)
        inputs.push_back(fs::absolute(ResolveSourcePath(file), error).lexically_normal());
    return inputs;
}

// path is the absolute target used for comparing and writing; shownName is the name as the user
// typed it, for messages. False means that the file was not written and the reason has been
// printed.
bool WriteOutput(const char* option, const fs::path& path, const std::string& shownName, const std::string& bytes,
                 const std::vector<fs::path>& inputs, std::ostream& err)
{
    if (std::find(inputs.begin(), inputs.end(), path) != inputs.end()) {
        err << "quillo-test: " << option << " " << shownName << " names a file the source reads; it is not written\n";
        return false;
    }
    if (!WriteFileReplacing(path.string(), bytes)) {
        err << "quillo-test: " << option << " " << shownName << " could not be written\n";
        return false;
    }
    return true;
}

}  // namespace

int RunTestRunner(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    TestOptions options;
    std::string problem;
    if (!ParseTestOptions(arguments, options, problem)) {
        err << "quillo-test: " << problem << "\nUsage: quillo-test [OPTIONS] SOURCE (or --help)\n";
        return NothingTested;
    }
    if (options.Help) {
        out << TestUsage;
        return TestsPassed;
    }
    if (options.Version) {
        out << "quillo-test " << QUILLO_VERSION << "\n";
        return TestsPassed;
    }

    std::error_code error;
    // Has to be read before the folder changes below. Output files, --program-folder and the shown
    // paths are all relative to the folder the user started in.
    const fs::path workingFolder = fs::current_path(error);
    const std::string source = ResolveSourcePath(fs::absolute(options.Source, error).lexically_normal().string());
    const std::string shownSource = DisplayPath(source, workingFolder);
    const fs::file_status status = fs::status(source, error);
    if (!fs::is_regular_file(status)) {
        // Tells a folder or other special file from a name that does not exist.
        err << "quillo-test: " << shownSource << (fs::exists(status) ? ": not a file\n" : ": no such file\n");
        return NothingTested;
    }
    // An absolute name replaces workingFolder in the join, so both kinds of name work.
    const auto outputPath = [&](const std::string& name) { return (workingFolder / name).lexically_normal(); };
    const fs::path junitPath = options.JUnitFile.empty() ? fs::path() : outputPath(options.JUnitFile);
    const fs::path lcovPath = options.LcovFile.empty() ? fs::path() : outputPath(options.LcovFile);

    // Relative INCBIN names are found from the programs' folder, as quillo finds them.
    if (options.ProgramFolder.empty()) {
        SetWorkingFolderToProgramFolder();
    } else {
        fs::current_path(workingFolder / options.ProgramFolder, error);
        if (error) {
            err << "quillo-test: --program-folder " << options.ProgramFolder << ": no such folder\n";
            return NothingTested;
        }
    }

    auto state = std::make_unique<RunState>();
    AcceptCommandLine(*state, "@" + source);
    LoadInstructionTable(*state);
    state->RecordForTools = true;
    AssembleAndAnalyse(*state);
    if (!state->MainSourceLoaded) {
        err << "quillo-test: " << shownSource << ": cannot be read\n";
        return NothingTested;
    }
    const Places places{*state, workingFolder};
    // Stops before the tests are read, since code from a failed assembly would give meaningless
    // results.
    if (const int errors = FatalErrorCount(*state); errors > 0) {
        PrintFatalErrors(*state, places, err);
        err << "quillo-test: " << shownSource << " does not assemble (" << errors
            << (errors == 1 ? " fatal error" : " fatal errors") << "), so no test is run\n";
        return NothingTested;
    }

    TestSuite suite = ReadTests(*state);
    // An error among these does not stop the run, but it keeps the final status from being
    // TestsPassed.
    for (const TestMessage& message : suite.Messages)
        err << places.Of(message.Line) << (message.Error ? ": error: " : ": warning: ") << message.Text << "\n";
    // Points into suite.Tests, which must stay unchanged until the loop over the tests is done.
    std::vector<const UnitTest*> chosen;
    for (const UnitTest& test : suite.Tests)
        if (test.Name.find(options.NameFilter) != std::string::npos)
            chosen.push_back(&test);
    if (chosen.empty()) {
        err << "quillo-test: " << shownSource
            << (suite.Tests.empty() ? ": no test found (a test starts with a ;@test NAME line)\n"
                                    : ": no test whose name holds \"" + options.NameFilter + "\"\n");
        return NothingTested;
    }

    const uint16_t loadAddress = ImageLoadAddress(state->OriginAddress);
    const Z80Memory program = ProgramMemory(*state, loadAddress);
    Z80Engine engine;
    // Shared by all the tests, so coverage adds up over the run. Any 16-bit address is a valid
    // index.
    InstructionCounts counts(65536, 0);
    std::vector<ReportedTest> reported;
    size_t failed = 0;
    for (const UnitTest* test : chosen) {
        const std::string heading = "test \"" + test->Name + "\"";
        TestResult result;
        const auto began = std::chrono::steady_clock::now();
        for (const TestMessage& message : test->Messages) {
            // An error in a test's own directives becomes a failure and keeps the test from
            // running; a warning is just printed.
            if (message.Error)
                result.Failures.push_back({message.Line, message.Text});
            else
                err << places.Of(message.Line) << ": warning: " << heading << ": " << message.Text << "\n";
        }
        // A negative CodeLine means that no code follows the test. It must be caught before the
        // line is used as an index into LineCodes.
        if (result.Failures.empty() && test->CodeLine < 0)
            result.Failures.push_back({test->Line, "no line after it emits code"});
        if (result.Failures.empty()) {
            const LineCode& code = state->LineCodes[static_cast<size_t>(test->CodeLine)];
            const uint16_t loadedAt = static_cast<uint16_t>(loadAddress + code.CodeIndex);
            // The code runs where the image loads it, but its absolute jumps and data references
            // use the address it was assembled for. With a load address of 8000H and CodeIndex 10H
            // the bytes lie at 8010H; if they were assembled for 9010H, the test fails without
            // being run.
            if (loadedAt != code.Address)
                result.Failures.push_back({test->CodeLine, "its code is assembled for " + Hex4(code.Address) +
                                                               "H, but the image loads it at " + Hex4(loadedAt) + "H"});
            else
                result = RunUnitTest(engine, program, *test, code.Address, counts);
        }
        // Includes the preparation and checks as well as the emulation: this is host time,
        // unrelated to the T-states in Cycles.
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;

        ReportedTest& entry = reported.emplace_back();
        entry.Name = test->Name;
        entry.File = places.FileOf(test->Line);
        entry.Line = places.FileLineOf(test->Line);
        entry.Passed = result.Passed();
        entry.Cycles = result.Cycles;
        entry.Seconds = seconds.count();
        // Each failure goes two ways, to the error stream at once and into the entry for the JUnit
        // report.
        for (const TestFailure& failure : result.Failures) {
            err << places.Of(failure.Line) << ": error: " << heading << " failed: " << failure.Text << "\n";
            entry.Failures.push_back({places.Of(failure.Line), failure.Text});
        }
        failed += result.Passed() ? 0 : 1;
    }
    out << chosen.size() - failed << " passed, " << failed << " failed\n";

    bool written = true;
    const std::vector<fs::path> inputs = InputFiles(*state);
    // WriteOutput stands before "&& written" so that it is called in any case: when the JUnit file
    // fails, the lcov file is still tried, and the earlier failure is kept.
    if (!junitPath.empty())
        written = WriteOutput("--junit", junitPath, options.JUnitFile, JUnitText(shownSource, reported), inputs, err) &&
                  written;
    if (!lcovPath.empty())
        written = WriteOutput("--lcov", lcovPath, options.LcovFile, LcovText(*state, counts, loadAddress), inputs, err) &&
                  written;
    // A report that could not be written outranks the test results, so this status is returned
    // even when every test passed.
    if (!written)
        return NothingTested;
    bool directivesRead = std::none_of(suite.Messages.begin(), suite.Messages.end(),
                                       [](const TestMessage& message) { return message.Error; });
    // Passing every chosen test is not enough: a directive error outside the tests also gives
    // TestsFailed, as the suite may not have been read as intended.
    return failed == 0 && directivesRead ? TestsPassed : TestsFailed;
}
