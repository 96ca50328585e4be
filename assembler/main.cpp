#include "platform.h"
#include "startup.h"

int main(int argc, char** argv)
{
    SetWorkingFolderToProgramFolder();
    // Only element 0 is read: it carries "@" or "#" and the source path.
    return RunQuillo(argc > 0 && argv[0] ? argv[0] : "");
}
