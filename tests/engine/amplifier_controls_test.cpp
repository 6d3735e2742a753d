// The factory amplifiers and pedals as a player hears them: each one plays the example DI at its defaults at a level
// a player can use (-20 to -12 dBFS rms, peaks below -1 dBFS), with the cabinet after it too; its gain raises its
// harmonic distortion (the Parlour 40's tenfold over its gain pot, from clean to driven); and each tone or volume
// control moves its band the way its label says, by at least 3 dB from one end to the other.
#include "tests/engine/moduleplay.h"

#include <iostream>

namespace tubeforge
{
namespace
{
using namespace test::play;

// Harmonic distortion of a sine through the module: the harmonics 2 to 9 against the fundamental.
double harmonicDistortion (const char* module, double hz, double amplitude, const juce::StringArray& settings)
{
    const auto y = render (module, sine (hz, amplitude, 1.0), settings);
    const size_t from = (size_t) (0.5 * rate), to = y.size();
    double harmonics = 0.0;
    for (int k = 2; k <= 9; ++k)
        harmonics += std::pow (toneLevel (y, from, to, hz * k), 2.0);
    return std::sqrt (harmonics) / toneLevel (y, from, to, hz);
}

// The DI rendered whole and finite, at -20 to -12 dBFS rms with its peaks below -1 dBFS.
template <typename Case>
void expectInTheLevelWindow (const std::vector<float>& y, const Case& rig)
{
    ASSERT_EQ (y.size(), exampleDi().size());
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_TRUE (std::isfinite (y[i])) << i;
    std::cout << rig << ": rms " << dB (rms (y)) << " dBFS, peak " << dB (peak (y)) << " dBFS\n";
    EXPECT_GE (dB (rms (y)), -20.0);
    EXPECT_LE (dB (rms (y)), -12.0);
    EXPECT_LT (dB (peak (y)), -1.0);
}

struct levelCase
{
    juce::StringArray rig;
};

std::ostream& operator<< (std::ostream& s, const levelCase& c) { return s << c.rig.joinIntoString (" > "); }

const levelCase factoryRigs[] = {
    { { "Korvane 8808" } },
    { { "Quill AC30" } },
    { { "Ashgrove Dual" } },
    { { "Quill Profiler 30" } },
    { { "Tubeforge Preamp" } },
    { { "Kelmar M36" } },
    { { "Ember TC30" } },
    { { "Utility 80" } },
    { { "Sundowner" } },
    { { "Korvane Parlour 40" } },
    { { "Korvane Ironhill II" } },
    { { "Korvane 8808", "Cabinet" } },
    { { "Quill AC30", "Cabinet" } },
    { { "Ashgrove Dual", "Cabinet" } },
    { { "Kelmar M36", "Cabinet" } },
    { { "Ember TC30", "Cabinet" } },
    { { "Utility 80", "Cabinet" } },
    { { "Sundowner", "Cabinet" } },
    { { "Korvane Parlour 40", "Cabinet" } },
    { { "Korvane Ironhill II", "Cabinet" } },
};

class FactoryRigLevel : public ::testing::TestWithParam<levelCase>
{
};

TEST_P (FactoryRigLevel, playsTheExampleDiInTheLevelWindowUnclipped)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto y = render (GetParam().rig, exampleDi());
    expectInTheLevelWindow (y, GetParam());
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryRigLevel, ::testing::ValuesIn (factoryRigs),
                          [] (const ::testing::TestParamInfo<levelCase>& info) {
                              return info.param.rig.joinIntoString ("Into").removeCharacters (" 0123456789").toStdString()
                                     + std::to_string (info.index);
                          });

// Every preset of the factory banks plays the DI in the same window.
class FactoryPresetLevel : public ::testing::TestWithParam<presetCase>
{
};

TEST_P (FactoryPresetLevel, playsTheExampleDiInTheLevelWindowUnclipped)
{
    const auto state = presetState (GetParam());
    ASSERT_FALSE (state.isEmpty()) << GetParam();
    const auto y = renderState (state, exampleDi());
    expectInTheLevelWindow (y, GetParam());
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryPresetLevel, ::testing::ValuesIn (everyFactoryPreset()),
                          [] (const ::testing::TestParamInfo<presetCase>& info) {
                              return info.param.bank + "_" + info.param.id;
                          });

struct gainCase
{
    const char* module;
    const char* gain;  // the control
    const char* low;
    const char* high;
    double amplitude = 0.05;  // of the sine: 0.05 about the DI's rms, 0.2 a hard-picked note
    double hz = 196.0;
    double factor = 1.5;  // how many times the distortion at the top is the distortion at the bottom, at least
    // Where the row gives them: the distortion (%) its whole circuit gives at the bottom and at the top, which the
    // render keeps to within a quarter either way.
    double circuitLow = 0.0, circuitHigh = 0.0;
};

std::ostream& operator<< (std::ostream& s, const gainCase& c) { return s << c.module << " " << c.gain; }

const gainCase factoryGains[] = {
    { "Korvane 8808", "fGain", "0", "1" },
    { "Quill AC30", "fGain", "0.2", "1", 0.2 },
    { "Ashgrove Dual", "fGain", "0", "1" },
    { "Quill Profiler 30", "GAIN_PRIMARY", "0.2", "1", 0.2 },
    { "Tubeforge Preamp", "fGain", "0.2", "1", 0.7 },
    { "Kelmar M36", "fGain", "0", "1", 0.5 },
    { "Kelmar M36", "fDrive", "0", "1", 0.5 },
    { "Kelmar M36", "fMaster", "10", "100", 0.2 },
    { "Ember TC30", "fGain", "0", "1", 0.5 },
    { "Ember TC30", "fMaster", "5", "100", 0.2 },
    // From the bottom of the volume's fade (at 0 it is silent) to the top.
    { "Utility 80", "fVolume", "0.1", "1", 0.5 },
    // The bass channel joins the guitar channel in the merging stage, whose one cathode both drive. Through the whole
    // circuit (tubeforge-cli module-deck in ngspice, the note at the engine's input gain) the bass volume turned up
    // pushes a hard note (-3 dBFS) from 1.72 % to 8.12 % (its output 0.29 -> 0.64 V); at -6 dBFS the distortion falls
    // instead (2.35 -> 0.65 %, the output 0.21 -> 0.53 V) and at 0 dBFS it rises 1.30 -> 17.8 %.
    { "Utility 80", "fBassVolume", "0", "1", 0.7071, 196.0, 3.0, 1.72, 8.12 },
    { "Utility 80", "fMaster", "10", "100", 0.2 },
    { "Sundowner", "fGain", "0.2", "1" },
    { "Sundowner", "fMaster", "10", "100", 0.2 },
    { "Korvane Parlour 40", "fGain", "0.1", "1" },
    // From clean to clearly driven over the whole pot: an A at -20 dBFS.
    { "Korvane Parlour 40", "fGain", "0", "1", 0.1, 440.0, 10.0 },
    { "Korvane Parlour 40", "fMaster", "10", "100", 0.2 },
    { "Korvane Ironhill II", "fGain", "0.1", "1", 0.2 },
    { "Korvane Ironhill II", "fMaster", "10", "100", 0.2 },
    // The channel switch: clean (0) to lead (1).
    { "Korvane Ironhill II", "iChannel", "0", "1", 0.2 },
    { "Tallow Overdrive", "fDrive", "0", "1" },
    { "Ratchet Distortion", "fDistortion", "0", "1" },
};

class FactoryGain : public ::testing::TestWithParam<gainCase>
{
};

// A guitar note (a 196 Hz sine unless the row says) with the gain down and up; the clean amplifiers are played hard.
TEST_P (FactoryGain, raisesTheHarmonicDistortion)
{
    const auto& c = GetParam();
    const double low = harmonicDistortion (c.module, c.hz, c.amplitude, { juce::String (c.gain) + "=" + c.low });
    const double high = harmonicDistortion (c.module, c.hz, c.amplitude, { juce::String (c.gain) + "=" + c.high });
    std::cout << c.module << ": harmonic distortion " << 100.0 * low << " % at " << c.gain << " " << c.low << ", "
              << 100.0 * high << " % at " << c.high << "\n";
    EXPECT_GT (high, low * c.factor);
    EXPECT_GT (high, 0.01);
    if (c.circuitHigh > 0.0)
    {
        EXPECT_NEAR (100.0 * low, c.circuitLow, 0.25 * c.circuitLow) << "at " << c.gain << " " << c.low;
        EXPECT_NEAR (100.0 * high, c.circuitHigh, 0.25 * c.circuitHigh) << "at " << c.gain << " " << c.high;
    }
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryGain, ::testing::ValuesIn (factoryGains),
                          [] (const ::testing::TestParamInfo<gainCase>& info) {
                              return juce::String (info.param.module).removeCharacters (" 0123456789").toStdString()
                                     + std::to_string (info.index);
                          });

struct toneCase
{
    const char* module;
    const char* control;
    double hz;         // the band it moves
    int direction;     // +1: turning it up raises the band, -1: lowers it (as its label says)
    const char* others = "";  // settings for the rest of the module, "PARAM=VALUE;..."
};

std::ostream& operator<< (std::ostream& s, const toneCase& c) { return s << c.module << " " << c.control; }

const toneCase factoryTones[] = {
    { "Korvane 8808", "fTreble", 3000.0, +1 },
    { "Korvane 8808", "fMiddle", 600.0, +1 },
    { "Korvane 8808", "fBass", 100.0, +1 },
    { "Korvane 8808", "fPresence", 4000.0, +1 },
    { "Quill AC30", "fTreble", 3000.0, +1 },
    { "Quill AC30", "fBass", 100.0, +1 },
    { "Quill AC30", "fCut", 4000.0, -1 },
    { "Quill Profiler 30", "fCut", 4000.0, -1 },
    { "Ashgrove Dual", "fTreble", 3000.0, +1 },
    { "Ashgrove Dual", "fMiddle", 600.0, +1 },
    { "Ashgrove Dual", "fBass", 100.0, +1 },
    { "Ashgrove Dual", "fPresence", 4000.0, +1 },
    { "Kelmar M36", "fTreble", 3000.0, +1 },
    { "Kelmar M36", "fMiddle", 600.0, +1 },
    { "Kelmar M36", "fBass", 100.0, +1 },
    { "Ember TC30", "fTreble", 3000.0, +1 },
    { "Ember TC30", "fMiddle", 600.0, +1 },
    { "Ember TC30", "fBass", 100.0, +1 },
    { "Utility 80", "fTreble", 3000.0, +1 },
    { "Utility 80", "fMiddle", 600.0, +1 },
    { "Utility 80", "fBass", 100.0, +1 },
    { "Utility 80", "iBright", 5000.0, +1 },
    // The bass channel alone; its bass pot works below the deep switch's shelf.
    { "Utility 80", "fBassTreble", 3000.0, +1, "fVolume=0;fBassVolume=1" },
    { "Utility 80", "fBassBass", 60.0, +1, "fVolume=0;fBassVolume=1" },
    { "Sundowner", "fTreble", 3000.0, +1 },
    { "Sundowner", "fMiddle", 600.0, +1 },
    { "Sundowner", "fBass", 100.0, +1 },
    { "Sundowner", "fPresence", 4000.0, +1 },
    { "Korvane Parlour 40", "fTreble", 3000.0, +1 },
    { "Korvane Parlour 40", "fMiddle", 600.0, +1 },
    { "Korvane Parlour 40", "fBass", 100.0, +1 },
    // The gain path alone (the volume down): the level pot after its two stages raises it.
    { "Korvane Parlour 40", "fVolumeGain", 600.0, +1, "fVolume=0" },
    { "Korvane Parlour 40", "iBoost", 600.0, +1 },
    { "Korvane Ironhill II", "fTreble", 3000.0, +1 },
    { "Korvane Ironhill II", "fMiddle", 600.0, +1 },
    { "Korvane Ironhill II", "fBass", 100.0, +1 },
    { "Korvane Ironhill II", "fPresence", 4000.0, +1 },
    // The clean channel's stack, volume and bright switch.
    { "Korvane Ironhill II", "fCleanTreble", 3000.0, +1, "iChannel=0" },
    { "Korvane Ironhill II", "fCleanMiddle", 600.0, +1, "iChannel=0" },
    { "Korvane Ironhill II", "fCleanBass", 100.0, +1, "iChannel=0" },
    { "Korvane Ironhill II", "fCleanVolume", 600.0, +1, "iChannel=0" },
    { "Korvane Ironhill II", "iBright", 5000.0, +1, "iChannel=0;fCleanVolume=0.3" },
    { "Tallow Overdrive", "fTone", 3000.0, +1 },
    { "Ratchet Distortion", "fFilter", 3000.0, -1 },
    // Heel down (0) is the bass end of the sweep, toe down (1) the treble end.
    { "Kelsweep Wah", "fPedal", 2000.0, +1 },
    { "Kelsweep Wah", "fPedal", 400.0, -1 },
};

class FactoryTone : public ::testing::TestWithParam<toneCase>
{
};

// A quiet sine in the band (where the stages stay near linear), the control at 0 and at 1.
TEST_P (FactoryTone, movesItsBandTheLabelledWay)
{
    const auto& c = GetParam();
    auto level = [&] (const char* position) {
        juce::StringArray settings { juce::String (c.control) + "=" + position };
        settings.addTokens (c.others, ";", "");
        settings.removeEmptyStrings();
        const auto y = render (c.module, sine (c.hz, 0.003, 0.6), settings);
        return dB (toneLevel (y, (size_t) (0.3 * rate), (size_t) (0.6 * rate), c.hz));
    };
    const double low = level ("0"), high = level ("1");
    std::cout << c.module << " " << c.control << " at " << c.hz << " Hz: " << low << " dB at 0, " << high << " dB at 1\n";
    EXPECT_GE ((high - low) * c.direction, 3.0);
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryTone, ::testing::ValuesIn (factoryTones),
                          [] (const ::testing::TestParamInfo<toneCase>& info) {
                              return (juce::String (info.param.module) + info.param.control).removeCharacters (" 0123456789").toStdString()
                                     + std::to_string (info.index);
                          });
} // namespace
} // namespace tubeforge
