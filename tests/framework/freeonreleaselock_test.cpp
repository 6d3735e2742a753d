// The chain lock's promise to the audio thread, which only ever tries it: once its holder leaves it, a try succeeds,
// even while another thread waits to enter it (the lock is not handed to a waiter that may not be running yet).

#include "framework/freeonreleaselock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
// The scheduler state of a thread of this process ('S' while it sleeps, in a lock's wait among others).
char threadState (pid_t tid)
{
    char path[64];
    std::snprintf (path, sizeof path, "/proc/self/task/%d/stat", (int) tid);
    FILE* f = std::fopen (path, "r");
    if (f == nullptr)
        return '?';
    char buffer[512] = {};
    const size_t n = std::fread (buffer, 1, sizeof buffer - 1, f);
    std::fclose (f);
    // The state follows the command name, which is in parentheses.
    for (size_t i = n; i-- > 0;)
        if (buffer[i] == ')')
            return i + 2 < n ? buffer[i + 2] : '?';
    return '?';
}

TEST (freeOnReleaseLock, aTryRightAfterTheHolderLeavesSucceedsWhileAnotherThreadWaits)
{
    for (int round = 0; round < 20; ++round)
    {
        freeOnReleaseLock lock;
        lock.enter();
        std::atomic<pid_t> waiterId { 0 };
        std::atomic<bool> entered { false };
        std::thread waiter ([&] {
            waiterId = (pid_t) syscall (SYS_gettid);
            lock.enter();
            entered = true;
            lock.exit();
        });
        while (waiterId.load() == 0)
            std::this_thread::yield();
        // The waiter sleeps in enter().
        while (threadState (waiterId.load()) != 'S')
            std::this_thread::yield();
        lock.exit();
        const bool tried = lock.tryEnter();
        if (tried)
            lock.exit();
        waiter.join();
        EXPECT_TRUE (tried) << "round " << round;
        EXPECT_TRUE (entered.load());
    }
}

TEST (freeOnReleaseLock, isRecursiveAndExcludesOtherThreads)
{
    freeOnReleaseLock lock;
    lock.enter();
    EXPECT_TRUE (lock.tryEnter());
    bool other = true;
    std::thread ([&] { other = lock.tryEnter(); }).join();
    EXPECT_FALSE (other);
    lock.exit();
    lock.exit();
    std::thread ([&] {
        other = lock.tryEnter();
        if (other)
            lock.exit();
    }).join();
    EXPECT_TRUE (other);
}
} // namespace
} // namespace tubeforge
