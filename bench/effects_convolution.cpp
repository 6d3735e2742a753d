// Cost per sample of the three convolution circuits with a 500 ms impulse response at 48 kHz (the composite circuit
// also at 96 kHz, where it convolves at half the rate), mono and stereo step functions. Items are samples, so
// "ns per sample" is 1e9 / items_per_second.
#include "circuits/effects/convolution/convolution_circuits.h"
#include "circuits/irloader/standardimpulseloader.h"
#include "platform/datafolder.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tubeforge;

// Every benchmark is a thin wrapper that picks a circuit class, a rate, a channel mode and
// parameters for circuitSamples. The impulse responses are generated as WAV files in a temporary
// data folder, which benchData creates on first use and all benchmarks then share. circuitSamples
// builds the circuit against that folder and times its step function in batches of 256 samples.
constexpr int responseMs = 500;

// The envelope depends on k / length, so it falls from 1 to about 0.0067 (e to the power -5)
// whatever the length. Equal seeds and lengths give equal samples.
std::vector<float> decayingNoise (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (int k = 0; k < length; ++k)
        x[(size_t) k] = uniform (generator) * (float) std::exp (-5.0 * k / length);
    return x;
}

void writeWav (const juce::File& file, const std::vector<float>& samples, double rate)
{
    file.getParentDirectory().createDirectory();
    // A JUCE file output stream opens an existing file at its end, so without the deletion a
    // second run would append to the old recording.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream and finishes the file when it is destroyed, so the
    // WAV is complete once this function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    const float* data[] = { samples.data() };
    writer->writeFromFloatArrays (data, 1, (int) samples.size());
}

// A data folder with "ir.wav" (500 ms) and a cabinet "Bench" whose recording is 500 ms, with a short microphone.
const juce::File& benchData()
{
    // A function-local static runs this setup once per process, however many benchmarks ask for
    // it. The files are written before the folder is made current and the loader installed.
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tubeforge_bench_convolution");
        // 48000 * 500 / 1000 gives 24000 samples. The different seeds keep the recordings from
        // being identical.
        writeWav (f.getChildFile ("ir.wav"), decayingNoise (48000 * responseMs / 1000, 1), 48000.0);
        writeWav (f.getChildFile ("composite ir/cabs/Bench/0.wav"), decayingNoise (48000 * responseMs / 1000, 2), 48000.0);
        writeWav (f.getChildFile ("composite ir/mikes/Mic/mike.wav"), decayingNoise (64, 3), 48000.0);
        f.getChildFile ("composite ir/mikes/Mic/meta.xml").replaceWithText ("<mike type=\"directional\"/>");
        f.getChildFile ("composite ir/cabs/Bench/meta.xml").replaceWithText ("<cab postfilters=\"t=hs f=3000 db=-3\"/>");
        dataFolderLocation::setOverride (f);
        installStandardImpulseLoader();
        return f;
    }();
    return folder;
}

template <class C>
void circuitSamples (benchmark::State& state, double rate, bool mono, std::initializer_list<std::pair<const char*, juce::var>> parameters)
{
    // Has to come before the circuit is set up, because the parameters refer to files and cabinets
    // by names inside that folder.
    benchData();
    C circuit (C::typeName, 1, juce::ValueTree ("circuit"), nullptr, nullptr);
    circuit.declareParameters();
    for (auto& [name, value] : parameters)
        circuit.storeParameter (name, value, true);
    // The rate is set ahead of rebuild and prepare so that both see it.
    circuit.sampleRate = rate;
    circuit.rebuild();
    circuit.prepare();
    const auto step = circuit.getProcessFunction (mono);
    // Samples are written straight into the pin's own zero slot, so no separate pinValue is
    // connected as a source.
    auto& input = circuit.getInputPin (0)->zero;
    const auto signal = decayingNoise (4096, 9);
    size_t i = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 256; ++k)
        {
            // The mask wraps the index and works only because the signal length is a power of two:
            // i = 4096 reads sample 0 again. Change 4096 and 4095 together.
            const float x = signal[i++ & 4095];
            input = { x, -x };
            step();
        }
        benchmark::DoNotOptimize (circuit.getOutputPin (0)->value);
    }
    // Must match the inner loop count, or the time per sample comes out scaled.
    state.SetItemsProcessed (state.iterations() * 256);
}

void fileCircuitMono (benchmark::State& s) { circuitSamples<convolution_circuit<float>> (s, 48000.0, true, { { "cFileName", "ir.wav" } }); }
void fileCircuitStereo (benchmark::State& s) { circuitSamples<convolution_circuit<float>> (s, 48000.0, false, { { "cFileName", "ir.wav" } }); }
void fileCircuitStereoDouble (benchmark::State& s) { circuitSamples<convolution_circuit<double>> (s, 48000.0, false, { { "cFileName", "ir.wav" } }); }
void cabinetCircuitMono (benchmark::State& s)
{
    circuitSamples<convolution_circuit_ext<float>> (s, 48000.0, true, { { "cab_name", "Bench" }, { "mike_name", "Mic" } });
}
void cabinetCircuitStereo (benchmark::State& s)
{
    circuitSamples<convolution_circuit_ext<float>> (s, 48000.0, false, { { "cab_name", "Bench" }, { "mike_name", "Mic" } });
}
// iUsesHead is not passed here, so it keeps the value declareParameters gave it.
void compositeStereoNoHead48k (benchmark::State& s) { circuitSamples<composite_convolution<float>> (s, 48000.0, false, { { "cFileName", "ir.wav" } }); }
void compositeStereoHead48k (benchmark::State& s)
{
    circuitSamples<composite_convolution<float>> (s, 48000.0, false, { { "cFileName", "ir.wav" }, { "iUsesHead", 1 } });
}
void compositeStereoHead96kFactor2 (benchmark::State& s)
{
    // The file is still the 48000 Hz recording, so here the circuit's rate is twice that of its
    // response.
    circuitSamples<composite_convolution<float>> (s, 96000.0, false, { { "cFileName", "ir.wav" }, { "iUsesHead", 1 } });
}
} // namespace

BENCHMARK (fileCircuitMono);
BENCHMARK (fileCircuitStereo);
BENCHMARK (fileCircuitStereoDouble);
BENCHMARK (cabinetCircuitMono);
BENCHMARK (cabinetCircuitStereo);
BENCHMARK (compositeStereoNoHead48k);
BENCHMARK (compositeStereoHead48k);
BENCHMARK (compositeStereoHead96kFactor2);

BENCHMARK_MAIN();
