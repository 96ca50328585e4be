/*
 * Converts paths between bytes in the ANSI code page and the wide characters Windows paths hold,
 * measuring each result with a first call and filling it with a second.
 */
#include "native_paths.h"

#include <windows.h>

std::string QuilloFileName()
{
    return "quillo.exe";
}

std::filesystem::path NativePath(const std::string& path)
{
    int size = static_cast<int>(path.size());
    // A null buffer makes the call return only the length needed; with the byte count given
    // explicitly, no terminator is included.
    int length = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), length);
    return wide;
}

std::string NarrowPath(const std::filesystem::path& path)
{
    // A character that the code page lacks becomes "?", as in every ANSI call.
    const std::wstring& wide = path.native();
    int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}
