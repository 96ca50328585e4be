#include "file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "test_support.h"

namespace {

// Lists one level only, folders included. The set makes comparisons independent of the order in
// which the directory is iterated.
std::set<std::string> FileNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(PortableLookup, ResolvesCaseAndBackslashesButPrefersExactNames)
{
    TempFolder folder;
    folder.Write("lib.asm", "lower");
    folder.Write("sub/deeper/x.asm", "x");
    folder.Write("both.asm", "lower");
    folder.Write("BOTH.ASM", "upper");
    const std::string root = folder.Path().string() + "/";
    // An exact name wins over a case-insensitive match. A path that cannot be resolved comes back
    // exactly as written, even when a leading part such as SUB would have matched.
    const std::pair<std::string, std::string> cases[] = {
        {root + "LIB.ASM", root + "lib.asm"},
        {root + "lib.asm", root + "lib.asm"},
        {root + "SUB\\DEEPER\\X.ASM", root + "sub/deeper/x.asm"},
        {root + "SUB\\DEEPER", root + "sub/deeper"},
        {root + "Sub/Deeper\\x.Asm", root + "sub/deeper/x.asm"},
        {root + "BOTH.ASM", root + "BOTH.ASM"},
        {root + "both.asm", root + "both.asm"},
        {root + "MISSING.ASM", root + "MISSING.ASM"},
        {root + "SUB\\MISSING\\X.ASM", root + "SUB\\MISSING\\X.ASM"},
    };
    for (const auto& [written, found] : cases)
        EXPECT_EQ(found, ResolveSourcePath(written)) << written;

    FileContents contents = ReadWholeFile(root + "LIB.ASM");
    EXPECT_EQ(FileStatus::Ok, contents.Status);
    EXPECT_EQ("lower", contents.Bytes);
    EXPECT_EQ("upper", ReadWholeFile(root + "BOTH.ASM").Bytes);
}

TEST(PortableLookup, SourcesWrittenOnWindowsAssembleWithTheirNamesKept)
{
    TempFolder folder;
    folder.Write("main.asm",
                 "        INCLUDE LIB.ASM\n"
                 "        INCLUDE \"SUB\\X.ASM\"\n"
                 "        INCBIN \"" + folder.Path().string() + "/DATA\\ONE.BIN\"\n");
    folder.Write("lib.asm", "        NOP\n");
    folder.Write("sub/x.asm", "        HALT\n");
    folder.Write("data/one.bin", "\x41");
    std::string element = "@";
    element += folder / "MAIN.ASM";
    ASSERT_EQ(0, RunProgram(QuilloProgram(), element));
    std::string report = ReadFileBytes(folder / "MAIN.log");
    // Names are reported as the source spells them, not as the disk does, and X.ASM loses its
    // folder.
    EXPECT_NE(std::string::npos, report.find("[FILE]=MAIN.ASM\r\n[INCLUDES]=LIB.ASM,X.ASM\r\n")) << report;
    EXPECT_EQ(std::string::npos, report.find("[ERRORS]")) << report;
    // NOP, HALT and the single byte of one.bin take one byte each, hence 3.
    EXPECT_NE(std::string::npos, report.find("[SIZE]=0003H")) << report;
}


TEST(PortableLookup, OutputsGoIntoTheFolderTheLookupFinds)
{
    TempFolder folder;
    folder.Write("sub/deeper/keep", "");
    folder.Write("both/keep", "");
    folder.Write("BOTH/keep", "");
    const std::string root = folder.Path().string() + "/";
    // Only the folders are matched to existing ones; a new file keeps the case it was written
    // with.
    const std::pair<std::string, std::string> cases[] = {
        {"SUB\\DEEPER\\OUT.KQT", "sub/deeper/OUT.KQT"},
        {"Sub/Deeper\\out.log", "sub/deeper/out.log"},
        {"BOTH\\x.log", "BOTH/x.log"},
        {"both/y.log", "both/y.log"},
    };
    for (const auto& [written, found] : cases) {
        ASSERT_TRUE(WriteFileReplacing(root + written, written)) << written;
        EXPECT_EQ(written, ReadFileBytes(root + found)) << written;
    }
    // A backslash is an ordinary file name character on POSIX, so comparing the whole listing also
    // catches a stray file whose name contains the unsplit path.
    EXPECT_EQ((std::set<std::string>{"keep", "OUT.KQT", "out.log"}), FileNames(folder.Path() / "sub/deeper"));
    EXPECT_EQ((std::set<std::string>{"BOTH", "both", "sub"}), FileNames(folder.Path()));

    // The source named as on Windows: its image and report are written beside it.
    folder.Write("src/main.asm", "        NOP\n");
    ASSERT_EQ(0, RunProgram(QuilloProgram(), "@" + root + "SRC\\MAIN.ASM"));
    EXPECT_EQ((std::set<std::string>{"main.asm", "MAIN.kqt", "MAIN.log"}), FileNames(folder.Path() / "src"));
    EXPECT_EQ((std::set<std::string>{"BOTH", "both", "src", "sub"}), FileNames(folder.Path()));
}

TEST(WriteFileReplacing, ReplacesAFileWithExactlyThePiecesProduced)
{
    // Small files, and files of megabytes whose writeback begins while they are written.
    for (size_t pieces : {1, 3, 90}) {
        SCOPED_TRACE(pieces);
        TempFolder folder;
        folder.Write("out.log", std::string(8000000, 'o'));  // an older, longer file
        std::string expected;
        const bool ok = WriteFileReplacing(folder / "out.log", [&](const ByteSink& sink) {
            for (size_t i = 0; i < pieces; ++i) {
                std::string piece(1 + (i * 7919) % 70000, static_cast<char>('a' + i % 26));
                piece.back() = '\n';
                expected += piece;
                sink(piece);
            }
        });
        ASSERT_TRUE(ok);
        EXPECT_EQ(expected, ReadFileBytes(folder / "out.log"));
        EXPECT_EQ((std::set<std::string>{"out.log"}), FileNames(folder.Path()));
    }
}

}  // namespace
