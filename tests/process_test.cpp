// RunProcess, with the system's shell as the program started: what it reads of its own
// command line (/proc/self/cmdline), its streams, its folder and the way it ends.
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace {

// element0 becomes the program's argument 0, apart from the path /bin/sh that is started. Whatever
// a test pushes to Arguments later lands after the script, where sh -c takes it as $0 and does not
// run it.
ProcessRequest Shell(const std::string& element0, const std::string& script)
{
    return ProcessRequest{"/bin/sh", {element0, "-c", script}};
}

TEST(RunProcess, PassesTheArgumentsAsGivenAndSendsEachStreamToItsFile)
{
    TempFolder folder;
    // The shell prints its own argument vector, each element ended by "|".
    ProcessRequest request = Shell("@C:\\work\\game one.asm", "tr '\\0' '|' </proc/$$/cmdline; echo to-error >&2");
    request.Arguments.push_back("extra argument");
    request.OutputFile = folder / "out";
    request.ErrorFile = folder / "err";
    ProcessResult result = RunProcess(request);
    ASSERT_EQ(ProcessOutcome::Finished, result.Outcome) << result.Problem;
    EXPECT_EQ(0, result.Status);
    // Arguments[2] is the script itself. $$ stays the shell's own process number even in the
    // redirection for tr, so the shell's vector is read, not that of tr.
    EXPECT_EQ("@C:\\work\\game one.asm|-c|" + request.Arguments[2] + "|extra argument|", ReadFileBytes(folder / "out"));
    EXPECT_EQ("to-error\n", ReadFileBytes(folder / "err"));
}

TEST(RunProcess, BothStreamsInOneFileKeepTheirOrder)
{
    TempFolder folder;
    // These 27 bytes are longer than the 14 expected, so a file that was not emptied first would
    // show a leftover tail.
    folder.Write("both", "an older and longer content");
    ProcessRequest request = Shell("sh", "echo one; echo two >&2; echo three");
    request.OutputFile = folder / "both";
    // With a separate file offset for each stream, "two" would overwrite "one" instead of
    // following it.
    request.ErrorFile = folder / "both";
    ASSERT_EQ(ProcessOutcome::Finished, RunProcess(request).Outcome);
    EXPECT_EQ("one\ntwo\nthree\n", ReadFileBytes(folder / "both"));
}

TEST(RunProcess, StartsInTheWorkingFolder)
{
    TempFolder folder;
    folder.Write("sub folder/marker", "");
    ProcessRequest request = Shell("sh", "pwd");
    request.OutputFile = folder / "out";
    request.WorkingFolder = folder / "sub folder";
    ASSERT_EQ(ProcessOutcome::Finished, RunProcess(request).Outcome);
    // canonical resolves links in the temporary folder's path, so that two spellings of one folder
    // do not count as a difference.
    EXPECT_EQ(std::filesystem::canonical(folder.Path() / "sub folder").string() + "\n",
              ReadFileBytes(folder / "out"));
}

TEST(RunProcess, TellsHowTheProgramEnded)
{
    ProcessResult exited = RunProcess(Shell("sh", "exit 3"));
    EXPECT_EQ(ProcessOutcome::Finished, exited.Outcome);
    EXPECT_EQ(3, exited.Status);
    EXPECT_GT(exited.Usage.PeakKibibytes, 0);

    // The shell kills itself, so Status carries the signal number here and not an exit code.
    ProcessResult killed = RunProcess(Shell("sh", "kill -9 $$"));
    EXPECT_EQ(ProcessOutcome::Abnormal, killed.Outcome);
    EXPECT_EQ(9, killed.Status);
    EXPECT_EQ("signal 9", killed.Problem);

    ProcessResult missing = RunProcess({"/nonexistent/program", {"program"}});
    EXPECT_EQ(ProcessOutcome::NotStarted, missing.Outcome);
    // The wording of the problem is left open; it just has to say something.
    EXPECT_FALSE(missing.Problem.empty());
}

}  // namespace
