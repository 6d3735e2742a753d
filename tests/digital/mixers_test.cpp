/*
 * Tests the summing circuits sample by sample through a rig, and the offline runner with whole
 * circuits from the digital registry. A rig builds a circuit from its type name, a flag that
 * selects double precision and optional weights; a test then sets the inputs, runs one stereo or
 * mono step and reads the output. Weights reach a mixer by parameterChanged at once, or from the
 * tree at prepare. The runner takes its parameters as text and reports refused ones through an
 * error string.
 */
#include "tests/digital/circuitrig.h"

#include "tools/cli/offlinerunner.h"

#include <gtest/gtest.h>

using namespace tubeforge;
using namespace tubeforge::test;

TEST (mixers, registrationOrderAndTexts)
{
    circuitRegistry r;
    registerSummationCircuits (r);
    // Seven sizes, 2 to 8, in two families make 14. The plain mixers take indices 0 to 6, hence n
    // - 2, and the dB mixers 7 to 13, hence n + 5.
    ASSERT_EQ (r.size(), 14u);
    for (int n = 2; n <= 8; ++n)
    {
        EXPECT_EQ (r[(size_t) n - 2].name, "summation_" + juce::String (n));
        EXPECT_EQ (r[(size_t) n + 5].name, "summation_db_" + juce::String (n));
        EXPECT_EQ (r[(size_t) n + 5].description, "A " + juce::String (n) + " merging input. Input coefficients are dB units.");
    }
    EXPECT_EQ (r[3].searchText, "summation_5 sum add weight merge");
    EXPECT_EQ (r[3].categories, juce::StringArray ("Misc"));
    EXPECT_EQ (r[6].description, "A 8 merging input. Input coefficients are multipliers.");
}

TEST (mixers, declaredWeightsAndPins)
{
    circuitRig m ("summation_3", false), d ("summation_db_4", true);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (m.circuit->getInputPinName (k), "In" + juce::String (k));
        EXPECT_TRUE (m.circuit->getParameter ("weight" + juce::String (k)).isDouble());
    }
    // Pins and weights count from 0, so index 3 is one past the end of a three-input mixer: it
    // yields an empty name and a void value, not an error.
    EXPECT_TRUE (m.circuit->getInputPinName (3).isEmpty());
    EXPECT_TRUE (m.circuit->getParameter ("weight3").isVoid());
    EXPECT_EQ ((double) d.circuit->getParameter ("weightdb3"), 0.0);
    EXPECT_EQ (d.circuit->getOutputPinName (0), "Out");
}

TEST (mixers, sums)
{
    struct mixCase
    {
        const char* type;
        bool dbl;
        parameterList weights;
        std::vector<float> inputs;
        float expected;
    };
    // Near 1e8 neighbouring floats are 8 apart, so the added 1 is lost and the float sum is 0,
    // while double keeps it. The dB gains follow roughly 2^(dB / 6) and not 10^(dB / 20): 20 dB
    // gives 10.0798 instead of 10, and 6 dB gives 2.0000272 instead of 1.9953. The lowest float
    // value used as dB must give a gain of exactly silence, not a NaN.
    const mixCase cases[] = {
        { "summation_3", false, {}, { 0.5f, 0.5f, 0.5f }, 1.5f },
        { "summation_3", true, { { "weight1", -1.0 } }, { 0.5f, 0.25f, 0.0f }, 0.25f },
        { "summation_3", false, { { "weight0", 0.0 } }, { 0.5f, 0.25f, 0.0f }, 0.25f },
        { "summation_3", false, {}, { 1e8f, 1.0f, -1e8f }, 0.0f },
        { "summation_3", true, {}, { 1e8f, 1.0f, -1e8f }, 1.0f },
        { "summation_2", false, {}, { 0.5f }, 0.5f },  // an unconnected input adds nothing
        { "summation_db_2", false, { { "weightdb1", 6.0 } }, { 0.0f, 1.0f }, 2.0000272f },
        { "summation_db_2", true, { { "weightdb1", -6.0 } }, { 0.0f, 1.0f }, 0.49999318f },
        { "summation_db_2", true, { { "weightdb1", 20.0 } }, { 0.0f, 1.0f }, 10.079826f },
        { "summation_db_2", false, { { "weightdb0", -3.4028234663852886e38 } }, { 1.0f, 0.0f }, 0.0f },
        { "summation_db_8", true, { { "weightdb0", -12.0 } }, { 1.0f }, 0.24999318f },
    };
    for (auto& c : cases)
    {
        circuitRig rig (c.type, c.dbl, c.weights);
        // The right channel is the negated left one, so swapped or mixed channels show up as a
        // wrong sign.
        for (size_t k = 0; k < c.inputs.size(); ++k)
            rig.inputs[k] = { c.inputs[k], -c.inputs[k] };
        rig.stereo();
        EXPECT_NEAR (rig.out().left, c.expected, 1e-6) << c.type;
        EXPECT_NEAR (rig.out().right, -c.expected, 1e-6) << c.type;
        // A mono step must ignore the right inputs and copy the left result to both sides; 77
        // would spoil the sum if it were read.
        for (size_t k = 0; k < c.inputs.size(); ++k)
            rig.inputs[k].right = 77.0f;
        rig.mono();
        EXPECT_NEAR (rig.out().left, c.expected, 1e-6) << c.type;
        EXPECT_EQ (rig.out().left, rig.out().right);
    }
}

TEST (mixers, weightPrecisionAndChanges)
{
    circuitRig f ("summation_8", false, { { "weight0", 0.1 } }), d ("summation_8", true, { { "weight0", 0.1 } });
    // The parameter is a double. Comparing with 0.1f and 0.1 proves that each mixer keeps its own
    // precision, since a double weight that passed through float would differ from 0.1.
    EXPECT_EQ ((dynamic_cast<weightedMixer<float, 8>&> (*f.circuit).m_weights[0]), 0.1f);
    EXPECT_EQ ((dynamic_cast<weightedMixer<double, 8>&> (*d.circuit).m_weights[0]), 0.1);

    auto& w = dynamic_cast<weightedMixer<float, 8>&> (*f.circuit).m_weights;
    // An index past the last input, a number with extra digits and an unrelated name must all
    // leave the weights alone. The return value is 0 here as well as for a match, so only the
    // weights tell the two apart.
    for (const char* ignored : { "weight8", "weight00", "<meta>" })
    {
        EXPECT_EQ (f.circuit->parameterChanged (ignored, 5.0), 0);
        EXPECT_EQ (w[0], 0.1f);
    }
    // Names match regardless of case.
    EXPECT_EQ (f.circuit->parameterChanged ("WEIGHT0", 2.0), 0);
    EXPECT_EQ (w[0], 2.0f);
    f.circuit->parameterChanged ("Weight7", -1.0);
    EXPECT_EQ (w[7], -1.0f);

    circuitRig db ("summation_db_2", false);
    auto& wd = dynamic_cast<weightedMixer<float, 2>&> (*db.circuit).m_weights;
    EXPECT_EQ (db.circuit->parameterChanged ("WEIGHTDB1", 0.0), 0);
    EXPECT_EQ (wd[1], 1.0f);
    // The dB mixer also ignores weight0, which is a name of the plain family.
    for (const char* ignored : { "weightdb2", "weightdb00", "weight0" })
    {
        db.circuit->parameterChanged (ignored, 6.0);
        EXPECT_EQ (wd[0], 1.0f) << ignored;
    }
    // A weight missing from the tree reads as 0 at the next prepare.
    db.tree.removeProperty ("weightdb0", nullptr);
    f.tree.removeProperty ("weight0", nullptr);
    // The weight was 2.0 before its property was removed, so a 0 here shows that the old value is
    // not kept.
    f.circuit->prepare();
    EXPECT_EQ (w[0], 0.0f);
}

TEST (offlineRunner, responseAndOutputs)
{
    offlineRunner lp (digitalRegistry(), "s_filter_2nd_1", false, 48000.0);
    ASSERT_TRUE (lp.isValid());
    juce::String error;
    ASSERT_TRUE (lp.setParameter ("filter_00-cType", "lp", error));
    ASSERT_TRUE (lp.setParameter ("filter_00-q", "0.5", error));
    // A second-order low-pass has a gain equal to q at its corner, and 20 log10(0.5) is -6.02 dB,
    // with a phase of -90 degrees. The test never sets the frequency, so the default has to put
    // the corner at 1000 Hz.
    const auto r = lp.measure (1000.0, 0.1);
    EXPECT_NEAR (r.gainDb, -6.02, 0.01);
    EXPECT_NEAR (r.phaseDegrees, -90.0, 0.1);
    const auto low = lp.measure (20.0, 0.1);
    EXPECT_NEAR (low.gainDb, 0.0, 0.01);

    EXPECT_FALSE (lp.setParameter ("filter_00-freq", "loud", error));
    EXPECT_EQ (error, "\"filter_00-freq\" takes a number, not \"loud\"");
    // ENABLE holds an integer, so a fraction is refused and the stored value keeps its type.
    EXPECT_FALSE (lp.setParameter ("ENABLE", "1.5", error));
    EXPECT_TRUE (lp.getCircuit().getParameter ("ENABLE").isInt());

    offlineRunner split (digitalRegistry(), "splitter", true, 44100.0);
    ASSERT_TRUE (split.setParameter ("iSelect", "1", error));
    split.prepare();
    ASSERT_EQ (split.getNumOutputs(), 2);
    EXPECT_EQ (split.getOutputName (1), "OutB");
    const float in[] = { 0.5f, -0.25f, 1.0f };
    const float right[] = { 0.1f, 0.2f, 0.3f };
    std::vector<std::vector<float>> l, rr;
    // Results are indexed by output pin first, then by sample. With iSelect at 1 the left input
    // appears on output 1 and the right input on output 0, both unchanged.
    split.process (in, right, 3, l, rr);
    EXPECT_EQ (l[1], std::vector<float> (in, in + 3));
    EXPECT_EQ (rr[0], std::vector<float> (right, right + 3));

    offlineRunner sine (digitalRegistry(), "sine_generator", false, 48000.0);
    sine.prepare();
    std::vector<float> silence (10, 0.0f);
    sine.process (silence.data(), silence.data(), 10, l, rr);
    // Silent input with a non-zero output shows that the circuit makes its own signal. Sample 5 is
    // read because a sine may start at zero.
    EXPECT_NE (l[0][5], 0.0f);

    // An unknown type gives an invalid runner and does not throw, so callers have to check
    // isValid.
    EXPECT_FALSE (offlineRunner (digitalRegistry(), "no_such_circuit", false, 48000.0).isValid());
}
