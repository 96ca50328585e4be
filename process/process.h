// Starting a program and waiting for it, the one way every part of the project does it:
// quillo-run, the tests and the benchmark. The calls differ between POSIX and Windows.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessRequest {
    ProcessRequest(std::string program, std::vector<std::string> arguments)
        : Program(std::move(program)), Arguments(std::move(arguments))
    {
    }

    std::string Program;                 // path of the program file, run as it is (no PATH search)
    std::vector<std::string> Arguments;  // the whole argument vector, element 0 first, passed as given
    std::string OutputFile;              // standard output goes to this file (created or emptied); inherited when empty
    std::string ErrorFile;               // standard error likewise; the same name as OutputFile shares that file
    std::string WorkingFolder;           // the folder the program starts in; ours when empty
};

enum class ProcessOutcome {
    Finished,    // ended by itself; Status is its exit status
    NotStarted,  // Problem says why
    Abnormal,    // killed by a signal or an exception; Status is its number
};

// What the program used, where the system tells (POSIX); zeros elsewhere.
struct ResourceUse {
    double CpuMilliseconds = 0;  // user and system time
    long PeakKibibytes = 0;      // largest resident set
};

struct ProcessResult {
    ProcessOutcome Outcome = ProcessOutcome::NotStarted;
    int Status = 0;
    std::string Problem;
    ResourceUse Usage;
};

// Starts the program as request says and waits for it to end.
ProcessResult RunProcess(const ProcessRequest& request);
