// Folding ranges: COND ... ELSE ... ENDC blocks, STRUCT ... ENDS, and runs of comment lines.
#pragma once

#include <vector>

#include "protocol.h"
#include "request_context.h"

std::vector<protocol::FoldingRange> FoldingRanges(const RequestContext& context);
