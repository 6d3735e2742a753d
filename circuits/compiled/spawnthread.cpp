/*
 * Passes a job from the calling thread to one detached worker thread and blocks the caller until
 * the result is back.
 */
#include "circuits/compiled/spawnthread.h"

#include <thread>

namespace tubeforge
{
spawnThread& spawnThread::get()
{
    static auto* thread = new spawnThread();  // lives as long as the process
    return *thread;
}

pid_t spawnThread::run (const std::function<pid_t()>& job)
{
    // Held until the result is returned, so a second caller cannot overwrite pending, done or
    // result before the first has read its own.
    const std::lock_guard<std::mutex> one (callers);
    std::unique_lock<std::mutex> l (lock);
    pending = &job;
    done = false;
    changed.notify_all();
    changed.wait (l, [this] { return done; });
    return result;
}

spawnThread::spawnThread()
{
    std::thread ([this] { serve(); }).detach();
}

void spawnThread::serve()
{
    std::unique_lock<std::mutex> l (lock);
    for (;;)
    {
        changed.wait (l, [this] { return pending != nullptr; });
        result = (*pending)();
        pending = nullptr;
        done = true;
        changed.notify_all();
    }
}
} // namespace tubeforge
