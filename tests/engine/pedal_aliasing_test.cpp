// The distortion pedals at full drive fold no audible alias of a soft high note back below it: a 1.3 kHz sine at
// -30 dBFS leaves nothing that is not one of its harmonics above -60 dBc (played from the command line).
#include "tests/engine/moduleplay.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>

namespace tubeforge
{
namespace
{
using namespace test::play;

struct pedalCase
{
    const char* module;
    const char* drive;
};

std::ostream& operator<< (std::ostream& s, const pedalCase& c) { return s << c.module; }

class pedalAliasing : public ::testing::TestWithParam<pedalCase>
{
};

TEST_P (pedalAliasing, softHighNoteAtFullDriveStaysBelowMinus60dBc)
{
    const auto& c = GetParam();
    constexpr int analysed = 16384;
    const double hz = test::onBin (1300.0, rate, analysed);
    const auto y = render (c.module, sine (hz, std::pow (10.0, -30.0 / 20.0), 1.0), { juce::String (c.drive) + "=1" });
    ASSERT_GT (y.size(), (size_t) analysed);
    const auto worst = test::strongestNonHarmonic (y, rate, hz, analysed);
    std::cout << c.module << ": strongest alias " << worst.dbc << " dBc at " << worst.hz << " Hz\n";
    EXPECT_LT (worst.dbc, -60.0);
}

INSTANTIATE_TEST_SUITE_P (fullDrive, pedalAliasing,
                          ::testing::Values (pedalCase { "Ratchet Distortion", "fDistortion" },
                                             pedalCase { "Tallow Overdrive", "fDrive" }),
                          [] (const ::testing::TestParamInfo<pedalCase>& info) {
                              return juce::String (info.param.module).removeCharacters (" ").toStdString();
                          });
} // namespace
} // namespace tubeforge
