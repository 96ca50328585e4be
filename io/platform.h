// The calls that differ between POSIX and Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Folder that holds the running program file.
std::string ProgramFolder();

// Makes the program's own folder the working folder.
void SetWorkingFolderToProgramFolder();

// Runs beside on a thread of its own while here runs on this one, and returns when both
// have ended; one after the other where the system gives no thread. An exception that
// beside throws is thrown here once both have ended.
void RunSideBySide(const std::function<void()>& beside, const std::function<void()>& here);

// The thread beneath RunSideBySide: started on RunSideWork(work), false where the system
// gives no thread; joined once.
using SideThread = uintptr_t;
bool StartSideThread(void* work, SideThread& thread);
void JoinSideThread(SideThread thread);
void RunSideWork(void* work);
