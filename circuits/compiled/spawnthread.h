#pragma once
// Every circuit program's process is started from one thread that lives as long as the process. A child asks to be
// killed when its parent ends, and the kernel counts the thread that started it as that parent: a loading thread
// that ends would take the children it started with it.

#include <condition_variable>
#include <functional>
#include <mutex>

#include <sys/types.h>

namespace tubeforge
{
class spawnThread
{
public:
    // The one thread; it lives as long as the process.
    static spawnThread& get();

    // Runs the job (which starts a child) on the thread and returns its result; one caller at a time.
    pid_t run (const std::function<pid_t()>& job);

private:
    spawnThread();
    void serve();

    std::mutex callers, lock;
    std::condition_variable changed;
    const std::function<pid_t()>* pending = nullptr;
    pid_t result = -1;
    bool done = false;
};
} // namespace tubeforge
