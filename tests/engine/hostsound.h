#pragma once
// What the host-sound tests play and how they compare: half a second of silence before plucked notes, written as a
// WAV, rendered by `tubeforge-cli render`, and the difference of two renders in dB.

#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge::test::hostsound
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr int onset = 24000; // the first note starts after half a second of silence

// Half a second of silence, two plucked notes, a pause long enough for the modules to fall asleep, one more note.
inline std::vector<float> notesAfterSilence()
{
    std::vector<float> x ((size_t) (rate * 2.0), 0.0f);
    const auto pluck = [&] (int start, double hz, int length) {
        for (int i = 0; i < length && start + i < (int) x.size(); ++i)
        {
            const double t = i / rate, decay = std::exp (-6.0 * t);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin (2.0 * pi * hz * h * t) / h;
            x[(size_t) (start + i)] += (float) (0.25 * decay * v);
        }
    };
    pluck (onset, 110.0, 12000);
    pluck (onset + 12000, 146.83, 12000);
    pluck (onset + 60000, 196.0, 12000);
    return x;
}

// A 32-bit float WAV at 48 kHz holding the samples on each of its channels.
inline void writeWav (const juce::File& file, const std::vector<float>& samples, int channels = 1)
{
    juce::AudioBuffer<float> buffer (channels, (int) samples.size());
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, samples.data(), (int) samples.size());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

// The energy of a - b against the energy of b, in dB (-400 when they are equal).
inline double differenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double error = 0.0, signal = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        error += std::pow ((double) a[i] - b[i], 2.0);
        signal += (double) b[i] * b[i];
    }
    if (error == 0.0)
        return -400.0;
    return signal > 0.0 ? 10.0 * std::log10 (error / signal) : 400.0;
}

inline int firstSound (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}

// `tubeforge-cli render` of the input through the factory default preset (or a state file) at a block size, with
// any further options (the host automation it plays, say).
inline std::vector<float> renderWithTool (const juce::File& in, int block, const juce::String& state = {},
                                          const juce::StringArray& options = {})
{
    temporaryFolder tmp;
    const auto out = tmp.file ("out.wav");
    juce::StringArray args { "render", "--data", dataFolderLocation::factory().getFullPathName(), "--block",
                             juce::String (block) };
    if (state.isNotEmpty())
        args.addArray ({ "--state", state });
    args.addArray (options);
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    int code = 0;
    const auto report = runTool (args, code);
    EXPECT_EQ (code, 0) << report;
    return readWav (out);
}
} // namespace tubeforge::test::hostsound
