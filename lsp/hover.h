// Hover: what a label, a number or a name read as a number stands for, what an instruction
// assembled to and its T-states, the file an INCLUDE or INCBIN reads; over a selection of
// lines, the sum of their T-states.
#pragma once

#include <optional>

#include "protocol.h"
#include "request_context.h"

std::optional<protocol::Hover> Hover(const RequestContext& context);

// The T-states of the instructions on the lines a selection covers, at the least and at the most.
std::optional<protocol::Hover> SelectionHover(const RequestContext& context, const protocol::Range& selection);
