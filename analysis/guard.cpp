#include "guard.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "expressions.h"
#include "findings.h"
#include "irregular_encodings.h"
#include "operand_checks.h"
#include "paths.h"
#include "startup.h"
#include "suggestions.h"
#include "syntax_explanations.h"

namespace {

// What a statement does with the expressions it evaluates, told by its word.
enum class OperandRole {
    Instruction,     // an operand of an instruction; its width is known from the row found
    RelativeTarget,  // the target of JR or DJNZ
    OpcodeOperand,   // RST and IM: the statement's own check
    DataByte,        // a DEFB item
    DataWord,        // a DEFW item
    ReserveCount,    // the count of DEFS
    Origin,          // ORG
    Entry,           // ENTRY
    PadSize,         // PAD
    SumRange,        // an ADD16 position
    Equate,          // the expression of EQU, which only pass 1 evaluates
};

bool IsEquateStatement(std::string_view field)
{
    return field.find(" EQU ") != std::string_view::npos || field.ends_with(" EQU");
}

OperandRole RoleOf(std::string_view field, int position)
{
    if (IsEquateStatement(field))
        return OperandRole::Equate;
    const std::string_view word = FirstWord(field);
    struct WordRole {
        std::string_view Word;
        OperandRole Role;
    };
    static constexpr WordRole Roles[] = {
        {"ORG", OperandRole::Origin},       {"ENTRY", OperandRole::Entry},        {"DEFB", OperandRole::DataByte},
        {"DB", OperandRole::DataByte},      {"DEFW", OperandRole::DataWord},      {"DW", OperandRole::DataWord},
        {"DEFS", OperandRole::ReserveCount}, {"DS", OperandRole::ReserveCount},   {"PAD", OperandRole::PadSize},
        {"ADD16", OperandRole::SumRange},   {"RST", OperandRole::OpcodeOperand}, {"IM", OperandRole::OpcodeOperand},
    };
    for (const WordRole& entry : Roles)
        if (entry.Word == word)
            return entry.Role;
    return IsRelativeJump(field) && position == 0 ? OperandRole::RelativeTarget : OperandRole::Instruction;
}

bool InsideAny(const std::vector<std::pair<size_t, size_t>>& spans, size_t offset)
{
    return std::any_of(spans.begin(), spans.end(),
                       [offset](const auto& span) { return offset >= span.first && offset < span.second; });
}

// The expressions pass 2 evaluated on one line, and the indexed operands of its instruction.
void CheckLineOperands(Findings& findings, int32_t line, const OperandRecord* first, const OperandRecord* end)
{
    RunState& state = findings.State;
    const std::string_view field = FieldOf(state, line);
    const LineCode code = static_cast<size_t>(line) < state.LineCodes.size() ? state.LineCodes[line] : LineCode{};
    std::vector<std::pair<size_t, size_t>> flagged;
    if (code.Row != 0 && field.find("(I") != std::string_view::npos)
        flagged = CheckIndexedOperands(findings, line);
    int position = 0;
    for (const OperandRecord* record = first; record != end; ++record, ++position) {
        // ORG and ENTRY read their operand twice: as the statement's expression, and again.
        if (record != first && record->Offset == record[-1].Offset && record->Reading.Length == record[-1].Reading.Length) {
            --position;
            continue;
        }
        const OperandView operand = ViewOf(state, *record);
        if (operand.Text.empty() && record->Reading.Length > 0)
            continue;  // not found in its line as written
        const int32_t value = record->Value;
        switch (RoleOf(field, position)) {
        case OperandRole::RelativeTarget: {
            if (code.Row == 0 || InsideAny(flagged, record->Offset))
                break;
            // A target out of reach is a fatal error, explained at the end.
            const int32_t distance = value - (code.Address + 2);
            if (distance >= -128 && distance <= 127 && !operand.Plain())
                CheckReading(findings, operand);
            break;
        }
        case OperandRole::Instruction: {
            if (code.Row == 0 || InsideAny(flagged, record->Offset))
                break;
            const Width width = WidthOfOperand(state, code.Row, position);
            if (operand.Plain() && Fits(value, width))
                break;
            if (CheckReading(findings, operand))
                CheckWidth(findings, operand, width);
            break;
        }
        case OperandRole::DataByte:
        case OperandRole::DataWord:
        case OperandRole::Origin:
        case OperandRole::Entry: {
            const Width width = RoleOf(field, position) == OperandRole::DataByte ? Width::Byte : Width::Word;
            if (operand.Plain() && Fits(value, width))
                break;
            if (CheckReading(findings, operand))
                CheckWidth(findings, operand, width);
            break;
        }
        case OperandRole::ReserveCount:
        case OperandRole::PadSize:
        case OperandRole::SumRange:
            if (!operand.Plain())
                CheckReading(findings, operand);
            break;
        case OperandRole::OpcodeOperand:
        case OperandRole::Equate:
            break;
        }
    }
}

// COND does not evaluate its operand: the first branch is always taken.
void CheckCondition(Findings& findings, int32_t line, std::string_view field)
{
    const std::string_view operand = field.substr(5);
    if (EvaluateExpression(findings.State, operand) != 0)
        return;
    Report(findings, Severity::Warning, line, 5, operand.size(),
           "COND " + std::string(operand) + " reads as 0, but its first branch is assembled all the same",
           "COND does not evaluate its operand: the statements up to ELSE are always assembled and those after it "
           "never");
}

// What DEFM stores of its text, against what was written.
void CheckText(Findings& findings, int32_t line, std::string_view field)
{
    // Text between apostrophes is no quoted text: it is upper-cased and its blanks collapsed.
    const size_t space = field.find(' ');
    if (space != std::string_view::npos && space + 1 < field.size() && field[space + 1] == '\'') {
        Report(findings, Severity::Warning, line, space + 1, field.size() - space - 1,
               "text between apostrophes is stored upper-cased",
               "only double quotes keep a text as written: write \"...\"");
    }
    // The double quotes of the text tokens open and close the quoted stretches.
    const std::string_view raw = findings.State.RawLines[static_cast<size_t>(line)];
    bool open = false;
    for (const PlacedToken& token : ScannedOf(findings.State, line).Placed()) {
        auto reportAt = [&](std::string message, std::string detail) {
            Diagnostic* diagnostic = Report(findings, Severity::Warning, line, 0, 0, std::move(message), std::move(detail));
            if (diagnostic) {
                diagnostic->Column = static_cast<int>(token.Column) + 1;
                diagnostic->Length = 1;
            }
        };
        if (token.Kind() == TokenKind::Comment && open) {
            reportAt("';' inside the text ends the line: the rest of it is a comment",
                     "write the text in two parts, with the code of ';' between them (DEFB 3BH)");
            return;
        }
        if (token.Kind() == TokenKind::DroppedColon && token.Token.Quoted)
            reportAt("':' inside the text is dropped",
                     "a colon never reaches a statement; put its code in a DEFB 3AH of its own");
        if (token.Kind() == TokenKind::Text && token.Token.Quoted)
            for (char c : raw.substr(token.Column, token.Length))
                open = c == '"' ? !open : open;
    }
}

// DEFS reserves its count of bytes; a second item is read by nothing.
void CheckReserveFill(Findings& findings, int32_t line, std::string_view field)
{
    const size_t comma = field.find(',');
    if (comma == std::string_view::npos)
        return;
    const std::string_view fill = field.substr(comma + 1);
    if (fill.find_first_not_of(' ') == std::string_view::npos)
        return;
    Report(findings, Severity::Warning, line, comma + 1, fill.size(), "the fill value " + std::string(fill) + " is ignored",
           "DEFS only reserves its count of bytes, and they keep what the code buffer holds (00H)");
}

void CheckStatements(Findings& findings)
{
    RunState& state = findings.State;
    const std::vector<OperandRecord>& operands = state.Operands;
    size_t next = 0;
    for (int32_t line = 0; line < state.SourceLineCount; ++line) {
        while (next < operands.size() && (operands[next].Pass != 2 || operands[next].Line < line))
            ++next;
        size_t end = next;
        while (end < operands.size() && operands[end].Pass == 2 && operands[end].Line == line)
            ++end;
        const std::string_view field = FieldOf(state, line);
        if (next != end || (field.find("(I") != std::string_view::npos))
            CheckLineOperands(findings, line, operands.data() + next, operands.data() + end);
        next = end;
        const std::string_view word = FirstWord(field);
        if (word == "COND" && field.size() > 5)
            CheckCondition(findings, line, field);
        else if (word == "DEFM" || word == "DM")
            CheckText(findings, line, field);
        else if (word == "DEFS" || word == "DS")
            CheckReserveFill(findings, line, field);
    }
}

// Where a label table entry was defined: the last definition (and the first) of each.
struct DefinitionLines {
    std::vector<int32_t> Last;
    std::vector<int32_t> First;

    int32_t LastOf(int entry) const { return entry > 0 && static_cast<size_t>(entry) < Last.size() ? Last[entry] : -1; }
};

DefinitionLines LinesOfDefinitions(const RunState& state)
{
    DefinitionLines lines;
    lines.Last.assign(static_cast<size_t>(state.Labels.Count) + 1, -1);
    lines.First.assign(static_cast<size_t>(state.Labels.Count) + 1, -1);
    for (const LabelDefinition& definition : state.LabelDefinitions) {
        if (definition.Entry <= 0 || definition.Entry > state.Labels.Count)
            continue;
        if (lines.First[definition.Entry] < 0)
            lines.First[definition.Entry] = definition.Line;
        lines.Last[definition.Entry] = definition.Line;
    }
    return lines;
}

// A definition's place: its label, or the name before EQU.
void PlaceDefinition(Findings& findings, int32_t line, int& column, int& width)
{
    const ColumnSpan span = LabelSpanOf(findings.State, line);
    if (span.Column != 0) {
        column = span.Column;
        width = span.Length;
        return;
    }
    PlaceInLine(findings, line, 0, FirstWord(FieldOf(findings.State, line)).size(), column, width);
}

void ExplainDuplicateLabels(Findings& findings)
{
    RunState& state = findings.State;
    std::vector<int32_t> previous(static_cast<size_t>(state.Labels.Count) + 1, -1);
    for (const LabelDefinition& definition : state.LabelDefinitions) {
        if (definition.Entry <= 0 || definition.Entry > state.Labels.Count)
            continue;
        const int32_t before = previous[definition.Entry];
        previous[definition.Entry] = definition.Line;
        if (before < 0)
            continue;
        Diagnostic* diagnostic = LastFor(state, definition.Line, "Duplicate Label");
        if (!diagnostic || diagnostic->Message != "Duplicate Label")
            continue;
        const std::string name(state.Labels.Names[definition.Entry]);
        diagnostic->Message = "Duplicate Label: " + name + " is defined again";
        diagnostic->Detail = "the later definition wins: " + name + " is " + HexWord(definition.Value);
        PlaceDefinition(findings, definition.Line, diagnostic->Column, diagnostic->Length);
        DiagnosticNote& note = diagnostic->Notes.emplace_back();
        note.Line = before;
        note.Message = name + " was defined here first";
        PlaceDefinition(findings, before, note.Column, note.Length);
    }
}

void ExplainDuplicateStructures(Findings& findings)
{
    RunState& state = findings.State;
    for (Diagnostic& diagnostic : state.Diagnostics) {
        if (diagnostic.Message != "Duplicate Structure")
            continue;
        const std::string_view field = FieldOf(state, diagnostic.Line);
        const std::string name(field.size() > 7 ? field.substr(7) : std::string_view());
        diagnostic.Message = "Duplicate Structure: " + name + " is named again";
        PlaceInLine(findings, diagnostic.Line, 7, name.size(), diagnostic.Column, diagnostic.Length);
        for (const auto& [known, first] : state.StructureLines) {
            if (known == name) {
                AddNote(findings, diagnostic, first, 7, name.size(), name + " was named here first");
                break;
            }
        }
    }
}

// A relative jump out of reach: how far, to what, and whether the target is a label at all.
void ExplainRelativeJump(Findings& findings, Diagnostic& diagnostic)
{
    const RunState& state = findings.State;
    const int32_t line = diagnostic.Line;
    for (const OperandRecord& record : state.Operands) {
        if (record.Line != line || record.Pass != 2)
            continue;
        const int32_t address = line < static_cast<int32_t>(state.LineCodes.size()) ? state.LineCodes[line].Address : 0;
        const int32_t distance = record.Value - (address + 2);
        PlaceInLine(findings, line, record.Offset, record.Reading.Length, diagnostic.Column, diagnostic.Length);
        const OperandView operand = ViewOf(state, record);
        if (record.Reading.Form == ExpressionReading::TermForm::Name) {
            const std::string term(operand.Term());
            diagnostic.Detail = term + " is not a defined label: the target is read as the number " + HexWord(record.Value);
            std::string suggestion = DidYouMean(findings, term);
            if (!suggestion.empty())
                AddNote(findings, diagnostic, -1, 0, 0, suggestion);
            return;
        }
        diagnostic.Detail = "the target " + HexWord(record.Value) + " is " + std::to_string(distance < 0 ? -distance : distance) +
                            " bytes " + (distance < 0 ? "back" : "ahead") +
                            "; JR and DJNZ reach 128 bytes back and 127 ahead: use JP";
        return;
    }
}

void ExplainNotFound(Findings& findings, Diagnostic& diagnostic)
{
    const RunState& state = findings.State;
    const std::string_view field = FieldOf(state, diagnostic.Line);
    const std::string& message = diagnostic.Message;
    if (message.starts_with("File ") && message.ends_with(" Not Found") && field.starts_with("INCLUDE ")) {
        PlaceInLine(findings, diagnostic.Line, 8, field.size() - 8, diagnostic.Column, diagnostic.Length);
        if (diagnostic.Detail.empty()) {
            const std::string name = message.substr(5, message.size() - 5 - 10);
            diagnostic.Detail = "looked for " + FolderPart(state.SourceFile) + name +
                                ": include names are relative to the main source's folder";
        }
    } else if (message.starts_with("File ") && message.find(" Not ") != std::string::npos) {
        const size_t name = field.starts_with("INCLUDE ") ? 8 : 0;
        PlaceInLine(findings, diagnostic.Line, name, field.size() - name, diagnostic.Column, diagnostic.Length);
    } else if (message.starts_with("file not found: ") || message.starts_with("file not readable: ")) {
        const size_t space = field.find(' ');
        const size_t name = space == std::string_view::npos ? 0 : space + 1;
        PlaceInLine(findings, diagnostic.Line, name, field.size() - name, diagnostic.Column, diagnostic.Length);
        if (diagnostic.Detail.empty()) {
            // Relative names count from the working folder, which is the program's own.
            std::error_code error;
            std::string folder = std::filesystem::current_path(error).string();
            diagnostic.Detail = "INCBIN names are relative to the folder of the assembler's program file" +
                                (folder.empty() ? std::string() : ", " + folder);
        }
    }
}

// A label whose line pass 2 assembles at another address than pass 1 gave it.
void CheckMovedLabels(Findings& findings, const DefinitionLines& definitions)
{
    RunState& state = findings.State;
    if (state.LineCodes.empty())
        return;
    for (int entry = 1; entry <= state.Labels.Count; ++entry) {
        const int32_t line = definitions.LastOf(entry);
        if (line < 0 || line >= static_cast<int32_t>(state.LineCodes.size()))
            continue;
        const int32_t value = state.Labels.Values[entry];
        const int32_t address = state.LineCodes[static_cast<size_t>(line)].Address & 0xFFFF;
        if ((value & 0xFFFF) == address)
            continue;
        if (state.SourceLines.LabelFieldBlank(static_cast<size_t>(line)))
            continue;  // an EQU
        const std::string name(state.Labels.Names[entry]);
        Diagnostic* diagnostic =
            Report(findings, Severity::Warning, line, 0, 0,
                   name + " is " + HexWord(value) + ", but its line is assembled at " + HexWord(address),
                   "labels keep the address pass 1 gave them; a size or ORG above changed between the passes");
        if (diagnostic) {
            const ColumnSpan span = LabelSpanOf(state, line);
            diagnostic->Column = span.Column;
            diagnostic->Length = span.Length;
        }
        return;  // the first one tells the story
    }
}

// Names that EQU, DEFS or ORG read in pass 1 before they were defined, or never defined.
bool CheckFirstPassNames(Findings& findings, const DefinitionLines& definitions)
{
    RunState& state = findings.State;
    bool forward = false;
    std::vector<OperandRecord> firstPass;
    for (const OperandRecord& record : state.Operands) {
        // ORG reads its operand twice: as the statement's expression, and again.
        const bool again = !firstPass.empty() && firstPass.back().Line == record.Line &&
                           firstPass.back().Offset == record.Offset;
        if (record.Pass == 1 && !again)
            firstPass.push_back(record);
    }
    for (OperandRecord& record : firstPass) {
        const std::string_view field = FieldOf(state, record.Line);
        const OperandRole role = RoleOf(field, 0);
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
                findings, Severity::Warning, record.Line, record.Offset + record.Reading.TermStart, name.size(),
                name + " is defined below this line: pass 1 reads it here as the number " + HexWord(ParseHex(state, name)),
                what + ", and the labels after this line keep the addresses it gave them; define " + name +
                    " above its first use");
            const int32_t definition = definitions.LastOf(record.Reading.LabelEntry);
            if (diagnostic && definition >= 0) {
                const ColumnSpan span = LabelSpanOf(state, definition);
                DiagnosticNote& note = diagnostic->Notes.emplace_back();
                note.Line = definition;
                note.Column = span.Column;
                note.Length = span.Length;
                note.Message = name + " is defined here";
            }
        } else if (role == OperandRole::Equate) {
            // Pass 2 never reads an EQU again: the names it reads as numbers are checked here.
            CheckReading(findings, operand);
        }
    }
    return forward;
}

void CheckWrapAround(Findings& findings)
{
    const RunState& state = findings.State;
    for (size_t line = 0; line < state.LineCodes.size(); ++line) {
        const LineCode& code = state.LineCodes[line];
        if (code.Size == 0 || static_cast<int64_t>(code.Address & 0xFFFF) + code.Size <= 0x10000)
            continue;
        const int32_t index = static_cast<int32_t>(line);
        Report(findings, Severity::Warning, index, 0, FieldOf(state, index).size(),
               "the code runs past FFFFH here: the addresses after it start again at 0000H",
               "this line begins at " + HexWord(code.Address) + " and takes " + std::to_string(code.Size) + " bytes");
        return;
    }
}

void ReportIncludesPassedOver(Findings& findings)
{
    for (const IncludePassedOver& include : findings.State.IncludesPassedOver) {
        const std::string base = BaseName(include.Name);
        // Under the name, which follows the word.
        const std::string_view field = FieldOf(findings.State, include.Line);
        const size_t name = field.starts_with("INCLUDE ") ? 8 : 0;
        Diagnostic* diagnostic = Report(findings, Severity::Warning, include.Line, name, field.size() - name,
                                        "INCLUDE " + include.Name + " is passed over: a file named " + base +
                                            " was taken already",
                                        "includes are told apart by their base names alone; rename one of the files");
        if (!diagnostic || include.TakenAs.empty())
            continue;
        DiagnosticNote note;
        note.Message = base + " was taken as " + include.TakenAs;
        note.OriginFile = include.TakenInFile;
        note.FileLine = include.TakenAtLine;
        diagnostic->Notes.push_back(note);
    }
}

}  // namespace

void AnalyseRun(RunState& state)
{
    if (!state.RecordForTools)
        return;
    Findings findings(state);
    ReportIncludesPassedOver(findings);
    ExplainDuplicateLabels(findings);
    ExplainDuplicateStructures(findings);
    CheckStatements(findings);
    for (const UnmatchedStatement& unmatched : state.UnmatchedStatements)
        ExplainSyntaxError(findings, unmatched);
    const DefinitionLines definitions = LinesOfDefinitions(state);
    if (!CheckFirstPassNames(findings, definitions))
        CheckMovedLabels(findings, definitions);
    CheckWrapAround(findings);
    for (Diagnostic& diagnostic : state.Diagnostics) {
        if (diagnostic.Message.starts_with("Jump Relative Out of Range"))
            ExplainRelativeJump(findings, diagnostic);
        else
            ExplainNotFound(findings, diagnostic);
        // Whatever is left without a place points at the whole statement.
        if (diagnostic.Column == 0 && diagnostic.Line >= 0 && diagnostic.Line < state.SourceLineCount) {
            const std::string_view field = FieldOf(state, diagnostic.Line);
            if (!field.empty())
                PlaceInLine(findings, diagnostic.Line, 0, field.size(), diagnostic.Column, diagnostic.Length);
        }
    }
    std::stable_sort(state.Diagnostics.begin(), state.Diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
    });
}

void AssembleAndAnalyse(RunState& state)
{
    AssembleInMemory(state);
    AnalyseRun(state);
}
