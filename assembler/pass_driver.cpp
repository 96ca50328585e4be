#include "pass_driver.h"

#include <algorithm>
#include <array>
#include <string>

#include "code_buffer.h"
#include "data_directives.h"
#include "dialect.h"
#include "encoder.h"
#include "expressions.h"
#include "instruction_table.h"
#include "irregular_encodings.h"
#include "normalise.h"
#include "records.h"
#include "symbols.h"

namespace {

// Whether a non-empty statement can be a directive, judged by its first letter; the
// others go straight to the template lookup.
bool MayBeDirective(std::string_view statement)
{
    constexpr uint32_t Letters = FirstLettersOf(DirectiveKind::Pass) | FirstLettersOf(DirectiveKind::Data);
    return (Letters & FirstLetterBit(statement[0])) != 0;
}

// Text from 1-based column on; empty when the text is shorter.
std::string_view FromColumn(std::string_view text, size_t column)
{
    return column - 1 <= text.size() ? text.substr(column - 1) : std::string_view();
}

// field is the statement field of the line, its text from column 41 on.
void AssembleOrg(RunState& state, std::string_view field)
{
    if (state.Pass == 2)
        AddListingLine(state, OrgListingLine(state.LineIndex, field));
    state.OriginSeen = true;
    // The expression is read from the line itself, after "ORG ": from column 45.
    state.LocationCounter = EvaluateOperand(state, FromColumn(field, 5));
    if (state.OriginAddress == DefaultOriginAddress)
        state.OriginAddress = state.LocationCounter;
}

// The directive handlers that take the text after their word and its blank.
using DirectiveHandler = void (*)(RunState&, std::string_view);
struct Directive {
    std::string_view Word;
    DirectiveHandler Handler;
};
constexpr std::array<Directive, 8> DataDirectives = {{
    {DirectiveText("WRITEAS"), SetOutputExtension},
    {DirectiveText("DEFS"), AssembleDefs},
    {DirectiveText("DEFM"), AssembleDefm},
    {DirectiveText("DEFB"), AssembleDefb},
    {DirectiveText("DEFW"), AssembleDefw},
    {DirectiveText("ADD16"), AssembleAdd16},
    {DirectiveText("INCBIN"), AssembleIncbin},
    {DirectiveText("PAD"), SetPadSize},
}};

// Carries out a directive. Returns false when the line ends here; otherwise
// statement is emptied when a directive took it.
bool DispatchDirective(RunState& state, std::string_view field, std::string& statement)
{
    if (!state.UseReferencePaths && !MayBeDirective(statement))
        return true;
    if (statement == "ORG %X") {
        AssembleOrg(state, field);
        statement.clear();
        return true;
    }
    if (statement == "ENTRY %X") {
        // After "ENTRY ": from column 47 of the line.
        state.EntryAddress = EvaluateOperand(state, FromColumn(field, 7));
        statement.clear();
        return true;
    }
    // The file was taken, or reported, while the source was loaded.
    if (statement.starts_with("INCLUDE "))
        return false;
    if (statement.starts_with("STRUCT ")) {
        DefineStructure(state, std::string_view(statement).substr(7));
        return false;
    }
    if (statement == "ENDS")
        return false;
    for (const Directive& directive : DataDirectives) {
        if (StartsWithWord(statement, directive.Word)) {
            directive.Handler(state, std::string_view(statement).substr(directive.Word.size() + 1));
            statement.clear();
            return true;
        }
    }
    if (statement == "NOERROR") {
        state.NoErrorFlag = true;
        statement.clear();
    } else if (statement == "NOLOG") {
        state.NoLogFlag = true;
        statement.clear();
    }
    return true;
}

void ReportSyntaxError(RunState& state, std::string_view statement)
{
    if (state.Pass == 2) {
        std::string listing = ListingPrefix(state.LineIndex, state.LocationCounter);
        listing.append(12, ' ').append(statement);
        AddListingLine(state, listing);
    }
    AddError(state, state.LineIndex, "Syntax Error");
    if (state.RecordForTools && state.Pass == 2)
        state.UnmatchedStatements.push_back({state.LineIndex, std::string(statement)});
    // Pass 1 sets it too, and NOERROR does not stop it.
    if (state.FirstErrorLine == -1)
        state.FirstErrorLine = state.LineIndex;
}

}  // namespace

int BytesOfInstruction(const RunState& state, int row, InstructionBytes& bytes)
{
    int count = 0;
    const PagePrefix& prefix = PagePrefixes[PageOfRow(row)];
    for (int i = 0; i < prefix.Count; ++i)
        bytes[count++] = prefix.Bytes[i];
    std::array<int32_t, 3> stored;
    const int storedCount = CodeBytesAfterPrefix(state, row, stored);
    for (int i = 0; i < storedCount; ++i)
        bytes[count++] = static_cast<uint8_t>(stored[i] & 0xFF);
    return count;
}

namespace {

void EmitInstruction(RunState& state, int row, std::string_view field)
{
    state.OpcodeCount += 1;
    const int32_t address = state.LocationCounter;

    InstructionBytes bytes;
    const int count = BytesOfInstruction(state, row, bytes);
    const int prefixCount = PagePrefixes[PageOfRow(row)].Count;
    for (int i = 0; i < prefixCount; ++i)
        EmitByte(state, bytes[i]);
    for (int i = prefixCount; i < count; ++i)
        StoreCodeByte(state, state.CodeIndex + i - prefixCount, bytes[i]);
    // A row of length 0 leaves its opcode where the next byte will go.
    AdvanceCounters(state, state.Instructions.Lengths[row]);

    if (state.Pass == 2)
        AddListingLineFor(state, address, bytes.data(), count, field);
    if (state.RecordForTools && state.Pass == 2)
        if (LineCode* code = state.LineCodes.KeptFor(static_cast<size_t>(state.LineIndex)))
            code->Row = static_cast<uint16_t>(row);
}

}  // namespace

namespace {

// A blank line, comments dropped, is the most common line of all; it changes nothing
// but SecondOperand, which every statement resets.
bool PassedOverAsBlank(RunState& state)
{
    if (!state.SourceLines.IsBlank(state.LineIndex) || state.UseReferencePaths)
        return false;
    state.SecondOperand = -1;
    state.HasSecondOperand = false;
    state.LocationCounter &= 0xFFFF;
    state.CodeIndex &= 0xFFFF;
    return true;
}

}  // namespace

namespace {

// In pass 2, the form pass 1 kept of this line, if it kept one: the forms are in the
// order of their lines, and a cursor follows them.
InstructionForm* PassOneForm(RunState& state)
{
    if (state.Pass != 2 || state.NextInstructionForm >= state.InstructionForms.size())
        return nullptr;
    InstructionForm& form = state.InstructionForms[state.NextInstructionForm];
    if (form.Line != state.LineIndex)
        return nullptr;
    ++state.NextInstructionForm;
    return &form;
}

// A line that is not blank.
void AssembleStatement(RunState& state)
{
    if (state.Pass == 1)
        DefineLabel(state, state.SourceLines.LabelField(state.LineIndex), state.LocationCounter);

    std::string_view field = state.SourceLines.Statement(state.LineIndex);
    std::string& statement = state.StatementBuffer;
    if (InstructionForm* form = PassOneForm(state)) {
        // The same text as in pass 1: the same template, only the values are read again.
        if (EvaluateAsScanned(state, field, *form, statement))
            EmitInstruction(state, form->Row, field);
    } else {
        // Pass 1 notes the forms; the reference paths read every line in full.
        InstructionForm scanned;
        const bool noted = state.Pass == 1 && !state.UseReferencePaths;
        bool described = EncodeStatementInto(state, field, statement, noted ? &scanned : nullptr);
        if (!scanned.Equate && !statement.empty() && DispatchDirective(state, field, statement) && !statement.empty()) {
            int row = FindTemplate(state, statement);
            if (row == 0)
                ReportSyntaxError(state, statement);
            else
                EmitInstruction(state, row, field);
            scanned.Row = static_cast<uint16_t>(row);
            described = described && row != 0;
        } else {
            described = described && scanned.Equate;
        }
        if (described) {
            scanned.Line = state.LineIndex;
            state.InstructionForms.push_back(scanned);
        }
    }
    // The write position wraps at the end of the line: code past 64 KiB would be written
    // over the code at the start, and the image could not hold it.
    if (state.EmittedSize > CodeBytesMost)
        AddCapacityError(state, state.LineIndex, CodeBufferOverflow);
    state.LocationCounter &= 0xFFFF;
    state.CodeIndex &= 0xFFFF;
}

// A line of pass 2, noting where its bytes went, for the tools; a line passed over as
// blank is left to LineCodes, which places it where the next line is.
void AssembleLineRecorded(RunState& state)
{
    if (PassedOverAsBlank(state))
        return;
    LineCode& code = state.LineCodes.Keep(static_cast<size_t>(state.LineIndex));
    code.Address = static_cast<uint16_t>(state.LocationCounter);
    code.CodeIndex = state.CodeIndex;
    const int32_t emittedBefore = state.EmittedSize;
    AssembleStatement(state);
    code.Size = std::min((static_cast<uint32_t>(state.EmittedSize) - static_cast<uint32_t>(emittedBefore)) & 0x7FFFFFFFu,
                         LineCode::MostSize);
    if (code.Size == 0)
        return;
    std::string_view field = state.SourceLines.Statement(state.LineIndex);
    code.Reserved = field.starts_with("DEFS ") || field.starts_with("DS ");
}

}  // namespace

namespace {

// Pass 1 behind loading that goes on beside it: waits for the line at LineIndex, and once
// every line is loaded, finishes the loading. True when the line is there.
bool MoreLinesLoaded(RunState& state)
{
    if (!state.LoadingBeside)
        return false;
    // Pass 1 has caught up with the loading: meanwhile it faults in the memory that the
    // loading's next pieces will take.
    if (state.SourceLines.Published() <= state.LineIndex)
        state.Records.PrepareAhead(size_t{256} << 10);
    const int loaded = state.SourceLines.AwaitLine(state.LineIndex);
    if (loaded > state.LineIndex) {
        state.SourceLineCount = loaded;
        return true;
    }
    state.LoadingBeside->Finish(state);
    return state.LineIndex < state.SourceLineCount;
}

}  // namespace

void RunPasses(RunState& state)
{
    state.EmittedSize = 0;
    state.FirstErrorLine = -1;
    state.OriginSeen = false;
    state.Labels.Count = 0;
    state.Labels.Slots.clear();
    state.EntryAddress = -1;
    state.InstructionForms.clear();
    state.NextInstructionForm = 0;

    size_t assembled = 0;  // lines pass 1 assembled, which pass 2 assembles too
    for (int pass = 1; pass <= 2; ++pass) {
        state.Pass = pass;
        state.EmittedSize = 0;
        state.OpcodeCount = 0;
        state.LocationCounter = 0;
        state.OriginAddress = DefaultOriginAddress;
        state.CodeIndex = 0;
        const bool recorded = pass == 2 && state.RecordForTools;
        if (recorded)
            state.LineCodes.Begin(static_cast<size_t>(state.SourceLineCount), assembled);
        for (state.LineIndex = 0; state.LineIndex < state.SourceLineCount || MoreLinesLoaded(state); ++state.LineIndex) {
            if (recorded) {
                AssembleLineRecorded(state);
            } else if (!PassedOverAsBlank(state)) {  // here, the blank lines cost no call
                AssembleStatement(state);
                ++assembled;
            }
        }
        if (recorded)
            state.LineCodes.End(static_cast<uint16_t>(state.LocationCounter), static_cast<uint32_t>(state.CodeIndex));
    }
}
