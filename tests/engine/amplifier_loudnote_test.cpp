// A loud note through a push-pull pair whose cathodes share one bypassed resistor, as a user hears it against the
// transient of the amplifier's whole deck at the module's output: a 1 kHz sine 0.3 s long, loud enough that the pair
// runs well into class B. The pair then draws more current beyond rest on each half wave than it gives back on the
// other, the bypass capacitor charges, and the cathode climbs over the first tens of milliseconds: both tubes bias
// colder, the note comes down and its crossover harmonics come up. Its level, H2 and H3 over its first 100 ms (while
// the cathode climbs) and over its last 100 ms (with the cathode risen) are compared with the circuit's, the power
// stage moving its cathode (its component META_PAIRCATHODEMOVES at 1) and reading each tube on its own grid.
#include "tests/engine/outputcomparison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
using namespace test::outputdeck;

constexpr double noteHz = 1000.0;
constexpr int noteLength = 14400, part = 4800;

struct loudNote
{
    const char* module;
    double levelDb;
    // The components given to the render's circuits (none: the module as it loads).
    std::vector<std::pair<juce::String, double>> settings;
    // The most the render's level (dB), its H2 and its H3 (dB, each against its own fundamental) may differ from the
    // deck's over the first and the last 100 ms.
    double level[2], h2[2], h3[2];
};

std::ostream& operator<< (std::ostream& s, const loudNote& c) { return s << c.module; }

// The tone over samples [from, from + part) of y.
tone toneBetween (const std::vector<double>& y, int from)
{
    const std::vector<double> stretch (y.begin() + from, y.begin() + from + part);
    const double a1 = std::abs (bin (stretch, noteHz, 1, part));
    return { 20.0 * std::log10 (a1 + 1e-30), 20.0 * std::log10 (std::abs (bin (stretch, noteHz, 2, part)) / a1 + 1e-30),
             20.0 * std::log10 (std::abs (bin (stretch, noteHz, 3, part)) / a1 + 1e-30) };
}

class loudNoteOfACathodeBiasedPair : public ::testing::TestWithParam<loudNote>
{
};

TEST_P (loudNoteOfACathodeBiasedPair, comesDownAndCrossesOverAsItsCircuitWhileItsCathodeClimbs)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    std::vector<double> x ((size_t) noteLength);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::pow (10.0, c.levelDb / 20.0) * std::sin (2.0 * pi * noteHz * (double) i / rate);
    juce::String error;
    const auto deck = deckOutput (c.module, nullptr, x, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto played = playedOutput (c.module, nullptr, nullptr, x, error, c.settings);
    ASSERT_TRUE (error.isEmpty()) << error;
    const int from[] = { 0, noteLength - part };
    const char* name[] = { "first", "last" };
    for (int k = 0; k < 2; ++k)
    {
        const auto d = toneBetween (deck, from[k]), m = toneBetween (played, from[k]);
        std::cout << c.module << " at " << c.levelDb << " dBFS, its " << name[k] << " 100 ms: level " << juce::String (m.level, 2)
                  << " against " << juce::String (d.level, 2) << " dB, H2 " << juce::String (m.h2, 1) << " against "
                  << juce::String (d.h2, 1) << " dBc, H3 " << juce::String (m.h3, 1) << " against " << juce::String (d.h3, 1)
                  << " dBc\n";
        EXPECT_LE (std::abs (m.level - d.level), c.level[k]) << "level over the " << name[k] << " 100 ms";
        EXPECT_LE (std::abs (m.h2 - d.h2), c.h2[k]) << "H2 over the " << name[k] << " 100 ms";
        EXPECT_LE (std::abs (m.h3 - d.h3), c.h3[k]) << "H3 over the " << name[k] << " 100 ms";
    }
}

// Bounds: the measured figures with some room. The Kelmar M36 as it plays (its splitter's grid networks, the pair's
// paths on its cathode held, its supply's taps where its circuit has them, its cathode moving): its cathode climbs
// 1.62 V over 20 ms in the render as in its circuit (16.61 -> 18.24 V, 1.58 V at the end), and the note plays -0.12 dB
// under its circuit's over the first 100 ms and -0.38 dB over the last (with the cathode at rest +1.13 and +0.95 dB):
// the render's supply sags 0.25 dB of the note away where the circuit's holds within 0.07 dB. H2 -37.8 and -36.1
// against -37.9 and -37.4 dBc, each tube read on its own half's drive (the pair's curve on both: -51.2 and -64.3); H3
// -28.5 against -30.2 dBc in both (with the cathode at rest -28.3 and -27.9).
const loudNote notes[] = {
    { "Kelmar M36", -6.0, {}, { 0.25, 0.5 }, { 0.6, 1.8 }, { 2.2, 2.2 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, loudNoteOfACathodeBiasedPair, ::testing::ValuesIn (notes),
                          [] (const ::testing::TestParamInfo<loudNote>& info) { return test::readableName (info.param.module); });
} // namespace
} // namespace tubeforge
