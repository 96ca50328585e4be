// Sources, include files, INCBIN files and output places that are not what they should be:
// every run ends normally with a defined result and never destroys what an earlier run wrote.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// These two texts stand in main.kqt and main.log before each run, and comparing the files with
// them afterwards tells whether the run replaced them. They must differ from anything the program
// itself writes.
const std::string OlderImage = "older image\n";
const std::string OlderReport = "older report\r\n";

// Only CR LF ends a line here: a lone "\n" stays inside its line, and text after the last CR LF is
// dropped, so "a\r\nb\r\nc" gives "a" and "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Takes everything from the line after the heading to the end of the report. A report without the
// heading and one with nothing below it both give an empty list.
std::vector<std::string> ErrorSection(const std::vector<std::string>& report)
{
    auto heading = std::find(report.begin(), report.end(), "[ERRORS]");
    return heading == report.end() ? std::vector<std::string>() : std::vector<std::string>(heading + 1, report.end());
}

// "@F" in an expected text stands for the test's folder.
std::string WithFolder(std::string text, const TempFolder& folder)
{
    // The search starts again from the front after each replacement, so the loop relies on the
    // folder's path holding no "@F" itself.
    for (size_t at; (at = text.find("@F")) != std::string::npos;)
        text.replace(at, 2, folder.Path().string());
    return text;
}

// Opening a pipe for reading normally waits for a writer, and none ever comes here, so a run that
// simply opened it would hang. Mode 0600 lets the owner read it, which rules out permissions as
// the reason for a refusal. A failed ASSERT leaves only this helper, not the test that called it.
void MakeFifo(const TempFolder& folder, const std::string& name)
{
    ASSERT_EQ(0, mkfifo((folder / name).c_str(), 0600));
}

void Link(const TempFolder& folder, const std::string& name, const std::string& target)
{
    // The target comes first in this call, the reverse of the helper's own order. It is stored as
    // given and need not exist.
    fs::create_symlink(target, folder / name);
}

// The same bytes on every run: a fixed linear congruential sequence.
std::string Garbage(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which keeps the sequence the same on every
        // platform.
        x = x * 1103515245u + 12345u;
        // Takes bits 23 to 30, because the low bits of such a generator repeat after short
        // periods. The first x is 3554416254, whose shift gives 423, and the cast keeps A7H.
        byte = static_cast<char>(x >> 23);
    }
    return bytes;
}

struct HostileCase {
    const char* Name;
    // Makes the files beside the older main.kqt and main.log; returns the main source path.
    std::function<std::string(const TempFolder&)> Prepare;
    // An empty list is not nullopt: it demands a report without errors. The order of the entries
    // counts, and "@F" in them is replaced before the comparison.
    std::optional<std::vector<std::string>> Errors;  // the report's "[ERRORS]"; nullopt: not looked at
    // Looked at only while main.kqt is a regular file after the run; a case that puts something
    // else there needs its own Check.
    bool WritesImage;
    bool WritesReport;
    std::function<void(const TempFolder&)> Check = nullptr;  // what else must hold afterwards
};

// The fixed name matters: the outputs are named after the source, so they land on the older
// main.kqt and main.log.
std::string Main(const TempFolder& folder, const std::string& text)
{
    folder.Write("main.asm", text);
    return folder / "main.asm";
}

const std::vector<HostileCase>& HostileCases()
{
    static const std::vector<HostileCase> cases = {
        {"MainMissing", [](const TempFolder& f) { return f / "main.asm"; },
         std::vector<std::string>{"0       File @F/main.asm Not Found"}, false, true},
        {"MainIsAFolder",
         [](const TempFolder& f) {
             fs::create_directory(f / "main.asm");
             return f / "main.asm";
         },
         std::vector<std::string>{"0       File @F/main.asm Not Readable"}, false, true},
        {"MainCannotBeRead",
         [](const TempFolder& f) {
             // A regular file whose first byte cannot be read, whoever runs the test.
             Link(f, "main.asm", "/proc/self/mem");
             return f / "main.asm";
         },
         std::vector<std::string>{"0       File @F/main.asm Not Readable"}, false, true},
        {"MainIsADevice",
         [](const TempFolder& f) {
             Link(f, "main.asm", "/dev/zero");
             return f / "main.asm";
         },
         std::vector<std::string>{"0       File @F/main.asm Not Readable"}, false, true},
        {"MainIsAPipe",
         [](const TempFolder& f) {
             MakeFifo(f, "main.asm");
             return f / "main.asm";
         },
         std::vector<std::string>{"0       File @F/main.asm Not Readable"}, false, true},
        {"IncludeIsAFolder",
         [](const TempFolder& f) {
             fs::create_directory(f / "SUB");
             return Main(f, " NOP\n INCLUDE SUB\n HALT\n");
         },
         std::vector<std::string>{"1       File SUB Not Readable"}, true, true},
        {"IncludeIsADevice",
         [](const TempFolder& f) {
             Link(f, "DEV.ASM", "/dev/zero");
             return Main(f, " NOP\n INCLUDE DEV.ASM\n HALT\n");
         },
         std::vector<std::string>{"1       File DEV.ASM Not Readable"}, true, true},
        {"IncludeIsAPipe",
         [](const TempFolder& f) {
             MakeFifo(f, "FIFO.ASM");
             return Main(f, " NOP\n INCLUDE FIFO.ASM\n HALT\n");
         },
         std::vector<std::string>{"1       File FIFO.ASM Not Readable"}, true, true},
        {"IncbinIsAFolder",
         [](const TempFolder& f) {
             fs::create_directory(f / "sub");
             // The "/" binds tighter than the "+", so the full path is built first and then set
             // between the quotes.
             return Main(f, " NOP\n INCBIN \"" + f / "sub" + "\"\n HALT\n");
         },
         std::vector<std::string>{"1       file not readable: @F/sub"}, true, true},
        {"IncbinIsADevice", [](const TempFolder& f) { return Main(f, " NOP\n INCBIN \"/dev/zero\"\n HALT\n"); },
         std::vector<std::string>{"1       file not readable: /dev/zero"}, true, true},
        {"IncbinIsAPipe",
         [](const TempFolder& f) {
             MakeFifo(f, "fifo");
             return Main(f, " NOP\n INCBIN \"" + f / "fifo" + "\"\n HALT\n");
         },
         std::vector<std::string>{"1       file not readable: @F/fifo"}, true, true},
        {"IncbinCannotBeRead",
         [](const TempFolder& f) {
             // /proc/self means whichever process opens it, so the run meets its own memory, where
             // address 0 is normally not mapped and the read fails.
             Link(f, "mem", "/proc/self/mem");
             return Main(f, " NOP\n INCBIN \"" + f / "mem" + "\"\n HALT\n");
         },
         std::vector<std::string>{"1       file not readable: @F/mem"}, true, true},
        {"IncludeOfAnEndlessPseudoFile",
         // Gigabytes of mostly NUL bytes: more lines than a run can take, so only they are read.
         [](const TempFolder& f) {
             Link(f, "PAGEMAP.ASM", "/proc/self/pagemap");
             return Main(f, " INCLUDE PAGEMAP.ASM\n");
         },
         std::nullopt, true, true,
         [](const TempFolder& f) {
             std::vector<std::string> errors = ErrorSection(SplitLines(ReadFileBytes(f / "main.log")));
             // Guards front(), which is undefined on an empty list. Only the first error is
             // compared, since the later ones depend on page data that differs between processes.
             ASSERT_FALSE(errors.empty());
             EXPECT_EQ("131072  Too Many Source Lines", errors.front());
         }},
        {"IncbinOfAnEndlessPseudoFile",
         [](const TempFolder& f) {
             // Unlike /dev/zero this passes for a regular file, so reading does begin and the
             // limits on code and listing have to end it.
             Link(f, "pagemap", "/proc/self/pagemap");
             return Main(f, " NOP\n INCBIN \"" + f / "pagemap" + "\"\n HALT\n");
         },
         std::vector<std::string>{"1       Code Buffer Overflow", "1       Too Many Listing Lines"}, true, true},
        {"OutputFolderMissing",
         // The image goes to main.d/x and the report to main.d/x.log, in a folder that does not exist.
         [](const TempFolder& f) { return Main(f, " NOP\n WRITEAS \".d/x\"\n"); }, std::nullopt, false, false},
        {"FileWhereTheOutputFolderShouldBe",
         [](const TempFolder& f) {
             f.Write("main.d", "a file\n");
             return Main(f, " NOP\n WRITEAS \".d/x\"\n");
         },
         std::nullopt, false, false, [](const TempFolder& f) { EXPECT_EQ("a file\n", ReadFileBytes(f / "main.d")); }},
        {"FolderWhereTheImageShouldBe",
         [](const TempFolder& f) {
             // The older image has to go first, as a file and a folder cannot share the name.
             fs::remove(f / "main.kqt");
             f.Write("main.kqt/keep", "kept\n");
             return Main(f, " NOP\n");
         },
         std::vector<std::string>{}, false, true,
         [](const TempFolder& f) { EXPECT_EQ("kept\n", ReadFileBytes(f / "main.kqt/keep")); }},
        {"TemporaryNameLinksElsewhere",
         // Left behind under the name the image is first written to, a link to another file.
         [](const TempFolder& f) {
             f.Write("other", "other file\n");
             // Writing straight through this name would follow the link and overwrite "other";
             // renaming the link into place would leave main.kqt a link. The Check below looks for
             // both.
             Link(f, "main.kqt.tmp~", f / "other");
             return Main(f, " NOP\n");
         },
         std::vector<std::string>{}, true, true,
         [](const TempFolder& f) {
             EXPECT_EQ("other file\n", ReadFileBytes(f / "other"));
             EXPECT_FALSE(fs::is_symlink(f / "main.kqt"));
         }},
        {"OutputFolderReadOnly",
         // A folder that nobody can add files to, not even the administrator.
         [](const TempFolder&) { return std::string("/proc/version"); }, std::nullopt, false, false,
         [](const TempFolder&) { EXPECT_FALSE(fs::exists("/proc/version.log")); }},
        {"BinaryGarbage", [](const TempFolder& f) { return Main(f, Garbage(1 << 20)); }, std::nullopt, true, true},
    };
    return cases;
}

TEST(HostileInput, EveryRunEndsWithADefinedResultAndKeepsEarlierOutput)
{
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        // The older outputs come before Prepare, because a case may remove or replace them.
        folder.Write("main.kqt", OlderImage);
        folder.Write("main.log", OlderReport);
        std::string source = c.Prepare(folder);
        // Even a run that cannot read its source must exit with 0. A failure here ends the whole
        // test, so later cases are not tried.
        ASSERT_EQ(0, RunProgram(QuilloProgram(), "@" + source));

        std::string report = ReadFileBytes(folder / "main.log");
        if (c.WritesReport) {
            // Without this, an untouched older report would pass for a case that expects no
            // errors, as it has no "[ERRORS]" heading.
            ASSERT_NE(OlderReport, report);
            if (c.Errors) {
                std::vector<std::string> expected;
                for (const std::string& error : *c.Errors)
                    expected.push_back(WithFolder(error, folder));
                EXPECT_EQ(expected, ErrorSection(SplitLines(report)));
            }
        } else {
            EXPECT_EQ(OlderReport, report);
        }
        if (fs::is_regular_file(folder / "main.kqt")) {
            if (c.WritesImage)
                EXPECT_NE(OlderImage, ReadFileBytes(folder / "main.kqt"));
            else
                EXPECT_EQ(OlderImage, ReadFileBytes(folder / "main.kqt"));
        }
        if (c.Check)
            c.Check(folder);
        // A failed write leaves no temporary file behind.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.Path()))
            EXPECT_FALSE(entry.path().string().ends_with("~")) << entry.path();
    }
}

}  // namespace
