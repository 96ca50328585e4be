#include "platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <cstdint>
#include <memory>

#include "large_blocks.h"
#include "record_arena.h"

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

namespace {

constexpr size_t HugePageBytes = size_t{2} << 20;

size_t InHugePageSteps(size_t bytes)
{
    return (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
}

}  // namespace

void* MapLargeBlock(size_t bytes)
{
    const size_t size = InHugePageSteps(bytes);
    // One step more than needed, so that a 2 MiB boundary lies inside; the rest is given back.
    const size_t mapped = size + HugePageBytes;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = (start + HugePageBytes - 1) & ~(uintptr_t{HugePageBytes} - 1);
    if (aligned > start)
        munmap(area, aligned - start);
    if (aligned + size < start + mapped)
        munmap(reinterpret_cast<void*>(aligned + size), start + mapped - (aligned + size));
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block works the same, a page at a time.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void PrefaultPages(void* start, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t pageBytes = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + pageBytes - 1) & ~(pageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(pageBytes - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

void UnmapLargeBlock(void* block, size_t bytes)
{
    munmap(block, InHugePageSteps(bytes));
}

void* ReserveRecordRegion(size_t bytes)
{
    // Address space only, on a unit boundary; the pages come as they are written.
    const size_t mapped = bytes + RecordArena::UnitBytes;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = (start + RecordArena::UnitBytes - 1) & ~(uintptr_t{RecordArena::UnitBytes} - 1);
    if (aligned > start)
        munmap(area, aligned - start);
    if (aligned + bytes < start + mapped)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + mapped - (aligned + bytes));
    return reinterpret_cast<void*>(aligned);
}

bool CommitRecordUnits(void* start, size_t bytes, bool hugePages)
{
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the unit works the same, a page at a time.
    if (hugePages)
        madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
    (void)hugePages;
#endif
    return true;
}

void ReleaseRecordRegion(void* start, size_t bytes)
{
    munmap(start, bytes);
}

namespace {

// What the side thread is handed: its work, and the CPUs it may run on once it has started.
struct SideStart {
    void* Work = nullptr;
#ifdef __GLIBC__
    cpu_set_t Allowed{};
    bool Confined = false;
#endif
};

void* RunThread(void* handed)
{
    std::unique_ptr<SideStart> start(static_cast<SideStart*>(handed));
#ifdef __GLIBC__
    if (start->Confined)
        pthread_setaffinity_np(pthread_self(), sizeof start->Allowed, &start->Allowed);
#endif
    RunSideWork(start->Work);
    return nullptr;
}

// Starts the thread on another CPU than this thread's. Left to itself, the scheduler may
// first queue a new thread on its parent's CPU, where the two share one CPU until it is
// moved: about a millisecond on a virtual machine, where the work itself took three. Once
// started, the thread may run anywhere again.
void StartElsewhere([[maybe_unused]] pthread_attr_t& attributes, [[maybe_unused]] SideStart& start)
{
#ifdef __GLIBC__
    if (sched_getaffinity(0, sizeof start.Allowed, &start.Allowed) != 0)
        return;
    cpu_set_t others = start.Allowed;
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE)
        return;
    CPU_CLR(here, &others);
    if (CPU_COUNT(&others) == 0)
        return;
    start.Confined = pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0;
#endif
}

}  // namespace

bool StartSideThread(void* work, SideThread& thread)
{
    auto start = std::make_unique<SideStart>();
    start->Work = work;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    StartElsewhere(attributes, *start);
    pthread_t started;
    bool created = pthread_create(&started, &attributes, RunThread, start.get()) == 0;
    pthread_attr_destroy(&attributes);
#ifdef __GLIBC__
    // The CPUs may have changed since they were read: then anywhere.
    if (!created && start->Confined) {
        start->Confined = false;
        created = pthread_create(&started, nullptr, RunThread, start.get()) == 0;
    }
#endif
    if (!created)
        return false;
    start.release();  // the thread owns it now
    thread = static_cast<SideThread>(started);
    return true;
}

void JoinSideThread(SideThread thread)
{
#ifdef __GLIBC__
    // A side thread still waiting for the CPU it was started on may now take this one, which
    // only waits from here on.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        pthread_setaffinity_np(static_cast<pthread_t>(thread), sizeof allowed, &allowed);
#endif
    pthread_join(static_cast<pthread_t>(thread), nullptr);
}

int UsableCpus()
{
#ifdef __GLIBC__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return CPU_COUNT(&allowed);
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

void WaitBriefly(unsigned round)
{
    if (round < 256) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else if (round < 1024) {
        sched_yield();
    } else {
        const timespec pause{0, 50000};
        nanosleep(&pause, nullptr);
    }
}

bool CanStartWriteback()
{
#ifdef __linux__
    return true;
#else
    return false;
#endif
}

bool StartWriteback([[maybe_unused]] std::FILE* file, [[maybe_unused]] uint64_t offset, [[maybe_unused]] uint64_t bytes)
{
#ifdef __linux__
    return sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE) == 0;
#else
    return false;
#endif
}
