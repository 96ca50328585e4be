// Reading the report file that a run of quillo wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One record of the "[ERRORS]" section.
struct ReportError {
    int Line = -1;        // index over the include-expanded source; -1 when the record has none
    std::string Message;  // the record from its 9th character on
};

struct ReportContents {
    std::vector<std::string> SummaryLines;  // "[KEY]=VALUE", in the report's order
    std::vector<ReportError> Errors;
};

// Splits a report's text (CR LF or LF line ends) into its summary lines and error records.
ReportContents ReadReportText(std::string_view text);

// "[SIZE]=001AH" gives key "SIZE" and value "001AH"; false for a line of another form.
bool SplitSummaryLine(std::string_view line, std::string& key, std::string& value);
