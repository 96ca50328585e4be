// Completion from the dialect table and the program's labels: at a statement's first word
// its mnemonics and directives; after a mnemonic its operand forms; after CALL, JP, JR and
// DJNZ and in expressions the labels first (the local labels of the global label above
// before the others); registers and conditions where an instruction takes them.
#pragma once

#include "protocol.h"
#include "request_context.h"

protocol::CompletionList Completion(const RequestContext& context);
