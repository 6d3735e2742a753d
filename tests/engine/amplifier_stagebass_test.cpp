// The bass a stage plays when it is fed from a plate whose cathode is part bypassed, as a user hears it, against the
// transient of its whole deck: quiet sines (-30 dBFS, where every stage is linear) through the engine's input gain,
// read at the plate of the stage so fed. Such a plate drives its load through an impedance that rises below its bypass's
// corner; a load that takes it as the one resistor it measures at 1 kHz plays the bass loud. The Korvane 8808's V5B
// (a 1 Mohm series resistor into a 100k leak) is fed from V2B's plate (1820 ohm and 1 uF at its cathode: 115k at 20
// Hz, 54k at 1 kHz): taken at 1 kHz, V5B's plate played 110 Hz 0.30 dB and 60 Hz 0.41 dB over 440 Hz against its deck;
// with V2B's impedance over the band, 0.01 and 0.03. Each tone is read against 440 Hz: the deck's plate is loaded by
// V5A's input, where the render reads the plate unloaded (a flat 1.0 dB).
#include "tests/engine/outputcomparison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
using namespace test::outputdeck;

struct stageBass
{
    const char* label;
    // Component settings of the render (every circuit of the module that has the component).
    std::vector<std::pair<juce::String, double>> settings;
    // The render's level less its deck's at 60 and 110 Hz, less the same at 440 Hz (dB): the most (within) or the
    // least (beyond) it may be.
    double within, beyond;
};

std::ostream& operator<< (std::ostream& s, const stageBass& c) { return s << c.label; }

constexpr double stageTones[] = { 60.0, 110.0, 440.0 };

class korvane8808StageBass : public ::testing::TestWithParam<stageBass>
{
};

TEST_P (korvane8808StageBass, playsItsBassAtItsCircuitsLevelAgainstItsMiddleWhereItsSourceRisesTowardsTheBass)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    double difference[3] = {};
    for (int f = 0; f < 3; ++f)
    {
        const auto x = sine (-30.0, stageTones[f]);
        juce::String error;
        const auto deck = deckOutput ("Korvane 8808", "v5b", x, error);
        ASSERT_TRUE (error.isEmpty()) << stageTones[f] << " Hz: " << error;
        const auto played = playedOutput ("Korvane 8808", "v5b", nullptr, x, error, c.settings);
        ASSERT_TRUE (error.isEmpty()) << error;
        difference[f] = toneOf (played, stageTones[f]).level - toneOf (deck, stageTones[f]).level;
    }
    std::cout << "Korvane 8808 at V5B's plate, " << c.label << ": render less deck at -30 dBFS, 60 / 110 / 440 Hz "
              << juce::String (difference[0], 2) << " / " << juce::String (difference[1], 2) << " / " << juce::String (difference[2], 2)
              << " dB\n";
    for (int f = 0; f < 2; ++f)
    {
        const double tilt = difference[f] - difference[2];
        if (c.beyond > 0.0)
        {
            EXPECT_GE (tilt, c.beyond) << stageTones[f] << " Hz over 440 Hz";
        }
        else
        {
            EXPECT_LE (std::abs (tilt), c.within) << stageTones[f] << " Hz over 440 Hz";
        }
    }
}

// As the module plays (V2B holds its shelf to the tolerance its class gives) the tilt is within 0.1 dB; with V2B's
// shelf held to the common 2.5 % its plate's impedance is no shelf, V5B takes the 1 kHz resistor and the bass stands
// 0.2 dB or more over 440 Hz, so the setting is what moves it.
const stageBass cases[] = {
    { "as it plays", {}, 0.1, 0.0 },
    { "shelf held to 2.5 percent", { { "META_SHELFTOLERANCE", 0.025 } }, 0.0, 0.2 },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, korvane8808StageBass, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<stageBass>& info) { return test::readableName (info.param.label); });
} // namespace
} // namespace tubeforge
