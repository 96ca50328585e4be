/*
 * Passes disk calls straight to free functions and keeps in-memory files in a map from a
 * normalized path to shared, read-only bytes. Reading or resolving a path tries three things in
 * order: a stored file, a folder implied by stored files, then the file system underneath. So a
 * folder in memory hides whatever lies underneath at that path. Both write methods end in Write,
 * which touches the map alone.
 */
#include "file_system.h"

#include <algorithm>
#include <vector>

std::string RealFileSystem::ResolveSourcePath(const std::string& path)
{
    // The leading :: picks the free function; without it the name would find this method, which
    // would call itself without end.
    return ::ResolveSourcePath(path);
}

FileContents RealFileSystem::ReadFileStart(const std::string& path, uint64_t byteLimit, int64_t lineLimit)
{
    return ::ReadFileStart(path, byteLimit, lineLimit);
}

BlockFile RealFileSystem::OpenBlockFile(const std::string& path, int64_t lineLimit)
{
    return ::OpenBlockFile(path, lineLimit);
}

bool RealFileSystem::WriteFileReplacing(const std::string& path, std::string_view bytes)
{
    return ::WriteFileReplacing(path, bytes);
}

bool RealFileSystem::WriteFileProduced(const std::string& path, const ByteProducer& produce)
{
    return ::WriteFileReplacing(path, produce);
}

FileSystem& RealFiles()
{
    // Holds no state, so sharing it between runs shares nothing.
    static RealFileSystem disk;
    return disk;
}

namespace {

// The path with "/" as its only separator, empty and "." components dropped and ".."
// taking away the component before it; absolute paths keep their leading "/".
std::string LookupKey(std::string_view path)
{
    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = std::min(path.find_first_of("/\\", start), path.size());
        std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        // Only a named component is taken away, so "a\b/../c" becomes "a/c" while "../../x" keeps
        // both of its "..".
        if (component == ".." && !components.empty() && components.back() != "..")
            components.pop_back();
        else
            components.push_back(component);
    }
    std::string key = !path.empty() && (path[0] == '/' || path[0] == '\\') ? "/" : "";
    for (size_t i = 0; i < components.size(); ++i)
        key.append(i == 0 ? "" : "/").append(components[i]);
    return key;
}

// What a regular file of these bytes gives ReadFileStart: the bytes up to the limits, and
// one byte past the lineLimit-th line end to show that more follows.
FileContents ContentsWithin(const std::string& bytes, uint64_t byteLimit, int64_t lineLimit)
{
    uint64_t keep = std::min<uint64_t>(byteLimit, bytes.size());
    // Kept bytes hold at most keep line ends, so a lineLimit of keep or more cannot shorten them
    // and the scan is skipped.
    if (lineLimit < static_cast<int64_t>(keep)) {
        int64_t lineEnds = 0;
        for (uint64_t i = 0; i < keep; ++i)
            if ((bytes[i] == '\n' || bytes[i] == '\0') && ++lineEnds == lineLimit) {
                // With "a\nb\nc" and lineLimit 1, the line end is at i = 1, so 3 bytes stay:
                // "a\nb". Size below still reports all 5.
                keep = std::min<uint64_t>(keep, i + 2);
                break;
            }
    }
    FileContents contents;
    contents.Status = FileStatus::Ok;
    contents.Bytes.assign(bytes, 0, static_cast<size_t>(keep));
    contents.Size = bytes.size();
    return contents;
}

}  // namespace

void MemoryFileSystem::Write(const std::string& path, std::string_view bytes)
{
    // Puts a new string in place instead of changing the old one, so a BlockFile opened earlier
    // keeps its bytes. A pointer that Find gave for this key is no longer valid afterwards.
    files_[LookupKey(path)] = std::make_shared<const std::string>(bytes);
}

void MemoryFileSystem::Remove(const std::string& path)
{
    std::string key = FindKey(path);
    if (!key.empty())
        files_.erase(key);
}

const std::string* MemoryFileSystem::Find(const std::string& path) const
{
    std::string key = FindKey(path);
    return key.empty() ? nullptr : files_.at(key).get();
}

// Returns the key as stored, not as asked for, so callers can use it directly on files_. The exact
// lookup comes first; only a miss costs a walk over the whole map.
std::string MemoryFileSystem::FindKey(const std::string& path) const
{
    std::string key = LookupKey(path);
    if (key.empty() || key == "/")
        return {};
    if (files_.count(key) != 0)
        return key;
    for (const auto& file : files_)
        if (EqualIgnoringCase(file.first, key))
            return file.first;
    return {};
}

bool MemoryFileSystem::IsFolder(const std::string& path) const
{
    std::string folder = LookupKey(path);
    if (folder.empty())
        return false;
    // The added "/" makes "src" match "src/a.inc" but not "srcs/a.inc".
    if (folder != "/")
        folder.push_back('/');
    for (const auto& file : files_)
        if (file.first.size() > folder.size() && EqualIgnoringCase(std::string_view(file.first).substr(0, folder.size()), folder))
            return true;
    return false;
}

std::string MemoryFileSystem::ResolveSourcePath(const std::string& path)
{
    std::string key = FindKey(path);
    if (!key.empty())
        return key;
    // A folder in memory is returned as written, so that ReadFileStart then answers NotAFile for
    // it.
    if (underneath_ && !IsFolder(path))
        return underneath_->ResolveSourcePath(path);
    return path;
}

FileContents MemoryFileSystem::ReadFileStart(const std::string& path, uint64_t byteLimit, int64_t lineLimit)
{
    if (const std::string* bytes = Find(path))
        return ContentsWithin(*bytes, byteLimit, lineLimit);
    if (IsFolder(path)) {
        FileContents folder;
        folder.Status = FileStatus::NotAFile;
        return folder;
    }
    return underneath_ ? underneath_->ReadFileStart(path, byteLimit, lineLimit) : FileContents{};
}

BlockFile MemoryFileSystem::OpenBlockFile(const std::string& path, int64_t lineLimit)
{
    BlockFile file;
    std::string key = FindKey(path);
    if (key.empty()) {
        if (IsFolder(path))
            file.Status = FileStatus::NotAFile;
        else if (underneath_)
            file = underneath_->OpenBlockFile(path, lineLimit);
        return file;
    }
    file.Status = FileStatus::Ok;
    file.Memory = files_.at(key);
    // Counted as the disk's first reading counts them: up to the line past the limit.
    int64_t lineEnds = 0;
    for (char c : *file.Memory) {
        // With "a\nb\nc\n" and lineLimit 1, counting stops after the second line end: Size is 4
        // and LineFeeds 2, though Memory holds all 6 bytes. A '\0' ends a line but is no line
        // feed.
        if (lineEnds > lineLimit)
            break;
        ++file.Size;
        file.LineFeeds += c == '\n';
        lineEnds += c == '\n' || c == '\0';
    }
    return file;
}

bool MemoryFileSystem::WriteFileReplacing(const std::string& path, std::string_view bytes)
{
    if (IsFolder(path) || LookupKey(path).empty())
        return false;
    Write(path, bytes);
    return true;
}

bool MemoryFileSystem::WriteFileProduced(const std::string& path, const ByteProducer& produce)
{
    std::string bytes;
    // The pieces are gathered before anything is stored, so if produce throws, the old file stays
    // as it was.
    produce([&bytes](std::string_view piece) { bytes.append(piece); });
    return WriteFileReplacing(path, bytes);
}
