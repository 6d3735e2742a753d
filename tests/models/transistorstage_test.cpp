// The phaser's transistor output stages: a PNP with collector-to-base feedback, its input 150 k from the base, biased
// by its input's DC level at the emitter's reference (the level the all-pass stages before it sit at). At that
// operating point the transistor is well out of saturation and the stage is an inverting mixer of about unity gain;
// its kernel follows a transient analysis of its own deck, driven from the deck's source, in error-to-signal and in
// its second and third harmonics.

#include "tests/models/standardstage.h"
#include "tests/models/analysedrunner.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rate = 48000.0, hz = 1000.0;

struct stageCase
{
    const char* name;
    double emitter;        // the emitter's reference (V), which the input sits at
    double harmonicBound;  // dB, second and third harmonics
    const char* why;       // what limits the harmonics
};

std::ostream& operator<< (std::ostream& s, const stageCase& c) { return s << c.name; }

// Measured at -40 / -20 / 0 / +6 dBFS (the stages clip from about +2 dBFS): error-to-signal p90output 1.3e-8 /
// 2.4e-8 / 1.3e-5 / 8.2e-4, p90output_b 1.8e-5 / 1.8e-5 / 1.9e-5 / 7.0e-4; H2 and H3 of p90output within 0.7 dB
// where above -90 dBc. p90output_b's 680 pF from collector to base closes the loop tighter as the frequency rises:
// the circuit holds the harmonics it makes inside the loop lower than the static curve that the kernel bends after
// the path's low-pass, by 1.1 dB at 480 Hz, 2.6 dB at 1 kHz (H2 at 0 dBFS) and 3.6 dB at 2 kHz (+6 dBFS).
const stageCase stageCases[] = {
    { "p90output", 3.0, 2.0, "" },
    { "p90output_b", 5.1, 3.0, "the collector-to-base capacitor's feedback rises with frequency" },
};

class PhaserOutputStage : public ::testing::TestWithParam<stageCase>
{
};

} // namespace

// At its operating point the stage's input sits at the emitter's reference, the collector well away from both
// rails, and the gain from the deck's own source is the mixer's: about unity, inverted (in the band, below the
// second version's treble roll-off).
TEST_P (PhaserOutputStage, SitsOutOfSaturationAtTheInputsDcLevel)
{
    const auto& c = GetParam();
    test::standardStage s (c.name, rate);
    ASSERT_NE (nullptr, s.circuit);
    const auto& op = s.circuit->modelA.operatingPointResults;
    const auto* input = findNamedValue (&op, "Vdcinput");
    const auto* collector = findNamedValue (&op, "Vcollector");
    ASSERT_NE (nullptr, input);
    ASSERT_NE (nullptr, collector);
    EXPECT_NEAR (c.emitter, input->value, 1e-6);
    EXPECT_GT (c.emitter - collector->value, 1.0) << "the transistor saturates";
    EXPECT_GT (collector->value, 1.0) << "the transistor cuts off";

    const auto deck = s.fullDeck();
    std::vector<std::complex<double>> g;
    ASSERT_EQ (0, spiceAcGains (deck, { 250.0 }, test::deckNodeOf (s.circuit->modelA.definition, deck, "InA"),
                                s.runner.getOutputName (0), g))
        << spiceLastError().message;
    ASSERT_EQ (1u, g.size());
    EXPECT_NEAR (0.0, 20.0 * std::log10 (std::abs (g[0])), 1.0);
    EXPECT_GT (std::abs (std::arg (g[0])), 0.75 * pi) << "the mixer inverts";
}

// 1 kHz sines from -40 to +6 dBFS against the transient of the deck driven from its own source, once the output
// coupling has settled: error-to-signal at most 1e-3, second and third harmonics within the case's bound wherever
// the circuit's are above -90 dBc.
TEST_P (PhaserOutputStage, SineFollowsTheTransientOfItsDeck)
{
    const auto& c = GetParam();
    const double seconds = 0.4;
    const std::vector<double> amplitudes { 0.01, 0.1, 1.0, 2.0 };
    test::standardStage s (c.name, rate);
    ASSERT_NE (nullptr, s.circuit);
    std::vector<std::vector<double>> reference;
    juce::String error;
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), amplitudes, hz, seconds, rate, reference, error,
                                        s.runner.getOutputName (0)))
        << error;
    const int length = (int) reference[0].size();
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        const auto y = test::playSine (s, amplitudes[k], hz, rate, length);
        const std::vector<double> kernel (y.begin(), y.end());
        const double dbfs = 20.0 * std::log10 (amplitudes[k]);
        const double ratio = test::errorToSignal (kernel, reference[k]);
        std::printf ("%s at %.0f dBFS: error/signal %.2e\n", c.name, dbfs, ratio);
        EXPECT_LE (ratio, 1e-3) << amplitudes[k];
        for (int h : { 2, 3 })
        {
            const double simulated = test::harmonicDbc (reference[k], h, hz, rate), ours = test::harmonicDbc (kernel, h, hz, rate);
            std::printf ("%s at %.0f dBFS: H%d %.1f dBc, the circuit %.1f dBc\n", c.name, dbfs, h, ours, simulated);
            if (simulated > -90.0)
            {
                EXPECT_NEAR (ours, simulated, c.harmonicBound) << "H" << h << " at amplitude " << amplitudes[k] << " " << c.why;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Phaser, PhaserOutputStage, ::testing::ValuesIn (stageCases),
                          [] (const ::testing::TestParamInfo<stageCase>& info) { return std::string (info.param.name); });
} // namespace tubeforge
