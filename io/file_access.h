// The few file operations of the assembler, in one place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum class FileStatus {
    Ok,
    Missing,     // nothing exists at the path
    NotAFile,    // a folder, a device, a pipe...
    Unreadable,  // a regular file that could not be opened or read
};

struct FileContents {
    FileStatus Status = FileStatus::Missing;
    std::string Bytes;
    uint64_t Size = 0;  // bytes in the whole file, also when a limit kept Bytes shorter
};

// The path under which a file named in a source is found. Sources are written on
// a system where "\\" separates folders and names ignore letter case: on POSIX, a
// path that does not exist as written is looked for with "\\" taken as a separator
// and each component matched without regard to case. An exact match always wins;
// a path found neither way is returned as written.
std::string ResolveSourcePath(const std::string& path);

// Reads a regular file from its start (looked up as ResolveSourcePath does); never
// opens anything else. The reading stops where the rest could never be used: after
// byteLimit bytes, or one byte after the lineLimit-th line end (LF or NUL), that byte
// showing that more follows. Size counts the whole file all the same (for a pseudo-file
// that claims no size, only what was read).
FileContents ReadFileStart(const std::string& path, uint64_t byteLimit, int64_t lineLimit);

// The whole file, for the tools that show a source (no limit).
FileContents ReadWholeFile(const std::string& path);

// A regular file read in blocks, for sources that need not be held whole in memory.
// OpenBlockFile reads the file through once before it hands it over, so that a file
// is either readable or reported Unreadable; that first reading stops after lineLimit
// line ends (LF or NUL), all that a run can use. A file held in memory is read from
// its bytes instead of a handle.
struct BlockFile {
    FileStatus Status = FileStatus::Missing;
    std::FILE* Handle = nullptr;  // open, at the file's beginning, while Status is Ok
    std::shared_ptr<const std::string> Memory;  // the bytes of a file held in memory
    size_t MemoryPosition = 0;                  // next byte of Memory to read
    size_t Size = 0;              // bytes met by the first reading
    size_t LineFeeds = 0;         // line feeds among them

    BlockFile() = default;
    BlockFile(BlockFile&& other) noexcept;
    BlockFile& operator=(BlockFile&& other) noexcept;
    ~BlockFile();
};

BlockFile OpenBlockFile(const std::string& path, int64_t lineLimit);

// Reads up to capacity bytes into buffer; returns the number read, 0 at the end.
size_t ReadBlock(BlockFile& file, char* buffer, size_t capacity);

// Takes a file's bytes piece by piece, as they are made.
using ByteSink = std::function<void(std::string_view)>;
// Makes a file's bytes, handing them to the sink it is given.
using ByteProducer = std::function<void(const ByteSink&)>;

// Writes bytes to a temporary file beside path and renames it over path, so that
// a failed write never leaves a truncated file in place of the previous one. The
// folder part of path is looked up as ResolveSourcePath does; the name is kept.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);
// The same with the bytes that produce makes, written as they come: a large file is
// never held whole.
bool WriteFileReplacing(const std::string& path, const ByteProducer& produce);

// Milliseconds of a monotonic clock.
int64_t MillisecondClock();

// Whether two names are the same letter for letter, A to Z matching a to z, as names on a
// Windows disk are.
bool EqualIgnoringCase(std::string_view a, std::string_view b);
