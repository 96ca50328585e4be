/*
 * Answers the two steps of a rename: whether the token at a position can be renamed, and which
 * edits rename it throughout the analysis. Both start from TargetAt, which settles the name, its
 * kind and, for a local label, its global part. Rename then trims and completes the new name, has
 * WhyNoName check its form, looks for clashes with defined names, and only after that builds edits
 * from the occurrences. A failed check returns its reason before the first edit is made, so no
 * partial edit is returned.
 */
#include "rename.h"

#include <algorithm>

#include "dialect.h"
#include "hex_text.h"
#include "label_table.h"
#include "paths.h"

namespace {

// The longest label the label field keeps.
constexpr size_t MostNameLength = 40;

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

// Accepts upper case only, so ReadsAsNumber must be given text that has been through Upper.
bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A name made only of hexadecimal digits, with an "H" after them or a "$" or "#" before:
// wherever no label has it yet (pass 1 before its definition), the dialect reads a number.
bool ReadsAsNumber(std::string_view upper)
{
    // At most one mark is removed: "ADDH" leaves "ADD", which is all hexadecimal digits, while a
    // lone "H" keeps its letter and is no number.
    if (upper.size() > 1 && upper.back() == 'H')
        upper.remove_suffix(1);
    else if (!upper.empty() && (upper.front() == '$' || upper.front() == '#'))
        upper.remove_prefix(1);
    return !upper.empty() && std::all_of(upper.begin(), upper.end(), IsHexDigit);
}

// What is renamed: the name, its kind, and for a local label its global part.
struct RenameTarget {
    // The name in full; Rename compares it with an upper-case new name.
    std::string Name;
    NameKind Kind = NameKind::Label;
    // Above 0 for a label or an EQU name; not checked for a structure.
    int Entry = 0;
    bool Local = false;
    std::string Global;  // for a local label: the name up to its "."
};

std::optional<RenameTarget> TargetAt(const RequestContext& context)
{
    const TokenMeaning* meaning = context.MeaningHere();
    // A word that was read as a number still counts when its meaning carries an entry above 0.
    if (!meaning || meaning->Name.empty() ||
        !(NamesSymbol(meaning->Role) || (meaning->Role == TokenRole::NameAsNumber && meaning->Entry > 0)))
        return std::nullopt;
    RenameTarget target;
    target.Name = meaning->Name;
    target.Entry = meaning->Entry;
    // Structures return before the entry check and the search for a local part, which concern only
    // labels and EQU names.
    if (meaning->Role == TokenRole::StructureDefinition) {
        target.Kind = NameKind::Structure;
        return target;
    }
    if (target.Entry <= 0)
        return std::nullopt;
    target.Kind = context.Source->IsEquate(target.Entry) ? NameKind::Equate : NameKind::Label;
    // A local label: defined by a label field that begins with ".".
    for (const Definition* definition : context.Source->DefinitionsOf(target.Name)) {
        std::string_view written = context.Source->Loaded(definition->LineIndex).Text.substr(definition->Column);
        if (definition->Kind == NameKind::Label && written.starts_with(".")) {
            // The name in full is the global label's name and the local part as written.
            std::string_view local = written.substr(0, static_cast<size_t>(definition->Length));
            // A trailing "#" is not part of the stored name, so it must not count in the length
            // subtracted below.
            while (!local.empty() && local.back() == '#')
                local.remove_suffix(1);
            // For the name "MAIN.LOOP" (9 characters) defined as ".loop" (5), the first 4
            // characters, "MAIN", become Global. The size test keeps the unsigned subtraction from
            // wrapping.
            if (local.size() <= target.Name.size()) {
                target.Local = true;
                target.Global = target.Name.substr(0, target.Name.size() - local.size());
            }
        }
    }
    return target;
}

// Where a name is defined first, for the reason a new name is refused.
std::string DefinedAt(const Analysis& analysis, const std::string& name)
{
    // With no definition found the text is empty, and the refusal simply ends without a place.
    std::vector<const Definition*> definitions = analysis.DefinitionsOf(name);
    if (definitions.empty())
        return {};
    auto [file, line] = analysis.PlaceOf(definitions.front()->LineIndex);
    return " at " + BaseName(analysis.Files[file].Path) + ":" + std::to_string(line + 1);
}

}  // namespace

// Returns the first reason that applies. Rename passes a local label together with its global
// part, so ".FF" under MAIN is checked as "MAIN.FF", which is not made of hexadecimal digits
// alone.
std::string WhyNoName(const std::string& name, bool local)
{
    if (name.empty())
        return "a name cannot be empty";
    for (char c : name) {
        // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass
        // for a control character.
        if (std::string_view(" \t,()+-*/<>&|^~!=:;\"'").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 32)
            return "`" + name + "` cannot be a name: `" + std::string(1, c) + "` ends a name";
    }
    const char first = name.front();
    if ((first >= '0' && first <= '9') || first == '$' || first == '%' || first == '#')
        return "`" + name + "` begins like a number, and the dialect reads it as one";
    if (name.back() == '#')
        return "`" + name + "` ends with \"#\", which a label drops";
    if (!local && first == '.')
        return "`" + name + "` begins with \".\", which makes a local label";
    const std::string upper = Upper(name);
    if (ReadsAsNumber(upper))
        return "`" + name + "` is made of hexadecimal digits: wherever the label is not defined yet, the dialect "
               "reads it as a number";
    if (IsRegisterName(upper))
        return "`" + name + "` is a register";
    if (IsCondition(upper))
        return "`" + name + "` is a condition";
    return {};
}

PrepareAnswer PrepareRename(const RequestContext& context)
{
    PrepareAnswer answer;
    std::optional<RenameTarget> target = TargetAt(context);
    if (!target)
        return answer;
    // TargetAt returns a target only when there is a meaning here, which implies a token index of
    // 0 or more, so neither pointer is null.
    const PlacedToken& token = *context.TokenHere();
    const int length = context.MeaningHere()->NameLength;
    // The range covers the name's own length, not the token's, and the placeholder is the text as
    // written in the source.
    answer.Prepared = protocol::PrepareRename{context.RangeOnLine(static_cast<int>(token.Column), length),
                                              std::string(context.Line.Text.substr(token.Column, length))};
    return answer;
}

RenameAnswer Rename(const RequestContext& context, const std::string& written)
{
    RenameAnswer answer;
    std::optional<RenameTarget> target = TargetAt(context);
    if (!target) {
        answer.Refusal = "there is no label, EQU name or structure here to rename";
        return answer;
    }
    const Analysis& analysis = *context.Source;
    const RunState& state = *analysis.State;
    std::string newName = written;
    // Blanks around the name go first, because WhyNoName refuses a space or tab anywhere in it.
    while (!newName.empty() && (newName.back() == ' ' || newName.back() == '\t'))
        newName.pop_back();
    while (!newName.empty() && (newName.front() == ' ' || newName.front() == '\t'))
        newName.erase(newName.begin());

    // A local label is written from its "." or in full; it stays under its global label.
    std::string localPart;
    if (target->Local) {
        // For MAIN.LOOP, the inputs "main.next", ".next" and "next" all give the local part
        // ".next". "OTHER.NEXT" is refused, and so is an empty name.
        if (Upper(newName).starts_with(target->Global + ".") && !target->Global.empty())
            localPart = newName.substr(target->Global.size());
        else if (newName.starts_with("."))
            localPart = newName;
        else if (newName.find('.') == std::string::npos && !newName.empty())
            localPart = "." + newName;
        else {
            answer.Refusal = "`" + newName + "`: a local label stays under its global label " + target->Global;
            return answer;
        }
    }
    const std::string checked = target->Local ? localPart : newName;
    if (std::string why = WhyNoName(target->Local ? target->Global + localPart : checked, target->Local); !why.empty()) {
        answer.Refusal = why;
        return answer;
    }
    const std::string newFull = Upper(target->Local ? target->Global + localPart : newName);
    // This comes before the search for clashes, which would find the label itself. A name that
    // differs only in letter case also ends here, with neither edits nor a refusal.
    if (newFull == target->Name)
        return answer;
    // The limit counts the global part too: under MAIN, a local part may have 36 characters
    // including its ".".
    if (newFull.size() > MostNameLength) {
        answer.Refusal = "`" + newFull + "` is longer than the " + std::to_string(MostNameLength) +
                         " characters that a label keeps";
        return answer;
    }
    // Taken: by another label or EQU name, or for a structure by another structure; a
    // global label takes its local labels along, whose new names must be free too.
    auto taken = [&](const std::string& name) {
        if (target->Kind == NameKind::Structure) {
            // Structure entries are counted from 1, so the loop includes Count itself.
            for (int i = 1; i <= state.StructureTable.Count; ++i)
                if (state.StructureTable.Entries[i] == name)
                    return true;
            return false;
        }
        return FindLabel(state, name) > 0;
    };
    // The last argument is true only for a global label; it asks for the names under that label as
    // well, which is why occurrences with other names can come back.
    std::vector<Occurrence> occurrences =
        FindOccurrences(analysis, target->Name, target->Kind, target->Kind == NameKind::Label && !target->Local);
    std::vector<std::string> names = {newFull};
    // When MAIN becomes START, an occurrence named MAIN.LOOP adds START.LOOP to the names that
    // must be free.
    for (const Occurrence& occurrence : occurrences)
        if (occurrence.Name != target->Name)
            names.push_back(newFull + occurrence.Name.substr(target->Name.size()));
    for (const std::string& name : names) {
        if (taken(name)) {
            answer.Refusal = "`" + name + "` is taken: it is defined" + DefinedAt(analysis, name);
            return answer;
        }
    }

    for (const Occurrence& occurrence : occurrences) {
        const SourceLine line = analysis.Loaded(occurrence.LineIndex);
        const std::string_view was = line.Text.substr(occurrence.Column, occurrence.Length);
        std::string replacement;
        int replaced = occurrence.Length;
        if (occurrence.Name != target->Name) {
            replacement = newName;  // GLOBAL.LOCAL of the renamed global: its global part
            // With MAIN renamed, only the first 4 bytes of "main.loop" are replaced, and the local
            // part stays as written.
            replaced = static_cast<int>(target->Name.size());
        } else if (was.starts_with(".")) {
            // A reference written in short form stays short.
            replacement = localPart;
        } else if (target->Local) {
            // A reference written in full keeps its global part in the letter case used there:
            // "Main.loop" becomes "Main.next".
            replacement = std::string(was.substr(0, target->Global.size())) + localPart;
        } else {
            replacement = newName;
        }
        // Each range refers to the text before the rename, as the protocol expects, so edits on
        // one line need no adjusting for each other.
        auto [file, number] = analysis.PlaceOf(occurrence.LineIndex);
        answer.Edit.Changes[context.UriOfFile(file)].push_back(
            {BytesRange(line.Text, number, occurrence.Column, replaced), replacement});
    }
    return answer;
}
