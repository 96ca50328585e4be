/*
 * Holds MemoryFileSystem to the behaviour of the disk, from single lookups up to whole assemblies.
 * The first test fixes its path rules with literal expectations, and the second runs the same
 * contents and limits through RealFiles and compares the results. The last two hand the file
 * system to a run state through its Files pointer: once layered over the disk, once standing alone
 * beside an ordinary disk run.
 */
#include "file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_state.h"
#include "startup.h"
#include "test_support.h"

namespace {

TEST(MemoryFileSystem, LooksPathsUpThePortableWay)
{
    MemoryFileSystem files;
    files.Write("/src/Main.asm", "main");
    files.Write("/src/lib/Util.ASM", "util");
    files.Write("/src/both.asm", "lower");
    files.Write("/src/BOTH.ASM", "upper");
    struct Case {
        const char* Written;
        const char* Found;  // nullptr: no file
    };
    // Repeated slashes, "." and ".." are folded away, and a relative path does not match an
    // absolute one. "/src/Both.asm" matches two files when case is ignored and neither exactly;
    // the expected pick is BOTH.ASM.
    const std::vector<Case> cases = {
        {"/src/Main.asm", "main"},      {"/src/MAIN.ASM", "main"},        {"\\src\\main.asm", "main"},
        {"/src//./lib/../Main.asm", "main"}, {"/SRC/LIB\\util.asm", "util"}, {"/src/BOTH.ASM", "upper"},
        {"/src/both.asm", "lower"},     {"/src/Both.asm", "upper"},       {"/src/none.asm", nullptr},
        {"src/Main.asm", nullptr},      {"/src", nullptr},                {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::string* found = files.Find(c.Written);
        if (c.Found) {
            ASSERT_NE(nullptr, found) << c.Written;
            EXPECT_EQ(c.Found, *found) << c.Written;
        } else {
            EXPECT_EQ(nullptr, found) << c.Written;
        }
    }
    // No folder was ever created here: "/src/lib" counts as one because a file is stored beneath
    // it. That is why it gives NotAFile while "/other" gives Missing, and why it cannot be
    // overwritten by a file.
    EXPECT_EQ(FileStatus::NotAFile, files.ReadFileStart("/SRC/lib", UINT64_MAX, INT64_MAX).Status);
    EXPECT_EQ(FileStatus::NotAFile, files.OpenBlockFile("/src/", INT64_MAX).Status);
    EXPECT_EQ(FileStatus::Missing, files.ReadFileStart("/other", UINT64_MAX, INT64_MAX).Status);
    EXPECT_FALSE(files.WriteFileReplacing("/src/lib", "x"));
}

TEST(MemoryFileSystem, ReadsWithinTheLimitsAsTheDiskDoes)
{
    // The long ones cross the disk's 64 KiB reads and its counting in stretches of 4080 bytes:
    // line feeds only (the most a stretch counts), and lines of every length from 0 to 40.
    std::string lines;
    // 41 is prime, so steps of 7 visit every length from 0 to 40 before repeating: 0, 7, 14, 21,
    // 28, 35, 1 and so on. One round is 820 letters plus 41 line feeds, 861 bytes.
    for (size_t length = 0; lines.size() < 70000; length = (length + 7) % 41)
        lines.append(length, 'x').push_back('\n');
    // The explicit length 5 keeps the null bytes, where a plain literal would end at the first
    // one. 70001 bytes is 4465 more than one 64 KiB read.
    const std::vector<std::string> contents = {"",         "A\nB\nC\n", std::string("A\0B\0C", 5),
                                               "ABCDEFGH", "\n\n\n\n",   std::string(70001, '\n'),
                                               lines,      lines + "tail"};
    struct Limits {
        uint64_t Bytes;
        int64_t Lines;
    };
    // No outcome is spelled out for these pairs; whatever the disk returns for a limit is the
    // expected value.
    const std::vector<Limits> limits = {{UINT64_MAX, INT64_MAX}, {3, INT64_MAX}, {UINT64_MAX, 1}, {UINT64_MAX, 2},
                                        {2, 2}, {0, 0}, {UINT64_MAX, 3}};
    TempFolder folder;
    MemoryFileSystem memory;
    for (const std::string& bytes : contents) {
        folder.Write("F", bytes);
        memory.Write("F", bytes);
        for (const Limits& limit : limits) {
            FileContents disk = RealFiles().ReadFileStart(folder / "F", limit.Bytes, limit.Lines);
            FileContents held = memory.ReadFileStart("F", limit.Bytes, limit.Lines);
            std::string shown = testing::PrintToString(bytes) + " " + std::to_string(limit.Bytes) + "/" +
                                std::to_string(limit.Lines);
            EXPECT_EQ(disk.Status, held.Status) << shown;
            EXPECT_EQ(disk.Bytes, held.Bytes) << shown;
            EXPECT_EQ(disk.Size, held.Size) << shown;
        }
        BlockFile disk = RealFiles().OpenBlockFile(folder / "F", INT64_MAX);
        BlockFile held = memory.OpenBlockFile("F", INT64_MAX);
        EXPECT_EQ(disk.Size, held.Size);
        EXPECT_EQ(disk.LineFeeds, held.LineFeeds);
        // One byte more than the content, so the read must stop at the end of the file rather than
        // at the end of the buffer. It also keeps the request non-empty for the empty file.
        std::string read(bytes.size() + 1, '?');
        EXPECT_EQ(bytes.size(), ReadBlock(held, read.data(), read.size()));
        EXPECT_EQ(bytes, read.substr(0, bytes.size()));
        // The first read moved the position to the end, so a second one yields nothing.
        EXPECT_EQ(0u, ReadBlock(held, read.data(), read.size()));
    }
}

TEST(MemoryFileSystem, LaidOverTheDiskShowsItsOwnFilesFirst)
{
    TempFolder folder;
    std::string incbin = std::string("INCBIN \"").append(folder / "DATA.BIN").append("\"\n");
    folder.Write("MAIN.ASM", "INCLUDE \"LIB.ASM\"\nINCLUDE \"DISK.ASM\"\n" + incbin);
    folder.Write("LIB.ASM", "DEFB 1\n");
    folder.Write("DISK.ASM", "DEFB 2\n");
    folder.Write("DATA.BIN", "\x03");
    // The raw pointer stored in Files below does not own this object, so it is declared before the
    // run states and outlives them.
    MemoryFileSystem buffers(&RealFiles());
    // An unsaved editor buffer takes the place of the file on the disk.
    buffers.Write(folder / "lib.asm", "DEFB 9\n");

    auto state = NewRunState();
    state->Files = &buffers;
    ASSERT_TRUE(AcceptCommandLine(*state, std::string("@").append(folder / "MAIN.ASM")));
    AssembleSource(*state);
    EXPECT_EQ(0, state->ErrorList.Count);
    // The source asks for LIB.ASM, which the disk has under exactly that name, yet the buffer
    // named lib.asm supplies the 9. The layer in memory is searched without regard to case before
    // the disk is consulted. The 2 and 3 come from files that exist only on the disk.
    EXPECT_EQ(9, state->CodeBuffer[0]);
    EXPECT_EQ(2, state->CodeBuffer[1]);
    EXPECT_EQ(3, state->CodeBuffer[2]);

    // The outputs went to memory, not to the disk.
    EXPECT_NE(nullptr, buffers.Find(folder / "MAIN.kqt"));
    EXPECT_NE(nullptr, buffers.Find(folder / "MAIN.log"));
    EXPECT_FALSE(std::filesystem::exists(folder / "MAIN.kqt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "MAIN.log"));

    // Removed from memory, the disk's file shows through again.
    buffers.Remove(folder / "LIB.ASM");
    // A new state keeps the code of the first run out of the check. The buffer was stored as
    // lib.asm and removed as LIB.ASM, so removal ignores case too, and the 1 shows that the disk's
    // own file was left intact.
    auto again = NewRunState();
    again->Files = &buffers;
    ASSERT_TRUE(AcceptCommandLine(*again, std::string("@").append(folder / "MAIN.ASM")));
    AssembleInMemory(*again);
    EXPECT_EQ(1, again->CodeBuffer[0]);
}

TEST(MemoryFileSystem, GivesTheSameOutputsAsTheDisk)
{
    // Neither side is given D.BIN, and LIB.ASM contains the line BAD, so the comparison covers a
    // run with errors and not just a successful one.
    const std::string source = "ORG 8000H\nSTART: LD A,1\nINCLUDE \"LIB.ASM\"\nINCBIN \"/memory/D.BIN\"\nJP START\n";
    TempFolder disk;
    disk.Write("MAIN.ASM", source);
    disk.Write("LIB.ASM", "DEFM \"HI\"\nBAD\n");
    MemoryFolder memory;
    memory.Write("MAIN.ASM", source);
    memory.Write("LIB.ASM", "DEFM \"HI\"\nBAD\n");

    // Files stays as NewRunState set it, and the outputs are read back from the temporary folder.
    auto onDisk = NewRunState();
    ASSERT_TRUE(AcceptCommandLine(*onDisk, std::string("@").append(disk / "MAIN.ASM")));
    AssembleSource(*onDisk);
    auto inMemory = NewRunState();
    inMemory->Files = &memory.Files;
    ASSERT_TRUE(AcceptCommandLine(*inMemory, std::string("@").append(memory / "MAIN.ASM")));
    AssembleSource(*inMemory);

    ASSERT_NE(nullptr, memory.Files.Find(memory / "MAIN.kqt"));
    EXPECT_EQ(ReadFileBytes(disk / "MAIN.kqt"), *memory.Files.Find(memory / "MAIN.kqt"));
    std::string diskReport = ReadFileBytes(disk / "MAIN.log");
    std::string memoryReport = *memory.Files.Find(memory / "MAIN.log");
    // Only the elapsed time may differ.
    auto withoutElapsed = [](std::string report) {
        // Cuts the tag and its value but leaves the line ending: "[ELAPSED]=12\r\n" becomes
        // "\r\n". Without a '\r' the count becomes huge and erase stops at the end of the string.
        size_t at = report.find("[ELAPSED]=");
        if (at != std::string::npos)
            report.erase(at, report.find('\r', at) - at);
        return report;
    };
    EXPECT_EQ(withoutElapsed(diskReport), withoutElapsed(memoryReport));
    // Guards the comparison above: had both runs been free of errors, equal reports would say
    // nothing about error output.
    EXPECT_GT(onDisk->ErrorList.Count, 0);
}

}  // namespace
