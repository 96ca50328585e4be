#include "statement_checks.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dialect.h"
#include "expressions.h"
#include "irregular_encodings.h"
#include "operand_checks.h"

namespace {

// The blank before EQU is part of the match, so a name has to stand in front of it; the second
// test takes an EQU that has no operand after it.
bool IsEquateStatement(std::string_view field)
{
    return field.find(" EQU ") != std::string_view::npos || field.ends_with(" EQU");
}

// The spans are half open: with [3, 9) the offsets 3 to 8 are inside and 9 is not.
bool InsideAny(const std::vector<std::pair<size_t, size_t>>& spans, size_t offset)
{
    return std::any_of(spans.begin(), spans.end(),
                       [offset](const auto& span) { return offset >= span.first && offset < span.second; });
}

// An empty item of DEFB or DEFW ("DEFB 1,,2", "DEFW 1234,"): under the comma before it.
void ReportEmptyItem(Findings& findings, const OperandRecord& record, OperandRole role)
{
    const std::string_view field = FieldOf(findings.State, record.Line);
    const std::string word(FirstWord(field));
    // In "DEFB 1,,2" the empty item starts at offset 7 and the comma before it is at 6, so 6 is
    // marked. In "DEFB ,1" a blank precedes the item at 5, so the mark stays at 5, on the comma
    // that ends it.
    const size_t comma = record.Offset > 0 && field[record.Offset - 1] == ',' ? record.Offset - 1 : record.Offset;
    Report(findings, "empty-item", record.Line, comma, 1,
           "an empty item: " + word + " stores " + (role == OperandRole::DataByte ? "00H" : "0000H") + " for it",
           "every comma of " + word + " begins an item, a last one too; write the value, or drop the comma");
}

// The expressions pass 2 evaluated on one line (the Operands from first to end), and the
// indexed operands of its instruction.
void CheckLineOperands(Findings& findings, int32_t line, std::string_view field, const LineCode& code, size_t first,
                       size_t end)
{
    RunState& state = findings.State;
    std::vector<std::pair<size_t, size_t>> flagged;
    if (code.Row != 0 && field.find("(I") != std::string_view::npos)
        flagged = CheckIndexedOperands(findings, line);
    const OperandRole firstRole = RoleOf(field, 0);
    const OperandRole laterRole = firstRole == OperandRole::RelativeTarget ? OperandRole::Instruction : firstRole;
    int position = 0;
    for (size_t index = first; index < end; ++index, ++position) {
        const OperandRecord* record = &state.Operands[index];
        const OperandRecord* before = index > first ? &state.Operands[index - 1] : nullptr;
        // ORG and ENTRY read their operand twice: as the statement's expression, and again.
        if (before && record->Offset == before->Offset && record->Reading.Length == before->Reading.Length) {
            --position;
            continue;
        }
        const OperandView operand = ViewIn(field, *record);
        if (operand.Text.empty() && record->Reading.Length > 0)
            continue;  // not found in its line as written
        const int32_t value = record->Value;
        const OperandRole role = position == 0 ? firstRole : laterRole;
        switch (role) {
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
            if (record->Reading.Length == 0) {
                ReportEmptyItem(findings, *record, role);
                break;
            }
            [[fallthrough]];
        case OperandRole::Origin:
        case OperandRole::Entry: {
            const Width width = role == OperandRole::DataByte ? Width::Byte : Width::Word;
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
    // Skips "COND ". The caller makes sure that the field is longer than these five characters.
    const std::string_view operand = field.substr(5);
    // Any value but 0 would select the first branch anyway, so only 0 differs from what is
    // assembled.
    if (EvaluateExpression(findings.State, operand) != 0)
        return;
    Report(findings, "cond-not-evaluated", line, 5, operand.size(),
           "COND " + std::string(operand) + " reads as 0, but its first branch is assembled all the same",
           "COND does not evaluate its operand: the statements up to ELSE are always assembled and those after it "
           "never");
}

// The statement's text from offset on, as written: from the token that holds it to the
// last token of the statement.
std::string_view WrittenFrom(const RunState& state, int32_t line, const std::vector<PlacedToken>& placed, size_t offset)
{
    // Offsets count in the statement field and columns in the raw line; the tokens link the two.
    // The result is a view into the raw line.
    const std::string_view raw = state.RawLines[static_cast<size_t>(line)];
    size_t begin = std::string_view::npos, end = 0;
    for (const PlacedToken& token : placed) {
        if (token.Token.InLabel || token.TextLength == 0 || token.Offset + token.TextLength <= offset)
            continue;
        // When offset falls inside a token, the start moves as far into its raw text: a token at
        // field offset 3 and column 10, asked for offset 5, begins at column 12. The minimum keeps
        // the first token's start while end moves on to the last.
        begin = std::min<size_t>(begin, token.Column + (token.Offset < offset ? offset - token.Offset : 0));
        end = token.Column + token.Length;
    }
    return begin == std::string_view::npos ? std::string_view() : raw.substr(begin, end - begin);
}

// What DEFM stores of its text, against what was written.
void CheckText(Findings& findings, int32_t line, std::string_view field)
{
    const RunState& state = findings.State;
    const ScannedLine scanned = ScannedOf(state, line);
    const size_t space = field.find(' ');
    const std::string_view argument = space == std::string_view::npos ? std::string_view() : field.substr(space + 1);
    // Text between apostrophes is no quoted text: it is upper-cased and its blanks collapsed.
    if (argument.starts_with('\'')) {
        const std::string_view written = WrittenFrom(state, line, scanned.Placed(), space + 1);
        if (written != argument) {
            Diagnostic* diagnostic =
                Report(findings, "apostrophe-text", line, space + 1, argument.size(),
                       "text between apostrophes is stored upper-cased: " + std::string(written) + " is stored as " +
                           std::string(argument),
                       "only double quotes keep a text as written: write \"...\"");
            if (diagnostic && written.size() >= 2 && written.back() == '\'')
                AddFix(findings, *diagnostic, "Write it between double quotes", line, space + 1, argument.size(),
                       std::string("\"").append(written.substr(1, written.size() - 2)).append("\""));
        }
    }
    // The double quotes of the text tokens open and close the quoted stretches.
    bool open = false;
    size_t column = 0;  // where the token stands as written
    for (const LineToken& token : scanned.Tokens) {
        auto reportAt = [&](std::string message, std::string detail) {
            Diagnostic* diagnostic = Report(findings, "text-cut", line, 0, 0, std::move(message), std::move(detail));
            if (diagnostic) {
                diagnostic->Column = static_cast<int>(column) + 1;
                diagnostic->Length = 1;
            }
        };
        const TokenKind kind = token.KindOf();
        if (kind == TokenKind::Comment && open) {
            reportAt("';' inside the text ends the line: the rest of it is a comment",
                     "write the text in two parts, with the code of ';' between them (DEFB 3BH)");
            return;
        }
        if (kind == TokenKind::DroppedColon && token.Quoted)
            reportAt("':' inside the text is dropped",
                     "a colon never reaches a statement; put its code in a DEFB 3AH of its own");
        if (kind == TokenKind::Text && token.Quoted)
            for (char c : scanned.Text.substr(column, token.Length))
                open = c == '"' ? !open : open;
        column += token.Length;
    }
    if (open && argument.starts_with('"')) {
        // DEFM takes its argument's first and last characters as the quotes.
        const std::string stored(argument.size() > 2 ? argument.substr(1, argument.size() - 2) : std::string_view());
        Diagnostic* diagnostic =
            Report(findings, "unclosed-text", line, space + 1, argument.size(),
                   "the text has no closing quote: " + std::string(FirstWord(field)) + " stores \"" + stored + "\"",
                   "the first and the last character of the text are taken as its quotes, whatever they are");
        if (diagnostic)
            AddFix(findings, *diagnostic, "Close the text", line, field.size(), 0, "\"");
    }
}

// DEFS reserves its count of bytes; a second item is read by nothing.
void CheckReserveFill(Findings& findings, int32_t line, std::string_view field)
{
    const size_t comma = field.find(',');
    if (comma == std::string_view::npos)
        return;
    const std::string_view fill = field.substr(comma + 1);
    // A comma with only blanks after it names no fill value, so it is not reported.
    if (fill.find_first_not_of(' ') == std::string_view::npos)
        return;
    Diagnostic* diagnostic = Report(findings, "fill-ignored", line, comma + 1, fill.size(),
                                    "the fill value " + std::string(fill) + " is ignored",
                                    "DEFS only reserves its count of bytes, and they keep what the code buffer holds (00H)");
    // The fix starts at the comma, the warning one character later: "DEFS 10,0" is marked at the 0
    // but becomes "DEFS 10".
    if (diagnostic)
        AddFix(findings, *diagnostic, "Drop the fill value", line, comma, field.size() - comma, "");
}

// Whether the encoder takes the statement before conditional assembly: RST and IM, and the
// data directives, which an ELSE branch therefore does not pass over.
std::string_view AssembledInElse(std::string_view field)
{
    // Cuts the last character off the form's word, so that the result's length can serve as the
    // length of the marked text. An empty result means that the ELSE branch does pass over the
    // statement.
    if (const OperandInOpcodeForm* form = FindOperandInOpcodeForm(field))
        return form->Word.substr(0, form->Word.size() - 1);
    for (const DirectiveWord& directive : Directives)
        if (directive.BeforeConditions && StartsWithWord(field, directive.Word))
            return directive.Word;
    return {};
}

// COND, ELSE and ENDC as the encoder takes them: COND starts the first branch, ELSE the
// branch it passes over, ENDC ends both; nothing nests, and nothing resets between the passes.
struct ConditionalState {
    int State = 0;  // 0 outside, 1 in the first branch, 2 in the ELSE branch
    // Set wherever State becomes 2, so it is a real line whenever the end of the source is reached
    // inside an ELSE branch.
    int32_t ElseLine = -1;
};

void CheckConditional(Findings& findings, int32_t line, std::string_view field, ConditionalState& conditions)
{
    if (field.starts_with("COND ")) {
        // Taken from any state: a COND inside an ELSE branch ends the passing over and starts a
        // first branch.
        conditions.State = 1;
    } else if (field == "ELSE") {
        if (conditions.State == 0)
            Report(findings, "cond-unbalanced", line, 0, field.size(), "ELSE without COND",
                   "it passes over the statements after it up to the next ENDC all the same");
        // Set even after the warning, as an ELSE without COND passes over statements too. A second
        // ELSE in a row gives no warning but moves ElseLine to itself.
        conditions.State = 2;
        conditions.ElseLine = line;
    } else if (field == "ENDC") {
        if (conditions.State == 0)
            Report(findings, "cond-unbalanced", line, 0, field.size(), "ENDC without COND", "it does nothing");
        conditions.State = 0;
    } else if (conditions.State == 2) {
        const std::string_view word = AssembledInElse(field);
        if (!word.empty())
            Report(findings, "else-assembled", line, 0, word.size(),
                   std::string(word) + " inside an ELSE branch is assembled all the same",
                   "ELSE passes over instructions and ORG, ENTRY and EQU, but not RST, IM and the data directives");
    }
}

// A statement that found one of the rows the table keeps for itself: the mark of an opcode
// without an instruction ("?"), or a prefix byte.
void CheckInternalRow(Findings& findings, int32_t line, const LineCode& code)
{
    const RunState& state = findings.State;
    // Built at the first call and kept in the findings for later ones. Rows count from 1, hence
    // the extra element; a row is internal when its template does not begin with a mnemonic.
    if (findings.InternalRows.empty()) {
        findings.InternalRows.assign(InstructionRowCount + 1, false);
        for (int row = 1; row <= InstructionRowCount; ++row)
            findings.InternalRows[static_cast<size_t>(row)] = !IsMnemonic(FirstWord(state.Instructions.Templates[row]));
    }
    if (!findings.InternalRows[code.Row])
        return;
    const std::string_view form = state.Instructions.Templates[code.Row];
    std::string bytes;
    // Shows at most the first four bytes, read from where the line's code begins in the buffer.
    for (uint32_t i = 0; i < code.Size && i < 4; ++i)
        bytes.append(i == 0 ? "" : " ").append(Hex2(state.CodeBuffer[static_cast<size_t>(code.CodeIndex) + i]));
    const std::string_view field = FieldOf(state, line);
    Report(findings, "internal-row", line, 0, field.size(),
           std::string(field) + " is not an instruction, but it emits " + bytes,
           "the instruction table keeps rows like \"" + std::string(form) +
               "\" for its own use (opcodes without an instruction, prefix bytes); write the bytes with DEFB if you "
               "mean them");
}

}  // namespace

OperandRole RoleOf(std::string_view field, int position)
{
    // EQU has to be looked for first: it stands behind a name, and the table below compares only
    // the first word.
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
    // Any word not in the table counts as an instruction; CheckLineOperands then leaves its
    // operands alone if the line has no instruction row.
    return IsRelativeJump(field) && position == 0 ? OperandRole::RelativeTarget : OperandRole::Instruction;
}

void CheckStatements(Findings& findings)
{
    RunState& state = findings.State;
    const auto& operands = state.Operands;
    ConditionalState conditions;
    size_t next = 0;
    // The line of the first pass 2 operand from next on (INT32_MAX past the last; -1 before
    // the first line is looked at): no line before it has an operand.
    int32_t nextOperandLine = -1;
    LineCodeStore::Walk codes(state.LineCodes);
    int64_t codeEnd = -1;  // where the last line with code ends, 10000H when it ends exactly at FFFFH
    int32_t lastWithCode = 0;
    for (int32_t line = 0; line < state.SourceLineCount; ++line) {
        // A blank line, or a comment alone, has no code: most lines are passed over here.
        if (line < nextOperandLine && state.SourceLines.IsBlank(static_cast<size_t>(line)))
            continue;
        while (next < operands.size() && (operands[next].Pass != 2 || operands[next].Line < line))
            ++next;
        size_t end = next;
        while (end < operands.size() && operands[end].Pass == 2 && operands[end].Line == line)
            ++end;
        nextOperandLine = end < operands.size() && operands[end].Pass == 2 ? operands[end].Line : -1;
        if (end == operands.size())
            nextOperandLine = INT32_MAX;
        if (next == end && state.SourceLines.IsBlank(static_cast<size_t>(line)))
            continue;
        const std::string_view field = FieldOf(state, line);
        const LineCode code = static_cast<size_t>(line) < state.LineCodes.size() ? codes[static_cast<size_t>(line)] : LineCode{};
        if (code.Size != 0) {
            const int64_t start = code.Address;
            if (codeEnd == 0x10000 && start == 0)
                findings.Wraps.push_back({line, lastWithCode, true});
            else if (start + code.Size > 0x10000)
                findings.Wraps.push_back({line, lastWithCode, false});
            codeEnd = start + code.Size;
            lastWithCode = line;
        }
        // ORG reads its operand twice: the line's first record is the one checked.
        if (next != end && field.starts_with("ORG ") && (next == 0 || operands[next - 1].Line != line))
            findings.OriginOperands.push_back(next);
        if (next != end || (field.find("(I") != std::string_view::npos))
            CheckLineOperands(findings, line, field, code, next, end);
        next = end;
        if (field.empty())
            continue;
        // The conditional directives and the ones whose text is checked begin with C, D or E.
        if (field[0] == 'C' || field[0] == 'D' || field[0] == 'E' || conditions.State == 2) {
            CheckConditional(findings, line, field, conditions);
            const std::string_view word = FirstWord(field);
            if (word == "COND" && field.size() > 5)
                CheckCondition(findings, line, field);
            else if (word == "DEFM" || word == "DM")
                CheckText(findings, line, field);
            else if (word == "DEFS" || word == "DS")
                CheckReserveFill(findings, line, field);
        }
        if (code.Row != 0)
            CheckInternalRow(findings, line, code);
    }
    if (conditions.State == 2)
        Report(findings, "cond-unbalanced", conditions.ElseLine, 0, 4, "ELSE without ENDC",
               "the statements after it are passed over to the end of the source; and as the passes do not start "
               "afresh, pass 2 also passes over the program's first statements up to the first COND or ENDC");
}
