#include "circuits/compiled/circuitsandbox.h"
#include "circuits/compiled/helpermemory.h"
#include "circuits/compiled/monotonicclock.h"
#include "circuits/compiled/sandboxchannel.h"
#include "circuits/compiled/sandboxreasons.h"
#include "circuits/compiled/sandboxwatcher.h"
#include "circuits/compiled/spawnthread.h"

#include "framework/processfunction.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tubeforge
{
namespace
{
constexpr const char* helperName = "tubeforge-circuithost";

long futex (uint32_t* word, int operation, uint32_t value, const timespec* timeout) noexcept
{
    return syscall (SYS_futex, word, operation, value, timeout, nullptr, 0);
}

// The children this process runs: each may use maxHelperMemoryMegabytes of memory.
std::atomic<int> liveHelpers { 0 };

juce::File besideThisCode()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&besideThisCode), &info) != 0 && info.dli_fname != nullptr)
        return juce::File (juce::String::fromUTF8 (info.dli_fname)).getSiblingFile (helperName);
    return {};
}
} // namespace

juce::File circuitSandbox::helperProgram()
{
    const juce::File candidates[] = {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperName),
        besideThisCode(),
        dataFolderLocation::get().getChildFile (helperName),
        // A build tree's programs and tests find the helper where the build puts it.
        dataFolderLocation::buildTree() != juce::File()
            ? dataFolderLocation::buildTree().getChildFile ("bin").getChildFile (helperName)
            : juce::File(),
    };
    for (const auto& c : candidates)
        if (c != juce::File() && c.existsAsFile() && access (c.getFullPathName().toRawUTF8(), X_OK) == 0)
            return c;
    return {};
}

int circuitSandbox::helpersRunning() noexcept
{
    return liveHelpers.load();
}

circuitSandbox::circuitSandbox (const juce::String& programLabel) : label (programLabel)
{
}

circuitSandbox::~circuitSandbox()
{
    finish (false);
}

bool circuitSandbox::start (const juce::String& libraryPath, int processorSeconds)
{
    const auto helper = helperProgram();
    if (helper == juce::File())
        return false;
    int pair[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const int memory = memfd_create ("tubeforge-circuit", MFD_CLOEXEC);
    if (memory < 0 || ftruncate (memory, sizeof (tfCircuitHostShared)) != 0)
    {
        close (pair[0]);
        close (pair[1]);
        if (memory >= 0)
            close (memory);
        return false;
    }
    void* mapped = mmap (nullptr, sizeof (tfCircuitHostShared), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    // The child's ends go to descriptors above its own numbers, so that placing them clears close-on-exec.
    const int childChannel = fcntl (pair[1], F_DUPFD_CLOEXEC, 10);
    const int childMemory = fcntl (memory, F_DUPFD_CLOEXEC, 10);
    close (pair[1]);
    close (memory);
    channel = pair[0];
    bool ok = mapped != MAP_FAILED && childChannel >= 0 && childMemory >= 0;
    if (mapped != MAP_FAILED)
        shared = static_cast<tfCircuitHostShared*> (mapped);
    if (ok)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, childChannel, TF_CIRCUITHOST_CHANNEL_FD);
        posix_spawn_file_actions_adddup2 (&actions, childMemory, TF_CIRCUITHOST_MEMORY_FD);
        posix_spawn_file_actions_addclosefrom_np (&actions, TF_CIRCUITHOST_MEMORY_FD + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const auto path = helper.getFullPathName().toStdString();
        const auto library = libraryPath.toStdString();
        // The child ends when this process does; it checks that its parent is the one named here.
        const auto host = std::to_string ((long) getpid());
        // The processor time compiling may take (whole seconds): the child's own limit until it has compiled.
        const auto seconds = std::to_string (processorSeconds);
        char* argv[] = { const_cast<char*> (path.c_str()), const_cast<char*> (library.c_str()),
                         const_cast<char*> (host.c_str()), const_cast<char*> (seconds.c_str()), nullptr };
        char* envp[] = { nullptr };
        const pid_t pid = spawnThread::get().run ([&] {
            pid_t started = -1;
            return posix_spawn (&started, path.c_str(), &actions, &attributes, argv, envp) == 0 ? started : -1;
        });
        ok = pid > 0;
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        if (ok)
        {
            child = pid;
            pidfd = (int) syscall (SYS_pidfd_open, pid, 0);
            haveChildClock = clock_getcpuclockid (pid, &childClock) == 0;
            char schedStat[48];
            std::snprintf (schedStat, sizeof schedStat, "/proc/%d/schedstat", (int) pid);
            childSchedStat = ::open (schedStat, O_RDONLY | O_CLOEXEC);
        }
    }
    if (childChannel >= 0)
        close (childChannel);
    if (childMemory >= 0)
        close (childMemory);
    return ok && pidfd >= 0;
}

circuitSandbox::compileResult circuitSandbox::converse (int channel, size_t symbolCount, compileClient& client,
                                                       double deadline)
{
    compileResult r;
    r.result = outcome::stopped;
    bool talking = true;
    while (talking)
    {
        uint32_t head[2];
        if (! channelTransfer (channel, false, head, sizeof head, deadline) || head[1] > maxChannelRecord)
            break;
        juce::MemoryBlock payload (head[1] + 1, true);
        if (! channelTransfer (channel, false, payload.getData(), head[1], deadline))
            break;
        const char* data = static_cast<const char*> (payload.getData());
        if (head[0] == tfRecordMessage)
            client.compilerMessage (data);
        else if (head[0] == tfRecordInclude)
        {
            juce::MemoryBlock content;
            int handle = -1;
            const auto name = textFromBytes (data, strnlen (data, head[1]));
            int32_t answer = -1;
            if (client.includeFile (name, content, handle) && content.getSize() <= (size_t) maxIncludeBytes)
                answer = handle;
            juce::MemoryBlock reply (&answer, sizeof answer);
            if (answer >= 0)
                reply.append (content.getData(), content.getSize());
            talking = sendChannelRecord (channel, tfRecordFile, reply.getData(), reply.getSize(), deadline);
        }
        else if (head[0] == tfRecordResult && head[1] >= 4)
        {
            uint32_t result = 0;
            std::memcpy (&result, data, 4);
            if (result == tfResultLibrary)
                r.result = outcome::library;
            else if (result == tfResultFailed)
                r.result = outcome::refused;
            else if (result == tfResultCompiled && head[1] >= 4 + symbolCount)
            {
                r.result = outcome::compiled;
                for (size_t i = 0; i < symbolCount; ++i)
                    r.found.push_back (data[4 + i] != 0);
                // Two texts, each ended by a zero (the payload has one more zero after the record).
                const char* lists = data + 4 + symbolCount;
                const char* end = data + head[1];
                const auto firstLength = strnlen (lists, (size_t) (end - lists));
                r.doubleList = textFromBytes (lists, firstLength);
                if (const char* second = lists + firstLength + 1; second < end)
                    r.intList = textFromBytes (second, strnlen (second, (size_t) (end - second)));
            }
            break;
        }
    }
    return r;
}

circuitSandbox::compileResult circuitSandbox::compile (const juce::String& libraryPath, const juce::String& source,
                                                      const juce::StringPairArray& macros,
                                                      const std::vector<const char*>& symbols, compileClient& client,
                                                      double processorSeconds, double wallSeconds)
{
    compileResult r;
    if (child > 0)
    {
        finish (false);
        return r;
    }
    // A place among the process's helpers, taken before the child starts (given back by finish).
    for (int running = liveHelpers.load();;)
    {
        if (running >= maxHelpers)
        {
            r.result = outcome::tooMany;
            r.reason = "this program already runs " + juce::String (maxHelpers)
                       + " circuit programs, the most it runs at once (each may use "
                       + juce::String (helperMegabytes) + " MB)";
            return r;
        }
        if (liveHelpers.compare_exchange_weak (running, running + 1))
            break;
    }
    holdsPlace = true;
    const double began = monotonicSeconds();
    const int processorLimit = std::clamp ((int) std::ceil (processorSeconds), 1, (int) compileProcessorSeconds);
    if (! start (libraryPath, processorLimit))
    {
        finish (false);
        return r;
    }
    // The request: the macros, the symbols to look for, the source.
    juce::MemoryOutputStream request;
    const int macroCount = std::min (macros.size(), 16);
    request.writeInt (macroCount);
    for (int i = 0; i < macroCount; ++i)
    {
        for (const auto& text : { macros.getAllKeys()[i], macros.getAllValues()[i] })
            request.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }
    request.writeInt ((int) symbols.size());
    for (const auto* s : symbols)
        request.write (s, std::strlen (s) + 1);
    const char* text = source.toRawUTF8();
    request.write (text, std::strlen (text));
    const double deadline = began + std::clamp (wallSeconds, 0.0, compileWallSeconds);
    if (sendChannelRecord (channel, tfRecordCompile, request.getData(), request.getDataSize(), deadline))
        r = converse (channel, symbols.size(), client, deadline);
    else
        r.result = outcome::stopped;
    if (r.result == outcome::compiled)
    {
        r.processorSeconds = haveChildClock ? childSeconds() : 0.0;
        r.wallSeconds = monotonicSeconds() - began;
        return r;
    }
    // Whatever went wrong, the child is done with: why it ended is the reason when it ended by itself.
    const bool late = monotonicSeconds() >= deadline;
    syscall (SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    int status = 0;
    rusage used {};
    wait4 (child, &status, 0, &used);
    reaped = true;
    r.processorSeconds = (double) used.ru_utime.tv_sec + 1e-6 * (double) used.ru_utime.tv_usec
                         + (double) used.ru_stime.tv_sec + 1e-6 * (double) used.ru_stime.tv_usec;
    // Stopped at its processor limit, the compile took all of it: the system's count of a child's time runs a few
    // per cent under the clock the limit is held to, and a load's budget charged less would let one more program
    // start for the sliver left.
    if (WIFSIGNALED (status) && WTERMSIG (status) == SIGXCPU)
        r.processorSeconds = std::max (r.processorSeconds, (double) processorLimit);
    r.wallSeconds = monotonicSeconds() - began;
    if (r.result == outcome::stopped)
        r.reason = late ? juce::String ("compiling took too long") : sandboxEndReason (status);
    finish (false);
    return r;
}

void circuitSandbox::watch()
{
    if (child <= 0 || running)
        return;
    running = true;
    sandboxWatcher::get().add (pidfd, this);
}

TF_BLOCK_PATH bool circuitSandbox::waitFor (uint32_t wanted, double seconds) noexcept
{
    // Spin briefly (a sample or a short block comes back within microseconds), then sleep on the answer.
    for (int i = 0; i < 2000; ++i)
    {
        if (__atomic_load_n (&shared->done, __ATOMIC_ACQUIRE) == wanted)
            return true;
        __builtin_ia32_pause();
    }
    // Offline the deadline is the child's processor time from here on; the clock only ends a child that neither
    // answers nor works.
    const bool processorTime = processorTimeOnly && haveChildClock;
    const double startedWork = processorTime ? childSeconds() : 0.0;
    const double startedQueued = processorTime ? childQueuedSeconds() : 0.0;
    const double startedWait = monotonicSeconds();
    const double deadline = startedWait + (processorTime ? offlineWallSeconds : seconds);
    // Offline: the time this wait took on the clock beyond the child's work, its time queued for a processor and the
    // grace.
    const auto idle = [&] {
        return std::max (0.0, monotonicSeconds() - startedWait - (childSeconds() - startedWork)
                                  - (childQueuedSeconds() - startedQueued) - offlineWaitGrace);
    };
    for (;;)
    {
        if (stopped.load (std::memory_order_acquire))
            return false;
        if (processorTime && childSeconds() - startedWork > seconds)
            return false;
        if (processorTime && offlineWaited + idle() > offlineWaitSeconds)
        {
            offlineWaited += idle();
            waitedSeconds.store (offlineWaited);
            waitedOffline.store (true);
            return false;
        }
        __atomic_store_n (&shared->hostWaiting, 1, __ATOMIC_SEQ_CST);
        const uint32_t seen = __atomic_load_n (&shared->done, __ATOMIC_SEQ_CST);
        if (seen == wanted)
        {
            __atomic_store_n (&shared->hostWaiting, 0, __ATOMIC_RELAXED);
            if (processorTime)
                offlineWaited += idle();
            return true;
        }
        const double left = deadline - monotonicSeconds();
        if (left <= 0.0)
        {
            __atomic_store_n (&shared->hostWaiting, 0, __ATOMIC_RELAXED);
            return false;
        }
        // Offline the wait looks at the child's processor time every few milliseconds.
        const double slice = processorTime ? std::min (left, std::max (0.002, 0.25 * seconds)) : left;
        timespec timeout {};
        timeout.tv_sec = (time_t) slice;
        timeout.tv_nsec = (long) ((slice - (double) timeout.tv_sec) * 1e9);
        futex (&shared->done, FUTEX_WAIT, seen, &timeout);
        __atomic_store_n (&shared->hostWaiting, 0, __ATOMIC_RELAXED);
    }
}

double circuitSandbox::childSeconds() const noexcept
{
    timespec t {};
    if (clock_gettime (childClock, &t) != 0)
        return 0.0;
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

double circuitSandbox::childQueuedSeconds() const noexcept
{
    // schedstat: nanoseconds on a processor, nanoseconds waiting on a run queue, time slices.
    if (childSchedStat < 0)
        return 0.0;
    char text[96];
    const ssize_t n = pread (childSchedStat, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0.0;
    text[n] = 0;
    char* end = nullptr;
    std::strtoull (text, &end, 10);
    if (end == text)
        return 0.0;
    const char* queued = end;
    const unsigned long long ns = std::strtoull (queued, &end, 10);
    return end == queued ? 0.0 : 1e-9 * (double) ns;
}

void circuitSandbox::stopNow (int command) noexcept
{
    int none = 0;
    lateCommand.compare_exchange_strong (none, command);
    stopped.store (true, std::memory_order_release);
    syscall (SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

TF_BLOCK_PATH uint32_t circuitSandbox::post (uint32_t command, uint32_t fed) noexcept
{
    asking.store (true, std::memory_order_relaxed);
    hostRequests.fetch_add (1, std::memory_order_release);
    posted = command;
    shared->command = command;
    __atomic_store_n (&shared->fed, fed, __ATOMIC_RELAXED);
    const uint32_t wanted = ++request;
    __atomic_store_n (&shared->request, wanted, __ATOMIC_SEQ_CST);
    if (__atomic_load_n (&shared->helperSleeping, __ATOMIC_SEQ_CST))
        futex (&shared->request, FUTEX_WAKE, 1, nullptr);
    return wanted;
}

TF_BLOCK_PATH bool circuitSandbox::answered (uint32_t wanted, double seconds) noexcept
{
    const bool came = waitFor (wanted, seconds);
    asking.store (false, std::memory_order_release);
    if (came)
        return true;
    if (! stopped.load (std::memory_order_acquire))  // late (a child that died is the watcher's to report)
        stopNow ((int) posted);
    return false;
}

TF_BLOCK_PATH void circuitSandbox::sealOpenBlock() noexcept
{
    // A block whose runner never came (the module was rebuilt meanwhile): what was fed of it completes it.
    if (blockOpen)
        sealBlock ((int) (__atomic_load_n (&shared->fed, __ATOMIC_RELAXED) & TF_CIRCUITHOST_FED_COUNT), 0.1);
}

bool circuitSandbox::run (int command, const char* name, double number, int integer, double seconds)
{
    if (! isRunning() || shared == nullptr)
        return false;
    sealOpenBlock();
    if (name != nullptr)
    {
        std::strncpy (shared->name, name, sizeof shared->name - 1);
        shared->name[sizeof shared->name - 1] = 0;
    }
    shared->number = number;
    shared->integer = integer;
    shared->result = 0;
    return answered (post ((uint32_t) command, 0), seconds);
}

int circuitSandbox::lastResult() const noexcept
{
    return shared != nullptr ? shared->result : 1;
}

double circuitSandbox::lastNumber() const noexcept
{
    return shared != nullptr ? shared->number : 0.0;
}

int circuitSandbox::lastInteger() const noexcept
{
    return shared != nullptr ? shared->integer : 0;
}

void circuitSandbox::processSamples (bool mono, const float (*input)[2], float (*output)[2], int count,
                                     double seconds, double period) noexcept
{
    count = std::clamp (count, 0, TF_CIRCUITHOST_MAX_BLOCK);
    if (! isRunning() || shared == nullptr)
    {
        std::memset (output, 0, sizeof (float) * 2 * (size_t) count);
        return;
    }
    if (! schedulingFollowed)
        followScheduling();
    sealOpenBlock();
    std::memcpy (shared->input, input, sizeof (float) * 2 * (size_t) count);
    const double from = period > 0.0 ? monotonicSeconds() : 0.0;
    if (! answered (post (mono ? tfCommandProcessMono : tfCommandProcessStereo,
                          (uint32_t) count | TF_CIRCUITHOST_FED_SEALED),
                    seconds))
    {
        std::memset (output, 0, sizeof (float) * 2 * (size_t) count);
        return;
    }
    if (period > 0.0)
    {
        // A window is judged once its samples last lateWindowSeconds, or as soon as its answers took more than
        // lateShare of that.
        windowLasts += period * count;
        windowWaited += monotonicSeconds() - from;
        const bool late = windowWaited > lateShare * std::max (windowLasts, lateWindowSeconds);
        if (late || windowLasts >= lateWindowSeconds)
        {
            const double lasted = windowLasts;
            windowLasts = windowWaited = 0.0;
            if (judgeLateness (late, lasted))
            {
                std::memset (output, 0, sizeof (float) * 2 * (size_t) count);
                return;
            }
        }
    }
    std::memcpy (output, shared->output, sizeof (float) * 2 * (size_t) count);
}

TF_BLOCK_PATH circuitSandbox::samplePair* circuitSandbox::openBlock (bool mono) noexcept
{
    if (! isRunning() || shared == nullptr)
        return nullptr;
    if (! schedulingFollowed)
        followScheduling();
    sealOpenBlock();
    post (mono ? tfCommandProcessMono : tfCommandProcessStereo, 0);
    blockOpen = true;
    return shared->input;
}

TF_BLOCK_PATH const circuitSandbox::samplePair* circuitSandbox::sealBlock (int count, double seconds,
                                                                         double period) noexcept
{
    if (! blockOpen)
        return nullptr;
    blockOpen = false;
    if (! isRunning())
        return nullptr;
    const uint32_t sealed = (uint32_t) std::clamp (count, 0, TF_CIRCUITHOST_MAX_BLOCK) | TF_CIRCUITHOST_FED_SEALED;
    const double sealedAt = period > 0.0 ? monotonicSeconds() : 0.0;
    __atomic_store_n (&shared->fed, sealed, __ATOMIC_SEQ_CST);
    if (__atomic_load_n (&shared->helperStarved, __ATOMIC_SEQ_CST))
        futex (&shared->fed, FUTEX_WAKE, 1, nullptr);
    if (! answered (request, seconds))
        return nullptr;
    if (period > 0.0 && judgeLateness (monotonicSeconds() - sealedAt > lateShare * period, period))
        return nullptr;
    return shared->output;
}

TF_BLOCK_PATH bool circuitSandbox::judgeLateness (bool late, double seconds) noexcept
{
    const auto verdict = lateness.add (late, seconds);
    if (verdict == latenessRecord::verdict::playsOn || stopped.load (std::memory_order_acquire))
        return false;
    lateBlocks.store (lateness.lastWindowLate());
    judgedBlocks.store (lateness.lastWindowBlocks());
    lateVerdict.store ((int) verdict);
    stopNow ((int) posted);
    return true;
}

void circuitSandbox::followScheduling() noexcept
{
    // The child works while the audio thread waits for it: on a busy machine it must not queue behind ordinary
    // threads the audio thread itself would pass. It gets one step less than the audio thread, so that its spinning
    // for the next block never keeps the audio thread off a processor they share. None of the calls blocks; a
    // refusal (no right to real-time scheduling) leaves the child as it is.
    schedulingFollowed = true;
    const int policy = sched_getscheduler (0) & ~SCHED_RESET_ON_FORK;
    sched_param priority {};
    if ((policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam (0, &priority) == 0)
    {
        priority.sched_priority = std::max (sched_get_priority_min (policy), priority.sched_priority - 1);
        sched_setscheduler (child, policy | SCHED_RESET_ON_FORK, &priority);
    }
}

void circuitSandbox::checkIdleProcessorTime (double t) noexcept
{
    if (! running || ! haveChildClock || stopped.load (std::memory_order_acquire))
        return;
    const uint32_t requests = hostRequests.load (std::memory_order_acquire);
    const double used = childSeconds();
    if (requests != idleRequests || asking.load (std::memory_order_acquire) || idleSince == 0.0)
    {
        // Asked something since the last look (or asking now): the window starts again.
        idleRequests = requests;
        idleSince = t;
        idleUsedAtStart = used;
        return;
    }
    if (t - idleSince < idleWindowSeconds)
        return;
    if (used - idleUsedAtStart > idleShare * (t - idleSince))
    {
        busyWhileIdle.store (true);
        stopNow (0);
        return;
    }
    idleSince = t;
    idleUsedAtStart = used;
}

void circuitSandbox::stopForMemory (long long held, long long together) noexcept
{
    heldMegabytes.store (held >> 20);
    togetherMegabytes.store (together >> 20);
    overMemoryBudget.store (true);
    stopNow (0);
}

void circuitSandbox::childEnded()
{
    // The watcher's thread, under its lock, or finish() for a child that was stopped just before the host lets go of
    // it: whichever comes first handles the end, once.
    const std::lock_guard<std::mutex> once (endLock);
    if (endHandled)
        return;
    endHandled = true;
    int status = 0;
    if (! reaped && waitpid (child, &status, WNOHANG) == child)
        reaped = true;
    const bool wasStopped = stopped.exchange (true);
    if (shared != nullptr)
    {
        // Break a wait in progress: the answer it waits for never comes.
        const uint32_t asked = __atomic_load_n (&shared->request, __ATOMIC_SEQ_CST);
        __atomic_store_n (&shared->done, asked + 0x40000000u, __ATOMIC_SEQ_CST);
        futex (&shared->done, FUTEX_WAKE, 1, nullptr);
    }
    if (ending.load() || ! running)
        return;
    juce::String reason;
    if (busyWhileIdle.load())
        reason = "it kept a processor busy while nothing was asked of it";
    else if (overMemoryBudget.load())
        reason = "the circuit programs of this process held " + juce::String (togetherMegabytes.load())
                 + " MB together, more than the " + juce::String (helpersBudgetMegabytes) + " MB they may; this one held "
                 + juce::String (heldMegabytes.load()) + " MB";
    else if (const int waited = lateCommand.load(); waited != 0 && waitedOffline.load())
        reason = juce::String (sandboxCommandName (waited)) + " waited " + juce::String (waitedSeconds.load(), 1)
                 + " s without working (rendered offline, a program may not wait)";
    else if (const int late = lateCommand.load();
             late != 0 && lateVerdict.load() == (int) latenessRecord::verdict::lateInARow)
        reason = juce::String (sandboxCommandName (late)) + " was late " + juce::String (lateBlocksAllowed + 1)
                 + " blocks in a row";
    else if (late != 0 && lateVerdict.load() == (int) latenessRecord::verdict::lateInMost)
        reason = juce::String (sandboxCommandName (late)) + " was late in " + juce::String (lateBlocks.load()) + " of the "
                 + juce::String (judgedBlocks.load()) + " blocks of a second";
    else if (late != 0)
        reason = juce::String (sandboxCommandName (late)) + " did not return in time";
    else
        reason = wasStopped ? juce::String ("it was stopped") : sandboxEndReason (status);
    jNotifier::showAlert ("the circuit's program stopped: " + reason + " (" + label + ")");
}

void circuitSandbox::finish (bool wrapup)
{
    if (child > 0)
    {
        if (wrapup && isRunning())
            run (tfCommandWrapup, nullptr, 0.0, 0, 0.25);
        // A child stopped just now (it missed a deadline in the last block before the host lets go, or died) may
        // not have reached the watcher yet: its end is reported here rather than lost with the watcher's entry.
        if (stopped.load() && pidfd >= 0)
        {
            pollfd gone { pidfd, POLLIN, 0 };
            if (poll (&gone, 1, 1000) > 0)
                childEnded();
        }
        // A child that died meanwhile (in wrapupProgram) is reported before the watcher lets go of it.
        sandboxWatcher::get().remove (this);
        ending.store (true);
        if (! reaped)
        {
            syscall (SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            waitpid (child, nullptr, 0);
            reaped = true;
        }
        child = -1;
    }
    if (holdsPlace)
        liveHelpers.fetch_sub (1);
    holdsPlace = false;
    stopped.store (true);
    running = false;
    if (pidfd >= 0)
        close (pidfd);
    if (channel >= 0)
        close (channel);
    if (childSchedStat >= 0)
        close (childSchedStat);
    pidfd = channel = childSchedStat = -1;
    if (shared != nullptr)
        munmap (shared, sizeof (tfCircuitHostShared));
    shared = nullptr;
}
} // namespace tubeforge
