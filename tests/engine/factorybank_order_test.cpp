// The amplifiers' factory bank plays what its names say: each amplifier's clean is clean (under 2 % THD on a -20 dBFS
// sine), its crunch distorts more and its lead more again, and a crunch breaks up more than most of the bank's
// cleans do (a player who picks a crunch after another amplifier's clean hears it crunch). The table of THD at -30, -20 and -12 dBFS, the DI's level
// and peak is printed for every preset. And every preset of the factory banks plays the example DI within 3 LU of
// every other, its peaks below the output limiter's ceiling (-2.5 dBFS), so switching presets keeps the
// level and the limiter never shapes a factory sound.
#include "tests/engine/loudness.h"
#include "tests/engine/moduleplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test::play;

// THD (harmonics 2 to 9) of the 100 ms from 0.3 s of a render of a 220 Hz sine at the level.
double thdAt (const juce::MemoryBlock& state, double levelDb)
{
    const auto y = renderState (state, sine (220.0, std::pow (10.0, levelDb / 20.0), 0.5));
    const size_t from = (size_t) (0.3 * rate), n = (size_t) (0.1 * rate);
    if (y.size() < from + n)
        return -1.0;
    const auto amplitude = [&] (double f) {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < from + n; ++i)
        {
            re += y[i] * std::cos (2.0 * pi * f * (double) i / rate);
            im += y[i] * std::sin (2.0 * pi * f * (double) i / rate);
        }
        return std::hypot (re, im);
    };
    double h = 0.0;
    for (int k = 2; k <= 9; ++k)
        h += std::pow (amplitude (220.0 * k), 2.0);
    return 100.0 * std::sqrt (h) / std::max (amplitude (220.0), 1e-20);
}

class ampBank : public ::testing::TestWithParam<std::string>
{
};

TEST_P (ampBank, cleanCrunchAndLeadInOrder)
{
    const auto amp = GetParam();
    std::map<std::string, double> at20;
    for (const char* kind : { "clean", "crunch", "lead" })
    {
        const presetCase c { "factory_amps", amp + "_" + kind };
        const auto state = presetState (c);
        ASSERT_GT (state.getSize(), 0u) << c;
        const double t30 = thdAt (state, -30.0), t20 = thdAt (state, -20.0), t12 = thdAt (state, -12.0);
        const auto di = renderState (state, exampleDi());
        std::cout << c << ": THD " << t30 << " / " << t20 << " / " << t12 << " % at -30 / -20 / -12 dBFS; DI rms "
                  << dB (rms (di)) << " dBFS, " << test::integratedLoudness ({ di }) << " LUFS, peak " << dB (peak (di))
                  << " dBFS\n";
        at20[kind] = t20;
    }
    EXPECT_LT (at20["clean"], 2.0) << amp << " clean";
    EXPECT_LT (at20["clean"], at20["crunch"]) << amp;
    EXPECT_LT (at20["crunch"], at20["lead"]) << amp;
}

// The amplifiers of the bank: the ids' part before "_clean".
std::vector<std::string> bankAmplifiers()
{
    std::vector<std::string> amps;
    for (const auto& c : everyFactoryPreset())
        if (c.bank == "factory_amps" && juce::String (c.id).endsWith ("_clean"))
            amps.push_back (juce::String (c.id).dropLastCharacters (6).toStdString());
    return amps;
}

INSTANTIATE_TEST_SUITE_P (factoryAmps, ampBank, ::testing::ValuesIn (bankAmplifiers()),
                          [] (const ::testing::TestParamInfo<std::string>& info) { return "amp_" + info.param; });

class crunchAmongTheCleans : public ::testing::TestWithParam<std::string>
{
};

// The crunch's THD on a -20 dBFS sine against the median of the bank's cleans.
TEST_P (crunchAmongTheCleans, breaksUpMoreThanMostCleans)
{
    static const double cleansMedian = [] {
        std::vector<double> cleans;
        for (const auto& amp : bankAmplifiers())
            cleans.push_back (thdAt (presetState ({ "factory_amps", amp + "_clean" }), -20.0));
        std::sort (cleans.begin(), cleans.end());
        const size_t n = cleans.size();
        return n == 0 ? 0.0 : n % 2 == 1 ? cleans[n / 2] : 0.5 * (cleans[n / 2 - 1] + cleans[n / 2]);
    }();
    const presetCase crunch { "factory_amps", GetParam() + "_crunch" };
    const auto state = presetState (crunch);
    ASSERT_GT (state.getSize(), 0u) << crunch;
    const double thd = thdAt (state, -20.0);
    std::cout << crunch << ": THD " << thd << " % at -20 dBFS, the cleans' median " << cleansMedian << " %\n";
    EXPECT_GT (cleansMedian, 0.0);
    EXPECT_GT (thd, cleansMedian) << crunch;
}

INSTANTIATE_TEST_SUITE_P (factoryAmps, crunchAmongTheCleans, ::testing::ValuesIn (bankAmplifiers()),
                          [] (const ::testing::TestParamInfo<std::string>& info) { return "amp_" + info.param; });

// Both channels of the example DI rendered through a preset's state.
std::vector<std::vector<float>> renderDiStereo (const juce::MemoryBlock& state)
{
    test::temporaryFolder tmp;
    const auto stateFile = tmp.file ("preset.dat"), in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    EXPECT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    {
        const auto& di = exampleDi();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), rate, 1, 32, {}, 0));
        const float* channels[] = { di.data() };
        writer->writeFromFloatArrays (channels, 1, (int) di.size());
    }
    int code = -1;
    const auto report = test::runTool ({ "render", "--data", dataFolderLocation::factory().getFullPathName(), "--state",
                                         stateFile.getFullPathName(), in.getFullPathName(), out.getFullPathName() },
                                       code);
    EXPECT_EQ (0, code) << report;
    const auto stereo = readStereo (out);
    return { stereo[0], stereo[1] };
}

TEST (factoryBanks, everyPresetAsLoudAsTheOthersAndBelowTheCeiling)
{
    constexpr double spreadLu = 3.0, peakBelowDb = -2.55;
    double quietest = 1e9, loudest = -1e9;
    std::string quietestName, loudestName;
    for (const auto& c : everyFactoryPreset())
    {
        const auto state = presetState (c);
        ASSERT_GT (state.getSize(), 0u) << c;
        const auto y = renderDiStereo (state);
        ASSERT_FALSE (y[0].empty()) << c;
        const double lufs = test::integratedLoudness (y);
        const double top = dB (std::max (peak (y[0]), peak (y[1])));
        std::cout << c << ": " << lufs << " LUFS, peak " << top << " dBFS\n";
        EXPECT_LT (top, peakBelowDb) << c;
        if (lufs < quietest)
            quietest = lufs, quietestName = juce::String (c.bank + "/" + c.id).toStdString();
        if (lufs > loudest)
            loudest = lufs, loudestName = juce::String (c.bank + "/" + c.id).toStdString();
    }
    std::cout << "spread " << loudest - quietest << " LU: " << quietestName << " " << quietest << " to " << loudestName
              << " " << loudest << " LUFS\n";
    EXPECT_LE (loudest - quietest, spreadLu) << quietestName << " to " << loudestName;
}

// The factory default preset (the one a fresh instance plays, and the first profile's capture) plays the example DI
// 1.2 LU louder than the middle of the amplifiers' bank, as its trim is set to (within half a LU). Measured: +1.1 LU
// (-12.7 LUFS against the bank's median -13.8); with the trim it was left at when the push-pull pair load took the
// 8808 2 dB down, -0.9 LU, the bank's quietest preset.
TEST (factoryBanks, theDefaultPresetPlaysALittleLouderThanTheAmplifiersBanksMiddle)
{
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    ASSERT_GT (state.getSize(), 0u);
    const double lufs = test::integratedLoudness (renderDiStereo (state));
    std::vector<double> bank;
    for (const auto& c : everyFactoryPreset())
        if (c.bank == "factory_amps")
            bank.push_back (test::integratedLoudness (renderDiStereo (presetState (c))));
    ASSERT_GE (bank.size(), 3u);
    std::sort (bank.begin(), bank.end());
    const double middle = bank.size() % 2 == 1 ? bank[bank.size() / 2] : 0.5 * (bank[bank.size() / 2 - 1] + bank[bank.size() / 2]);
    std::cout << "default preset " << lufs << " LUFS, the amplifiers' bank's middle " << middle << " LUFS: "
              << lufs - middle << " LU\n";
    EXPECT_NEAR (1.2, lufs - middle, 0.5);
}

TEST (factoryBanks, loudnessMeterReadsAFullScaleSineAtMinus3Lufs)
{
    // A 1 kHz sine at 0 dBFS in one channel reads -3.01 LUFS on a meter of the standard.
    auto x = sine (1000.0, 1.0, 4.0);
    EXPECT_NEAR (-3.01, test::integratedLoudness ({ x }), 0.05);
}
} // namespace
} // namespace tubeforge
