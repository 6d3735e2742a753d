#pragma once
// One circuit program's process: the host side of build/bin/tubeforge-circuithost. The program is compiled and runs
// in that child process, never in the host's address space; the child locks itself down before any of the program's
// code runs (see circuits/compiled/sandbox/circuithost.c).
//
// Compiling crosses the channel socket (the child asks for include files and passes the compiler's messages);
// afterwards every command crosses a small shared memory: the caller writes it, wakes the child and waits for the
// answer with a deadline, never longer. A child that misses a deadline is killed at once; one that crashes or breaks
// its limits dies. Either way the program is stopped for good: its samples are silence, its commands do nothing, and
// a watcher thread reaps the child and tells the user once: "the circuit's program stopped: <reason>".
//
// The audio thread's calls (processSamples) allocate nothing and make no system call without a deadline.

#include "circuits/compiled/latenessrecord.h"
#include "circuits/compiled/sandbox/protocol.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <time.h>

namespace tubeforge
{
class circuitSandbox
{
public:
    // What compiling needs from its caller.
    struct compileClient
    {
        virtual ~compileClient() = default;
        // The include file of that name: its bytes and true, or false when there is none. Returns the handle the
        // file gets (never reused within the process) through `handle`.
        virtual bool includeFile (const juce::String& name, juce::MemoryBlock& content, int& handle) = 0;
        virtual void compilerMessage (const char* text) = 0;
    };

    enum class outcome
    {
        compiled,     // compiled and linked; `found` says which of the asked symbols exist
        refused,      // the compiler refused the program (its messages went to the client)
        library,      // the compiler library could not be loaded
        noHelper,     // the helper program could not be started
        tooMany,      // this process runs maxHelpers programs already
        stopped       // the child died or ran out of time while compiling
    };

    struct compileResult
    {
        outcome result = outcome::noHelper;
        std::vector<bool> found;
        juce::String doubleList, intList;
        juce::String reason;  // for `stopped`: why
        double processorSeconds = 0.0;  // what compiling took: the child's processor time, and on the clock
        double wallSeconds = 0.0;
    };

    // The bounds of one compile: the child's processor time (whole seconds, at least one) and time on the clock.
    static constexpr double compileProcessorSeconds = 10.0;
    static constexpr double compileWallSeconds = 20.0;

    // The most programs one process runs at once, and the memory each may use (the helper's address-space limit);
    // all of them together hold no more than their budget (circuits/compiled/helpermemory.h).
    static constexpr int maxHelpers = 16;
    static constexpr int helperMegabytes = 512;
    // The programs this process runs now.
    static int helpersRunning() noexcept;

    // The longest program text the host hands to the compiler.
    static constexpr int maxSourceBytes = 1 << 20;
    // The longest include file.
    static constexpr int maxIncludeBytes = 1 << 20;

    // `label`: how messages name the program (its file name).
    explicit circuitSandbox (const juce::String& label);
    ~circuitSandbox();

    circuitSandbox (const circuitSandbox&) = delete;
    circuitSandbox& operator= (const circuitSandbox&) = delete;

    // Starts the child and compiles the source in it with the macros ({name, text} pairs, at most 16) defined.
    // symbols: names whose presence the result reports (at most 32). The compile may take `processorSeconds` of the
    // child's processor time and `wallSeconds` on the clock (at most the bounds above).
    compileResult compile (const juce::String& libraryPath, const juce::String& source,
                           const juce::StringPairArray& macros, const std::vector<const char*>& symbols,
                           compileClient& client, double processorSeconds = compileProcessorSeconds,
                           double wallSeconds = compileWallSeconds);

    // The compile conversation after the request went out: include files asked for and answered, the compiler's
    // messages passed on, until the result (or the channel's end, a malformed record or the deadline: `stopped`).
    // Everything read is the child's word, checked before use.
    static compileResult converse (int channel, size_t symbolCount, compileClient& client, double deadline);

    // From now on the child's end is news: a watcher thread reaps it and tells the user once (call it when the
    // compiled program is bound and about to run).
    void watch();

    // A command with a name and a value, waiting up to `seconds`. False when the program is stopped (before or by
    // this command). Results are in the shared memory's result fields, read through the getters below.
    bool run (int command, const char* name = nullptr, double number = 0.0, int integer = 0, double seconds = 0.1);
    int lastResult() const noexcept;
    double lastNumber() const noexcept;
    int lastInteger() const noexcept;

    // Streaming a block (audio thread, allocates nothing): openBlock posts the block and returns where its input
    // pairs go (at most TF_CIRCUITHOST_MAX_BLOCK), or null when the program is stopped; the child runs the program
    // over the pairs as feedBlock publishes how many are written. sealBlock publishes the final count and waits for
    // the rest (deadline: `seconds`): the output pairs, readable until the next command, or null (silence). A block
    // left open is sealed before the next command.
    using samplePair = float[2];
    samplePair* openBlock (bool mono) noexcept;
    void feedBlock (int count) noexcept { __atomic_store_n (&shared->fed, (uint32_t) count, __ATOMIC_RELEASE); }
    // The word feedBlock stores the count in, for a caller that stores it itself (with release order, as feedBlock).
    uint32_t* fedCount() noexcept { return &shared->fed; }
    // `period`: how long the block lasts when it plays in real time (0: offline, or not known). A block whose answer
    // comes more than lateShare of that period after it is sealed is late; a child late more than lateBlocksAllowed
    // blocks in a row is stopped ("... was late N blocks in a row"), so a late program costs at most a few blocks,
    // and so is one late in most blocks of a second ("... was late in N of the M blocks of a second"; see
    // latenessRecord).
    const samplePair* sealBlock (int count, double seconds, double period = 0.0) noexcept;
    static constexpr double lateShare = 0.5;
    static constexpr int lateBlocksAllowed = latenessRecord::inARowAllowed;

    // Runs `count` samples (at most TF_CIRCUITHOST_MAX_BLOCK) through processMono or processStereo: input pairs
    // in, output pairs out. Silence when the program is stopped. Audio thread; deadline: `seconds`. The first call
    // gives the child the calling thread's real-time scheduling when it has one.
    // `period`: how long one of the samples lasts in real time (0: offline, or not known). Calls of a few samples
    // each (a circuit run sample by sample) are judged together, by windows of at least lateWindowSeconds of the
    // samples' time: a window in which the answers took more than lateShare of it is late, and a child late more
    // than lateBlocksAllowed windows in a row, or in most windows of a second, is stopped, as a block's would be.
    void processSamples (bool mono, const float (*input)[2], float (*output)[2], int count, double seconds,
                         double period = 0.0) noexcept;
    static constexpr double lateWindowSeconds = 0.001;

    // Offline (nothing waits for real time) a block's deadline is processor time the child may use for it, not time
    // on the clock: a busy machine slows an honest program down without stopping it. A child that neither answers nor
    // uses processor time is stopped after offlineWallSeconds. Set by the audio thread before a block.
    void holdToProcessorTime (bool offline) noexcept { processorTimeOnly = offline; }
    static constexpr double offlineWallSeconds = 60.0;
    // A child that waits offline without working (it sleeps, or waits on a word of its own) would make a render take
    // as long as it likes: the time on the clock a block's answer took beyond the child's processor time for it, the
    // time it stood ready for a processor (a busy machine queues it, however long) and offlineWaitGrace is added up
    // over the child's offline blocks, and once that passes offlineWaitSeconds (in one block or over many) the child
    // is stopped ("... waited N s without working"). An honest program waits only for the processor, never seconds
    // over a render.
    static constexpr double offlineWaitSeconds = 3.0;
    static constexpr double offlineWaitGrace = 0.005;

    // Ends the child: wrapupProgram first (with a deadline) when `wrapup`, then it is killed and reaped.
    void finish (bool wrapup);

    bool isRunning() const noexcept { return child > 0 && ! stopped.load (std::memory_order_acquire); }
    // The child's process id (-1 when there is none).
    int processId() const noexcept { return child; }
    bool hasStopped() const noexcept { return stopped.load (std::memory_order_acquire); }

    // The helper program's path (beside the running program or plug-in, the data folder, the build tree); empty
    // when there is none.
    static juce::File helperProgram();

    // Called by the watcher thread when the child has ended: reaps it and reports once.
    void childEnded();

    // While it plays, the child's processor time is accounted when nothing is asked of it: an honest child sleeps
    // between commands (it spins only around a block it expects), so one that used more than idleShare of a
    // processor over idleWindowSeconds in which the host asked nothing has taken its command loop over and is
    // stopped ("it kept a processor busy while nothing was asked of it"). Called by the watcher thread every few
    // hundred milliseconds with the time on the clock.
    void checkIdleProcessorTime (double now) noexcept;
    // Called by the watcher thread when the programs of the process together hold more than their budget
    // (circuits/compiled/helpermemory.h) and this one holds the most: it is stopped, and the message says so.
    void stopForMemory (long long heldBytes, long long togetherBytes) noexcept;
    static constexpr double idleWindowSeconds = 1.0;
    static constexpr double idleShare = 0.1;

private:
    bool start (const juce::String& libraryPath, int processorSeconds);
    bool waitFor (uint32_t request, double seconds) noexcept;
    // Posts the command (its arguments written; `fed`: a block's input so far) and wakes the child; the request.
    uint32_t post (uint32_t command, uint32_t fed) noexcept;
    // Waits for the request; false (and the child stopped when it was late) when the answer did not come.
    bool answered (uint32_t wanted, double seconds) noexcept;
    void sealOpenBlock() noexcept;
    void stopNow (int command) noexcept;
    // One more block or window judged (in real time); true, with the child stopped, when that stops it.
    bool judgeLateness (bool late, double seconds) noexcept;
    void followScheduling() noexcept;
    // The processor time the child has used (seconds).
    double childSeconds() const noexcept;
    // The time the child stood ready to run while no processor was free for it (0 where the system does not keep it).
    double childQueuedSeconds() const noexcept;

    juce::String label;
    int channel = -1;
    int pidfd = -1;
    int child = -1;
    tfCircuitHostShared* shared = nullptr;
    uint32_t request = 0;
    std::atomic<bool> stopped { false };
    std::atomic<bool> ending { false };   // the host ends the child on purpose: nothing to report
    std::atomic<int> lateCommand { 0 };   // the command whose deadline passed (0: none)
    std::atomic<int> lateVerdict { 0 };   // stopped for being late block after block: a latenessRecord::verdict
    std::atomic<int> lateBlocks { 0 }, judgedBlocks { 0 };  // of the window that stopped it (lateInMost)
    latenessRecord lateness;
    std::atomic<uint32_t> hostRequests { 0 };  // commands posted (the host's count: the child cannot change it)
    std::atomic<bool> asking { false };        // a command is posted and its answer not yet taken
    uint32_t idleRequests = 0;                 // the watcher's: hostRequests when the idle window began
    double idleSince = 0.0, idleUsedAtStart = 0.0;
    std::atomic<bool> busyWhileIdle { false }; // stopped for using processor time while nothing was asked
    double offlineWaited = 0.0;                // offline: the clock's time beyond the child's work and the grace
    std::atomic<bool> waitedOffline { false }; // stopped for waiting offline without working
    std::atomic<bool> overMemoryBudget { false };  // stopped by the process's memory budget
    std::atomic<long long> heldMegabytes { 0 }, togetherMegabytes { 0 };
    std::atomic<double> waitedSeconds { 0.0 }; // offlineWaited when it stopped the child
    double windowLasts = 0.0;   // the samples' time of the window of calls judged so far (processSamples)
    double windowWaited = 0.0;  // how long their answers took
    bool reaped = false;
    std::mutex endLock;       // the child's end is handled once, by the watcher or by finish()
    bool endHandled = false;
    bool running = false;                  // compiled and serving commands (a stop is news)
    bool schedulingFollowed = false;       // the child has the audio thread's scheduling (when it has real-time)
    uint32_t posted = 0;                   // the last command posted
    bool blockOpen = false;                // a streaming block was posted and not yet sealed
    bool holdsPlace = false;               // holds one of the process's maxHelpers places
    bool processorTimeOnly = false;        // deadlines are the child's processor time (offline)
    clockid_t childClock {};               // the child's processor-time clock
    bool haveChildClock = false;
    int childSchedStat = -1;               // the child's /proc/PID/schedstat, opened once it starts
};
} // namespace tubeforge
