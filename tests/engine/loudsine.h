#pragma once
// What the load tests play after a load, to compare two loads sample by sample: a loud 110 Hz sine, 12 blocks of
// 512 samples through the processor.

#include "hosts/plugin/processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tubeforge::test
{
// Plays the sine (at `sampleRate`) through the processor, appending its left output to `rendered`.
inline void renderLoudSine (jAudioProcessor& processor, double sampleRate, std::vector<float>& rendered)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 12; ++b)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.3f * (float) std::sin (2.0 * 3.14159265358979323846 * 110.0 * (b * 512 + i) / sampleRate));
        processor.processBlock (buffer, midi);
        rendered.insert (rendered.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
}

// Expects a whole render of the sine that a module played: every block came out, and not silence.
inline void expectPlayedTheSine (const std::vector<float>& rendered, int renders = 2)
{
    ASSERT_EQ (rendered.size(), (size_t) renders * 12 * 512);
    double energy = 0.0;
    for (float v : rendered)
        energy += (double) v * v;
    EXPECT_GT (energy, 1e-3) << "the amplifier plays";
}

// How many samples differ in their bits (every sample of the longer beyond the shorter counts).
inline size_t differingSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t n = a.size() == b.size() ? 0 : std::max (a.size(), b.size());
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        n += std::memcmp (&a[i], &b[i], sizeof (float)) != 0 ? 1 : 0;
    return n;
}
} // namespace tubeforge::test
