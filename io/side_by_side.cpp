#include <exception>
#include <memory>

#include "platform.h"

namespace {

struct SideWork {
    const std::function<void()>* Work;
    std::exception_ptr Thrown;
};

}  // namespace

void RunSideWork(void* work)
{
    auto* side = static_cast<SideWork*>(work);
    try {
        (*side->Work)();
    } catch (...) {
        side->Thrown = std::current_exception();
    }
}

SideTask::~SideTask()
{
    Wait();
    delete static_cast<SideWork*>(side_);
}

void SideTask::Start(std::function<void()> work)
{
    if (!StartOnThread(work))
        work();
}

bool SideTask::StartOnThread(std::function<void()> work)
{
    Wait();
    delete static_cast<SideWork*>(side_);
    side_ = nullptr;
    work_ = std::move(work);
    auto side = std::make_unique<SideWork>(SideWork{&work_, nullptr});
    if (!StartSideThread(side.get(), thread_))
        return false;
    side_ = side.release();
    running_ = true;
    return true;
}

void SideTask::Wait()
{
    if (!running_)
        return;
    JoinSideThread(thread_);
    running_ = false;
}

void SideTask::Join()
{
    Wait();
    std::unique_ptr<SideWork> side(static_cast<SideWork*>(side_));
    side_ = nullptr;
    if (side && side->Thrown)
        std::rethrow_exception(side->Thrown);
}

void RunSideBySide(const std::function<void()>& beside, const std::function<void()>& here)
{
    SideTask side;
    side.Start(beside);
    std::exception_ptr thrownHere;
    try {
        here();
    } catch (...) {
        thrownHere = std::current_exception();
    }
    side.Join();  // throws what beside threw, first
    if (thrownHere)
        std::rethrow_exception(thrownHere);
}
