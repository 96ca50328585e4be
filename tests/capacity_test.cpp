// Every table of the run at its capacity and one entry past it, through the real program:
// a full table takes nothing more, its first overflow is one fatal error with the line
// number of the line that overflowed it, and the report and the image are still written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Leader, sync bytes, file type, the name "QUILLO" and its end mark, start and end address;
// after the data field come the checksum and twenty zeros.
constexpr size_t ImageHeaderLength = 128 + 5 + 1 + 6 + 1 + 4;
constexpr size_t ImageTrailerLength = 2 + 20;

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The records of the report's "[ERRORS]" section, empty when it has none.
std::vector<std::string> ErrorSection(const std::vector<std::string>& report)
{
    auto heading = std::find(report.begin(), report.end(), "[ERRORS]");
    return heading == report.end() ? std::vector<std::string>() : std::vector<std::string>(heading + 1, report.end());
}

bool HasLine(const std::vector<std::string>& report, const std::string& line)
{
    return std::find(report.begin(), report.end(), line) != report.end();
}

// count lines made by line(i), i from 1, each ended by LF.
std::string Lines(int count, const std::function<std::string(int)>& line)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text.append(line(i)).push_back('\n');
    return text;
}

// prefix, the number in decimal, suffix.
std::string Numbered(const char* prefix, int number, const char* suffix = "")
{
    std::string text = prefix;
    text += std::to_string(number);
    return text += suffix;
}

std::string Repeated(const std::string& part, int count)
{
    std::string text;
    text.reserve(part.size() * count);
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// A label line of the report: the name in 23 columns, then its value.
std::string LabelLine(std::string name, const std::string& value)
{
    name.resize(23, ' ');
    return name + " EQU " + value;
}

std::string Padded(std::string text, size_t width)
{
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// "Syntax Error" records of lines first..last.
std::vector<std::string> SyntaxErrors(int first, int last)
{
    std::vector<std::string> records;
    for (int line = first; line <= last; ++line)
        records.push_back(Padded(std::to_string(line), 8) + "Syntax Error");
    return records;
}

// Runs the program on folder/main.asm.
int AssembleMain(const TempFolder& folder)
{
    std::string element0 = "@";
    element0 += folder / "main.asm";
    return RunProgram(QuilloProgram(), element0);
}

struct CapacityCase {
    const char* Name;
    std::function<void(const TempFolder&)> Write;  // writes main.asm and the files it names
    std::vector<std::string> Errors;               // the whole "[ERRORS]" section
    std::vector<std::string> Present;              // report lines that must be there
    std::vector<std::string> Absent;               // report lines that must not
    size_t DataLength;                             // the image's data field: EmittedSize mod 65536, plus one
};

void WriteMain(const TempFolder& folder, const std::string& text)
{
    folder.Write("main.asm", text);
}

// A source of count lines, all empty but the last, which holds last.
std::string MostlyEmpty(int count, const std::string& last)
{
    return std::string(count - 1, '\n') + last + "\n";
}

// main.asm includes I1.ASM; each Ik.ASM holds the label Lk on a NOP and includes the next
// file, down to I<depth>.ASM, which holds only its label.
void WriteIncludeChain(const TempFolder& folder, int depth)
{
    WriteMain(folder, " INCLUDE I1.ASM\n");
    for (int k = 1; k <= depth; ++k) {
        std::string text = Numbered("L", k, ": NOP\n");
        if (k < depth)
            text += Numbered(" INCLUDE I", k + 1, ".ASM\n");
        folder.Write(Numbered("I", k, ".ASM"), text);
    }
}

// main.asm includes N1.ASM to N<count>.ASM one after the other; each holds a label on a NOP.
void WriteIncludeList(const TempFolder& folder, int count)
{
    WriteMain(folder, Lines(count, [](int k) { return Numbered(" INCLUDE N", k, ".ASM"); }));
    for (int k = 1; k <= count; ++k)
        folder.Write(Numbered("N", k, ".ASM"), Numbered("N", k, ": NOP\n"));
}

std::string Defb(int items)
{
    std::string text = " DEFB 1";
    for (int i = 1; i < items; ++i)
        text += ",2";
    return text;
}

// The file INCBIN takes, named by its absolute path: a relative one would be looked for in the program's folder.
std::string Incbin(const TempFolder& folder, const std::string& name)
{
    return " INCBIN \"" + folder / name + "\"\n";
}

const std::vector<CapacityCase>& CapacityCases()
{
    static const std::vector<CapacityCase> cases = {
        {"SourceLinesFull", [](const TempFolder& f) { WriteMain(f, MostlyEmpty(131072, "LAST: NOP")); },
         {},
         {"[SIZE]=0001H", LabelLine("LAST", "0000H"), "1310710000  00          NOP"},
         {},
         2},
        {"SourceLinesOverflow",
         [](const TempFolder& f) { WriteMain(f, MostlyEmpty(131072, "LAST: NOP") + "EXTRA: NOP\n"); },
         {"131072  Too Many Source Lines"},
         {"[FATALERRORS]=1", LabelLine("LAST", "0000H")},
         {LabelLine("EXTRA", "0001H")},
         2},
        {"LabelsFull",
         [](const TempFolder& f) { WriteMain(f, Lines(65535, [](int i) { return Numbered("L", i, ":"); })); },
         {},
         {"[LABELS]=65535", LabelLine("L65535", "0000H")},
         {},
         1},
        {"LabelsOverflow",
         [](const TempFolder& f) { WriteMain(f, Lines(65536, [](int i) { return Numbered("L", i, ": NOP"); })); },
         {"65535   Too Many Labels"},
         {LabelLine("L65535", "FFFEH")},
         {LabelLine("L65536", "FFFFH")},
         65536 % 65536 + 1},
        {"StructuresFull",
         [](const TempFolder& f) { WriteMain(f, Lines(1023, [](int i) { return Numbered(" STRUCT S", i); })); },
         {},
         {"[STRUCTURES]=1023", "S1023"},
         {},
         1},
        {"StructuresOverflow",
         [](const TempFolder& f) { WriteMain(f, Lines(1024, [](int i) { return Numbered(" STRUCT S", i); })); },
         {"1023    Too Many Structures"},
         {"[STRUCTURES]", "S1023"},
         {"S1024"},
         1},
        {"NestedIncludesFull", [](const TempFolder& f) { WriteIncludeChain(f, 128); },
         {},
         {"[LABELS]=128", LabelLine("L128", "007FH")},
         {},
         129},
        {"NestedIncludesOverflow", [](const TempFolder& f) { WriteIncludeChain(f, 129); },
         {"128     Too Many Nested Includes"},
         {LabelLine("L128", "007FH")},
         {LabelLine("L129", "0080H")},
         129},
        {"IncludeNamesFull", [](const TempFolder& f) { WriteIncludeList(f, 2047); },
         {},
         {"[LABELS]=2047", LabelLine("N2047", "07FEH")},
         {},
         2048},
        {"IncludeNamesOverflow", [](const TempFolder& f) { WriteIncludeList(f, 2048); },
         {"2047    Too Many Include Names"},
         {LabelLine("N2047", "07FEH")},
         {LabelLine("N2048", "07FFH")},
         2048},
        {"ListingFull", [](const TempFolder& f) { WriteMain(f, Lines(76635, [](int) { return " DEFS 0"; })); },
         {},
         {"76634 0000              DS 0000H"},
         {},
         1},
        {"ListingOverflow", [](const TempFolder& f) { WriteMain(f, Lines(76636, [](int) { return " DEFS 0"; })); },
         {"76635   Too Many Listing Lines"},
         {"76634 0000              DS 0000H"},
         {"76635 0000              DS 0000H"},
         1},
        {"ErrorsFull", [](const TempFolder& f) { WriteMain(f, Lines(65535, [](int) { return " BAD"; })); },
         SyntaxErrors(0, 65534),
         {"[FATALERRORS]=65535"},
         {},
         1},
        {"ErrorsPastTheList", [](const TempFolder& f) { WriteMain(f, Lines(65540, [](int) { return " BAD"; })); },
         SyntaxErrors(0, 65534),
         {"[FATALERRORS]=65535"},
         {},
         1},
        {"WarningsOverflow", [](const TempFolder& f) { WriteMain(f, Lines(65537, [](int) { return "TWICE:"; })); },
         {"65536   Too Many Warnings"},
         {"[WARNINGS]=65535"},
         {},
         1},
        {"ReservedSpacePast2Gigabytes",
         // 32769 * FFFFH bytes: the emitted size wraps round to 80007FFFH. The second line
         // already goes past the 64 KiB that one run's code may take.
         [](const TempFolder& f) { WriteMain(f, Lines(32769, [](int) { return " DEFS FFFF"; })); },
         {"1       Code Buffer Overflow"},
         {"[FATALERRORS]=1"},
         {"[SIZE]=7FFFH"},
         0x7FFF + 1},
        {"CodeOf64KiBExactly", [](const TempFolder& f) { WriteMain(f, Lines(65536, [](int) { return " NOP"; })); },
         {},
         {"[SIZE]=0000H", "[OPCODES]=65536"},
         {"[FATALERRORS]"},
         1},
        {"CodePast64KiB",
         // The write position wraps at each line's end: the 65537th byte would be written over
         // the first, and the summary would show one byte.
         [](const TempFolder& f) { WriteMain(f, Lines(65537, [](int) { return " NOP"; })); },
         {"65536   Code Buffer Overflow"},
         {"[FATALERRORS]=1"},
         {"[SIZE]=0001H"},
         2},
        {"DefbPastTheCodeBuffer", [](const TempFolder& f) { WriteMain(f, " DEFS FFFF\n" + Defb(300) + "\n NOP\n"); },
         {"1       Code Buffer Overflow"},
         {},
         {},
         (0xFFFF + 300 + 1) % 65536 + 1},
        {"IncbinPastTheCodeBuffer",
         [](const TempFolder& f) {
             f.Write("big.bin", std::string(0x300, '\x5A'));
             WriteMain(f, " DEFS FF00\n" + Incbin(f, "big.bin"));
         },
         {"1       Code Buffer Overflow"},
         {},
         {},
         (0xFF00 + 0x300) % 65536 + 1},
        {"IncbinOfFourGigabytes",
         [](const TempFolder& f) {
             // A sparse file: 2^32 + 16 bytes, so that the emitted size wraps round to 16.
             f.Write("huge.bin", "");
             fs::resize_file(f / "huge.bin", (uint64_t{1} << 32) + 16);
             WriteMain(f, Incbin(f, "huge.bin"));
         },
         {"0       Code Buffer Overflow", "0       Too Many Listing Lines"},
         {"0     0000  00          DB 00H"},
         {},
         16 + 1},
    };
    return cases;
}

TEST(Capacity, FullTablesTakeNothingMoreAndTheRunStillWritesItsFiles)
{
    for (const CapacityCase& c : CapacityCases()) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        c.Write(folder);
        ASSERT_EQ(0, AssembleMain(folder));

        std::vector<std::string> report = SplitLines(ReadFileBytes(folder / "main.log"));
        ASSERT_FALSE(report.empty());
        EXPECT_EQ("[FILE]=main.asm", report.front());
        std::vector<std::string> errors = ErrorSection(report);
        if (errors.size() > 20 || c.Errors.size() > 20) {
            EXPECT_EQ(c.Errors.size(), errors.size());
            EXPECT_TRUE(errors == c.Errors);
        } else {
            EXPECT_EQ(c.Errors, errors);
        }
        for (const std::string& line : c.Present)
            EXPECT_TRUE(HasLine(report, line)) << "missing: " << line;
        for (const std::string& line : c.Absent)
            EXPECT_FALSE(HasLine(report, line)) << "present: " << line;
        EXPECT_EQ(ImageHeaderLength + c.DataLength + ImageTrailerLength, fs::file_size(folder / "main.kqt"));
    }
}

// Lines of several megabytes, each alone in its source.
struct LongLineCase {
    const char* Name;
    std::string Line;
    std::vector<std::string> Errors;
    std::vector<std::string> Present;
    size_t DataLength;
};

TEST(Capacity, LinesOfSeveralMegabytes)
{
    const int Megabytes = 4;
    const int Size = Megabytes << 20;
    const LongLineCase cases[] = {
        {"Comment", " NOP ;" + std::string(Size, 'x'), {}, {"[SIZE]=0001H"}, 2},
        {"Label", std::string(Size, 'q') + ": NOP", {}, {LabelLine(std::string(23, 'Q'), "0000H")}, 2},
        {"Blanks", "X:" + std::string(Size, ' ') + "NOP" + std::string(Size, '\t'), {}, {LabelLine("X", "0000H")}, 2},
        {"ManyOperands", " LD A," + Repeated("Q1,", Size / 3), {"0       Syntax Error"}, {}, 1},
        {"ManyParentheses", " LD HX," + Repeated("(1)", Size / 3), {"0       Syntax Error"}, {}, 1},
        {"DefbItems", Defb(Size / 2), {"0       Code Buffer Overflow", "0       Too Many Listing Lines"}, {},
         (Size / 2) % 65536 + 1},
        {"DefmText", " DEFM \"" + std::string(Size, 'T') + "\"", {"0       Code Buffer Overflow"}, {},
         Size % 65536 + 1},
    };
    for (const LongLineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        WriteMain(folder, c.Line + "\n");
        ASSERT_EQ(0, AssembleMain(folder));
        std::vector<std::string> report = SplitLines(ReadFileBytes(folder / "main.log"));
        EXPECT_EQ(c.Errors, ErrorSection(report));
        for (const std::string& line : c.Present)
            EXPECT_TRUE(HasLine(report, line)) << "missing: " << line;
        EXPECT_EQ(ImageHeaderLength + c.DataLength + ImageTrailerLength, fs::file_size(folder / "main.kqt"));
    }
}

TEST(Capacity, NulBytesEndLinesAndBytesAbove127AreCharactersLikeAnyOther)
{
    TempFolder folder;
    // Line 0 emits C0 FF; the NUL ends it, so NOP is line 1; line 2 has a label of bytes above 127.
    const char source[] = " DEFM \"\xC0\xFF\"\0 NOP\r\n\xE9t\xC9: DEFB 80H\n";
    WriteMain(folder, std::string(source, sizeof source - 1));
    ASSERT_EQ(0, AssembleMain(folder));

    std::vector<std::string> report = SplitLines(ReadFileBytes(folder / "main.log"));
    EXPECT_EQ(std::vector<std::string>(), ErrorSection(report));
    EXPECT_TRUE(HasLine(report, LabelLine("\xE9T\xC9", "0003H")));
    EXPECT_TRUE(HasLine(report, "1     0002  00          NOP"));
    std::string image = ReadFileBytes(folder / "main.kqt");
    ASSERT_EQ(ImageHeaderLength + 5 + ImageTrailerLength, image.size());
    EXPECT_EQ(std::string("\xC0\xFF\x00\x80\x00", 5), image.substr(ImageHeaderLength, 5));
}

}  // namespace
