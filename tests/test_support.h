// Helpers shared by the test suites: temporary folders and real program runs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "run_state.h"

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

    // Writes bytes to a file below the folder, creating its folders.
    void Write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// Files held in memory below a folder of their own, for the tests that only need files.
struct MemoryFolder {
    MemoryFileSystem Files;

    std::string operator/(const std::string& relative) const { return "/memory/" + relative; }
    void Write(const std::string& relative, const std::string& bytes) { Files.Write(*this / relative, bytes); }
};

std::string ReadFileBytes(const std::string& path);

// The value of a report's "[KEY]=" summary line, "" when the report has none.
std::string ReportValue(const std::string& report, const std::string& key);

// Starts program with argv[0] = element0 followed by more, waits, returns its exit status
// (or 128 + signal number when it was killed).
int RunProgram(const std::string& program, const std::string& element0,
               const std::vector<std::string>& more = {});

// A run's status as a shell gives it: the exit status, 128 + the signal number of a killed
// run, -1 for a program that could not be started.
int ShellStatus(const ProcessResult& result);

// The quillo program that the build made.
std::string QuilloProgram();

// A fresh run state with the instruction table loaded.
std::unique_ptr<RunState> NewRunState();

struct CapturedRun {
    int Status = -1;  // exit status, 128 + signal number when killed, -1 when not started
    std::string Out;
    std::string Err;
};

// Starts program in folder with the usual argv (its own path first) and captures both streams.
CapturedRun RunCapturingIn(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder);

// Runs a command line with /bin/sh from folder and captures both streams.
CapturedRun RunShellIn(const std::string& command, const std::string& folder);

// The examples copied under tree/examples, with quillo and quillo-run in tree/build/bin and the
// examples beside them as in the build tree (relative INCBIN names count from bin/). Returns
// quillo-run's path.
std::string CopyExampleTree(const TempFolder& tree);

// The example sources (".asm") below folder, sorted.
std::vector<std::filesystem::path> ExampleSources(const std::filesystem::path& folder);
