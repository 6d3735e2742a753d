// Absurd input on one class of every kind the netlist engine runs: +40 and +600 dBFS, infinities, NaN and denormal
// levels. Every output stays finite and within a kilovolt (above every supply of the library; a network without a
// supply within ten times its input), in both precisions, and after a non-finite or denormal input the class plays
// a moderate tone at the level a fresh instance plays it.

#include "tests/models/analysedrunner.h"
#include "circuits/registry/registerall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
// Above every supply voltage a class of the library runs at, far below what an unbounded path reaches.
constexpr double outputBound = 1000.0;

struct kindClass
{
    const char* kind;
    const char* name;
    // A network with no supply of its own to hold its output (a passive or switched network, an all-pass chain):
    // its output is bounded by its input's peak times ten rather than by the kilovolt.
    bool followsInput = false;
    test::settingList settings = {};
};

// One class per kind (the tube tremolo and the supplies have code of their own and are left to their own tests).
const kindClass kindClasses[] = {
    { "Linear", "vesper_input_network", true },
    { "TubeStage", "jcm_d" },
    { "LongTailedPair", "tubecircuit_standard_13" },
    { "TwoBranchSum", "tubecircuit_standard_21" },
    { "SoftClip", "ts_clipping" },
    { "Diode", "jcm_c" },
    { "OpAmp", "vesper_expander_buffer" },
    { "CathodeFollower", "amp_8808_v3b" },
    { "PlainGainFollower", "amp_kelmar_m36_driver_2" },
    // Input A switched off (its paths silenced) and driven all the same.
    { "SwitchedOffInput", "amp_kelmar_m36_v2", false, { { "SWITCH_CHANNEL_IS_DRIVE", "0" } } },
    { "PowerStage", "standard_powerstage_u80" },
    { "DiodeSwitch", "diodenoisegate_a", true },
    { "AllPassSweep", "phaseshift", true },
    { "TransistorStage", "p90output_b" },
};

struct absurdInput
{
    const char* name;
    // The input's sample i.
    float (*sample) (int i);
    // A finite loud input charges the coupling capacitors for seconds: the level afterwards is compared only after
    // the others.
    bool finiteAndLoud;
};

constexpr float infinity = std::numeric_limits<float>::infinity();

float sineAt (double amplitude, int i)
{
    return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
}

const absurdInput absurdInputs[] = {
    { "Plus40Dbfs", [] (int i) { return sineAt (100.0, i); }, true },
    { "Plus600Dbfs", [] (int i) { return sineAt (1e30, i); }, true },
    { "Infinities", [] (int i) { return i % 7 == 3 ? infinity : sineAt (0.1, i); }, false },
    { "NegativeInfinities", [] (int i) { return i % 5 == 1 ? -infinity : sineAt (0.1, i); }, false },
    { "NotANumber", [] (int i) { return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : sineAt (0.1, i); }, false },
    { "Denormals", [] (int i) { return sineAt (1e-40, i); }, false },
};

struct absurdCase
{
    kindClass circuit;
    absurdInput input;
    std::string label;
};

std::vector<absurdCase> absurdCases()
{
    std::vector<absurdCase> cases;
    for (const auto& c : kindClasses)
        for (const auto& in : absurdInputs)
            cases.push_back ({ c, in, std::string (c.kind) + "With" + in.name });
    return cases;
}

std::ostream& operator<< (std::ostream& s, const absurdCase& c) { return s << c.label; }

class AbsurdInput : public ::testing::TestWithParam<absurdCase>
{
};

// The RMS of every output over the last half of a 0.2 s tone at -20 dBFS.
std::vector<double> toneLevels (offlineRunner& runner)
{
    const int length = (int) (0.2 * rate);
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = sineAt (0.1, i);
    std::vector<std::vector<float>> l, r;
    runner.process (x.data(), x.data(), length, l, r);
    std::vector<double> levels;
    for (const auto& out : l)
    {
        double sum = 0.0, mean = 0.0;
        for (int i = length / 2; i < length; ++i)
            mean += out[(size_t) i] / (length / 2);
        for (int i = length / 2; i < length; ++i)
            sum += (out[(size_t) i] - mean) * (out[(size_t) i] - mean);
        levels.push_back (std::sqrt (sum / (length / 2)));
    }
    return levels;
}
} // namespace

TEST_P (AbsurdInput, OutputsStayFiniteAndBoundedAndTheClassPlaysOn)
{
    const auto& c = GetParam();
    registerAllCircuits();
    for (bool doublePrecision : { true, false })
    {
        const char* precision = doublePrecision ? "double" : "float";
        test::analysedRunner hit (getCircuitRegistry(), c.circuit.name, c.circuit.settings, doublePrecision, rate);
        test::analysedRunner fresh (getCircuitRegistry(), c.circuit.name, c.circuit.settings, doublePrecision, rate);
        ASSERT_TRUE (fresh.runner.isValid() && hit.runner.isValid()) << c.circuit.name;

        const int length = 4800;
        std::vector<float> x ((size_t) length);
        float inputPeak = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            x[(size_t) i] = c.input.sample (i);
            if (std::isfinite (x[(size_t) i]))
                inputPeak = std::max (inputPeak, std::abs (x[(size_t) i]));
        }
        const double bound = c.circuit.followsInput ? std::max (outputBound, 10.0 * inputPeak) : outputBound;
        std::vector<std::vector<float>> l, r;
        hit.runner.process (x.data(), x.data(), length, l, r);
        // The fresh instance runs as long on silence (a modulated class keeps its oscillator in step).
        {
            std::vector<float> silence ((size_t) length, 0.0f);
            std::vector<std::vector<float>> ls, rs;
            fresh.runner.process (silence.data(), silence.data(), length, ls, rs);
        }
        float peak = 0.0f;
        for (const auto& out : l)
            for (float v : out)
                peak = std::max (peak, std::abs (v));
        std::printf ("%s (%s): peak %g\n", c.label.c_str(), precision, (double) peak);
        for (size_t k = 0; k < l.size(); ++k)
            for (int i = 0; i < length; ++i)
            {
                const float v = l[k][(size_t) i];
                ASSERT_TRUE (std::isfinite (v)) << precision << " output " << k << " sample " << i;
                ASSERT_LT (std::abs (v), bound) << precision << " output " << k << " sample " << i;
            }

        // Afterwards: the tone plays at a fresh instance's level (within 1 dB), on every output that carries it.
        if (c.input.finiteAndLoud)
            continue;
        const auto expected = toneLevels (fresh.runner);
        const auto after = toneLevels (hit.runner);
        ASSERT_EQ (expected.size(), after.size());
        for (size_t k = 0; k < expected.size(); ++k)
        {
            ASSERT_TRUE (std::isfinite (after[k])) << precision << " output " << k;
            if (expected[k] > 1e-6)
                EXPECT_NEAR (20.0 * std::log10 (expected[k]), 20.0 * std::log10 (std::max (after[k], 1e-30)), 1.0)
                    << precision << " output " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (OneClassPerKind, AbsurdInput, ::testing::ValuesIn (absurdCases()),
                          [] (const ::testing::TestParamInfo<absurdCase>& info) { return info.param.label; });
} // namespace tubeforge
