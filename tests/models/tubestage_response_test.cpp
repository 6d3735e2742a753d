// tubecircuit_standard_01 as the kernels run it, against the simulator on the stage's own deck: small-signal gains
// against an AC analysis, and a bounded, finite output at any input level. The harmonics and the whole response
// of every standard stage are compared in tubestage_fidelity_test.cpp.

#include "tests/models/standardstage.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;

// Stage 01 (or another class) at the test's rate.
struct stage01 : test::standardStage
{
    explicit stage01 (const char* name = "tubecircuit_standard_01", const juce::StringArray& settings = {})
        : standardStage (name, tubeforge::rate, settings)
    {
    }
};

double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

std::vector<float> sine (double hz, double amplitude, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return x;
}

} // namespace

TEST (TubeStage01, SmallSignalGainsMatchTheSimulatorsAcAnalysis)
{
    stage01 s;
    ASSERT_NE (nullptr, s.circuit);
    const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
    std::vector<std::complex<double>> reference;
    ASSERT_EQ (0, spiceAcGains (s.fullDeck(), frequencies, "InA", "OutA", reference)) << spiceLastError().message;
    ASSERT_EQ (3u, reference.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto r = s.runner.measure (frequencies[i], 1e-3);
        const double expected = db (std::abs (reference[i]));
        std::printf ("%.0f Hz: kernel %.3f dB, simulator %.3f dB\n", frequencies[i], r.gainDb, expected);
        EXPECT_NEAR (expected, r.gainDb, 0.5) << frequencies[i] << " Hz";
        EXPECT_GT (expected, 20.0);  // a 12AX7 stage with its cathode bypassed
    }
}

TEST (StandardTubeStages, EveryStageMatchesTheSimulatorsAcAnalysis)
{
    const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
    for (int n = 1; n <= 8; ++n)
    {
        const auto name = juce::String::formatted ("tubecircuit_standard_%02d", n);
        stage01 s (name.toRawUTF8());
        ASSERT_NE (nullptr, s.circuit) << name;
        std::vector<std::complex<double>> reference;
        ASSERT_EQ (0, spiceAcGains (s.fullDeck(), frequencies, "InA", "OutA", reference)) << spiceLastError().message;
        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (db (std::abs (reference[i])), s.runner.measure (frequencies[i], 1e-3).gainDb, 0.5)
                << name << " at " << frequencies[i] << " Hz";
    }
}

TEST (StandardTubeStages, GainPotSetsTheGain)
{
    auto gainAt = [] (const char* position) {
        stage01 s ("tubecircuit_standard_06", { juce::String ("POSITION_RPOT_GAIN=") + position });
        return s.runner.measure (1000.0, 1e-3).gainDb;
    };
    const double low = gainAt ("0.2"), middle = gainAt ("0.5"), full = gainAt ("1.0");
    EXPECT_LT (low, middle - 3.0);
    EXPECT_LT (middle, full - 1.0);
}

TEST (TubeStage01, OutputStaysBoundedAndFiniteAtAnyLevel)
{
    stage01 s;
    ASSERT_NE (nullptr, s.circuit);
    const float levels[] = { 0.0f, 1e-9f, 1e-3f, 1.0f, 10.0f, 1e3f, 1e6f, 1e30f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    for (float level : levels)
    {
        std::vector<float> x ((size_t) 4800);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::isfinite (level) && std::abs (level) < 1e20f ? (float) (level * std::sin (0.13 * (double) i))
                                                                     : (i % 7 == 3 ? level : 0.1f);
        const auto y = s.run (x);
        for (float v : y)
        {
            ASSERT_TRUE (std::isfinite (v)) << level;
            ASSERT_LT (std::abs (v), 300.0f) << level;  // never beyond the supply
        }
        EXPECT_TRUE (std::isfinite (s.run (sine (1000.0, 0.1, 480)).back()));
    }
}
} // namespace tubeforge
