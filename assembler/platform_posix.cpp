#include "platform.h"

#include <unistd.h>

#include <climits>

std::string ProgramFolder()
{
    // Element 0 holds the source path, so the program file is found through the kernel.
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string program(path, static_cast<size_t>(length));
    size_t slash = program.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : program.substr(0, slash);
}

void SetWorkingFolderToProgramFolder()
{
    std::string folder = ProgramFolder();
    if (chdir(folder.c_str()) != 0) {
        // Relative paths then resolve against the folder the program was started from.
    }
}
