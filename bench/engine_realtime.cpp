// Every factory amplifier into the cabinet, played in 64-sample blocks at 48 kHz on an audio thread at SCHED_FIFO
// priority where the system permits it (else the highest priority there is; the program says which), while a pot
// turns every 10 ms, a preset loads every 200 ms and a MIDI controller bound to the pot arrives with every block.
// Counters: the median, the 99.9th percentile and the worst block time in microseconds, and the worst as a share of
// the block's budget (1333 us); the blocks that faded (the engine busy loading, or the chain lock taken). TUBEFORGE_STORM_SECONDS sets the seconds per amplifier (default 20);
// TUBEFORGE_STORM_LOADS=0 leaves the preset loads out.

#include "bench/silentnotifier.h"
#include "tests/engine/stormrig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace tubeforge;

double stormSeconds()
{
    const char* text = std::getenv ("TUBEFORGE_STORM_SECONDS");
    const double s = text != nullptr ? std::atof (text) : 0.0;
    return s > 0.0 ? s : 20.0;
}

void stormedAmplifier (benchmark::State& state, test::stormAmplifier amplifier)
{
    bench::silentNotifier quiet;
    auto* previous = jNotifier::install (&quiet);
    dataFolderLocation::setOverride (dataFolderLocation::factory());
    resetModuleCatalogueForTesting();
    scanModuleCatalogue();
    std::vector<double> times;
    double worstPlayed = 0.0, worstFaded = 0.0;
    {
        test::stormRig rig (amplifier);
        if (! rig.ok)
        {
            state.SkipWithError ("the amplifier or the cabinet did not load");
            jNotifier::install (previous);
            return;
        }
        // TUBEFORGE_STORM_LOADS=0: the pot turns and the controller only, so that every faded block is one the chain
        // lock cost.
        const char* loads = std::getenv ("TUBEFORGE_STORM_LOADS");
        rig.loadPresets = loads == nullptr || std::atoi (loads) != 0;
        const double seconds = stormSeconds();
        times.reserve ((size_t) (seconds * test::stormRig::rate / test::stormRig::block) + 16);
        int held = rig.engine->getHeldBlockCount();
        for (auto _ : state)
            rig.storm (seconds, [&] (int, double ns) {
                times.push_back (ns * 1e-3);
                // Which kind of block was the slowest: one that played, or one that faded.
                const int now = rig.engine->getHeldBlockCount();
                auto& worst = now != held ? worstFaded : worstPlayed;
                worst = std::max (worst, ns * 1e-3);
                held = now;
            });
        static bool said = false;
        if (! said)
            std::printf ("audio thread: %s\n", rig.priority.describe().toRawUTF8());
        said = true;
        state.counters["loads"] = rig.loads;
        state.counters["faded_blocks"] = rig.engine->getHeldBlockCount();
        state.counters["pot_turns"] = rig.turns;
    }
    jNotifier::install (previous);
    if (times.empty())
        return;
    std::sort (times.begin(), times.end());
    const auto at = [&] (double q) { return times[std::min (times.size() - 1, (size_t) (q * (double) times.size()))]; };
    const double budget = 1e6 * test::stormRig::block / test::stormRig::rate;
    state.counters["blocks"] = (double) times.size();
    state.counters["median_us"] = at (0.5);
    state.counters["p99.9_us"] = at (0.999);
    state.counters["worst_us"] = times.back();
    state.counters["worst_budget_percent"] = 100.0 * times.back() / budget;
    state.counters["worst_played_us"] = worstPlayed;
    state.counters["worst_faded_us"] = worstFaded;
}
} // namespace

// Every factory amplifier of the storm's table, in its order.
int main (int argc, char** argv)
{
    for (const auto& amplifier : tubeforge::test::stormAmplifiers)
        benchmark::RegisterBenchmark ((std::string ("stormedAmplifier/") + amplifier.caseName).c_str(), stormedAmplifier,
                                      amplifier)
            ->Iterations (1)
            ->Unit (benchmark::kSecond);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
