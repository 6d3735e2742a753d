// The state record stream: writing a whole rig and checking and reading it back (a host chunk or "preset.dat" of
// a full rig: 12 modules with maps and a few kilobytes of circuit data, two tone-matching impulses).

#include "storage/staterecord.h"
#include "storage/statetreecheck.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tubeforge;

// Builds the whole stream from fixed values, except for the random identifiers of the modules. The
// payloads handed over come to 2 * 8192 + 12 * 4096 = 65536 bytes, besides the property trees.
juce::MemoryBlock rigStream()
{
    juce::MemoryBlock stream;
    juce::MemoryOutputStream out (stream, false);
    juce::ValueTree globals ("preset");
    for (int i = 0; i < 40; ++i)
        globals.setProperty ("global_" + juce::String (i), i * 0.5, nullptr);
    writeStateRecord (out, globals, {}, globalsRecordKind());
    // 8192 zeroed bytes, room for 2048 four-byte values; both impulse records share it.
    juce::MemoryBlock impulse (4 * 2048, true);
    writeStateRecord (out, juce::ValueTree ("profiler").setProperty ("sr", 48000.0, nullptr), impulse,
                      profilerRecordKind());
    writeStateRecord (out, juce::ValueTree ("pickupprofiler").setProperty ("sr", 48000.0, nullptr), impulse,
                      pickupProfilerRecordKind());
    for (int m = 0; m < 12; ++m)
    {
        juce::ValueTree module ("module");
        // The two remainders give six different pairs, each used by two modules: modules 1 and 7
        // both get 1 and 1.
        module.setProperty ("iChain", m % 2, nullptr).setProperty ("iSubChain", m % 3, nullptr);
        for (int p = 0; p < 30; ++p)
            module.setProperty ("fParam" + juce::String (p), p * 0.1, nullptr);
        juce::ValueTree map ("midimap");
        for (int e = 0; e < 8; ++e)
            map.appendChild (juce::ValueTree ("one").setProperty ("cc", e, nullptr), nullptr);
        module.appendChild (map, nullptr);
        writeStateRecord (out, module, juce::MemoryBlock (4096, true), juce::Uuid());
    }
    // The output stream grows its block ahead of need, and flush trims it to the bytes written.
    // parseRig relies on this, since it takes getSize() as the length of the stream.
    out.flush();
    return stream;
}

// Building the trees is timed along with writing the records.
void writeRig (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (rigStream());
}
BENCHMARK (writeRig)->Unit (benchmark::kMicrosecond);

void parseRig (benchmark::State& state)
{
    const auto stream = rigStream();
    for (auto _ : state)
    {
        auto parsed = parseStateStream (stream.getData(), stream.getSize());
        benchmark::DoNotOptimize (parsed.records.size());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) stream.getSize());
}
BENCHMARK (parseRig)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
