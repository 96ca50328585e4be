// The one seam through which a run reaches files: its source and includes, INCBIN
// files, and the image and report it writes. RealFileSystem is the disk, with the
// guarantees of file_access.h; MemoryFileSystem holds files in memory, alone (the fuzz
// target, the unit tests) or laid over another file system (an editor's unsaved buffers
// over the disk).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "file_access.h"

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The path under which a file named in a source is found; a path found nowhere
    // is returned as written.
    virtual std::string ResolveSourcePath(const std::string& path) = 0;

    // Reads a file from its start, as ReadFileStart of file_access.h does.
    virtual FileContents ReadFileStart(const std::string& path, uint64_t byteLimit, int64_t lineLimit) = 0;

    // A file to read in blocks, as OpenBlockFile of file_access.h gives it.
    virtual BlockFile OpenBlockFile(const std::string& path, int64_t lineLimit) = 0;

    // Writes the whole file, replacing what was there; false when it could not.
    virtual bool WriteFileReplacing(const std::string& path, std::string_view bytes) = 0;
    // The same with the bytes that produce makes, piece by piece.
    virtual bool WriteFileProduced(const std::string& path, const ByteProducer& produce) = 0;

    // True when two threads may write two different files through it at once.
    virtual bool WritesFromTwoThreads() const { return false; }
};

// The disk. It holds nothing: one object serves every run, and any number of threads.
class RealFileSystem final : public FileSystem {
public:
    bool WritesFromTwoThreads() const override { return true; }
    std::string ResolveSourcePath(const std::string& path) override;
    FileContents ReadFileStart(const std::string& path, uint64_t byteLimit, int64_t lineLimit) override;
    BlockFile OpenBlockFile(const std::string& path, int64_t lineLimit) override;
    bool WriteFileReplacing(const std::string& path, std::string_view bytes) override;
    bool WriteFileProduced(const std::string& path, const ByteProducer& produce) override;
};

// The disk, for the runs that are given no other file system.
FileSystem& RealFiles();

// Files held in memory. Paths are looked up the portable way, as on the disk: "/" and "\\"
// both separate folders, empty and "." components count for nothing, and a path that
// matches no file exactly matches the first one, in name order, that differs only in
// letter case. A path below a stored file's folder names a folder, which is no file.
// A path found in memory is never looked for further; any other goes to the file system
// underneath, when there is one. Writes stay in memory.
class MemoryFileSystem final : public FileSystem {
public:
    explicit MemoryFileSystem(FileSystem* underneath = nullptr) : underneath_(underneath) {}

    // Adds or replaces a file.
    void Write(const std::string& path, std::string_view bytes);

    // Removes a file from memory; a file underneath shows through again.
    void Remove(const std::string& path);

    // The bytes of a file held in memory, or nullptr.
    const std::string* Find(const std::string& path) const;

    // Every file held in memory, by its looked-up path.
    const std::map<std::string, std::shared_ptr<const std::string>>& Files() const { return files_; }

    std::string ResolveSourcePath(const std::string& path) override;
    FileContents ReadFileStart(const std::string& path, uint64_t byteLimit, int64_t lineLimit) override;
    BlockFile OpenBlockFile(const std::string& path, int64_t lineLimit) override;
    bool WriteFileReplacing(const std::string& path, std::string_view bytes) override;
    bool WriteFileProduced(const std::string& path, const ByteProducer& produce) override;

private:
    // The key of the file the path names, or empty when memory holds none.
    std::string FindKey(const std::string& path) const;
    bool IsFolder(const std::string& path) const;

    FileSystem* underneath_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;  // by looked-up path
};
