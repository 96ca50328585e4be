#include "extra_outputs.h"

#include <algorithm>
#include <map>

#include "paths.h"
#include "file_access.h"
#include "native_paths.h"
#include "hex_text.h"
#include "source_loading.h"
#include "label_table.h"
#include "timing_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int HexRecordBytes = 32;
constexpr int AccountNameWidth = 17;  // "  instructions:" and two blanks

// The listing: line number in 6, address in 4, up to 8 bytes in 24, an instruction's T-states
// from column 41, the text from column 49, a multiple of 8, so that tabs in the source line up
// as they do in an editor.
constexpr size_t ListingLineNumberWidth = 6;
constexpr size_t ListingBytesWidth = 24;
constexpr size_t ListingTimingColumn = 40;  // characters before the T-states
constexpr size_t ListingTextColumn = 48;    // characters before the text
constexpr int32_t ListingBytesShown = 8;  // a longer line shows 7 and "..."

const char HexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& text, int value)
{
    text.push_back(HexDigits[(value >> 4) & 15]);
    text.push_back(HexDigits[value & 15]);
}

// One record: length, address, type, data, and the two's complement of their byte sum.
void AppendHexRecord(std::string& text, int type, int32_t address, std::string_view data)
{
    int sum = static_cast<int>(data.size()) + ((address >> 8) & 0xFF) + (address & 0xFF) + type;
    text.push_back(':');
    AppendHexByte(text, static_cast<int>(data.size()));
    AppendHexByte(text, address >> 8);
    AppendHexByte(text, address);
    AppendHexByte(text, type);
    for (char c : data) {
        AppendHexByte(text, static_cast<uint8_t>(c));
        sum += static_cast<uint8_t>(c);
    }
    AppendHexByte(text, -sum & 0xFF);
    text.append("\r\n");  // as objcopy and most programmers write it
}

std::string LowercaseHex4(int32_t value)
{
    const char digits[] = "0123456789abcdef";
    return {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15], digits[value & 15]};
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(NativePath(ResolveSourcePath(path)), error);
    return NarrowPath((error ? NativePath(path) : absolute).lexically_normal());
}

// The listing's marker where the lines start coming from another file.
std::string FileMarker(const RunState& state, int file, const fs::path& userFolder)
{
    if (file < 0 || file >= static_cast<int>(state.OriginFiles.size()))
        return "==== (file unknown)";
    const OriginFile& origin = state.OriginFiles[file];
    std::string marker = "==== " + PathShownFrom(origin.Path, userFolder);
    if (origin.IncludedFromFile >= 0 && origin.IncludedFromFile < static_cast<int>(state.OriginFiles.size()))
        marker += " (included from " + PathShownFrom(state.OriginFiles[origin.IncludedFromFile].Path, userFolder) +
                  ":" + std::to_string(origin.IncludedFromLine) + ")";
    return marker;
}

std::string LineNumberColumn(int number)
{
    std::string text = std::to_string(number);
    return std::string(text.size() < ListingLineNumberWidth ? ListingLineNumberWidth - text.size() : 0, ' ') + text;
}

// The value of an EQU line, when the statement defines a label that is in the table.
bool EquateValue(const RunState& state, int line, int32_t& value)
{
    std::string_view statement = state.SourceLines.Statement(static_cast<size_t>(line));
    size_t equ = statement.find(" EQU ");
    if (equ == std::string_view::npos)
        return false;
    int index = FindLabel(state, statement.substr(0, equ));
    if (index == 0)
        return false;
    value = state.Labels.Values[static_cast<size_t>(index)];
    return true;
}

// Columns 1 to 48 of a listing line: number, address (or "=" and an EQU's value), bytes, T-states.
std::string ListingPrefix(const RunState& state, int line, int fileLine)
{
    std::string prefix = LineNumberColumn(fileLine);
    const bool hasCode = line < static_cast<int>(state.LineCodes.size());
    const LineCode code = hasCode ? state.LineCodes[static_cast<size_t>(line)] : LineCode{};
    int32_t equated = 0;
    if (EquateValue(state, line, equated)) {
        prefix += " =" + Hex4(equated);
    } else if (hasCode && (code.Size != 0 || state.SourceLines.LabelField(static_cast<size_t>(line)).find_first_not_of(
                                                  ' ') != std::string_view::npos)) {
        prefix += "  " + Hex4(code.Address);
    }
    prefix.resize(ListingLineNumberWidth + 6, ' ');
    prefix += "  ";
    std::string bytes;
    if (code.Size > 0) {
        int32_t shown = code.Size > ListingBytesShown ? ListingBytesShown - 1 : code.Size;
        for (int32_t i = 0; i < shown && code.CodeIndex + i < static_cast<int32_t>(state.CodeBuffer.size()); ++i) {
            AppendHexByte(bytes, state.CodeBuffer[static_cast<size_t>(code.CodeIndex + i)]);
            bytes.push_back(' ');
        }
        if (code.Size > ListingBytesShown)
            bytes += "...";
    }
    bytes.resize(ListingBytesWidth, ' ');
    prefix += bytes;
    prefix.resize(ListingTimingColumn, ' ');
    if (code.Size > 0)
        prefix += TimingText(TimingOfRow(code.Row));
    prefix.resize(ListingTextColumn, ' ');
    return prefix;
}

// Blanks up to column under the text, tabs copied so that the caret lines up.
std::string CaretUnder(std::string_view text, int column, int length)
{
    std::string caret(ListingTextColumn, ' ');
    for (int i = 0; i + 1 < column && i < static_cast<int>(text.size()); ++i)
        caret.push_back(text[static_cast<size_t>(i)] == '\t' ? '\t' : ' ');
    caret.push_back('^');
    if (length > 1)
        caret.append(static_cast<size_t>(length - 1), '~');
    return caret;
}

std::string LineShown(const RunState& state, int line, const fs::path& userFolder)
{
    if (line < 0 || line >= static_cast<int>(state.RawLines.size()))
        return "";
    const LineOrigin& origin = state.RawLines.Origin(static_cast<size_t>(line));
    if (origin.File < 0 || origin.File >= static_cast<int>(state.OriginFiles.size()))
        return "";
    return PathShownFrom(state.OriginFiles[static_cast<size_t>(origin.File)].Path, userFolder) + ":" +
           std::to_string(origin.Line);
}

// The fatal errors of the run: those the report lists, and those NOERROR kept out of it.
int FatalErrorCount(const RunState& state)
{
    int errors = 0;
    for (const Diagnostic& diagnostic : state.Diagnostics)
        errors += diagnostic.Level == Severity::Error ? 1 : 0;
    return std::max(errors, state.ErrorList.Count);
}

void AppendDiagnostic(std::string& text, const RunState& state, const Diagnostic& diagnostic,
                      std::string_view rawLine, const fs::path& userFolder)
{
    if (diagnostic.Column > 0)
        text += CaretUnder(rawLine, diagnostic.Column, diagnostic.Length) + "\n";
    text += diagnostic.Level == Severity::Error ? "        error: " : "        warning: ";
    text += diagnostic.Message + "\n";
    if (!diagnostic.Detail.empty())
        text += "          " + diagnostic.Detail + "\n";
    for (const DiagnosticNote& note : diagnostic.Notes) {
        std::string where = LineShown(state, note.Line, userFolder);
        if (where.empty() && note.OriginFile >= 0 && note.OriginFile < static_cast<int>(state.OriginFiles.size()))
            where = PathShownFrom(state.OriginFiles[static_cast<size_t>(note.OriginFile)].Path, userFolder) + ":" +
                    std::to_string(note.FileLine);
        text += "        note: " + (where.empty() ? "" : where + ": ") + note.Message + "\n";
    }
}

// The lines of each file read so far, by real path, so that each is read once.
struct OutputFile {
    const char* Option;
    const char* AccountName;
    const std::string* Name;  // as the user gave it
    std::string Bytes;
};

}  // namespace

int32_t ImageStartAddress(int32_t originAddress)
{
    int32_t high = originAddress / 256;
    int32_t low = originAddress - high * 256;
    return ((high & 0xFF) << 8) | (low & 0xFF);
}

std::string CodeBytes(const RunState& state)
{
    size_t size = static_cast<size_t>(state.EmittedSize & 0xFFFF);
    return std::string(state.CodeBuffer.begin(), state.CodeBuffer.begin() + static_cast<std::ptrdiff_t>(size));
}

std::string IntelHexText(std::string_view code, int32_t start, int32_t entry)
{
    std::string text;
    size_t position = 0;
    while (position < code.size()) {
        int32_t address = static_cast<int32_t>((static_cast<size_t>(start) + position) & 0xFFFF);
        // A record never runs past FFFFH: the next one starts again at 0000H.
        size_t length = std::min({static_cast<size_t>(HexRecordBytes), code.size() - position,
                                  static_cast<size_t>(0x10000 - address)});
        AppendHexRecord(text, 0x00, address, code.substr(position, length));
        position += length;
    }
    if (entry != -1) {
        const char segmentAndOffset[] = {0, 0, static_cast<char>((entry >> 8) & 0xFF), static_cast<char>(entry & 0xFF)};
        AppendHexRecord(text, 0x03, 0, std::string_view(segmentAndOffset, 4));
    }
    AppendHexRecord(text, 0x01, 0, {});
    return text;
}

std::string SymbolFileText(const RunState& state)
{
    std::string text;
    for (int i = 1; i <= state.Labels.Count; ++i)
        text += state.Labels.Names[static_cast<size_t>(i)] + ": equ 0x" +
                LowercaseHex4(state.Labels.Values[static_cast<size_t>(i)]) + "\n";
    return text;
}

std::string MakeEscaped(std::string_view path)
{
    std::string escaped;
    size_t backslashes = 0;  // just before the character at hand
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '#') {
            // make reads "\\ " as a backslash and a blank that ends the name: double those before it.
            escaped.append(backslashes, '\\');
            escaped.push_back('\\');
        } else if (c == '$') {
            escaped.push_back('$');
        }
        escaped.push_back(c);
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return escaped;
}

std::string DependencyRuleText(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites)
{
    std::string text;
    // Appended piece by piece: gcc 12 misreads "literal" + string as an overlapping copy.
    for (size_t i = 0; i < targets.size(); ++i)
        text.append(i == 0 ? "" : " ").append(MakeEscaped(targets[i]));
    text += ":";
    for (const std::string& prerequisite : prerequisites)
        text.append(" \\\n  ").append(MakeEscaped(prerequisite));
    text += "\n";
    // A file that is gone from the source (or the disk) must not stop the build.
    for (const std::string& prerequisite : prerequisites)
        text.append("\n").append(MakeEscaped(prerequisite)).append(":\n");
    return text;
}

std::string PathShownFrom(const std::string& path, const fs::path& userFolder)
{
    fs::path absolute = NativePath(AbsolutePath(path));
    fs::path relative = absolute.lexically_relative(userFolder);
    if (!relative.empty() && *relative.begin() != "..")
        return NarrowPath(relative);
    return NarrowPath(absolute);
}

std::string ListingText(const RunState& state, const fs::path& userFolder)
{
    std::string text = "Listing of " + PathShownFrom(state.SourceFile, userFolder) + "\n";
    const int errors = FatalErrorCount(state);
    if (errors > 0)
        text += "The run had " + std::to_string(errors) + (errors == 1 ? " fatal error" : " fatal errors") +
                ": the bytes are those that pass 2 made, as the image holds them.\n";

    // The diagnostics of each line, in the order they came; the others belong to the run.
    std::multimap<int, const Diagnostic*> byLine;
    std::vector<const Diagnostic*> wholeRun;
    for (const Diagnostic& diagnostic : state.Diagnostics) {
        if (diagnostic.Line >= 0 && diagnostic.Line < state.SourceLineCount)
            byLine.emplace(diagnostic.Line, &diagnostic);
        else
            wholeRun.push_back(&diagnostic);
    }

    int currentFile = -2;
    auto switchTo = [&](int file) {
        if (file != currentFile)
            text.append("\n").append(FileMarker(state, file, userFolder)).append("\n");
        currentFile = file;
    };
    // The first line of an include file takes the place of its INCLUDE line among the loaded
    // lines: the loader keeps the INCLUDE line, listed before the lines it brought in. Files are
    // numbered in the order they were opened, so all up to a line's own file are open by then.
    int nextInclude = 1;
    auto listIncludesUpTo = [&](int file) {
        for (; nextInclude <= file && nextInclude < static_cast<int>(state.OriginFiles.size()); ++nextInclude) {
            const OriginFile& included = state.OriginFiles[static_cast<size_t>(nextInclude)];
            if (included.IncludedFromFile < 0 || included.IncludedFromFile >= nextInclude)
                continue;
            switchTo(included.IncludedFromFile);
            std::string includeLine = LineNumberColumn(included.IncludedFromLine);
            includeLine.resize(ListingTextColumn, ' ');
            includeLine += included.IncludeLine;
            text += includeLine + "\n";
        }
    };
    for (int line = 0; line < state.SourceLineCount; ++line) {
        const bool known = line < static_cast<int>(state.RawLines.size());
        const LineOrigin origin = known ? state.RawLines.Origin(static_cast<size_t>(line)) : LineOrigin{-1, 0};
        listIncludesUpTo(origin.File);
        switchTo(origin.File);
        std::string_view raw = line < static_cast<int>(state.RawLines.size())
                                   ? std::string_view(state.RawLines[static_cast<size_t>(line)])
                                   : std::string_view();
        text += ListingPrefix(state, line, known ? origin.Line : line + 1);
        text.append(raw);
        // Trailing blanks of the prefix are not worth keeping on a line without text.
        text.erase(text.find_last_not_of(' ') + 1);
        text += "\n";
        auto [first, last] = byLine.equal_range(line);
        for (auto it = first; it != last; ++it)
            AppendDiagnostic(text, state, *it->second, raw, userFolder);
    }
    listIncludesUpTo(static_cast<int>(state.OriginFiles.size()) - 1);
    if (!wholeRun.empty()) {
        text += "\n==== the run as a whole\n";
        for (const Diagnostic* diagnostic : wholeRun)
            AppendDiagnostic(text, state, *diagnostic, {}, userFolder);
    }

    std::vector<int> order;
    size_t widest = 0;
    for (int i = 1; i <= state.Labels.Count; ++i) {
        order.push_back(i);
        widest = std::max(widest, state.Labels.Names[static_cast<size_t>(i)].size());
    }
    std::sort(order.begin(), order.end(), [&state](int a, int b) {
        return state.Labels.Names[static_cast<size_t>(a)] < state.Labels.Names[static_cast<size_t>(b)];
    });
    text += "\n==== symbols (" + std::to_string(order.size()) + "), sorted by name\n";
    for (int i : order) {
        std::string name = state.Labels.Names[static_cast<size_t>(i)];
        name.resize(widest + 2, ' ');
        text += name + LabelValueText(state.Labels.Values[static_cast<size_t>(i)]) + "\n";
    }
    return text;
}

std::string AccountNameColumn(const std::string& name)
{
    std::string column = "  " + name + ":";
    if (column.size() < AccountNameWidth)
        column.resize(AccountNameWidth, ' ');
    return column;
}

bool WriteExtraOutputs(const RunState& state, const RunOptions& options, const fs::path& userFolder,
                       TextOut& out, TextOut& err)
{
    const bool asked = !options.BinFile.empty() || !options.HexFile.empty() || !options.SymFile.empty() ||
                       !options.ListingFile.empty() || !options.DepsFile.empty();
    if (!asked)
        return true;
    if (!state.MainSourceLoaded) {
        err << "quillo-run: the source could not be read, so no further outputs are written\n";
        return false;
    }
    std::vector<OutputFile> outputs;
    if (!options.BinFile.empty())
        outputs.push_back({"--bin", "binary", &options.BinFile, CodeBytes(state)});
    if (!options.HexFile.empty())
        outputs.push_back({"--hex", "Intel HEX", &options.HexFile,
                           IntelHexText(CodeBytes(state), ImageStartAddress(state.OriginAddress),
                                        state.EntryAddress == -1 ? -1 : state.EntryAddress & 0xFFFF)});
    if (!options.SymFile.empty())
        outputs.push_back({"--sym", "symbols", &options.SymFile, SymbolFileText(state)});
    if (!options.ListingFile.empty())
        outputs.push_back({"--lst", "listing", &options.ListingFile, ListingText(state, userFolder)});

    // The files the run wrote and read: no output may take the place of one of them.
    const std::string image = AbsolutePath(state.OutputPath);
    const std::string report = AbsolutePath(ReplaceExtension(state.OutputPath, ".log"));
    std::vector<std::string> inputs;
    for (const OriginFile& file : state.OriginFiles)
        inputs.push_back(AbsolutePath(file.Path));
    for (const std::string& file : state.IncbinFiles)
        inputs.push_back(AbsolutePath(file));
    if (!options.DepsFile.empty()) {
        std::vector<std::string> targets{PathShownFrom(image, userFolder)};
        if (!state.NoLogFlag && report != image)
            targets.push_back(PathShownFrom(report, userFolder));
        std::vector<std::string> prerequisites;
        for (const std::string& input : inputs) {
            std::string shown = PathShownFrom(input, userFolder);
            if (std::find(prerequisites.begin(), prerequisites.end(), shown) == prerequisites.end())
                prerequisites.push_back(shown);
        }
        outputs.push_back({"--deps", "dependencies", &options.DepsFile, DependencyRuleText(targets, prerequisites)});
    }

    const char* fatal = FatalErrorCount(state) > 0 ? ", from a run with fatal errors" : "";
    bool allWritten = true;
    for (const OutputFile& output : outputs) {
        const std::string path = NarrowPath((userFolder / NativePath(*output.Name)).lexically_normal());
        std::string clash;
        if (path == image)
            clash = "the image";
        else if (path == report && !state.NoLogFlag)
            clash = "the report";
        else if (std::find(inputs.begin(), inputs.end(), path) != inputs.end())
            clash = "a file the source reads";
        if (!clash.empty()) {
            err << "quillo-run: " << output.Option << " " << *output.Name << " names " << clash
                << "; it is not written\n";
            allWritten = false;
            continue;
        }
        if (!WriteFileReplacing(path, output.Bytes)) {
            err << "quillo-run: the " << output.AccountName << " could not be written: " << *output.Name << "\n";
            allWritten = false;
            continue;
        }
        out << AccountNameColumn(output.AccountName) << *output.Name << " (" << output.Bytes.size()
            << (output.Bytes.size() == 1 ? " byte" : " bytes") << fatal << ")\n";
    }
    return allWritten;
}
