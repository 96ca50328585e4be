/*
 * Checks the cassette image byte by byte against expected bytes written out by hand. Most tests
 * fill a RunState directly, without assembling a source, and pass it to BuildCassetteImage. The
 * image runs in a fixed order: lead, name with its zero end mark, start and end address, data
 * field, optional padding, checksum and twenty zeros, so a longer name shifts what follows it. The
 * builder writes the checksum stored in the state; ComputeCodeChecksum is a separate step that has
 * to come first when a real sum is wanted. The last tests go through WriteCassetteImage and look
 * at what is left in a temporary folder.
 */
#include "cassette_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "paths.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The parentheses pick the constructor for a count and a value; braces would ask for a list of two
// bytes.
Bytes Repeat(uint8_t value, size_t count)
{
    return Bytes(count, value);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Leader, sync and file type: the first 134 bytes of every image.
Bytes Lead()
{
    return Join({Repeat(0x80, 128), Repeat(0xFE, 5), {0xF1}});
}

// The name in the image when a test leaves ProgramName alone. With its end mark it takes 7 bytes
// after the 134 of Lead(), which puts the start address at offset 141 and the data field at 145.
const Bytes QuilloName = {'Q', 'U', 'I', 'L', 'L', 'O', 0x00};

// Sets only the code and its size. CodeChecksum is left to the test, since the builder does not
// add up the code itself.
std::unique_ptr<RunState> StateWithCode(const Bytes& code)
{
    auto state = std::make_unique<RunState>();
    std::copy(code.begin(), code.end(), state->CodeBuffer.begin());
    state->EmittedSize = static_cast<int32_t>(code.size());
    return state;
}

TEST(CassetteImage, DefaultImageWithoutOrgStartsAt7AE9)
{
    // LD A,5 / RET: 3E 05 C9, checksum computed by hand as 3E+05+C9 = 010CH.
    auto state = StateWithCode({0x3E, 0x05, 0xC9});
    state->CodeChecksum = 0x010C;
    Bytes expected = Join({Lead(), QuilloName,
                           {0x7A, 0xE9, 0x7A, 0xEC},  // start, end = 7AE9H + 3
                           {0x3E, 0x05, 0xC9, 0x00},  // the code and one entry past it
                           {0x01, 0x0C}, Repeat(0x00, 20)});
    Bytes image = BuildCassetteImage(*state);
    EXPECT_EQ(expected, image);
    EXPECT_EQ(0x7A, image[141]);
    EXPECT_EQ(0xE9, image[142]);
}

TEST(CassetteImage, EmptyCodeGivesOneDataByteAndEqualAddresses)
{
    auto state = std::make_unique<RunState>();
    Bytes expected = Join({Lead(), QuilloName, {0x7A, 0xE9, 0x7A, 0xE9}, {0x00}, {0x00, 0x00},
                           Repeat(0x00, 20)});
    Bytes image = BuildCassetteImage(*state);
    EXPECT_EQ(expected, image);
    // 162 is the length without the name: 134 lead bytes, the end mark, 4 address bytes, one data
    // byte, 2 checksum bytes and 20 zeros. The 6 is for "QUILLO".
    EXPECT_EQ(162u + 6u, image.size());
}

TEST(CassetteImage, OrgGivesStartAndEndAddressHighByteFirst)
{
    Bytes code;
    for (uint8_t i = 1; i <= 0x10; ++i)
        code.push_back(i);
    auto state = StateWithCode(code);
    state->OriginAddress = 0x8000;
    state->CodeChecksum = 0x0088;  // 1 + 2 + ... + 16 = 136
    state->CodeBuffer[0x10] = 0x5A;  // left there by pass 1: the data field shows it
    Bytes expected = Join({Lead(), QuilloName, {0x80, 0x00, 0x80, 0x10}, code, {0x5A}, {0x00, 0x88},
                           Repeat(0x00, 20)});
    EXPECT_EQ(expected, BuildCassetteImage(*state));
}

TEST(CassetteImage, ProgramNameIsCutToSixteenCharacters)
{
    auto state = std::make_unique<RunState>();
    state->ProgramName = "ABCDEFGHIJKLMNOPQRST";
    Bytes named = BuildCassetteImage(*state);
    Bytes expectedName = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 0x00};
    // The name starts at offset 134; 16 characters and the end mark reach up to offset 151.
    EXPECT_EQ(expectedName, Bytes(named.begin() + 134, named.begin() + 151));
    EXPECT_EQ(162u + 16u, named.size());

    // An empty name is not replaced by the default one: only the end mark remains, and the
    // addresses follow at once.
    state->ProgramName = "";
    Bytes unnamed = BuildCassetteImage(*state);
    EXPECT_EQ(Join({Lead(), {0x00}, {0x7A, 0xE9, 0x7A, 0xE9}, {0x00}, {0x00, 0x00}, Repeat(0x00, 20)}),
              unnamed);

    // Characters are bytes: a code above 7FH is written as it is.
    state->ProgramName = "\xE9";
    EXPECT_EQ(0xE9, BuildCassetteImage(*state)[134]);
}

TEST(CassetteImage, PaddingFillsTheDataFieldToTheNextBlock)
{
    struct Case {
        int32_t EmittedSize;
        int32_t PadSize;
        size_t Padding;
    };
    // Padding is counted on the data field alone, EmittedSize + 1 bytes, and not on the header
    // before it. Counted from the start of the image, the first case would reach 445 bytes and
    // need 67 zeros instead of 212.
    const Case cases[] = {
        {299, 256, 212},  // 300 data bytes + 212 = 512
        {255, 256, 0},    // 256 data bytes already fill a block
        {0, 16, 15},      // the single data byte of an empty program
        {3, 0, 0},        // no PAD
        {3, -16, 0},      // a negative block size pads nothing
        {4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.EmittedSize) + " / " + std::to_string(c.PadSize));
        auto state = std::make_unique<RunState>();
        state->EmittedSize = c.EmittedSize;
        state->PadSize = c.PadSize;
        state->CodeChecksum = 0x1234;
        // Filled with a nonzero byte, the entry past the code included, so that data can be told
        // from the zeros of the padding.
        std::fill(state->CodeBuffer.begin(), state->CodeBuffer.begin() + c.EmittedSize + 1, 0xAA);
        Bytes image = BuildCassetteImage(*state);
        size_t dataStart = 141 + 4;
        size_t dataLength = static_cast<size_t>(c.EmittedSize) + 1;
        ASSERT_EQ(dataStart + dataLength + c.Padding + 22, image.size());
        EXPECT_EQ(Repeat(0xAA, dataLength), Bytes(image.begin() + dataStart, image.begin() + dataStart + dataLength));
        size_t trailer = dataStart + dataLength + c.Padding;
        EXPECT_EQ(Repeat(0x00, c.Padding), Bytes(image.begin() + dataStart + dataLength, image.begin() + trailer));
        EXPECT_EQ(Join({{0x12, 0x34}, Repeat(0x00, 20)}), Bytes(image.begin() + trailer, image.end()));
    }
}

// The size counts modulo 65536, so 65536 acts like 0: the data field holds entry 0 alone and 22H
// must not appear. The end address 17AE9H loses its top bit and equals the start.
TEST(CassetteImage, SizeOf65536GivesOneDataByteAndTheStartAddressAgain)
{
    auto state = std::make_unique<RunState>();
    state->EmittedSize = 65536;
    state->CodeBuffer[0] = 0x11;
    state->CodeBuffer[1] = 0x22;
    Bytes expected = Join({Lead(), QuilloName, {0x7A, 0xE9, 0x7A, 0xE9}, {0x11}, {0x00, 0x00}, Repeat(0x00, 20)});
    EXPECT_EQ(expected, BuildCassetteImage(*state));
}

TEST(CassetteImage, AddressesOutsideSixteenBitsUseTheTruncatingSplit)
{
    // high = value / 256 truncated toward zero, low = value - 256 * high, each cut to 8 bits.
    struct Case {
        int32_t Origin;
        int32_t EmittedSize;
        Bytes Header;
    };
    // The -1 row tells division from a shift: an arithmetic shift right by 8 would give FFH as the
    // high byte, where truncation gives 00H.
    const Case cases[] = {
        {-1, 0, {0x00, 0xFF, 0x00, 0xFF}},         // -1 / 256 = 0, low -1
        {-300, 0, {0xFF, 0xD4, 0xFF, 0xD4}},       // -300 / 256 = -1, low -44
        {0x12345, 0, {0x23, 0x45, 0x23, 0x45}},    // above 65535: its low 16 bits
        {0xFFFF, 2, {0xFF, 0xFF, 0x00, 0x01}},     // end 10001H
        {0x7FFFFFFF, 1, {0xFF, 0xFF, 0x00, 0x00}}, // end wraps to -80000000H: high -800000H, low 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Origin);
        auto state = std::make_unique<RunState>();
        state->OriginAddress = c.Origin;
        state->EmittedSize = c.EmittedSize;
        Bytes image = BuildCassetteImage(*state);
        EXPECT_EQ(c.Header, Bytes(image.begin() + 141, image.begin() + 145));
    }
}

TEST(CassetteImage, NegativeSizeKeepsTheDataFieldInsideTheBuffer)
{
    // A negative DEFS count can leave EmittedSize at -2: S is its low 16 bits, 65534.
    auto state = std::make_unique<RunState>();
    state->EmittedSize = -2;
    state->CodeBuffer[65534] = 0x77;
    state->CodeBuffer[65535] = 0x66;
    Bytes image = BuildCassetteImage(*state);
    // The 162 already includes one data byte, so the data field is 65535 bytes long, entries 0 to
    // 65534. The 66H in entry 65535 marks the first one that must stay out.
    ASSERT_EQ(162u + 6u + 65534u, image.size());
    EXPECT_EQ((Bytes{0x7A, 0xE9, 0x7A, 0xE7}), Bytes(image.begin() + 141, image.begin() + 145));
    EXPECT_EQ(0x77, image[145 + 65534]);
    EXPECT_EQ(0x00, image[145 + 65535]);  // checksum high byte follows the last data byte
}

TEST(CassetteImage, ChecksumAddsAllEntriesUpTo65535)
{
    auto state = std::make_unique<RunState>();
    state->CodeBuffer[0] = 0xFF;
    state->CodeBuffer[0x8000] = 0x02;
    state->CodeBuffer[65535] = 0x01;
    state->CodeBuffer[65536] = 0x77;  // the spare entries past 65535 are not summed
    // A leftover value shows that the sum starts afresh: FFH + 02H + 01H = 102H, with nothing of
    // 12345 in it.
    state->CodeChecksum = 12345;
    ComputeCodeChecksum(*state);
    EXPECT_EQ(0x102, state->CodeChecksum);

    // The 32-bit sum is kept; the image shows its low 16 bits.
    std::fill(state->CodeBuffer.begin(), state->CodeBuffer.end(), 0xFF);
    ComputeCodeChecksum(*state);
    EXPECT_EQ(65536 * 255, state->CodeChecksum);
    // The sum just computed is FF0000H, whose low 16 bits are zero, so a value with two distinct
    // low bytes is set by hand to show which ones are written and in what order.
    state->CodeChecksum = 0x12ABCD;
    Bytes image = BuildCassetteImage(*state);
    EXPECT_EQ((Bytes{0xAB, 0xCD}), Bytes(image.end() - 22, image.end() - 20));
}

TEST(CassetteImage, ReplaceExtensionDropsOnlyAnExtensionOfTheBaseName)
{
    struct Case {
        const char* Path;
        const char* Extension;
        const char* Result;
    };
    // Only a dot after the last separator counts, and both slash and backslash separate. The new
    // extension brings its own dot; a name ending in a dot loses just that dot.
    const Case cases[] = {
        {"C:\\work\\game.bin", ".kqt", "C:\\work\\game.kqt"},
        {"sub/game.bin", ".x.y", "sub/game.x.y"},
        {"sub/game.x.y", ".log", "sub/game.x.log"},
        {"C:\\my.dir\\prog", ".kqt", "C:\\my.dir\\prog.kqt"},
        {"my.dir/prog", ".kqt", "my.dir/prog.kqt"},
        {"prog", ".kqt", "prog.kqt"},
        {".bin", ".kqt", ".kqt"},
        {"a.b.", ".log", "a.b.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Result, ReplaceExtension(c.Path, c.Extension)) << c.Path;
}

TEST(CassetteImage, WriteGivesOutputPathItsExtensionAndReplacesAnOlderFile)
{
    TempFolder folder;
    auto state = StateWithCode({0xC9});
    state->OutputPath = folder / "game.bin";
    state->OutputExtension = ".kqt";
    // The older file is longer than the new image of 169 bytes, so writing over it without cutting
    // it short would leave a tail that the comparison finds.
    folder.Write("game.kqt", std::string(1000, 'x'));
    WriteCassetteImage(*state);
    EXPECT_EQ(folder / "game.kqt", state->OutputPath);
    Bytes image = BuildCassetteImage(*state);
    EXPECT_EQ(std::string(image.begin(), image.end()), ReadFileBytes(folder / "game.kqt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "game.bin"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));  // no temporary left
}

TEST(CassetteImage, WriteIntoAMissingFolderLeavesNothing)
{
    TempFolder folder;
    auto state = StateWithCode({0xC9});
    state->OutputPath = folder / "missing/game.bin";
    state->OutputExtension = ".kqt";
    WriteCassetteImage(*state);
    // OutputPath takes its new extension even though no file could be written, and the missing
    // folder is not created.
    EXPECT_EQ(folder / "missing/game.kqt", state->OutputPath);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(CassetteImage, WriteOverAFolderLeavesTheFolderAndNoTemporaryFile)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "game.kqt");
    // With a file inside, the folder standing under the output's name cannot simply be replaced,
    // so the write has to fail and its contents must survive.
    folder.Write("game.kqt/keep", "kept");
    auto state = StateWithCode({0xC9});
    state->OutputPath = folder / "game.bin";
    state->OutputExtension = ".kqt";
    WriteCassetteImage(*state);
    EXPECT_EQ("kept", ReadFileBytes(folder / "game.kqt/keep"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));
}

}  // namespace
