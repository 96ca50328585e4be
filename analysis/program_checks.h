// The guard's checks of the program as a whole: where its code loads against the addresses
// it was assembled for (ORG, a missing ORG, the wrap past FFFFH), and what pass 1 fixed that
// pass 2 saw otherwise (names read before their definition, labels that moved).
#pragma once

#include "findings.h"

void CheckProgram(Findings& findings);
