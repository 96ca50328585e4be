/*
 * Runs a request with posix_spawn and blocks in wait4 until that child ends, then sorts the wait
 * status into a ProcessResult. FileActions turns the request's files and folder into steps carried
 * out for the child, so the caller's own descriptors and working folder stay as they are. A failed
 * spawn returns with the default outcome, NotStarted.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// The file actions of a request: its redirections and its working folder.
class FileActions {
public:
    explicit FileActions(const ProcessRequest& request)
    {
        posix_spawn_file_actions_init(&actions_);
        constexpr int WriteFlags = O_WRONLY | O_CREAT | O_TRUNC;
        // The order counts: descriptor 1 must be on its file before 2 is copied from it, and both
        // files are opened before the folder changes, so relative names start from the caller's
        // folder. Copying gives both streams one file position; opening the file twice would let
        // them overwrite each other.
        if (!request.OutputFile.empty())
            posix_spawn_file_actions_addopen(&actions_, 1, request.OutputFile.c_str(), WriteFlags, 0644);
        if (!request.ErrorFile.empty() && request.ErrorFile == request.OutputFile)
            posix_spawn_file_actions_adddup2(&actions_, 1, 2);
        else if (!request.ErrorFile.empty())
            posix_spawn_file_actions_addopen(&actions_, 2, request.ErrorFile.c_str(), WriteFlags, 0644);
        if (!request.WorkingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions_, request.WorkingFolder.c_str());
    }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

double Milliseconds(const timeval& time)
{
    return time.tv_sec * 1000.0 + time.tv_usec / 1000.0;
}

}  // namespace

ProcessResult RunProcess(const ProcessRequest& request)
{
    ProcessResult result;
    // posix_spawn takes argv[0] as given, so element 0 can carry anything, a source path too.
    std::vector<std::string> arguments = request.Arguments;
    // These pointers lead into the copied strings, so arguments must stay unchanged until the
    // spawn returns.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    FileActions actions(request);
    pid_t pid = 0;
    int failure = posix_spawn(&pid, request.Program.c_str(), actions.Get(), nullptr, argv.data(), environ);
    if (failure != 0) {
        result.Problem = std::strerror(failure);
        return result;
    }
    int status = 0;
    rusage usage{};
    // A caught signal can interrupt the wait; trying again keeps the child from being left
    // unreaped.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            result.Outcome = ProcessOutcome::Abnormal;
            result.Problem = std::strerror(errno);
            return result;
        }
    }
    result.Usage.CpuMilliseconds = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
    result.Usage.PeakKibibytes = usage.ru_maxrss;  // kibibytes on Linux
    if (WIFSIGNALED(status)) {
        result.Outcome = ProcessOutcome::Abnormal;
        result.Status = WTERMSIG(status);
        result.Problem = "signal " + std::to_string(result.Status);
        return result;
    }
    result.Outcome = ProcessOutcome::Finished;
    // wait4 was not asked to report stops, so a child that no signal killed has exited. The status
    // keeps 8 bits: exit(256) reads as 0.
    result.Status = WEXITSTATUS(status);
    return result;
}
