// The live-mode processor: the callback time of a 512-sample block while a gig slot plays, with one and with eight
// loaded slots (slots that do not play cost nothing, so both must be equal); the time to load a gig of eight
// amplifier presets; the resident memory with eight amplifier slots loaded.

#include "bench/silentnotifier.h"
#include "hosts/standalone/gigprocessor.h"
#include "platform/datafolder.h"
#include "storage/bankstore.h"
#include "storage/catalogue.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

namespace
{
using namespace tubeforge;

// The factory data folder (amplifier modules) in a temporary copy, with a bank of one preset: "Korvane 8808" into the
// cabinet.
struct liveWorld
{
    liveWorld()
    {
        previous = jNotifier::install (&quiet);
        folder = juce::File::createTempFile ("live-bench");
        dataFolderLocation::factory().copyDirectoryTo (folder);
        dataFolderLocation::setOverride (folder);
        resetModuleCatalogueForTesting();
        scanModuleCatalogue();
        bank = createBank ("live");
        jAudioProcessorGigEnabled maker;
        maker.prepareToPlay (48000.0, 512);
        maker.getEngine()->insertModule (nullptr, "0f9aa7f43a6b4da1aa2e0e42bda38f4f", 0, 0, {}, {}, -1, false);
        juce::MemoryBlock state;
        maker.getEngine()->getPresetFromEngine (state, stateSave::hostChunk);
        savePresetFolder (bank, "amp", "amp", state, {});
    }
    ~liveWorld()
    {
        dataFolderLocation::setOverride ({});
        folder.deleteRecursively();
        jNotifier::install (previous);
    }

    juce::XmlElement gig (int slots) const
    {
        juce::XmlElement g ("gig");
        for (int i = 0; i < slots; ++i)
        {
            auto* s = g.createNewChildElement ("slot");
            s->setAttribute ("bank_suid", bank);
            s->setAttribute ("preset_suid", "amp");
            s->setAttribute ("slot_number", i);
        }
        return g;
    }

    bench::silentNotifier quiet;
    jNotifier* previous = nullptr;
    juce::File folder;
    juce::String bank;
};

liveWorld& world()
{
    static liveWorld w;
    return w;
}

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void callbackWithLoadedSlots (benchmark::State& state)
{
    const int slots = (int) state.range (0);
    jAudioProcessorGigEnabled processor;
    processor.prepareToPlay (48000.0, 512);
    processor.loadGig (world().gig (slots));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer change;
    change.addEvent (juce::MidiMessage::programChange (1, 0), 0);
    processor.processBlock (buffer, change);
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.1f * (float) std::sin (0.05 * i));
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    state.counters["resident_MB"] = residentMegabytes();
    state.counters["us_per_block"] = benchmark::Counter ((double) state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (callbackWithLoadedSlots)->Arg (1)->Arg (8)->Unit (benchmark::kMicrosecond);

void loadGigOfEightAmplifiers (benchmark::State& state)
{
    jAudioProcessorGigEnabled processor;
    processor.prepareToPlay (48000.0, 512);
    const auto gig = world().gig (8);
    for (auto _ : state)
        processor.loadGig (gig);
    state.counters["resident_MB"] = residentMegabytes();
}
BENCHMARK (loadGigOfEightAmplifiers)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace

BENCHMARK_MAIN();
