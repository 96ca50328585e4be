#include "platform.h"

#include <windows.h>

#include "large_blocks.h"
#include "record_arena.h"

std::string ProgramFolder()
{
    char path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
    size_t separator = program.find_last_of("\\/");
    if (separator == std::string::npos)
        return ".";
    // A program in a root folder keeps its separator: "C:\".
    if (separator == 2 && program[1] == ':')
        return program.substr(0, 3);
    return program.substr(0, separator);
}

void SetWorkingFolderToProgramFolder()
{
    SetCurrentDirectoryA(ProgramFolder().c_str());
}

// Large pages need a privilege that users do not hold: the block is committed memory
// that the system backs a page at a time as it is touched.
void* MapLargeBlock(size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void PrefaultPages(void*, size_t)
{
}

void UnmapLargeBlock(void* block, size_t)
{
    VirtualFree(block, 0, MEM_RELEASE);
}

void* ReserveRecordRegion(size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

bool CommitRecordUnits(void* start, size_t bytes, bool)
{
    return VirtualAlloc(start, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void ReleaseRecordRegion(void* start, size_t)
{
    VirtualFree(start, 0, MEM_RELEASE);
}

namespace {

DWORD WINAPI RunThread(LPVOID work)
{
    RunSideWork(work);
    return 0;
}

}  // namespace

bool StartSideThread(void* work, SideThread& thread)
{
    HANDLE started = CreateThread(nullptr, 0, RunThread, work, 0, nullptr);
    if (!started)
        return false;
    thread = reinterpret_cast<SideThread>(started);
    return true;
}

void JoinSideThread(SideThread thread)
{
    const auto handle = reinterpret_cast<HANDLE>(thread);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

int UsableCpus()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    int count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

void WaitBriefly(unsigned round)
{
    if (round < 256)
        YieldProcessor();
    else if (round < 1024)
        SwitchToThread();
    else
        Sleep(1);
}

bool CanStartWriteback()
{
    return false;
}

bool StartWriteback(std::FILE*, uint64_t, uint64_t)
{
    return false;
}
