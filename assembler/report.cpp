#include "report.h"

#include <cstdio>

#include "cassette_image.h"
#include "file_access.h"
#include "records.h"

namespace {

constexpr size_t LabelNameWidth = 23;
constexpr size_t ErrorNumberWidth = 8;   // the message of an error record starts after it
constexpr size_t LabelFieldEnd = 39;     // index of the last character of the label field
constexpr const char* LineEnd = "\r\n";

std::string HexValue(int32_t value)
{
    return Hex4(value) + "H";
}

// The first error line as the summary shows it: from the last character of its label field on.
std::string ErrorLineText(const RunState& state)
{
    int32_t line = state.FirstErrorLine;
    if (line < 0 || line >= static_cast<int32_t>(state.SourceLines.size()))
        return {};
    std::string_view text = state.SourceLines[line];
    return text.size() > LabelFieldEnd ? std::string(text.substr(LabelFieldEnd)) : std::string();
}

void AppendLine(std::string& report, std::string_view line)
{
    report.append(line).append(LineEnd);
}

std::string LabelLine(const std::string& name, int32_t value)
{
    std::string line = name.substr(0, LabelNameWidth);
    line.resize(LabelNameWidth, ' ');
    return line + " EQU " + HexValue(value);
}

std::string ErrorMessage(const std::string& record)
{
    return record.size() > ErrorNumberWidth ? record.substr(ErrorNumberWidth) : std::string();
}

}  // namespace

void AddClosingSummaryLines(RunState& state)
{
    AddSummaryLine(state, "[CPU]=" + state.CpuName);
    AddSummaryLine(state, "[ELAPSED]=" + FormatSeconds(MillisecondClock() - state.StartTime));
    if (state.OriginSeen)
        AddSummaryLine(state, "[ORG]=" + HexValue(state.OriginAddress));
    if (state.EntryAddress != -1)
        AddSummaryLine(state, "[ENTRY]=" + HexValue(state.EntryAddress));
    if (state.FirstErrorLine != -1)
        AddSummaryLine(state, "[ERRORLINE]=" + std::to_string(state.FirstErrorLine) + " " + ErrorLineText(state));
    if (state.ErrorList.Count != 0)
        AddSummaryLine(state, "[FATALERRORS]=" + std::to_string(state.ErrorList.Count));
    if (state.WarningList.Count != 0)
        AddSummaryLine(state, "[WARNINGS]=" + std::to_string(state.WarningList.Count));

    // The size, the counts and the checksum describe only a run without fatal errors.
    if (state.ErrorList.Count != 0)
        return;
    if (state.EmittedSize != 0)
        AddSummaryLine(state, "[SIZE]=" + HexValue(state.EmittedSize));
    if (state.OpcodeCount != 0)
        AddSummaryLine(state, "[OPCODES]=" + std::to_string(state.OpcodeCount));
    if (state.Labels.Count != 0)
        AddSummaryLine(state, "[LABELS]=" + std::to_string(state.Labels.Count));
    if (state.StructureTable.Count != 0)
        AddSummaryLine(state, "[STRUCTURES]=" + std::to_string(state.StructureTable.Count));
    // The image carries the checksum even when the summary does not show it.
    ComputeCodeChecksum(state);
    if (state.OpcodeCount != 0)
        AddSummaryLine(state, "[16ADDCHECKSUM]=" + HexValue(state.CodeChecksum));
}

std::string FormatSeconds(int64_t milliseconds)
{
    // Single precision, nine significant digits with the point and trailing zeros
    // kept, then cut (not rounded) to four characters: 15 ms prints 0.0149999997.
    float seconds = static_cast<float>(milliseconds) / 1000.0f;
    char printed[64];
    std::snprintf(printed, sizeof printed, "%#.9g", static_cast<double>(seconds));
    return std::string(printed).substr(0, 4);
}

std::string BuildReport(const RunState& state)
{
    std::string report;
    for (int i = 1; i <= state.SummaryList.Count; ++i)
        AppendLine(report, state.SummaryList.Entries[i]);
    AppendLine(report, "");
    AppendLine(report, "");

    if (state.Labels.Count != 0) {
        AppendLine(report, "[LABELS]");
        for (int i = 1; i <= state.Labels.Count; ++i)
            AppendLine(report, LabelLine(state.Labels.Names[i], state.Labels.Values[i]));
    }
    if (state.StructureTable.Count != 0) {
        AppendLine(report, "[STRUCTURES]");
        for (int i = 1; i <= state.StructureTable.Count; ++i)
            AppendLine(report, state.StructureTable.Entries[i]);
    }

    AppendLine(report, "");
    AppendLine(report, "[CODE]");
    bool hasErrors = state.ErrorList.Count != 0;
    // With fatal errors the listing ends at the first error's line, followed by its
    // message; loading errors leave the first error line at -1, so it ends after one entry.
    for (int i = 1; i <= state.ListingList.Count; ++i) {
        AppendLine(report, state.ListingList.Entries[i]);
        if (hasErrors && state.ListingLineNumbers[i] >= state.FirstErrorLine) {
            AppendLine(report, ErrorMessage(state.ErrorList.Entries[1]));
            break;
        }
    }

    if (hasErrors) {
        AppendLine(report, "");
        AppendLine(report, "[ERRORS]");
        for (int i = 1; i <= state.ErrorList.Count; ++i)
            AppendLine(report, state.ErrorList.Entries[i]);
    }
    return report;
}

void WriteReport(const RunState& state)
{
    // NOLOG leaves whatever report an earlier run wrote.
    if (state.NoLogFlag)
        return;
    // A failed write leaves the previous file in place and is not reported.
    WriteFileReplacing(ReplaceExtension(state.OutputPath, ".log"), BuildReport(state));
}
