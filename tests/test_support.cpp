/*
 * Gives the test suites scratch folders, real program runs and a prepared run state. Program runs
 * go through RunProcess and end in ShellStatus, which folds the outcome into one number. Capturing
 * runs send both streams to files in a TempFolder of their own and read them back with
 * ReadFileBytes before that folder is removed.
 */
#include "test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "instruction_table.h"
#include "report.h"

TempFolder::TempFolder()
{
    std::random_device random;
    // create_directory returns false when the folder already exists, so a taken name only costs
    // another draw; other failures throw and end the loop.
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("quillo-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempFolder::~TempFolder()
{
    std::error_code error;
    // Adding the owner's rights lets remove_all enter the folder even after a test took them away;
    // the error code keeps the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

void TempFolder::Write(const std::string& relative, const std::string& bytes) const
{
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file and one that cannot be opened both give "", so callers cannot tell them apart.
    bytes << in.rdbuf();
    return bytes.str();
}

int RunProgram(const std::string& program, const std::string& element0, const std::vector<std::string>& more)
{
    ProcessRequest request{program, {element0}};
    request.Arguments.insert(request.Arguments.end(), more.begin(), more.end());
    return ShellStatus(RunProcess(request));
}

int ShellStatus(const ProcessResult& result)
{
    if (result.Outcome == ProcessOutcome::NotStarted)
        return -1;
    // Signal 11 gives 139, while an ordinary exit with 3 stays 3.
    return result.Outcome == ProcessOutcome::Abnormal ? 128 + result.Status : result.Status;
}

std::string QuilloProgram()
{
    return QUILLO_PROGRAM;
}

std::unique_ptr<RunState> NewRunState()
{
    auto state = std::make_unique<RunState>();
    LoadInstructionTable(*state);
    return state;
}

CapturedRun RunCapturingIn(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder)
{
    // Must outlive both reads below, since its destructor deletes the captured files.
    TempFolder capture;
    ProcessRequest request{program, {program}};
    request.Arguments.insert(request.Arguments.end(), arguments.begin(), arguments.end());
    request.OutputFile = capture / "out";
    request.ErrorFile = capture / "err";
    request.WorkingFolder = folder;
    CapturedRun run;
    run.Status = ShellStatus(RunProcess(request));
    run.Out = ReadFileBytes(request.OutputFile);
    run.Err = ReadFileBytes(request.ErrorFile);
    return run;
}

CapturedRun RunShellIn(const std::string& command, const std::string& folder)
{
    return RunCapturingIn("/bin/sh", {"-c", command}, folder);
}

std::string CopyExampleTree(const TempFolder& tree)
{
    namespace fs = std::filesystem;
    fs::copy(QUILLO_EXAMPLES, tree / "examples", fs::copy_options::recursive);
    fs::create_directories(tree / "build/bin");
    fs::copy_file(QUILLO_PROGRAM, tree / "build/bin/quillo");
    fs::copy_file(QUILLO_RUN_PROGRAM, tree / "build/bin/quillo-run");
    // The target counts from the link's own folder, so build/bin/../../examples leads to the copy
    // inside this tree.
    fs::create_directory_symlink("../../examples", tree / "build/bin/examples");
    return tree / "build/bin/quillo-run";
}

std::vector<std::filesystem::path> ExampleSources(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".asm")
            sources.push_back(entry.path());
    // Directory iteration has no fixed order; sorting gives every run the same sequence.
    std::sort(sources.begin(), sources.end());
    return sources;
}

std::string ReportValue(const std::string& report, const std::string& key)
{
    return SummaryValueOf(report, key).value_or("");
}
