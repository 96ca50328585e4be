#include "report_reading.h"

namespace {

// An error record is the line number padded with blanks to 8 characters, then the message.
constexpr size_t ErrorNumberWidth = 8;

std::vector<std::string_view> SplitReportLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

ReportError ReadErrorRecord(std::string_view record)
{
    ReportError error;
    size_t digits = 0;
    while (digits < record.size() && digits < 9 && record[digits] >= '0' && record[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 8) {
        error.Message.assign(record);
        return error;
    }
    error.Line = std::stoi(std::string(record.substr(0, digits)));
    // A number of 8 digits leaves no padding: the message follows it directly.
    size_t messageStart = digits < ErrorNumberWidth ? ErrorNumberWidth : digits;
    if (messageStart < record.size())
        error.Message.assign(record.substr(messageStart));
    return error;
}

}  // namespace

bool SplitSummaryLine(std::string_view line, std::string& key, std::string& value)
{
    size_t close = line.find("]=");
    if (line.empty() || line[0] != '[' || close == std::string_view::npos)
        return false;
    key.assign(line.substr(1, close - 1));
    value.assign(line.substr(close + 2));
    return true;
}

ReportContents ReadReportText(std::string_view text)
{
    ReportContents contents;
    std::vector<std::string_view> lines = SplitReportLines(text);
    size_t i = 0;
    // The summary lines come first and end at the first empty line.
    for (; i < lines.size() && !lines[i].empty(); ++i)
        contents.SummaryLines.emplace_back(lines[i]);
    // The "[ERRORS]" section is the last one and runs to the end of the file. A structure
    // can be named "[ERRORS]" too, but no empty line stands before a structure name.
    size_t header = lines.size();
    for (size_t j = i + 1; j < lines.size(); ++j)
        if (lines[j] == "[ERRORS]" && lines[j - 1].empty())
            header = j;
    for (size_t j = header + 1; j < lines.size(); ++j)
        if (!lines[j].empty())
            contents.Errors.push_back(ReadErrorRecord(lines[j]));
    return contents;
}
