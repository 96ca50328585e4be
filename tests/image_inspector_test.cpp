// The image inspector of quillo-run: every example's image is sound and gives back the code
// that --bin wrote from the run, and each kind of damage is named by its own message.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "cassette_image.h"
#include "image_inspector.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;


CapturedRun Inspect(const TempFolder& folder, const std::string& image, const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments{"--inspect", image};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunCapturingIn(QUILLO_RUN_PROGRAM, arguments, folder / "");
}

// The line of the inspector's account that starts with name.
std::string AccountLine(const std::string& out, const std::string& name)
{
    std::string key = "  " + name + ":";
    size_t at = out.find(key);
    if (at == std::string::npos)
        return "";
    return out.substr(at, out.find('\n', at) - at);
}

}  // namespace

TEST(ImageInspectorTest, AgreesWithBinAndTheReportOnEveryExample)
{
    TempFolder tree;
    const std::string quilloRun = CopyExampleTree(tree);
    for (const fs::path& source : ExampleSources(tree / "examples")) {
        const std::string stem = source.stem().string();
        SCOPED_TRACE(stem);
        CapturedRun run = RunCapturingIn(quilloRun, {"--bin", stem + ".bin", source.string()}, tree.Path());
        ASSERT_EQ(0, run.Status) << run.Err;
        const std::string folder = source.parent_path().string();
        const std::string image = folder + "/" + stem + (stem == "loader" ? ".cas" : ".kqt");
        const std::string report = ReadFileBytes(folder + "/" + stem + ".log");

        CapturedRun inspect = Inspect(tree, image, {"--bin", stem + ".out"});
        EXPECT_EQ(0, inspect.Status) << inspect.Out << inspect.Err;
        EXPECT_EQ("", inspect.Err);
        EXPECT_EQ(ReadFileBytes(tree / (stem + ".bin")), ReadFileBytes(tree / (stem + ".out")));
        std::string origin = ReportValue(report, "ORG");
        EXPECT_EQ("  start:         " + (origin.empty() ? std::string("7AE9H") : origin),
                  AccountLine(inspect.Out, "start"));
        EXPECT_EQ("  code size:     " + ReportValue(report, "SIZE") + " (" +
                      std::to_string(ReadFileBytes(tree / (stem + ".bin")).size()) + " bytes)",
                  AccountLine(inspect.Out, "code size"));
        EXPECT_EQ("  checksum:      " + ReportValue(report, "16ADDCHECKSUM") + " (the code sums to it)",
                  AccountLine(inspect.Out, "checksum"));
        // The name is the TITLE up to its first ".": HELLO.ASM gives HELLO.
        EXPECT_EQ("  name:          " + [&] {
            std::string upper = stem;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return stem == "main" ? std::string("SPLIT") : upper;
        }(), AccountLine(inspect.Out, "name"));
    }
}

// Damage of each kind, on a sound image of 5 code bytes and on a padded one.
TEST(ImageInspectorTest, EachKindOfDamageHasItsOwnMessage)
{
    TempFolder folder;
    folder.Write("prog.asm",
                 "        ORG 8000\n"
                 "START:  LD A,1         ; 3E 01\n"
                 "        CALL START     ; CD 00 80\n");
    ASSERT_EQ(0, RunCapturingIn(QUILLO_RUN_PROGRAM, {"prog.asm"}, folder / "").Status);
    // 162 + 6 ("QUILLO") + 5 bytes: the data field (6 bytes) from 145, the checksum at 151.
    const std::string sound = ReadFileBytes(folder / "prog.kqt");
    ASSERT_EQ(173u, sound.size());

    std::mt19937 random(15);
    std::string noise(300, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());

    struct Case {
        const char* Name;
        std::string Image;
        const char* Message;  // what err says after "quillo-run: damaged.kqt: "
    };
    std::string flipped = sound;
    flipped[151] = static_cast<char>(flipped[151] ^ 0xFF);
    std::string fileType = sound;
    fileType[133] = '\xF2';
    std::string added = sound + std::string("\x01", 1);
    std::string badPadding = sound;
    badPadding.insert(145 + 6, 1, '\x07');
    const Case cases[] = {
        {"flipped checksum byte", flipped, "checksum: the trailer holds FE8CH but the code sums to 018CH"},
        {"wrong file type", fileType, "file type: the file type is F2H, not F1H: not a program image"},
        {"random bytes", noise, nullptr},
        {"empty", "", "leader: the file is empty"},
        {"cut in the leader", sound.substr(0, 100),
         "leader: the file ends after 100 bytes, inside the leader of 128 80H bytes: the image is cut short"},
        {"cut in the sync", sound.substr(0, 130),
         "sync: the file ends after 130 bytes, inside the sync of 5 FEH bytes: the image is cut short"},
        {"cut in the name", sound.substr(0, 137),
         "name: the file ends after 137 bytes, inside the program name: the image is cut short"},
        {"cut in the addresses", sound.substr(0, 143),
         "addresses: the file ends after 143 bytes, inside the start and end addresses: the image is cut short"},
        {"cut in the code", sound.substr(0, 148),
         "code: the file ends after 148 bytes, inside the code: the addresses 8000H to 8005H need 6 bytes of"
         " data from byte 145: the image is cut short"},
        {"cut in the trailer", sound.substr(0, 160),
         "trailer: the file ends after 160 bytes, inside the trailer of a 2-byte checksum and 20 00H bytes: the"
         " image is cut short"},
        {"a byte added", added,
         "trailer: byte 173 is 01H where the last 20 bytes are 00H: the image is cut short or has bytes added"},
        {"more code than the end address counts", badPadding,
         "padding: byte 151 is 07H between the code and the checksum, where only 00H padding belongs: more code"
         " than the end address 8005H counts, or bytes added"},
    };
    std::set<std::string> messages;
    for (const Case& c : cases) {
        folder.Write("damaged.kqt", c.Image);
        CapturedRun run = Inspect(folder, "damaged.kqt", {"--bin", "code.bin"});
        EXPECT_EQ(1, run.Status) << c.Name << "\n" << run.Out << run.Err;
        const std::string prefix = "quillo-run: damaged.kqt: ";
        ASSERT_EQ(prefix, run.Err.substr(0, prefix.size())) << c.Name << run.Err;
        std::string message = run.Err.substr(prefix.size(), run.Err.find('\n') - prefix.size());
        if (c.Message) {
            EXPECT_EQ(c.Message, message) << c.Name;
        }
        EXPECT_TRUE(messages.insert(message).second) << c.Name << ": " << message;
        EXPECT_NE(std::string::npos, run.Err.find("the code of a damaged image is not taken out")) << c.Name;
        EXPECT_FALSE(fs::exists(folder / "code.bin")) << c.Name;
    }
    // What random bytes give: the first byte that is not a leader byte.
    folder.Write("damaged.kqt", noise);
    EXPECT_NE(std::string::npos, Inspect(folder, "damaged.kqt").Err.find(": leader: byte 0 is "));
    EXPECT_EQ(2, Inspect(folder, "missing.kqt").Status);
}

// In process: every shorter piece of a sound image is rejected, and random images of every
// length up to a few hundred bytes give a verdict without reading outside them.
TEST(ImageInspectorTest, NoPrefixOfAnImageAndNoRandomBytesPassAsSound)
{
    std::unique_ptr<RunState> state = NewRunState();
    const uint8_t code[] = {0x3E, 0x01, 0xC9};
    for (size_t i = 0; i < sizeof code; ++i)
        state->CodeBuffer[i] = code[i];
    state->EmittedSize = 3;
    state->OriginAddress = 0x8000;
    ComputeCodeChecksum(*state);
    std::vector<uint8_t> bytes = BuildCassetteImage(*state);
    const std::string image(bytes.begin(), bytes.end());
    ImageInspection whole = InspectImage(image);
    ASSERT_TRUE(whole.Sound) << whole.Field << ": " << whole.Problem;
    EXPECT_EQ(std::string("\x3E\x01\xC9", 3), whole.Code);
    for (size_t length = 0; length < image.size(); ++length)
        EXPECT_FALSE(InspectImage(image.substr(0, length)).Sound) << length;

    std::mt19937 random(1515);
    for (size_t length = 0; length < 400; ++length) {
        std::string noise(length, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        // A real leader, sync and type in front, so that the later fields see the noise too.
        std::string framed = image.substr(0, 134) + noise;
        EXPECT_FALSE(InspectImage(noise).Sound);
        ImageInspection inspection = InspectImage(framed);
        if (inspection.Sound) {
            EXPECT_TRUE(inspection.Checksum == inspection.CodeSum || inspection.FromFailedRun);
        } else {
            EXPECT_FALSE(inspection.Problem.empty());
        }
    }
}

// The padding is what lies between the data field and the trailer; a run with fatal errors
// leaves 0000H in the checksum field, which the inspector names without calling it damage.
TEST(ImageInspectorTest, PaddingAndTheChecksumOfAFailedRun)
{
    std::unique_ptr<RunState> state = NewRunState();
    for (int i = 0; i < 299; ++i)
        state->CodeBuffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    state->EmittedSize = 299;
    state->PadSize = 256;
    ComputeCodeChecksum(*state);
    std::vector<uint8_t> bytes = BuildCassetteImage(*state);
    ImageInspection padded = InspectImage(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(padded.Sound) << padded.Problem;
    // 300 bytes of data and 212 of padding make 512.
    EXPECT_EQ(212, padded.Padding);
    EXPECT_EQ(299, padded.Size);
    EXPECT_EQ(0x7AE9, padded.Start);
    EXPECT_EQ(0x7AE9 + 299, padded.End);
    EXPECT_FALSE(padded.FromFailedRun);

    state->CodeChecksum = 0;
    bytes = BuildCassetteImage(*state);
    ImageInspection failed = InspectImage(std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(failed.Sound);
    EXPECT_TRUE(failed.FromFailedRun);
    EXPECT_EQ(state->CodeChecksum, failed.Checksum);
}
