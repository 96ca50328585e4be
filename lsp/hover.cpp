/*
 * Builds the Markdown shown when the mouse rests on a token or a selection. Hover picks the answer
 * by the token's role: file names go to FileHover, mnemonics and directives to StatementHover, and
 * labels and numbers are described in place, with the expression around them added at the end.
 * SelectionHover is a separate entry that sums instruction times over the selected lines. The
 * helpers return their text with its own leading blank lines, or empty, so callers can append it
 * without a check.
 */
#include "hover.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "data_directives.h"
#include "dialect.h"
#include "expressions.h"
#include "hex_text.h"
#include "line_facts.h"
#include "paths.h"
#include "text_positions.h"

namespace {

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

bool FileExists(const std::string& path)
{
    // The form with an error code does not throw on a file system error; such a path counts as not
    // found.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

bool IsBlockRepeat(std::string_view word)
{
    for (std::string_view repeat : {"LDIR", "LDDR", "CPIR", "CPDR", "INIR", "INDR", "OTIR", "OTDR"})
        if (word == repeat)
            return true;
    return false;
}

// "**12/7** T-states: 12 when the condition holds, 7 when it does not".
std::string TimingMarkdown(const InstructionTiming& timing, std::string_view word)
{
    std::string text = "**" + TimingText(timing) + "** T-states";
    // One value needs no explanation. With two, the first is the longer way for a loop: on the
    // Z80, DJNZ takes 13 when it jumps and 8 when it falls through.
    if (!timing.HasTwoValues())
        return text;
    const std::string taken = std::to_string(timing.Taken), otherwise = std::to_string(timing.Otherwise);
    if (word == "DJNZ")
        return text + ": " + taken + " when it loops, " + otherwise + " when B reaches 0";
    if (IsBlockRepeat(word))
        return text + ": " + taken + " for each repetition, " + otherwise + " for the last";
    return text + ": " + taken + " when the condition holds, " + otherwise + " when it does not";
}

// The address at which "$" and other terms of the line are evaluated. A line without a record in
// the run falls back to the location counter as the run left it.
int32_t AddressOf(const RunState& state, int lineIndex)
{
    if (lineIndex >= 0 && static_cast<size_t>(lineIndex) < state.LineCodes.size())
        return state.LineCodes[static_cast<size_t>(lineIndex)].Address;
    return state.LocationCounter;
}

// INCLUDE and INCBIN: the file the operand names.
std::optional<protocol::Hover> FileHover(const RequestContext& context)
{
    const RunState& state = *context.Source->State;
    const OperandSpan span = OperandsAfterWord(context.Placed);
    if (span.Empty())
        return std::nullopt;
    const PlacedToken& first = context.Placed.Tokens[span.First];
    const PlacedToken& last = context.Placed.Tokens[span.End - 1];
    protocol::Hover hover;
    // The range spans all operand tokens, from the start of the first to the end of the last: with
    // the first at column 8 and the last at 15 with length 4, it is 11 long.
    hover.Span = context.RangeOnLine(static_cast<int>(first.Column),
                                     static_cast<int>(last.Column + last.Length - first.Column));
    const std::string operand = StatementTextOf(context.Line, context.Placed, span);
    if (context.Placed.WordText == "INCBIN") {
        // A relative INCBIN name is found from the working folder, as quillo finds it.
        std::string path = PathKey(state.Files->ResolveSourcePath(StripQuotes(operand)));
        hover.Markdown = "`INCBIN` reads `" + path + "`" + (FileExists(path) ? "" : " (not found)") +
                         "\n\nRelative INCBIN names are found from the program folder (the setting "
                         "quillo.programFolder, or else quillo's own folder), not from the source's.";
        return hover;
    }
    // Three outcomes for INCLUDE, tried in this order: the line has an included file, the run
    // recorded that it passed the file over, or neither, which is reported as not found.
    if (context.Line.IncludedFile >= 0) {
        hover.Markdown = "`INCLUDE` reads `" + PathKey(context.Source->Files[context.Line.IncludedFile].Path) + "`";
        return hover;
    }
    for (const IncludePassedOver& passed : state.IncludesPassedOver) {
        if (passed.Line != context.Line.LineIndex)
            continue;
        // The path of the file that took the name is shown where it is known, otherwise just the
        // name it was taken as.
        hover.Markdown = "`INCLUDE` passes over `" + PathKey(passed.Path) + "`: its base name was taken by `" +
                         (passed.TakenPath.empty() ? passed.TakenAs : PathKey(passed.TakenPath)) + "`";
        return hover;
    }
    hover.Markdown = "`INCLUDE` reads `" + StripDoubleQuotes(operand) + "` (not found)";
    return hover;
}

std::optional<protocol::Hover> StatementHover(const RequestContext& context, const PlacedToken& token)
{
    const RunState& state = *context.Source->State;
    const int lineIndex = context.Line.LineIndex;
    std::string markdown;
    // Address, bytes and timing exist only for a line with a record in the run. For others this
    // part is left out, and a directive can still show its summary below.
    if (lineIndex >= 0 && static_cast<size_t>(lineIndex) < state.LineCodes.size()) {
        const LineCode& code = state.LineCodes[static_cast<size_t>(lineIndex)];
        markdown.append("`").append(Trimmed(state.SourceLines.Statement(static_cast<size_t>(lineIndex))));
        markdown.append("`\n\nat ").append(HexWord(code.Address));
        // Reserved space is tested first, because such a line has a size too but is shown as a
        // count and not as bytes.
        if (code.Reserved)
            markdown += ", " + std::to_string(code.Size) + " bytes reserved";
        else if (code.Size > 0)
            markdown += ": " + BytesText(state, code);
        else
            markdown += ", no bytes";
        InstructionTiming timing = TimingOfLine(state, lineIndex);
        if (timing.Known())
            markdown += "\n\n" + TimingMarkdown(timing, context.Placed.WordText);
    }
    if (const DirectiveWord* directive = FindDirective(context.Placed.WordText)) {
        if (!markdown.empty())
            markdown += "\n\n";
        markdown.append("`").append(directive->Word).append(directive->Operands.empty() ? "" : " ");
        markdown.append(directive->Operands).append("` ").append(directive->Summary);
    }
    // Reached empty when the line has no record and its word is no directive.
    if (markdown.empty())
        return std::nullopt;
    return protocol::Hover{markdown, context.RangeOnLine(static_cast<int>(token.Column), static_cast<int>(token.Length))};
}

std::string DefinitionsMarkdown(const RequestContext& context, const std::string& name)
{
    std::string markdown;
    std::vector<const Definition*> definitions = context.Source->DefinitionsOf(name);
    // Lists each definition of the name, not only the one that counts, so that duplicates can be
    // seen.
    for (const Definition* definition : definitions) {
        auto [file, line] = context.Source->PlaceOf(definition->LineIndex);
        const char* kind = definition->Kind == NameKind::Equate      ? "EQU"
                           : definition->Kind == NameKind::Structure ? "STRUCT"
                                                                     : "label";
        // Lines are counted from 0 inside and shown from 1.
        markdown += "\n\n" + std::string(kind) + " defined at " + BaseName(context.Source->Files[file].Path) + ":" +
                    std::to_string(line + 1);
    }
    if (definitions.size() > 1)
        markdown += "\n\ndefined " + std::to_string(definitions.size()) + " times: the last definition counts";
    return markdown;
}

// The expression around a token, where it is part of a longer one, and what it was read as.
std::string ExpressionMarkdown(const RequestContext& context, const PlacedToken& token, const std::string& text)
{
    const RunState& state = *context.Source->State;
    if (context.Line.LineIndex < 0)
        return {};
    std::string_view statement = state.SourceLines.Statement(static_cast<size_t>(context.Line.LineIndex));
    // Takes the first operand record whose text contains the token. Offsets count from the start
    // of the statement, with the end excluded, so a token right behind the expression does not
    // match.
    for (const OperandRecord* record : context.Source->OperandsOf(context.Line.LineIndex)) {
        // The last test keeps a record that reaches past the statement's text from being cut out
        // of it.
        if (!record->Located || token.Offset < record->Offset || token.Offset >= record->Offset + record->Reading.Length ||
            record->Offset + record->Reading.Length > statement.size())
            continue;
        std::string expression(statement.substr(record->Offset, record->Reading.Length));
        // The expression is the token itself, which the caller has already described.
        if (expression == text)
            return {};
        std::string read = expression;
        const ExpressionReading& reading = record->Reading;
        // What counts as read ends one character after the operator. For "TAB+12" the operator is
        // at 3, the length 6 is more than 5, and the part read is "TAB+1".
        if (reading.HasOperator() && expression.size() > reading.OperatorAt + 2)
            read = expression.substr(0, reading.OperatorAt + 2);
        std::string markdown = "\n\n`" + expression + "`";
        if (read != expression)
            markdown += " is read as `" + read + "` (an offset is one hexadecimal digit)";
        // The value recorded by the run is shown, so it is that of the part read and not of the
        // whole text.
        return markdown + " = " + ValueText(record->Value);
    }
    return {};
}

}  // namespace

// Gives no hover where there is no token or its role has nothing to tell. The order of the tests
// matters: file names are handled before roles are looked at in general.
std::optional<protocol::Hover> Hover(const RequestContext& context)
{
    const PlacedToken* token = context.TokenHere();
    const TokenMeaning* meaning = context.MeaningHere();
    // Only the token is tested; the code below relies on MeaningHere giving a meaning wherever
    // TokenHere gives a token.
    if (!token)
        return std::nullopt;
    const RunState& state = *context.Source->State;
    const std::string& word = context.Placed.WordText;
    if ((word == "INCLUDE" || word == "INCBIN") && meaning->Role == TokenRole::Text)
        return FileHover(context);
    if (meaning->Role == TokenRole::Mnemonic || meaning->Role == TokenRole::Directive)
        return StatementHover(context, *token);

    const std::string text = TokenText(context.Line.Text, *token);
    std::string markdown;
    switch (meaning->Role) {
    case TokenRole::LabelDefinition:
    case TokenRole::EquateDefinition:
    case TokenRole::Reference:
        // Entries count from 1, so 0 or less means that there is no value in the label table to
        // show.
        if (meaning->Entry <= 0)
            return std::nullopt;
        markdown = "**" + meaning->Name + "** = " + ValueText(state.Labels.Values[meaning->Entry]) +
                   DefinitionsMarkdown(context, meaning->Name);
        break;
    case TokenRole::StructureDefinition:
        markdown = "structure **" + meaning->Name + "**" + DefinitionsMarkdown(context, meaning->Name);
        break;
    case TokenRole::NameAsNumber:
    case TokenRole::Number: {
        std::string term = text;
        // Trailing "#" signs are dropped before evaluation, so "12#" is evaluated as "12". One
        // character is kept, so term.front() below has something to read.
        while (term.size() > 1 && term.back() == '#')
            term.pop_back();
        // Evaluated at the line's own address, which is what gives "$" its value.
        const int32_t value = EvaluateExpressionAt(state, AddressOf(state, context.Line.LineIndex), term);
        // The cases go from the special to the general: a name that has a label after all, a name
        // without one, "$", a binary number with "%", and the rest as hexadecimal. In the first
        // case the label's value is shown, not that of the number.
        if (meaning->Role == TokenRole::NameAsNumber && meaning->Entry > 0)
            markdown = "`" + text + "` was read as a number in pass 1, before its label was defined: **" +
                       meaning->Name + "** = " + ValueText(state.Labels.Values[meaning->Entry]) +
                       DefinitionsMarkdown(context, meaning->Name);
        else if (meaning->Role == TokenRole::NameAsNumber)
            markdown = "`" + text + "` is no label: it is read as the number " + ValueText(value);
        else if (term == "$")
            markdown = "`$` is the address of this line: " + ValueText(value);
        else if (term.front() == '%')
            markdown = "`" + text + "` is a binary number: " + ValueText(value);
        else
            markdown = "`" + text + "` is a hexadecimal number: " + ValueText(value);
        break;
    }
    default:
        return std::nullopt;
    }
    // Labels and numbers alike end with the longer expression they are part of, if there is one.
    markdown += ExpressionMarkdown(context, *token, text);
    return protocol::Hover{markdown, context.RangeOnLine(static_cast<int>(token->Column), static_cast<int>(token->Length))};
}

// Adds up the time of the selected lines as if each instruction ran once, in the order written:
// jumps are not followed and loops are not multiplied.
std::optional<protocol::Hover> SelectionHover(const RequestContext& context, const protocol::Range& selection)
{
    if (context.File < 0)
        return std::nullopt;
    const RunState& state = *context.Source->State;
    int first = std::max(selection.Start.Line, 0);
    int last = selection.End.Line;
    // A selection of whole lines ends at the start of the line after them.
    if (last > first && selection.End.Character == 0)
        --last;
    size_t instructions = 0;
    int64_t least = 0, most = 0;
    for (int line = first; line <= last; ++line) {
        // Lines without a known timing, such as comments, add nothing to the sums but still count
        // as lines in the text.
        InstructionTiming timing = TimingOfLine(state, context.Source->LineIndexAt(context.File, line));
        if (!timing.Known())
            continue;
        ++instructions;
        // min and max make the sums independent of which of the two values is the longer. DJNZ
        // with 13/8 and an instruction of 7 give 15 at the least and 20 at the most, shown as
        // "15/20".
        least += std::min(timing.Taken, timing.Otherwise);
        most += std::max(timing.Taken, timing.Otherwise);
    }
    std::string markdown = "**" + std::to_string(least);
    // When the sums are equal, one number is shown and the closing explanation is left out.
    if (most != least)
        markdown.append("/").append(std::to_string(most));
    markdown.append("** T-states for ").append(Counted(instructions, "instruction", "instructions"));
    markdown.append(" on ").append(Counted(static_cast<size_t>(last - first + 1), "line", "lines"));
    if (most != least)
        markdown += ": " + std::to_string(least) + " at the least, " + std::to_string(most) + " at the most";
    return protocol::Hover{markdown, selection};
}
