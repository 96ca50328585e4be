// The calls that differ between POSIX and Windows.
#pragma once

#include <string>

// Folder that holds the running program file.
std::string ProgramFolder();

// Makes the program's own folder the working folder.
void SetWorkingFolderToProgramFolder();
