// Which main source an open file belongs to. Include names are resolved against the
// folder of the main source, whichever file holds the INCLUDE, so a file opened alone
// is analysed as part of the source whose includes reach it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document_store.h"

// The names of the INCLUDE lines of a text, as the loader reads them.
std::vector<std::string> IncludeNamesOf(std::string_view text);

// The path of the main source to analyse documentPath with: configuredMain (a setting,
// absolute or relative to workspaceFolder) when its includes reach the document; else the
// source in the workspace folder or among the open documents whose includes reach it,
// the one reaching the most files first; else the document itself.
std::string FindMainSource(const std::string& documentPath, const DocumentStore& documents,
                           const std::string& workspaceFolder, const std::string& configuredMain);
