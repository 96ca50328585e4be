// The calls that differ between POSIX and Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// Folder that holds the running program file.
std::string ProgramFolder();

// Makes the program's own folder the working folder.
void SetWorkingFolderToProgramFolder();

using SideThread = uintptr_t;

// Runs beside on a thread of its own while here runs on this one, and returns when both
// have ended; one after the other where the system gives no thread. An exception that
// beside throws is thrown here once both have ended.
void RunSideBySide(const std::function<void()>& beside, const std::function<void()>& here);

// Work run on a thread of its own from Start until Join, or at once, in Start, where the
// system gives no thread. Join waits for it and throws here what it threw; a task not
// joined is waited for when it is destroyed, and what it threw is then dropped.
class SideTask {
public:
    SideTask() = default;
    SideTask(const SideTask&) = delete;
    SideTask& operator=(const SideTask&) = delete;
    ~SideTask();

    void Start(std::function<void()> work);
    // The same only where a thread can be had: false, and nothing run, where none can.
    bool StartOnThread(std::function<void()> work);
    void Join();

private:
    void Wait();

    std::function<void()> work_;
    void* side_ = nullptr;  // what the thread is handed
    SideThread thread_ = 0;
    bool running_ = false;
};

// Asks the system to begin writing bytes of the file from the offset to the disk now, without
// waiting for it; false where it has no such call (then the file is written as always).
bool StartWriteback(std::FILE* file, uint64_t offset, uint64_t bytes);
bool CanStartWriteback();

// CPUs this process may run on; 1 where the system does not say.
int UsableCpus();

// One step of waiting for another thread, round counting the steps taken so far: a pause of
// the CPU at first, then giving the CPU up, then sleeping a little, so that a long wait
// costs little and a short one is not slowed by a sleep.
void WaitBriefly(unsigned round);

// The thread beneath RunSideBySide and SideTask: started on RunSideWork(work), false where
// the system gives no thread; joined once.
bool StartSideThread(void* work, SideThread& thread);
void JoinSideThread(SideThread thread);
void RunSideWork(void* work);
