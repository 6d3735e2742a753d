// How soon a turned gain knob is heard: every factory amplifier into the cabinet, its gain pot turned as a host or
// the editor turns it (a request to the engine's parameter thread), timed until the engine has applied it (the
// request delivered, its analyses run and their filters installed), each turn to a position not played before.
// One engine alone per amplifier (counters: the median and the worst of 10 turns, in ms, and the median until the
// module has settled as well; TUBEFORGE_KNOB_TURNS sets the count), and the eight heaviest amplifiers in eight engines turned at once, as a workstation automating eight
// tracks (over 5 rounds: the median of each round's median engine, of its slowest engine, and the worst slowest).
// Beside the times, the processor time the process spent meanwhile on all its threads (the median per turn, and per
// engine of a round), which a busy machine does not stretch as it stretches the times.

#include "bench/silentnotifier.h"
#include "tests/engine/stormrig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace
{
using namespace tubeforge;
using clock_type = std::chrono::steady_clock;

struct quietFactory
{
    quietFactory()
    {
        previous = jNotifier::install (&quiet);
        dataFolderLocation::setOverride (dataFolderLocation::factory());
        resetModuleCatalogueForTesting();
        scanModuleCatalogue();
    }
    ~quietFactory() { jNotifier::install (previous); }
    bench::silentNotifier quiet;
    jNotifier* previous = nullptr;
};

// Milliseconds of processor time the process has had on all its threads.
double processorMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
}

// One turn of the rig's pot to a position: milliseconds until the engine has applied it (the turned stage and what
// it drives analysed and installed: heard), and until the module has settled too (the stages after it analysed again
// on what the turn moved), in `settled`.
double turn (test::stormRig& rig, double position, double* settled = nullptr)
{
    auto* amp = rig.engine->getModuleAt (0, 0, 0);
    const auto start = clock_type::now();
    rig.engine->getParamThread().post (amp, rig.amplifier.pot, position, false);
    rig.engine->getParamThread().deliverQueued (false);
    const double heard = std::chrono::duration<double, std::milli> (clock_type::now() - start).count();
    rig.engine->getParamThread().deliverQueued();
    if (settled != nullptr)
        *settled = std::chrono::duration<double, std::milli> (clock_type::now() - start).count();
    return heard;
}

// The n-th position of a sweep that never comes back to one it has been at (each turn analyses anew, as a hand on
// the knob does; positions already analysed come from the run cache).
double position (int n)
{
    return 0.25 + 0.5 * std::fmod (0.6180339887 * (n + 1), 1.0);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void knobAlone (benchmark::State& state, test::stormAmplifier amplifier)
{
    quietFactory factory;
    test::stormRig rig (amplifier);
    if (! rig.ok)
    {
        state.SkipWithError ("the amplifier or the cabinet did not load");
        return;
    }
    rig.engine->getParamThread().deliverQueued();
    std::vector<double> times, settledTimes, processor;
    const char* count = std::getenv ("TUBEFORGE_KNOB_TURNS");
    const int turns = count != nullptr && std::atoi (count) > 0 ? std::atoi (count) : 10;
    for (auto _ : state)
        for (int i = 0; i < turns; ++i)
        {
            const double before = processorMs();
            double settled = 0.0;
            times.push_back (turn (rig, position (i), &settled));
            settledTimes.push_back (settled);
            processor.push_back (processorMs() - before);
        }
    state.counters["median_ms"] = median (times);
    state.counters["worst_ms"] = *std::max_element (times.begin(), times.end());
    state.counters["settled_median_ms"] = median (settledTimes);
    state.counters["median_cpu_ms"] = median (processor);
}

void eightAtOnce (benchmark::State& state)
{
    quietFactory factory;
    std::vector<std::unique_ptr<test::stormRig>> rigs;
    // The eight heaviest amplifiers (the profiler's, the preamp's and the Ember's gains analyse least).
    for (int i : { 0, 1, 2, 5, 7, 8, 9, 10 })
    {
        rigs.push_back (std::make_unique<test::stormRig> (test::stormAmplifiers[(size_t) i]));
        if (! rigs.back()->ok)
        {
            state.SkipWithError ("a rig did not load");
            return;
        }
        rigs.back()->engine->getParamThread().deliverQueued();
    }
    std::vector<double> medians, slowest, processor;
    for (auto _ : state)
        for (int round = 0; round < 5; ++round)
        {
            std::vector<double> times (rigs.size());
            const double before = processorMs();
            std::vector<std::thread> threads;
            for (size_t i = 0; i < rigs.size(); ++i)
                threads.emplace_back ([&, i] { times[i] = turn (*rigs[i], position (100 + round)); });
            for (auto& t : threads)
                t.join();
            processor.push_back ((processorMs() - before) / (double) rigs.size());
            medians.push_back (median (times));
            slowest.push_back (*std::max_element (times.begin(), times.end()));
        }
    state.counters["median_engine_ms"] = median (medians);
    state.counters["slowest_engine_ms"] = median (slowest);
    state.counters["worst_slowest_ms"] = *std::max_element (slowest.begin(), slowest.end());
    state.counters["cpu_ms_per_engine"] = median (processor);
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto& amplifier : tubeforge::test::stormAmplifiers)
        benchmark::RegisterBenchmark ((std::string ("knobAlone/") + amplifier.caseName).c_str(), knobAlone, amplifier)
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("eightEnginesAtOnce", eightAtOnce)->Iterations (1)->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
