// The profiler's rig over its module (the Quill Profiler 30 in a prepared engine at 48 kHz): building the module's
// private copy, and rendering the profiler's test signal through it (seconds of audio rendered per second: the
// "audio_s_per_s" counter), which is what the profiler's analysis spends its time on.

#include "bench/enginerig.h"
#include "engine/modulerig.h"
#include "tonematch/profiler/profilerfiles.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tubeforge;
constexpr double rate = 48000.0;

void rigCopy (benchmark::State& state)
{
    bench::engineRig r ({ "Quill Profiler 30" }, rate, 512);
    auto* module = r.module ("Quill Profiler 30");
    if (! r.ok || module == nullptr)
    {
        state.SkipWithError ("the Quill Profiler 30 is not in the factory data");
        return;
    }
    const tonematch::clip oneBlock (moduleRig::blockSize, 0.0f);
    tonematch::clip out;
    for (auto _ : state)
    {
        moduleRig rig (*module);
        rig.render (oneBlock, out);
    }
}
BENCHMARK (rigCopy)->Unit (benchmark::kMillisecond);

void rigRender (benchmark::State& state)
{
    bench::engineRig r ({ "Quill Profiler 30" }, rate, 512);
    auto* module = r.module ("Quill Profiler 30");
    const auto signal = tonematch::loadTemplate (tonematch::profilerTemplate ("test.opus"), rate, false);
    if (! r.ok || module == nullptr || signal.empty())
    {
        state.SkipWithError ("the Quill Profiler 30 or the test signal is not in the factory data");
        return;
    }
    moduleRig rig (*module);
    tonematch::clip out;
    rig.render (signal, out);
    for (auto _ : state)
        rig.render (signal, out);
    const double seconds = (double) state.iterations() * (double) signal.size() / rate;
    state.counters["audio_s_per_s"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
}
BENCHMARK (rigRender)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace

BENCHMARK_MAIN();
