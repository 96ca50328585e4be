/*
 * Turns a line's stored code into the short texts shown to the user, and finds its timing through
 * the table row recorded for it.
 */
#include "line_facts.h"

#include <algorithm>

#include "hex_text.h"

namespace {

constexpr int MostBytesShown = 4;

}  // namespace

std::string ValueText(int32_t value)
{
    return LabelValueText(value) + " (" + std::to_string(value) + ")";
}

std::string BytesText(const RunState& state, const LineCode& code)
{
    std::string text;
    const int shown = std::min(static_cast<int>(code.Size), MostBytesShown);
    for (int k = 0; k < shown; ++k) {
        const size_t index = static_cast<size_t>(code.CodeIndex) + static_cast<size_t>(k);
        // Stops at the end of the buffer, so a size larger than the stored code shows fewer bytes.
        if (index >= state.CodeBuffer.size())
            break;
        if (!text.empty())
            text += ' ';
        text += Hex2(state.CodeBuffer[index]);
    }
    // A line of 6 bytes shows the first four and then "(6 bytes)".
    if (static_cast<int>(code.Size) > shown)
        text += " … (" + std::to_string(code.Size) + " bytes)";
    return text;
}

InstructionTiming TimingOfLine(const RunState& state, int lineIndex)
{
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= state.LineCodes.size())
        return {};
    const LineCode& code = state.LineCodes[static_cast<size_t>(lineIndex)];
    // Row 0 marks a line without an instruction, which gets an unknown timing.
    return code.Row == 0 ? InstructionTiming{} : TimingOfRow(code.Row);
}

std::string Counted(size_t count, const std::string& singular, const std::string& plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}
