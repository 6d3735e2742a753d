// The diode noise gate's stage (diodenoisegate_b, the Diode Noise Gate's) against the simulator's transient of its own
// circuit with its diodes in, on sines. Its kernel crossfades two linear networks, the diodes open and the diodes
// closed, by a weight read from the diodes' DC curve and smoothed: it follows the diodes where they are off or where
// a low note keeps them on over nearly all its cycle, and not where a treble note swings them on and off within a
// few samples. The range it holds (error-to-signal at or below -38 dB, the level within 0.1 dB), as its class file
// says: at 200 Hz up to 50 V, at 1 kHz up to 1 V, at 5 kHz up to 0.3 V (in the module, which raises its input by
// 40 dB before the stage, a note of -40 dBFS at 1 kHz and -50 dBFS at 5 kHz: the pauses it gates, not the notes).
// Beyond it, measured: 1 kHz at 3 and 10 V -21.9 and -16.1 dB, 0.3 and 0.5 dB quiet; 5 kHz at 1, 3 and 10 V -13.9,
// -7.4 and -6.1 dB, 1.6, 3.7 and 4.4 dB quiet (the deck's diodes conduct over more of the cycle than the smoothed
// weight gives the closed network), H3 -31 to -40 dBc in the deck, none in the kernel. Every case's figures are
// printed, those beyond the range too.
#include "tests/models/standardstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr double errorBoundDb = -38.0, levelBoundDb = 0.1;

struct gateCase
{
    double hz, volts;
    bool inRange;
    const char* caseName;
};

std::ostream& operator<< (std::ostream& s, const gateCase& c) { return s << c.caseName; }

class diodeGateStage : public ::testing::TestWithParam<gateCase>
{
};

// The RMS of the last 20 ms, its mean removed.
double lastRms (const std::vector<double>& v)
{
    const size_t n = (size_t) std::lround (0.02 * rate);
    double m = 0.0, e = 0.0;
    for (size_t i = v.size() - n; i < v.size(); ++i)
        m += v[i] / (double) n;
    for (size_t i = v.size() - n; i < v.size(); ++i)
        e += (v[i] - m) * (v[i] - m) / (double) n;
    return std::sqrt (e);
}

TEST_P (diodeGateStage, followsItsCircuitWithinTheRangeItsClassGives)
{
    const auto& c = GetParam();
    const juce::StringArray settings { "POSITION_RPOT_AMOUNT=0.2" };
    test::standardStage deckStage ("diodenoisegate_b", rate, settings);
    ASSERT_NE (nullptr, deckStage.circuit);
    juce::String error;
    // The deck with the real diodes (the kernel's analyses use the open and closed networks).
    ASSERT_TRUE (deckStage.runner.setParameter ("SWITCH_DIODE_OPENED_CLOSED", "2", error)) << error;
    std::vector<std::vector<double>> reference;
    ASSERT_TRUE (test::transientCopies (deckStage.fullDeck(), { c.volts }, c.hz, 0.2, rate, reference, error,
                                        deckStage.runner.getOutputName (0)))
        << error;
    test::standardStage played ("diodenoisegate_b", rate, settings);
    ASSERT_NE (nullptr, played.circuit);
    const auto y = test::playSine (played, c.volts, c.hz, rate, (int) reference[0].size());
    const std::vector<double> kernel (y.begin(), y.end());
    const double ets = 10.0 * std::log10 (test::errorToSignal (kernel, reference[0], rate));
    const double level = 20.0 * std::log10 (lastRms (kernel) / lastRms (reference[0]));
    std::printf ("diodenoisegate_b, %.0f Hz at %.2f V%s: error-to-signal %.1f dB, level %+.2f dB against its circuit\n",
                 c.hz, c.volts, c.inRange ? "" : " (beyond its range)", ets, level);
    if (c.inRange)
    {
        EXPECT_LE (ets, errorBoundDb);
        EXPECT_NEAR (0.0, level, levelBoundDb);
    }
}

const gateCase gateCases[] = {
    { 200.0, 0.3, true, "at200HzAnd0V3" },    { 200.0, 3.0, true, "at200HzAnd3V" },
    { 200.0, 10.0, true, "at200HzAnd10V" },   { 200.0, 50.0, true, "at200HzAnd50V" },
    { 1000.0, 0.05, true, "at1kHzAnd0V05" },  { 1000.0, 0.3, true, "at1kHzAnd0V3" },
    { 1000.0, 1.0, true, "at1kHzAnd1V" },     { 5000.0, 0.05, true, "at5kHzAnd0V05" },
    { 5000.0, 0.3, true, "at5kHzAnd0V3" },    { 1000.0, 10.0, false, "at1kHzAnd10VBeyondItsRange" },
    { 5000.0, 3.0, false, "at5kHzAnd3VBeyondItsRange" },
};

INSTANTIATE_TEST_SUITE_P (itsRange, diodeGateStage, ::testing::ValuesIn (gateCases),
                          [] (const ::testing::TestParamInfo<gateCase>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
