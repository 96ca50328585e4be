// Rename of labels, local labels, EQU names and structures in every file of the program. A
// new name that the dialect would read as a number, or that is taken, is refused with the
// reason.
#pragma once

#include <optional>
#include <string>

#include "protocol.h"
#include "request_context.h"

struct PrepareAnswer {
    std::optional<protocol::PrepareRename> Prepared;  // nullopt with no Refusal: nothing to rename here
    std::string Refusal;
};
PrepareAnswer PrepareRename(const RequestContext& context);

struct RenameAnswer {
    protocol::WorkspaceEdit Edit;
    std::string Refusal;  // why nothing is renamed; empty when Edit holds the renaming
};
RenameAnswer Rename(const RequestContext& context, const std::string& newName);

// Why name cannot name a label (a local label's part "." and on, for local); empty when it can.
std::string WhyNoName(const std::string& name, bool local);
