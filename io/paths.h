// Path text: the base name, the folder part and the extension, as the sources write them
// ("\" or "/" between folders, an optional drive prefix such as "C:"). Nothing here
// touches the file system.
#pragma once

#include <string>
#include <string_view>

// The part after the last "\" or "/" (or after a drive prefix such as "C:").
std::string BaseName(std::string_view path);

// What the base name leaves in front of it, as written.
std::string FolderPart(std::string_view path);

// path without its extension (the last "." not followed by a separator) + extension.
std::string ReplaceExtension(std::string_view path, std::string_view extension);
