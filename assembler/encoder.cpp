#include "encoder.h"

// Placeholder until the encoder lands.
std::string EncodeStatement(RunState&, std::string_view statement) { return std::string(statement); }
