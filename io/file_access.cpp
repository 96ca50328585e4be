#include "file_access.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// On Windows a path's bytes are in the system's ANSI code page, as the command line gives them
// and as fopen takes them. The ANSI calls read them alike; std::filesystem would take them for
// Latin-1 and miss a folder named with "€" or "Œ".
// Missing, NotAFile, Unreadable, or Ok for a disk file that can be opened for reading.
FileStatus StatusOf(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileStatus::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileStatus::NotAFile;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileStatus::Unreadable;
    // CON, NUL or COM1 open as well; reading a device could wait for ever.
    bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk ? FileStatus::Ok : FileStatus::NotAFile;
}
#else
bool ExistsAsWritten(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

FileStatus StatusOf(const std::string& path)
{
    std::error_code error;
    fs::file_status status = fs::status(fs::path(path), error);
    if (error || !fs::exists(status))
        return FileStatus::Missing;
    // Opening a pipe or a device could block or never end: only regular files are read.
    return fs::is_regular_file(status) ? FileStatus::Ok : FileStatus::NotAFile;
}
#endif

char LowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

#ifndef _WIN32

// The entry of folder named component: itself when it exists, else the first entry,
// in name order, that differs from it only in letter case; empty when none.
std::string FindComponent(const fs::path& folder, const std::string& component)
{
    std::error_code error;
    if (component == "." || component == ".." || fs::exists(folder / component, error))
        return component;
    std::string found;
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (EqualIgnoringCase(name, component) && (found.empty() || name < found))
            found = name;
    }
    return found;
}
#endif

// Renames from over an existing file at to, in one step.
bool ReplaceFile(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    std::error_code error;
    fs::rename(fs::path(from), fs::path(to), error);
    return !error;
#endif
}

// Outputs go beside the source, and their folder part is written as the source's path was:
// on POSIX it is looked up as ResolveSourcePath does. The file name stays as written, since
// the file need not exist yet.
std::string ResolveOutputPath(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos || ExistsAsWritten(path.substr(0, separator + 1)))
        return path;
    std::string folder = ResolveSourcePath(path.substr(0, separator));
    if (!ExistsAsWritten(folder))
        return path;
    return folder + "/" + path.substr(separator + 1);
#endif
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerCase(a[i]) != LowerCase(b[i]))
            return false;
    return true;
}

std::string ResolveSourcePath(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    if (path.empty() || ExistsAsWritten(path))
        return path;
    fs::path resolved = path[0] == '/' || path[0] == '\\' ? fs::path("/") : fs::path();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        std::string found = FindComponent(resolved, component);
        if (found.empty())
            return path;
        resolved /= found;
    }
    return resolved.string();
#endif
}

namespace {

// Opens a file for reading only when it is a regular file. On POSIX it is opened without
// waiting, so that a pseudo-file with nothing to give fails instead of blocking, and looked
// at again once open, in case something else has taken its place since it was checked.
std::FILE* OpenRegularFile(const std::string& path)
{
#ifdef _WIN32
    return std::fopen(path.c_str(), "rb");
#else
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat info;
    std::FILE* file = nullptr;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
        file = fdopen(descriptor, "rb");
    if (!file)
        close(descriptor);
    return file;
#endif
}

}  // namespace

FileContents ReadFileStart(const std::string& writtenPath, uint64_t byteLimit, int64_t lineLimit)
{
    FileContents contents;
    const std::string path = ResolveSourcePath(writtenPath);
    contents.Status = StatusOf(path);
    if (contents.Status != FileStatus::Ok)
        return contents;
    std::error_code error;
    uint64_t fileSize = fs::file_size(fs::path(path), error);
    if (error)
        fileSize = 0;
    std::FILE* file = OpenRegularFile(path);
    if (!file) {
        contents.Status = FileStatus::Unreadable;
        return contents;
    }
    char buffer[65536];
    uint64_t keep = byteLimit;  // lowered once the line limit is met
    int64_t lineEnds = 0;
    while (contents.Bytes.size() < keep) {
        const uint64_t before = contents.Bytes.size();
        size_t wanted = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, keep - before));
        size_t got = std::fread(buffer, 1, wanted, file);
        if (got == 0)
            break;
        for (size_t i = 0; i < got && lineEnds < lineLimit; ++i)
            if ((buffer[i] == '\n' || buffer[i] == '\0') && ++lineEnds == lineLimit)
                keep = std::min<uint64_t>(keep, before + i + 2);
        contents.Bytes.append(buffer, static_cast<size_t>(std::min<uint64_t>(got, keep - before)));
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    contents.Status = failed ? FileStatus::Unreadable : FileStatus::Ok;
    if (failed)
        contents.Bytes.clear();
    // Cut short by a limit, the file is as long as it says; read to its end, as long as it was.
    bool cut = contents.Bytes.size() >= keep;
    contents.Size = cut ? std::max<uint64_t>(fileSize, contents.Bytes.size()) : contents.Bytes.size();
    return contents;
}

BlockFile::BlockFile(BlockFile&& other) noexcept
    : Status(other.Status),
      Handle(other.Handle),
      Memory(std::move(other.Memory)),
      MemoryPosition(other.MemoryPosition),
      Size(other.Size),
      LineFeeds(other.LineFeeds)
{
    other.Handle = nullptr;
}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept
{
    if (this != &other) {
        if (Handle)
            std::fclose(Handle);
        Status = other.Status;
        Handle = other.Handle;
        Memory = std::move(other.Memory);
        MemoryPosition = other.MemoryPosition;
        Size = other.Size;
        LineFeeds = other.LineFeeds;
        other.Handle = nullptr;
    }
    return *this;
}

BlockFile::~BlockFile()
{
    if (Handle)
        std::fclose(Handle);
}

namespace {

// A byte found on every line, the line feed: every byte is compared, sixteen at a time into
// counters of one byte, which take at most 255 hits each before they are added up. A search
// call a line would cost more than the compares.
size_t CountFrequentByte(const char* bytes, size_t count, char wanted)
{
    constexpr size_t Lanes = 16;
    constexpr size_t StretchBytes = 255 * Lanes;
    size_t found = 0;
    size_t i = 0;
    while (count - i >= Lanes) {
        const size_t stop = i + std::min(StretchBytes, (count - i) / Lanes * Lanes);
        uint8_t lanes[Lanes] = {};
        for (; i < stop; i += Lanes)
            for (size_t lane = 0; lane < Lanes; ++lane)
                lanes[lane] += bytes[i + lane] == wanted;
        for (uint8_t lane : lanes)
            found += lane;
    }
    for (; i < count; ++i)
        found += bytes[i] == wanted;
    return found;
}

// A rare byte, NUL: memchr leaps over the bytes between two hits.
size_t CountByte(const char* bytes, size_t count, char wanted)
{
    size_t found = 0;
    const char* end = bytes + count;
    for (const char* at = bytes; at < end; ++at, ++found) {
        at = static_cast<const char*>(std::memchr(at, wanted, static_cast<size_t>(end - at)));
        if (!at)
            break;
    }
    return found;
}

}  // namespace

BlockFile OpenBlockFile(const std::string& writtenPath, int64_t lineLimit)
{
    BlockFile file;
    const std::string path = ResolveSourcePath(writtenPath);
    file.Status = StatusOf(path);
    if (file.Status != FileStatus::Ok)
        return file;
    file.Handle = OpenRegularFile(path);
    if (!file.Handle) {
        file.Status = FileStatus::Unreadable;
        return file;
    }
    // The first reading stops once the file holds more lines than a run can use: a
    // pseudo-file may never end.
    char buffer[65536];
    size_t got;
    int64_t lineEnds = 0;
    while (lineEnds <= lineLimit && (got = std::fread(buffer, 1, sizeof buffer, file.Handle)) > 0) {
        file.Size += got;
        const size_t lineFeeds = CountFrequentByte(buffer, got, '\n');
        file.LineFeeds += lineFeeds;
        lineEnds += static_cast<int64_t>(lineFeeds + CountByte(buffer, got, '\0'));
    }
    if (std::ferror(file.Handle) || std::fseek(file.Handle, 0, SEEK_SET) != 0) {
        std::fclose(file.Handle);
        file.Handle = nullptr;
        file.Status = FileStatus::Unreadable;
        return file;
    }
    file.Status = FileStatus::Ok;
    return file;
}

size_t ReadBlock(BlockFile& file, char* buffer, size_t capacity)
{
    if (file.Memory) {
        size_t count = std::min(capacity, file.Memory->size() - file.MemoryPosition);
        std::memcpy(buffer, file.Memory->data() + file.MemoryPosition, count);
        file.MemoryPosition += count;
        return count;
    }
    if (!file.Handle)
        return 0;
    // A failure now, after the whole file has been read once, can only end the file early.
    return std::fread(buffer, 1, capacity, file.Handle);
}

namespace {

// The writeback of a large file begun on a second thread as its pieces are written, a step
// at a time, while the rest is made. On Linux's ext4 the rename that replaces a file would
// otherwise place all its blocks itself, after the last write; the file is still renamed
// only once it is whole and closed.
class EarlyWriteback {
public:
    static constexpr size_t Step = size_t{512} << 10;

    explicit EarlyWriteback(std::FILE* file) : file_(file) {}
    EarlyWriteback(const EarlyWriteback&) = delete;
    EarlyWriteback& operator=(const EarlyWriteback&) = delete;
    ~EarlyWriteback() { Finish(); }

    void Written(size_t bytes)
    {
        const size_t total = total_.load(std::memory_order_relaxed) + bytes;
        total_.store(total, std::memory_order_release);
        if (!tried_ && total >= Step) {
            tried_ = true;
            running_ = CanStartWriteback() && task_.StartOnThread([this] { Run(); });
        }
    }

    // Every byte written has been handed to the system's writeback.
    void Finish()
    {
        if (!running_)
            return;
        done_.store(true, std::memory_order_release);
        task_.Join();
        running_ = false;
    }

private:
    void Run()
    {
        uint64_t started = 0;
        for (unsigned round = 0;; ++round) {
            const bool done = done_.load(std::memory_order_acquire);
            const size_t total = total_.load(std::memory_order_acquire);
            if (total >= started + Step || (done && total > started)) {
                if (!StartWriteback(file_, started, total - started))
                    return;
                started = total;
                round = 0;
            } else if (done) {
                return;
            } else {
                WaitBriefly(round);
            }
        }
    }

    std::FILE* file_;
    std::atomic<size_t> total_{0};
    std::atomic<bool> done_{false};
    bool tried_ = false;
    bool running_ = false;
    SideTask task_;
};

}  // namespace

bool WriteFileReplacing(const std::string& path, std::string_view bytes)
{
    return WriteFileReplacing(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

bool WriteFileReplacing(const std::string& writtenPath, const ByteProducer& produce)
{
    const std::string path = ResolveOutputPath(writtenPath);
    std::string temporary = path + ".tmp~";
    // What an earlier run left under the temporary name goes first, and the file is made anew:
    // never written through a link that points at some other file.
    std::error_code error;
    fs::remove(fs::path(temporary), error);
#ifdef _WIN32
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
#else
    std::FILE* file = std::fopen(temporary.c_str(), "wbx");
#endif
    if (!file)
        return false;
    // The pieces are large: each goes to the system in one write, so that what was written
    // is what the system holds.
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool written = true;
    EarlyWriteback writeback(file);
    produce([file, &written, &writeback](std::string_view piece) {
        written = written && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
        writeback.Written(piece.size());
    });
    writeback.Finish();
    written = (std::fclose(file) == 0) && written;
    if (written && ReplaceFile(temporary, path))
        return true;
    std::remove(temporary.c_str());
    return false;
}

FileContents ReadWholeFile(const std::string& path)
{
    return ReadFileStart(path, UINT64_MAX, INT64_MAX);
}

int64_t MillisecondClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
