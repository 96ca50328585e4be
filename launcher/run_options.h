// The command line of quillo-run: one source and the options that ask for more outputs.
#pragma once

#include <string>
#include <vector>

#include "warning_classes.h"

struct RunOptions {
    std::string Source;            // the source to assemble; empty with --inspect alone
    bool Help = false, Version = false;
    WarningPolicy Warnings;        // -w, -Werror (and --werror), -Wno-CLASS, -Werror=CLASS, -Wno-error=CLASS
    std::string ProgramFolder;     // --program-folder DIR: relative INCBIN names count from DIR
    std::string BinFile, HexFile, SymFile, ListingFile, DepsFile;  // empty: not asked for
    std::string InspectImage;      // --inspect IMAGE
};

// The text of --help: every option with an example, and the warning classes.
std::string RunUsage();

// False, with a one-line problem, when the arguments make no sense. With --help or
// --version nothing else is required.
bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options, std::string& problem);
