#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "instruction_table.h"

extern char** environ;

TempFolder::TempFolder()
{
    std::random_device random;
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("quillo-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempFolder::~TempFolder()
{
    std::error_code error;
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
    bytes << in.rdbuf();
    return bytes.str();
}

int RunProgram(const std::string& program, const std::string& element0, const std::vector<std::string>& more)
{
    std::vector<std::string> arguments{element0};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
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
    TempFolder capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    CapturedRun run;
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.Out = ReadFileBytes(outPath);
    run.Err = ReadFileBytes(errPath);
    return run;
}

CapturedRun RunShellIn(const std::string& command, const std::string& folder)
{
    return RunCapturingIn("/bin/sh", {"-c", command}, folder);
}

std::string ShellQuoted(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return quoted + "'";
}

std::string CopyExampleTree(const TempFolder& tree)
{
    namespace fs = std::filesystem;
    fs::copy(QUILLO_EXAMPLES, tree / "examples", fs::copy_options::recursive);
    fs::create_directories(tree / "build/bin");
    fs::copy_file(QUILLO_PROGRAM, tree / "build/bin/quillo");
    fs::copy_file(QUILLO_RUN_PROGRAM, tree / "build/bin/quillo-run");
    return tree / "build/bin/quillo-run";
}

std::vector<std::filesystem::path> ExampleSources(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".asm")
            sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    return sources;
}
