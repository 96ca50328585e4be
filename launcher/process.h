// Starting quillo: the calls that differ between POSIX and Windows.
#pragma once

#include <filesystem>
#include <string>

enum class ProcessOutcome {
    Finished,    // ended by itself; Status is its exit status
    NotStarted,  // Problem says why
    Abnormal,    // killed by a signal or an exception; Status is its number
};

struct ProcessResult {
    ProcessOutcome Outcome = ProcessOutcome::NotStarted;
    int Status = 0;
    std::string Problem;
};

// The file name of the assembler program: "quillo", or "quillo.exe" on Windows.
std::string QuilloFileName();

// Starts program with element0 as the whole of its argument vector and waits for it.
ProcessResult RunWithElement0(const std::string& program, const std::string& element0);

// A path held as bytes (the command line, GetModuleFileNameA, a report) as std::filesystem
// takes it, and back. On Windows the bytes are in the system's ANSI code page, which
// std::filesystem would read as Latin-1 and write as UTF-8.
std::filesystem::path NativePath(const std::string& path);
std::string NarrowPath(const std::filesystem::path& path);
