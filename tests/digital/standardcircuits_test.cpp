/*
 * Creates the standard circuits by type name and checks the parameters they declare and the
 * samples they put out. The first tests work on a registry and a bare ValueTree, into which a
 * circuit writes its defaults as it is created. The later ones build a circuitRig from a type
 * name, a float or double choice and stored parameters, fill its inputs, run one sample and read
 * out(); runMono() and runStereo() do the last steps in one call. Later parameter changes go
 * through change(), or through storeParameter() followed by a notification. A few tests cast to
 * the float class to look at internal state.
 */
#include "tests/digital/circuitrig.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tubeforge;
using namespace tubeforge::test;

namespace
{
// The value is a juce::var so that an expected default keeps its kind: { "iSelect", 0 } holds an
// int, { "fVPP", 9.0 } a double.
struct declaredParameter
{
    const char* name;
    juce::var value;
};

// The properties of a tree in order, as name/value pairs.
std::vector<std::pair<juce::String, juce::var>> propertiesOf (const juce::ValueTree& t)
{
    std::vector<std::pair<juce::String, juce::var>> list;
    // A ValueTree keeps properties in the order they were first set, so on a tree that started
    // empty the index order is the order of declaration.
    for (int i = 0; i < t.getNumProperties(); ++i)
        list.emplace_back (t.getPropertyName (i).toString(), t.getProperty (t.getPropertyName (i)));
    return list;
}

// The kinds are compared as well because a var holding the int 10 equals one holding the double
// 10.0. The table below needs the difference: fHpHz is the int 10 in j_compensator and the double
// 10.0 in solidstate_poweramp.
bool sameKindAndValue (const juce::var& a, const juce::var& b)
{
    return a.isInt() == b.isInt() && a.isDouble() == b.isDouble() && a == b;
}
} // namespace

// The order counts, not just the set of names: the checks at the end address circuits by position,
// 11 being switch_4, 12 test_5, 19 solidstate_poweramp and 20 ir_denoiser. A circuit registered in
// the middle shifts those after it.
TEST (standardCircuits, registrationOrderAndTexts)
{
    const char* expected[] = { "splitter", "section_preamp", "section_tonestack", "section_poweramp", "simplegain",
                               "switchablegain", "simplegainDb", "switchablegainDb", "splittermerger", "switch_2",
                               "switch_3", "switch_4", "test_5", "sine_generator", "atan_compensator",
                               "log_compensator", "vpp_compensator", "pickup_compensator", "j_compensator",
                               "solidstate_poweramp", "ir_denoiser" };
    circuitRegistry r;
    registerStandardCircuits (r);
    // Must stop the test on a mismatch, since the loop runs to r.size() and would otherwise read
    // past the end of expected.
    ASSERT_EQ (r.size(), std::size (expected));
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_EQ (r[i].name, expected[i]);
        EXPECT_TRUE (r[i].searchText.startsWith (juce::String (expected[i]) + " "));
        EXPECT_EQ (r[i].categories.size(), 1);
    }
    EXPECT_EQ (r[0].searchText, "splitter splitter");
    EXPECT_EQ (r[11].description, "A 4 input switch.");
    EXPECT_EQ (r[12].categories[0], "Test");
    EXPECT_EQ (r[19].categories[0], "SolidState");
    EXPECT_EQ (r[20].version, "150618");
    // An unknown type yields null instead of a fallback circuit, and the lookup respects case, so
    // "Splitter" does not find "splitter".
    EXPECT_EQ (createCircuitFrom (r, false, "Splitter", 1, juce::ValueTree ("circuit"), nullptr, nullptr), nullptr);
    EXPECT_EQ (createCircuitFrom (r, false, "switch_5", 1, juce::ValueTree ("circuit"), nullptr, nullptr), nullptr);
}

// Covers the registered types except pickup_compensator, whose defaults are random and have a test
// of their own. Parameters are listed in the order of declaration, and an empty list means the
// circuit must leave the tree without properties.
TEST (standardCircuits, declaredParametersOnAnEmptyTree)
{
    struct declaration
    {
        const char* type;
        std::vector<declaredParameter> parameters;
    };
    const declaration table[] = {
        { "splitter", { { "iSelect", 0 } } },
        { "section_preamp", {} },
        { "section_tonestack", {} },
        { "section_poweramp", {} },
        { "simplegain", { { "m_fGainCoeff", 1.0 } } },
        { "switchablegain", { { "m_fGainCoeff", 1.0 }, { "m_iGainIsSelected", 1 } } },
        { "simplegainDb", { { "m_fGainDb", 0.0 } } },
        { "switchablegainDb", { { "m_fGainDb", 0.0 }, { "m_iGainIsSelected", 1 } } },
        { "splittermerger", { { "fPanLeftPercent", 50.0 }, { "fPanRightPercent", 50.0 }, { "m_fBlend", 0.5 },
                              { "m_isBInverted", 0 } } },
        { "switch_2", { { "iSwitchIndex", 0 } } },
        { "switch_3", { { "iSwitchIndex", 0 } } },
        { "switch_4", { { "iSwitchIndex", 0 } } },
        { "test_5", {} },
        { "sine_generator", { { "m_fAmplitude", 1.0 }, { "m_fChannelPhaseDiff", 0.0 }, { "m_fFrequency", 10.0 },
                              { "m_fOffset", 0.0 } } },
        { "atan_compensator", { { "m_fAmount", 1.0 } } },
        { "log_compensator", { { "m_fAmount", 1.0 } } },
        { "vpp_compensator", { { "fVPP", 9.0 } } },
        { "j_compensator", { { "fRange", 2.0 }, { "fMiddle", 0.66 }, { "fGain", -5.0 }, { "fLowerKnee", 0.5 },
                             { "fLsHz", 80.0 }, { "fLsDb", 0.0 }, { "fLpHz", 15000.0 }, { "fHpHz", 10 } } },
        { "solidstate_poweramp", { { "fWatts", 500.0 }, { "fHpHz", 10.0 }, { "fLpHz", 100000.0 },
                                   { "fAmplificationDb", 34.0 } } },
        { "ir_denoiser", { { "iFFTchunk", 1024 }, { "fDenoiseThresholdDb", -64.0 }, { "fDenoiseLimitDb", 32.0 },
                           { "iRecoverSpectrum", 1 }, { "iRealTime", 1 } } },
    };
    for (auto& d : table)
        for (bool dbl : { false, true })
        {
            // A ValueTree is a handle to shared data, so what the circuit declares shows up in
            // this variable. Each round needs a new tree: in a reused one the second circuit would
            // find the values of the first, and its own defaults would go unchecked.
            auto tree = juce::ValueTree ("circuit");
            std::unique_ptr<II_circuit> c (createCircuitFrom (digitalRegistry(), dbl, d.type, 1, tree, nullptr, nullptr));
            ASSERT_NE (c, nullptr) << d.type;
            const auto got = propertiesOf (tree);
            ASSERT_EQ (got.size(), d.parameters.size()) << d.type;
            for (size_t i = 0; i < got.size(); ++i)
            {
                EXPECT_EQ (got[i].first, d.parameters[i].name) << d.type;
                EXPECT_TRUE (sameKindAndValue (got[i].second, d.parameters[i].value)) << d.type << " " << got[i].first;
            }
        }
}

// Two of the eight parameters exist before the circuit is created. They keep their values and
// their places at the front, and the six missing ones are appended, so fRange comes third although
// it is declared first.
TEST (standardCircuits, storedValuesSurviveDeclaration)
{
    auto tree = juce::ValueTree ("circuit");
    tree.setProperty ("fMiddle", 0.4, nullptr);
    tree.setProperty ("fLsDb", "3", nullptr);
    std::unique_ptr<II_circuit> c (createCircuitFrom (digitalRegistry(), false, "j_compensator", 1, tree, nullptr, nullptr));
    const auto got = propertiesOf (tree);
    ASSERT_EQ (got.size(), 8u);
    EXPECT_EQ (got[0].first, "fMiddle");
    EXPECT_EQ ((double) got[0].second, 0.4);
    EXPECT_EQ (got[1].first, "fLsDb");
    // The stored text "3" stays a string; declaring a parameter with a double default does not
    // convert what is already there.
    EXPECT_TRUE (got[1].second.isString());
    EXPECT_EQ (got[2].first, "fRange");
}

TEST (standardCircuits, pickupDefaultsAreDrawnPerInstance)
{
    std::srand (12345);
    // Reseeding with the same number replays the sequence, so r1 and r2 are the two draws the
    // circuit will make: the first sets "up" to a whole number from 5500 to 8499, the second sets
    // "bnd" in steps of 0.01 from 0.65 to 0.74.
    const int r1 = std::rand(), r2 = std::rand();
    std::srand (12345);
    circuitRig rig ("pickup_compensator", false);
    EXPECT_EQ ((double) rig.circuit->getParameter ("up"), 5500.0 + (r1 % 3000));
    EXPECT_EQ ((double) rig.circuit->getParameter ("bnd"), (r2 % 10) * 0.01 + 0.65);
    // Stored values stay, and the generator still advances by two draws.
    std::srand (777);
    std::rand();
    std::rand();
    // The third number after the seed. The rig has to consume exactly the first two for the
    // comparison below to hold; a circuit that skipped the draws for stored values would leave the
    // first number there.
    const int next = std::rand();
    std::srand (777);
    circuitRig stored ("pickup_compensator", true, { { "up", 6000.0 }, { "bnd", 0.7 } });
    EXPECT_EQ (std::rand(), next);
    EXPECT_EQ ((double) stored.circuit->getParameter ("up"), 6000.0);
    EXPECT_EQ ((double) stored.circuit->getParameter ("db"), 0.0);
}

// The decibel cases double the signal about every 6 dB: 6 dB gives 2.0000273, and 20 dB gives that
// factor to the power 20/6, which is 10.0798 and not 10. Hugely negative values must come out as
// zero. A switchable gain applies its factor when the selection is 1; with 0, 2 or -1 the input
// passes unchanged.
TEST (standardCircuits, gains)
{
    struct gainCase
    {
        const char* type;
        parameterList parameters;
        float in, out;
    };
    const gainCase cases[] = {
        { "simplegain", { { "m_fGainCoeff", -1.0 } }, 0.25f, -0.25f },
        { "simplegain", { { "m_fGainCoeff", 0.0 } }, 0.25f, 0.0f },
        { "switchablegain", { { "m_fGainCoeff", 3.0 }, { "m_iGainIsSelected", 1 } }, 0.25f, 0.75f },
        { "switchablegain", { { "m_fGainCoeff", 3.0 }, { "m_iGainIsSelected", 2 } }, 0.25f, 0.25f },
        { "switchablegain", { { "m_fGainCoeff", 3.0 }, { "m_iGainIsSelected", -1 } }, 0.25f, 0.25f },
        { "simplegainDb", { { "m_fGainDb", 0.0 } }, 0.3f, 0.3f },
        { "simplegainDb", { { "m_fGainDb", 6.0 } }, 1.0f, 2.0000273f },
        { "simplegainDb", { { "m_fGainDb", -6.0 } }, 1.0f, 0.4999932f },
        { "simplegainDb", { { "m_fGainDb", -3.4028234663852886e38 } }, 1.0f, 0.0f },
        { "simplegainDb", { { "m_fGainDb", -1000.0 } }, 1.0f, 0.0f },
        { "switchablegainDb", { { "m_fGainDb", 20.0 }, { "m_iGainIsSelected", 1 } }, 1.0f, 10.079826f },
        { "switchablegainDb", { { "m_fGainDb", 20.0 }, { "m_iGainIsSelected", 0 } }, 0.5f, 0.5f },
    };
    for (auto& c : cases)
        for (bool dbl : { false, true })
        {
            circuitRig rig (c.type, dbl, c.parameters);
            // Opposite signs on the two channels reveal swapped or mixed channels.
            const auto s = rig.runStereo (c.in, -c.in);
            EXPECT_NEAR (s.left, c.out, 1e-6) << c.type;
            EXPECT_NEAR (s.right, -c.out, 1e-6) << c.type;
            // A mono run takes the left input alone, so the 99 on the right must not show, and
            // both outputs carry the same result.
            const auto m = rig.runMono (c.in, 99.0f);
            EXPECT_EQ (m.left, m.right);
            EXPECT_NEAR (m.left, c.out, 1e-6);
        }
    circuitRig rig ("switchablegainDb", false);
    // The rig starts from the declared defaults, 0 dB with the gain selected, so this change is
    // heard at once.
    rig.change ("m_fGainDb", 6.0);
    EXPECT_NEAR (rig.runStereo (1, 1).left, 2.0000273f, 1e-6);
    rig.change ("m_iGainIsSelected", 0);
    EXPECT_EQ (rig.runStereo (1, 1).left, 1.0f);
    // A notification that is not a parameter of this circuit must leave the gain path as it was.
    rig.change ("<meta>", "outz");
    EXPECT_EQ (rig.runStereo (1, 1).left, 1.0f);
}

TEST (standardCircuits, sectionsStaySilent)
{
    for (const char* type : { "section_preamp", "section_tonestack", "section_poweramp" })
    {
        circuitRig rig (type, false);
        // All eight inputs are driven, so the zeros below cannot come from silent inputs.
        for (int i = 0; i < 8; ++i)
            rig.inputs[i] = { 1.0f, 1.0f };
        rig.mono();
        rig.stereo();
        EXPECT_EQ (rig.out (0).left, 0.0f) << type;
        EXPECT_EQ (rig.out (1).right, 0.0f) << type;
    }
}

// Selection 0 feeds output 0, 2 feeds output 1, and 1 feeds both at full level. Values outside 0
// to 2 silence both outputs.
TEST (standardCircuits, splitter)
{
    struct splitCase { int select; float a, b; };
    for (auto c : { splitCase { 0, 1, 0 }, splitCase { 1, 1, 1 }, splitCase { 2, 0, 1 }, splitCase { 3, 0, 0 },
                    splitCase { -1, 0, 0 } })
    {
        // Even selections run in double and odd ones in float, which covers both variants without
        // doubling the cases.
        circuitRig rig ("splitter", c.select % 2 == 0, { { "iSelect", c.select } });
        rig.runStereo (0.5f, -0.5f);
        EXPECT_EQ (rig.out (0).left, 0.5f * c.a);
        EXPECT_EQ (rig.out (0).right, -0.5f * c.a);
        EXPECT_EQ (rig.out (1).left, 0.5f * c.b);
        rig.runMono (0.25f, 9.0f);
        EXPECT_EQ (rig.out (1).right, 0.25f * c.b);
    }
    circuitRig rig ("splitter", false);
    rig.circuit->storeParameter ("iSelect", 2, true);
    rig.change ("anything", 0);  // any change re-reads the selection
    rig.runStereo (1, 1);
    EXPECT_EQ (rig.out (0).left, 0.0f);
    EXPECT_EQ (rig.out (1).left, 1.0f);
}

TEST (standardCircuits, splittermerger)
{
    struct percentCase { bool dbl; double blend; const char* left; const char* right; };
    // The two texts add up to 100, and a blend of 1.5 is held at 1. The 0.9 cases differ by
    // precision: 1 - 0.9 lies just above 0.1 in float and just below it in double, which fits a
    // percentage cut to a whole number, 10 in one and 9 in the other.
    for (auto c : { percentCase { false, 0.5, "50", "50" }, percentCase { false, 0.9, "10", "90" },
                    percentCase { true, 0.9, "9", "91" }, percentCase { true, 1.5, "0", "100" } })
    {
        circuitRig rig ("splittermerger", c.dbl, { { "m_fBlend", c.blend } });
        EXPECT_EQ (rig.circuit->getParameter ("textLeftPercent").toString(), c.left) << c.blend;
        EXPECT_EQ (rig.circuit->getParameter ("TEXTRIGHTPERCENT").toString(), c.right) << c.blend;
    }
    circuitRig rig ("splittermerger", false);
    rig.inputs[1] = { 0.5f, 0.5f };
    // With blend and pans in the middle each input counts half: 0.5 * 0.25 + 0.5 * 0.5 = 0.375.
    // Inverting the second input then makes equal signals cancel.
    EXPECT_EQ (rig.runStereo (0.25f, 0.25f).left, 0.375f);
    rig.change ("m_isBInverted", 1);
    rig.inputs[1] = { 0.25f, 0.25f };
    EXPECT_EQ (rig.runStereo (0.25f, 0.25f).left, 0.0f);
    rig.change ("m_isBInverted", 0);
    rig.circuit->storeParameter ("fPanLeftPercent", 0.0, true);
    rig.circuit->storeParameter ("fPanRightPercent", 100.0, true);
    rig.circuit->parameterChanged ("fpanleftpercent", 0.0);  // pan names in any case re-read both pans
    rig.inputs[1] = { 0.5f, 0.5f };
    const auto out = rig.runStereo (0.25f, 0.25f);
    // With the pans at 0 and 100 the first input sits fully left and the second fully right. The
    // factor 2 makes up for the blend of 0.5, so each comes through at its own level.
    EXPECT_EQ (out.left, 2 * 0.5f * 0.25f);
    EXPECT_EQ (out.right, 2 * 0.5f * 0.5f);
    rig.circuit->parameterChanged ("m_fblend", 1.0);  // not the exact blend name: gains recomputed from the stored blend
    EXPECT_EQ (rig.runStereo (0.25f, 0.25f).left, 2 * 0.5f * 0.25f);
}

TEST (standardCircuits, switches)
{
    struct switchCase { const char* type; int index; int expectInput; int activeInput; };
    // An index from 0 to 7 is reported as the active input even if the switch has fewer inputs, as
    // 3 is for switch_2. Outside that range the active input is 7, for -5 too, while
    // getOutzInput() clamps to the nearer end and gives 0 for -5.
    const switchCase cases[] = {
        { "switch_2", 0, 0, 0 }, { "switch_2", 1, 1, 1 }, { "switch_2", 3, -1, 3 }, { "switch_4", 3, 3, 3 },
        { "switch_3", 99, -1, 7 }, { "switch_3", -5, -1, 7 }, { "switch_4", 8, -1, 7 },
    };
    for (auto& c : cases)
    {
        circuitRig rig (c.type, false, { { "iSwitchIndex", c.index } });
        // Each input has its own level, so the output tells which one was picked: index 3 must
        // give 0.4.
        for (int i = 0; i < 8; ++i)
            rig.inputs[i] = { 0.1f * (float) (i + 1), -0.1f * (float) (i + 1) };
        rig.stereo();
        const float expected = c.expectInput < 0 ? 0.0f : 0.1f * (float) (c.expectInput + 1);
        // Only named inputs carry signal in a real network; unnamed pins read their zero pair there.
        if (c.expectInput >= 0)
            EXPECT_EQ (rig.out().left, expected) << c.type << " " << c.index;
        if (c.index >= 8 || c.index < 0)
            EXPECT_EQ (rig.out().left, 0.0f) << c.type << " " << c.index;
        EXPECT_EQ (rig.circuit->getActiveInput(), c.activeInput) << c.type << " " << c.index;
        EXPECT_EQ (rig.circuit->getOutzInput(), juce::jlimit (0, 7, c.index));
    }
    circuitRig rig ("switch_3", true);
    rig.inputs[2] = { 0.5f, 0.25f };
    // change() returns 1 for the exact parameter name, and 0 for the "<meta>" message and for the
    // name in lower case.
    EXPECT_EQ (rig.change ("iSwitchIndex", 2), 1);
    // The zeros go to input 0 and leave input 2 as set above. Mono copies its left value, 0.5, to
    // the right output, not its own right value of 0.25.
    EXPECT_EQ (rig.runMono (0, 0).right, 0.5f);
    EXPECT_EQ (rig.change ("<meta>", "OUTZ"), 0);
    EXPECT_EQ (rig.change ("iswitchindex", 0), 0);
}

// Three properties are checked: 100 Hz passes at nearly full level while 5 kHz falls to less than
// a tenth, the output stays within 0.5, and a NaN does not stick in the circuit.
TEST (standardCircuits, test5LimitsAndFilters)
{
    circuitRig rig ("test_5", false, {}, 44100.0);
    double peak100 = 0, peak5k = 0;
    for (int i = 0; i < 44100; ++i)
    {
        const float a = (float) (0.1 * std::sin (2 * juce::MathConstants<double>::pi * 100 * i / 44100.0));
        const float b = (float) (0.1 * std::sin (2 * juce::MathConstants<double>::pi * 5000 * i / 44100.0));
        rig.inputs[0] = { a, a };
        rig.mono();
        // The first half second is left out so that the filters' settling does not count towards
        // the peak.
        if (i > 22050)
            peak100 = std::max (peak100, (double) std::abs (rig.out().left));
        circuitRig* unused = nullptr;
        juce::ignoreUnused (unused, b);
    }
    EXPECT_NEAR (peak100, 0.1, 0.01);
    circuitRig hi ("test_5", true, {}, 44100.0);
    for (int i = 0; i < 44100; ++i)
    {
        const float b = (float) (0.1 * std::sin (2 * juce::MathConstants<double>::pi * 5000 * i / 44100.0));
        hi.runStereo (b, b);
        if (i > 22050)
            peak5k = std::max (peak5k, (double) std::abs (hi.out().left));
    }
    EXPECT_LT (peak5k, 0.01);
    circuitRig loud ("test_5", false, {}, 44100.0);
    for (int i = 0; i < 2000; ++i)
    {
        const auto o = loud.runStereo (10.0f, 10.0f);
        EXPECT_LE (std::abs (o.left), 0.5f);
        EXPECT_LE (std::abs (o.right), 0.5f);
    }
    // In a recursive filter a NaN feeds back into its own state and spoils each later sample. Here
    // the output must be finite again after four silent samples.
    loud.runStereo (std::numeric_limits<float>::quiet_NaN(), 0);
    for (int i = 0; i < 4; ++i)
        loud.runStereo (0, 0);
    EXPECT_TRUE (std::isfinite (loud.runStereo (0.1f, 0.1f).left));
}

TEST (standardCircuits, sineGenerator)
{
    circuitRig rig ("sine_generator", false, {}, 48000.0);
    for (int i = 0; i < 100; ++i)
    {
        rig.stereo();
        // The comparison is exact, so the expected phase has to use 6.283 as written; a
        // full-precision 2 pi would give other values.
        EXPECT_EQ (rig.out().left, (float) std::sin (i * (6.283 * 10.0 / 48000.0)));
        EXPECT_EQ (rig.out().right, rig.out().left);
    }
    circuitRig phase ("sine_generator", true, { { "m_fChannelPhaseDiff", 1.5708 }, { "m_fOffset", 3.0 } }, 48000.0);
    phase.stereo();
    EXPECT_EQ (phase.out().left, 0.0f);
    // The phase difference is in radians: 1.5708 is a quarter turn, so the right channel starts at
    // the crest while the left starts at zero. A mono sample ignores the difference.
    EXPECT_NEAR (phase.out().right, 1.0f, 1e-6);
    phase.mono();
    EXPECT_EQ (phase.out().left, phase.out().right);

    // Amplitude glides linearly to the new value over 50 ms.
    circuitRig glide ("sine_generator", false, { { "m_fFrequency", 12000.0 } }, 48000.0);
    glide.change ("m_fAmplitude", 0.0);
    auto& g = dynamic_cast<sine_generator<float>&> (*glide.circuit);
    // 50 ms at 48000 Hz are 2400 samples, so going from 1 to 0 takes steps of -1/2400.
    EXPECT_FLOAT_EQ (g.amplitudeStep, -1.0f / 2400.0f);
    glide.stereo();
    EXPECT_FLOAT_EQ (g.currentAmplitude, 1.0f - 1.0f / 2400.0f);
    // One sample has run already, so this loop goes one past the end of the glide. The amplitude
    // must land on exactly zero, without the rounding left by 2400 additions, and the step must be
    // cleared.
    for (int i = 0; i < 2400; ++i)
        glide.stereo();
    EXPECT_EQ (g.currentAmplitude, 0.0f);
    EXPECT_EQ (g.amplitudeStep, 0.0f);
    // A new frequency must carry on from the current phase, or the waveform would jump.
    const double before = g.phase;
    glide.change ("m_fFrequency", 100.0);
    EXPECT_EQ (g.phase, before);
}

TEST (standardCircuits, waveshapers)
{
    struct shapeCase { const char* type; const char* parameter; double value; float in, out; };
    // The expected values follow atan(a * x) / a and ln(1 + a * |x|) / a with the sign of x; for
    // example ln(11) / 10 = 0.23979. An amount of 0 returns the input, and 5000 gives the same as
    // 1000, its upper limit. vpp_compensator clips at half of fVPP, so 9 allows 4.5; fVPP itself
    // is held between 0 and 1000, hence 500 for 2000.
    const shapeCase cases[] = {
        { "atan_compensator", "m_fAmount", 1.0, 1.0f, 0.785398f },
        { "atan_compensator", "m_fAmount", 1.0, 1000.0f, 1.5697963f },
        { "atan_compensator", "m_fAmount", 1000.0, 10.0f, 0.0015698f },
        { "atan_compensator", "m_fAmount", 0.0, 1.0f, 1.0f },
        { "atan_compensator", "m_fAmount", 5000.0, 10.0f, 0.0015698f },
        { "log_compensator", "m_fAmount", 1.0, 1.0f, 0.693147f },
        { "log_compensator", "m_fAmount", 1.0, -1.0f, -0.693147f },
        { "log_compensator", "m_fAmount", 10.0, 1.0f, 0.239790f },
        { "log_compensator", "m_fAmount", -3.0, 0.0f, 0.0f },
        { "vpp_compensator", "fVPP", 9.0, 4.0f, 4.0f },
        { "vpp_compensator", "fVPP", 9.0, 10.0f, 4.5f },
        { "vpp_compensator", "fVPP", 9.0, -10.0f, -4.5f },
        { "vpp_compensator", "fVPP", 2000.0, 900.0f, 500.0f },
        { "vpp_compensator", "fVPP", -3.0, 1.0f, 0.0f },
    };
    for (auto& c : cases)
        for (bool dbl : { false, true })
        {
            circuitRig rig (c.type, dbl, { { c.parameter, c.value } });
            EXPECT_NEAR (rig.runStereo (c.in, 0).left, c.out, 2e-6) << c.type << " " << c.value << " " << c.in;
            const auto m = rig.runMono (c.in, 5.0f);
            EXPECT_EQ (m.left, m.right);
        }
    circuitRig rig ("vpp_compensator", false);
    rig.change ("fVPP", 2.0);
    EXPECT_EQ (rig.runStereo (3.0f, -3.0f).left, 1.0f);
    EXPECT_EQ (rig.out().right, -1.0f);
}

TEST (standardCircuits, pickupCompensator)
{
    circuitRig rig ("pickup_compensator", false, { { "up", 6000.0 }, { "bnd", 0.7 }, { "db", -6.0 } });
    float y = 0;
    // A constant input is run until the filter has settled, so y shows its gain at zero frequency:
    // -6 dB is 0.499993.
    for (int i = 0; i < 2000; ++i)
        y = rig.runStereo (1.0f, 0.0f).left;
    EXPECT_NEAR (y, 0.499993, 1e-5);
    EXPECT_EQ (rig.out().right, 0.0f);
    auto& p = dynamic_cast<pickup_compensator<float>&> (*rig.circuit);
    // A marker that a redesign would overwrite. Setting "up" to the value it already has must
    // leave it, while the new "db" value triggers a redesign, which writes 0 there.
    p.filter.coefficients[3] = 42.0f;
    rig.change ("up", 6000.0);  // unchanged: no redesign
    EXPECT_EQ (p.filter.coefficients[3], 42.0f);
    rig.change ("db", -999.0);
    EXPECT_EQ (p.filter.coefficients[3], 0.0f);
}
