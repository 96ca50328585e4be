/*
 * Decides which warnings of a run are kept and at what level. Options are read one at a time into
 * a WarningPolicy, their class names checked against the table here, and the finished policy is
 * then applied in one pass over the run's diagnostics. For each warning that pass weighs the
 * policy, an ignore comment on the source line it points at, and the table's default level.
 * Options have to be read before the policy is applied, since a removed diagnostic cannot come
 * back.
 */
#include "warning_classes.h"

#include <algorithm>
#include <array>

#include "scanned_line.h"

namespace {

// ORDER: as the manual and --help list them, the readings of values first.
constexpr std::array<WarningClass, 27> Classes = {{
    {"name-as-number", true, "a name that is no label is read as hexadecimal digits, other letters counting 0",
     "CALL CLAER"},
    {"text-as-number", false, "a double-quoted text in an expression is read as a number", "LD A,\"A\""},
    {"number-cut", false, "a number of more than four digits keeps its last four", "LD HL,12345"},
    {"offset-digits", false, "only one digit follows '+' or '-'", "LD A,(TABLE+10)"},
    {"negated-label", false, "a negated label is 255 minus its value, without its offset", "LD A,-TABLE+1"},
    {"negation-8bit", false, "'-' negates within 8 bits where 16 are stored", "LD HL,-1"},
    {"byte-cut", false, "a value too large for a byte or a displacement keeps its low 8 bits", "LD L,TABLE"},
    {"word-cut", false, "a value too large for 16 bits keeps its low 16", "LD HL,FFFF+1"},
    {"indexed-form", false, "(IX-d) and blanks inside (IX+d) read as an address, not an indexed operand",
     "LD A,(IX-1)"},
    {"forward-reference", false, "EQU, DEFS or ORG reads a label defined below it, as a number in pass 1",
     "SIZE EQU END-START"},
    {"moved-label", false, "a label keeps the address pass 1 gave it, though its line moved", "START:"},
    {"org-placement", false, "an ORG after the first changes the labels, not where the bytes load", "ORG 9000"},
    {"no-org", false, "a program without ORG counts its labels from 0, but loads at 7AE9H", "START: NOP"},
    {"address-wrap", false, "the code runs past FFFFH and goes on at 0000H", "ORG FFFF"},
    {"cond-not-evaluated", false, "COND does not evaluate its operand: its first branch is always assembled",
     "COND 0"},
    {"else-assembled", false, "RST, IM and the data directives are assembled inside an ELSE branch too",
     "DEFB 1"},
    {"cond-unbalanced", false, "an ELSE or ENDC without its COND, or an ELSE without its ENDC", "ENDC"},
    {"empty-item", false, "an empty item of DEFB or DEFW stores zeros", "DEFB 1,,2"},
    {"unclosed-text", false, "a text without its closing quote", "DEFM \"HELLO"},
    {"apostrophe-text", false, "text between apostrophes is upper-cased and its blanks collapsed", "DEFM 'Hello'"},
    {"text-cut", false, "';' inside a text ends the line, ':' inside it is dropped", "DEFM \"A;B\""},
    {"fill-ignored", false, "DEFS reserves bytes and ignores a fill value", "DEFS 10,0FFH"},
    {"include-passed-over", false, "a different file with the same base name as one taken is passed over",
     "INCLUDE \"b/x.inc\""},
    {"duplicate-label", false, "a label defined again: the later definition wins", "START:"},
    {"duplicate-structure", false, "a structure named again", "STRUCT POINT"},
    {"noerror-kept", false, "a fatal error that NOERROR keeps out of the report", "NOERROR"},
    {"internal-row", true, "a statement that reaches one of the instruction table's internal rows, which emit "
                           "stray bytes", "CB"},
}};

}  // namespace

std::span<const WarningClass> WarningClasses()
{
    return Classes;
}

// Compares names exactly, letter case included; the pointer leads into the constant table, so it
// stays valid and is not the caller's to free.
const WarningClass* FindWarningClass(std::string_view name)
{
    for (const WarningClass& entry : Classes)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

// Accepts more than ParseWarningOption does: "-Wall" passes here and is then refused there, with a
// problem text.
bool IsWarningOption(std::string_view option)
{
    return option == "-w" || option.starts_with("-W");
}

// Options only add to the policy, so their order does not matter, and a refused option leaves it
// unchanged.
bool ParseWarningOption(std::string_view option, WarningPolicy& policy, std::string& problem)
{
    if (option == "-w") {
        policy.Silent = true;
        return true;
    }
    if (option == "-Werror") {
        policy.AllErrors = true;
        return true;
    }
    std::set<std::string>* list = nullptr;
    std::string_view name;
    // The longer prefix has to be tested first: "-Wno-error=byte-cut" also begins with "-Wno-",
    // and would there be looked up as the class "error=byte-cut". Each substr count is the length
    // of its prefix: 11, 8 or 5.
    if (option.starts_with("-Wno-error=")) {
        list = &policy.NotErrors;
        name = option.substr(11);
    } else if (option.starts_with("-Werror=")) {
        list = &policy.Errors;
        name = option.substr(8);
    } else if (option.starts_with("-Wno-")) {
        list = &policy.Disabled;
        name = option.substr(5);
    } else {
        problem = "unknown option " + std::string(option);
        return false;
    }
    if (!FindWarningClass(name)) {
        problem = std::string(option) + ": there is no warning class " + std::string(name) +
                  " (quillo-run --help lists them)";
        return false;
    }
    list->insert(std::string(name));
    return true;
}

IgnoreComment ReadIgnoreComment(std::string_view comment)
{
    constexpr std::string_view Word = "quillo-ignore";
    IgnoreComment ignore;
    const size_t at = comment.find(Word);
    if (at == std::string_view::npos)
        return ignore;
    ignore.Present = true;
    std::string_view rest = comment.substr(at + Word.size());
    // The parenthesis must follow the word directly. With a blank between them the names go
    // unread, and the comment counts for every class.
    if (!rest.starts_with('('))
        return ignore;
    const size_t close = rest.find(')');
    // For "(a,b)" close is 4, so 3 characters from position 1 give "a,b"; without a closing
    // parenthesis the list runs to the end of the comment.
    std::string_view names = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    while (!names.empty()) {
        const size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        // Empty items are dropped, so "()" leaves the set empty and means every class. Names are
        // not checked against the table: a lone misspelled one makes the set non-empty and
        // silences nothing.
        if (!name.empty())
            ignore.Classes.insert(std::string(name));
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return ignore;
}

namespace {

// The comment of a loaded line as written: from its ';' to the end.
std::string_view CommentOf(const RunState& state, int32_t line)
{
    // A diagnostic about the whole run has line -1, and so no comment.
    if (line < 0 || static_cast<size_t>(line) >= state.RawLines.size())
        return {};
    const std::string_view raw = state.RawLines[static_cast<size_t>(line)];
    size_t column = 0;
    for (const LineToken& token : state.RawLines.Tokens(static_cast<size_t>(line))) {
        if (token.KindOf() == TokenKind::Comment)
            return raw.substr(column);
        // The lengths add up to the comment's offset: after tokens of 5 and 2 characters it starts
        // at 7, counted from 0. This relies on the tokens covering the line without gaps.
        column += token.Length;
    }
    return {};
}

bool IgnoredOnItsLine(const RunState& state, const Diagnostic& diagnostic)
{
    const IgnoreComment ignore = ReadIgnoreComment(CommentOf(state, diagnostic.Line));
    return ignore.Present && (ignore.Classes.empty() || ignore.Classes.count(diagnostic.Class) != 0);
}

}  // namespace

void ApplyWarningPolicy(RunState& state, const WarningPolicy& policy)
{
    std::vector<Diagnostic>& diagnostics = state.Diagnostics;
    auto removed = std::remove_if(diagnostics.begin(), diagnostics.end(), [&](Diagnostic& diagnostic) {
        if (diagnostic.Class.empty())
            return false;  // the report's own errors
        const WarningClass* found = FindWarningClass(diagnostic.Class);
        // Removal is decided before the level, so it also takes classes that are errors by default
        // or named by -Werror=CLASS.
        if (policy.Disabled.count(diagnostic.Class) != 0 || IgnoredOnItsLine(state, diagnostic))
            return true;
        bool error = (found && found->ErrorByDefault) || policy.AllErrors || policy.Errors.count(diagnostic.Class) != 0;
        // -Wno-error=CLASS outweighs the default and -Werror, but not -Werror=CLASS: given both,
        // the warning stays an error, whichever came first.
        if (policy.NotErrors.count(diagnostic.Class) != 0 && policy.Errors.count(diagnostic.Class) == 0)
            error = false;
        // Tested once the level is settled, so -w drops only what is still a warning:
        // name-as-number survives -w alone, but goes when -Wno-error=name-as-number is given too.
        if (!error && policy.Silent)
            return true;
        diagnostic.Level = error ? Severity::Error : Severity::Warning;
        return false;
    });
    diagnostics.erase(removed, diagnostics.end());
}
