// The output of quillo-run: every integer type in decimal, the string sink, and the error
// output that pushes the pending account out first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "test_support.h"
#include "text_out.h"

TEST(TextOutTest, WritesTextsAndIntegersOfEveryWidth)
{
    std::string text;
    TextOut out(text);
    const std::string name = "prog.asm";
    out << "line " << name << ':' << std::string_view("col") << ' ' << 0 << ' ' << -1 << ' '
        << std::numeric_limits<int>::min() << ' ' << std::numeric_limits<int64_t>::min() << ' '
        << std::numeric_limits<int64_t>::max() << ' ' << std::numeric_limits<uint64_t>::max() << ' '
        << std::numeric_limits<size_t>::max() << ' ' << static_cast<int16_t>(-32768) << ' '
        << static_cast<uint16_t>(65535) << ' ' << 4000000000u << ' ' << static_cast<long long>(-7) << "\n";
    EXPECT_EQ(text, "line prog.asm:col 0 -1 -2147483648 -9223372036854775808 9223372036854775807 "
                    "18446744073709551615 18446744073709551615 -32768 65535 4000000000 -7\n");
}

TEST(TextOutTest, ErrorOutputFlushesThePendingAccountFirst)
{
    TempFolder folder;
    const std::string accountPath = folder / "account";
    // Buffered in full, as stdout is when it goes to a file.
    std::FILE* accountFile = std::fopen(accountPath.c_str(), "wb");
    std::FILE* errorFile = std::fopen((folder / "errors").c_str(), "wb");
    ASSERT_TRUE(accountFile && errorFile);
    TextOut account(accountFile);
    TextOut errors(errorFile, accountFile);

    account << "Assembled prog.asm\n";
    EXPECT_EQ(ReadFileBytes(accountPath), "");  // still in the buffer
    errors << "prog.asm:3: error: ...\n";
    EXPECT_EQ(ReadFileBytes(accountPath), "Assembled prog.asm\n");
    account << "more";
    account.Flush();
    EXPECT_EQ(ReadFileBytes(accountPath), "Assembled prog.asm\nmore");
    std::fclose(accountFile);
    std::fclose(errorFile);
    EXPECT_EQ(ReadFileBytes(folder / "errors"), "prog.asm:3: error: ...\n");
}
