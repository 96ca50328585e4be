#include <exception>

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

void RunSideBySide(const std::function<void()>& beside, const std::function<void()>& here)
{
    SideWork side{&beside, nullptr};
    SideThread thread = 0;
    if (!StartSideThread(&side, thread)) {
        beside();
        here();
        return;
    }
    std::exception_ptr thrownHere;
    try {
        here();
    } catch (...) {
        thrownHere = std::current_exception();
    }
    JoinSideThread(thread);
    if (side.Thrown)
        std::rethrow_exception(side.Thrown);
    if (thrownHere)
        std::rethrow_exception(thrownHere);
}
