#include "reference_tools.h"

#include <gtest/gtest.h>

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
