// The command line of quillo-run.
#pragma once

#include <string>
#include <vector>

struct RunOptions {
    std::string Source;              // the source to assemble
    bool Help = false, Version = false;
    bool NoWarnings = false;         // -w
    bool WarningsAsErrors = false;   // --werror
};

extern const char* RunUsage;

// False, with a one-line problem, when the arguments make no sense.
bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options, std::string& problem);
