#include "source_loading.h"

// Placeholder until source loading lands.
int LoadSource(RunState& state)
{
    state.OutputExtension = ".kqt";
    return state.SourceLineCount = 0;
}
