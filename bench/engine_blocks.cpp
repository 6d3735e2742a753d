// Engine block time (mean and 99.9th percentile per block) for an empty rig and for 4 and 8 digital test modules,
// at 44.1, 48 and 96 kHz with blocks of 32 to 2048 samples; and the time to drain 1000 queued parameter messages.

#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "tools/cli/archivetool.h"
#include "storage/catalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using namespace tubeforge;

// The test modules of tests/modules, packed once into a temporary data folder.
void prepareTestModules()
{
    // Both benchmarks call this, and the flag makes the packing and the catalogue scan happen once
    // per process, so every later call reuses the same folder.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Found from the path this source was compiled under (up from bench to its parent, then
    // tests/modules), so that tree must still be there at run time.
    const auto source = juce::File (__FILE__).getParentDirectory().getParentDirectory().getChildFile ("tests/modules");
    // Removed again when the program ends.
    static struct folder
    {
        juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("tubeforge-engine-bench-" + juce::String (juce::Time::currentTimeMillis()));
        ~folder() { path.deleteRecursively(); }
    } holder;
    const auto data = holder.path;
    data.getChildFile ("modules").createDirectory();
    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findDirectories))
        packFolder (entry.getFile(), data.getChildFile ("modules").getChildFile (entry.getFile().getFileName() + ".sa"));
    // The override comes before the reset and the scan, so that the catalogue is rebuilt from the
    // packed modules.
    dataFolderLocation::setOverride (data);
    resetModuleCatalogueForTesting();
    scanModuleCatalogue();
}

// Swallows every notice. ask() never calls its callback, so a question put during a run stays
// unanswered.
class silentNotifier : public jNotifier
{
public:
    void alert (const juce::String&, const juce::String&) override {}
    void message (const juce::String&) override {}
    void ask (const juce::String&, const juce::String&, const juce::StringArray&, std::function<void (int)>) override {}
};

const char* const moduleCycle[] = {
    "7e570000000000000000000000000001", // gain
    "7e570000000000000000000000000002", // switch of two gains
    "7e57000000000000000000000000000a", // gain at half rate (resampling stages)
    "7e570000000000000000000000000006", // chain-input summing module
};

// Times each processBlock call with its own clock, because a percentile needs the single durations
// and not just the library's average.
void engineBlock (benchmark::State& state)
{
    silentNotifier quiet;
    auto* previous = jNotifier::install (&quiet);
    prepareTestModules();
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    const int modules = (int) state.range (2);
    std::unique_ptr<jAudioProcessor> processor (tubeforge::createPluginFilter());
    processor->prepareToPlay (rate, block);
    auto* engine = processor->getEngine();
    // Alternates between the two chains and moves to the next rack after each pair: modules 0 to 5
    // fill racks 0, 1 and 2 of both chains, and modules 6 and 7 start again at rack 0.
    for (int i = 0; i < modules; ++i)
        engine->insertModule (nullptr, moduleCycle[i % 4], i % 2, (i / 2) % 3, {}, {}, -1, false);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<double> times;
    times.reserve (1 << 16);
    // Kept across calls of fill, so the sine continues from block to block without a jump.
    double phase = 0.0;
    auto fill = [&] {
        for (int i = 0; i < block; ++i, phase += 2.0 * 3.14159265 * 110.0 / rate)
        {
            const float v = 0.3f * (float) std::sin (phase);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
    };
    for (int warm = 0; warm < 8; ++warm)
    {
        // Refilled before every call, since processBlock writes its output over the input.
        fill();
        processor->processBlock (buffer, midi);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        processor->processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    std::sort (times.begin(), times.end());
    double sum = 0.0;
    for (double t : times)
        sum += t;
    state.counters["mean_us"] = times.empty() ? 0.0 : sum / (double) times.size();
    // The index is cut to a whole number: 2500 blocks give 2497, the third slowest. With fewer
    // than 1000 blocks it is the slowest one.
    state.counters["p999_us"] = times.empty() ? 0.0 : times[std::min (times.size() - 1, (size_t) ((double) times.size() * 0.999))];
    // The playing time of one block, 1333 us for 64 samples at 48 kHz; a longer processBlock would
    // miss real time.
    state.counters["budget_us"] = 1e6 * block / rate;
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    // Destroyed while the quiet notifier is still installed; the previous one must return before
    // `quiet` goes out of scope.
    processor.reset();
    jNotifier::install (previous);
}

// The order must match the state.range indices in engineBlock and the ArgNames; 3 x 7 x 3 values
// make 63 runs.
void blockArguments (benchmark::internal::Benchmark* b)
{
    for (int rate : { 44100, 48000, 96000 })
        for (int block : { 32, 64, 128, 256, 512, 1024, 2048 })
            for (int modules : { 0, 4, 8 })
                b->Args ({ rate, block, modules });
}

BENCHMARK (engineBlock)->Apply (blockArguments)->ArgNames ({ "rate", "block", "modules" })->MinTime (0.05);

void drainParameterQueue (benchmark::State& state)
{
    silentNotifier quiet;
    auto* previous = jNotifier::install (&quiet);
    prepareTestModules();
    std::unique_ptr<jAudioProcessor> processor (tubeforge::createPluginFilter());
    processor->prepareToPlay (48000.0, 512);
    auto* engine = processor->getEngine();
    std::vector<jcModule*> modules;
    for (int i = 0; i < 10; ++i)
        modules.push_back (engine->insertModule (nullptr, moduleCycle[i % 2], 0, i % 3, {}, {}, -1, false));
    auto& thread = engine->getParamThread();
    // Shut down before anything is posted, so that the timed drainQueue call on this thread
    // handles the messages.
    thread.shutDown();
    const juce::String names[] = { "fGain", "fGainA", "fGainB", "iSelect" };
    for (auto _ : state)
    {
        state.PauseTiming();
        // Every message has a different pair of module and name. The first 40 send the four plain
        // names to each of the ten modules; after that the index is appended, so i = 57 posts
        // "fGainA57" to module 7.
        for (int i = 0; i < 1000; ++i)
            thread.post (modules[(size_t) (i % 10)], names[(i / 10) % 4] + (i < 40 ? "" : juce::String (i)), 0.5, false);
        state.ResumeTiming();
        benchmark::DoNotOptimize (thread.drainQueue());
    }
    processor.reset();
    jNotifier::install (previous);
}

BENCHMARK (drainParameterQueue)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
