#include "file_access.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool PathExists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

FileContents ReadWholeFile(const std::string& path)
{
    FileContents contents;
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        contents.Status = FileStatus::Unreadable;
        return contents;
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        contents.Bytes.append(buffer, got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    contents.Status = failed ? FileStatus::Unreadable : FileStatus::Ok;
    if (failed)
        contents.Bytes.clear();
    return contents;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes)
{
    std::string temporary = path + ".tmp~";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = (std::fclose(file) == 0) && written;
    std::error_code error;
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
