/*
 * Drives chains of one to eight first-order sections through circuitRig and checks them from three
 * sides: the parameters read back from the circuit, the samples at the output pin and the state
 * inside m_filters. circuitAs hands out the concrete chain, so the alias used has to match both
 * the registered name and the precision flag given to the rig. Expected designs come from a
 * separate genfilter, expected signals from a second rig fed with the same samples. Sections carry
 * history from sample to sample, so the order of runs, parameter changes and refreshes within a
 * test is part of what it checks.
 */
#include "circuits/digital/sfilter1st.h"
#include "tests/digital/circuitrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tubeforge;
using namespace tubeforge::test;

namespace
{
using float1 = s_filter_1st<float, 1>;
using float2 = s_filter_1st<float, 2>;
using float4 = s_filter_1st<float, 4>;
using double1 = s_filter_1st<double, 1>;
using double8 = s_filter_1st<double, 8>;

template <typename T>
bool sameCompanion (const genfilter<T>& a, const genfilter<T>& b)
{
    // Compares the bytes of the first three coefficients, 12 for float and 24 for double. There is
    // no tolerance: both designs must come from the same arithmetic, and +0 and -0 count as
    // different.
    return std::memcmp (a.coefficients, b.coefficients, 3 * sizeof (T)) == 0;
}
} // namespace

TEST (s_filter_1st, declaredParametersAndDefaultPassThrough)
{
    circuitRig rig ("s_filter_1st_8", true);
    EXPECT_EQ (rig.circuit->getInputPinName (0), "In");
    EXPECT_EQ (rig.circuit->getOutputPinName (0), "Out");
    EXPECT_TRUE (rig.circuit->getOutputPinName (1).isEmpty());
    for (int k = 0; k < 8; ++k)
    {
        // The number always has two digits, "filter_00" to "filter_07". parameterChanges relies on
        // this too, where "filter_0-freq" addresses no section.
        const auto g = juce::String::formatted ("filter_%02d", k);
        EXPECT_EQ (rig.circuit->getParameter (g + "-cType").toString(), "none");
        // The cast in the next check would also accept an int or a numeric text, so the stored
        // kind is checked separately.
        EXPECT_TRUE (rig.circuit->getParameter (g + "-freq").isDouble());
        EXPECT_EQ ((double) rig.circuit->getParameter (g + "-freq"), 1000.0);
        EXPECT_EQ ((double) rig.circuit->getParameter (g + "-db"), 0.0);
        EXPECT_EQ ((double) rig.circuit->getParameter (g + "-q"), 0.5);
        EXPECT_EQ ((double) rig.circuit->getParameter (g + "-gaindb"), 0.0);
    }
    EXPECT_TRUE (rig.circuit->getParameter ("ENABLE").isInt());
    EXPECT_EQ ((int) rig.circuit->getParameter ("ENABLE"), 1);

    // All sections "none": the input comes out unchanged; the double chain passes even a float subnormal.
    juce::Random rnd (3);
    // Going from float to double and back is exact, so the double chain can be held to identical
    // bits even for right-hand values up to 1e6.
    for (int i = 0; i < 100; ++i)
    {
        const float l = rnd.nextFloat() - 0.5f, r = rnd.nextFloat() * 1e6f;
        const auto out = rig.runStereo (l, r);
        ASSERT_TRUE (sameBits (out.left, l) && sameBits (out.right, r));
    }
    EXPECT_EQ (rig.runStereo (1e-40f, 0).left, 1e-40f);
    circuitRig single ("s_filter_1st_4", false);
    // The float chain flushes where the double chain does not: 1e-40 lies below the smallest
    // normal float, about 1.18e-38, and becomes +0. The -0 on the right becomes +0 as well, which
    // == could not tell apart, hence sameBits.
    EXPECT_TRUE (sameBits (single.runStereo (1e-40f, -0.0f).left, 0.0f));
    EXPECT_TRUE (sameBits (single.out().right, 0.0f));

    // Stored values stay and reach the sections.
    circuitRig stored ("s_filter_1st_1", false, { { "filter_00-freq", 250.0 }, { "filter_00-cType", "hp" },
                                                   { "ENABLE", 0 } });
    EXPECT_EQ ((int) stored.circuit->getParameter ("ENABLE"), 0);
    // Read from the section itself: the stored values are handed on even though ENABLE 0 takes the
    // chain out of the signal path.
    EXPECT_EQ (circuitAs<float1> (stored).m_filters[0].frequencyHz, 250.0);
    EXPECT_EQ (circuitAs<float1> (stored).m_filters[0].type, "hp");
}

// A number stored under "-config" is turned into the type text when the circuit is built, and the
// old property is then gone. Integers outside 0 to 3 give "none". Values of another kind (3.0,
// "3", true) are not converted: they stay stored and the type keeps its default "none".
TEST (s_filter_1st, legacyConfigBecomesTheType)
{
    struct configCase { juce::var stored; const char* type; bool removed; };
    const configCase cases[] = {
        { 0, "ls", true },   { 1, "hp", true },        { 2, "hs", true },      { 3, "lp", true },
        { 7, "none", true }, { -1, "none", true },     { 3.0, "none", false }, { "3", "none", false },
        { true, "none", false },
    };
    for (auto& c : cases)
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (c.stored.toString());
            circuitRig rig ("s_filter_1st_2", dbl, { { "filter_01-config", c.stored } });
            EXPECT_EQ (rig.circuit->getParameter ("filter_01-cType").toString(), c.type);
            EXPECT_EQ (rig.circuit->getParameter ("filter_01-config").isVoid(), c.removed);
            // The float and double chains are unrelated C++ types, so the cast has to follow dbl.
            // For the stored value 1 both must hold "hp" in section 1.
            const auto& designed = dbl ? circuitAs<s_filter_1st<double, 2>> (rig).m_filters[1].type
                                       : circuitAs<float2> (rig).m_filters[1].type;
            EXPECT_EQ (designed, juce::String (c.type));
            // For the converted cases the number is gone by now, so this also shows that its
            // absence does not set the type back to "none".
            rig.circuit->rebuild(); // a second rebuild changes nothing
            EXPECT_EQ (rig.circuit->getParameter ("filter_01-cType").toString(), c.type);
        }
    // A number beyond the chain is converted too, and every group up to 07 exists afterwards.
    circuitRig rig ("s_filter_1st_1", false, { { "filter_05-config", 2 } });
    // Index 5 lies outside this one-section chain, so the result can be seen in the parameters but
    // in no section.
    EXPECT_EQ (rig.circuit->getParameter ("filter_05-cType").toString(), "hs");
    EXPECT_TRUE (rig.circuit->getParameter ("filter_05-config").isVoid());
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE (rig.tree.getChildWithProperty ("instname", juce::String::formatted ("filter_%02d", k)).isValid()) << k;
}

TEST (s_filter_1st, typeNamesCodesAndTransformations)
{
    genfilter<float> lp;
    // These are the chain's default values at the rig's rate of 48000, so a rig that is given
    // nothing but a type must arrive at the same coefficients.
    lp.setup (48000.0, "lp", 1000.0, 0.0, 0.5, 0.0);
    for (const char* name : { "lp", "LP", "Low Pass", "low PASS", "Low Pass v2", "lpm" })
    {
        circuitRig rig ("s_filter_1st_1", false, { { "filter_00-cType", name } });
        EXPECT_TRUE (sameCompanion (circuitAs<float1> (rig).m_filters[0], lp)) << name;
        // Case and trailing text do not affect the design, but the section keeps the text exactly
        // as it was stored.
        EXPECT_EQ (circuitAs<float1> (rig).m_filters[0].type, name);
    }
    // A text that is no type passes the input unchanged, without the output gain.
    circuitRig unknown ("s_filter_1st_1", false, { { "filter_00-cType", "bogus" }, { "filter_00-gaindb", -20.0 } });
    EXPECT_EQ (unknown.runStereo (0.3f, 0.3f).left, 0.3f);

    circuitRig rig ("s_filter_1st_1", false, { { "filter_00-freq", 500.0 }, { "filter_00-cType", "lp" } });
    rig.circuit->setTransformation ("filter_00-freq", "x*2", true);
    rig.circuit->rebuild();
    // The stored 500 goes through x*2 on its way to the section, which therefore sees 1000.
    EXPECT_EQ (circuitAs<float1> (rig).m_filters[0].frequencyHz, 1000.0);
}

TEST (s_filter_1st, responsesOfTheSectionTypes)
{
    // The designer's decibel rule is exp (dB / 8.656), not 10^(dB / 20). For 6 dB it gives 2.00003
    // instead of 1.99526, so the expected level is 0.500007 and not 0.498816. The tolerance of
    // 1e-6 tells the two apart.
    const double k6 = std::exp (6.0 / 8.656);
    // Low-pass: a constant comes out times K; high-pass: the alternating signal at half the rate.
    circuitRig lp ("s_filter_1st_1", true, { { "filter_00-cType", "lp" }, { "filter_00-gaindb", 6.0 } });
    circuitRig hp ("s_filter_1st_1", true, { { "filter_00-cType", "hp" }, { "filter_00-gaindb", 6.0 } });
    // Long enough for the start-up transient to die away; only the last sample is judged.
    for (int i = 0; i < 20000; ++i)
    {
        lp.runStereo (0.25f, 0.25f);
        hp.runStereo (i % 2 == 0 ? 0.25f : -0.25f, 0);
    }
    EXPECT_NEAR (lp.out().left, 0.25 * k6, 1e-6);
    // The alternating signal has a constant size but changes sign each sample, so the magnitude is
    // compared.
    EXPECT_NEAR (std::abs (hp.out().left), 0.25 * k6, 1e-6);

    // A shelf with 0 dB passes the signal times K.
    circuitRig ls ("s_filter_1st_1", false, { { "filter_00-cType", "ls" }, { "filter_00-gaindb", 6.0 } });
    // With 0 dB of shelf there is no transient to wait for, so the output has to fit from the
    // first sample on.
    for (float x : { 0.5f, -0.25f, 0.125f })
        EXPECT_NEAR (ls.runStereo (x, x).left, x * k6, 1e-6);

    // An output gain below -998 dB silences every designed type; "none" ignores it.
    for (const char* type : { "lp", "hp", "ls", "hs", "none" })
    {
        // The 6 dB of shelf gain must be silenced as well. Section 1 stays "none" and hands on
        // what section 0 delivers, be it 0 or 0.5.
        circuitRig rig ("s_filter_1st_2", false, { { "filter_00-cType", type }, { "filter_00-gaindb", -999.0 },
                                                   { "filter_00-db", 6.0 } });
        float y = 0;
        for (int i = 0; i < 10; ++i)
            y = rig.runStereo (0.5f, 0.5f).left;
        EXPECT_EQ (y, juce::String (type) == "none" ? 0.5f : 0.0f) << type;
    }
}

TEST (s_filter_1st, parameterChanges)
{
    circuitRig rig ("s_filter_1st_4", false, { { "filter_00-cType", "lp" }, { "filter_01-cType", "lp" },
                                               { "filter_02-cType", "hs" }, { "filter_02-db", 6.0 } });
    // A reference to the live sections, so the checks below see each change as it is made. The
    // fourth section has no stored type and is "none".
    auto& s = circuitAs<float4> (rig).m_filters;
    rig.runStereo (0.5f, -0.5f);
    rig.runStereo (0.25f, 0.5f);
    // The second index is the channel: y0 and y2 are left values, y1 is a right one.
    const float y0 = s[0].outputHistory[1][0], y1 = s[1].outputHistory[1][1], y2 = s[2].outputHistory[1][0];
    // With a zero here, "history kept" and "history cleared" would look the same further down.
    ASSERT_NE (y0, 0.0f);
    ASSERT_NE (y1, 0.0f);

    // Numeric changes: one section, any letter case, history kept, 0 returned.
    EXPECT_EQ (rig.change ("FILTER_00-FREQ", 2000.0), 0);
    EXPECT_EQ (s[0].frequencyHz, 2000.0);
    EXPECT_EQ (s[1].frequencyHz, 1000.0);
    EXPECT_EQ (s[0].outputHistory[1][0], y0);
    EXPECT_EQ (rig.change ("filter_01-Q", 3.0), 0);
    EXPECT_EQ (s[1].q, 3.0);
    EXPECT_EQ (rig.change ("filter_02-db", -3.0), 0);
    EXPECT_EQ (s[2].gainDb, -3.0);
    EXPECT_EQ (rig.change ("filter_03-GainDb", -6.0), 0);
    EXPECT_EQ (s[3].outputGainDb, -6.0);

    // An equal value designs nothing (a tampered coefficient survives).
    s[0].coefficients[0] = 0.5f;
    rig.change ("filter_00-freq", 2000.0);
    EXPECT_EQ (s[0].coefficients[0], 0.5f);
    // 2001 differs from the stored 2000, so the section is designed again and the planted 0.5 is
    // overwritten.
    rig.change ("filter_00-freq", 2001.0);
    EXPECT_NE (s[0].coefficients[0], 0.5f);

    // Names this chain does not have change nothing.
    for (const char* ignored : { "filter_04-freq", "filter_0-freq", "filter_00-config", "<meta>", "", "filter_00-freqx",
                                 "filter_00" })
        EXPECT_EQ (rig.change (ignored, 5.0), 0) << ignored;
    // Several of the ignored names begin with "filter_00" or nearly so. A loose match on the
    // beginning of the name would have put 5.0 here.
    EXPECT_EQ (s[0].frequencyHz, 2001.0);

    // Type: the same code in capitals keeps the state and redesigns; another type clears that section only.
    rig.change ("filter_01-cType", "LP");
    EXPECT_EQ (s[1].outputHistory[1][1], y1);
    EXPECT_EQ (s[1].type, "LP");
    // Unlike "LP" after "lp", this text differs by more than its case, so inputs and outputs of
    // section 1 are zeroed while its neighbours keep theirs.
    rig.change ("filter_01-ctype", "hp");
    EXPECT_EQ (s[1].outputHistory[1][1], 0.0f);
    EXPECT_EQ (s[1].inputHistory[1][0], 0.0f);
    EXPECT_EQ (s[0].outputHistory[1][0], y0);
    EXPECT_EQ (s[2].outputHistory[1][0], y2);
    genfilter<float> hp;
    // Q is 3.0 because of the "filter_01-Q" change above: a new type is designed with the
    // section's current numbers, not with the defaults.
    hp.setup (48000.0, "hp", 1000.0, 0.0, 3.0, 0.0);
    EXPECT_TRUE (sameCompanion (s[1], hp));
}

TEST (s_filter_1st, enableSwitchesToABypassThatHoldsTheState)
{
    for (bool dbl : { false, true })
    {
        const parameterList p = { { "filter_00-cType", "lp" }, { "filter_01-cType", "hs" }, { "filter_01-db", 9.0 } };
        // The reference is never switched off, and it is not run while the other rig bypasses.
        circuitRig rig ("s_filter_1st_2", dbl, p), reference ("s_filter_1st_2", dbl, p);
        juce::Random rnd (11);
        for (int i = 0; i < 50; ++i)
        {
            const float x = rnd.nextFloat() - 0.5f;
            EXPECT_EQ (rig.runStereo (x, -x).left, reference.runStereo (x, -x).left);
        }
        // A change notice "enable" in any case is ENABLE's; the module reads the functions again, which now bypass.
        rig.circuit->storeParameter ("ENABLE", 0, true);
        EXPECT_EQ (rig.circuit->parameterChanged ("enable", 0), 0);
        // Has to come before the loop, which copies rig.mono and rig.stereo; copies taken earlier
        // would still be the filtering functions.
        rig.refresh();
        for (auto c : { rig.mono, rig.stereo })
        {
            rig.inputs[0] = { 0.123456789f, -1e-40f };
            c();
            // -1e-40 is a float subnormal that a float section would flush to +0, so unchanged
            // bits prove that no section was run. The mono bypass too passes the right input on
            // instead of copying the left.
            EXPECT_TRUE (sameBits (rig.out().left, 0.123456789f) && sameBits (rig.out().right, -1e-40f));
        }
        // Enabled again, the chain goes on from the state it held.
        rig.change ("ENABLE", 1);
        rig.refresh();
        for (int i = 0; i < 50; ++i)
        {
            const float x = rnd.nextFloat() - 0.5f;
            // Equality to the last bit holds only if the bypassed samples left no trace in the
            // history, since the reference never saw them.
            EXPECT_EQ (rig.runStereo (x, -x).left, reference.runStereo (x, -x).left);
        }
        // Anything but 1 bypasses here: 2 and -1 do not count as "on", nor does an empty value.
        for (auto value : { juce::var (2), juce::var(), juce::var (-1) })
        {
            rig.circuit->storeParameter ("ENABLE", value, true);
            rig.refresh();
            EXPECT_TRUE (sameBits (rig.runStereo (0.3f, 0.2f).left, 0.3f)) << value.toString();
        }
    }
}

TEST (s_filter_1st, monoStereoAndPrepare)
{
    const parameterList p = { { "filter_00-cType", "hs" }, { "filter_00-db", 6.0 }, { "filter_01-cType", "lp" } };
    circuitRig mono ("s_filter_1st_2", false, p), stereo ("s_filter_1st_2", false, p);
    juce::Random rnd (7);
    for (int i = 0; i < 200; ++i)
    {
        const float x = rnd.nextFloat() - 0.5f;
        // The 0.9 is a decoy: the mono step must ignore the right input and put the left result on
        // both channels.
        const auto m = mono.runMono (x, 0.9f);
        EXPECT_EQ (m.left, m.right);
        // The stereo rig gets random values on the right, so equal left outputs also show that the
        // right channel has no influence.
        EXPECT_EQ (stereo.runStereo (x, rnd.nextFloat()).left, m.left);
    }
    for (auto& f : circuitAs<float2> (mono).m_filters)
        EXPECT_EQ (f.outputHistory[1][1], 0.0f);
    // The channels of a stereo chain do not touch each other.
    circuitRig left ("s_filter_1st_2", false, p);
    // A silent right channel must give exactly +0, whatever runs on the left.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE (sameBits (left.runStereo (rnd.nextFloat(), 0.0f).right, 0.0f));

    // prepare: every section designed for the new rate and with zero state.
    stereo.circuit->sampleRate = 96000.0;
    // The 200 samples above left non-zero history, and the new rate has to be set first because
    // prepare designs from it.
    stereo.circuit->prepare();
    genfilter<float> hs;
    hs.setup (96000.0, "hs", 1000.0, 6.0, 0.5, 0.0);
    auto& s = circuitAs<float2> (stereo).m_filters;
    EXPECT_TRUE (sameCompanion (s[0], hs));
    EXPECT_EQ (s[1].sampleRate, 96000.0);
    for (auto& f : s)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (f.inputHistory[1][ch] == 0 && f.outputHistory[1][ch] == 0);
}

TEST (s_filter_1st, flushLimits)
{
    // Double: a result below 2^-1021 becomes +0, one above passes.
    circuitRig d ("s_filter_1st_1", true, { { "filter_00-cType", "none" } });
    auto& f = circuitAs<double1> (d).m_filters[0];
    // A "none" section still multiplies by its gain and applies the flush, so the gain can bring
    // the result to the limit. 3e-8 gives 3e-308, below 2^-1021 (about 4.45e-308), and 5e-8 gives
    // 5e-308, above it. The first would still be a normal double, so the limit is higher than the
    // subnormal range.
    f.coefficients[genfilter<double>::cGain] = 1e-300;
    d.runStereo (3e-8f, 5e-8f);
    EXPECT_EQ (f.outputHistory[1][0], 0.0);
    // Read from the history, because 5e-308 is far too small for the float at the output pin. The
    // tolerance allows for 5e-8f being a rounded value.
    EXPECT_NEAR (f.outputHistory[1][1], 5e-308, 1e-315);
    // Float: the smallest normal passes, a subnormal result is stored as +0.
    circuitRig s ("s_filter_1st_1", false, { { "filter_00-cType", "none" } });
    EXPECT_EQ (s.runStereo (1.2e-38f, 1e-39f).left, 1.2e-38f);
    EXPECT_TRUE (sameBits (s.out().right, 0.0f));
    EXPECT_TRUE (sameBits (circuitAs<float1> (s).m_filters[0].outputHistory[1][1], 0.0f));
}

TEST (s_filter_1st, shelvesAtZeroHertzAndNonFiniteInputStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // "lsm" and "hsm" are longer texts beginning with a shelf code. A gain of 400 dB is a factor
    // of about 1e20, whose square no longer fits a float.
    for (const char* type : { "ls", "hs", "lsm", "hsm" })
        for (double hz : { 0.0, -50.0, (double) nan })
            for (double db : { -12.0, 12.0, 400.0 })
                for (bool dbl : { false, true })
                {
                    SCOPED_TRACE (juce::String (type) + " " + juce::String (hz) + " Hz " + juce::String (db) + " dB"
                                  + (dbl ? " double" : " float"));
                    circuitRig rig ("s_filter_1st_1", dbl, { { "filter_00-cType", type }, { "filter_00-freq", hz },
                                                             { "filter_00-db", db } });
                    juce::Random rnd (2);
                    for (int i = 0; i < 200; ++i)
                    {
                        const auto out = rig.runStereo (rnd.nextFloat() - 0.5f, 0.5f);
                        ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
                    }
                    // The same at run time, through a frequency change.
                    rig.change ("filter_00-freq", 1000.0);
                    rig.change ("filter_00-freq", hz);
                    ASSERT_TRUE (std::isfinite (rig.runStereo (0.5f, 0.5f).left));
                }

    // A non-finite input leaves every section's history within two samples.
    for (bool dbl : { false, true })
    {
        const parameterList p = { { "filter_00-cType", "lp" }, { "filter_01-cType", "hs" }, { "filter_01-db", 6.0 } };
        circuitRig rig ("s_filter_1st_8", dbl, p), clean ("s_filter_1st_8", dbl, p);
        rig.runStereo (nan, inf);
        rig.runStereo (-inf, 3e38f);
        juce::Random rnd (4);
        // 3e38 is finite and has to decay. A first-order low-pass at 1000 Hz and 48000 samples per
        // second falls by a factor of e in about 7.6 samples, so getting from 3e38 to 1e-6 takes
        // roughly 780 of them. 3000 leaves ample room.
        for (int i = 0; i < 3000; ++i)
        {
            const float x = rnd.nextFloat() - 0.5f;
            rig.runStereo (x, x);
            clean.runStereo (x, x);
        }
        // The second rig never got the two extreme samples, so agreement means that nothing of
        // them remains.
        EXPECT_NEAR (rig.out().left, clean.out().left, 1e-6);
        EXPECT_NEAR (rig.out().right, clean.out().right, 1e-6);
        if (dbl)
        {
            // A section that held on to a NaN or an infinity would show it here, wherever it sits
            // in the chain of eight.
            for (auto& f : circuitAs<double8> (rig).m_filters)
                EXPECT_TRUE (std::isfinite (f.inputHistory[1][0]) && std::isfinite (f.outputHistory[1][1]));
        }
    }
}
