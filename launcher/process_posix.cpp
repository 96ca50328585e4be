/*
 * Starts a program with a single-element argument vector, waits for it to end and sorts the result
 * into finished, not started or abnormal.
 */
#include "process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

std::string QuilloFileName()
{
    return "quillo";
}

std::filesystem::path NativePath(const std::string& path)
{
    return path;
}

std::string NarrowPath(const std::filesystem::path& path)
{
    return path.string();
}

ProcessResult RunWithElement0(const std::string& program, const std::string& element0)
{
    ProcessResult result;
    // posix_spawn takes argv[0] as given, so the prefixed source path travels in element 0.
    std::string argument = element0;
    // The vector needs writable characters, hence the local copy; the null pointer ends it.
    char* argv[] = {argument.data(), nullptr};
    pid_t pid = 0;
    int failure = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawn returns the error number itself; Outcome still has its default, NotStarted.
    if (failure != 0) {
        result.Problem = std::strerror(failure);
        return result;
    }
    int status = 0;
    // A signal handled here can interrupt the wait, which is then repeated; other failures leave
    // the status unknown.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.Outcome = ProcessOutcome::Abnormal;
            result.Problem = std::strerror(errno);
            return result;
        }
    }
    if (WIFSIGNALED(status)) {
        result.Outcome = ProcessOutcome::Abnormal;
        result.Status = WTERMSIG(status);
        result.Problem = "signal " + std::to_string(result.Status);
        return result;
    }
    result.Outcome = ProcessOutcome::Finished;
    result.Status = WEXITSTATUS(status);
    return result;
}
