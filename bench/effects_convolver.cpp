// Cost of the zero-latency impulse-response convolver against JUCE's convolution and zita-convolver, on the same
// responses (200 ms, 500 ms and 2 s at 48 kHz), mono and stereo, in one run.
//
// Every engine processes 256-sample host blocks of noise; items are sample frames, so "ns per frame" is
// 1e9 / items_per_second. CPU time is the whole process's (zita-convolver computes its long partitions in threads of
// its own). Latencies: irConvolver 0 (256-tap FIR head, FFT tail of 256-sample partitions); JUCE 0 (uniform
// partitions of the block size, and the two-stage variant with a 256-sample head); zita-convolver 64 or 256 samples
// (its smallest partition; non-uniform partitions up to 8192).
#include "circuits/effects/convolution/irconvolver.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <map>
#include <tuple>
#include <sched.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 256;

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

// A decaying noise response of the given length, different per channel.
std::vector<float> response (int length, int channel)
{
    auto h = noise ((size_t) length, 100u + (unsigned) channel);
    for (int k = 0; k < length; ++k)
        h[(size_t) k] *= (float) std::exp (-5.0 * k / length);
    return h;
}

int lengthFor (const benchmark::State& state)
{
    return (int) std::lround (sampleRate * (double) state.range (0) / 1000.0);
}

void label (benchmark::State& state, int channels)
{
    state.SetItemsProcessed (state.iterations() * hostBlock);
    state.SetLabel (std::to_string (state.range (0)) + " ms " + (channels == 1 ? "mono" : "stereo"));
}

// The benchmark's response (length from the first argument, channels from the second) with a 256-sample head.
void load (tubeforge::irConvolver& convolver, const benchmark::State& state)
{
    const int length = lengthFor (state);
    const auto left = response (length, 0), right = response (length, 1);
    convolver.headLength = 256;
    tubeforge::irConvolver::loadOptions options;
    options.sampleRate = sampleRate;
    convolver.setImpulse (left.data(), state.range (1) == 2 ? right.data() : nullptr, length, options, true);
}

void irconvolverBlocks (benchmark::State& state)
{
    const int channels = (int) state.range (1);
    tubeforge::irConvolver convolver;
    load (convolver, state);

    const auto input = noise ((size_t) hostBlock * 2, 1);
    std::vector<float> out ((size_t) hostBlock * 2);
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < hostBlock; ++n)
                out[(size_t) (c * hostBlock + n)] = convolver.processSample (input[(size_t) (c * hostBlock + n)], c);
        benchmark::DoNotOptimize (out.data());
    }
    label (state, channels);
}

// The slowest single call of processSample (mono) or of a stereo pair of calls, over 10 s of audio (it includes
// whatever the system interrupts with), the 99.99th percentile, and the median of the calls that complete a tail
// block (every 256th: the two transforms and the newest segment), the algorithm's own worst case.
void irconvolverWorstCall (benchmark::State& state)
{
    const int channels = (int) state.range (1);
    tubeforge::irConvolver convolver;
    load (convolver, state);

    const int frames = (int) sampleRate * 10;
    const auto input = noise (4096, 2);
    std::vector<double> durations ((size_t) frames);
    double worst = 0.0, p9999 = 0.0, blockCall = 0.0;
    for (auto _ : state)
    {
        float sink = 0.0f;
        for (int n = 0; n < frames; ++n)
        {
            const float x = input[(size_t) (n & 4095)];
            const auto start = std::chrono::steady_clock::now();
            sink += convolver.processSample (x, 0);
            if (channels == 2)
                sink += convolver.processSample (-x, 1);
            const auto end = std::chrono::steady_clock::now();
            durations[(size_t) n] = std::chrono::duration<double, std::nano> (end - start).count();
        }
        benchmark::DoNotOptimize (sink);
        auto sorted = durations;
        const size_t at = (size_t) ((double) frames * 0.9999);
        std::nth_element (sorted.begin(), sorted.begin() + (long) at, sorted.end());
        p9999 = sorted[at];
        worst = *std::max_element (durations.begin(), durations.end());
        std::vector<double> completing;
        for (int n = 255; n < frames; n += 256)
            completing.push_back (durations[(size_t) n]);
        std::nth_element (completing.begin(), completing.begin() + (long) completing.size() / 2, completing.end());
        blockCall = completing[completing.size() / 2];
    }
    state.counters["block_call_median_ns"] = blockCall;
    state.counters["worst_call_ns"] = worst;
    state.counters["p99.99_call_ns"] = p9999;
    state.SetLabel (std::to_string (state.range (0)) + " ms " + (channels == 1 ? "mono" : "stereo"));
}

void juceConvolution (benchmark::State& state, bool twoStage)
{
    const int channels = (int) state.range (1);
    const int length = lengthFor (state);
    juce::AudioBuffer<float> ir (channels, length);
    for (int c = 0; c < channels; ++c)
    {
        const auto h = response (length, c);
        ir.copyFrom (c, 0, h.data(), length);
    }
    std::unique_ptr<juce::dsp::Convolution> convolution =
        twoStage ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { 256 })
                 : std::make_unique<juce::dsp::Convolution>();
    convolution->loadImpulseResponse (std::move (ir), sampleRate,
                                      channels == 2 ? juce::dsp::Convolution::Stereo::yes : juce::dsp::Convolution::Stereo::no,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convolution->prepare ({ sampleRate, (juce::uint32) hostBlock, (juce::uint32) channels });

    juce::AudioBuffer<float> buffer (channels, hostBlock);
    const auto input = noise ((size_t) hostBlock, 3);
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input.data(), hostBlock);
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    if (convolution->getCurrentIRSize() != length)
        state.SkipWithError ("JUCE did not load the response");
    label (state, channels);
}

void juceUniform (benchmark::State& state) { juceConvolution (state, false); }
void juceTwoStage (benchmark::State& state) { juceConvolution (state, true); }

// One running zita-convolver per response and channel count, kept for the whole run: stopping its worker threads
// and cleaning up while they wind down is not reliable, so it is never stopped.
Convproc* zitaFor (int ms, int channels, int length, uint32_t quantum)
{
    static std::map<std::tuple<int, int, uint32_t>, std::unique_ptr<Convproc>> running;
    auto& slot = running[{ ms, channels, quantum }];
    if (slot != nullptr)
        return slot.get();
    auto convolver = std::make_unique<Convproc>();
    if (convolver->configure ((uint32_t) channels, (uint32_t) channels, (uint32_t) length, quantum, quantum,
                              Convproc::MAXPART, 0.0f)
        != 0)
        return nullptr;
    for (int c = 0; c < channels; ++c)
    {
        auto h = response (length, c);
        convolver->impdata_create ((uint32_t) c, (uint32_t) c, 1, h.data(), 0, length);
    }
    if (convolver->start_process (0, SCHED_OTHER) != 0)
        return nullptr;
    slot = std::move (convolver);
    return slot.get();
}

void zitaConvolver (benchmark::State& state)
{
    const int channels = (int) state.range (1);
    const int length = lengthFor (state);
    const auto quantum = (uint32_t) state.range (2);
    Convproc* convolver = zitaFor ((int) state.range (0), channels, length, quantum);
    if (convolver == nullptr)
    {
        state.SkipWithError ("zita-convolver could not be set up");
        return;
    }

    const auto input = noise ((size_t) hostBlock, 4);
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int offset = 0; offset < hostBlock; offset += (int) quantum)
        {
            for (int c = 0; c < channels; ++c)
                std::copy_n (input.data() + offset, quantum, convolver->inpdata ((uint32_t) c));
            convolver->process (true);
            for (int c = 0; c < channels; ++c)
                sink += convolver->outdata ((uint32_t) c)[quantum - 1];
        }
        benchmark::DoNotOptimize (sink);
    }
    label (state, channels);
    state.SetLabel (std::to_string (state.range (0)) + " ms " + (channels == 1 ? "mono" : "stereo") + ", latency "
                    + std::to_string (quantum));
}

void responses (benchmark::internal::Benchmark* b)
{
    for (int channels : { 1, 2 })
        for (int ms : { 200, 500, 2000 })
            b->Args ({ ms, channels });
    b->MeasureProcessCPUTime();
}

// zita-convolver with its smallest partition (64 samples, four calls per host block) and with partitions from the
// host block size (one call per block, 256 samples of latency).
void zitaResponses (benchmark::internal::Benchmark* b)
{
    for (int quantum : { 64, 256 })
        for (int channels : { 1, 2 })
            for (int ms : { 200, 500, 2000 })
                b->Args ({ ms, channels, quantum });
    b->MeasureProcessCPUTime();
}
} // namespace

BENCHMARK (irconvolverBlocks)->Apply (responses);
BENCHMARK (juceUniform)->Apply (responses);
BENCHMARK (juceTwoStage)->Apply (responses);
BENCHMARK (zitaConvolver)->Apply (zitaResponses);
BENCHMARK (irconvolverWorstCall)->Apply (responses)->Iterations (1);
BENCHMARK_MAIN();
