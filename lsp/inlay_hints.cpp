/*
 * Clamps the asked range to the file, looks up the code that each line emitted and joins address,
 * bytes and timing into one label at the line's end.
 */
#include "inlay_hints.h"

#include <algorithm>

#include "hex_text.h"
#include "line_facts.h"
#include "text_positions.h"

std::vector<protocol::InlayHint> InlayHints(const RequestContext& context, const protocol::Range& range,
                                            bool tStates)
{
    std::vector<protocol::InlayHint> hints;
    if (context.File < 0)
        return hints;
    const Analysis& analysis = *context.Source;
    const RunState& state = *analysis.State;
    const int first = std::max(range.Start.Line, 0);
    const int last = std::min(range.End.Line, analysis.Files[context.File].LineCount() - 1);
    for (int line = first; line <= last; ++line) {
        const int index = analysis.LineIndexAt(context.File, line);
        if (index < 0 || static_cast<size_t>(index) >= state.LineCodes.size())
            continue;
        const LineCode& code = state.LineCodes[static_cast<size_t>(index)];
        if (code.Size <= 0)
            continue;
        std::string label = Hex4(code.Address) + ": ";
        label += code.Reserved ? std::to_string(code.Size) + " bytes reserved" : BytesText(state, code);
        const InstructionTiming timing = TimingOfLine(state, index);
        if (tStates && timing.Known())
            label += " (" + TimingText(timing) + "T)";
        std::string_view text = analysis.Loaded(index).Text;
        // The text's size is in bytes, but the protocol's column counts UTF-16 units, hence the
        // conversion.
        hints.push_back({{line, Utf16Column(text, static_cast<int>(text.size()))}, std::move(label)});
    }
    return hints;
}
