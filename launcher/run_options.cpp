/*
 * Turns the command line into a RunOptions, or into a one-sentence problem for the caller to
 * print. One pass over the arguments sorts them into switches, warning options, options with a
 * value and source names; the rules that concern several options at once are checked after it,
 * when their order no longer matters. A table ties each file option to its field, and both the
 * parsing and the check for clashing file names walk it. The help text is fixed except for the
 * warning classes, which are appended from their own list.
 */
#include "run_options.h"

#include <filesystem>

namespace {

// Written by hand and not derived from the table below: an option added or renamed in the parser
// has to be changed here too. RunUsage appends the warning classes.
const char* Usage =
    "Usage: quillo-run [OPTIONS] SOURCE\n"
    "       quillo-run --inspect IMAGE [--bin FILE] [--hex FILE]\n"
    "Assembles the Z80 source file SOURCE as quillo does and writes the same cassette image\n"
    "and report beside it. On standard output: the image, the report and the summary in\n"
    "words. On standard error: every fatal error and every warning as\n"
    "FILE:LINE:COLUMN: error|warning: MESSAGE, with the line and a caret under the token.\n"
    "The options below write more files from the same run; none of them changes the image\n"
    "or the report. A relative FILE is taken from the folder you are in.\n"
    "\n"
    "  --bin FILE      the code bytes as the image carries them, without the header\n"
    "                    quillo-run --bin game.bin game.asm\n"
    "  --hex FILE      the same bytes as Intel HEX, at the addresses the image loads\n"
    "                  them, with ENTRY as the start address\n"
    "                    quillo-run --hex game.hex game.asm\n"
    "  --sym FILE      every label and EQU as NAME: equ 0xNNNN (z80dasm -S reads it)\n"
    "                    quillo-run --sym game.sym game.asm\n"
    "  --lst FILE      a listing: every line in its file with its address, its bytes,\n"
    "                  its T-states and its messages, then the symbols sorted by name\n"
    "                    quillo-run --lst game.lst game.asm\n"
    "  --deps FILE     a make rule: the image and the report depend on the source, its\n"
    "                  includes and its INCBIN files (make's include, ninja's depfile)\n"
    "                    quillo-run --deps game.d game.asm\n"
    "  --inspect IMAGE checks every field of a cassette image and shows its name,\n"
    "                  addresses, size and checksum; assembles nothing. With --bin or\n"
    "                  --hex it takes the code out of a sound image\n"
    "                    quillo-run --inspect game.kqt --bin game.bin\n"
    "  --program-folder DIR\n"
    "                  run as if the program stood in DIR: relative INCBIN names are\n"
    "                  looked for there instead of beside the programs\n"
    "                    quillo-run --program-folder ~/game/bin game.asm\n"
    "  -w              show no warnings (errors stay)\n"
    "                    quillo-run -w game.asm\n"
    "  -Werror         every warning is an error: the exit status is 1\n"
    "                    quillo-run -Werror game.asm\n"
    "  --werror        the same as -Werror\n"
    "                    quillo-run --werror game.asm\n"
    "  -Wno-CLASS      no warnings of the class CLASS\n"
    "                    quillo-run -Wno-byte-cut game.asm\n"
    "  -Werror=CLASS   the warnings of CLASS are errors\n"
    "                    quillo-run -Werror=offset-digits game.asm\n"
    "  -Wno-error=CLASS\n"
    "                  the class stays a warning, one that is an error by default too\n"
    "                    quillo-run -Wno-error=name-as-number game.asm\n"
    "  --help          show this text and end\n"
    "  --version       show the version and end\n"
    "  --              ends the options: the next argument is the source\n"
    "                    quillo-run -- -game.asm\n"
    "\n"
    "The outputs are written also after fatal errors, as the image is, and the account\n"
    "says so. Exit status: 0 when the run found no fatal error, 1 when it found one (also\n"
    "under NOLOG, or a warning with --werror), 2 when nothing could be assembled (no source,\n"
    "an output not written). --inspect ends with 0 for a sound image, 1 for a damaged one.\n";

// The pointer to member lets one loop store into, and compare, whichever field belongs to the
// option.
struct FileOption {
    const char* Name;
    std::string RunOptions::*Field;
};
// A row here is enough for an option to be parsed, refused when repeated and compared with the
// other files. --program-folder is handled apart, since it names a folder and takes no part in
// that comparison.
constexpr FileOption FileOptions[] = {
    {"--bin", &RunOptions::BinFile},      {"--hex", &RunOptions::HexFile},
    {"--sym", &RunOptions::SymFile},      {"--lst", &RunOptions::ListingFile},
    {"--deps", &RunOptions::DepsFile},    {"--inspect", &RunOptions::InspectImage},
};

// The value of an option given as "--name VALUE" or "--name=VALUE"; false when argument is
// not that option.
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name, std::string& value,
               bool& valueGiven)
{
    const std::string& argument = arguments[i];
    // Steps i onto the value, so that the caller's loop passes over it. The next argument is taken
    // whatever it looks like: "--bin -w" names a file "-w". When nothing follows, the result is
    // still true with valueGiven false, which lets the caller report a missing value instead of an
    // unknown option.
    if (argument == name) {
        valueGiven = i + 1 < arguments.size();
        if (valueGiven)
            value = arguments[++i];
        return true;
    }
    // The "=" is part of the comparison, so "--binary" does not match "--bin". For
    // "--bin=game.bin" six characters are compared and the value starts at index 6. "--bin="
    // yields an empty value, which the callers refuse.
    if (argument.compare(0, name.size() + 1, name + "=") == 0) {
        value = argument.substr(name.size() + 1);
        valueGiven = true;
        return true;
    }
    return false;
}

bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    // Compares spellings only and never looks at the disk, so outputs that do not exist yet can be
    // compared: "./game.bin" and "game.bin" are the same file.
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// Two outputs in one file, or an output over the source, would lose one of them.
bool CheckDistinctFiles(const RunOptions& options, std::string& problem)
{
    // Empty fields are options not given and are skipped; otherwise two absent options would count
    // as the same file.
    for (size_t i = 0; i < std::size(FileOptions); ++i) {
        const std::string& file = options.*FileOptions[i].Field;
        if (file.empty())
            continue;
        if (!options.Source.empty() && SameFile(file, options.Source)) {
            problem = std::string(FileOptions[i].Name) + " names the source itself: " + file;
            return false;
        }
        // Starting at i + 1 visits each pair once. The inspected image is in the table too, so
        // "--inspect game.kqt --bin ./game.kqt" is refused before the image could be overwritten.
        for (size_t j = i + 1; j < std::size(FileOptions); ++j) {
            const std::string& other = options.*FileOptions[j].Field;
            if (!other.empty() && SameFile(file, other)) {
                problem = std::string(FileOptions[i].Name) + " and " + FileOptions[j].Name +
                          " name the same file: " + file;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// On false, problem holds the reason and options may be partly filled, so the caller must not use
// them. The first problem met ends the parsing.
bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options, std::string& problem)
{
    // Clears what an earlier call left; the check for repeated options relies on the fields
    // starting empty.
    options = RunOptions();
    std::vector<std::string> sources;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as source names; the empty one gets its own
        // message after the loop. After "--" everything is a source, even "-game.asm".
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            sources.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") {
            options.Help = true;
            continue;
        }
        if (argument == "--version") {
            options.Version = true;
            continue;
        }
        if (argument == "--werror") {
            options.Warnings.AllErrors = true;
            continue;
        }
        if (IsWarningOption(argument)) {
            if (!ParseWarningOption(argument, options.Warnings, problem))
                return false;
            continue;
        }
        std::string value;
        bool valueGiven = false;
        // A repeated --program-folder replaces the earlier value, unlike the file options below.
        if (TakeValue(arguments, i, "--program-folder", value, valueGiven)) {
            if (!valueGiven || value.empty()) {
                problem = "--program-folder needs a folder";
                return false;
            }
            options.ProgramFolder = value;
            continue;
        }
        const FileOption* found = nullptr;
        for (const FileOption& option : FileOptions) {
            // TakeValue moves i only when it matches, so trying the rows in turn consumes nothing
            // until one fits.
            if (TakeValue(arguments, i, option.Name, value, valueGiven)) {
                found = &option;
                break;
            }
        }
        if (!found) {
            problem = "unknown option " + argument;
            return false;
        }
        if (!valueGiven || value.empty()) {
            problem = std::string(found->Name) + " needs a file name";
            return false;
        }
        std::string& field = options.*found->Field;
        // An empty value was refused just above, so a field with content can only come from an
        // earlier use of the same option.
        if (!field.empty()) {
            problem = std::string(found->Name) + " is given twice";
            return false;
        }
        field = value;
    }

    // Sources are collected first and counted here, so the message can give their number.
    if (sources.size() > 1) {
        problem = "give one source file, not " + std::to_string(sources.size());
        return false;
    }
    if (!sources.empty()) {
        if (sources[0].empty()) {
            problem = "the source file name is empty";
            return false;
        }
        options.Source = sources[0];
    }
    // Help and version need no source and skip the checks below, but a bad option anywhere or a
    // second source has already failed by now.
    if (options.Help || options.Version)
        return true;
    // An image to inspect takes the place of the source: exactly one of the two must be given.
    if (!options.InspectImage.empty()) {
        if (!options.Source.empty()) {
            problem = "--inspect reads an image and assembles nothing: give no source with it";
            return false;
        }
        if (!options.SymFile.empty() || !options.ListingFile.empty() || !options.DepsFile.empty()) {
            problem = "--inspect takes only --bin and --hex: an image holds no symbols, lines or files";
            return false;
        }
    } else if (options.Source.empty()) {
        problem = "give one source file";
        return false;
    }
    // Comes last because it needs the complete set of names, whatever order they were given in.
    return CheckDistinctFiles(options, problem);
}

std::string RunUsage()
{
    std::string text = Usage;
    text += "\nWarning classes (an error by default where marked *):\n";
    for (const WarningClass& entry : WarningClasses()) {
        std::string name = "  " + std::string(entry.Name) + (entry.ErrorByDefault ? " *" : "");
        // Pads to column 24 so the summaries line up. A longer name still gets one blank: 10
        // characters grow to 24, but 30 grow to 31.
        name.resize(std::max<size_t>(name.size() + 1, 24), ' ');
        text += name + std::string(entry.Summary) + "\n";
    }
    text += "A comment holding quillo-ignore silences the warnings of its line, quillo-ignore(CLASS,...)\n"
            "those of the classes named.\n";
    return text;
}
