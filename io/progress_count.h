// A count that one thread raises as it makes things and another waits on as it takes them:
// the lines loaded so far, while pass 1 runs behind the loading. What the raising thread
// wrote before it raised the count past an entry is there for the thread that waited for it.
#pragma once

#include <atomic>

#include "platform.h"

class ProgressCount {
public:
    // Entries 0 .. count - 1 are made. Only ever raised, by one thread.
    void Raise(int count) { count_.store(count, std::memory_order_release); }
    // No more will come.
    void Finish() { finished_.store(true, std::memory_order_release); }
    // Ready to be raised again from 0.
    void Restart()
    {
        finished_.store(false, std::memory_order_relaxed);
        count_.store(0, std::memory_order_relaxed);
    }

    // The count as the waiting thread last may have seen it, without waiting.
    int Count() const { return count_.load(std::memory_order_acquire); }

    // Waits until entry index is made or no more will come; gives the count then.
    int WaitPast(int index) const
    {
        for (unsigned round = 0;; ++round) {
            // Finished first: a finished count is final.
            const bool finished = finished_.load(std::memory_order_acquire);
            const int count = count_.load(std::memory_order_acquire);
            if (count > index || finished)
                return count;
            WaitBriefly(round);
        }
    }

private:
    std::atomic<int> count_{0};
    std::atomic<bool> finished_{true};
};
