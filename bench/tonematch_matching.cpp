// Cost of tone matching at 48 kHz with the default analysis (N = 16384): analysing a profile (the counter
// "audioSecondsPerSecond" is seconds of audio analysed per second of CPU), building a correction filter from two
// analysed profiles, and a unit's convolver on 256-frame stereo blocks (items are frames: ns per frame is
// 1e9 / items_per_second; a frame is two samples, one per channel).

#include "tests/tonematch/noisesignals.h"
#include "tonematch/matching/frequencymatcher.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace tubeforge::tonematch;
using namespace tubeforge::test::noisesignals;

std::unique_ptr<frequencyprofile> analysed (const std::vector<float>& x)
{
    auto p = std::make_unique<frequencyprofile> ("output_options", rate);
    for (const float v : x)
        p->addSample (v);
    p->analyze (false, 1.0, false);
    return p;
}

// Recording and analysing a capture of the given seconds of noise.
void profileAnalysis (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const auto x = noise (seconds, 1);
    for (auto _ : state)
    {
        auto p = analysed (x);
        benchmark::DoNotOptimize (p->spectrum.data());
    }
    state.counters["audioSecondsPerSecond"] =
        benchmark::Counter ((double) seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel (std::to_string (seconds) + " s of noise");
}
BENCHMARK (profileAnalysis)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond);

// The correction filter from two analysed profiles: curve, cepstral minimum phase, trim and the convolver's load.
void filterBuild (benchmark::State& state)
{
    const auto source = analysed (noise (10, 2));
    const auto target = analysed (equalised (noise (10, 3)));
    size_t length = 0;
    for (auto _ : state)
    {
        matchingFilter f (rate, nullptr, 0, rate, {}, "output_options");
        f.computeFromProfiles (source.get(), target.get(), 1.0f, 0.0f, rate, nullptr);
        length = f.impulse.size();
        benchmark::DoNotOptimize (f.impulse.data());
    }
    state.SetLabel (std::to_string (length) + "-tap response");
}
BENCHMARK (filterBuild)->Unit (benchmark::kMillisecond);

// The unit's convolver in the audio path, on stereo blocks of 256 frames.
void unitConvolver (benchmark::State& state)
{
    frequencymatcher unit ("output_options");
    unit.source = analysed (noise (10, 4));
    unit.target = analysed (equalised (noise (10, 5)));
    unit.buildFilter (1.0f, 0.0f, rate, nullptr, false, false);
    unit.setEnabled (true);
    if (! unit.isFilterActive())
    {
        state.SkipWithError ("no correction filter");
        return;
    }
    constexpr int block = 256;
    auto left = noise (1, 6), right = noise (1, 7);
    const size_t blocks = left.size() / block;
    size_t b = 0;
    for (auto _ : state)
    {
        unit.processBlock (left.data() + b * block, right.data() + b * block, block);
        b = (b + 1) % blocks;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.SetLabel (std::to_string (unit.filter->impulse.size()) + "-tap response, stereo");
}
BENCHMARK (unitConvolver);
} // namespace

BENCHMARK_MAIN();
