#pragma once
// The thread that reaps every circuit program's process that ends and reports the ones that ended unasked. Every
// quarter of a second at least it also has the running programs account their processor time while nothing is
// asked of them, and keeps them together to their memory budget (circuits/compiled/helpermemory.h).

#include <mutex>
#include <vector>

namespace tubeforge
{
class circuitSandbox;

class sandboxWatcher
{
public:
    // The one watcher; it lives as long as the process.
    static sandboxWatcher& get();

    // Watches the child behind the process descriptor for the sandbox.
    void add (int pidfd, circuitSandbox* sandbox);
    // After this returns the watcher no longer touches the sandbox.
    void remove (circuitSandbox* sandbox);

private:
    struct entry
    {
        int pidfd;
        circuitSandbox* sandbox;
    };

    sandboxWatcher();
    void poke() const;
    void run();
    // Under the lock: while the running programs hold more than their budget together, the one holding the most is
    // stopped.
    void keepToMemoryBudget();

    std::mutex lock;
    std::vector<entry> entries;
    int wake = -1;
};
} // namespace tubeforge
