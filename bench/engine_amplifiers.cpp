// The factory amplifiers in a prepared engine at 48 kHz, blocks of 512: the cost per sample and the share of one
// core (ns per sample x 48000 / 1e9), each amplifier alone and into the factory cabinet, and the cabinet alone; and
// the time to load each from a preset (module construction, every analysis, filter design and preparation): as a
// preset loaded again (its simulator runs kept from the first load) and with every simulator run done afresh (the
// run cache off, as for a preset that was never loaded before; the tables of recent designs stay). And each amplifier
// alone at each setting of its module's quality menu: never resample, as it loads, upsample (twice the rate, every
// stage outside the global loop read through its tables' antiderivatives).
// The block cases play two signals: a decaying 110 Hz sine (amplifierBlock, amplifierQuality) and the synthetic
// guitar DI that tubeforge-cli di writes and bench/peer-cost renders (amplifierBlockDi, amplifierQualityDi, the latter
// at the upsample setting only). A sine sweeps each stage's transfer curve smoothly and over the same stretch every
// cycle; the DI's plucked notes, with their noise-rich attacks and many levels, move over it as a guitar does, so the
// tables' lookups behave as they do in use and the two figures can differ a good deal.

#include "bench/enginerig.h"
#include "circuits/spice/netlist/runcache.h"
#include "framework/guitardi.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <vector>

namespace
{
using namespace tubeforge;

const char* const amplifiers[] = { "Korvane 8808", "Quill AC30", "Ashgrove Dual", "Kelmar M36", "Ember TC30",
                                    "Utility 80", "Sundowner", "Korvane Parlour 40",
                                    "Korvane Ironhill II" };
// The index of the last amplifier: every one of the list is measured.
constexpr int lastAmplifier = (int) std::size (amplifiers) - 1;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A prepared processor with the amplifier (and the cabinet when asked) in chain A.
struct rig : bench::engineRig
{
    rig (const char* amplifier, bool cabinet)
        : bench::engineRig (cabinet ? std::vector<const char*> { amplifier, "Cabinet" }
                                    : std::vector<const char*> { amplifier },
                            rate, blockSize)
    {
    }
};

// What the blocks play.
enum class source
{
    sine, // a 110 Hz string, decaying and plucked again each second, at a playing level
    di,   // the synthetic guitar DI, as long as bench/peer-cost renders by default (30 s), then again from its start
};

// The DI at 48 kHz, made once before the first timed block.
const std::vector<float>& guitarDi()
{
    static const std::vector<float> di = syntheticGuitarDi (rate, (int) (30.0 * rate));
    return di;
}

// Blocks of what is played through the rig, the same on both channels; the counters give ns per sample, the share of
// one core at 48 kHz and the median time of a block. Each block is written outside the timing.
void playSource (benchmark::State& state, rig& r, source played)
{
    if (played == source::sine)
    {
        bench::playStringBlocks (state, r, blockSize, rate);
        return;
    }
    const std::vector<float>& di = guitarDi();
    size_t sample = 0;
    bench::playBlocks (state, r, blockSize, [&] (juce::AudioBuffer<float>& buffer) {
        for (int i = 0; i < blockSize; ++i, sample = (sample + 1) % di.size())
        {
            buffer.setSample (0, i, di[sample]);
            buffer.setSample (1, i, di[sample]);
        }
    });
}

const char* sourceName (source played)
{
    return played == source::di ? ", DI" : "";
}

void amplifierBlockOn (benchmark::State& state, source played)
{
    const char* name = amplifiers[state.range (0)];
    rig r (name, state.range (1) != 0);
    if (! r.ok)
    {
        state.SkipWithError ("the amplifier is not in the factory data folder");
        return;
    }
    state.SetLabel (juce::String (name + juce::String (state.range (1) != 0 ? " into the cabinet" : " alone")
                                  + sourceName (played)).toStdString());
    playSource (state, r, played);
}

void amplifierBlock (benchmark::State& state)
{
    amplifierBlockOn (state, source::sine);
}
BENCHMARK (amplifierBlock)->ArgsProduct ({ benchmark::CreateDenseRange (0, lastAmplifier, 1), { 0, 1 } })->Unit (benchmark::kMicrosecond)->MinTime (1.0);

void amplifierBlockDi (benchmark::State& state)
{
    amplifierBlockOn (state, source::di);
}
BENCHMARK (amplifierBlockDi)->ArgsProduct ({ benchmark::CreateDenseRange (0, lastAmplifier, 1), { 0, 1 } })->Unit (benchmark::kMicrosecond)->MinTime (1.0);

void amplifierQualityOn (benchmark::State& state, source played)
{
    const char* name = amplifiers[state.range (0)];
    const int quality = (int) state.range (1);
    rig r (name, false);
    auto* module = r.ok ? r.module (name) : nullptr;
    if (module == nullptr)
    {
        state.SkipWithError ("the amplifier is not in the factory data folder");
        return;
    }
    if (quality != -1)
        module->setPreferedResampling (quality);
    r.engine->getParamThread().drainQueue();
    static const char* settings[] = { "as it loads", "never resample", "upsample" };
    state.SetLabel (juce::String (juce::String (name) + ", " + settings[quality + 1] + sourceName (played)).toStdString());
    playSource (state, r, played);
}

void amplifierQuality (benchmark::State& state)
{
    amplifierQualityOn (state, source::sine);
}
BENCHMARK (amplifierQuality)->ArgsProduct ({ benchmark::CreateDenseRange (0, lastAmplifier, 1), { -1, 0, 1 } })->Unit (benchmark::kMicrosecond)->MinTime (0.5);

void amplifierQualityDi (benchmark::State& state)
{
    amplifierQualityOn (state, source::di);
}
BENCHMARK (amplifierQualityDi)->ArgsProduct ({ benchmark::CreateDenseRange (0, lastAmplifier, 1), { 1 } })->Unit (benchmark::kMicrosecond)->MinTime (0.5);

// The factory cabinet alone on the sine: its share of an amplifier's cost into the cabinet.
void cabinetBlock (benchmark::State& state)
{
    rig r ("Cabinet", false);
    if (! r.ok)
    {
        state.SkipWithError ("the cabinet is not in the factory data folder");
        return;
    }
    playSource (state, r, source::sine);
}
BENCHMARK (cabinetBlock)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

void loadFromPreset (benchmark::State& state, bool keepRuns)
{
    const char* name = amplifiers[state.range (0)];
    juce::MemoryBlock preset;
    {
        rig saved (name, false);
        if (! saved.ok)
        {
            state.SkipWithError ("the amplifier is not in the factory data folder");
            return;
        }
        saved.processor->getStateInformation (preset);
    }
    rig r (name, false);
    state.SetLabel (name);
    spice_run_cache::shared().setEnabled (keepRuns);
    bench::timePresetLoads (state, *r.engine, preset);
    spice_run_cache::shared().setEnabled (true);
}

void amplifierLoad (benchmark::State& state)
{
    loadFromPreset (state, true);
}
BENCHMARK (amplifierLoad)->DenseRange (0, lastAmplifier)->Unit (benchmark::kMillisecond)->Iterations (20);

void amplifierLoadAnalysed (benchmark::State& state)
{
    loadFromPreset (state, false);
}
BENCHMARK (amplifierLoadAnalysed)->DenseRange (0, lastAmplifier)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace

BENCHMARK_MAIN();
