// What host automation costs the audio thread in allocations. Every factory preset in a live (not offline) plug-in
// processor at 48 kHz, in blocks of 64 and of 1024 frames: each host parameter the preset binds is automated alone
// for a run of blocks, one change stamped in the middle of each block, the way the VST3 and LV2 wrappers hand it
// over. The audio thread's calls into the C allocator (malloc, calloc, realloc and the aligned forms, which operator
// new goes through) are counted while processBlock runs; the parameter thread's are not.
// Counters per block size: the allocations per applied change of a knob (a continuous control), of a switch and of
// Volume, and the changes played. After the run, the call paths that allocated, most frequent first, are written to
// standard error (the allocator's callers up to the block, named from the binary's debug information by addr2line).

#include "bench/silentnotifier.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/support/allocationhook.h"
#include "tests/support/pluckedinput.h"

#include <benchmark/benchmark.h>

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
std::atomic<long> allocations { 0 };
thread_local bool counting = false;
thread_local bool inHook = false;

// The call stacks of the counted allocations, the first of each kind of parameter kept in a fixed store (nothing is
// allocated while one is taken).
constexpr int kindsCounted = 3;
constexpr int maxTraces = 2048;
constexpr int traceDepth = 28;
struct trace
{
    void* frames[traceDepth];
    int depth;
};
trace traces[kindsCounted][maxTraces];
std::atomic<int> traceCount[kindsCounted] {};
thread_local int countedKind = 0;

void counted()
{
    if (! counting || inHook)
        return;
    ++allocations;
    inHook = true;
    const int slot = traceCount[countedKind].fetch_add (1);
    if (slot < maxTraces)
        traces[countedKind][slot].depth = backtrace (traces[countedKind][slot].frames, traceDepth);
    inHook = false;
}
} // namespace

void allocationMade()
{
    counted();
}

namespace
{
using namespace tubeforge;

constexpr double rate = 48000.0;
constexpr int blocksPerParameter = 24;
constexpr int volumeIndex = 4;

enum kind
{
    knob,
    toggle,
    volume,
    kinds
};
static_assert (kinds == kindsCounted);
const char* const kindNames[] = { "knob", "switch", "volume" };

void fill (juce::AudioBuffer<float>& buffer, long start)
{
    tubeforge::test::fillPluckedString (buffer, start, rate);
}

void automatedPresets (benchmark::State& state, int block)
{
    bench::silentNotifier quiet;
    auto* previous = jNotifier::install (&quiet);
    dataFolderLocation::setOverride (dataFolderLocation::factory());
    resetModuleCatalogueForTesting();
    scanModuleCatalogue();
    void* prime[4];
    backtrace (prime, 4); // its library is loaded now, not inside the first counted allocation
    long perKind[kinds] {}, changesPerKind[kinds] {};
    for (auto _ : state)
    {
        std::unique_ptr<jAudioProcessor> probe (tubeforge::createPluginFilter());
        const int programs = probe->getNumPrograms();
        probe.reset();
        for (int program = 0; program < programs; ++program)
        {
            std::unique_ptr<jAudioProcessor> processor (tubeforge::createPluginFilter());
            processor->setCurrentProgram (program);
            processor->setPlayConfigDetails (2, 2, rate, block);
            processor->setNonRealtime (false);
            processor->prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            long played = 0;
            for (int b = 0; b < 8; ++b, played += block)
            {
                fill (buffer, played);
                processor->processBlock (buffer, midi);
            }
            const int parameters = (int) processor->getParameters().size();
            for (int index = 0; index < parameters; ++index)
            {
                const auto d = processor->describeHostParameter (index);
                if (! d.bound)
                    continue;
                const kind k = index == volumeIndex ? volume : d.positions > 1 ? toggle : knob;
                for (int b = 0; b < blocksPerParameter; ++b, played += block)
                {
                    fill (buffer, played);
                    // A ramp up and down across the control's range (a switch steps through its positions).
                    const float phase = (float) (b % 12) / 11.0f;
                    const float value = b % 24 < 12 ? phase : 1.0f - phase;
                    allocations = 0;
                    countedKind = k;
                    counting = true;
                    processor->addStampedChange (index, block / 2, value);
                    processor->processBlock (buffer, midi);
                    counting = false;
                    perKind[k] += allocations.load();
                    ++changesPerKind[k];
                }
            }
            processor->releaseResources();
        }
    }
    for (int k = 0; k < kinds; ++k)
    {
        state.counters[std::string (kindNames[k]) + "_allocations_per_change"] =
            changesPerKind[k] > 0 ? (double) perKind[k] / (double) changesPerKind[k] : 0.0;
        state.counters[std::string (kindNames[k]) + "_changes"] = (double) changesPerKind[k];
    }
    jNotifier::install (previous);
}

// A frame's function (and source line), from the symbols the binary exports or else from its debug information
// (addr2line, once for every address of the program's own code), as "function (file:line)".
struct frameNames
{
    std::map<void*, std::string> names;

    void add (void* address)
    {
        if (names.count (address) == 0)
            names[address] = {};
    }

    void resolve()
    {
        char path[] = "/tmp/tubeforge-hostautomation-XXXXXX";
        const int fd = mkstemp (path);
        if (fd < 0)
            return;
        std::vector<void*> own;
        std::string list;
        for (auto& [address, name] : names)
        {
            char** symbols = backtrace_symbols (&address, 1);
            const std::string text = symbols != nullptr ? symbols[0] : "?";
            std::free (symbols);
            name = text;
            // "binary(+0x12) [0x...]": an offset into the program itself, which addr2line names.
            const auto at = text.find ("(+0x");
            if (at == std::string::npos || text.find ("libbenchmark") != std::string::npos || text.find ("libc.so") != std::string::npos)
                continue;
            const auto end = text.find (')', at);
            list += text.substr (at + 2, end - at - 2) + "\n";
            own.push_back (address);
        }
        if (write (fd, list.data(), list.size()) != (ssize_t) list.size())
            own.clear();
        close (fd);
        char exe[4096] {};
        if (readlink ("/proc/self/exe", exe, sizeof (exe) - 1) <= 0)
            own.clear();
        const std::string command = std::string ("addr2line -f -C -e ") + exe + " < " + path;
        if (! own.empty())
            if (FILE* out = popen (command.c_str(), "r"))
            {
                char function[4096], line[4096];
                for (auto* address : own)
                {
                    if (std::fgets (function, sizeof function, out) == nullptr || std::fgets (line, sizeof line, out) == nullptr)
                        break;
                    function[std::strcspn (function, "\n")] = 0;
                    line[std::strcspn (line, "\n")] = 0;
                    std::string where = line;
                    if (const auto slash = where.find ("/work/"); slash != std::string::npos)
                        where = where.substr (where.find ('/', slash + 6) + 1);
                    names[address] = std::string (function).substr (0, 140) + " (" + where + ")";
                }
                pclose (out);
            }
        unlink (path);
    }
};

// The counted allocations' call paths, each from the allocator's caller up to the first frame of this benchmark,
// alike ones together, the most frequent first.
void reportCallPaths()
{
    frameNames names;
    for (int k = 0; k < kinds; ++k)
        for (int t = 0; t < std::min (traceCount[k].load(), maxTraces); ++t)
            for (int f = 1; f < traces[k][t].depth; ++f)
                names.add (traces[k][t].frames[f]);
    names.resolve();
    for (int k = 0; k < kinds; ++k)
    {
        const int stored = std::min (traceCount[k].load(), maxTraces);
        std::map<std::string, int> paths;
        for (int t = 0; t < stored; ++t)
        {
            std::string path;
            for (int f = 1; f < traces[k][t].depth; ++f)
            {
                const auto& name = names.names[traces[k][t].frames[f]];
                if (name.find ("automatedPresets") != std::string::npos)
                    break;
                path += "    " + name + "\n";
            }
            ++paths[path];
        }
        std::vector<std::pair<int, std::string>> sorted;
        for (auto& [path, count] : paths)
            sorted.emplace_back (count, path);
        std::sort (sorted.begin(), sorted.end(), [] (auto& a, auto& b) { return a.first > b.first; });
        std::fprintf (stderr, "%s: %d allocations on the audio thread (the first %d call stacks kept), %zu distinct paths:\n",
                      kindNames[k], (int) traceCount[k].load(), stored, sorted.size());
        for (auto& [count, path] : sorted)
            std::fprintf (stderr, "%d x\n%s\n", count, path.c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    for (int block : { 64, 1024 })
        benchmark::RegisterBenchmark (("automatedPresets/block" + std::to_string (block)).c_str(), automatedPresets,
                                      block)
            ->Iterations (1)
            ->Unit (benchmark::kSecond);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportCallPaths();
    return 0;
}
