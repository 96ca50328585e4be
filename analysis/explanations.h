// The report's own errors and warnings explained: where each points, what is wrong and what
// to write instead (a relative jump out of reach, a file not found, a definition made again),
// and the INCLUDE lines that loading passed over.
#pragma once

#include "findings.h"

void ExplainDiagnostics(Findings& findings);
