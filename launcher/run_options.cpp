#include "run_options.h"

const char* RunUsage =
    "Usage: quillo-run [OPTIONS] SOURCE\n"
    "Assembles the Z80 source file SOURCE as quillo does and writes the same cassette image\n"
    "and report beside it. On standard output: the image, the report and the summary in\n"
    "words. On standard error: every fatal error and every warning as\n"
    "FILE:LINE:COLUMN: error|warning: MESSAGE, with the line and a caret under the token.\n"
    "\n"
    "  -w         show no warnings\n"
    "  --werror   a warning makes the exit status 1\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Exit status: 0 when the run found no fatal error, 1 when it found one (also under\n"
    "NOLOG, or a warning with --werror), 2 when nothing could be assembled (no source,\n"
    "an output not written).\n";

bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options, std::string& problem)
{
    options = RunOptions();
    bool sourceSeen = false;
    for (const std::string& argument : arguments) {
        if (argument == "--help")
            options.Help = true;
        else if (argument == "--version")
            options.Version = true;
        else if (argument == "-w")
            options.NoWarnings = true;
        else if (argument == "--werror")
            options.WarningsAsErrors = true;
        else if (!argument.empty() && argument[0] == '-') {
            problem = "unknown option " + argument;
            return false;
        } else if (sourceSeen || argument.empty()) {
            problem = "give one source file";
            return false;
        } else {
            options.Source = argument;
            sourceSeen = true;
        }
    }
    if (options.Help || options.Version)
        return true;
    if (!sourceSeen) {
        problem = "give one source file";
        return false;
    }
    return true;
}
