#include "launcher.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "extra_outputs.h"
#include "file_access.h"
#include "hex_text.h"
#include "image_inspector.h"
#include "instruction_table.h"
#include "platform.h"
#include "report.h"
#include "native_paths.h"
#include "paths.h"
#include "run_options.h"
#include "guard.h"
#include "startup.h"

#ifndef QUILLO_VERSION
#define QUILLO_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int NameWidth = 17;  // "  instructions:" and two blanks

// What the account needs besides the run itself.
struct Account {
    fs::path WorkingFolder;  // the folder quillo-run was started from
    std::string Source;      // absolute path of the source
    const RunState* State = nullptr;
};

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

// The real path of a file of the include chain: the loader keeps the name as written.
std::string OriginPath(const Account& account, int file)
{
    const RunState& state = *account.State;
    if (file < 0 || file >= static_cast<int>(state.OriginFiles.size()))
        return DisplayPath(account.Source, account.WorkingFolder);
    return DisplayPath(ResolveSourcePath(state.OriginFiles[static_cast<size_t>(file)].Path), account.WorkingFolder);
}

bool IsLoadedLine(const RunState& state, int32_t line)
{
    return line >= 0 && line < state.SourceLineCount && line < static_cast<int32_t>(state.RawLines.size());
}

// "FILE:LINE" of a loaded line; the source itself for a line that was not loaded.
std::string LineLocation(const Account& account, int32_t line)
{
    const RunState& state = *account.State;
    if (!IsLoadedLine(state, line))
        return DisplayPath(account.Source, account.WorkingFolder);
    const LineOrigin& origin = state.RawLines.Origin(static_cast<size_t>(line));
    return OriginPath(account, origin.File) + ":" + std::to_string(origin.Line);
}

// The summary in words, in the report's order: the account's own count of warnings in
// the place of the report's, which counts only duplicate definitions.
void PrintSummary(const Account& account, size_t warnings, TextOut& out)
{
    const RunSummary& summary = account.State->Summary;
    auto line = [&out](const char* name, const std::string& value) { out << NameColumn(name) << value << "\n"; };
    line("source", summary.File);
    if (!summary.Includes.empty())
        line("includes", summary.Includes);
    line("processor", summary.Cpu);
    line("elapsed", summary.Elapsed + " s");
    if (summary.Origin)
        line("origin", HexWord(*summary.Origin));
    if (summary.Entry)
        line("entry point", HexWord(*summary.Entry));
    if (summary.ErrorLine) {
        // The number counts over the include-expanded source: shown as the file and its line.
        const std::string location = LineLocation(account, *summary.ErrorLine);
        const size_t text = summary.ErrorLineText.find_first_not_of(' ');
        line("first error", text == std::string::npos ? location : location + ": " + summary.ErrorLineText.substr(text));
    }
    if (summary.FatalErrors != 0)
        line("fatal errors", std::to_string(summary.FatalErrors));
    if (warnings != 0)
        line("warnings", std::to_string(warnings));
    if (summary.Size != 0)
        line("code size", HexWord(summary.Size) + " (" + Counted(static_cast<size_t>(summary.Size & 0xFFFF), "byte", "bytes") + ")");
    if (summary.Opcodes != 0)
        line("instructions", std::to_string(summary.Opcodes));
    if (summary.Labels != 0)
        line("labels", std::to_string(summary.Labels));
    if (summary.Structures != 0)
        line("structures", std::to_string(summary.Structures));
    if (summary.Checksum)
        line("checksum", HexWord(*summary.Checksum));
}

// Under the token: blanks, tabs copied so that the caret lines up, then "^~~~".
std::string CaretLine(const std::string& text, int column, int length)
{
    std::string caret;
    for (int i = 0; i + 1 < column && i < static_cast<int>(text.size()); ++i)
        caret.push_back(text[i] == '\t' ? '\t' : ' ');
    caret.push_back('^');
    if (length > 1)
        caret.append(static_cast<size_t>(length - 1), '~');
    return caret;
}

// " [-Wclass]" after a warning's header, " [-Werror=class]" when the options made it an error.
std::string ClassSuffix(const Diagnostic& diagnostic)
{
    if (diagnostic.Class.empty())
        return {};
    const WarningClass* found = FindWarningClass(diagnostic.Class);
    const bool madeError = diagnostic.Level == Severity::Error && !(found && found->ErrorByDefault);
    return (madeError ? " [-Werror=" : " [-W") + diagnostic.Class + "]";
}

const char* LevelName(Severity level)
{
    return level == Severity::Error ? "error" : "warning";
}

void PrintNote(const Account& account, const DiagnosticNote& note, TextOut& err)
{
    const RunState& state = *account.State;
    if (IsLoadedLine(state, note.Line)) {
        err << LineLocation(account, note.Line);
        if (note.Column > 0)
            err << ":" << note.Column;
        err << ": note: " << note.Message << "\n";
    } else if (note.OriginFile >= 0) {
        err << OriginPath(account, note.OriginFile) << ":" << note.FileLine << ": note: " << note.Message << "\n";
    } else {
        err << "  note: " << note.Message << "\n";
    }
}

void PrintDiagnostic(const Account& account, const Diagnostic& diagnostic, TextOut& err)
{
    const RunState& state = *account.State;
    std::string message = diagnostic.Message;
    if (!diagnostic.Detail.empty())
        message += ": " + diagnostic.Detail;
    message += ClassSuffix(diagnostic);
    if (!IsLoadedLine(state, diagnostic.Line)) {
        // A table ran full past the loaded lines: the run as a whole is meant.
        err << DisplayPath(account.Source, account.WorkingFolder) << ": " << LevelName(diagnostic.Level) << ": "
            << message << "\n";
        for (const DiagnosticNote& note : diagnostic.Notes)
            PrintNote(account, note, err);
        return;
    }
    err << LineLocation(account, diagnostic.Line);
    if (diagnostic.Column > 0)
        err << ":" << diagnostic.Column;
    err << ": " << LevelName(diagnostic.Level) << ": " << message << "\n";
    const std::string text(state.RawLines[static_cast<size_t>(diagnostic.Line)]);
    err << text << "\n";
    if (diagnostic.Column > 0)
        err << CaretLine(text, diagnostic.Column, diagnostic.Length) << "\n";
    for (const DiagnosticNote& note : diagnostic.Notes)
        PrintNote(account, note, err);
    // The include chain, innermost first; an including file is always recorded before its includes.
    int file = state.RawLines.Origin(static_cast<size_t>(diagnostic.Line)).File;
    while (file >= 0 && file < static_cast<int>(state.OriginFiles.size()) &&
           state.OriginFiles[static_cast<size_t>(file)].IncludedFromFile >= 0) {
        const OriginFile& included = state.OriginFiles[static_cast<size_t>(file)];
        err << "  included from " << OriginPath(account, included.IncludedFromFile) << ":" << included.IncludedFromLine
            << "\n";
        file = included.IncludedFromFile;
    }
}

// The first line of the account: what the run came to.
std::string Outcome(const RunState& state, size_t errors, size_t warnings, size_t suppressed)
{
    std::string outcome = errors == 0 ? "no fatal errors" : Counted(errors, "fatal error", "fatal errors");
    if (suppressed > 0)
        outcome += " in the report (NOERROR kept " + Counted(suppressed, "error", "errors") + " out of it)";
    if (warnings > 0)
        outcome += ", " + Counted(warnings, "warning", "warnings");
    if (state.NoLogFlag)
        outcome += "; no report was written (the source contains NOLOG)";
    return outcome;
}

}  // namespace

int RunLauncher(const std::vector<std::string>& arguments, TextOut& out, TextOut& err)
{
    RunOptions options;
    std::string problem;
    if (!ParseRunOptions(arguments, options, problem)) {
        err << "quillo-run: " << problem << "\nUsage: quillo-run [OPTIONS] SOURCE (or --help)\n";
        return NothingAssembled;
    }
    if (options.Help) {
        out << RunUsage();
        return RunClean;
    }
    if (options.Version) {
        out << "quillo-run " << QUILLO_VERSION << "\n";
        return RunClean;
    }
    if (!options.InspectImage.empty())
        return RunInspect(options, out, err);

    Account account;
    std::error_code error;
    account.WorkingFolder = fs::current_path(error);
    // The assembler resolves relative paths from its own folder; an absolute path means what the user meant.
    account.Source =
        ResolveSourcePath(NarrowPath(fs::absolute(NativePath(options.Source), error).lexically_normal()));
    const std::string shownSource = DisplayPath(account.Source, account.WorkingFolder);
    fs::file_status sourceStatus = fs::status(NativePath(account.Source), error);
    if (!fs::exists(sourceStatus)) {
        err << "quillo-run: " << shownSource << ": no such file\n";
        return NothingAssembled;
    }
    if (!fs::is_regular_file(sourceStatus)) {
        err << "quillo-run: " << shownSource << ": not a file\n";
        return NothingAssembled;
    }

    // The same working folder as quillo's, so that INCBIN names are found alike; or the
    // folder the program is to stand in.
    if (options.ProgramFolder.empty()) {
        SetWorkingFolderToProgramFolder();
    } else {
        fs::current_path(NativePath(options.ProgramFolder), error);
        if (error) {
            err << "quillo-run: --program-folder " << options.ProgramFolder << ": no such folder\n";
            return NothingAssembled;
        }
    }
    auto state = std::make_unique<RunState>();
    account.State = state.get();
    AcceptCommandLine(*state, "@" + account.Source);
    LoadInstructionTable(*state);
    state->RecordForTools = true;
    AssembleInMemory(*state);
    if (!state->MainSourceLoaded) {
        err << "quillo-run: " << shownSource << ": cannot be read\n";
        return NothingAssembled;
    }
    // The guard writes only the run's diagnostics, which writing the image and the report
    // never reads: the two go side by side.
    OutputsWritten written;
    RunSideBySide([&] {
        AnalyseRun(*state);
        ApplyWarningPolicy(*state, options.Warnings);
    }, [&] { written = WriteOutputs(*state); });
    const std::string& imagePath = state->OutputPath;
    const std::string reportPath = ReplaceExtension(imagePath, ".log");
    const bool reportReplacesImage = !state->NoLogFlag && imagePath == reportPath;

    size_t errors = 0, warnings = 0, suppressed = 0;
    for (const Diagnostic& diagnostic : state->Diagnostics) {
        if (diagnostic.Level == Severity::Error)
            ++errors;
        else
            ++warnings;
        suppressed += diagnostic.Suppressed ? 1 : 0;
    }

    out << "Assembled " << shownSource << ": " << Outcome(*state, errors, warnings, suppressed) << "\n";
    if (written.Image) {
        out << NameColumn("image") << DisplayPath(imagePath, account.WorkingFolder);
        if (reportReplacesImage) {
            out << " (replaced by the report, which has the same name)\n";
        } else {
            auto size = static_cast<size_t>(fs::file_size(NativePath(imagePath), error));
            out << " (" << Counted(size, "byte", "bytes") << ")\n";
        }
    }
    if (written.Report)
        out << NameColumn("report") << DisplayPath(reportPath, account.WorkingFolder) << "\n";
    PrintSummary(account, warnings, out);
    // The outputs for other tools, from the same run.
    const bool extrasWritten = WriteExtraOutputs(*state, options, account.WorkingFolder, out, err);

    // The account comes first also where the two streams share one window.
    out.Flush();
    for (const Diagnostic& diagnostic : state->Diagnostics)
        PrintDiagnostic(account, diagnostic, err);
    if (!written.Image)
        err << "quillo-run: the image could not be written: " << DisplayPath(imagePath, account.WorkingFolder) << "\n";
    if (!state->NoLogFlag && !written.Report)
        err << "quillo-run: the report could not be written: " << DisplayPath(reportPath, account.WorkingFolder)
            << "\n";

    if (!written.Image || (!state->NoLogFlag && !written.Report) || !extrasWritten)
        return NothingAssembled;
    if (errors > 0)
        return RunWithErrors;
    return RunClean;
}
