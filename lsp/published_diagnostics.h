// The run's errors and warnings as the protocol shows them, each in the document of its
// line, with its notes and the chain of INCLUDE lines that brought the line in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "protocol.h"
#include "workspace.h"

// One diagnostic; uri is set to the document it belongs to.
protocol::Diagnostic ToProtocol(const Workspace& workspace, const Analysis& analysis, const Diagnostic& diagnostic,
                                std::string& uri);

// Every diagnostic of an analysis by document URI; every file of the analysis has its list.
std::map<std::string, std::vector<protocol::Diagnostic>> DiagnosticsByUri(const Workspace& workspace,
                                                                          const Analysis& analysis);
