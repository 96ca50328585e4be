// Which main source an open file belongs to. The core's own loading decides what a main
// source reaches (include names found from its folder, each base name taken once), with
// the open documents laid over the disk, so a file opened alone is analysed as part of the
// source whose includes reach it.
#pragma once

#include <string>

#include "document_store.h"

// The path of the main source to analyse documentPath with: configuredMain (a setting,
// absolute or relative to workspaceFolder) when its includes reach the document; else the
// source in the workspace folder or among the open documents whose includes reach it,
// the one reaching the most files first; else the document itself.
std::string FindMainSource(const std::string& documentPath, const DocumentStore& documents,
                           const std::string& workspaceFolder, const std::string& configuredMain);
