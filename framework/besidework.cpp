/*
 * Runs a caller's function on a kept thread and lets the caller wait for its end. `start` and
 * `startForPass` first join the object's earlier work, then offer the new function to one of two
 * separate thread sets. The thread that takes it runs it, destroys it and then signals a shared
 * handOver, on which `join` waits. Caller and thread both hold the handOver by shared_ptr, so a
 * detached caller leaves the thread a valid object to signal. When no thread takes the work,
 * nothing runs and the object is left not joinable.
 */
#include "framework/besidework.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tubeforge
{
struct besideWork::handOver
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;

    void finish()
    {
        {
            const std::lock_guard<std::mutex> g (lock);
            done = true;
        }
        ended.notify_all();
    }
};

namespace
{
// The threads: each waits for work of its own, and goes back on the idle list when it has ended it. One is started
// only when work comes and none is idle, up to the limit.
class besideThreads
{
public:
    static besideThreads& shared()
    {
        // hardware_concurrency may give 0 when the count is unknown: 8 gives a limit of 7, while 1
        // or 0 gives 0, at which all work is refused.
        static besideThreads threads (std::max (0, (int) std::thread::hardware_concurrency() - 1));
        return threads;
    }

    static besideThreads& passes()
    {
        static besideThreads threads (std::numeric_limits<int>::max());
        return threads;
    }

    int limit() const { return maximum.load(); }
    void setLimit (int threads) { maximum.store (std::max (0, threads)); }

    bool take (std::function<void()>& work, const std::shared_ptr<besideWork::handOver>& state)
    {
        std::unique_lock<std::mutex> l (lock);
        if (stopping)
            return false;
        worker* w = nullptr;
        // Busy threads are the started ones less the idle: with 5 started, 2 idle and a limit
        // lowered to 3, 3 >= 3 refuses the work although two threads are free.
        if ((int) (workers.size() - idle.size()) >= maximum.load())
            return false;
        if (! idle.empty())
        {
            w = idle.back();
            idle.pop_back();
        }
        else
        {
            auto fresh = std::make_unique<worker>();
            try
            {
                fresh->thread = std::thread ([this, w = fresh.get()] { serve (*w); });
            }
            catch (...)
            {
                return false;
            }
            w = fresh.get();
            // The new thread blocks on the lock held here until its work is set. It is not put on
            // the idle list now; `serve` does that after its first work.
            workers.push_back (std::move (fresh));
        }
        w->work = std::move (work);
        w->state = state;
        w->hasWork = true;
        l.unlock();
        w->wake.notify_one();
        return true;
    }

private:
    struct worker
    {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> work;
        std::shared_ptr<besideWork::handOver> state;
        bool hasWork = false;
    };

    explicit besideThreads (int threads) : maximum (threads) {}

    ~besideThreads()
    {
        {
            const std::lock_guard<std::mutex> g (lock);
            stopping = true;
        }
        for (auto& w : workers)
            w->wake.notify_one();
        for (auto& w : workers)
            if (w->thread.joinable())
                w->thread.join();
    }

    void serve (worker& w)
    {
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            // hasWork is tested before stopping, so work already handed over is still run when the
            // set is being destroyed.
            w.wake.wait (l, [&] { return w.hasWork || stopping; });
            if (! w.hasWork)
                return;
            auto work = std::move (w.work);
            auto state = std::move (w.state);
            w.work = nullptr;
            w.hasWork = false;
            l.unlock();
            try
            {
                work();
            }
            catch (...)
            {
            }
            // What the function captured is released before the end is signalled, so nothing of it
            // outlives the caller's `join`.
            work = nullptr;
            state->finish();
            state.reset();
            l.lock();
            idle.push_back (&w);
        }
    }

    std::mutex lock;
    std::vector<std::unique_ptr<worker>> workers;
    std::vector<worker*> idle;
    bool stopping = false;
    std::atomic<int> maximum;
};
} // namespace

besideWork& besideWork::operator= (besideWork&& other) noexcept
{
    if (this != &other)
    {
        join();
        state = std::move (other.state);
    }
    return *this;
}

besideWork::~besideWork()
{
    join();
}

namespace
{
bool handTo (besideThreads& threads, std::function<void()>& work, std::shared_ptr<besideWork::handOver>& state)
{
    auto handed = std::make_shared<besideWork::handOver>();
    if (! threads.take (work, handed))
        return false;
    // Set only once a thread has the work; after a refusal the state stays null, as `join` left
    // it.
    state = std::move (handed);
    return true;
}
} // namespace

bool besideWork::start (std::function<void()> work)
{
    join();
    return handTo (besideThreads::shared(), work, state);
}

bool besideWork::startForPass (std::function<void()> work)
{
    join();
    return handTo (besideThreads::passes(), work, state);
}

void besideWork::join()
{
    if (state == nullptr)
        return;
    {
        std::unique_lock<std::mutex> l (state->lock);
        state->ended.wait (l, [&] { return state->done; });
    }
    state.reset();
}

int besideWork::threadLimit()
{
    return besideThreads::shared().limit();
}

void besideWork::setThreadLimit (int threads)
{
    besideThreads::shared().setLimit (threads);
}
} // namespace tubeforge
