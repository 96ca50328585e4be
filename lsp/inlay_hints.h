// Inlay hints: beside each line that emits or reserves bytes, its address, its bytes and,
// unless the setting turns them off, its T-states.
#pragma once

#include <vector>

#include "protocol.h"
#include "request_context.h"

std::vector<protocol::InlayHint> InlayHints(const RequestContext& context, const protocol::Range& range,
                                            bool tStates);
