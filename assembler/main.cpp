#include "platform.h"
#include "startup.h"

#ifndef QUILLO_VERSION
#define QUILLO_VERSION "unknown"
#endif

// quillo prints nothing, so its version is only kept in the program file, for `strings`;
// quillo-run --version reports the same version.
[[gnu::used]] static constexpr char VersionText[] = "quillo version " QUILLO_VERSION;

int main(int argc, char** argv)
{
    SetWorkingFolderToProgramFolder();
    // Only element 0 is read: it carries "@" or "#" and the source path.
    return RunQuillo(argc > 0 && argv[0] ? argv[0] : "");
}
