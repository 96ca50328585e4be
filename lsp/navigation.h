// Go to definition and find references: of labels, local labels, EQU names and structures
// across every file of the program, and of the file an INCLUDE or INCBIN reads.
#pragma once

#include <vector>

#include "protocol.h"
#include "request_context.h"

std::vector<protocol::Location> Definitions(const RequestContext& context);
std::vector<protocol::Location> References(const RequestContext& context, bool includeDeclarations);
