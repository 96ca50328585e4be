// Whole runs of the program on the small sources of tests/data/e2e, compared with the
// image and report worked out by hand beside each source (see the README there).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string FixtureFolder = std::string(QUILLO_TEST_DATA) + "/e2e/";
const std::string OlderReport = "older report, to be left alone\r\n";

// "XX" is one byte, "XX*N" N of them, "#" comments to the end of the line.
std::vector<uint8_t> ParseHexImage(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream tokens(line.substr(0, line.find('#')));
        std::string token;
        while (tokens >> token) {
            size_t star = token.find('*');
            unsigned long value = std::stoul(token.substr(0, star), nullptr, 16);
            unsigned long count = star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
            bytes.insert(bytes.end(), count, static_cast<uint8_t>(value));
        }
    }
    return bytes;
}

// Sixteen bytes a line, so that a mismatch shows where it is.
std::string HexDump(const std::string& bytes)
{
    std::string dump;
    char cell[24];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            std::snprintf(cell, sizeof cell, "%04zX:", i);
            dump += cell;
        }
        std::snprintf(cell, sizeof cell, " %02X", static_cast<unsigned char>(bytes[i]));
        dump += cell;
        if (i % 16 == 15 || i + 1 == bytes.size())
            dump += '\n';
    }
    return dump;
}

// The expected report is kept with LF line ends; the program writes CR LF.
std::string WithCrLf(const std::string& text)
{
    std::string converted;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

// The elapsed time differs from run to run: a value of four characters becomes "*".
std::string MaskElapsed(std::string report)
{
    const std::string key = "[ELAPSED]=";
    size_t start = report.find(key);
    if (start == std::string::npos)
        return report;
    start += key.size();
    size_t end = report.find("\r\n", start);
    if (end != std::string::npos && end - start == 4)
        report.replace(start, 4, "*");
    return report;
}

std::set<std::string> FileNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs the program on NAME.asm and compares what it writes with NAME.hex and NAME.report.
// imageExtension is empty when the report takes the image's name.
void CheckFixture(const std::string& name, const std::string& imageExtension)
{
    SCOPED_TRACE(name);
    TempFolder folder;
    std::string source = ReadFileBytes(FixtureFolder + name + ".asm");
    ASSERT_FALSE(source.empty());
    folder.Write(name + ".asm", source);

    bool expectReport = fs::exists(FixtureFolder + name + ".report");
    if (!expectReport)
        folder.Write(name + ".log", OlderReport);

    std::string element0 = "@";
    element0 += folder / (name + ".asm");
    ASSERT_EQ(0, RunProgram(QuilloProgram(), element0));

    std::set<std::string> expectedNames = {name + ".asm", name + ".log"};
    if (!imageExtension.empty()) {
        expectedNames.insert(name + imageExtension);
        std::vector<uint8_t> expected = ParseHexImage(ReadFileBytes(FixtureFolder + name + ".hex"));
        std::string image = ReadFileBytes(folder / (name + imageExtension));
        EXPECT_EQ(HexDump(std::string(expected.begin(), expected.end())), HexDump(image));
    }
    if (expectReport)
        EXPECT_EQ(WithCrLf(ReadFileBytes(FixtureFolder + name + ".report")),
                  MaskElapsed(ReadFileBytes(folder / (name + ".log"))));
    else
        EXPECT_EQ(OlderReport, ReadFileBytes(folder / (name + ".log")));
    EXPECT_EQ(expectedNames, FileNames(folder.Path()));
}

TEST(EndToEnd, NoOrg) { CheckFixture("noorg", ".kqt"); }
TEST(EndToEnd, OrgAndEntry) { CheckFixture("org_entry", ".kqt"); }
TEST(EndToEnd, LabelsStructuresAndTitle) { CheckFixture("labels", ".kqt"); }
TEST(EndToEnd, DataOnly) { CheckFixture("data_only", ".kqt"); }
TEST(EndToEnd, FatalErrorsCutTheListing) { CheckFixture("errors", ".kqt"); }
TEST(EndToEnd, MissingIncludeIsALoadingError) { CheckFixture("include_missing", ".kqt"); }
TEST(EndToEnd, NoError) { CheckFixture("noerror", ".kqt"); }
TEST(EndToEnd, NoLog) { CheckFixture("nolog", ".kqt"); }
TEST(EndToEnd, Pad) { CheckFixture("pad", ".kqt"); }
TEST(EndToEnd, WriteAs) { CheckFixture("writeas", ".com"); }
TEST(EndToEnd, WriteAsLogIsReplacedByTheReport) { CheckFixture("writeas_log", ""); }

}  // namespace
