// Compiled circuits: compiling and binding the data folder's template program, replacing a source-code circuit's
// running program with a new text (the tweak page's APPLY: compile, swap under the chain lock, hand over the
// parameters), and the cost per sample of a compiled gain program against the same gain written in C++ (both
// called through a plain function per sample, as the module calls a circuit).

#include "circuits/compiled/sourcecode_circuit.h"
#include "circuits/compiled/tcc_circuit.h"
#include "platform/datafolder.h"
#include "storage/archive.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tubeforge;

juce::String templateSource()
{
    return dataFolderLocation::get().getChildFile ("templates/circuit_source.c").loadFileAsString();
}

void compileTemplate (benchmark::State& state)
{
    const auto source = templateSource();
    for (auto _ : state)
    {
        tcc_circuit<float> program;
        if (! program.compile (source, nullptr))
        {
            state.SkipWithError ("the template does not compile");
            break;
        }
        benchmark::DoNotOptimize (program.processMono);
    }
}
BENCHMARK (compileTemplate)->Unit (benchmark::kMicrosecond);

void replaceRunningProgram (benchmark::State& state)
{
    const auto source = templateSource();
    const auto folder = juce::File::createTempFile ("tubeforge-bench-module");
    folder.getChildFile ("c source code").createDirectory();
    folder.getChildFile ("c source code/circuitcode_0.c").replaceWithText (source, false, false, "\n");
    {
        jSimpleArchiveDirectory archive;
        archive.open (folder.getFullPathName());
        juce::ValueTree parameters ("circuit");
        parameters.setProperty ("m_cProgramName", "c source code/circuitcode_0.c", nullptr);
        sourcecode_circuit<float> circuit ("sourcecode_circuit", 2, parameters, &archive, nullptr);
        circuit.declareParameters();
        circuit.sampleRate = 48000.0;
        juce::String report;
        for (auto _ : state)
            if (! circuit.replaceProgram (source, report))
            {
                state.SkipWithError ("the template does not compile");
                break;
            }
    }
    folder.deleteRecursively();
}
BENCHMARK (replaceRunningProgram)->Unit (benchmark::kMicrosecond);

float nativeIn[2], nativeOut[2];
double nativeGain = 0.5;
void nativeGainMono()
{
    nativeOut[0] = static_cast<float> (nativeIn[0] * nativeGain);
    nativeOut[1] = nativeOut[0];
}

template <bool compiled>
void gainPerSample (benchmark::State& state)
{
    tcc_circuit<float> program;
    float in[2] = { 0.1f, 0.1f }, out[2] = {};
    void (*process)() = &nativeGainMono;
    float* input = nativeIn;
    if (compiled)
    {
        if (! program.compile (templateSource(), nullptr))
        {
            state.SkipWithError ("the template does not compile");
            return;
        }
        program.hookUpInport (0, in);
        program.hookUpOutport (0, out);
        double gain = 0.5;
        program.setParameterDouble ("gain", &gain);
        process = program.processMono;
        input = in;
    }
    // The module calls through a pointer it fetched: keep the compiler from calling (or inlining) it directly.
    benchmark::DoNotOptimize (process);
    constexpr int block = 512;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            input[0] = static_cast<float> (i) * 1e-3f;
            process();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * block);
    // Seconds per sample (printed with an SI prefix: "1.2n" is 1.2 ns).
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations() * block),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE (gainPerSample, true)->Name ("compiledGainPerSample");
BENCHMARK_TEMPLATE (gainPerSample, false)->Name ("nativeGainPerSample");
} // namespace

BENCHMARK_MAIN();
