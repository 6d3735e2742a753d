// The live-mode processor: the callback time of a 512-sample block while a gig slot plays, with one and with eight
// loaded slots (slots that do not play cost nothing, so both must be equal); the time to load a gig of eight
// amplifier presets; the resident memory with eight amplifier slots loaded; and how soon the playing slot answers a
// pedal with one and with eight slots loaded (eight factory amplifiers into the cabinet, the pedal learnt on each
// one's gain), 64-sample blocks playing at their pace on an audio thread: a pedal move every 150 ms, milliseconds
// from the block that carries it until the playing slot has applied it (its analyses run and installed; median and
// worst of 20 moves), and until every slot has followed.

#include "bench/silentnotifier.h"
#include "hosts/standalone/gigprocessor.h"
#include "platform/datafolder.h"
#include "storage/bankstore.h"
#include "storage/catalogue.h"
#include "tests/engine/stormrig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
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
        // The eight heaviest factory amplifiers into the cabinet, "amp0" to "amp7".
        for (size_t k = 0; k < heaviest.size(); ++k)
        {
            jAudioProcessorGigEnabled one;
            one.prepareToPlay (48000.0, 64);
            const auto& a = test::stormAmplifiers[(size_t) heaviest[k]];
            one.getEngine()->insertModule (nullptr, getModuleUuidByName (a.name), 0, 0, {}, {}, -1, false);
            one.getEngine()->insertModule (nullptr, getModuleUuidByName ("Cabinet"), 0, 0, {}, {}, -1, false);
            one.getEngine()->getParamThread().deliverQueued();
            juce::MemoryBlock s;
            one.getEngine()->getPresetFromEngine (s, stateSave::hostChunk);
            savePresetFolder (bank, "amp" + juce::String ((int) k), a.name, s, {});
        }
    }
    static constexpr std::array<int, 8> heaviest { 0, 1, 2, 5, 7, 8, 9, 10 };
    ~liveWorld()
    {
        dataFolderLocation::setOverride ({});
        folder.deleteRecursively();
        jNotifier::install (previous);
    }

    // A gig of the amplifier preset in `slots` slots, or of the eight amplifiers in turn.
    juce::XmlElement gig (int slots, bool eightAmplifiers = false) const
    {
        juce::XmlElement g ("gig");
        for (int i = 0; i < slots; ++i)
        {
            auto* s = g.createNewChildElement ("slot");
            s->setAttribute ("bank_suid", bank);
            s->setAttribute ("preset_suid", eightAmplifiers ? "amp" + juce::String (i) : juce::String ("amp"));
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

double medianOf (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void pedalResponse (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    const int slots = (int) state.range (0);
    constexpr int controller = 11, block = 64;
    jAudioProcessorGigEnabled processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, block);
    processor.prepareToPlay (48000.0, block);
    processor.loadGig (world().gig (slots, true));
    std::vector<jcModule*> amps;
    std::vector<juce::String> pots;
    for (int i = 0; i < slots; ++i)
    {
        auto* engine = processor.getSlotEngine (i);
        auto* amp = engine != nullptr ? engine->getModuleAt (0, 0, 0) : nullptr;
        if (amp == nullptr)
        {
            state.SkipWithError ("a slot did not load");
            return;
        }
        mappingRange range;
        range.targetType = 0;
        range.minimum = 0.0f;
        range.maximum = 1.0f;
        pots.push_back (test::stormAmplifiers[(size_t) liveWorld::heaviest[(size_t) i]].pot);
        amp->addMidiMapping (pots.back(), juce::MidiMessage::controllerEvent (1, controller, 0), range);
        engine->getParamThread().deliverQueued();
        amps.push_back (amp);
    }
    std::atomic<int> pending { -1 };
    std::atomic<bool> stop { false };
    std::atomic<clock::rep> sentAt { 0 };
    std::thread audio ([&] {
        test::raiseToAudioPriority();
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
        timespec next {};
        clock_gettime (CLOCK_MONOTONIC, &next);
        long sample = 0;
        while (! stop.load())
        {
            for (int i = 0; i < block; ++i, ++sample)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 110.0 * (double) sample / 48000.0)));
            if (const int value = pending.exchange (-1); value >= 0)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
                sentAt = clock::now().time_since_epoch().count();
            }
            processor.processBlock (buffer, midi);
            midi.clear();
            next.tv_nsec += (long) (1e9 * block / 48000.0);
            while (next.tv_nsec >= 1000000000L)
            {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    });
    const auto applied = [&] (int slot, int value) {
        auto& thread = processor.getSlotEngine (slot)->getParamThread();
        return thread.isIdle() && (double) amps[(size_t) slot]->getParameterValue (pots[(size_t) slot]) == value / 127.0;
    };
    std::vector<double> answers, followed;
    for (auto _ : state)
        for (int move = 0; move < 20; ++move)
        {
            juce::Thread::sleep (150);
            // Positions not played before (the run cache would answer them): the two runs take separate stretches
            // of one walk over all 128.
            const int value = (move * 37 + (slots == 1 ? 11 : 120)) % 128;
            sentAt = 0;
            pending = value;
            const auto giveUp = clock::now() + std::chrono::seconds (10);
            while (! applied (0, value) && clock::now() < giveUp)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            const auto answered = clock::now();
            bool all = false;
            while (! all && clock::now() < giveUp)
            {
                all = true;
                for (int i = 0; i < slots && all; ++i)
                    all = applied (i, value);
                if (! all)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            const auto sent = clock::time_point (clock::duration (sentAt.load()));
            answers.push_back (std::chrono::duration<double, std::milli> (answered - sent).count());
            followed.push_back (std::chrono::duration<double, std::milli> (clock::now() - sent).count());
        }
    stop = true;
    audio.join();
    state.counters["median_ms"] = medianOf (answers);
    state.counters["worst_ms"] = *std::max_element (answers.begin(), answers.end());
    state.counters["every_slot_median_ms"] = medianOf (followed);
}
BENCHMARK (pedalResponse)->Arg (1)->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace

BENCHMARK_MAIN();
