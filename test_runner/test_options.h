// The command line of quillo-test: one source and the options of the run.
#pragma once

#include <string>
#include <vector>

struct TestOptions {
    std::string Source;
    bool Help = false, Version = false;
    std::string JUnitFile, LcovFile;  // empty: not asked for
    std::string NameFilter;           // -k: only the tests whose name holds it
    std::string ProgramFolder;        // --program-folder: where INCBIN names are found from
};

extern const char* TestUsage;

// False, with a one-line problem, when the arguments make no sense. With --help or
// --version nothing else is required.
bool ParseTestOptions(const std::vector<std::string>& arguments, TestOptions& options, std::string& problem);
