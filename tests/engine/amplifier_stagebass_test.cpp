// The bass a stage plays when it is fed from a plate whose cathode is part bypassed, as a user hears it, against the
// transient of its whole deck: quiet sines (-30 dBFS, where every stage is linear) through the engine's input gain,
// read at the plate of the stage so fed. Such a plate drives its load through an impedance that rises below its bypass's
// corner; a load that takes it as the one resistor it measures at 1 kHz plays the bass loud. The Korvane 8808's V5B
// (a 1 Mohm series resistor into a 100k leak) is fed from V2B's plate (1820 ohm and 1 uF at its cathode: 115k at 20
// Hz, 54k at 1 kHz), whose impedance strays from a shelf by up to 10.6 % (its grid network's Miller current): held to
// the common 2.5 % it is no shelf, V5B takes the 1 kHz resistor and its plate plays 110 Hz 0.30 dB and 60 Hz 0.41 dB
// over 440 Hz against its deck. With V2B's shelf held to 12 % (its instance's META_SHELFTOLERANCE, set once the module
// has loaded) 0.01 and 0.03 dB. Each tone is read against 440
// Hz: the deck's plate is loaded by V5A's input, where the render reads the plate unloaded (a flat 1.0 dB).
#include "tests/engine/outputcomparison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
using namespace test::outputdeck;

TEST (korvane8808StageBass, playsV5BsBassAtItsCircuitsLevelWithV2BsImpedanceOverTheBand)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    constexpr double tones[] = { 60.0, 110.0, 440.0 };
    double difference[3] = {};
    for (int f = 0; f < 3; ++f)
    {
        const auto x = sine (-30.0, tones[f]);
        juce::String error;
        const auto deck = deckOutput ("Korvane 8808", "v5b", x, error);
        ASSERT_TRUE (error.isEmpty()) << tones[f] << " Hz: " << error;
        const auto played = playedOutput ("Korvane 8808", "v5b", nullptr, x, error, { { "META_SHELFTOLERANCE", 0.12 } });
        ASSERT_TRUE (error.isEmpty()) << error;
        difference[f] = toneOf (played, tones[f]).level - toneOf (deck, tones[f]).level;
    }
    std::cout << "Korvane 8808 at V5B's plate: render less deck at -30 dBFS, 60 / 110 / 440 Hz " << juce::String (difference[0], 2)
              << " / " << juce::String (difference[1], 2) << " / " << juce::String (difference[2], 2) << " dB\n";
    for (int f = 0; f < 2; ++f)
        EXPECT_LE (std::abs (difference[f] - difference[2]), 0.1) << tones[f] << " Hz over 440 Hz";
}
} // namespace
} // namespace tubeforge
