// The standard tube stages 01 to 08 as the kernels run them, against the simulator on each stage's own full deck
// (the large-signal tube model, every capacitor, the module input's 25 kohm as source): sines from -40 to +6 dBFS
// against one transient analysis per stage and frequency, and small-signal gains against the AC analysis at the
// common sample rates.

#include "tests/models/standardstage.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Standard stage `number` at a rate; each run starts the kernels from rest.
struct standardStage : test::standardStage
{
    standardStage (int number, double sampleRate)
        : test::standardStage (juce::String::formatted ("tubecircuit_standard_%02d", number), sampleRate)
    {
    }

    std::vector<double> run (const std::vector<float>& x)
    {
        runner.prepare();
        const auto y = test::standardStage::run (x);
        return { y.begin(), y.end() };
    }
};

double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

// Magnitude of harmonic h of `hz` over the last `window` samples of y (whole periods).
double harmonic (const std::vector<double>& y, double hz, int h, int window, double rate)
{
    std::complex<double> s;
    const size_t start = y.size() - (size_t) window;
    for (int i = 0; i < window; ++i)
        s += y[start + (size_t) i] * std::polar (1.0, -2.0 * pi * hz * h * i / rate);
    return 2.0 * std::abs (s) / window;
}

// The last `window` samples of y without their mean.
std::vector<double> tail (const std::vector<double>& y, int window)
{
    std::vector<double> t (y.end() - window, y.end());
    double mean = 0.0;
    for (double v : t)
        mean += v / window;
    for (double& v : t)
        v -= mean;
    return t;
}

// A standard stage and a frequency: the sine's (transient cases) or the sample rate (response cases).
struct stageCase
{
    int stage;
    double hz;
};

void PrintTo (const stageCase& c, std::ostream* out) { *out << "stage " << c.stage << " at " << c.hz << " Hz"; }

std::string caseName (const ::testing::TestParamInfo<stageCase>& info)
{
    return "Stage" + std::to_string (info.param.stage) + "At" + std::to_string ((int) info.param.hz) + "Hz";
}

// Every standard stage at each frequency.
std::vector<stageCase> stageCases (std::initializer_list<double> frequencies)
{
    std::vector<stageCase> cases;
    for (int stage = 1; stage <= 8; ++stage)
        for (double hz : frequencies)
            cases.push_back ({ stage, hz });
    return cases;
}

class standardStageTransient : public ::testing::TestWithParam<stageCase>
{
};

class standardStageResponse : public ::testing::TestWithParam<stageCase>
{
};
} // namespace

// Error-to-signal at or below 1e-3 at every level; the second and third harmonics within 2 dB of the simulator's
// wherever those are above -90 dBc.
TEST_P (standardStageTransient, SinesFollowTheSimulatorsTransient)
{
    const auto param = GetParam();
    const double rate = 48000.0, seconds = 0.1;
    const std::vector<double> levels { -40.0, -30.0, -20.0, -10.0, 0.0, 6.0 };
    std::vector<double> amplitudes;
    for (double l : levels)
        amplitudes.push_back (std::pow (10.0, l / 20.0));
    standardStage s (param.stage, rate);
    ASSERT_NE (nullptr, s.circuit);
    std::vector<std::vector<double>> reference;
    juce::String error;
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), amplitudes, param.hz, seconds, rate, reference, error)) << error;

    const int length = (int) reference[0].size();
    const int window = (int) std::lround (0.02 * rate);  // whole periods of both frequencies
    for (size_t k = 0; k < levels.size(); ++k)
    {
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = (float) (amplitudes[k] * std::sin (2.0 * pi * param.hz * i / rate));
        const auto kernel = tail (s.run (x), window);
        const auto simulated = tail (reference[k], window);
        double errorEnergy = 0.0, signalEnergy = 0.0;
        for (int i = 0; i < window; ++i)
        {
            errorEnergy += (kernel[(size_t) i] - simulated[(size_t) i]) * (kernel[(size_t) i] - simulated[(size_t) i]);
            signalEnergy += simulated[(size_t) i] * simulated[(size_t) i];
        }
        const double ratio = errorEnergy / signalEnergy;
        double hk[4], hs[4];
        for (int h = 1; h <= 3; ++h)
        {
            hk[h] = harmonic (kernel, param.hz, h, window, rate);
            hs[h] = harmonic (simulated, param.hz, h, window, rate);
        }
        const double h2k = db (hk[2] / hk[1]), h2s = db (hs[2] / hs[1]);
        const double h3k = db (hk[3] / hk[1]), h3s = db (hs[3] / hs[1]);
        std::printf ("stage %02d %5.0f Hz %+5.0f dBFS: error/signal %.2e  H2 %7.2f / %7.2f dBc  H3 %7.2f / %7.2f dBc"
                     " (kernel / simulator)\n",
                     param.stage, param.hz, levels[k], ratio, h2k, h2s, h3k, h3s);
        EXPECT_LE (ratio, 1e-3) << levels[k] << " dBFS";
        if (h2s > -90.0)
        {
            EXPECT_NEAR (h2s, h2k, 2.0) << "H2 at " << levels[k] << " dBFS";
        }
        if (h3s > -90.0)
        {
            EXPECT_NEAR (h3s, h3k, 2.0) << "H3 at " << levels[k] << " dBFS";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (StandardTubeStages, standardStageTransient, ::testing::ValuesIn (stageCases ({ 100.0, 1000.0 })), caseName);

// The transfer sweep of a stage whose AC netlist bypasses the cathode resistor holds the cathode through the
// capacitor's reactance at 500 Hz, charged to the operating point (so the bias stays where it is); a stage without
// the capacitor keeps its plain deck.
TEST (StandardTubeStages, BypassedCathodesAreHeldInTheTransferSweep)
{
    struct row
    {
        int stage;
        double farads;  // the bypass capacitor C21, 0 for none
    };
    for (const auto& r : { row { 1, 6.8e-7 }, row { 5, 2.2e-5 }, row { 3, 0.0 }, row { 7, 0.0 } })
    {
        standardStage s (r.stage, 48000.0);
        ASSERT_NE (nullptr, s.circuit);
        const auto& deck = s.circuit->modelA.dcSweepDeck.lines;
        juce::StringArray resistor, source;
        for (const auto& l : deck)
        {
            if (l.startsWith ("Rhold_R3 "))
                resistor = juce::StringArray::fromTokens (l, " ", "");
            if (l.startsWith ("Ihold_R3 "))
                source = juce::StringArray::fromTokens (l, " ", "");
        }
        if (r.farads == 0.0)
        {
            EXPECT_TRUE (resistor.isEmpty() && source.isEmpty()) << r.stage;
            continue;
        }
        ASSERT_EQ (4, resistor.size()) << deck.joinIntoString ("\n");
        ASSERT_EQ (4, source.size()) << deck.joinIntoString ("\n");
        const double reactance = 1.0 / (2.0 * pi * 500.0 * r.farads);
        EXPECT_NEAR (reactance, resistor[3].getDoubleValue(), reactance * 1e-5) << r.stage;
        EXPECT_EQ (juce::String ("cathode 0"), resistor[1] + " " + resistor[2]);
        EXPECT_EQ (juce::String ("0 cathode"), source[1] + " " + source[2]);  // current into the cathode
        const auto* cathode = findNamedValue (&s.circuit->modelA.operatingPointResults, "Vcathode");
        ASSERT_NE (nullptr, cathode);
        EXPECT_NEAR (cathode->value / reactance, source[3].getDoubleValue(), 1e-5 * cathode->value / reactance);
        // The held deck's own operating point (the sweep source at the bias) keeps the cathode's voltage.
        named_value_list op;
        ASSERT_EQ (0, spiceOperatingPoint (deck, op)) << spiceLastError().message;
        const auto* held = findNamedValue (&op, "Vcathode");
        ASSERT_NE (nullptr, held);
        EXPECT_NEAR (cathode->value, held->value, 1e-4) << r.stage;
    }
}

// Within 0.1 dB of the AC analysis up to 10 kHz and within 0.5 dB up to 20 kHz.
TEST_P (standardStageResponse, SmallSignalGainFollowsTheAcAnalysis)
{
    const auto param = GetParam();
    const double rate = param.hz;
    standardStage s (param.stage, rate);
    ASSERT_NE (nullptr, s.circuit);
    const std::vector<double> frequencies { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 8000.0, 10000.0,
                                            15000.0, 20000.0 };
    std::vector<std::complex<double>> reference;
    ASSERT_EQ (0, spiceAcGains (s.fullDeck(), frequencies, "InA", "OutA", reference)) << spiceLastError().message;
    ASSERT_EQ (frequencies.size(), reference.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const double expected = db (std::abs (reference[i]));
        const double measured = s.runner.measure (frequencies[i], 1e-3).gainDb;
        std::printf ("stage %02d at %.0f Hz, %5.0f Hz: kernel %.3f dB, simulator %.3f dB, error %+.3f dB\n", param.stage,
                     rate, frequencies[i], measured, expected, measured - expected);
        EXPECT_NEAR (expected, measured, frequencies[i] <= 10000.0 ? 0.1 : 0.5) << frequencies[i] << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (StandardTubeStages, standardStageResponse, ::testing::ValuesIn (stageCases ({ 44100.0, 48000.0 })),
                          caseName);
} // namespace tubeforge
