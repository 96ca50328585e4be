/*
 * Checks the uninstaller's two art files byte by byte against the bitmap and icon layouts. ReadArt
 * loads a whole file, and Word and Long pick little-endian numbers out of it at fixed offsets.
 * Neither checks the offset, so each test asserts the exact file size before reading any field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadArt(const std::string& name)
{
    // A file that cannot be opened gives an empty string, which then fails the size assertion.
    std::ifstream file(std::string(UNINSTALL_ART) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

unsigned Word(const std::string& bytes, size_t offset)
{
    // The casts stop bytes from 80H up from being sign-extended. Bytes 46H 17H give 1746H, or
    // 5958.
    return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
}

std::uint32_t Long(const std::string& bytes, size_t offset)
{
    return Word(bytes, offset) | static_cast<std::uint32_t>(Word(bytes, offset + 2)) << 16;
}

TEST(UninstallPictures, LogoIsAnUncompressed24BitBitmapOf47By41)
{
    std::string bitmap = ReadArt("logo.bmp");
    ASSERT_EQ(5958u, bitmap.size());  // 14 + 40 + 41 rows of 144 bytes (141 padded to 4)
    EXPECT_EQ("BM", bitmap.substr(0, 2));
    EXPECT_EQ(5958u, Long(bitmap, 2));
    EXPECT_EQ(54u, Long(bitmap, 10));
    EXPECT_EQ(40u, Long(bitmap, 14));
    EXPECT_EQ(47u, Long(bitmap, 18));
    EXPECT_EQ(41u, Long(bitmap, 22));
    EXPECT_EQ(24u, Word(bitmap, 28));
    EXPECT_EQ(0u, Long(bitmap, 30));
}

TEST(UninstallPictures, IconHoldsOne32By32ImageOf256Colours)
{
    std::string icon = ReadArt("uninstall.ico");
    // 6 + 16 directory, 40 header, 256 x 4 palette, 32 x 32 colours, 32 x 4 mask
    ASSERT_EQ(2238u, icon.size());
    EXPECT_EQ(0u, Word(icon, 0));
    EXPECT_EQ(1u, Word(icon, 2));  // an icon, not a cursor
    EXPECT_EQ(1u, Word(icon, 4));  // one image
    EXPECT_EQ(32, icon[6]);
    EXPECT_EQ(32, icon[7]);
    EXPECT_EQ(0, icon[8]);  // 256 colours
    EXPECT_EQ(8u, Word(icon, 12));
    // The image takes all that follows the 22 directory bytes: 2238 - 22 = 2216.
    EXPECT_EQ(2216u, Long(icon, 14));
    EXPECT_EQ(22u, Long(icon, 18));
    EXPECT_EQ(32u, Long(icon, 22 + 4));
    EXPECT_EQ(64u, Long(icon, 22 + 8));  // colour rows and mask rows
    EXPECT_EQ(8u, Word(icon, 22 + 14));
}

}  // namespace
