/*
 * Computes the semantic tokens of a whole document and, on request, only the difference from the
 * last answer. SemanticTokenData goes through the lines, reads the meaning of each placed token,
 * lets Classify choose type and modifiers, and writes five numbers per shown token, with positions
 * relative to the one before. SemanticTokenResults keeps the latest id and data for each URI in
 * last_: Full replaces them, and Delta compares new data with them before storing it. Delta
 * answers in full when the editor's previous id is not the stored one.
 */
#include "semantic_tokens.h"

#include <algorithm>

#include "text_positions.h"

namespace {

using protocol::TokenType;

// The default is a token that is not shown, which Classify returns for roles it has no type for.
struct TypeAndModifiers {
    bool Shown = false;
    TokenType Type = TokenType::Label;
    uint32_t Modifiers = 0;
};

TypeAndModifiers Classify(const Analysis& analysis, const TokenMeaning& meaning, std::string_view written)
{
    auto shown = [](TokenType type, uint32_t modifiers = 0) { return TypeAndModifiers{true, type, modifiers}; };
    switch (meaning.Role) {
    case TokenRole::LabelDefinition:
        // Modifiers are bits to be combined: a label written with a leading "." gets Declaration
        // and Local, 1 | 4 = 5. The written text decides, not the name in the meaning.
        return shown(TokenType::Label,
                     protocol::Declaration | (written.starts_with(".") ? uint32_t{protocol::Local} : 0u));
    case TokenRole::EquateDefinition:
        return shown(TokenType::Variable, protocol::Declaration | protocol::Readonly);
    case TokenRole::StructureDefinition:
        return shown(TokenType::Struct, protocol::Declaration);
    case TokenRole::Reference:
        if (analysis.IsEquate(meaning.Entry))
            return shown(TokenType::Variable, protocol::Readonly);
        // The search starts at the second character, so a "." at the very front does not count;
        // MAIN.LOOP is local, MAIN is not.
        return shown(TokenType::Label, meaning.Name.find('.', 1) != std::string::npos ? uint32_t{protocol::Local} : 0u);
    case TokenRole::NameAsNumber:
        return shown(TokenType::NameAsNumber);
    case TokenRole::Number:
        return shown(TokenType::Number);
    case TokenRole::Register:
        return shown(TokenType::Register);
    case TokenRole::Condition:
        return shown(TokenType::Condition);
    case TokenRole::Mnemonic:
        return shown(TokenType::Keyword);
    case TokenRole::Directive:
        return shown(TokenType::Macro);
    case TokenRole::Text:
        return shown(TokenType::String);
    case TokenRole::Operator:
        return shown(TokenType::Operator);
    case TokenRole::Comment:
        return shown(TokenType::Comment);
    default:
        return {};
    }
}

bool IsAscii(std::string_view text)
{
    // Without the cast, a signed char of 0x80 or more would be negative and pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::vector<uint32_t> SemanticTokenData(const RequestContext& context)
{
    std::vector<uint32_t> data;
    if (context.File < 0)
        return data;
    const Analysis& analysis = *context.Source;
    const int lines = analysis.Files[context.File].LineCount();
    int lastLine = 0, lastStart = 0;
    for (int number = 0; number < lines; ++number) {
        const SourceLine line = analysis.LineAt(context.File, number);
        // Skipped lines leave lastLine alone, so the next shown token's line difference spans the
        // gap.
        if (!line.Found || line.Tokens.empty())
            continue;
        const PlacedLine placed = PlaceLine(line);
        const std::vector<TokenMeaning> meanings = ReadMeanings(analysis, line, placed);
        // In ASCII text byte columns equal UTF-16 columns, which saves two conversions per token
        // below.
        const bool ascii = IsAscii(line.Text);
        for (size_t i = 0; i < meanings.size(); ++i) {
            const PlacedToken& token = placed.Tokens[i];
            const TypeAndModifiers kind =
                Classify(analysis, meanings[i], line.Text.substr(token.Column, token.Length));
            if (!kind.Shown)
                continue;
            const int start = ascii ? static_cast<int>(token.Column) : Utf16Column(line.Text, static_cast<int>(token.Column));
            const int end = ascii ? static_cast<int>(token.Column + token.Length)
                                  : Utf16Column(line.Text, static_cast<int>(token.Column + token.Length));
            data.push_back(static_cast<uint32_t>(number - lastLine));
            data.push_back(static_cast<uint32_t>(number == lastLine ? start - lastStart : start));
            data.push_back(static_cast<uint32_t>(end - start));
            data.push_back(static_cast<uint32_t>(kind.Type));
            data.push_back(kind.Modifiers);
            // Only shown tokens move these on, because the editor measures from the last token it
            // received.
            lastLine = number;
            lastStart = start;
        }
    }
    return data;
}

protocol::SemanticTokens SemanticTokenResults::Full(const RequestContext& context)
{
    // The entry is created on first use and overwritten later, so only the latest result of a
    // document can be the base of a delta.
    Result& result = last_[context.Uri];
    // One counter serves all documents and both kinds of answer, so a new result does not reuse an
    // older one's id.
    result.Id = std::to_string(++made_);
    result.Data = SemanticTokenData(context);
    return {result.Id, result.Data};
}

std::variant<protocol::SemanticTokens, protocol::SemanticTokensDelta> SemanticTokenResults::Delta(
    const RequestContext& context, const std::string& previousResultId)
{
    auto known = last_.find(context.Uri);
    if (known == last_.end() || known->second.Id != previousResultId)
        return Full(context);
    std::vector<uint32_t> data = SemanticTokenData(context);
    const std::vector<uint32_t>& previous = known->second.Data;
    // One edit: what lies between the numbers both begin with and those both end with.
    size_t same = 0;
    while (same < previous.size() && same < data.size() && previous[same] == data[same])
        ++same;
    size_t sameEnd = 0;
    // The bounds leave out the common beginning, so the two parts cannot overlap. From {1, 1} to
    // {1, 1, 1}, same is 2 and sameEnd stays 0: one number is inserted at 2 and none deleted.
    while (sameEnd < previous.size() - same && sameEnd < data.size() - same &&
           previous[previous.size() - 1 - sameEnd] == data[data.size() - 1 - sameEnd])
        ++sameEnd;
    protocol::SemanticTokensDelta delta;
    delta.ResultId = std::to_string(++made_);
    // Offsets count single numbers, not tokens of five. Equal data gives no edit, but still a new
    // id.
    if (same != previous.size() || same != data.size())
        delta.Edits.push_back({static_cast<uint32_t>(same), static_cast<uint32_t>(previous.size() - same - sameEnd),
                               std::vector<uint32_t>(data.begin() + static_cast<std::ptrdiff_t>(same),
                                                     data.end() - static_cast<std::ptrdiff_t>(sameEnd))});
    // This must come last: previous refers to the stored data, which the assignment replaces.
    known->second = {delta.ResultId, std::move(data)};
    return delta;
}
