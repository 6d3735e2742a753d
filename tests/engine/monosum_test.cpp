// A DI on one input of a stereo pair, as a two-input interface gives it with the second input unused: whatever that
// input carries (silence, its noise floor, mains hum, a stray LSB now and then), the rig plays the DI as it plays the
// same DI on both inputs, in level and in tone, through the factory default preset from the command line (the
// engine the plug-ins run). A real stereo source still plays as the average of its two channels.
#include "platform/datafolder.h"
#include "tests/engine/hostsound.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;
using stereo = std::array<std::vector<float>, 2>;

stereo renderPair (const stereo& signal)
{
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    {
        juce::AudioBuffer<float> buffer (2, (int) signal[0].size());
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal[(size_t) c].data(), buffer.getNumSamples());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (in.createOutputStream().release(), rate, 2, 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    int code = -1;
    const auto report = runTool (
        { "render", "--data", dataFolderLocation::factory().getFullPathName(), in.getFullPathName(), out.getFullPathName() },
        code);
    EXPECT_EQ (0, code) << report;
    const auto audio = readWavChannels (out);
    stereo y;
    for (int c = 0; c < 2 && audio.getNumChannels() > 0; ++c)
    {
        const auto* p = audio.getReadPointer (std::min (c, audio.getNumChannels() - 1));
        y[(size_t) c].assign (p, p + audio.getNumSamples());
    }
    return y;
}

std::vector<float> from (const std::vector<float>& x, int start)
{
    return x.size() > (size_t) start ? std::vector<float> (x.begin() + start, x.end()) : std::vector<float> {};
}

double rmsDb (const std::vector<float>& x)
{
    double sum = 0.0;
    for (auto v : x)
        sum += (double) v * v;
    return x.empty() || sum == 0.0 ? -400.0 : 10.0 * std::log10 (sum / (double) x.size());
}

// What an unused input carries, as long as the DI.
struct unusedInput
{
    const char* name;
    std::vector<float> (*make) (size_t length);
    bool onTheLeft; // the DI on the right input instead
};

std::vector<float> silence (size_t length) { return std::vector<float> (length, 0.0f); }

// Gaussian noise at -96 dBFS rms.
std::vector<float> noiseFloor (size_t length)
{
    std::mt19937 random (17);
    std::normal_distribution<float> normal (0.0f, std::pow (10.0f, -96.0f / 20.0f));
    std::vector<float> x (length);
    for (auto& v : x)
        v = normal (random);
    return x;
}

// 50 Hz mains hum with its third harmonic, -70 dBFS rms.
std::vector<float> mainsHum (size_t length)
{
    const double a = std::pow (10.0, -70.0 / 20.0) * std::sqrt (2.0) / std::sqrt (1.0 + 0.25);
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = (float) (a * (std::sin (2.0 * pi * 50.0 * (double) i / rate)
                             + 0.5 * std::sin (2.0 * pi * 150.0 * (double) i / rate + 0.3)));
    return x;
}

// One 24-bit LSB every tenth of a second.
std::vector<float> strayLsbs (size_t length)
{
    std::vector<float> x (length, 0.0f);
    for (size_t i = 1000; i < length; i += (size_t) (rate / 10.0))
        x[i] = 1.0f / 8388608.0f;
    return x;
}

class monoSum : public ::testing::TestWithParam<unusedInput>
{
};

TEST_P (monoSum, aDiBesideAnUnusedInputPlaysAsTheDiOnBoth)
{
    const auto di = notesAfterSilence();
    const auto both = renderPair ({ di, di });
    const auto other = GetParam().make (di.size());
    const auto played = GetParam().onTheLeft ? renderPair ({ other, di }) : renderPair ({ di, other });
    ASSERT_EQ (both[0].size(), di.size());
    ASSERT_EQ (played[0].size(), di.size());
    // From the first note on: before it nothing tells the DI's input from the other.
    for (size_t c = 0; c < 2; ++c)
    {
        const auto reference = from (both[c], onset), heard = from (played[c], onset);
        const double level = rmsDb (heard) - rmsDb (reference), apart = differenceDb (heard, reference);
        std::cout << GetParam().name << ", channel " << c << ": " << level << " dB against the DI on both, "
                  << apart << " dB apart\n";
        EXPECT_LT (std::abs (level), 0.1) << "channel " << c;
        EXPECT_LT (apart, -60.0) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (unusedInputs, monoSum,
                          ::testing::Values (unusedInput { "silence", silence, false },
                                             unusedInput { "noiseFloor", noiseFloor, false },
                                             unusedInput { "mainsHum", mainsHum, false },
                                             unusedInput { "strayLsbs", strayLsbs, false },
                                             unusedInput { "noiseFloorWithTheDiOnTheRight", noiseFloor, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Two different signals of like level, one on each input: the rig plays their average, as the same average on both.
TEST (monoSumOfAStereoSource, isTheAverageOfBothChannels)
{
    const auto di = notesAfterSilence();
    std::vector<float> second (di.size(), 0.0f), average (di.size());
    // The second channel: the DI a little later, softer and a fifth above (a second guitar).
    for (size_t i = 0; i < di.size(); ++i)
    {
        const double t = (double) i / rate;
        second[i] = i >= 2400 ? 0.6f * di[i - 2400] : 0.0f;
        second[i] += (float) (t > 0.5 ? 0.05 * std::sin (2.0 * pi * 165.0 * t) * std::exp (-2.0 * (t - 0.5)) : 0.0);
        average[i] = (di[i] + second[i]) * 0.5f;
    }
    const auto played = renderPair ({ di, second }), reference = renderPair ({ average, average });
    for (size_t c = 0; c < 2; ++c)
    {
        const double apart = differenceDb (played[c], reference[c]);
        std::cout << "stereo source, channel " << c << ": " << apart << " dB from its average on both inputs\n";
        EXPECT_LT (apart, -100.0) << "channel " << c;
    }
}
} // namespace
} // namespace tubeforge::test
