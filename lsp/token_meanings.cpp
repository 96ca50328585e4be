/*
 * Gives each token of a line its role by joining the token kinds of PlaceLine with what the
 * assembler's passes recorded. ReadMeanings walks the tokens of one line and settles labels, EQU
 * and STRUCT names and the statement word itself; tokens after that word go to OperandMeaning,
 * which asks the operand records first and the label table after them. FindOccurrences runs the
 * same reading over the loaded lines of a program and picks the tokens that stand for one name.
 * The order of the tests matters throughout, because one word can be a label, a condition or a
 * register.
 */
#include "token_meanings.h"

#include <algorithm>

#include "dialect.h"
#include "label_table.h"

namespace {

// Only these words can have a condition as first operand; after others a word such as C is left to
// the register test.
bool TakesCondition(std::string_view word)
{
    return word == "JP" || word == "JR" || word == "CALL" || word == "RET";
}

// The directives whose operand is a file name or a text, not an expression.
bool TakesText(std::string_view word)
{
    return word == "INCLUDE" || word == "INCBIN" || word == "TITLE" || word == "WRITEAS";
}

// Removes all trailing hashes, so "COUNT##" is looked up as COUNT.
std::string_view WithoutHashes(std::string_view name)
{
    while (!name.empty() && name.back() == '#')
        name.remove_suffix(1);
    return name;
}

// The expression pass 2 (else pass 1) evaluated whose term starts at a statement offset.
const OperandRecord* RecordAt(const Analysis& analysis, int lineIndex, uint32_t offset)
{
    for (const OperandRecord* record : analysis.OperandsOf(lineIndex))
        if (record->Located && record->Offset + record->Reading.TermStart == offset)
            return record;
    return nullptr;
}

// The name the label field of a line defines, as the table keeps it.
std::string LabelName(const Analysis& analysis, const SourceLine& line, const PlacedLine& placed, ColumnSpan span)
{
    // A loaded line has its label field in the run's own table, padded with blanks that must go
    // before the lookup. Other lines have a negative index and build the name from their tokens
    // instead.
    if (line.LineIndex >= 0) {
        std::string_view field = analysis.State->SourceLines.LabelField(static_cast<size_t>(line.LineIndex));
        while (!field.empty() && field.back() == ' ')
            field.remove_suffix(1);
        while (!field.empty() && field.front() == ' ')
            field.remove_prefix(1);
        return std::string(WithoutHashes(field));
    }
    std::string name;
    for (const PlacedToken& token : placed.Tokens)
        if (token.Column + 1 >= static_cast<uint32_t>(span.Column) &&
            token.Column < static_cast<uint32_t>(span.Column - 1 + span.Length))
            name += TokenText(line.Text, token);
    return std::string(WithoutHashes(name));
}

TokenMeaning OperandMeaning(const Analysis& analysis, const SourceLine& line, const PlacedLine& placed, size_t index,
                            bool firstOperand)
{
    const RunState& state = *analysis.State;
    const PlacedToken& token = placed.Tokens[index];
    TokenMeaning meaning;
    // Comes before all lookups, so that part of a file name spelled like a label or register is
    // not taken for one.
    if (TakesText(placed.WordText)) {
        meaning.Role = TokenRole::Text;
        return meaning;
    }
    const std::string text = TokenText(line.Text, token);
    const std::string_view name = WithoutHashes(text);
    // Null when the line was not loaded or when no located expression has a term starting at this
    // token; the tests below treat both alike.
    const OperandRecord* record = line.LineIndex >= 0 ? RecordAt(analysis, line.LineIndex, token.Offset) : nullptr;
    // The name comes from the label table and the length from the token, so the two can differ
    // where the source writes a name in another form.
    auto reference = [&](int entry) {
        meaning.Role = TokenRole::Reference;
        meaning.Entry = entry;
        meaning.Name = state.Labels.Names[entry];
        meaning.NameLength = static_cast<int>(name.size());
    };
    if (token.Kind() == TokenKind::Number) {
        meaning.Role = TokenRole::Number;
        return meaning;
    }
    // What the assembler found beats the spelling, so a label named like a register is still a
    // reference. Entries count from 1, and the bounds keep the index into Names valid.
    if (record && record->Reading.Form == ExpressionReading::TermForm::Label && record->Reading.LabelEntry > 0 &&
        record->Reading.LabelEntry <= state.Labels.Count) {
        reference(record->Reading.LabelEntry);
        return meaning;
    }
    // Must come before the register test: the C in JP C,LOOP is the carry condition, while the C
    // in LD A,C is a register.
    if (firstOperand && TakesCondition(placed.WordText) && IsCondition(text)) {
        meaning.Role = TokenRole::Condition;
        return meaning;
    }
    if (IsRegisterName(text)) {
        meaning.Role = TokenRole::Register;
        return meaning;
    }
    // A name that an expression read as a number (a forward reference in pass 1 too) keeps
    // the label it names, if any, for references and rename. A line that evaluated nothing
    // here (an ELSE branch, COND's operand, a line in error) reads it as the evaluator would.
    const int entry = FindLabel(state, name);
    if (!record && entry > 0) {
        reference(entry);
        return meaning;
    }
    // No expression was recorded and no label has this name, so the word stays without a role;
    // calling it a number would claim a reading that did not happen.
    if (!record && placed.WordText == "COND")
        return meaning;
    // Reached with a record whose term was no label, or with an unknown word the evaluator did not
    // see. If a label of that name exists, its entry is kept beside the role.
    meaning.Role = TokenRole::NameAsNumber;
    if (entry > 0) {
        meaning.Entry = entry;
        meaning.Name = state.Labels.Names[entry];
        meaning.NameLength = static_cast<int>(name.size());
    }
    return meaning;
}

}  // namespace

bool NamesSymbol(TokenRole role)
{
    // NameAsNumber is left out, although such a token may carry a Name and an Entry.
    return role == TokenRole::LabelDefinition || role == TokenRole::EquateDefinition ||
           role == TokenRole::StructureDefinition || role == TokenRole::Reference;
}

std::vector<TokenMeaning> ReadMeanings(const Analysis& analysis, const SourceLine& line, const PlacedLine& placed)
{
    // One entry for each token, with role None until a case below sets it; callers use one index
    // for both vectors.
    std::vector<TokenMeaning> meanings(placed.Tokens.size());
    const ColumnSpan label = LabelSpan(placed.Tokens);
    std::string labelName;
    const bool equate = placed.WordText == "EQU";
    int equateName = -1;
    // Searches back from the word EQU and takes the nearest name, so anything earlier on the line
    // is not mistaken for the defined one.
    if (equate)
        for (int i = placed.Word - 1; i >= 0 && equateName < 0; --i)
            if (placed.Tokens[i].Kind() == TokenKind::Name)
                equateName = i;
    bool structureNamed = false;
    bool commaSeen = false;
    for (size_t i = 0; i < placed.Tokens.size(); ++i) {
        const PlacedToken& token = placed.Tokens[i];
        TokenMeaning& meaning = meanings[i];
        switch (token.Kind()) {
        case TokenKind::Label:
            // A label column of 0 means the line has no label. The rest is the same 1-based
            // against 0-based test as in LabelName.
            if (label.Column > 0 && token.Column + 1 >= static_cast<uint32_t>(label.Column) &&
                token.Column < static_cast<uint32_t>(label.Column - 1 + label.Length)) {
                // Worked out once for the line: when several tokens write the label, each gets the
                // full name but its own length.
                if (labelName.empty())
                    labelName = LabelName(analysis, line, placed, label);
                meaning.Role = TokenRole::LabelDefinition;
                meaning.Name = labelName;
                meaning.Entry = FindLabel(*analysis.State, labelName);
                meaning.NameLength = static_cast<int>(WithoutHashes(TokenText(line.Text, token)).size());
            }
            break;
        case TokenKind::Mnemonic:
            // The tokenizer gives one kind to any statement word, so the word itself decides
            // between mnemonic and directive; one that is neither keeps role None.
            meaning.Role = IsMnemonic(placed.WordText) ? TokenRole::Mnemonic
                           : FindDirective(placed.WordText) ? TokenRole::Directive
                                                            : TokenRole::None;
            break;
        case TokenKind::Name:
        case TokenKind::Number:
            // Tested first because the EQU name stands before the statement word, where the
            // operand branch below does not look.
            if (static_cast<int>(i) == equateName) {
                meaning.Role = TokenRole::EquateDefinition;
                meaning.Name = TokenText(line.Text, token);
                meaning.Entry = FindLabel(*analysis.State, meaning.Name);
                meaning.NameLength = static_cast<int>(token.Length);
            } else if (placed.WordText == "STRUCT" && !structureNamed && token.Kind() == TokenKind::Name &&
                       static_cast<int>(i) > placed.Word) {
                structureNamed = true;
                meaning.Role = TokenRole::StructureDefinition;
                meaning.Name = TokenText(line.Text, token);
                meaning.NameLength = static_cast<int>(token.Length);
            } else if (static_cast<int>(i) > placed.Word && placed.Word >= 0) {
                // Until a comma is seen the token belongs to the first operand, the only place
                // where OperandMeaning accepts a condition.
                meaning = OperandMeaning(analysis, line, placed, i, !commaSeen);
            }
            break;
        case TokenKind::Text:
        case TokenKind::CharacterLiteral:
            meaning.Role = TokenRole::Text;
            break;
        case TokenKind::Operator:
            meaning.Role = TokenRole::Operator;
            break;
        case TokenKind::Comment:
            meaning.Role = TokenRole::Comment;
            break;
        case TokenKind::Comma:
            commaSeen = true;
            break;
        default:
            break;
        }
    }
    return meanings;
}

namespace {

// Whether text holds part, without regard to letter case (part is upper case).
bool HoldsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.empty())
        return true;
    const char first = part[0];
    const char lower = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    // Adding on the left avoids subtracting unsigned sizes, which would wrap round when part is
    // longer than text.
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (text[i] != first && text[i] != lower)
            continue;
        size_t k = 1;
        for (; k < part.size(); ++k) {
            char c = text[i + k];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != part[k])
                break;
        }
        if (k == part.size())
            return true;
    }
    return false;
}

}  // namespace

std::vector<Occurrence> FindOccurrences(const Analysis& analysis, const std::string& name, NameKind kind, bool locals)
{
    std::vector<Occurrence> found;
    const RunState& state = *analysis.State;
    // Only lines that hold the name's last part can write it.
    const size_t dot = name.find_last_of('.');
    // For MAIN.LOOP the part is LOOP, since a line may write the local label without its global
    // one. A name with no dot, or one that ends in a dot, is searched whole.
    const std::string_view part =
        dot == std::string::npos || dot + 1 == name.size() ? std::string_view(name) : std::string_view(name).substr(dot + 1);
    const std::string localPrefix = name + ".";
    for (int i = 0; i < state.SourceLineCount && static_cast<size_t>(i) < state.RawLines.size(); ++i) {
        const SourceLine line = analysis.Loaded(i);
        // A cheap test before the costly reading of tokens. It may let through lines that hold the
        // letters by chance; the comparison of names below decides.
        if (!HoldsIgnoringCase(line.Text, part))
            continue;
        const PlacedLine placed = PlaceLine(line);
        const std::vector<TokenMeaning> meanings = ReadMeanings(analysis, line, placed);
        for (size_t t = 0; t < meanings.size(); ++t) {
            const TokenMeaning& meaning = meanings[t];
            bool wanted = false;
            // Structures are compared by role as well as name, so a label spelled the same is not
            // reported, nor the reverse.
            if (kind == NameKind::Structure)
                wanted = meaning.Role == TokenRole::StructureDefinition && meaning.Name == name;
            else if (meaning.Role == TokenRole::LabelDefinition || meaning.Role == TokenRole::EquateDefinition ||
                     meaning.Role == TokenRole::Reference || meaning.Role == TokenRole::NameAsNumber)
                wanted = !meaning.Name.empty() &&
                         (meaning.Name == name || (locals && meaning.Role != TokenRole::LabelDefinition &&
                                                   meaning.Name.starts_with(localPrefix)));
            if (!wanted)
                continue;
            found.push_back({i, static_cast<int>(placed.Tokens[t].Column), meaning.NameLength, meaning.Role,
                             meaning.Name});
        }
    }
    return found;
}
