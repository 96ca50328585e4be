#include "normalise.h"

// Placeholder until normalisation lands.
std::string NormaliseLine(RunState&, std::string_view line)
{
    return std::string(LabelFieldWidth, ' ') + std::string(line);
}
void SetProgramName(RunState&, std::string_view) {}
