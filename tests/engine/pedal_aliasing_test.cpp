// The distortion pedals at full drive fold no audible alias of a soft high note back below it: a sine at -30 dBFS
// from 1 to 5 kHz leaves nothing that is not one of its harmonics above -60 dBc (played from the command line). Higher
// and louder notes are held to what the four-times rate with antiderivatives gives: a 7 kHz note at -30 dBFS, and a
// 5 kHz note at -20 dBFS, which drives the Ratchet's op-amp into a square between its rails.
#include "tests/engine/moduleplay.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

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
    double hz;
    double levelDb;
    double limitDbc;  // the strongest alias allowed
};

std::ostream& operator<< (std::ostream& s, const pedalCase& c)
{
    return s << c.module << " at " << c.hz << " Hz, " << c.levelDb << " dBFS";
}

class pedalAliasing : public ::testing::TestWithParam<pedalCase>
{
};

TEST_P (pedalAliasing, highNoteAtFullDriveFoldsNoAudibleAlias)
{
    const auto& c = GetParam();
    constexpr int analysed = 16384;
    const double hz = test::onBin (c.hz, rate, analysed);
    const auto y = render (c.module, sine (hz, std::pow (10.0, c.levelDb / 20.0), 1.0), { juce::String (c.drive) + "=1" });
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
        for (const double hz : { 1000.0, 1300.0, 2000.0, 3000.0, 5000.0 })
            list.push_back ({ module, drive, hz, -30.0, -60.0 });
        const bool ratchet = juce::String (module).startsWith ("Ratchet");
        list.push_back ({ module, drive, 7000.0, -30.0, ratchet ? -55.0 : -60.0 });
        list.push_back ({ module, drive, 5000.0, -20.0, -40.0 });
    }
    return list;
}

INSTANTIATE_TEST_SUITE_P (fullDrive, pedalAliasing, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<pedalCase>& info) {
                              return juce::String (info.param.module).removeCharacters (" ").toStdString() + "_"
                                     + std::to_string ((int) info.param.hz) + "Hz_minus" + std::to_string ((int) -info.param.levelDb)
                                     + "dBFS";
                          });
} // namespace
} // namespace tubeforge
