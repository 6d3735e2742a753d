/*
 * A single detached thread polls an eventfd together with the process descriptors of the listed
 * sandboxes. Changing the list happens under the lock and is followed by a poke, so that the
 * thread rebuilds its poll set. A round does the periodic accounting first and then handles
 * children that ended. Sandboxes are held as plain pointers, so one must be removed before it is
 * destroyed.
 */
#include "circuits/compiled/sandboxwatcher.h"
#include "circuits/compiled/circuitsandbox.h"
#include "circuits/compiled/helpermemory.h"
#include "circuits/compiled/monotonicclock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace tubeforge
{
sandboxWatcher& sandboxWatcher::get()
{
    static auto* watcher = new sandboxWatcher();  // lives as long as the process
    return *watcher;
}

void sandboxWatcher::add (int pidfd, circuitSandbox* sandbox)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        entries.push_back ({ pidfd, sandbox });
    }
    poke();
}

void sandboxWatcher::remove (circuitSandbox* sandbox)
{
    {
        // The thread uses sandbox pointers only while holding this lock, so taking it waits out a
        // call in progress. The mutex is not recursive: sandbox methods called from the thread
        // must not call add or remove.
        const std::lock_guard<std::mutex> l (lock);
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [sandbox] (const entry& e) { return e.sandbox == sandbox; }),
                       entries.end());
    }
    poke();
}

sandboxWatcher::sandboxWatcher()
{
    wake = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread ([this] { run(); }).detach();
}

void sandboxWatcher::poke() const
{
    const uint64_t one = 1;
    // An eventfd sums its writes, so several pokes before the thread wakes are cleared by one
    // read.
    [[maybe_unused]] const auto n = write (wake, &one, sizeof one);
}

void sandboxWatcher::run()
{
    std::vector<pollfd> fds;
    for (;;)
    {
        fds.clear();
        fds.push_back ({ wake, POLLIN, 0 });
        {
            const std::lock_guard<std::mutex> l (lock);
            for (const auto& e : entries)
                fds.push_back ({ e.pidfd, POLLIN, 0 });
        }
        // Every quarter of a second at least: the running children's processor time while nothing is asked.
        const int ready = poll (fds.data(), (nfds_t) fds.size(), 250);
        {
            const std::lock_guard<std::mutex> l (lock);
            const double t = monotonicSeconds();
            for (const auto& e : entries)
                e.sandbox->checkIdleProcessorTime (t);
            keepToMemoryBudget();
        }
        if (ready <= 0)
            continue;
        if (fds[0].revents != 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto n = read (wake, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i)
        {
            if (fds[i].revents == 0)
                continue;
            const std::lock_guard<std::mutex> l (lock);
            // The list may have changed since poll, so the entry is looked up again by descriptor.
            // It must go afterwards: an ended child's descriptor stays readable and would wake
            // poll at once every round.
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->pidfd == fds[i].fd)
                {
                    it->sandbox->childEnded();
                    entries.erase (it);
                    break;
                }
        }
    }
}

void sandboxWatcher::keepToMemoryBudget()
{
    // Usage is measured anew after each stop. With a budget of 1000 MB and programs at 300, 500
    // and 400, the total of 1200 stops the 500 one, and the remaining 700 fits. Ending relies on a
    // stopped sandbox no longer counting as running or its usage falling.
    for (;;)
    {
        long long total = 0, most = 0;
        circuitSandbox* largest = nullptr;
        for (const auto& e : entries)
        {
            if (! e.sandbox->isRunning())
                continue;
            const auto bytes = processDataBytes (e.sandbox->processId());
            total += bytes;
            if (bytes > most)
            {
                most = bytes;
                largest = e.sandbox;
            }
        }
        if (largest == nullptr || total <= (helpersBudgetMegabytes << 20))
            return;
        largest->stopForMemory (most, total);
    }
}
} // namespace tubeforge
