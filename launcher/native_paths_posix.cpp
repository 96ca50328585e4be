/*
 * Passes path bytes through unchanged, since POSIX paths are byte strings already.
 */
#include "native_paths.h"

std::string QuilloFileName()
{
    return "quillo";
}

std::filesystem::path NativePath(const std::string& path)
{
    return path;
}

std::string NarrowPath(const std::filesystem::path& path)
{
    return path.string();
}
