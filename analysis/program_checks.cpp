#include "program_checks.h"

#include <string>
#include <vector>

#include "expressions.h"
#include "irregular_encodings.h"
#include "operand_checks.h"
#include "statement_checks.h"

namespace {

// Where a label table entry was last defined, by entry; -1 for none.
std::vector<int32_t> LastDefinitions(const RunState& state)
{
    std::vector<int32_t> lines(static_cast<size_t>(state.Labels.Count) + 1, -1);
    for (const LabelDefinition& definition : state.LabelDefinitions)
        if (definition.Entry > 0 && definition.Entry <= state.Labels.Count)
            lines[static_cast<size_t>(definition.Entry)] = definition.Line;
    return lines;
}

// Whether a line after line emits or reserves bytes.
bool CodeFollows(const RunState& state, int32_t line)
{
    for (size_t next = static_cast<size_t>(line) + 1; next < state.LineCodes.size(); ++next)
        if (state.LineCodes[next].Size != 0)
            return true;
    return false;
}

// The image is one block from the first ORG's address: the bytes after an ORG load where
// the code before them ends, whatever address the ORG gives.
void CheckOrigins(Findings& findings)
{
    const RunState& state = findings.State;
    for (size_t index : findings.OriginOperands) {
        const OperandRecord& record = state.Operands[index];
        const LineCode& code = state.LineCodes[static_cast<size_t>(record.Line)];
        const int32_t given = record.Value & 0xFFFF;
        const int32_t loads = (state.OriginAddress + code.CodeIndex) & 0xFFFF;
        if (given == loads || !CodeFollows(state, record.Line))
            continue;
        Report(findings, "org-placement", record.Line, record.Offset, record.Reading.Length,
               "ORG " + HexWord(given) + ": the code after it is assembled for " + HexWord(given) + ", but it loads at " +
                   HexWord(loads),
               "the image is one block from the first ORG (" + HexWord(state.OriginAddress) +
                   ") on, in the order the code comes: an ORG changes the addresses of the labels that follow, not where "
                   "their bytes go; fill the gap with DEFS to load the code where it is assembled for");
    }
}

// Without ORG the labels count from 0, but the image loads at its default address: a
// label's address used as a value (a jump, a call, a pointer) is then wrong. Relative jumps
// and programs that use no label's address are not affected.
void CheckMissingOrigin(Findings& findings)
{
    const RunState& state = findings.State;
    if (state.OriginSeen)
        return;
    std::vector<bool> addressLabel(static_cast<size_t>(state.Labels.Count) + 1, false);
    for (const LabelDefinition& definition : state.LabelDefinitions)
        if (definition.Entry > 0 && definition.Entry <= state.Labels.Count)
            addressLabel[static_cast<size_t>(definition.Entry)] =
                !state.SourceLines.LabelFieldBlank(static_cast<size_t>(definition.Line));
    for (const OperandRecord& record : state.Operands) {
        const int32_t entry = record.Reading.LabelEntry;
        if (record.Pass != 2 || entry <= 0 || !addressLabel[static_cast<size_t>(entry)] ||
            IsRelativeJump(FieldOf(state, record.Line)))
            continue;
        const std::string name(state.Labels.Names[entry]);
        Diagnostic* diagnostic =
            Report(findings, "no-org", record.Line, record.Offset + record.Reading.TermStart, record.Reading.TermLength,
                   "the program has no ORG: " + name + " is " + HexWord(state.Labels.Values[entry]) +
                       ", but the image loads the code from " + HexWord(DefaultOriginAddress) + " on",
                   "without ORG the labels count from 0000H; an ORG before the code gives the address it runs at");
        for (size_t line = 0; diagnostic && line < state.LineCodes.size(); ++line) {
            if (state.LineCodes[line].Size == 0)
                continue;
            AddFixAt(*diagnostic, "Begin the code with ORG " + HexWord(DefaultOriginAddress), static_cast<int32_t>(line),
                     1, 0, "        ORG " + HexWord(DefaultOriginAddress) + "\n");
            break;
        }
        return;
    }
}

// Whether an ORG stands between two lines (after first, before last).
bool OriginBetween(const RunState& state, size_t first, size_t last)
{
    for (size_t line = first + 1; line < last; ++line)
        if (FieldOf(state, static_cast<int32_t>(line)).starts_with("ORG "))
            return true;
    return false;
}

// The address wraps past FFFFH within a line, or between two lines: the lines that the
// walk over the lines found.
void CheckWrapAround(Findings& findings)
{
    const RunState& state = findings.State;
    for (const Findings::Wrap& wrap : findings.Wraps) {
        const int32_t line = wrap.Line;
        const LineCode& code = state.LineCodes[static_cast<size_t>(line)];
        if (wrap.AtStart && !OriginBetween(state, static_cast<size_t>(wrap.Previous), static_cast<size_t>(line))) {
            Report(findings, "address-wrap", line, 0, FieldOf(state, line).size(),
                   "the code runs past FFFFH before this line: it is assembled at 0000H",
                   "the line before it ends at FFFFH, and the addresses go on at 0000H");
        } else if (code.Address + code.Size > 0x10000) {
            Report(findings, "address-wrap", line, 0, FieldOf(state, line).size(),
                   "the code runs past FFFFH here: the addresses after it start again at 0000H",
                   "this line begins at " + HexWord(code.Address) + " and takes " + std::to_string(code.Size) + " bytes");
        }
    }
}

// A label whose line pass 2 assembles at another address than pass 1 gave it: the first by
// entry, at its last definition.
void CheckMovedLabels(Findings& findings)
{
    RunState& state = findings.State;
    if (state.LineCodes.empty())
        return;
    // An entry's last definition is the first of its definitions met from the end.
    std::vector<bool> seen(static_cast<size_t>(state.Labels.Count) + 1, false);
    int movedEntry = 0;
    int32_t movedLine = -1;
    for (size_t index = state.LabelDefinitions.size(); index-- > 0;) {
        const LabelDefinition& definition = state.LabelDefinitions[index];
        const int entry = definition.Entry;
        if (entry <= 0 || entry > state.Labels.Count || seen[static_cast<size_t>(entry)])
            continue;
        seen[static_cast<size_t>(entry)] = true;
        const int32_t line = definition.Line;
        if (line < 0 || line >= static_cast<int32_t>(state.LineCodes.size()) || (movedEntry != 0 && entry > movedEntry))
            continue;
        const int32_t address = state.LineCodes[static_cast<size_t>(line)].Address & 0xFFFF;
        if ((state.Labels.Values[entry] & 0xFFFF) == address)
            continue;
        if (state.SourceLines.LabelFieldBlank(static_cast<size_t>(line)))
            continue;  // an EQU
        movedEntry = entry;
        movedLine = line;
    }
    // The first one tells the story.
    if (movedEntry == 0)
        return;
    const std::string name(state.Labels.Names[movedEntry]);
    const int32_t value = state.Labels.Values[movedEntry];
    const int32_t address = state.LineCodes[static_cast<size_t>(movedLine)].Address & 0xFFFF;
    Diagnostic* diagnostic =
        Report(findings, "moved-label", movedLine, 0, 0,
               name + " is " + HexWord(value) + ", but its line is assembled at " + HexWord(address),
               "labels keep the address pass 1 gave them; a size or ORG above changed between the passes");
    if (diagnostic) {
        const ColumnSpan span = LabelSpanOf(state, movedLine);
        diagnostic->Column = span.Column;
        diagnostic->Length = span.Length;
    }
}

// Names that EQU, DEFS or ORG read in pass 1 before they were defined, or never defined.
bool CheckFirstPassNames(Findings& findings)
{
    RunState& state = findings.State;
    bool forward = false;
    std::vector<int32_t> definitions;  // made at the first name read before its definition
    std::vector<OperandRecord> firstPass;
    // Pass 1's records come before pass 2's.
    for (const OperandRecord& record : state.Operands) {
        if (record.Pass == 2)
            break;
        // ORG reads its operand twice: as the statement's expression, and again.
        const bool again = !firstPass.empty() && firstPass.back().Line == record.Line &&
                           firstPass.back().Offset == record.Offset;
        if (record.Pass == 1 && !again)
            firstPass.push_back(record);
    }
    for (OperandRecord& record : firstPass) {
        const OperandRole role = RoleOf(FieldOf(state, record.Line), 0);
        if (role != OperandRole::Equate && role != OperandRole::ReserveCount && role != OperandRole::Origin)
            continue;
        OperandView operand = ViewOf(state, record);
        if (operand.Text.empty())
            continue;
        // Read again now that every label is known.
        record.Value = EvaluateExpression(state, operand.Text, &record.Reading);
        if (record.Reading.LabelEntry != 0) {
            forward = true;
            const std::string name(operand.Term());
            const std::string what = role == OperandRole::Equate   ? "EQU keeps that value for the whole run"
                                     : role == OperandRole::Origin ? "the addresses after this ORG follow from it"
                                                                   : "DEFS reserves that many bytes in pass 1";
            Diagnostic* diagnostic = Report(
                findings, "forward-reference", record.Line, record.Offset + record.Reading.TermStart, name.size(),
                name + " is defined below this line: pass 1 reads it here as the number " + HexWord(ParseHex(state, name)),
                what + ", and the labels after this line keep the addresses it gave them; define " + name +
                    " above its first use");
            if (definitions.empty())
                definitions = LastDefinitions(state);
            const int32_t definition = definitions[static_cast<size_t>(record.Reading.LabelEntry)];
            if (diagnostic && definition >= 0) {
                const ColumnSpan span = LabelSpanOf(state, definition);
                diagnostic->Notes.push_back({definition, span.Column, span.Length, name + " is defined here", -1, 0});
            }
        } else if (role == OperandRole::Equate) {
            // Pass 2 never reads an EQU again: the names it reads as numbers are checked here.
            CheckReading(findings, operand);
        }
    }
    return forward;
}

}  // namespace

void CheckProgram(Findings& findings)
{
    if (!CheckFirstPassNames(findings))
        CheckMovedLabels(findings);
    CheckOrigins(findings);
    CheckMissingOrigin(findings);
    CheckWrapAround(findings);
}
