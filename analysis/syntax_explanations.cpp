/*
 * Works out why a statement matched no template and writes the reason, the place and, where one is
 * known, a fix into its Syntax Error diagnostic. ExplainSyntaxError first sorts by the leading
 * word. For a known instruction it looks at the shape of the operand list and then searches for
 * the single operand that fits no form; for an unknown word it tries macros, a label without its
 * colon, foreign mnemonics and near names, in that order. Both paths draw on one catalogue of
 * words and forms, gathered from the instruction table at first use and shared by later runs.
 */
#include "syntax_explanations.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialect.h"
#include "expressions.h"
#include "instruction_table.h"
#include "irregular_encodings.h"
#include "operand_checks.h"
#include "suggestions.h"

namespace {

// A piece of a statement between commas. Offset counts from the start of the statement, not of the
// operand list, so it can be given to PlaceInLine and AddFix as it is. Text is a view and lasts
// only as long as the statement it was cut from.
struct Operand {
    std::string_view Text;
    size_t Offset = 0;
};
// Cuts what follows the first blank at each comma outside double quotes. "LD A,5" gives "A" at 3
// and "5" at 5; "LD A," gives "A" and an empty operand at 5, which is how a missing operand is
// noticed later. Blanks are kept as part of the operand. Without a blank there are no operands.
std::vector<Operand> SplitOperands(std::string_view statement)
{
    std::vector<Operand> operands;
    size_t space = statement.find(' ');
    if (space == std::string_view::npos)
        return operands;
    size_t start = space + 1;
    bool quoted = false;
    // The loop runs one step past the last character so that the final operand, which no comma
    // ends, is stored too.
    for (size_t i = start; i <= statement.size(); ++i) {
        if (i < statement.size() && statement[i] == '"')
            quoted = !quoted;
        if (i == statement.size() || (statement[i] == ',' && !quoted)) {
            operands.push_back({statement.substr(start, i - start), start});
            start = i + 1;
        }
    }
    return operands;
}

// Mnemonics of other processors and assemblers, and what this one calls them.
struct Alias {
    // Meant is text for the message only. Some entries are whole forms with placeholders, such as
    // "LD A,(nn)", so they cannot be written over the word as a fix.
    std::string_view Written;
    std::string_view Meant;
};
constexpr std::array<Alias, 24> Aliases = {{
    {"MOV", "LD"},   {"MOVE", "LD"},  {"MVI", "LD"},    {"LDA", "LD A,(nn)"}, {"STA", "LD (nn),A"},
    {"LXI", "LD"},   {"JMP", "JP"},   {"JZ", "JP Z"},   {"JNZ", "JP NZ"},      {"JC", "JP C"},
    {"JNC", "JP NC"}, {"BRA", "JR"},  {"BEQ", "JR Z"},  {"BNE", "JR NZ"},      {"JSR", "CALL"},
    {"RTS", "RET"},  {"INX", "INC"},  {"DCX", "DEC"},   {"INR", "INC"},        {"DCR", "DEC"},
    {"ANI", "AND"},  {"ORI", "OR"},   {"XRI", "XOR"},   {"DEFL", "EQU"},
}};

// A form of the table as people write it: n for a byte, nn for a word, d for a displacement.
std::string Readable(const RunState& state, int row)
{
    std::string form(state.Instructions.Templates[row]);
    const int length = state.Instructions.Lengths[row];
    const bool relative = IsRelativeJump(form);
    std::string result;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form.compare(i, 2, "%X") != 0) {
            result.push_back(form[i]);
            continue;
        }
        // The three characters before the marker decide: in "LD (IX+%X),%X" the first marker
        // becomes d, while the second follows a comma and falls through to the value cases.
        bool displacement = i >= 3 && (form.compare(i - 3, 3, "IX+") == 0 || form.compare(i - 3, 3, "IY+") == 0);
        if (relative)
            result += "e";
        else if (displacement)
            result += "d";
        else if (length == 3 && form.find("),%X") == std::string::npos)
            result += "nn";
        else
            result += "n";
        // Steps over the X of the marker; the loop itself steps over the %.
        ++i;
    }
    // The table's own names of the index register halves, as this dialect writes them.
    if (PageOfRow(row) == 4) {
        // Replaces operands that equal from as a whole, so "(IY+d)" keeps its Y and a name already
        // turned into HY is not changed again by the second call. The mnemonic before the blank is
        // left alone.
        auto replaceWord = [&result](std::string_view from, std::string_view to) {
            size_t space = result.find(' ');
            if (space == std::string::npos)
                return;
            std::string operands = result.substr(space + 1);
            std::string rebuilt;
            size_t start = 0;
            for (size_t i = 0; i <= operands.size(); ++i) {
                if (i == operands.size() || operands[i] == ',') {
                    std::string piece = operands.substr(start, i - start);
                    rebuilt += piece == from ? std::string(to) : piece;
                    if (i < operands.size())
                        rebuilt += ',';
                    start = i + 1;
                }
            }
            result = result.substr(0, space + 1) + rebuilt;
        };
        replaceWord("Z", "HY");
        replaceWord("Y", "LY");
    }
    return result;
}

// The operand texts without their offsets, for a template or for an encoded statement. The views
// point into form, so its text must outlive them.
std::vector<std::string_view> SplitTemplateOperands(std::string_view form)
{
    std::vector<std::string_view> operands;
    for (const Operand& operand : SplitOperands(form))
        operands.push_back(operand.Text);
    return operands;
}

// A form of an instruction that takes operands: its operands as the table writes them and
// as people write them.
struct Form {
    // Operands and ReadableOperands run in parallel: the first is compared with the encoded
    // statement, the second is shown to the user at the same position.
    int Row = 0;
    std::vector<std::string_view> Operands;
    std::string Readable;
    std::vector<std::string> ReadableOperands;
};

// A word can be in both FormsWithOperands and TakingNoOperand: RET stands alone and also takes a
// condition. Known holds the mnemonics and directives for lookup, and Words the same names as a
// list for Closest.
struct MnemonicCatalogue {
    std::vector<std::string_view> Words;  // every mnemonic and directive
    std::set<std::string_view, std::less<>> Known;
    std::map<std::string_view, std::vector<Form>, std::less<>> FormsWithOperands;
    std::set<std::string_view, std::less<>> TakingNoOperand;
};

MnemonicCatalogue BuildCatalogue(const RunState& state)
{
    MnemonicCatalogue catalogue;
    for (int row = 1; row <= InstructionRowCount; ++row) {
        std::string_view form = state.Instructions.Templates[row];
        std::string_view word = FirstWord(form);
        if (!IsMnemonic(word))
            continue;  // the table's internal rows
        catalogue.Known.insert(word);
        // A template that is nothing but its mnemonic is the form without operands.
        if (form == word) {
            catalogue.TakingNoOperand.insert(word);
            continue;
        }
        Form& entry = catalogue.FormsWithOperands[word].emplace_back();
        entry.Row = row;
        entry.Operands = SplitTemplateOperands(form);
        entry.Readable = Readable(state, row);
        // The pieces are copied into strings because views into Readable could dangle when the
        // vector of forms grows and moves its entries.
        for (const Operand& operand : SplitOperands(entry.Readable))
            entry.ReadableOperands.emplace_back(operand.Text);
    }
    for (const DirectiveWord& directive : Directives)
        catalogue.Known.insert(directive.Word);
    // Copied from the set, so Words is sorted and free of duplicates although a mnemonic has many
    // rows.
    catalogue.Words.assign(catalogue.Known.begin(), catalogue.Known.end());
    return catalogue;
}

// The words and forms come from the instruction table, built once for every run: they are
// gathered once too, not for every syntax error of every run.
const MnemonicCatalogue& Catalogue(const RunState& state)
{
    // Only the first call's state is read; later calls ignore theirs. The catalogue keeps views of
    // the template text, so that text has to stay alive and unchanged for as long as explanations
    // are made.
    static const MnemonicCatalogue catalogue = BuildCatalogue(state);
    return catalogue;
}

// Lists at most the given number of forms and ends in ", ..." when some were left out, which keeps
// a message about LD readable.
std::string JoinForms(const std::vector<std::string>& forms, size_t most)
{
    std::string text;
    for (size_t i = 0; i < forms.size() && i < most; ++i)
        text += (i == 0 ? "" : ", ") + forms[i];
    if (forms.size() > most)
        text += ", ...";
    return text;
}

// Names the operand at fault for a known instruction. It works on two versions of the statement:
// encoded, which is compared with the templates operand by operand, and field, the text as typed,
// which supplies the wording and the offsets. The answers that need no search (no operand allowed,
// RST, IM, operands left out) come first.
void ExplainOperands(Findings& findings, int32_t line, Diagnostic& diagnostic, std::string_view word,
                     std::string_view encoded, std::string_view field)
{
    const RunState& state = findings.State;
    std::vector<std::string_view> written = SplitTemplateOperands(encoded);
    std::vector<Operand> typed = SplitOperands(field);
    const MnemonicCatalogue& catalogue = Catalogue(state);
    // An empty list that outlives the call, so forms can be a reference in both cases and nothing
    // is copied.
    static const std::vector<Form> none;
    auto formsFound = catalogue.FormsWithOperands.find(word);
    const std::vector<Form>& forms = formsFound == catalogue.FormsWithOperands.end() ? none : formsFound->second;
    const bool takesNone = catalogue.TakingNoOperand.count(word) != 0;

    auto place = [&](size_t offset, size_t length) {
        PlaceInLine(findings, line, offset, length, diagnostic.Column, diagnostic.Length);
    };
    if (forms.empty()) {
        diagnostic.Detail = std::string(word) + " takes no operand";
        if (!typed.empty())
            place(typed.front().Offset, field.size() - typed.front().Offset);
        return;
    }
    if (word == "RST") {
        diagnostic.Detail = "RST takes 0, 8, 10H, 18H, 20H, 28H, 30H or 38H (hexadecimal: RST 38 is RST 38H)";
        if (!typed.empty())
            place(typed.front().Offset, typed.front().Text.size());
        return;
    }
    if (word == "IM") {
        diagnostic.Detail = "IM takes 0, 1 or 2";
        if (!typed.empty())
            place(typed.front().Offset, typed.front().Text.size());
        return;
    }
    // Only for words that cannot stand alone; RET without operands is a form of its own and is not
    // told that it needs some.
    if (written.empty() && !takesNone) {
        std::vector<std::string> readable;
        for (const Form& form : forms)
            readable.push_back(form.Readable);
        diagnostic.Detail = std::string(word) + " needs operands: " + JoinForms(readable, 6);
        return;
    }
    // The operand that fits nothing: every form that fits all the other operands. Where more
    // than one operand could be the wrong one, the one with the most forms around the others
    // is taken ("LD BC,DE": BC is right, since LD BC takes two forms and LD x,DE one).
    int culprit = -1;
    std::vector<std::string> accepted;
    for (size_t i = 0; i < written.size(); ++i) {
        std::set<std::string> here;
        // Position i is left out of the comparison and the others must agree exactly. With a
        // single operand nothing is left to compare, so each one-operand form offers its operand.
        // The set merges forms that read alike.
        for (const Form& form : forms) {
            if (form.Operands.size() != written.size())
                continue;
            bool othersFit = true;
            for (size_t j = 0; j < written.size(); ++j)
                othersFit = othersFit && (j == i || form.Operands[j] == written[j]);
            if (othersFit && i < form.ReadableOperands.size())
                here.insert(form.ReadableOperands[i]);
        }
        // Strictly more is needed to replace the earlier choice, so on a tie the leftmost operand
        // is blamed. The culprit stays -1 when no form has this number of operands or when more
        // than one operand is wrong.
        if (here.size() > accepted.size()) {
            culprit = static_cast<int>(i);
            accepted.assign(here.begin(), here.end());
        }
    }
    // No single operand can be blamed, or the encoded statement has more operands than the typed
    // one. The whole operand list is marked and the forms with the same number of operands are
    // listed.
    if (culprit < 0 || static_cast<size_t>(culprit) >= typed.size()) {
        std::vector<std::string> readable;
        for (const Form& form : forms) {
            if (form.Operands.size() == written.size() || written.empty())
                readable.push_back(form.Readable);
        }
        // "INC A,B" comes here: INC has no form with two operands, so its one-operand forms are
        // shown instead.
        if (readable.empty())
            for (const Form& form : forms)
                readable.push_back(form.Readable);
        diagnostic.Detail = "the operands fit no form of " + std::string(word) + "; it takes " + JoinForms(readable, 6);
        if (!typed.empty())
            place(typed.front().Offset, field.size() - typed.front().Offset);
        return;
    }
    const Operand& bad = typed[static_cast<size_t>(culprit)];
    std::string_view badText = bad.Text;
    place(bad.Offset, badText.size());
    std::string where = written.size() > 1 ? (culprit == 0 ? "first operand" : "second operand") : "operand";
    std::string list = JoinForms(accepted, 10);
    std::string detail;
    ExpressionReading reading;
    // Called only for reading, which tells whether the text is a plain name; the value is not
    // used.
    EvaluateExpression(state, badText, &reading);
    // Where no bare value fits, a name can only have been meant as a register.
    const bool registersOnly = std::none_of(accepted.begin(), accepted.end(), [](const std::string& form) {
        // "(nn)" does not count here: it is a memory operand, not a bare value.
        return form == "n" || form == "nn" || form == "e";
    });
    if (!badText.empty() && badText.back() == ' ') {
        // badText still ends in its blank, which also separates it from "an" in the message. In
        // "LD A ,5" the operand is "A " at 3, so the fix deletes the one character at 3 + 2 - 1 =
        // 4.
        detail = "the blank before ',' makes " + std::string(badText) + "an expression; write it without the blank";
        AddFix(findings, diagnostic, "Drop the blank", line, bad.Offset + badText.size() - 1, 1, "");
    } else if (badText == "(IX)" || badText == "(IY)") {
        // This written hides the outer list of encoded operands within the branch. "LD A,(IX)"
        // gets the fix "(IX+0)", which addresses the same byte.
        const std::string written = "(" + std::string(badText.substr(1, 2)) + "+0)";
        detail = std::string(badText) + " needs a displacement: write " + written;
        AddFix(findings, diagnostic, "Write " + written, line, bad.Offset, badText.size(), written);
    } else if (written[static_cast<size_t>(culprit)] == "%X" && reading.Form == ExpressionReading::TermForm::Name && registersOnly)
        detail = std::string(badText) + " is not a register; the " + where + " of " + std::string(word) +
                 " here is one of " + list;
    else
        detail = std::string(badText) + " fits no form of " + std::string(word) + " as the " + where +
                 "; it takes " + list;
    diagnostic.Detail = detail;
}

// True for the four spellings of a half: with index X these are IXH, IXL, HX and LX. The zeros end
// each row, so it can be compared as a C string.
bool IsIndexHalf(std::string_view text, char index)
{
    const char names[4][4] = {{'I', index, 'H', 0}, {'I', index, 'L', 0}, {'H', index, 0, 0}, {'L', index, 0, 0}};
    for (const char* name : names)
        if (text == name)
            return true;
    return false;
}

// What is wrong with the operands as a whole, before any one of them is looked at: two
// index registers' halves in one instruction, an operand left out, a comma left out, the
// one form the dialect cannot write. False when none of these is the trouble.
bool ExplainOperandShape(Findings& findings, int32_t line, Diagnostic& diagnostic, std::string_view word,
                         std::string_view field)
{
    const std::vector<Operand> typed = SplitOperands(field);
    auto place = [&](size_t offset, size_t length) {
        PlaceInLine(findings, line, offset, length, diagnostic.Column, diagnostic.Length);
    };
    if (typed.size() == 2) {
        const auto [first, second] = std::pair(typed[0].Text, typed[1].Text);
        // Checked in both orders, IX half first or IY half first. The second operand is the one
        // marked.
        if ((IsIndexHalf(first, 'X') && IsIndexHalf(second, 'Y')) || (IsIndexHalf(first, 'Y') && IsIndexHalf(second, 'X'))) {
            place(typed[1].Offset, second.size());
            diagnostic.Detail = "one instruction cannot mix the halves of IX and IY (" + std::string(first) + " and " +
                                std::string(second) + "): both must be of one index register";
            return true;
        }
    }
    for (size_t i = 0; i < typed.size(); ++i) {
        // A single empty operand is passed over here; only where a comma was written can an
        // operand be missing beside it.
        if (!typed[i].Text.empty() || typed.size() < 2)
            continue;
        const char* which = i == 0 ? "first" : i == 1 ? "second" : "third";
        // An empty operand has no character to mark, so the comma next to it is marked: in "LD ,5"
        // the one at 3, the operand's own offset; in "LD A," the one at 4, just before the
        // operand's offset 5.
        place(i == 0 ? typed[i].Offset : typed[i].Offset - 1, 1);
        diagnostic.Detail = std::string("the ") + which + " operand of " + std::string(word) + " is missing";
        return true;
    }
    if (typed.size() == 1) {
        // "LD A 5": two operands with a blank between them where the comma belongs.
        const std::string_view text = typed[0].Text;
        const size_t blank = text.find(' ');
        // The blank must have text on both sides. In "LD A 5" the operand "A 5" starts at 3 and
        // its blank is at 1, so character 4 is marked and the fix writes a comma over it.
        if (blank != std::string_view::npos && blank > 0 && blank + 1 < text.size()) {
            place(typed[0].Offset + blank, 1);
            const std::string meant = std::string(text.substr(0, blank)) + "," + std::string(text.substr(blank + 1));
            diagnostic.Detail = "a comma is missing between " + std::string(text.substr(0, blank)) + " and " +
                                std::string(text.substr(blank + 1)) + ": write " + std::string(word) + " " + meant;
            AddFix(findings, diagnostic, "Write " + std::string(word) + " " + meant, line, typed[0].Offset + blank, 1, ",");
            return true;
        }
    }
    // Compared as a whole with the typed statement, so typed[1] exists here.
    if (field == "OUT (C),0") {
        place(typed[1].Offset, 1);
        diagnostic.Detail = "the dialect reads the 0 after the comma as a value, and OUT has no form OUT (C),n, so the "
                            "instruction OUT (C),0 cannot be written; write its bytes: DEFB 0EDH,71H";
        // Covers the statement from 0 to its end, since the mnemonic has to go as well.
        AddFix(findings, diagnostic, "Write DEFB 0EDH,71H", line, 0, field.size(), "DEFB 0EDH,71H");
        return true;
    }
    return false;
}

}  // namespace

// Fills in the diagnostic already recorded for the line and adds no Syntax Error itself; without
// one it does nothing. The tests run from the most certain to the vaguest and nearly all return at
// once, so their order decides which explanation wins.
void ExplainSyntaxError(Findings& findings, const UnmatchedStatement& unmatched)
{
    RunState& state = findings.State;
    const int32_t line = unmatched.Line;
    const std::string_view encoded = unmatched.Encoded;
    std::string_view field = FieldOf(state, line);
    Diagnostic* diagnostic = LastFor(state, line, "Syntax Error");
    if (!diagnostic)
        return;
    // The whole statement is marked first, as the fallback; later steps narrow the place when they
    // know better.
    PlaceInLine(findings, line, 0, field.size(), diagnostic->Column, diagnostic->Length);
    // The check may add diagnostics, which moves them all: the pointer is taken again.
    const size_t entry = static_cast<size_t>(diagnostic - state.Diagnostics.data());
    CheckIndexedOperands(findings, line);
    diagnostic = &state.Diagnostics[entry];
    // Past the limit a diagnostic still has its place and the check of indexed operands, but gets
    // no further detail. This keeps a file full of errors from costing a search for each one.
    if (findings.SyntaxErrorsExplained++ >= MostExplainedSyntaxErrors)
        return;

    const MnemonicCatalogue& catalogue = Catalogue(state);
    std::string_view word = FirstWord(field);
    std::string_view encodedWord = FirstWord(encoded);
    if (catalogue.Known.count(encodedWord) != 0 && encodedWord != "EQU") {
        // A directive word written without what it needs, or with what it takes none of.
        if (encodedWord == "ENDS") {
            diagnostic->Detail = "ENDS takes no operand";
            return;
        }
        // Reaching this point with one of these words is taken as a missing operand; the operand
        // text itself is not examined.
        if (encodedWord == "ORG" || encodedWord == "ENTRY" || encodedWord == "DEFB" || encodedWord == "DEFW" ||
            encodedWord == "DEFS" || encodedWord == "DEFM" || encodedWord == "INCBIN" || encodedWord == "PAD" ||
            encodedWord == "STRUCT" || encodedWord == "WRITEAS" || encodedWord == "ADD16") {
            diagnostic->Detail = std::string(encodedWord) + " needs an operand";
            return;
        }
        if (encodedWord == "NOERROR" || encodedWord == "NOLOG" || encodedWord == "ELSE" || encodedWord == "ENDC") {
            diagnostic->Detail = std::string(encodedWord) + " takes no operand";
            return;
        }
        // Shape goes first because the search for a culprit assumes a well-formed list: it would
        // take "A 5" in "LD A 5" for one bad operand instead of seeing the missing comma.
        if (!ExplainOperandShape(findings, line, *diagnostic, encodedWord, field))
            ExplainOperands(findings, line, *diagnostic, encodedWord, encoded, field);
        return;
    }
    if (encodedWord == "EQU") {
        diagnostic->Detail = "EQU takes its name on its own line, without a colon: NAME EQU value";
        PlaceInLine(findings, line, 0, 3, diagnostic->Column, diagnostic->Length);
        // The colon belongs to the label in front of the statement, out of reach of offsets into
        // the statement, so it is looked up among the tokens of the line.
        for (const PlacedToken& token : ScannedOf(state, line).Placed())
            if (token.Kind() == TokenKind::Colon)
                AddFixAt(*diagnostic, "Drop the colon", line, static_cast<int>(token.Column) + 1, 1, "");
        return;
    }
    // From here on the word itself is unknown, so only the word is marked.
    PlaceInLine(findings, line, 0, word.size(), diagnostic->Column, diagnostic->Length);
    std::string_view rest = word.size() < field.size() ? field.substr(word.size() + 1) : std::string_view();
    // The second word is tested too, for the order "NAME MACRO".
    if (word == "MACRO" || word == "ENDM" || FirstWord(rest) == "MACRO") {
        diagnostic->Detail = "the dialect has no macros: MACRO and ENDM are no directives of it";
        return;
    }
    // "LOOP LD A,5" has a known word in second place, so LOOP must be a label; the fix inserts ":"
    // at 4 and replaces nothing. Coming before the aliases, this also treats "MOVE LD A,5" as a
    // label named MOVE.
    if (catalogue.Known.count(FirstWord(rest)) != 0 && !rest.empty()) {
        diagnostic->Detail = std::string(word) + " is not an instruction; a label needs its colon: " +
                             std::string(word) + ":";
        AddFix(findings, *diagnostic, "Write " + std::string(word) + ":", line, word.size(), 0, ":");
        return;
    }
    // Tried before the near names, because a word of two or three letters lies within two edits of
    // many unrelated mnemonics.
    for (const Alias& alias : Aliases) {
        if (word == alias.Written) {
            diagnostic->Detail = std::string(word) + " is not a Z80 instruction; did you mean " +
                                 std::string(alias.Meant) + "?";
            return;
        }
    }
    std::vector<std::string> near = Closest(word, catalogue.Words, 3);
    std::string detail = "unknown instruction " + std::string(word);
    if (!near.empty()) {
        detail += "; " + DidYouMean(near);
        for (const std::string& candidate : near)
            AddFix(findings, *diagnostic, "Write " + candidate, line, 0, word.size(), candidate);
    } else if (rest.empty()) {
        // A lone word that resembles no mnemonic or directive is most likely a label. When near
        // names exist they are offered instead, and when text follows the word, only "unknown
        // instruction" is reported.
        detail += "; a label needs its colon: " + std::string(word) + ":";
        AddFix(findings, *diagnostic, "Write " + std::string(word) + ":", line, word.size(), 0, ":");
    }
    diagnostic->Detail = detail;
}
