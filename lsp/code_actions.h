// Quick fixes: for each diagnostic on the lines asked about, the fixes the guard gives
// (what to write instead, as edits), and for each warning of a class the comment
// "quillo-ignore(CLASS)" on its line.
#pragma once

#include <vector>

#include "protocol.h"
#include "request_context.h"

std::vector<protocol::CodeAction> CodeActions(const RequestContext& context, const protocol::Range& range);
