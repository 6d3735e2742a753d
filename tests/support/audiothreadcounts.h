#pragma once
// What one thread (the test's audio thread) does that an audio thread must not: allocations and calls that may wait
// for a lock, counted while a countingScope is open on it. The program's allocation and lock-wait hooks
// (allocationhook.h, lockwaithook.h) report into it through noteAllocation and noteLockWait.

#include <atomic>

namespace tubeforge::test::audiothread
{
inline std::atomic<long> allocations { 0 };
inline std::atomic<long> lockWaits { 0 };
inline thread_local bool counting = false;

inline void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

inline void noteLockWait() noexcept
{
    if (counting)
        lockWaits.fetch_add (1, std::memory_order_relaxed);
}

// Counts on the calling thread for its lifetime (one at a time).
struct countingScope
{
    countingScope() { counting = true; }
    ~countingScope() { counting = false; }
    countingScope (const countingScope&) = delete;
    countingScope& operator= (const countingScope&) = delete;
};
} // namespace tubeforge::test::audiothread
