#pragma once
// Work an analysis hands to a thread beside its own: a fit made ahead of knowing whether it will be wanted, a path
// designed beside the others, the stages after a turned one. The threads are kept for the process's life (a turned
// knob starts none) and there are at most as many as the machine has cores but one. Work is taken only by a thread
// that is idle at that moment: when none is, `start` says so and runs nothing, and the caller does the work itself
// (or leaves work it would only have made ahead undone). So an analysis never waits for a thread to come free, the
// threads never wait for one another, and several engines analysing at once do not bury the machine in work made
// ahead of need.

#include <functional>
#include <memory>

namespace tubeforge
{
class besideWork
{
public:
    besideWork() = default;
    besideWork (besideWork&&) noexcept = default;
    besideWork& operator= (besideWork&& other) noexcept;
    besideWork (const besideWork&) = delete;
    besideWork& operator= (const besideWork&) = delete;
    // Waits for work handed over that has not ended.
    ~besideWork();

    // Hands `work` to an idle thread: true when one took it. `work` must not throw (what it throws is dropped).
    bool start (std::function<void()> work);
    // Hands `work` to a thread of the analysis passes' own set: kept for the process's life too, but apart from the
    // threads above and without their limit, so that a pass's members never take the threads their work ahead
    // wants. A thread is started when none of the set is idle; false only when none can be.
    bool startForPass (std::function<void()> work);
    // Whether work handed over has not been waited for (as std::thread::joinable).
    bool joinable() const { return state != nullptr; }
    // Waits until the work handed over has ended.
    void join();
    // Lets the work handed over end on its own: nothing waits for it (it must hold whatever it reads).
    void detach() { state.reset(); }

    // How many threads may do such work at once: one fewer than the machine's cores unless set (tests: 0 has every
    // piece of work done where it was handed over).
    static int threadLimit();
    static void setThreadLimit (int threads);

    struct handOver;

private:
    std::shared_ptr<handOver> state;
};
} // namespace tubeforge
