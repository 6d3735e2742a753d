// An offline render does not depend on how busy the machine is. The Utility 80 into the cabinet renders offline
// while its volume is turned at fixed blocks, each turn taken up by the parameter thread (as the editor's turns
// are); once with the machine quiet, once with the test's own busy threads crowding the one core the engine's
// threads are confined to while each turn is analysed, so that the analysis takes seconds. Both renders are the
// same bit for bit, and the turns are heard (the render differs from one without them). Every run and fit is made
// afresh in both renders (none recalled from the other).

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/tables/polefilter.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/everythingafresh.h"
#include "tests/engine/stormrig.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

using test::everythingAfresh;

// Every thread of the process but `except` on the CPUs of `mask`.
void confineProcess (const cpu_set_t& mask, pid_t except = 0)
{
    const juce::File tasks ("/proc/self/task");
    for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
        if (const auto tid = (pid_t) task.getFileName().getIntValue(); tid != except)
            sched_setaffinity (tid, sizeof mask, &mask);
}

// A busy machine for the engine: every thread of the process but the caller's (the host's, which renders)
// confined to one core, crowded by threads that never rest. The process has its CPUs back when it ends.
class crowdedCore
{
public:
    explicit crowdedCore (int busyThreads)
    {
        sched_getaffinity (0, sizeof all, &all);
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET (cpu, &all))
                last = cpu;
        CPU_ZERO (&one);
        CPU_SET (last, &one);
        confineProcess (one, gettid());
        for (int i = 0; i < busyThreads; ++i)
            busy.emplace_back ([this] {
                sched_setaffinity (0, sizeof one, &one);
                volatile double x = 1.0;
                while (! stop.load (std::memory_order_relaxed))
                    x = x * 0.999999 + 1e-6;
            });
    }
    ~crowdedCore()
    {
        stop = true;
        for (auto& t : busy)
            t.join();
        confineProcess (all);
    }

private:
    cpu_set_t all {}, one {};
    std::atomic<bool> stop { false };
    std::vector<std::thread> busy;
};

// Two notes rendered offline with the volume turned to `positions` at blocks 150, 300 and 450; with `crowded`,
// each turn is analysed on a crowded core.
std::vector<float> renderWithTurns (const std::vector<double>& positions, bool crowded)
{
    const auto& amplifier = test::stormAmplifiers[7];
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setNonRealtime (true);
    auto* amp = test::loadAmplifierIntoCabinet (*processor, *engine, amplifier.name, rate, block);
    if (amp == nullptr)
        return {};
    auto& thread = engine->getParamThread();
    thread.deliverQueued();
    const auto x = test::twoPluckedNotes (rate, 0.8, 0.4, 0.6);
    std::vector<float> y;
    y.reserve (2 * x.size());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int b = 0;
    for (size_t at = 0; at + (size_t) block <= x.size(); at += (size_t) block, ++b)
    {
        std::unique_ptr<crowdedCore> load;
        const int turn = b / 150 - 1;
        if (b % 150 == 0 && turn >= 0 && turn < (int) positions.size())
        {
            if (crowded)
                load = std::make_unique<crowdedCore> (300);
            thread.post (amp, amplifier.pot, positions[(size_t) turn], false);
            // The parameter thread takes the turn up before the block comes.
            for (int waited = 0; ! thread.getQueuedValue (amp, amplifier.pot).isVoid() && waited < 20000; ++waited)
                juce::Thread::sleep (1);
        }
        for (int c = 0; c < 2; ++c)
            std::copy (x.begin() + (long) at, x.begin() + (long) at + block, buffer.getWritePointer (c));
        processor->processBlock (buffer, midi);
        load.reset();
        for (int c = 0; c < 2; ++c)
            y.insert (y.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
    }
    return y;
}

TEST (offlineRender, withTurnsIsTheSameOnABusyMachineAsOnAQuietOne)
{
    test::useDataFolder (dataFolderLocation::factory());
    everythingAfresh afresh;
    const std::vector<double> turns { 0.3, 0.8, 0.55 };
    const auto quiet = renderWithTurns (turns, false);
    const auto busy = renderWithTurns (turns, true);
    const auto unturned = renderWithTurns ({}, false);
    ASSERT_FALSE (quiet.empty()) << "the Utility 80 or the cabinet did not load";
    ASSERT_EQ (quiet.size(), busy.size());
    size_t differing = 0, first = quiet.size();
    double most = 0.0, peak = 0.0;
    for (size_t i = 0; i < quiet.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (quiet[i]));
        if (quiet[i] != busy[i])
        {
            first = std::min (first, i);
            ++differing;
            most = std::max (most, (double) std::abs (quiet[i] - busy[i]));
        }
    }
    ASSERT_GT (peak, 0.01) << "the render is silent";
    EXPECT_EQ (differing, 0u) << differing << " samples differ, from block " << first / 2 / block << ", by up to "
                              << most << " against a peak of " << peak;
    // The turns are heard: without them the notes sound otherwise.
    EXPECT_NE (quiet, unturned);
}
} // namespace
} // namespace tubeforge
