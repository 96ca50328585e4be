#include "report.h"

// Placeholder until the report lands.
void AddClosingSummaryLines(RunState&) {}
std::string FormatSeconds(int64_t) { return "0.00"; }
std::string BuildReport(const RunState&) { return {}; }
void WriteReport(const RunState&) {}
