#include "data_directives.h"

std::string TrimSpaces(std::string_view text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

namespace {

std::string_view DropLeading(std::string_view text, char c)
{
    while (!text.empty() && text.front() == c)
        text.remove_prefix(1);
    return text;
}

std::string_view DropTrailing(std::string_view text, char c)
{
    while (!text.empty() && text.back() == c)
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string StripQuotes(std::string_view text)
{
    std::string trimmed = TrimSpaces(text);
    std::string_view rest = trimmed;
    rest = DropLeading(rest, '\'');
    rest = DropLeading(rest, '"');
    rest = DropTrailing(rest, '"');
    rest = DropTrailing(rest, '\'');
    return std::string(rest);
}

std::string StripDoubleQuotes(std::string_view text)
{
    return std::string(DropTrailing(DropLeading(text, '"'), '"'));
}

// Placeholders until the data directives land.
void AssembleDefm(RunState&, std::string_view) {}
void AssembleDefs(RunState&, std::string_view) {}
void AssembleDefb(RunState&, std::string_view) {}
void AssembleDefw(RunState&, std::string_view) {}
void AssembleAdd16(RunState&, std::string_view) {}
void AssembleIncbin(RunState&, std::string_view) {}
void SetPadSize(RunState&, std::string_view) {}
void SetOutputExtension(RunState&, std::string_view) {}
