// The command line of quillo-run: one source and the options that ask for more outputs.
#pragma once

#include <string>
#include <vector>

struct RunOptions {
    std::string Source;            // the source to assemble; empty with --inspect alone
    bool Help = false, Version = false;
    bool NoWarnings = false;       // -w
    bool WarningsAsErrors = false; // --werror
    std::string BinFile, HexFile, SymFile, ListingFile, DepsFile;  // empty: not asked for
    std::string InspectImage;      // --inspect IMAGE
};

// The text of --help: every option with an example.
extern const char* RunUsage;

// False, with a one-line problem, when the arguments make no sense. With --help or
// --version nothing else is required.
bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options, std::string& problem);
