#pragma once
// A factory amplifier into the cabinet played in 64-sample blocks at the pace of a sound card, on an audio thread of
// its own, while a second thread does what a player on stage does meanwhile: turns a pot every 10 ms and loads a
// preset every 200 ms (the two rig states alternate), and a MIDI controller bound to the pot arrives with every block.
// The engine tests count what the audio thread allocates through it; the real-time benchmark times its blocks.

#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tubeforge::test
{
// Two plucked notes (110 Hz, then 164.8 Hz, each `eachNote` seconds long, decaying from `amplitude`), then a rest for
// the tails up to `seconds`.
inline std::vector<float> twoPluckedNotes (double rate, double seconds, double eachNote, double amplitude)
{
    std::vector<float> x ((size_t) (seconds * rate), 0.0f);
    for (size_t i = 0; i < (size_t) (2.0 * eachNote * rate); ++i)
    {
        const double t = (double) i / rate;
        const double hz = t < eachNote ? 110.0 : 164.8;
        const double since = t < eachNote ? t : t - eachNote;
        x[i] = (float) (amplitude * std::exp (-4.0 * since) * std::sin (2.0 * 3.14159265358979 * hz * since));
    }
    return x;
}

// Plays `x` on both inputs of the processor in blocks of `block` (a last part shorter than a block is left out);
// each block's two output channels one after the other.
inline std::vector<float> playInBlocks (juce::AudioProcessor& processor, const std::vector<float>& x, int block)
{
    std::vector<float> y;
    y.reserve (2 * x.size());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t at = 0; at + (size_t) block <= x.size(); at += (size_t) block)
    {
        for (int c = 0; c < 2; ++c)
            std::copy (x.begin() + (long) at, x.begin() + (long) at + block, buffer.getWritePointer (c));
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            y.insert (y.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
    }
    return y;
}

// Prepares the processor at `rate` and `block` (a pickup level that gives the input stage a gain of exactly 1) and
// loads the factory amplifier `name` into the cabinet: the amplifier's module, or null when either could not be
// loaded.
inline jcModule* loadAmplifierIntoCabinet (juce::AudioProcessor& host, jcEngine& engine, const char* name, double rate,
                                          int block)
{
    host.setPlayConfigDetails (2, 2, rate, block);
    host.prepareToPlay (rate, block);
    engine.paramToCore ("pickup_rms", 0.707, true, true);
    auto* amp = engine.insertModule (nullptr, getModuleUuidByName (name), 0, 0, {}, {}, -1, false);
    if (amp == nullptr || engine.insertModule (nullptr, getModuleUuidByName ("Cabinet"), 0, 0, {}, {}, -1, false) == nullptr)
        return nullptr;
    return amp;
}

// A factory amplifier and the pot the storm turns (the one a controller is bound to).
struct stormAmplifier
{
    const char* name;
    const char* caseName;
    const char* pot;
};

inline const stormAmplifier stormAmplifiers[] = {
    { "Korvane 8808", "korvane8808", "fGain" },
    { "Quill AC30", "quillAc30", "fGain" },
    { "Ashgrove Dual", "ashgroveDual", "fGain" },
    { "Quill Profiler 30", "quillProfiler30", "GAIN_PRIMARY" },
    { "Tubeforge Preamp", "tubeforgePreamp", "fGain" },
    { "Kelmar M36", "kelmarM36", "fGain" },
    { "Ember TC30", "emberTc30", "fGain" },
    { "Utility 80", "utility80", "fVolume" },
    { "Sundowner", "sundowner", "fGain" },
    { "Korvane Parlour 40", "korvaneParlour40", "fGain" },
    { "Korvane Ironhill II", "korvaneIronhill2", "fGain" },
};

// How the audio thread of a storm runs: SCHED_FIFO where the system permits it, else the highest priority there is.
struct audioThreadPriority
{
    bool realTime = false;
    int priority = 0;
    juce::String describe() const
    {
        return realTime ? "SCHED_FIFO priority " + juce::String (priority)
                        : "SCHED_OTHER (real-time priority not permitted), nice " + juce::String (priority);
    }
};

// Gives the calling thread the highest priority it may have.
inline audioThreadPriority raiseToAudioPriority()
{
    audioThreadPriority result;
    sched_param p {};
    p.sched_priority = std::min (sched_get_priority_max (SCHED_FIFO), 80);
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &p) == 0)
    {
        result.realTime = true;
        result.priority = p.sched_priority;
        return result;
    }
    // No real-time priority: the lowest nice value permitted (the thread's own; other threads keep theirs).
    for (int nice = -20; nice <= 0; ++nice)
        if (setpriority (PRIO_PROCESS, (id_t) gettid(), nice) == 0)
        {
            result.priority = nice;
            break;
        }
    return result;
}

struct stormRig
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 64;
    static constexpr int controller = 21;
    // The lowest position the player turns the pot to, and the controller's at its value 0.
    static constexpr double lowestTurn = 0.1;

    // The factory data folder must be the one in effect (its catalogue scanned) before a rig is built.
    explicit stormRig (const stormAmplifier& a) : amplifier (a)
    {
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        auto* amp = loadAmplifierIntoCabinet (*processor, *engine, a.name, rate, block);
        ok = amp != nullptr;
        if (! ok)
            return;
        mappingRange range;
        range.targetType = 0; // continuous
        // The controller sweeps the pot from the bottom of the player's turns to its top. Below that several rigs
        // fall silent as their pot asks (the Ironhill II's gain under 0.05, the Utility 80's volume at 0): a block
        // the controller turned down is not a dropout, and on a busy machine such a setting is heard for as long as
        // the next change takes to be analysed.
        range.minimum = (float) lowestTurn;
        range.maximum = 1.0f; // the top of the pots' own range
        amp->addMidiMapping (a.pot, juce::MidiMessage::controllerEvent (1, controller, 0), range);
        // Two states of the rig, the pot low and high, for the loads to alternate.
        for (double position : { 0.2, 0.8 })
        {
            amp->paramToCoreInternal (a.pot, position, false);
            engine->getParamThread().deliverQueued();
            states.emplace_back();
            engine->getPresetFromEngine (states.back(), stateSave::hostChunk);
        }
    }

    ~stormRig() { processor.reset(); }

    // Plays `seconds` of a 110 Hz sine at a playing level in blocks paced as a sound card paces them, on a thread of
    // its own raised to audio priority, with the storm running beside it. onBlock (block index, nanoseconds the block
    // took) is called on the audio thread after every block; startAudio () on the audio thread before the first.
    // With minimumLoads or minimumTurns, it plays on past `seconds` (up to forty times as long) until the player has
    // loaded and turned that often: on a busy machine a load takes longer, and what the storm checks needs them.
    void storm (double seconds, const std::function<void (int, double)>& onBlock,
                const std::function<void()>& startAudio = {}, int minimumLoads = 0, int minimumTurns = 0)
    {
        std::atomic<bool> stop { false };
        std::atomic<int> loadsDone { 0 }, turnsDone { 0 };
        const int blocks = (int) (seconds * rate) / block;
        std::thread audio ([&] {
            priority = raiseToAudioPriority();
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            midi.ensureSize (64);
            if (startAudio)
                startAudio();
            timespec next {};
            clock_gettime (CLOCK_MONOTONIC, &next);
            long sample = 0;
            for (int b = 0; b < blocks || ((loadsDone.load() < minimumLoads || turnsDone.load() < minimumTurns) && b < 40 * blocks); ++b)
            {
                for (int i = 0; i < block; ++i, ++sample)
                {
                    const auto x = (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 110.0 * (double) sample / rate));
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }
                midi.clear();
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, (b * 7) % 128), 0);
                timespec t0 {}, t1 {};
                clock_gettime (CLOCK_MONOTONIC, &t0);
                processor->processBlock (buffer, midi);
                clock_gettime (CLOCK_MONOTONIC, &t1);
                played = &buffer;
                onBlock (b, (double) (t1.tv_sec - t0.tv_sec) * 1e9 + (double) (t1.tv_nsec - t0.tv_nsec));
                next.tv_nsec += (long) (1e9 * block / rate);
                while (next.tv_nsec >= 1000000000L)
                {
                    next.tv_nsec -= 1000000000L;
                    ++next.tv_sec;
                }
                clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
            stop = true;
        });
        // The player: a pot every 10 ms, a preset every 200 ms (from one thread, as from the editor's).
        int tick = 0;
        while (! stop.load())
        {
            juce::Thread::sleep (10);
            if (++tick % 20 == 0 && loadPresets)
            {
                const auto& state = states[(size_t) (tick / 20) % states.size()];
                if (engine->setPresetToEngine (state, false))
                    loadsDone = ++loads;
                continue;
            }
            if (auto* amp = engine->getModuleAt (0, 0, 0))
            {
                amp->paramToCoreInternal (amplifier.pot, lowestTurn + 0.8 * (0.5 + 0.5 * std::sin (0.3 * tick)), true);
                turnsDone = ++turns;
            }
        }
        audio.join();
        engine->getParamThread().deliverQueued();
    }

    stormAmplifier amplifier;
    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
    std::vector<juce::MemoryBlock> states;
    audioThreadPriority priority;
    // The block the audio thread just played (for onBlock to read).
    const juce::AudioBuffer<float>* played = nullptr;
    int loads = 0, turns = 0;
    bool ok = false;
    // Off: the player only turns the pot (no preset loads, which fade blocks while the engine is busy loading).
    bool loadPresets = true;
};
} // namespace tubeforge::test
