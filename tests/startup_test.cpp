/*
 * Checks how the start argument becomes a source name and an output path, and what a start then
 * writes. The first tests call the naming functions and AcceptCommandLine directly, without files.
 * The later ones run the built program on a tiny source in a temporary folder and judge it by exit
 * status and by whether .kqt and .log files appear.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include "paths.h"
#include "test_support.h"

namespace {

struct NamingCase {
    const char* Source;
    const char* Base;
    const char* Folder;
    const char* Output;
};

TEST(Startup, SourceAndOutputNames)
{
    // Either slash or a drive colon ends the folder, and only a dot in the base name starts an
    // extension: C:\my.dir\prog gains .bin whole, while prog.old.asm loses just .asm.
    const NamingCase cases[] = {
        {"C:\\work\\game.asm", "game.asm", "C:\\work\\", "C:\\work\\game.bin"},
        {"demo", "demo", "", "demo.bin"},
        {"", "", "", ".bin"},
        {"C:\\my.dir\\prog", "prog", "C:\\my.dir\\", "C:\\my.dir\\prog.bin"},
        {"C:\\my.dir\\prog.old.asm", "prog.old.asm", "C:\\my.dir\\", "C:\\my.dir\\prog.old.bin"},
        {"C:game.asm", "game.asm", "C:", "C:game.bin"},
        {"sub/game.asm", "game.asm", "sub/", "sub/game.bin"},
        {"a/b\\c.x.asm", "c.x.asm", "a/b\\", "a/b\\c.x.bin"},
        {"/abs/dir.v2/game", "game", "/abs/dir.v2/", "/abs/dir.v2/game.bin"},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(c.Base, BaseName(c.Source));
        EXPECT_EQ(c.Folder, FolderPart(c.Source));
        EXPECT_EQ(c.Output, DeriveOutputPath(c.Source));
    }
}

TEST(Startup, ElementZeroNeedsItsPrefix)
{
    // One state serves all the calls, so the second accepted argument must replace the names left
    // by the first.
    RunState state;
    EXPECT_FALSE(AcceptCommandLine(state, ""));
    EXPECT_FALSE(AcceptCommandLine(state, "C:\\tools\\quillo.exe"));
    EXPECT_FALSE(AcceptCommandLine(state, "/usr/bin/quillo"));
    ASSERT_TRUE(AcceptCommandLine(state, "@"));
    EXPECT_EQ("", state.SourceFile);
    EXPECT_EQ(".bin", state.OutputPath);
    ASSERT_TRUE(AcceptCommandLine(state, "#C:\\work\\game.asm"));
    EXPECT_EQ("C:\\work\\game.asm", state.SourceFile);
    EXPECT_EQ("C:\\work\\game.bin", state.OutputPath);
}

const char* const TinySource = "        NOP\n";

TEST(Startup, AnOrdinaryStartWritesNothing)
{
    TempFolder folder;
    folder.Write("game.asm", TinySource);
    // The prefixed source is passed after element 0, where it must be ignored: the exit status is
    // still 0, but nothing is assembled.
    std::string element = "@";
    element += folder / "game.asm";
    // Started with its own path in element 0, even with a source named after it.
    EXPECT_EQ(0, RunProgram(QuilloProgram(), QuilloProgram(), {element}));
    EXPECT_EQ(0, RunProgram(QuilloProgram(), "", {element}));
    EXPECT_FALSE(std::filesystem::exists(folder / "game.kqt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "game.log"));
}

TEST(Startup, BothPrefixesAssembleTheSameWay)
{
    for (const char* prefix : {"@", "#"}) {
        SCOPED_TRACE(prefix);
        // A new folder for each prefix, so files left by the first run cannot satisfy the second.
        TempFolder folder;
        folder.Write("game.asm", TinySource);
        EXPECT_EQ(0, RunProgram(QuilloProgram(), prefix + folder / "game.asm"));
        EXPECT_TRUE(std::filesystem::exists(folder / "game.kqt"));
        EXPECT_TRUE(std::filesystem::exists(folder / "game.log"));
    }
}

TEST(Startup, RelativeSourceIsFoundInTheProgramFolder)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "tools");
    std::filesystem::copy_file(QuilloProgram(), folder.Path() / "tools" / "quillo");
    folder.Write("tools/demo.asm", TinySource);
    // A decoy of the same name: no .kqt may appear beside it.
    folder.Write("elsewhere/demo.asm", TinySource);
    // The working folder of the test is not the program's folder.
    EXPECT_EQ(0, RunProgram(folder / "tools/quillo", "@demo.asm"));
    EXPECT_TRUE(std::filesystem::exists(folder / "tools/demo.kqt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "tools/demo.log"));
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere/demo.kqt"));
}

}  // namespace
