/*
 * Cuts path text in two: FolderLength finds the cut and BaseName and FolderPart take its two
 * sides, which joined give the path back.
 */
#include "paths.h"

namespace {

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Number of leading characters that belong to the folder part.
size_t FolderLength(std::string_view path)
{
    size_t separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos)
        return separator + 1;
    // Reached only without a separator: "C:prog.asm" is cut after 2 characters.
    if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]))
        return 2;
    return 0;
}

}  // namespace

std::string BaseName(std::string_view path)
{
    return std::string(path.substr(FolderLength(path)));
}

std::string FolderPart(std::string_view path)
{
    return std::string(path.substr(0, FolderLength(path)));
}

std::string ReplaceExtension(std::string_view path, std::string_view extension)
{
    size_t dot = path.rfind('.');
    // A dot inside a folder name is no extension: "v1.2/main" with ".lst" gives "v1.2/main.lst".
    if (dot != std::string_view::npos && path.find_first_of("\\/", dot) == std::string_view::npos)
        path = path.substr(0, dot);
    return std::string(path).append(extension);
}
