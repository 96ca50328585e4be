/*
 * Turns the arguments of quillo-test into a TestOptions, or into a one-line problem.
 * ParseTestOptions goes through the arguments once, collecting sources and storing option values
 * through the ValueOptions table. Checks that need the whole command line, such as the number of
 * sources and clashes between file names, come after that loop. They are skipped when help or the
 * version is asked for. Nothing here touches the disk.
 */
#include "test_options.h"

#include <filesystem>

// The option list in this text is written by hand, so a change to ValueOptions or to the parsing
// needs a matching change here.
const char* TestUsage =
    "Usage: quillo-test [OPTIONS] SOURCE\n"
    "Assembles the Z80 source file SOURCE in memory, as quillo-run does, and runs every test\n"
    "written in its comments on an emulated Z80 with 64 KiB of RAM; writes nothing beside the\n"
    "source. A test is a ;@test NAME line with ;@given, ;@expect, ;@cycles and ;@limit lines;\n"
    "its code starts at the next line that emits code, and it runs as if called.\n"
    "On standard error: each failed check as FILE:LINE: error: test \"NAME\" failed: ...\n"
    "On standard output: N passed, M failed. A relative FILE is taken from the folder you are in.\n"
    "\n"
    "  --junit FILE    also writes the results as JUnit XML, for CI services\n"
    "                    quillo-test --junit tests.xml game.asm\n"
    "  --lcov FILE     also writes the lines the tests ran as lcov coverage (genhtml reads it)\n"
    "                    quillo-test --lcov coverage.info game.asm\n"
    "  -k TEXT         runs only the tests whose name holds TEXT\n"
    "                    quillo-test -k multiply game.asm\n"
    "  --program-folder DIR\n"
    "                  finds relative INCBIN names from DIR instead of the folder of the\n"
    "                  programs, as if quillo stood there\n"
    "                    quillo-test --program-folder ~/game/bin game.asm\n"
    "  --help          show this text and end\n"
    "  --version       show the version and end\n"
    "  --              ends the options: the next argument is the source\n"
    "\n"
    "Exit status: 0 when every test passes, 1 when one fails, 2 when the program does not\n"
    "assemble, no test is found or a file cannot be read or written.\n";

namespace {

// An option that takes a value: the member of TestOptions it fills, and the words that complete
// the message "NAME needs ...". A new row is enough for the parser to accept a further option of
// this kind.
struct ValueOption {
    const char* Name;
    std::string TestOptions::*Field;
    const char* Needs;
};
constexpr ValueOption ValueOptions[] = {
    {"--junit", &TestOptions::JUnitFile, "a file name"},
    {"--lcov", &TestOptions::LcovFile, "a file name"},
    {"-k", &TestOptions::NameFilter, "a text"},
    {"--program-folder", &TestOptions::ProgramFolder, "a folder"},
};

// Compares the spelling only, after normalising it: "./a.xml" and "x/../a.xml" both equal "a.xml".
// The files need not exist.
bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

}  // namespace

bool ParseTestOptions(const std::vector<std::string>& arguments, TestOptions& options, std::string& problem)
{
    // Starts from the defaults, so nothing from an earlier use of options remains. After a failure
    // options may be partly filled.
    options = TestOptions();
    std::vector<std::string> sources;
    bool optionsEnded = false;
    bool filterGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" counts as a source name. So does an empty argument, which gets a message of
        // its own further down.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            sources.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on after these, so an unknown option later on the line is still reported.
        if (argument == "--help" || argument == "--version") {
            (argument == "--help" ? options.Help : options.Version) = true;
            continue;
        }
        const ValueOption* found = nullptr;
        std::string value;
        bool valueGiven = false;
        for (const ValueOption& option : ValueOptions) {
            const std::string name = option.Name;
            if (argument == name) {
                found = &option;
                if (i + 1 < arguments.size()) {
                    // The next argument is taken whatever it looks like: "-k --lcov" filters by
                    // the text "--lcov". Moving i on keeps the value from being read again as an
                    // argument.
                    value = arguments[++i];
                    valueGiven = true;
                }
            } else if (argument.compare(0, name.size() + 1, name + "=") == 0) {
                found = &option;
                value = argument.substr(name.size() + 1);
                valueGiven = true;
            }
            if (found)
                break;
        }
        if (!found) {
            problem = "unknown option " + argument;
            return false;
        }
        const bool isFilter = found->Field == &TestOptions::NameFilter;
        // An empty filter is accepted, as it is found in every test name; an empty file or folder
        // name is refused.
        if (!valueGiven || (value.empty() && !isFilter)) {
            problem = std::string(found->Name) + " needs " + found->Needs;
            return false;
        }
        std::string& field = options.*found->Field;
        // A filled field shows that the option came before. An empty filter leaves its field
        // empty, so filterGiven has to remember that one.
        if (!field.empty() || (isFilter && filterGiven)) {
            problem = std::string(found->Name) + " is given twice";
            return false;
        }
        filterGiven = filterGiven || isFilter;
        field = value;
    }
    // Returns before the source checks, so that --help works without a source.
    if (options.Help || options.Version)
        return true;
    if (sources.size() != 1) {
        problem = sources.empty() ? "give one source file" : "give one source file, not " + std::to_string(sources.size());
        return false;
    }
    if (sources[0].empty()) {
        problem = "the source file name is empty";
        return false;
    }
    options.Source = sources[0];
    // Goes through pointers so that the address tells which option to name in the message.
    for (const std::string* output : {&options.JUnitFile, &options.LcovFile})
        if (!output->empty() && SameFile(*output, options.Source)) {
            problem = (output == &options.JUnitFile ? "--junit" : "--lcov") + std::string(" names the source itself: ") +
                      *output;
            return false;
        }
    // Without --lcov the second name is empty, which no normalised non-empty name equals, so
    // JUnitFile is the only one to test for being empty.
    if (!options.JUnitFile.empty() && SameFile(options.JUnitFile, options.LcovFile)) {
        problem = "--junit and --lcov name the same file: " + options.JUnitFile;
        return false;
    }
    return true;
}
