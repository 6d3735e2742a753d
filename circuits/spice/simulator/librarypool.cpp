// The pool of loaded simulator instances: leases, copies loaded when every one is busy, and the holds of work
// that may still lease one.

#include "circuits/spice/simulator/simulator.h"
#include "circuits/spice/simulator/deckforms.h"
#include "circuits/spice/simulator/session.h"
#include "circuits/spice/simulator/startup.h"
#include "platform/notifier.h"

#include <ngspice/sharedspice.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <vector>

namespace tubeforge
{
namespace spice_detail
{
namespace
{
// Up to this many instances run side by side; more callers wait for one of them. A copy is loaded only when a run
// finds every loaded one busy (about 9 MB each); the points of one transfer curve may be shared out among all but
// four (as many as there are threads beside to take them). Sixteen: two push-pull curves solved point by point at
// once (the nominal and the sagged one) each find copies free, with the splitter's sweep beside them, and the four
// left over take the commands a slow sweep sends ahead.
constexpr int maximumInstances = 16;

struct libraryPool
{
    struct entry
    {
        juce::CriticalSection lock;
        std::unique_ptr<library> sim;
    };
    std::mutex growth;
    std::array<entry, maximumInstances> entries;
    std::atomic<int> count { 0 };
    bool grows = true;  // cleared when a further copy cannot be loaded
    // Told whenever a lease ends, so that a caller finding every copy busy takes the first to come free.
    std::mutex returned;
    std::condition_variable returnedSignal;
    unsigned returns = 0;
    // The holds of work that may still lease an instance (libraryPoolHold).
    std::mutex holdLock;
    std::condition_variable holdsEnded;
    int holds = 0;

    ~libraryPool()
    {
        std::unique_lock<std::mutex> l (holdLock);
        holdsEnded.wait (l, [this] { return holds == 0; });
    }
};

libraryPool& pool()
{
    static libraryPool p;
    return p;
}
} // namespace

libraryPoolHold::libraryPoolHold()
{
    auto& p = pool();
    const std::lock_guard<std::mutex> g (p.holdLock);
    ++p.holds;
}

libraryPoolHold::~libraryPoolHold()
{
    auto& p = pool();
    // Told while the lock is held: the pool waiting to go wakes only once this hold has let go of it.
    const std::lock_guard<std::mutex> g (p.holdLock);
    if (--p.holds == 0)
        p.holdsEnded.notify_all();
}

std::unique_ptr<libraryLease> leaseLibrary()
{
    auto& p = pool();
    for (;;)
    {
        const int n = p.count.load (std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            if (p.entries[(size_t) i].lock.tryEnter())
                return std::make_unique<libraryLease> (*p.entries[(size_t) i].sim, p.entries[(size_t) i].lock);
        {
            const std::lock_guard<std::mutex> g (p.growth);
            if (p.count.load() == n && n < maximumInstances && (p.grows || n == 0))
            {
                auto& e = p.entries[(size_t) n];
                e.sim = std::make_unique<library> (n);
                juce::String ignored;
                e.lock.enter();
                if (n == 0 || e.sim->ensureReady (ignored))
                {
                    p.count.store (n + 1, std::memory_order_release);
                    return std::make_unique<libraryLease> (*e.sim, e.lock);
                }
                e.lock.exit();
                e.sim.reset();
                p.grows = false;
            }
        }
        if (n > 0 && (n == maximumInstances || ! p.grows))
        {
            // Every instance is busy: wait until one comes free, whichever it is (waiting on one chosen beforehand
            // would keep this caller behind a long run while the others finish theirs). A copy released without a
            // lease (spiceLock) tells nobody: the wait is bounded, then every copy is tried again.
            std::unique_lock<std::mutex> l (p.returned);
            const unsigned seen = p.returns;
            l.unlock();
            for (int i = 0; i < n; ++i)
                if (p.entries[(size_t) i].lock.tryEnter())
                    return std::make_unique<libraryLease> (*p.entries[(size_t) i].sim, p.entries[(size_t) i].lock);
            l.lock();
            p.returnedSignal.wait_for (l, std::chrono::milliseconds (5), [&] { return p.returns != seen; });
        }
    }
}

std::vector<std::unique_ptr<libraryLease>> leaseFreeLibraries (const library& held, int most)
{
    return leaseFreeLibraries (std::vector<const library*> { &held }, most, true);
}

std::vector<std::unique_ptr<libraryLease>> leaseFreeLibraries (const std::vector<const library*>& held, int most,
                                                              bool mayGrow)
{
    auto& p = pool();
    std::vector<std::unique_ptr<libraryLease>> leases;
    // The copies this thread holds are skipped: a copy's lock lets the thread that holds it in again.
    std::array<bool, maximumInstances> taken {};
    for (int i = 0; i < maximumInstances; ++i)
        taken[(size_t) i] = i < p.count.load()
                         && std::find (held.begin(), held.end(), p.entries[(size_t) i].sim.get()) != held.end();
    while ((int) leases.size() < most)
    {
        const int n = p.count.load (std::memory_order_acquire);
        bool found = false;
        for (int i = 0; i < n && ! found; ++i)
            if (! taken[(size_t) i] && p.entries[(size_t) i].lock.tryEnter())
            {
                taken[(size_t) i] = found = true;
                leases.push_back (std::make_unique<libraryLease> (*p.entries[(size_t) i].sim, p.entries[(size_t) i].lock));
            }
        if (found)
            continue;
        // Another copy is loaded when the pool may still grow and no other caller is growing it.
        std::unique_lock<std::mutex> g (p.growth, std::try_to_lock);
        if (! mayGrow || ! g.owns_lock() || n == 0 || n >= maximumInstances || ! p.grows)
            break;
        if (p.count.load() != n)
            continue;
        auto& e = p.entries[(size_t) n];
        e.sim = std::make_unique<library> (n);
        juce::String ignored;
        e.lock.enter();
        if (! e.sim->ensureReady (ignored))
        {
            e.lock.exit();
            e.sim.reset();
            p.grows = false;
            break;
        }
        p.count.store (n + 1, std::memory_order_release);
        taken[(size_t) n] = true;
        leases.push_back (std::make_unique<libraryLease> (*e.sim, e.lock));
    }
    return leases;
}

void leaseReturned()
{
    auto& p = pool();
    {
        const std::lock_guard<std::mutex> g (p.returned);
        ++p.returns;
    }
    p.returnedSignal.notify_one();
}

} // namespace spice_detail

using namespace spice_detail;

juce::CriticalSection& spiceLock()
{
    return pool().entries[0].lock;
}

int spiceLoadedInstances()
{
    return pool().count.load();
}

int spiceInstanceLimit()
{
    return maximumInstances;
}

} // namespace tubeforge
