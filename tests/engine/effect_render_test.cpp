// Every factory rack effect, played from the command line (`tubeforge-cli render --module NAME`): at its default
// state it plays the example DI finite, unclipped and near the level it came in at, and it does its job, measured on
// test signals as a player would hear it: the reverb's tail, the delay's echo time, the chorus's pitch swing, the
// pitch shifter's interval, the compressor's gain reduction, the limiter's ceiling, the gate's attenuation below its
// threshold, the panner's side.
#include "platform/datafolder.h"
#include "tests/engine/moduleplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace tubeforge
{
namespace
{
using namespace test::play;

// Seconds from the end of a 200 ms burst until the output stays 40 dB below the burst's level.
double tailSeconds (const std::vector<float>& y, double burstSeconds)
{
    const size_t end = (size_t) (burstSeconds * rate), window = (size_t) (0.01 * rate);
    const double reference = rms (y, end / 4, end);
    size_t last = end;
    for (size_t i = end; i + window <= y.size(); i += window)
        if (rms (y, i, i + window) > reference * 0.01)
            last = i + window;
    return (double) (last - end) / rate;
}

// The instantaneous frequency of a sine from its rising zero crossings, per period, after the start seconds.
std::vector<double> periodFrequencies (const std::vector<float>& y, double start)
{
    std::vector<double> f;
    double previous = -1.0;
    for (size_t i = (size_t) (start * rate) + 1; i < y.size(); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -y[i - 1] / ((double) y[i] - y[i - 1]);
            if (previous >= 0.0)
                f.push_back (rate / (t - previous));
            previous = t;
        }
    return f;
}

double cents (double high, double low) { return 1200.0 * std::log2 (high / low); }

// The frequency that dominates a stretch (rising zero crossings per second, median period).
double dominantFrequency (const std::vector<float>& y, double from, double to)
{
    std::vector<float> part (y.begin() + (long) (from * rate), y.begin() + (long) (to * rate));
    auto f = periodFrequencies (part, 0.0);
    if (f.empty())
        return 0.0;
    std::nth_element (f.begin(), f.begin() + (long) f.size() / 2, f.end());
    return f[f.size() / 2];
}

struct effectCase
{
    const char* module;
    const char* folder;
    std::function<void (const effectCase&)> job;  // checks that the effect does what it is for
};

std::ostream& operator<< (std::ostream& s, const effectCase& c) { return s << c.module; }

void reverbTail (const effectCase& c)
{
    const auto burst = sine (440.0, 0.3, 0.2, 2.8);
    const auto room = tailSeconds (render (c.module, burst), 0.2);
    const auto small = tailSeconds (render (c.module, burst, { "fSize=100" }), 0.2);
    const auto off = tailSeconds (render (c.module, burst, { "MODULE_ENABLE=0" }), 0.2);
    std::cout << c.module << ": tail to -40 dB " << room << " s (size 100 ms: " << small << " s, off " << off << " s)\n";
    EXPECT_GT (room, 0.3);
    EXPECT_LT (room, 2.5);
    EXPECT_LT (small, room * 0.6) << "a smaller room rings shorter";
    EXPECT_LT (off, 0.05);
}

void delayEcho (const effectCase& c)
{
    for (const double ms : { 380.0, 125.0 })
    {
        // The click comes after the line has glided from its default time to the one set; the line only glides
        // while something plays (the engine skips a module in silence), so a faint hum plays throughout.
        auto click = sine (20.0, 1e-3, 5.5);
        const size_t at = (size_t) (3.5 * rate);
        click[at] += 0.5f;
        const auto y = render (c.module, click, { "fTime=" + juce::String (ms) });
        size_t first = at + 48;
        for (size_t i = at + 48; i < y.size(); ++i)
            if (std::abs (y[i]) > std::abs (y[first]))
                first = i;
        const double echoMs = (double) (first - at) * 1000.0 / rate;
        const double ratio = std::abs (y[first]) / std::abs (y[at]);
        std::cout << c.module << ": time " << ms << " ms: loudest echo after " << echoMs << " ms at " << dB (ratio) << " dB\n";
        EXPECT_NEAR (echoMs, ms, 0.5);
        EXPECT_GT (ratio, 0.2);
        EXPECT_LT (ratio, 0.8);
        // The next repeat comes one time later, quieter by the feedback.
        const size_t second = first + (first - at);
        double next = 0.0;
        for (size_t i = second - 3; i <= second + 3 && i < y.size(); ++i)
            next = std::max (next, (double) std::abs (y[i]));
        EXPECT_GT (next, 0.15 * std::abs (y[first]));
        EXPECT_LT (next, 0.6 * std::abs (y[first]));
    }
}

void chorusSwing (const effectCase& c)
{
    const auto tone = sine (1000.0, 0.3, 3.0);
    auto swing = [&] (const juce::StringArray& settings) {
        const auto f = periodFrequencies (render (c.module, tone, settings), 0.5);
        const auto [lo, hi] = std::minmax_element (f.begin(), f.end());
        return f.empty() ? 0.0 : cents (*hi, *lo);
    };
    const double swept = swing ({ "fMix=1" }), still = swing ({ "fMix=1", "fDepth=0" });
    std::cout << c.module << ": pitch swing " << swept << " cents (depth 0: " << still << ")\n";
    EXPECT_GT (swept, 10.0);
    EXPECT_LT (swept, 100.0);
    EXPECT_LT (still, 2.0);
}

void pitchInterval (const effectCase& c)
{
    const auto tone = sine (220.0, 0.3, 2.0);
    const double up = dominantFrequency (render (c.module, tone, { "fMix=1", "fPitch=2" }), 0.5, 1.8);
    const double down = dominantFrequency (render (c.module, tone, { "fMix=1", "fPitch=0.5" }), 0.5, 1.8);
    std::cout << c.module << ": 220 Hz shifted up to " << up << " Hz, down to " << down << " Hz\n";
    EXPECT_NEAR (up, 440.0, 440.0 * 0.03);
    EXPECT_NEAR (down, 110.0, 110.0 * 0.03);
}

// The level a steady sine comes out at, against the module switched off, in dB.
double levelChange (const char* module, double amplitude, const juce::StringArray& settings = {})
{
    const auto tone = sine (330.0, amplitude, 1.5);
    auto on = settings;
    const auto y = render (module, tone, on);
    on.add ("MODULE_ENABLE=0");
    const auto off = render (module, tone, on);
    const size_t from = (size_t) (1.0 * rate);
    return dB (rms (y, from) / rms (off, from));
}

void compressorReduction (const effectCase& c)
{
    const double quiet = levelChange (c.module, 0.003), loud = levelChange (c.module, 0.5);
    std::cout << c.module << ": quiet sine " << quiet << " dB, loud sine " << loud << " dB\n";
    // Below the threshold only the make-up gain; well above it the ratio takes most of the excess off.
    EXPECT_NEAR (quiet, 3.0, 0.5);
    EXPECT_LT (loud - quiet, -10.0);
    const double harder = levelChange (c.module, 0.5, { "fRatio=20" });
    EXPECT_LT (harder, loud - 2.0) << "a higher ratio reduces more";
}

void limiterCeiling (const effectCase& c)
{
    const auto tone = sine (330.0, 0.9, 1.5);
    const auto y = render (c.module, tone, { "fThreshold=-12" });
    const double top = dB (peak (y, (size_t) (0.2 * rate)));
    const double quiet = levelChange (c.module, 0.02);
    std::cout << c.module << ": loud sine's peaks at " << top << " dBFS (threshold -12), quiet sine " << quiet << " dB\n";
    EXPECT_LT (top, -11.0);
    EXPECT_GT (top, -14.0);
    EXPECT_NEAR (quiet, 0.0, 0.1);
}

void gateAttenuation (const effectCase& c)
{
    const double below = levelChange (c.module, 0.0003), above = levelChange (c.module, 0.1);
    std::cout << c.module << ": sine below the threshold " << below << " dB, above " << above << " dB\n";
    EXPECT_LT (below, -20.0);
    EXPECT_NEAR (above, 0.0, 1.0);
}

void exciterChange (const effectCase& c)
{
    const auto& di = exampleDi();
    const auto y = render (c.module, di), off = render (c.module, di, { "MODULE_ENABLE=0" });
    ASSERT_EQ (y.size(), off.size());
    std::vector<float> difference (y.size());
    for (size_t i = 0; i < y.size(); ++i)
        difference[i] = y[i] - off[i];
    const double changed = dB (rms (difference) / rms (off));
    std::cout << c.module << ": the DI changed by " << changed << " dB of itself\n";
    EXPECT_GT (changed, -20.0);
}

void pannerSide (const effectCase& c)
{
    test::temporaryFolder tmp;
    const auto tone = sine (330.0, 0.2, 1.0);
    const auto right = readStereo (renderThrough (tmp, c.module, tone, { "fPan=1" }, 2));
    const auto left = readStereo (renderThrough (tmp, c.module, tone, { "fPan=-1" }, 2));
    const size_t from = (size_t) (0.2 * rate);
    const double towardsRight = dB (rms (right[1], from) / rms (right[0], from));
    const double towardsLeft = dB (rms (left[0], from) / rms (left[1], from));
    std::cout << c.module << ": panned right, right over left " << towardsRight << " dB; panned left, left over right "
              << towardsLeft << " dB\n";
    EXPECT_GT (towardsRight, 20.0);
    EXPECT_GT (towardsLeft, 20.0);
}

const effectCase factoryEffects[] = {
    { "Ambience Reverb", "ambience_reverb", reverbTail },
    { "Echo Delay", "echo_delay", delayEcho },
    { "Stereo Chorus", "stereo_chorus", chorusSwing },
    { "Pitch Shifter", "pitch_shifter", pitchInterval },
    { "Exciter", "exciter", exciterChange },
    { "Stereo Panner", "stereo_panner", pannerSide },
    { "Compressor", "compressor", compressorReduction },
    { "Limiter", "limiter", limiterCeiling },
    { "Noise Gate", "noise_gate", gateAttenuation },
};

class FactoryEffect : public ::testing::TestWithParam<effectCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
        ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("modules").getChildFile (juce::String (GetParam().folder) + ".sa").existsAsFile())
            << GetParam().folder;
    }
};

// Through an effect at its defaults the DI keeps its level within 4 dB of the module switched off, finite and with
// its peaks below -1 dBFS.
TEST_P (FactoryEffect, playsTheExampleDiFiniteUnclippedAndNearItsLevel)
{
    const auto& di = exampleDi();
    ASSERT_FALSE (di.empty());
    const auto y = render (GetParam().module, di), off = render (GetParam().module, di, { "MODULE_ENABLE=0" });
    ASSERT_EQ (y.size(), di.size());
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_TRUE (std::isfinite (y[i])) << i;
    const double change = dB (rms (y) / rms (off));
    std::cout << GetParam().module << ": rms " << dB (rms (y)) << " dBFS (" << change << " dB against off), peak "
              << dB (peak (y)) << " dBFS\n";
    EXPECT_NEAR (change, 0.0, 4.0);
    EXPECT_LT (dB (peak (y)), -1.0);
}

TEST_P (FactoryEffect, doesItsJob) { GetParam().job (GetParam()); }

TEST (FactoryEffects, everyRackEffectModuleOfTheContentIsInTheTable)
{
    for (const auto& entry : juce::RangedDirectoryIterator (test::sourceTree().getChildFile ("content/modules"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto meta = juce::parseXML (entry.getFile().getChildFile ("meta.xml"));
        ASSERT_NE (nullptr, meta) << entry.getFile().getFullPathName();
        const auto categories = meta->getStringAttribute ("categories");
        // The compiled tremolo has its own test; the plug-in host holds no circuits of its own.
        if (! categories.startsWith ("Effects") || categories.contains ("Plug-ins") || entry.getFile().getFileName() == "code_tremolo")
            continue;
        const auto name = meta->getStringAttribute ("name");
        const bool listed = std::any_of (std::begin (factoryEffects), std::end (factoryEffects), [&] (const effectCase& c) {
            return name == c.module && entry.getFile().getFileName() == c.folder;
        });
        EXPECT_TRUE (listed) << name << " (" << entry.getFile().getFileName() << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryEffect, ::testing::ValuesIn (factoryEffects),
                          [] (const ::testing::TestParamInfo<effectCase>& info) {
                              return juce::String (info.param.folder).removeCharacters ("_").toStdString();
                          });
} // namespace
} // namespace tubeforge
