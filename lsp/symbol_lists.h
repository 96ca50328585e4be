// The outline of a document (its labels, EQU names, structures and INCLUDE lines) and the
// search for a name across every program the server has analysed.
#pragma once

#include <string>
#include <vector>

#include "protocol.h"
#include "request_context.h"
#include "workspace.h"

std::vector<protocol::DocumentSymbol> DocumentSymbols(const RequestContext& context);
std::vector<protocol::SymbolInformation> WorkspaceSymbols(Workspace& workspace, const std::string& query);
