#include "file_access.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool ExistsAsWritten(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

#ifndef _WIN32
char LowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerCase(a[i]) != LowerCase(b[i]))
            return false;
    return true;
}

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

}  // namespace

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

bool PathExists(const std::string& path)
{
    return ExistsAsWritten(ResolveSourcePath(path));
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
    std::error_code error;
    fs::file_status status = fs::status(fs::path(path), error);
    if (error || !fs::exists(status)) {
        contents.Status = FileStatus::Missing;
        return contents;
    }
    // Opening a pipe or a device could block or never end: only regular files are read.
    if (!fs::is_regular_file(status)) {
        contents.Status = FileStatus::NotAFile;
        return contents;
    }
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

bool WriteFileReplacing(const std::string& path, std::string_view bytes)
{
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
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = (std::fclose(file) == 0) && written;
    if (written)
        fs::rename(fs::path(temporary), fs::path(path), error);
    if (!written || error) {
        fs::remove(fs::path(temporary), error);
        return false;
    }
    return true;
}

int64_t MillisecondClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
