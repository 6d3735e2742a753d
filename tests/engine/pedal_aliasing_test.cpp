// The distortion pedals fold no audible alias of a high note back below it: a sine at -30 dBFS from 1 to 7 kHz at
// full drive leaves nothing that is not one of its harmonics above -60 dBc (played from the command line), and so
// does a sine at -20 dBFS, which drives the Ratchet's op-amp into a square between its rails and the Tallow's diodes
// hard into their knees, at every drive from 0.2 to full up to 5 kHz (and at full drive a 7 kHz note at -20 dBFS, 3
// and 5 kHz notes at -10 and -6 dBFS, which swing the Tallow's clip across its knee within a sub-sample or two); and
// so does the factory rig "Gated Distortion". On the high notes whose upper harmonics land just past eight times the
// module rate the Ratchet keeps every alias 80 dB down.
#include "tests/engine/moduleplay.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <ostream>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test::play;

struct pedalCase
{
    const char* module;
    const char* drive;
    double setting;  // the drive control's value
    double hz;
    double levelDb;
    double limitDbc;  // the strongest alias allowed
};

std::ostream& operator<< (std::ostream& s, const pedalCase& c)
{
    return s << c.module << " at " << c.hz << " Hz, " << c.levelDb << " dBFS, " << c.drive << " " << c.setting;
}

class pedalAliasing : public ::testing::TestWithParam<pedalCase>
{
};

TEST_P (pedalAliasing, highNoteFoldsNoAudibleAlias)
{
    const auto& c = GetParam();
    constexpr int analysed = 16384;
    const double hz = test::onBin (c.hz, rate, analysed);
    const auto y = render (c.module, sine (hz, std::pow (10.0, c.levelDb / 20.0), 1.0), { juce::String (c.drive) + "=" + juce::String (c.setting) });
    ASSERT_GT (y.size(), (size_t) analysed);
    const auto worst = test::strongestNonHarmonic (y, rate, hz, analysed);
    std::cout << c << ": strongest alias " << worst.dbc << " dBc at " << worst.hz << " Hz\n";
    EXPECT_LT (worst.dbc, c.limitDbc) << c;
}

std::vector<pedalCase> cases()
{
    std::vector<pedalCase> list;
    for (const auto& [module, drive] : { std::pair { "Ratchet Distortion", "fDistortion" }, std::pair { "Tallow Overdrive", "fDrive" } })
    {
        for (const double hz : { 1000.0, 1300.0, 2000.0, 3000.0, 5000.0, 7000.0 })
            list.push_back ({ module, drive, 1.0, hz, -30.0, -60.0 });
        for (const double setting : { 0.2, 0.4, 0.6, 0.8, 1.0 })
            for (const double hz : { 1000.0, 2000.0, 3000.0, 4000.0, 5000.0 })
                list.push_back ({ module, drive, setting, hz, -20.0, -60.0 });
        list.push_back ({ module, drive, 1.0, 7000.0, -20.0, -60.0 });
        for (const double level : { -10.0, -6.0 })
            for (const double hz : { 3000.0, 5000.0 })
                list.push_back ({ module, drive, 1.0, hz, level, -60.0 });
    }
    // The Ratchet at its default drive and flat out, on the notes whose 35th to 45th harmonics land just past eight
    // times the module rate (384 kHz, 20 Hz a harmonic past it), where its op-amp ran: a loud 9.86 kHz note folded its
    // 39th harmonic to 706 Hz there, which the diodes raised to -50.8 dBc at -6 dBFS (-60.5 at -12 dBFS). At sixteen
    // times the rate the worst of these is -86.2 dBc (9.87 kHz to 1.32 kHz).
    for (const double setting : { 0.5, 1.0 })
        for (const double level : { -12.0, -6.0 })
            for (int harmonic = 35; harmonic <= 45; harmonic += 2)
                list.push_back ({ "Ratchet Distortion", "fDistortion", setting, 8.0 * rate / harmonic + 20.0, level, -80.0 });
    return list;
}

INSTANTIATE_TEST_SUITE_P (fullDrive, pedalAliasing, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<pedalCase>& info) {
                              return juce::String (info.param.module).removeCharacters (" ").toStdString() + "_"
                                     + std::to_string ((int) info.param.hz) + "Hz_minus" + std::to_string ((int) -info.param.levelDb)
                                     + "dBFS_" + info.param.drive + std::to_string ((int) std::lround (info.param.setting * 10));
                          });

// The same in the factory rig that plays the Ratchet into an amplifier and its cabinet, which takes the 5 kHz note
// down against what folds below it: a 5 kHz note at -20 dBFS.
TEST (pedalAliasingInARig, gatedDistortionFoldsNoAudibleAliasOfAHighNote)
{
    const auto state = presetState ({ "factory_rigs", "gated_distortion" });
    ASSERT_GT (state.getSize(), (size_t) 0) << "no Gated Distortion in the factory banks";
    constexpr int analysed = 16384;
    const double hz = test::onBin (5000.0, rate, analysed);
    const auto y = renderState (state, sine (hz, std::pow (10.0, -20.0 / 20.0), 1.0));
    ASSERT_GT (y.size(), (size_t) analysed);
    const auto worst = test::strongestNonHarmonic (y, rate, hz, analysed);
    std::cout << "Gated Distortion at 5000 Hz, -20 dBFS: strongest alias " << worst.dbc << " dBc at " << worst.hz << " Hz\n";
    EXPECT_LT (worst.dbc, -60.0);
}
} // namespace
} // namespace tubeforge
