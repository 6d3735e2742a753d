/*
 * Tests the crossover circuits: low-pass bands in a chain, each taking its part out of what the
 * bands before it left, and a last output that carries the remainder, so the outputs add up to the
 * input. The parameterised fixture everyCrossover runs that rule over band count, precision, kind
 * and channel mode. The single tests cover registration, declared parameters, redesign on a
 * change, clearing in prepare, silence, non-finite input and locking. Helpers find the band
 * filters inside a circuit by trying its possible template types, so tests can read frequency, Q,
 * coefficients and history directly.
 */
#include "circuits/digital/crossover.h"
#include "circuits/digital/sfilter1st.h"
#include "tests/digital/circuitrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <limits>
#include <thread>
#include <utility>

using namespace tubeforge;
using namespace tubeforge::test;

namespace
{
// first and second share the same band settings and differ in the order of the filter kernel; v2
// is second order too but has a stored Q for each band, where the others stay at 0.5.
enum class kind { first, second, v2 };

// n counts bands while the registered names count outputs, hence n + 1: three second order bands
// are "crossover_4_2nd", and v2 with one band is "crossover_v2_2_2nd".
juce::String typeName (kind k, int n)
{
    switch (k)
    {
        case kind::first: return "crossover_" + juce::String (n + 1);
        case kind::second: return "crossover_" + juce::String (n + 1) + "_2nd";
        default: return "crossover_v2_" + juce::String (n + 1) + "_2nd";
    }
}

// These words become part of test names through caseName, so they may hold only letters, digits
// and underscores and must differ from each other.
const char* kindName (kind k)
{
    return k == kind::first ? "order1" : k == kind::second ? "order2" : "v2";
}

// Band filter k of any crossover of precision T (null when the circuit is no crossover or has no band k).
template <typename T, int ORDER, int... Ns>
genfilter<T>* findBand (II_circuit* c, int k, std::integer_sequence<int, Ns...>)
{
    // Each band count is a class of its own, so the fold at the end casts to crossoverBands for
    // every width in Ns. A cast to the wrong width gives null and is skipped; the right one has to
    // pass k < n before the array is indexed.
    genfilter<T>* found = nullptr;
    auto attempt = [&] (auto* bands, int n) {
        if (found == nullptr && bands != nullptr && k < n)
            found = &bands->bandFilters[(size_t) k];
    };
    (attempt (dynamic_cast<crossoverBands<T, Ns, ORDER>*> (c), Ns), ...);
    return found;
}

template <typename T>
genfilter<T>* band (circuitRig& rig, int k)
{
    // A crossover with more than 7 bands would not be found here. T has to match the precision the
    // rig was built with, otherwise both searches end in null.
    constexpr std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7> widths;
    auto* f = findBand<T, 1> (rig.circuit.get(), k, widths);
    return f != nullptr ? f : findBand<T, 2> (rig.circuit.get(), k, widths);
}

// Frequency, Q and history of band k, whatever the precision.
double bandFrequency (circuitRig& rig, bool dbl, int k)
{
    // dbl must be the rig's own precision and k one of its bands, since the pointer is used
    // without a check.
    return dbl ? band<double> (rig, k)->frequencyHz : band<float> (rig, k)->frequencyHz;
}
double bandQ (circuitRig& rig, bool dbl, int k)
{
    return dbl ? band<double> (rig, k)->q : band<float> (rig, k)->q;
}
bool historyIsZero (circuitRig& rig, bool dbl, int n)
{
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 2; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double v[] = {
                    dbl ? band<double> (rig, k)->inputHistory[i][ch] : band<float> (rig, k)->inputHistory[i][ch],
                    dbl ? band<double> (rig, k)->outputHistory[i][ch] : band<float> (rig, k)->outputHistory[i][ch]
                };
                // Two tests are needed: the bit comparison rejects -0, and x != 0.0 rejects a
                // double such as 1e-60 that becomes 0 when cast to float.
                for (double x : v)
                    if (! sameBits ((float) x, 0.0f) || x != 0.0)
                        return false;
            }
    return true;
}
bool historyIsFinite (circuitRig& rig, bool dbl, int n)
{
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 2; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double in = dbl ? band<double> (rig, k)->inputHistory[i][ch] : band<float> (rig, k)->inputHistory[i][ch];
                const double out = dbl ? band<double> (rig, k)->outputHistory[i][ch] : band<float> (rig, k)->outputHistory[i][ch];
                if (! std::isfinite (in) || ! std::isfinite (out))
                    return false;
            }
    return true;
}

// The texts are 200 * 1.75^k rounded to at most two decimals: k = 3 gives 1071.875, written
// "1071.88".
const char* const defaultTexts[] = { "200", "350", "612.5", "1071.88", "1875.78", "3282.62", "5744.58" };

// ---------------------------------------------------------------------------------------------------------------
// The table of every crossover: band count x precision x kind x mono/stereo.

struct splitCase
{
    int n;
    bool dbl;
    kind k;
    bool stereo;
};

// Gives names such as "v2_N3_double_stereo"; all four fields take part, which keeps every name
// unique as gtest requires.
std::string caseName (const testing::TestParamInfo<splitCase>& info)
{
    const auto& c = info.param;
    return std::string (kindName (c.k)) + "_N" + std::to_string (c.n) + (c.dbl ? "_double" : "_float")
           + (c.stereo ? "_stereo" : "_mono");
}

// 3 kinds * 7 band counts * 2 precisions * 2 channel modes = 84 cases.
std::vector<splitCase> allCases()
{
    std::vector<splitCase> cases;
    for (kind k : { kind::first, kind::second, kind::v2 })
        for (int n = 1; n <= 7; ++n)
            for (bool dbl : { false, true })
                for (bool stereo : { false, true })
                    cases.push_back ({ n, dbl, k, stereo });
    return cases;
}

// Fixture for one splitCase. step feeds a sample in the channel mode of the case, and checkSum
// then reads the outputs of that same sample, so it has to run before the next step.
class everyCrossover : public testing::TestWithParam<splitCase>
{
protected:
    // One sample; outputs 0..n of the channels processed.
    void step (circuitRig& rig, float l, float r)
    {
        rig.inputs[0] = { l, r };
        (GetParam().stereo ? rig.stereo : rig.mono)();
    }

    // Checks the split of one channel against its input.
    void checkSum (circuitRig& rig, float in, bool right, int sample)
    {
        const auto& c = GetParam();
        // rest follows the circuit's own float arithmetic, one rounded subtraction per band, while
        // sum and magnitude serve the double case.
        float rest = in;
        double sum = 0.0, magnitude = 0.0;
        for (int k = 0; k < c.n; ++k)
        {
            const auto v = rig.out (k);
            const float o = right ? v.right : v.left;
            // Subtracting a sum of the outputs instead would round differently and break the exact
            // comparison below.
            rest = rest - o;
            sum += o;
            magnitude += std::abs (o);
        }
        const auto last = rig.out (c.n);
        const float o = right ? last.right : last.left;
        if (! c.dbl)
        {
            // The last output is the input minus the other outputs, subtracted in band order, bit for bit.
            ASSERT_TRUE (sameBits (o, rest)) << "sample " << sample << (right ? " right: " : " left: ") << o
                                             << " vs " << rest;
            return;
        }
        // Double: the remainder is exact to double rounding; each output is rounded once to float.
        sum += o;
        magnitude += std::abs (o) + std::abs (in);
        // Rounding to float is off by at most 2^-24 of each value, so the errors together stay
        // below magnitude * 2^-24; the second term covers the double arithmetic. A magnitude of 2
        // allows about 1.2e-7.
        const double bound = magnitude * (std::ldexp (1.0, -24) + 16 * std::ldexp (1.0, -52));
        ASSERT_LE (std::abs (sum - in), bound) << "sample " << sample << (right ? " right" : " left");
    }
};

TEST_P (everyCrossover, outputsAddUpToTheInputAcrossChangesAndSettleOnAConstant)
{
    const auto& c = GetParam();
    circuitRig rig (typeName (c.k, c.n), c.dbl);
    ASSERT_NE (rig.circuit, nullptr);
    ASSERT_EQ (rig.circuit->getOutputPinName (c.n), "Out" + juce::String (c.n));
    // With 7 bands the pins 0 to 7 are all in use, so there is no free one to look at.
    if (c.n < 7)
    {
        ASSERT_TRUE (rig.circuit->getOutputPinName (c.n + 1).isEmpty());
    }

    juce::Random rnd (1234 + c.n);
    for (int i = 0; i < 3000; ++i)
    {
        if (i == 1000)
        {
            // Between two samples: band 0 far above the others (bands out of order) and the top band moved.
            EXPECT_EQ (rig.change ("filter_0-freq", 9000.0), 0);
            // The frequency comes as text here and must be read as a number. With one band both
            // changes go to band 0, and 150 is what remains.
            EXPECT_EQ (rig.change ("filter_" + juce::String (c.n - 1) + "-freq", "150"), 0);
            EXPECT_EQ (bandFrequency (rig, c.dbl, c.n - 1), 150.0);
        }
        if (i == 2000)
        {
            // n / 2 is below n for every n from 1 up, so the band exists: 0 for one band, 3 for
            // seven.
            const juce::String q = "filter_" + juce::String (c.n / 2) + "-q";
            EXPECT_EQ (rig.change (q, 3.5), 0);
            // The first two kinds have no Q parameter: the call still returns 0 and the band keeps
            // 0.5.
            EXPECT_EQ (bandQ (rig, c.dbl, c.n / 2), c.k == kind::v2 ? 3.5 : 0.5);
            EXPECT_EQ (rig.change ("filter_0-freq", 40.0), 0);
        }
        const float l = (rnd.nextFloat() - 0.5f) * 2.0f, r = (rnd.nextFloat() - 0.5f) * 0.01f;
        step (rig, l, r);
        checkSum (rig, l, false, i);
        if (c.stereo)
            checkSum (rig, r, true, i);
        else
            for (int k = 0; k <= c.n; ++k)
                ASSERT_TRUE (sameBits (rig.out (k).left, rig.out (k).right)) << "mono output " << k;
        // A failed ASSERT in checkSum only leaves checkSum, so the loop has to stop itself here.
        if (HasFatalFailure())
            return;
    }

    // A constant: Out0 settles on it, every other output on 0.
    rig.circuit->prepare();
    const float l = 0.5f, r = -0.25f;
    for (int i = 0; i < 48000; ++i)
        step (rig, l, r);
    const double tolerance = c.dbl ? 1e-10 : 1e-4; // the low-pass DC gain up to coefficient rounding
    for (int k = 0; k <= c.n; ++k)
    {
        const auto v = rig.out (k);
        // The first low pass lets a constant through whole, which leaves nothing for the bands
        // after it. In mono the right side repeats the left.
        EXPECT_NEAR (v.left, k == 0 ? l : 0.0f, tolerance) << "output " << k;
        EXPECT_NEAR (v.right, c.stereo ? (k == 0 ? r : 0.0f) : v.left, tolerance) << "output " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (crossover, everyCrossover, testing::ValuesIn (allCases()), caseName);

// ---------------------------------------------------------------------------------------------------------------

TEST (crossover, filterFileRegistersItsRowsInOrder)
{
    circuitRegistry r;
    registerFilterCircuits (r);
    // 10 plain filter rows come first, then 7 rows for each of the 3 crossover kinds.
    ASSERT_EQ (r.size(), 31u);
    juce::StringArray expected { "s_filter_2nd_1", "s_filter_2nd_2", "s_filter_2nd_4", "s_filter_2nd_6", "s_filter_2nd_8",
                                 "s_filter_1st_1", "s_filter_1st_2", "s_filter_1st_4", "s_filter_1st_6", "s_filter_1st_8" };
    for (kind k : { kind::first, kind::second, kind::v2 })
        for (int n = 1; n <= 7; ++n)
            expected.add (typeName (k, n));
    for (size_t i = 0; i < r.size(); ++i)
    {
        SCOPED_TRACE (r[i].name);
        EXPECT_EQ (r[i].name, expected[(int) i]);
        EXPECT_EQ (r[i].categories, juce::StringArray ({ "IIR filters", "Filters" }));
        EXPECT_EQ (r[i].version, i >= 24 ? "140903" : "140618");
        if (i >= 10)
        {
            EXPECT_EQ (r[i].searchText, r[i].name + " iir filter order crossover split");
            // The remainder restarts the count for every kind, and the smallest splitter has 2
            // outputs: row 13 gives 3 % 7 + 2 = 5, row 20 gives 10 % 7 + 2 = 5.
            const int outputCount = (int) (i - 10) % 7 + 2;
            EXPECT_EQ (r[i].description, juce::String (i < 17 ? "1st" : "2nd") + " order crossover splitter with "
                                             + juce::String (outputCount) + " outputs.");
        }
        else if (i >= 5)
        {
            EXPECT_EQ (r[i].searchText, r[i].name + " iir filter order");
        }
    }
    EXPECT_EQ (r[5].description, "One 1st order IIR filter.");
    EXPECT_EQ (r[8].description, "1st order IIR filters (6 in series).");
    EXPECT_EQ (r[13].description, "1st order crossover splitter with 5 outputs.");
    EXPECT_EQ (r[20].description, "2nd order crossover splitter with 5 outputs.");
    EXPECT_EQ (r[27].description, "2nd order crossover splitter with 5 outputs.");

    // Each name's creators build the float and the double class of the same template.
    std::unique_ptr<II_circuit> f (createCircuitFrom (r, false, "crossover_4_2nd", 1, juce::ValueTree ("c"), nullptr, nullptr));
    std::unique_ptr<II_circuit> d (createCircuitFrom (r, true, "crossover_v2_8_2nd", 1, juce::ValueTree ("c"), nullptr, nullptr));
    std::unique_ptr<II_circuit> c (createCircuitFrom (r, true, "crossover_2", 1, juce::ValueTree ("c"), nullptr, nullptr));
    EXPECT_NE ((dynamic_cast<crossover<float, 3, 2>*> (f.get())), nullptr);
    EXPECT_NE ((dynamic_cast<crossover_v2<double, 7, 2>*> (d.get())), nullptr);
    EXPECT_NE ((dynamic_cast<crossover<double, 1, 1>*> (c.get())), nullptr);
    // Names must match exactly, case included, and a crossover of 1 or 9 outputs is not
    // registered; each of these gives a null circuit.
    for (const char* missing : { "crossover_1", "crossover_9", "Crossover_2", "crossover_v2_2", "crossover_2_1st" })
        EXPECT_EQ (createCircuitFrom (r, false, missing, 1, juce::ValueTree ("c"), nullptr, nullptr), nullptr) << missing;
}

TEST (crossover, declaredParametersAndPins)
{
    for (kind k : { kind::first, kind::second, kind::v2 })
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (juce::String (kindName (k)) + (dbl ? " double" : " float"));
            circuitRig rig (typeName (k, 7), dbl);
            EXPECT_EQ (rig.circuit->getInputPinName (0), "In");
            for (int i = 1; i < 8; ++i)
                EXPECT_TRUE (rig.circuit->getInputPinName (i).isEmpty());
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ (rig.circuit->getOutputPinName (i), "Out" + juce::String (i));
            // One node per band, in band order, holding "freq" (a text) and for v2 "q" (a number).
            ASSERT_EQ (rig.tree.getNumChildren(), 7);
            for (int b = 0; b < 7; ++b)
            {
                const auto node = rig.tree.getChild (b);
                EXPECT_EQ (node["instname"].toString(), "filter_" + juce::String (b));
                const auto freq = rig.circuit->getParameter ("filter_" + juce::String (b) + "-freq");
                EXPECT_TRUE (freq.isString());
                EXPECT_EQ (freq.toString(), defaultTexts[b]);
                EXPECT_EQ (crossoverDefaultFrequency (b), defaultTexts[b]);
                const auto q = rig.circuit->getParameter ("filter_" + juce::String (b) + "-q");
                EXPECT_EQ (q.isDouble(), k == kind::v2);
                if (k == kind::v2)
                {
                    EXPECT_EQ ((double) q, 0.7);
                    EXPECT_EQ (node.getPropertyName (1).toString(), juce::String ("freq"));
                    EXPECT_EQ (node.getPropertyName (2).toString(), juce::String ("q"));
                }
                // Band filters are designed at the number the text stands for, not at 200 * 1.75^k.
                EXPECT_EQ (bandFrequency (rig, dbl, b), juce::String (defaultTexts[b]).getDoubleValue());
                EXPECT_EQ (bandQ (rig, dbl, b), k == kind::v2 ? 0.7 : 0.5);
            }
        }
    // Only the missing parameters get defaults; stored values keep their value and type.
    circuitRig a ("crossover_3", false, { { "filter_1-freq", 500 } });
    // A stored whole number stays an int in the tree, though the filter reads it as 500.0.
    EXPECT_TRUE (a.circuit->getParameter ("filter_1-freq").isInt());
    EXPECT_EQ (band<float> (a, 1)->frequencyHz, 500.0);
    EXPECT_EQ (a.circuit->getParameter ("filter_0-freq").toString(), "200");
    circuitRig b ("crossover_v2_2_2nd", true, { { "filter_0-freq", 500.0 } });
    EXPECT_TRUE (b.circuit->getParameter ("filter_0-freq").isDouble());
    EXPECT_EQ ((double) b.circuit->getParameter ("filter_0-q"), 0.7);
    // A two-output splitter has just band 0, so no default is written for band 1.
    EXPECT_TRUE (b.circuit->getParameter ("filter_1-freq").isVoid());
}

TEST (crossover, bandSettingsAndTheSecondVersionsReadings)
{
    // First and second order hold identical band filters; only the kernels differ.
    circuitRig first ("crossover_4", true), second ("crossover_4_2nd", true);
    for (int b = 0; b < 3; ++b)
    {
        const auto& f1 = *band<double> (first, b);
        const auto& f2 = *band<double> (second, b);
        EXPECT_EQ (f1.type, "lp");
        EXPECT_EQ (f1.gainDb, 0.7);
        EXPECT_EQ (f1.outputGainDb, 0.0);
        EXPECT_EQ (f1.sampleRate, 48000.0);
        EXPECT_EQ (std::memcmp (f1.coefficients, f2.coefficients, sizeof f1.coefficients), 0);
    }

    // hz and storedQ are what the band keeps after reading the parameters; designHz is the
    // frequency its coefficients are made for, which differs when the stored one is out of range.
    struct reading { juce::var freq, q; double hz, storedQ, designHz; };
    // Text counts up to where the number ends, so "350abc" is 350. The band keeps 3e6 but is
    // designed at 1e6, while 30000 is designed as it stands although it lies above half of the 48
    // kHz rate.
    const reading readings[] = {
        { 612.5, 2.0, 612.5, 2.0, 612.5 },   { "612.5", 2, 612.5, 2.0, 612.5 },
        { "", 0.0, 0.0, 0.0, 0.1 },           { "350abc", "1.5", 350.0, 1.5, 350.0 },
        { 3.0e6, 0.7, 3.0e6, 0.7, 1.0e6 },   { 30000.0, 0.7, 30000.0, 0.7, 30000.0 },
    };
    for (auto& r : readings)
    {
        SCOPED_TRACE (r.freq.toString() + " / " + r.q.toString());
        circuitRig rig ("crossover_v2_2_2nd", false, { { "filter_0-freq", r.freq }, { "filter_0-q", r.q } });
        auto& f = *band<float> (rig, 0);
        EXPECT_EQ (f.frequencyHz, r.hz);
        EXPECT_EQ (f.q, r.storedQ);
        genfilter<float> reference;
        // The expected coefficients come from a fresh genfilter given the limited values, with Q
        // raised to at least 0.01: the row with Q 0 is designed at 0.01 while f.q still reads 0.
        reference.setup (48000.0, "lp", r.designHz, 0.0, std::max (r.storedQ, 0.01), 0.0);
        EXPECT_EQ (std::memcmp (f.coefficients, reference.coefficients, sizeof f.coefficients), 0);
    }
}

TEST (crossover, parameterChangesRedesignOneBandAndKeepHistories)
{
    for (kind k : { kind::first, kind::second, kind::v2 })
    {
        SCOPED_TRACE (kindName (k));
        circuitRig rig (typeName (k, 2), false);
        auto& b0 = *band<float> (rig, 0);
        auto& b1 = *band<float> (rig, 1);
        rig.runStereo (0.5f, -0.5f);
        rig.runStereo (0.25f, 0.1f);
        // Left history of band 0 and right history of band 1; the asserts that follow make sure
        // they are not 0, since an unchanged 0 would not tell kept from cleared.
        const float y0 = b0.outputHistory[1][0], y1 = b1.outputHistory[1][1];
        ASSERT_NE (y0, 0.0f);
        ASSERT_NE (y1, 0.0f);

        const float before[8] = { b0.coefficients[0], b0.coefficients[1], b0.coefficients[2], b0.coefficients[3],
                                  b0.coefficients[4], b0.coefficients[5], b0.coefficients[6], b0.coefficients[7] };
        // Parameter names match without regard to case.
        EXPECT_EQ (rig.change ("FILTER_1-Freq", 2000.0), 0);
        EXPECT_EQ (b1.frequencyHz, 2000.0);
        EXPECT_EQ (b0.frequencyHz, 200.0);
        EXPECT_EQ (std::memcmp (before, b0.coefficients, sizeof before), 0);
        EXPECT_EQ (b0.outputHistory[1][0], y0);
        EXPECT_EQ (b1.outputHistory[1][1], y1);

        // The value already held designs nothing (a tampered coefficient survives).
        b1.coefficients[3] = 42.0f;
        // The text "2000" reads as the number already held, so nothing is designed and the 42
        // stays.
        EXPECT_EQ (rig.change ("filter_1-freq", "2000"), 0);
        EXPECT_EQ (b1.coefficients[3], 42.0f);
        EXPECT_EQ (rig.change ("filter_1-freq", 2000.5), 0);
        EXPECT_NE (b1.coefficients[3], 42.0f);

        // Names of no band of this width, the two-digit form and the meta notification change nothing.
        for (const char* ignored : { "filter_2-freq", "filter_00-freq", "filter_0-freqx", "filter_0", "<meta>", "" })
            EXPECT_EQ (rig.change (ignored, 999.0), 0) << ignored;
        // "filter_00-freq" would land on band 0 if its number were parsed loosely, and 999 would
        // show up here.
        EXPECT_EQ (b0.frequencyHz, 200.0);

        // Q: a band parameter of the second version only.
        EXPECT_EQ (rig.change ("filter_0-Q", 2.0), 0);
        EXPECT_EQ (b0.q, k == kind::v2 ? 2.0 : 0.5);
        EXPECT_EQ (b1.q, k == kind::v2 ? 0.7 : 0.5);
        EXPECT_EQ (b0.outputHistory[1][0], y0);
    }

    // A change while the band has no sample rate is stored and designs nothing.
    circuitRig unrated ("crossover_v2_3_2nd", true, {}, -1.0);
    auto& f = *band<double> (unrated, 0);
    EXPECT_EQ (unrated.change ("filter_0-freq", 700.0), 0);
    EXPECT_EQ (unrated.change ("filter_0-q", 1.2), 0);
    EXPECT_EQ (f.frequencyHz, 700.0);
    EXPECT_EQ (f.q, 1.2);
    EXPECT_EQ (f.coefficients[3], 1.0); // still the pass-through it was built with
    unrated.circuit->sampleRate = 44100.0;
    // prepare hands the new rate to the bands, which are then designed with the 700 Hz and Q 1.2
    // stored earlier.
    unrated.circuit->prepare();
    genfilter<double> reference;
    reference.setup (44100.0, "lp", 700.0, 0.0, 1.2, 0.0);
    EXPECT_EQ (std::memcmp (f.coefficients, reference.coefficients, sizeof f.coefficients), 0);
}

TEST (crossover, prepareClearsEveryHistoryAndFollowsTheRate)
{
    for (kind k : { kind::first, kind::second, kind::v2 })
    {
        SCOPED_TRACE (kindName (k));
        circuitRig rig (typeName (k, 3), true);
        for (int i = 0; i < 10; ++i)
            rig.runStereo (0.3f, -0.7f);
        // Without sound in the histories first, the zero check after prepare would prove nothing.
        ASSERT_FALSE (historyIsZero (rig, true, 3));
        // The same rate: nothing redesigned differently, every history zero.
        double coefficients[8];
        std::memcpy (coefficients, band<double> (rig, 2)->coefficients, sizeof coefficients);
        rig.circuit->prepare();
        EXPECT_TRUE (historyIsZero (rig, true, 3));
        EXPECT_EQ (std::memcmp (coefficients, band<double> (rig, 2)->coefficients, sizeof coefficients), 0);
        // A new rate reaches every band at prepare, without rebuild.
        rig.circuit->sampleRate = 96000.0;
        rig.circuit->prepare();
        genfilter<double> reference;
        reference.setup (96000.0, "lp", 612.5, 0.0, k == kind::v2 ? 0.7 : 0.5, 0.0);
        EXPECT_EQ (band<double> (rig, 2)->sampleRate, 96000.0);
        EXPECT_EQ (std::memcmp (reference.coefficients, band<double> (rig, 2)->coefficients, sizeof coefficients), 0);
    }
    // Before the module sets a rate: settings stored, nothing designed, pass-through band filters.
    circuitRig unrated ("crossover_3_2nd", false, {}, -1.0);
    EXPECT_EQ (band<float> (unrated, 1)->type, "lp");
    EXPECT_EQ (band<float> (unrated, 1)->frequencyHz, 350.0);
    EXPECT_EQ (band<float> (unrated, 1)->sampleRate, -1.0);
    // Pass-through bands hand the whole input to Out0, so the remainder for the later outputs is
    // 0.
    EXPECT_EQ (unrated.runStereo (0.5f, 0.25f, 0).left, 0.5f);
    EXPECT_EQ (unrated.out (2).left, 0.0f);
}

TEST (crossover, impulseIntoClearedHistory)
{
    const float a = 0.8f;
    circuitRig first ("crossover_4", false), second ("crossover_4_2nd", false);
    first.runMono (a);
    second.runMono (a);
    float rest1 = a, rest2 = a;
    for (int b = 0; b < 3; ++b)
    {
        // With cleared history the first output is just the input times one coefficient: index 1
        // in the first order kernel, index 3 in the second order one.
        const float g = band<float> (first, b)->coefficients[1];
        const float b0 = band<float> (second, b)->coefficients[3];
        EXPECT_EQ (first.out (b).left, g * rest1) << b;
        EXPECT_EQ (second.out (b).left, b0 * rest2) << b;
        // Each band works on what the earlier ones left. If band 0 took 0.08 of the 0.8, band 1
        // would receive 0.72.
        rest1 -= first.out (b).left;
        rest2 -= second.out (b).left;
    }
    EXPECT_EQ (first.out (3).left, rest1);
    EXPECT_EQ (second.out (3).left, rest2);
}

TEST (crossover, decayIntoSilenceEndsInExactZeros)
{
    for (kind k : { kind::first, kind::second, kind::v2 })
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (juce::String (kindName (k)) + (dbl ? " double" : " float"));
            circuitRig rig (typeName (k, 7), dbl);
            juce::Random rnd (5);
            for (int i = 0; i < 500; ++i)
                rig.runStereo (rnd.nextFloat() - 0.5f, rnd.nextFloat() - 0.5f);
            int silentAfter = -1;
            // Runs up to about 8.3 seconds of silence and stops at the first sample where all
            // histories are exactly zero; -1 afterwards means they never got there.
            for (int i = 0; i < 400000 && silentAfter < 0; ++i)
            {
                rig.runStereo (0.0f, 0.0f);
                if (historyIsZero (rig, dbl, 7))
                    silentAfter = i;
            }
            ASSERT_GE (silentAfter, 0);
            for (int o = 0; o < 8; ++o)
                EXPECT_TRUE (sameBits (rig.out (o).left, 0.0f) && sameBits (rig.out (o).right, 0.0f)) << o;
        }
}

TEST (crossover, nonFiniteInputLeavesTheHistory)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (kind k : { kind::first, kind::second, kind::v2 })
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (juce::String (kindName (k)) + (dbl ? " double" : " float"));
            circuitRig rig (typeName (k, 3), dbl), clean (typeName (k, 3), dbl);
            rig.runStereo (nan, inf);
            rig.runStereo (-inf, 1.0e38f);
            // Each band keeps two past inputs, so two zero samples push the bad ones out; what is
            // left in the histories then has to be finite.
            for (int i = 0; i < 2; ++i)
                rig.runStereo (0.0f, 0.0f);
            EXPECT_TRUE (historyIsFinite (rig, dbl, 3));
            // Filtering goes on: after the poisoned samples the splitter runs like a clean one.
            juce::Random rnd (9);
            for (int i = 0; i < 2000; ++i)
            {
                const float x = rnd.nextFloat() - 0.5f;
                rig.runStereo (x, x);
                clean.runStereo (x, x);
            }
            for (int o = 0; o < 4; ++o)
            {
                EXPECT_TRUE (std::isfinite (rig.out (o).left) && std::isfinite (rig.out (o).right)) << o;
                // Only the left side is held against clean. The right side was fed infinity and
                // 1e38 and is just required to be finite.
                EXPECT_NEAR (rig.out (o).left, clean.out (o).left, 1e-6) << o;
            }
        }
}

TEST (crossover, passesNoMetaNotificationOn)
{
    // Stands behind the crossover in the chain and records every parameter name that reaches it.
    struct listener : standard_digital<float>
    {
        listener() : standard_digital<float> ("listener", 2, juce::ValueTree ("l"), nullptr, nullptr)
        {
            inputs[0].name = "In";
        }
        int parameterChanged (const juce::String& name, const juce::var&) override
        {
            heard.add (name);
            return 0;
        }
        void prepare() override {}
        juce::StringArray heard;
    };
    for (const char* type : { "crossover_3", "crossover_3_2nd", "crossover_v2_3_2nd" })
    {
        circuitRig rig (type, false);
        listener behind;
        rig.circuit->setPinNode ("Out1", "n1");
        behind.setPinNode ("In", "n1");
        behind.connectNode (rig.circuit->getOutputPin (1), "n1");
        // Proves the connection first; an empty list from an unconnected circuit would mean
        // nothing.
        ASSERT_EQ (behind.inputs[0].source, rig.circuit->getOutputPin (1));
        EXPECT_EQ (rig.circuit->parameterChanged ("<meta>", "outz"), 0);
        EXPECT_TRUE (behind.heard.isEmpty()) << type;
    }
}

TEST (crossover, offlineImpulseSplitsIntoBandsThatAddUpToIt)
{
    offlineRunner runner (digitalRegistry(), "crossover_4_2nd", false, 48000.0);
    ASSERT_TRUE (runner.isValid());
    ASSERT_EQ (runner.getNumOutputs(), 4);
    runner.prepare();
    std::vector<float> impulse (4096, 0.0f);
    impulse[0] = 1.0f;
    std::vector<std::vector<float>> left, right;
    runner.process (impulse.data(), impulse.data(), (int) impulse.size(), left, right);
    for (size_t i = 0; i < impulse.size(); ++i)
    {
        // Same subtraction order as in the circuit, which the bit comparison depends on.
        const float rest = impulse[i] - left[0][i] - left[1][i] - left[2][i];
        ASSERT_TRUE (sameBits (left[3][i], rest)) << i;
        ASSERT_TRUE (sameBits (right[3][i], left[3][i])) << i;
    }
    // Every band carries something: the split is not degenerate.
    for (int o = 0; o < 4; ++o)
    {
        double energy = 0;
        for (float v : left[(size_t) o])
            energy += (double) v * v;
        EXPECT_GT (energy, 1e-4) << o;
    }
}

TEST (crossover, parameterChangesWaitForTheCircuitLock)
{
    // The audio thread holds the circuit lock (the engine's chain lock) for a whole block: a change must wait.
    for (const char* type : { "crossover_3", "crossover_3_2nd", "crossover_v2_3_2nd", "s_filter_1st_2" })
    {
        circuitRig rig (type, false);
        juce::CriticalSection chainLock;
        // The circuit gets a lock owned by the test, so the test can hold it as the audio thread
        // would.
        dynamic_cast<jcCircuitCommon&> (*rig.circuit).circuitLock = &chainLock;
        // s_filter circuits number their bands with two digits, crossovers with one.
        const juce::String name = juce::String (type).startsWith ("s_") ? "filter_01-freq" : "filter_1-freq";
        std::atomic<bool> done { false };
        chainLock.enter();
        // The change has to come from another thread: juce::CriticalSection is re-entrant, so the
        // thread that holds it would not be stopped.
        std::thread setter ([&] {
            rig.circuit->parameterChanged (name, 777.0);
            done = true;
        });
        // Gives the setter time to reach the lock; a change that did not wait would normally be
        // done within these 50 ms.
        juce::Thread::sleep (50);
        EXPECT_FALSE (done.load()) << type;
        // The lock must be released before join, as the setter can't finish while it is held and
        // join would wait for ever.
        chainLock.exit();
        setter.join();
        EXPECT_TRUE (done.load()) << type;
    }
}
} // namespace
