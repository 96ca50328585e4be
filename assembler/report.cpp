#include "report.h"

#include <algorithm>
#include <cstdio>

#include "cassette_image.h"
#include "file_access.h"
#include "hex_text.h"
#include "paths.h"
#include "records.h"

namespace {

constexpr size_t LabelNameWidth = 23;
constexpr size_t ErrorNumberWidth = 8;   // the message of an error record starts after it
constexpr size_t LabelFieldEnd = 39;     // index of the last character of the label field
constexpr const char* LineEnd = "\r\n";

// The first error line as the summary shows it: from the last character of its label field on.
std::string ErrorLineText(const RunState& state)
{
    int32_t line = state.FirstErrorLine;
    if (line < 0 || line >= static_cast<int32_t>(state.SourceLines.size()))
        return {};
    std::string text = state.SourceLines.Line(line);
    return text.size() > LabelFieldEnd ? text.substr(LabelFieldEnd) : std::string();
}

void AppendLine(std::string& report, std::string_view line)
{
    report.append(line).append(LineEnd);
}

// The name padded or cut to 23 characters, " EQU " and the value: always 35 bytes with the line end.
constexpr size_t LabelLineSize = LabelNameWidth + 5 + 5 + 2;

void AppendLabelLine(std::string& report, std::string_view name, int32_t value)
{
    // NAME padded to its width, " EQU ", four digits, "H" and the line end, in one piece.
    char line[LabelLineSize];
    name = name.substr(0, LabelNameWidth);
    char* out = std::copy(name.begin(), name.end(), line);
    out = std::fill_n(out, LabelNameWidth - name.size(), ' ');
    out = std::copy_n(" EQU ", 5, out);
    out = WriteHexDigits(out, value, 4);
    *out++ = 'H';
    out = std::copy_n(LineEnd, 2, out);
    report.append(line, static_cast<size_t>(out - line));
}

// Room for the whole report, so that it is built without moving: the lists' own
// lengths, their line ends, and a margin for the fixed lines.
size_t ReportSizeBound(const RunState& state)
{
    size_t size = 256 + static_cast<size_t>(state.Labels.Count) * LabelLineSize;
    auto add = [&size](const auto& list) {
        for (int i = 1; i <= list.Count; ++i)
            size += list.Entries[i].size() + 2;
    };
    add(state.SummaryList);
    add(state.StructureTable);
    add(state.ListingList);
    add(state.ErrorList);
    if (state.ErrorList.Count != 0)
        size += state.ErrorList.Entries[1].size() + 2;
    return size;
}

std::string ErrorMessage(const std::string& record)
{
    return record.size() > ErrorNumberWidth ? record.substr(ErrorNumberWidth) : std::string();
}

}  // namespace

void AddClosingSummaryLines(RunState& state)
{
    RunSummary& summary = state.Summary;
    summary.Cpu = state.CpuName;
    summary.Elapsed = FormatSeconds(MillisecondClock() - state.StartTime);
    if (state.OriginSeen)
        summary.Origin = state.OriginAddress;
    if (state.EntryAddress != -1)
        summary.Entry = state.EntryAddress;
    if (state.FirstErrorLine != -1) {
        summary.ErrorLine = state.FirstErrorLine;
        summary.ErrorLineText = ErrorLineText(state);
    }
    summary.FatalErrors = state.ErrorList.Count;
    summary.Warnings = state.WarningList.Count;
    // The size, the counts and the checksum describe only a run without fatal errors; the
    // image carries the checksum even when the summary does not show it.
    if (state.ErrorList.Count == 0) {
        summary.Size = state.EmittedSize;
        summary.Opcodes = state.OpcodeCount;
        summary.Labels = state.Labels.Count;
        summary.Structures = state.StructureTable.Count;
        ComputeCodeChecksum(state);
        if (state.OpcodeCount != 0)
            summary.Checksum = state.CodeChecksum;
    }

    AddSummaryLine(state, "[CPU]=" + summary.Cpu);
    AddSummaryLine(state, "[ELAPSED]=" + summary.Elapsed);
    if (summary.Origin)
        AddSummaryLine(state, "[ORG]=" + HexWord(*summary.Origin));
    if (summary.Entry)
        AddSummaryLine(state, "[ENTRY]=" + HexWord(*summary.Entry));
    if (summary.ErrorLine)
        AddSummaryLine(state, "[ERRORLINE]=" + std::to_string(*summary.ErrorLine) + " " + summary.ErrorLineText);
    if (summary.FatalErrors != 0)
        AddSummaryLine(state, "[FATALERRORS]=" + std::to_string(summary.FatalErrors));
    if (summary.Warnings != 0)
        AddSummaryLine(state, "[WARNINGS]=" + std::to_string(summary.Warnings));
    if (summary.Size != 0)
        AddSummaryLine(state, "[SIZE]=" + HexWord(summary.Size));
    if (summary.Opcodes != 0)
        AddSummaryLine(state, "[OPCODES]=" + std::to_string(summary.Opcodes));
    if (summary.Labels != 0)
        AddSummaryLine(state, "[LABELS]=" + std::to_string(summary.Labels));
    if (summary.Structures != 0)
        AddSummaryLine(state, "[STRUCTURES]=" + std::to_string(summary.Structures));
    if (summary.Checksum)
        AddSummaryLine(state, "[16ADDCHECKSUM]=" + HexWord(*summary.Checksum));
}

std::optional<std::string> SummaryValueOf(std::string_view report, std::string_view key)
{
    // The key's line, found with the line end before it unless it is the first line.
    const std::string tagAfterLineEnd = std::string("\r\n[").append(key).append("]=");
    const std::string_view tag = std::string_view(tagAfterLineEnd).substr(2);
    size_t at = report.starts_with(tag) ? 0 : report.find(tagAfterLineEnd);
    if (at == std::string_view::npos)
        return std::nullopt;
    at += at == 0 && report.starts_with(tag) ? tag.size() : tagAfterLineEnd.size();
    return std::string(report.substr(at, report.find("\r\n", at) - at));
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

void ProduceReport(const RunState& state, const ByteSink& sink)
{
    // The text goes out in pieces of about ReportPieceBytes: a report of megabytes is never
    // held whole.
    constexpr size_t ReportPieceBytes = size_t{64} << 10;
    std::string report;
    report.reserve(ReportPieceBytes + 1024);
    auto handOver = [&report, &sink](bool last) {
        if (report.size() >= ReportPieceBytes || (last && !report.empty())) {
            sink(report);
            report.clear();
        }
    };
    for (int i = 1; i <= state.SummaryList.Count; ++i)
        AppendLine(report, state.SummaryList.Entries[i]);
    AppendLine(report, "");
    AppendLine(report, "");

    if (state.Labels.Count != 0) {
        AppendLine(report, "[LABELS]");
        for (int i = 1; i <= state.Labels.Count; ++i) {
            AppendLabelLine(report, state.Labels.Names[i], state.Labels.Values[i]);
            handOver(false);
        }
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
        handOver(false);
        if (hasErrors && state.ListingLineNumbers[i] >= state.FirstErrorLine) {
            AppendLine(report, ErrorMessage(state.ErrorList.Entries[1]));
            break;
        }
    }

    if (hasErrors) {
        AppendLine(report, "");
        AppendLine(report, "[ERRORS]");
        for (int i = 1; i <= state.ErrorList.Count; ++i) {
            AppendLine(report, state.ErrorList.Entries[i]);
            handOver(false);
        }
    }
    handOver(true);
}

std::string BuildReport(const RunState& state)
{
    std::string report;
    report.reserve(ReportSizeBound(state));
    ProduceReport(state, [&report](std::string_view piece) { report.append(piece); });
    return report;
}

bool WriteReport(const RunState& state)
{
    // NOLOG leaves whatever report an earlier run wrote.
    if (state.NoLogFlag)
        return false;
    // A failed write leaves the previous file in place.
    return state.Files->WriteFileProduced(ReplaceExtension(state.OutputPath, ".log"),
                                          [&state](const ByteSink& sink) { ProduceReport(state, sink); });
}
