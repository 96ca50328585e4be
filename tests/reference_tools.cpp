#include "reference_tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

bool ProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / name))
            return true;
    return false;
}

void RequireReference(const std::string& program, const std::string& purpose)
{
    ASSERT_TRUE(ProgramOnPath(program))
        << program << " is missing: this test checks " << purpose << " against it. Install the Debian package "
        << program << " (tools/install-test-deps does).";
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ToolHex(int value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%0*xh", digits, value);
    return text;
}
