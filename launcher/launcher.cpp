#include "launcher.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "cassette_image.h"
#include "extra_outputs.h"
#include "file_access.h"
#include "image_inspector.h"
#include "instruction_table.h"
#include "pass_driver.h"
#include "platform.h"
#include "process.h"
#include "report_reading.h"
#include "run_options.h"
#include "source_locations.h"
#include "startup.h"

#ifndef QUILLO_VERSION
#define QUILLO_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int NameWidth = 17;  // "  instructions:" and two blanks

// A readable name for each summary key; a value form for the few that need one.
struct SummaryName {
    const char* Key;
    const char* Name;
};
constexpr SummaryName SummaryNames[] = {
    {"FILE", "source"},        {"INCLUDES", "includes"},       {"CPU", "processor"},
    {"ELAPSED", "elapsed"},    {"ORG", "origin"},              {"ENTRY", "entry point"},
    {"ERRORLINE", "first error"}, {"FATALERRORS", "fatal errors"}, {"WARNINGS", "warnings"},
    {"SIZE", "code size"},     {"OPCODES", "instructions"},    {"LABELS", "labels"},
    {"STRUCTURES", "structures"}, {"16ADDCHECKSUM", "checksum"},
};

// What the account needs to know besides the report itself.
struct Launch {
    fs::path WorkingFolder;    // the folder quillo-run was started from
    std::string Source;        // absolute path of the source, as quillo gets it
    std::string QuilloFolder;  // where quillo and quillo-run stand
    std::unique_ptr<RunState> Preview;  // the source loaded and assembled as quillo does it
    SourceFileLines Files;
};

// Whether a file was written by the run: its state before the run, to compare with after it.
struct FileSnapshot {
    std::string Path;
    bool Existed = false;
    fs::file_time_type Time;
};

FileSnapshot TakeSnapshot(const std::string& path)
{
    FileSnapshot snapshot;
    snapshot.Path = path;
    std::error_code error;
    snapshot.Existed = fs::exists(NativePath(path), error);
    if (snapshot.Existed)
        snapshot.Time = fs::last_write_time(NativePath(path), error);
    return snapshot;
}

// An older file of the same name (NOLOG leaves the last report in place) is not this run's.
bool WrittenSince(const FileSnapshot& before)
{
    std::error_code error;
    if (!fs::is_regular_file(NativePath(before.Path), error))
        return false;
    fs::file_time_type now = fs::last_write_time(NativePath(before.Path), error);
    return !error && (!before.Existed || now != before.Time);
}

// Below the working folder a path is shown relative to it, as the user would type it.
std::string DisplayPath(const std::string& path, const fs::path& workingFolder)
{
    fs::path normal = NativePath(path).lexically_normal();
    fs::path relative = normal.lexically_relative(workingFolder);
    if (!relative.empty() && *relative.begin() != "..")
        return NarrowPath(relative);
    return NarrowPath(normal);
}

std::string Counted(size_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string NameColumn(const std::string& name)
{
    std::string column = "  " + name + ":";
    if (column.size() < NameWidth)
        column.resize(NameWidth, ' ');
    return column;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "001AH" gives 26; -1 for another form.
long HexValue(const std::string& value)
{
    if (value.size() < 2 || value.back() != 'H')
        return -1;
    long number = 0;
    for (size_t i = 0; i + 1 < value.size(); ++i) {
        if (!IsHexDigit(value[i]))
            return -1;
        number = number * 16 + (value[i] <= '9' ? value[i] - '0' : value[i] - 'A' + 10);
    }
    return number;
}

std::string LocationText(Launch& launch, int lineIndex)
{
    SourceLocation where = LocateLine(*launch.Preview, lineIndex, launch.Files);
    if (!where.Known)
        return DisplayPath(launch.Source, launch.WorkingFolder);
    return DisplayPath(where.File, launch.WorkingFolder) + ":" + std::to_string(where.Line);
}

// "[ERRORLINE]=2  LDX A,5": the number counts over the include-expanded source.
std::string ReadableErrorLine(Launch& launch, const std::string& value)
{
    size_t digits = value.find_first_not_of("0123456789");
    if (digits == 0 || digits > 9)
        return value;
    std::string location = LocationText(launch, std::stoi(value.substr(0, digits)));
    size_t text = digits == std::string::npos ? std::string::npos : value.find_first_not_of(' ', digits);
    return text == std::string::npos ? location : location + ": " + value.substr(text);
}

std::string ReadableSummaryLine(Launch& launch, const std::string& line)
{
    std::string key, value;
    if (!SplitSummaryLine(line, key, value))
        return "  " + line;
    for (const SummaryName& entry : SummaryNames) {
        if (key != entry.Key)
            continue;
        if (key == "ELAPSED")
            value += " s";
        else if (key == "SIZE" && HexValue(value) >= 0)
            value += " (" + Counted(static_cast<size_t>(HexValue(value)), "byte", "bytes") + ")";
        else if (key == "ERRORLINE")
            value = ReadableErrorLine(launch, value);
        return NameColumn(entry.Name) + value;
    }
    return NameColumn(key) + value;
}

// Under the statement's first character; tabs are copied so that the caret lines up.
std::string CaretLine(const std::string& text, int column)
{
    std::string caret;
    for (int i = 0; i + 1 < column && i < static_cast<int>(text.size()); ++i)
        caret.push_back(text[i] == '\t' ? '\t' : ' ');
    return caret + "^";
}

bool IsRelativeName(const std::string& name)
{
    bool drive = name.size() >= 2 && name[1] == ':';
    return !name.empty() && name[0] != '/' && name[0] != '\\' && !drive;
}

void PrintFatalError(Launch& launch, const ReportError& error, std::ostream& err)
{
    SourceLocation where = LocateLine(*launch.Preview, error.Line, launch.Files);
    if (!where.Known) {
        // A table ran full past the loaded lines: the run as a whole is meant.
        err << DisplayPath(launch.Source, launch.WorkingFolder) << ": error: " << error.Message << "\n";
        return;
    }
    err << DisplayPath(where.File, launch.WorkingFolder) << ":" << where.Line;
    if (where.Column > 0)
        err << ":" << where.Column;
    err << ": error: " << error.Message << "\n" << where.Text << "\n";
    if (where.Column > 0)
        err << CaretLine(where.Text, where.Column) << "\n";
    for (const IncludeSite& site : where.IncludedFrom)
        err << "  included from " << DisplayPath(site.File, launch.WorkingFolder) << ":" << site.Line << "\n";
    const std::string incbinMissing = "file not found: ";
    if (error.Message.compare(0, incbinMissing.size(), incbinMissing) == 0 &&
        IsRelativeName(error.Message.substr(incbinMissing.size())))
        err << "  note: INCBIN looks for a relative name in the folder of quillo, " << launch.QuilloFolder << "\n";
}

// Loads and assembles the source in this process, as quillo will: the loaded lines map the
// report's line numbers to files, and the passes tell the image's name and whether NOLOG holds.
bool PreviewRun(Launch& launch)
{
    launch.Preview = std::make_unique<RunState>();
    RunState& state = *launch.Preview;
    AcceptCommandLine(state, "@" + launch.Source);
    LoadInstructionTable(state);
    LoadSourceWithOrigins(state);
    if (!state.MainSourceLoaded)
        return false;
    RunPasses(state);
    return true;
}

int CheckArguments(const std::vector<std::string>& arguments, RunOptions& options, std::ostream& out,
                   std::ostream& err)
{
    std::string problem;
    if (!ParseRunOptions(arguments, options, problem)) {
        err << "quillo-run: " << problem << "\nUsage: quillo-run SOURCE (or --help)\n";
        return NothingAssembled;
    }
    if (options.Help) {
        out << RunUsage;
        return RunClean;
    }
    if (options.Version) {
        out << "quillo-run " << QUILLO_VERSION << "\n";
        return RunClean;
    }
    if (!options.InspectImage.empty())
        return RunInspect(options, out, err);
    return -1;
}

}  // namespace

int RunLauncher(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    RunOptions options;
    int status = CheckArguments(arguments, options, out, err);
    if (status >= 0)
        return status;

    Launch launch;
    std::error_code error;
    launch.WorkingFolder = fs::current_path(error);
    // quillo resolves relative paths from its own folder; an absolute path means what the user meant.
    launch.Source = ResolveSourcePath(NarrowPath(fs::absolute(NativePath(options.Source), error).lexically_normal()));
    const std::string shownSource = DisplayPath(launch.Source, launch.WorkingFolder);
    fs::file_status sourceStatus = fs::status(NativePath(launch.Source), error);
    if (!fs::exists(sourceStatus)) {
        err << "quillo-run: " << shownSource << ": no such file\n";
        return NothingAssembled;
    }
    if (!fs::is_regular_file(sourceStatus)) {
        err << "quillo-run: " << shownSource << ": not a file\n";
        return NothingAssembled;
    }

    launch.QuilloFolder = ProgramFolder();
    const std::string quillo = NarrowPath(NativePath(launch.QuilloFolder) / QuilloFileName());
    if (!fs::is_regular_file(NativePath(quillo), error)) {
        err << "quillo-run: quillo was not found beside quillo-run, in " << launch.QuilloFolder << "\n";
        return NothingAssembled;
    }

    // The same working folder as quillo's, so that INCBIN names are found alike.
    SetWorkingFolderToProgramFolder();
    if (!PreviewRun(launch)) {
        err << "quillo-run: " << shownSource << ": cannot be read\n";
        return NothingAssembled;
    }
    const RunState& preview = *launch.Preview;
    const std::string imagePath = ReplaceExtension(preview.OutputPath, preview.OutputExtension);
    const std::string reportPath = ReplaceExtension(imagePath, ".log");
    const bool reportExpected = !preview.NoLogFlag;
    const bool reportReplacesImage = reportExpected && imagePath == reportPath;

    FileSnapshot imageBefore = TakeSnapshot(imagePath);
    FileSnapshot reportBefore = TakeSnapshot(reportPath);
    ProcessResult run = RunWithElement0(quillo, "@" + launch.Source);
    if (run.Outcome == ProcessOutcome::NotStarted) {
        err << "quillo-run: " << quillo << " could not be started: " << run.Problem << "\n";
        return NothingAssembled;
    }
    if (run.Outcome == ProcessOutcome::Abnormal) {
        err << "quillo-run: quillo ended abnormally (" << run.Problem << ") on " << shownSource << "\n";
        return NothingAssembled;
    }
    const bool reportWritten = reportExpected && WrittenSince(reportBefore);
    const bool imageWritten = reportReplacesImage ? reportWritten : WrittenSince(imageBefore);

    ReportContents report;
    if (reportWritten)
        report = ReadReportText(ReadWholeFile(reportPath).Bytes);

    out << "Assembled " << shownSource << ": ";
    if (!reportExpected)
        out << "no report was written (the source contains NOLOG)\n";
    else if (!reportWritten)
        out << "no report\n";
    else if (report.Errors.empty())
        out << "no fatal errors\n";
    else
        out << Counted(report.Errors.size(), "fatal error", "fatal errors") << "\n";
    if (imageWritten) {
        out << NameColumn("image") << DisplayPath(imagePath, launch.WorkingFolder);
        if (reportReplacesImage) {
            out << " (replaced by the report, which has the same name)\n";
        } else {
            auto size = static_cast<size_t>(fs::file_size(NativePath(imagePath), error));
            out << " (" << Counted(size, "byte", "bytes") << ")\n";
        }
    }
    if (reportWritten)
        out << NameColumn("report") << DisplayPath(reportPath, launch.WorkingFolder) << "\n";
    for (const std::string& line : report.SummaryLines)
        out << ReadableSummaryLine(launch, line) << "\n";
    // The outputs for other tools come from the same assembly as the account.
    launch.Preview->OutputPath = imagePath;
    const bool extrasWritten = WriteExtraOutputs(*launch.Preview, options, launch.WorkingFolder, out, err);

    // The account comes first also where the two streams share one window.
    out.flush();
    for (const ReportError& fatal : report.Errors)
        PrintFatalError(launch, fatal, err);
    if (!imageWritten)
        err << "quillo-run: the image could not be written: " << DisplayPath(imagePath, launch.WorkingFolder) << "\n";
    if (reportExpected && !reportWritten)
        err << "quillo-run: the report could not be written: " << DisplayPath(reportPath, launch.WorkingFolder)
            << "\n";

    if (!imageWritten || (reportExpected && !reportWritten) || !extrasWritten)
        return NothingAssembled;
    const bool warned = options.WarningsAsErrors && preview.WarningList.Count > 0;
    return report.Errors.empty() && !warned ? RunClean : RunWithErrors;
}
