// The engine's output limiter as the listener meets it: a loud tone leaves at the ceiling with nothing added that
// is not a harmonic of it, at any rate and any tone of the band, and no sample of any signal leaves above the
// ceiling.
#include "tests/engine/enginefixture.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr int analysed = 16384;
constexpr float ceiling = 0.75f;
constexpr double pi = 3.14159265358979323846;

// Plays `signal` (one value per sample, both channels) through an empty rig in blocks of 512 and returns the left
// output.
std::vector<float> play (double rate, const std::vector<float>& signal)
{
    test::engineWorld w (rate, 512);
    std::vector<float> out;
    out.reserve (signal.size());
    juce::MidiBuffer midi;
    for (size_t start = 0; start < signal.size(); start += 512)
    {
        const int n = (int) std::min<size_t> (512, signal.size() - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, signal[start + (size_t) i]);
        w.processor->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

std::vector<float> tone (double rate, double hz, double amplitude, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / rate));
    return x;
}

struct toneCase
{
    double rate, hz, overDb;
};

std::string caseName (const toneCase& c)
{
    return std::to_string ((int) c.rate) + "Hz_" + std::to_string ((int) std::lround (c.hz)) + "HzTone_"
           + std::to_string ((int) c.overDb) + "dBOver";
}

class outputLimiterTone : public ::testing::TestWithParam<toneCase>
{
};

// A steady tone over the ceiling leaves at it with a steady gain: every component that is no harmonic of the tone
// up to 20 kHz stays at or below -90 dBc. (The limiter whose gain followed the sampled peaks left -26 to -60 dBc:
// 2311 Hz 12 dB over at 48 kHz folded to 1780 and 2841 Hz.)
TEST_P (outputLimiterTone, leavesALoudToneAtTheCeilingWithNothingInharmonic)
{
    const auto& c = GetParam();
    const double hz = test::onBin (c.hz, c.rate, analysed);
    const double amplitude = ceiling * std::pow (10.0, c.overDb / 20.0);
    const auto out = play (c.rate, tone (c.rate, hz, amplitude, 3 * analysed));
    ASSERT_EQ (out.size(), (size_t) (3 * analysed));
    const auto worst = test::strongestAudibleAlias (out, c.rate, hz, 0.0, 0, 20000.0, analysed);
    double peak = 0.0;
    for (size_t i = out.size() - analysed; i < out.size(); ++i)
        peak = std::max (peak, (double) std::abs (out[i]));
    std::cout << caseName (c) << ": strongest inharmonic " << worst.dbc << " dBc at " << worst.hz << " Hz, peak " << peak << "\n";
    EXPECT_LE (worst.dbc, -90.0) << "at " << worst.hz << " Hz";
    EXPECT_LE (peak, (double) ceiling);
    EXPECT_GT (peak, 0.97 * ceiling) << "the tone is held at the ceiling, not below it";
}

std::vector<toneCase> toneCases()
{
    std::vector<toneCase> cases;
    // Tones spread over the band, so that none can pass that another fails, and those that showed the fault.
    std::vector<double> tones;
    for (int k = 0; k < 16; ++k)
        tones.push_back (1000.0 * std::pow (12.0, k / 15.0));
    for (double hz : { 2311.0, 4409.0, 6097.0, 7919.0, 9100.0 })
        tones.push_back (hz);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double hz : tones)
            for (double over : { 3.0, 12.0 })
                cases.push_back ({ rate, hz, over });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (tonesOverTheBand, outputLimiterTone, ::testing::ValuesIn (toneCases()),
                          [] (const ::testing::TestParamInfo<toneCase>& info) { return caseName (info.param); });

// Whatever the signal, no sample leaves above the ceiling.
struct signalCase
{
    const char* name;
    std::vector<float> (*make) (double rate);
};

std::vector<float> crescendo (double rate)
{
    auto x = tone (rate, 3137.0, 1.0, 48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= (float) (6.0 * (double) i / (double) x.size());
    return x;
}

std::vector<float> square (double rate)
{
    auto x = tone (rate, 441.0, 1.0, 24000);
    for (auto& v : x)
        v = v >= 0.0f ? 1.5f : -1.5f;
    return x;
}

std::vector<float> noise (double)
{
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> u (-4.0f, 4.0f);
    std::vector<float> x (24000);
    for (auto& v : x)
        v = u (generator);
    return x;
}

std::vector<float> clicks (double)
{
    std::vector<float> x (24000, 0.1f);
    for (size_t i = 300; i < x.size(); i += 997)
        x[i] = (i / 997) % 2 == 0 ? 8.0f : -3.0f;
    return x;
}

std::vector<float> nearNyquist (double rate) { return tone (rate, 0.49 * rate, 2.0, 24000); }

class outputLimiterCeiling : public ::testing::TestWithParam<signalCase>
{
};

TEST_P (outputLimiterCeiling, letsNoSamplePastTheCeiling)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        const auto out = play (rate, GetParam().make (rate));
        float peak = 0.0f;
        for (float v : out)
            peak = std::max (peak, std::abs (v));
        EXPECT_LE (peak, ceiling) << GetParam().name << " at " << rate << " Hz";
        EXPECT_GT (peak, 0.5f * ceiling) << GetParam().name << " at " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (signals, outputLimiterCeiling,
                          ::testing::Values (signalCase { "crescendo", crescendo }, signalCase { "square", square },
                                             signalCase { "noise", noise }, signalCase { "clicks", clicks },
                                             signalCase { "nearNyquist", nearNyquist }),
                          [] (const ::testing::TestParamInfo<signalCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
