// Why a statement matched no template: an unknown instruction and the nearest ones, the
// operand that fits no form and the forms it takes, a label without its colon, a directive
// without what it needs.
#pragma once

#include "findings.h"

// Explains the Syntax Error recorded for the statement, which pass 2 encoded as recorded.
void ExplainSyntaxError(Findings& findings, const UnmatchedStatement& unmatched);
