/*
 * Answers go to definition and find references from the token under the cursor. Both take its
 * meaning from the request context, look its name up in the analysed source and turn each hit into
 * a location through the context. INCLUDE and INCBIN lines take a path of their own, which leads
 * to a file instead of a name. An empty list is the answer when there is no token, name or file.
 */
#include "navigation.h"

#include <filesystem>
#include <system_error>

#include "data_directives.h"
#include "text_positions.h"

namespace {

bool FileExists(const std::string& path)
{
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// The file an INCLUDE or INCBIN line reads, when there is one.
std::string FileOfLine(const RequestContext& context)
{
    const RunState& state = *context.Source->State;
    if (context.Line.IncludedFile >= 0)
        return context.Source->Files[context.Line.IncludedFile].Path;
    // An INCBIN operand is still source text here: its quotes are removed and the name is resolved
    // by the file system of the run.
    if (context.Placed.WordText == "INCBIN")
        return PathKey(state.Files->ResolveSourcePath(
            StripQuotes(StatementTextOf(context.Line, context.Placed, OperandsAfterWord(context.Placed)))));
    // An INCLUDE without a file index may have been passed over; the record is matched by its
    // line.
    for (const IncludePassedOver& passed : state.IncludesPassedOver)
        if (passed.Line == context.Line.LineIndex)
            return passed.Path;
    return {};
}

bool IsDeclaration(TokenRole role)
{
    return role == TokenRole::LabelDefinition || role == TokenRole::EquateDefinition ||
           role == TokenRole::StructureDefinition;
}

}  // namespace

std::vector<protocol::Location> Definitions(const RequestContext& context)
{
    std::vector<protocol::Location> locations;
    const TokenMeaning* meaning = context.MeaningHere();
    if (!meaning)
        return locations;
    const std::string& word = context.Placed.WordText;
    if ((word == "INCLUDE" || word == "INCBIN") && meaning->Role == TokenRole::Text) {
        std::string file = FileOfLine(context);
        if (!file.empty() && FileExists(file))
            locations.push_back({context.Files->UriOf(file), {}});
        return locations;
    }
    if (meaning->Name.empty())
        return locations;
    // Structures and other names are kept apart: on a structure's name only structures match,
    // elsewhere everything but structures, even where the spelling is the same.
    const bool structure = meaning->Role == TokenRole::StructureDefinition;
    for (const Definition* definition : context.Source->DefinitionsOf(meaning->Name))
        if ((definition->Kind == NameKind::Structure) == structure)
            locations.push_back(context.LocationOf(definition->LineIndex, definition->Column, definition->Length));
    return locations;
}

std::vector<protocol::Location> References(const RequestContext& context, bool includeDeclarations)
{
    std::vector<protocol::Location> locations;
    const TokenMeaning* meaning = context.MeaningHere();
    if (!meaning || meaning->Name.empty())
        return locations;
    // The same split as in Definitions, here handed to the search as a kind.
    const NameKind kind = meaning->Role == TokenRole::StructureDefinition ? NameKind::Structure : NameKind::Label;
    for (const Occurrence& occurrence : FindOccurrences(*context.Source, meaning->Name, kind))
        if (includeDeclarations || !IsDeclaration(occurrence.Role))
            locations.push_back(context.LocationOf(occurrence.LineIndex, occurrence.Column, occurrence.Length));
    return locations;
}
