/*
 * Turns the bare messages a run recorded into explained diagnostics, with a class, a place in the
 * line, a detail, notes and sometimes a fix. Errors are recognised by their message text, so
 * wording matters: a rewritten duplicate message keeps its old beginning for the prefix tests that
 * come later. ExplainDiagnostics drives the work: it adds reports for INCLUDE lines passed over,
 * pairs repeated definitions with earlier ones, then walks the whole list to set classes and hand
 * the other messages to the jump and file explanations.
 */
#include "explanations.h"

#include <algorithm>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "operand_checks.h"
#include "paths.h"
#include "suggestions.h"

namespace {

// A definition's place: its label, or the name before EQU.
void PlaceDefinition(Findings& findings, int32_t line, int& column, int& width)
{
    const ColumnSpan span = LabelSpanOf(findings.State, line);
    if (span.Column != 0) {
        column = span.Column;
        width = span.Length;
        return;
    }
    // With no label, the name is the first word of the statement: COUNT EQU 5 is placed under
    // characters 0 to 4.
    PlaceInLine(findings, line, 0, FirstWord(FieldOf(findings.State, line)).size(), column, width);
}

// Walks the definitions in recorded order and remembers the latest line of each label entry. A
// definition whose entry was met before is a repeat, and the remembered line is where its note
// points.
void ExplainDuplicateLabels(Findings& findings)
{
    RunState& state = findings.State;
    // Most runs define no label twice: then there is nothing to explain, nor a table to make.
    if (std::none_of(state.Diagnostics.begin(), state.Diagnostics.end(),
                     [](const Diagnostic& diagnostic) { return diagnostic.Message == "Duplicate Label"; }))
        return;
    // Entries count from 1, hence the extra slot; -1 means not met yet, because 0 is itself a
    // valid line.
    std::vector<int32_t> previous(static_cast<size_t>(state.Labels.Count) + 1, -1);
    for (const LabelDefinition& definition : state.LabelDefinitions) {
        // An entry outside 1 to Count names no label, and a negative or larger one would index
        // outside the table.
        if (definition.Entry <= 0 || definition.Entry > state.Labels.Count)
            continue;
        const int32_t before = previous[definition.Entry];
        previous[definition.Entry] = definition.Line;
        if (before < 0)
            continue;
        // LastFor matches beginnings, so it can return a message already rewritten below; the
        // exact comparison that follows keeps that one from being explained twice.
        Diagnostic* diagnostic = LastFor(state, definition.Line, "Duplicate Label");
        if (!diagnostic || diagnostic->Message != "Duplicate Label")
            continue;
        const std::string name(state.Labels.Names[definition.Entry]);
        diagnostic->Message = "Duplicate Label: " + name + " is defined again";
        diagnostic->Detail = "the later definition wins: " + name + " is " + HexWord(definition.Value);
        diagnostic->Class = "duplicate-label";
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
        // The name starts at character 7. A statement that ends before it gives an empty name,
        // where a bare substr(7) could throw.
        const std::string name(field.size() > 7 ? field.substr(7) : std::string_view());
        diagnostic.Message = "Duplicate Structure: " + name + " is named again";
        diagnostic.Class = "duplicate-structure";
        PlaceInLine(findings, diagnostic.Line, 7, name.size(), diagnostic.Column, diagnostic.Length);
        // The first entry with this name supplies the note; without one the diagnostic simply has
        // no note.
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
    // The first pass 2 record of the line is taken as the jump's target; with no such record the
    // diagnostic stays as it was.
    for (const OperandRecord& record : state.Operands) {
        if (record.Line != line || record.Pass != 2)
            continue;
        const int32_t address = line < static_cast<int32_t>(state.LineCodes.size()) ? state.LineCodes[line].Address : 0;
        // The reach counts from the end of the two-byte instruction: a jump at 0100H to 0190H goes
        // from 0102H, so it is 142 bytes ahead and past the limit of 127.
        const int32_t distance = record.Value - (address + 2);
        PlaceInLine(findings, line, record.Offset, record.Reading.Length, diagnostic.Column, diagnostic.Length);
        const OperandView operand = ViewOf(state, record);
        // A distance to a misread name would mean nothing, so the answer here is the number it was
        // read as and the labels that resemble it.
        if (record.Reading.Form == ExpressionReading::TermForm::Name) {
            const std::string term(operand.Term());
            diagnostic.Detail = term + " is not a defined label: the target is read as the number " + HexWord(record.Value);
            SuggestLabels(findings, diagnostic, term, line, record.Offset + record.Reading.TermStart, term.size());
            return;
        }
        diagnostic.Detail = "the target " + HexWord(record.Value) + " is " + std::to_string(distance < 0 ? -distance : distance) +
                            " bytes " + (distance < 0 ? "back" : "ahead") +
                            "; JR and DJNZ reach 128 bytes back and 127 ahead: use JP";
        // JR NZ,LOOP becomes JP NZ,LOOP by changing two characters. DJNZ gets no fix, since it
        // also counts B down and JP does not.
        if (FieldOf(state, line).starts_with("JR "))
            AddFix(findings, diagnostic, "Write JP", line, 0, 2, "JP");
        return;
    }
}

// Tries the message shapes from the narrowest to the loosest, since the second test would also
// accept what the first does. A message of no known shape passes through untouched, which lets the
// caller send it everything that is not a relative jump.
void ExplainNotFound(Findings& findings, Diagnostic& diagnostic)
{
    const RunState& state = findings.State;
    const std::string_view field = FieldOf(state, diagnostic.Line);
    const std::string& message = diagnostic.Message;
    if (message.starts_with("File ") && message.ends_with(" Not Found") && field.starts_with("INCLUDE ")) {
        PlaceInLine(findings, diagnostic.Line, 8, field.size() - 8, diagnostic.Column, diagnostic.Length);
        if (diagnostic.Detail.empty()) {
            // Cuts off "File " (5 characters) and " Not Found" (10): from the 20 characters of
            // "File A.ASM Not Found", the 5 of A.ASM remain.
            const std::string name = message.substr(5, message.size() - 5 - 10);
            diagnostic.Detail = "looked for " + FolderPart(state.SourceFile) + name +
                                ": include names are relative to the main source's folder";
        }
    } else if (message.starts_with("File ") && message.find(" Not ") != std::string::npos) {
        // Without the INCLUDE word the whole statement is marked, and starting at 0 also keeps the
        // subtraction below from wrapping around.
        const size_t name = field.starts_with("INCLUDE ") ? 8 : 0;
        PlaceInLine(findings, diagnostic.Line, name, field.size() - name, diagnostic.Column, diagnostic.Length);
    } else if (message.starts_with("file not found: ") || message.starts_with("file not readable: ")) {
        const size_t space = field.find(' ');
        const size_t name = space == std::string_view::npos ? 0 : space + 1;
        PlaceInLine(findings, diagnostic.Line, name, field.size() - name, diagnostic.Column, diagnostic.Length);
        if (diagnostic.Detail.empty()) {
            // Relative names count from the working folder, which is the program's own.
            std::error_code error;
            // The overload with an error code returns an empty path on failure instead of
            // throwing, and the detail then leaves the folder out.
            std::string folder = std::filesystem::current_path(error).string();
            diagnostic.Detail = "INCBIN names are relative to the folder of the assembler's program file" +
                                (folder.empty() ? std::string() : ", " + folder) +
                                "; quillo-run --program-folder DIR looks for them in DIR instead";
        }
    }
}

// Equal text settles it without touching the disk; otherwise the file system decides, so two
// spellings of one path count as the same. A failed lookup counts as different files.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

void ReportIncludesPassedOver(Findings& findings)
{
    for (const IncludePassedOver& include : findings.State.IncludesPassedOver) {
        const std::string base = BaseName(include.Name);
        // Under the name, which follows the word.
        const std::string_view field = FieldOf(findings.State, include.Line);
        const size_t name = field.starts_with("INCLUDE ") ? 8 : 0;
        // The same file again (a header two files include) is what include-once means.
        if (!include.TakenPath.empty() && SameFile(include.Path, include.TakenPath))
            continue;
        Diagnostic* diagnostic = Report(findings, "include-passed-over", include.Line, name, field.size() - name,
                                        "INCLUDE " + include.Name + " is passed over: a file named " + base +
                                            " was taken already",
                                        "includes are told apart by their base names alone; rename one of the files");
        // Report gives null when the diagnostic was not kept, and a note needs to know what the
        // name was taken as.
        if (!diagnostic || include.TakenAs.empty())
            continue;
        // This note gives its place as a file and a line in that file, not as a loaded line with
        // columns.
        DiagnosticNote note;
        note.Message = base + " was taken as " + include.TakenAs;
        note.OriginFile = include.TakenInFile;
        note.FileLine = include.TakenAtLine;
        diagnostic->Notes.push_back(note);
    }
}

}  // namespace

// The order matters: reporting the includes appends to the diagnostics, so it comes before the
// loops that hold references into them, and the duplicate steps look for the exact messages of the
// run.
void ExplainDiagnostics(Findings& findings)
{
    RunState& state = findings.State;
    ReportIncludesPassedOver(findings);
    ExplainDuplicateLabels(findings);
    ExplainDuplicateStructures(findings);
    for (Diagnostic& diagnostic : state.Diagnostics) {
        // Suppression outranks the other classes and replaces one that the duplicate steps have
        // set. The two prefix tests also give a class to duplicates those steps could not pair.
        if (diagnostic.Suppressed)
            diagnostic.Class = "noerror-kept";
        else if (diagnostic.Message.starts_with("Duplicate Label"))
            diagnostic.Class = "duplicate-label";
        else if (diagnostic.Message.starts_with("Duplicate Structure"))
            diagnostic.Class = "duplicate-structure";
        if (diagnostic.Message.starts_with("Jump Relative Out of Range"))
            ExplainRelativeJump(findings, diagnostic);
        else
            ExplainNotFound(findings, diagnostic);
    }
}
