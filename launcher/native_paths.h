// The program's file name and paths held as bytes: what differs between POSIX and Windows.
#pragma once

#include <filesystem>
#include <string>

// The file name of the assembler program: "quillo", or "quillo.exe" on Windows.
std::string QuilloFileName();

// A path held as bytes (the command line, GetModuleFileNameA, a report) as std::filesystem
// takes it, and back. On Windows the bytes are in the system's ANSI code page, which
// std::filesystem would read as Latin-1 and write as UTF-8.
std::filesystem::path NativePath(const std::string& path);
std::string NarrowPath(const std::filesystem::path& path);
