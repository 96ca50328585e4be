#include "test_support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "instruction_table.h"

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
    ProcessRequest request{program, {element0}};
    request.Arguments.insert(request.Arguments.end(), more.begin(), more.end());
    return ShellStatus(RunProcess(request));
}

int ShellStatus(const ProcessResult& result)
{
    if (result.Outcome == ProcessOutcome::NotStarted)
        return -1;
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
