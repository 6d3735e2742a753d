#pragma once
// The three ways a preset arrives at a playing plug-in: the host's program change, the host's state restore, and the
// plug-in's own preset buttons (the preset manager's load); and an audio thread that plays the plug-in meanwhile.
#include "hosts/plugin/factoryprograms.h"
#include "hosts/plugin/processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tubeforge::test
{
struct loadPath
{
    const char* name;
    void (*load) (jAudioProcessor& processor, int program);
};

inline void hostProgram (jAudioProcessor& processor, int program) { processor.setCurrentProgram (program); }

inline void hostState (jAudioProcessor& processor, int program)
{
    juce::MemoryBlock state;
    ASSERT_TRUE (readFactoryProgram (factoryPrograms()[(size_t) program], state));
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

inline void presetButtons (jAudioProcessor& processor, int program)
{
    const auto& p = factoryPrograms()[(size_t) program];
    ASSERT_TRUE (processor.getEngine()->loadPreset (p.bank.getFileName(), p.id));
}

inline const loadPath loadPaths[] = { { "hostProgram", hostProgram },
                                      { "hostState", hostState },
                                      { "presetButtons", presetButtons } };

// An audio thread that calls for a block every block's duration, as a host's does, up to maxBlocks blocks: each
// block's input from `fill` (the buffer, the index of its first sample), its left output kept in `played`, then
// `after` (the block's index) on the audio thread.
struct pacedAudio
{
    pacedAudio (jAudioProcessor& processor, double rate, int blockSize, int maxBlocks,
                std::function<void (juce::AudioBuffer<float>&, long)> fill, std::function<void (int)> after = {})
        : played ((size_t) maxBlocks * (size_t) blockSize, 0.0f), most (maxBlocks)
    {
        audio = std::thread ([this, &processor, rate, blockSize, maxBlocks, fill, after] {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < maxBlocks && ! stop; ++b)
            {
                std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (b * 1e6 * blockSize / rate)));
                fill (buffer, (long) b * blockSize);
                processor.processBlock (buffer, midi);
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize,
                           played.begin() + (std::ptrdiff_t) b * blockSize);
                if (after)
                    after (b);
                blocksPlayed = b + 1;
            }
        });
    }
    ~pacedAudio() { finish(); }

    // Back once block b (counted from 1) has played, or the last there is.
    void waitForBlock (int b) const
    {
        while (blocksPlayed < b && blocksPlayed < most)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // Stops the thread; the blocks played.
    int finish()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
        return blocksPlayed;
    }

    std::vector<float> played;
    std::atomic<int> blocksPlayed { 0 };

private:
    int most;
    std::atomic<bool> stop { false };
    std::thread audio;
};

// The left output of a fresh plug-in with `program` loaded before it is prepared, for `blocks` blocks of `fill`'s
// input from block `firstBlock` on.
inline std::vector<float> freshRender (int program, int firstBlock, int blocks, double rate, int blockSize,
                                       const std::function<void (juce::AudioBuffer<float>&, long)>& fill)
{
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->setCurrentProgram (program);
    processor->prepareToPlay (rate, blockSize);
    std::vector<float> y;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        fill (buffer, (long) (firstBlock + b) * blockSize);
        processor->processBlock (buffer, midi);
        y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    processor->releaseResources();
    return y;
}
} // namespace tubeforge::test
