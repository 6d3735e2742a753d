/*
 * Follows the second-order filter chains from their registry entries through stored parameters,
 * rebuilds and run-time changes to the samples they put out. Most tests go through circuitRig,
 * which delivers a circuit ready to run; two build the circuit straight from the registry, one to
 * see it before prepare and one to attach a module that records its calls. Two routes of control
 * are kept apart: a section parameter changes one entry of m_filters in place, while ENABLE makes
 * the circuit ask its module to fetch new step functions. Where history matters, a test first runs
 * samples to fill it and then looks at what a change has left.
 */
#include "tests/digital/circuitrig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

using namespace tubeforge;
using namespace tubeforge::test;

namespace
{
using float1 = s_filter_2nd<float, 1>;
using float2 = s_filter_2nd<float, 2>;
using float4 = s_filter_2nd<float, 4>;
using double1 = s_filter_2nd<double, 1>;
} // namespace

TEST (s_filter_2nd, registrationOrderAndTexts)
{
    const char* expected[] = { "s_filter_2nd_1", "s_filter_2nd_2", "s_filter_2nd_4", "s_filter_2nd_6",
                               "s_filter_2nd_8" };
    // A registry of its own, filled by this one function, so the indices below are not shifted by
    // other circuits.
    circuitRegistry r;
    registerFilterCircuits (r);
    // The second-order chains open the filter file's list; the first-order chains and crossovers follow them.
    ASSERT_GE (r.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (r[i].name, expected[i]);
        EXPECT_EQ (r[i].searchText, juce::String (expected[i]) + " iir filter order");
        EXPECT_EQ (r[i].categories, juce::StringArray ({ "IIR filters", "Filters" }));
        EXPECT_EQ (r[i].version, "140618");
    }
    EXPECT_EQ (r[0].description, "One 2nd order IIR filter.");
    // Index 3 is the chain of six, since the sizes go 1, 2, 4, 6, 8. The single section has a
    // wording of its own, checked before this.
    EXPECT_EQ (r[3].description, "2nd order IIR filters (6 in series).");
    // A size that is not offered and a name with a different capital both give a null pointer: the
    // lookup respects case, unlike the parameter names in change notices.
    for (const char* missing : { "s_filter_2nd_3", "S_filter_2nd_1" })
        EXPECT_EQ (createCircuitFrom (r, false, missing, 1, juce::ValueTree ("circuit"), nullptr, nullptr), nullptr);
}

TEST (s_filter_2nd, declaredParametersAndStoredValuesSurvive)
{
    circuitRig rig ("s_filter_2nd_2", false);
    for (const char* g : { "filter_00", "filter_01" })
    {
        EXPECT_EQ (rig.circuit->getParameter (juce::String (g) + "-cType").toString(), "none");
        // Checked apart from the value, because the cast below would turn an int into 1000.0 just
        // as well.
        EXPECT_TRUE (rig.circuit->getParameter (juce::String (g) + "-freq").isDouble());
        EXPECT_EQ ((double) rig.circuit->getParameter (juce::String (g) + "-freq"), 1000.0);
        EXPECT_EQ ((double) rig.circuit->getParameter (juce::String (g) + "-q"), 0.5);
        EXPECT_EQ ((double) rig.circuit->getParameter (juce::String (g) + "-db"), 0.0);
        EXPECT_EQ ((double) rig.circuit->getParameter (juce::String (g) + "-gaindb"), 0.0);
    }
    EXPECT_TRUE (rig.circuit->getParameter ("ENABLE").isInt());
    // Index 2 lies beyond this two-section chain and reads back as void.
    EXPECT_TRUE (rig.circuit->getParameter ("filter_02-cType").isVoid());

    circuitRig stored ("s_filter_2nd_1", false, { { "filter_00-freq", 250.0 }, { "filter_00-cType", "lp" },
                                                   { "ENABLE", 0 } });
    EXPECT_EQ ((double) stored.circuit->getParameter ("filter_00-freq"), 250.0);
    EXPECT_EQ ((int) stored.circuit->getParameter ("ENABLE"), 0);
    EXPECT_EQ (circuitAs<float1> (stored).m_filters[0].frequencyHz, 250.0);
    EXPECT_EQ (circuitAs<float1> (stored).m_filters[0].type, "lp");
}

// A stored integer "-config" becomes a type text when the circuit is built, and the property is
// removed. The numbering is not that of the first-order chains: 1 means "ls" here and "hp" there.
// Integers outside 0 to 6 give "none"; the text "3" and the double 3.0 are not converted and stay
// stored.
TEST (s_filter_2nd, oldConfigConversion)
{
    struct configCase { juce::var stored; const char* type; bool removed; };
    const configCase cases[] = {
        { 0, "eq", true },  { 1, "ls", true },    { 2, "hp", true },   { 3, "hs", true },   { 4, "lp", true },
        { 5, "bp", true },  { 6, "n", true },     { 7, "none", true }, { -1, "none", true },
        { "3", "none", false }, { 3.0, "none", false },
    };
    for (auto& c : cases)
    {
        circuitRig rig ("s_filter_2nd_1", true, { { "filter_00-config", c.stored } });
        EXPECT_EQ (rig.circuit->getParameter ("filter_00-cType").toString(), c.type) << c.stored.toString();
        EXPECT_EQ (rig.circuit->getParameter ("filter_00-config").isVoid(), c.removed) << c.stored.toString();
        // The section must already hold the converted type, so the conversion has to happen before
        // the sections read their parameters.
        EXPECT_EQ (circuitAs<double1> (rig).m_filters[0].type, c.type);
        rig.circuit->rebuild(); // a second rebuild changes nothing
        EXPECT_EQ (rig.circuit->getParameter ("filter_00-cType").toString(), c.type);
    }
    // An index beyond the chain is converted too, and every group up to 07 exists afterwards.
    circuitRig rig ("s_filter_2nd_1", false, { { "filter_05-config", 4 } });
    // The chain has one section, so the converted index 5 can be seen in the parameters only.
    EXPECT_EQ (rig.circuit->getParameter ("filter_05-cType").toString(), "lp");
    EXPECT_TRUE (rig.circuit->getParameter ("filter_05-config").isVoid());
}

TEST (s_filter_2nd, transformationAppliesAtRebuild)
{
    circuitRig rig ("s_filter_2nd_1", false, { { "filter_00-freq", 500.0 }, { "filter_00-cType", "lp" } });
    rig.circuit->setTransformation ("filter_00-freq", "x*2", true);
    rig.circuit->rebuild();
    // 500 is what is stored; the section gets 500 * 2.
    EXPECT_EQ (circuitAs<float1> (rig).m_filters[0].frequencyHz, 1000.0);
}

TEST (s_filter_2nd, enableSelectsFilteringOrBitExactBypass)
{
    // 1.5 filters like 1, which fits a value that loses its fraction on the way to an integer,
    // while 2 and -1 bypass. So the switch does not treat every non-zero value as "on".
    struct enableCase { juce::var value; bool filters; };
    for (auto c : { enableCase { 1, true }, enableCase { 0, false }, enableCase { 2, false },
                    enableCase { -1, false }, enableCase { 1.5, true } })
        for (bool dbl : { false, true })
        {
            circuitRig rig ("s_filter_2nd_2", dbl, { { "filter_00-cType", "lp" }, { "ENABLE", c.value } });
            // The right value is a negative subnormal: a float section would flush it to +0, so
            // identical bits can come from the bypass alone.
            const float l = 0.123456789f, r = -1.0e-40f;
            for (auto step : { rig.mono, rig.stereo })
            {
                rig.inputs[0] = { l, r };
                step();
                const auto out = rig.out();
                // The same check serves both steps, so the mono bypass has to deliver the right
                // input too, not a copy of the left.
                EXPECT_EQ (sameBits (out.left, l) && sameBits (out.right, r), ! c.filters) << c.value.toString();
            }
        }
}

TEST (s_filter_2nd, firstOutputIsB0TimesInput)
{
    circuitRig f ("s_filter_2nd_1", false, { { "filter_00-cType", "lp" }, { "filter_00-freq", 3000.0 } });
    // coefficients[3] is b0. With empty history the other terms of the sum are zero, so the first
    // output is this one product and can be compared exactly.
    const float b0f = circuitAs<float1> (f).m_filters[0].coefficients[3];
    EXPECT_EQ (f.runStereo (0.7f, -0.3f).left, b0f * 0.7f);
    circuitRig d ("s_filter_2nd_1", true, { { "filter_00-cType", "lp" }, { "filter_00-freq", 3000.0 } });
    const double b0d = circuitAs<double1> (d).m_filters[0].coefficients[3];
    // The product is formed in double and rounded once, at the pin. Multiplying in float could
    // differ in the last bit.
    EXPECT_EQ (d.runStereo (0.7f, -0.3f).left, (float) (b0d * (double) 0.7f));
}

TEST (s_filter_2nd, monoMatchesStereoLeftAndKeepsRightHistory)
{
    const parameterList p = { { "filter_00-cType", "hs" }, { "filter_00-db", 6.0 }, { "filter_01-cType", "n" } };
    circuitRig mono ("s_filter_2nd_2", false, p), stereo ("s_filter_2nd_2", false, p);
    juce::Random rnd (7);
    for (int i = 0; i < 200; ++i)
    {
        const float x = rnd.nextFloat() - 0.5f;
        // The right input of 0.9 must not reach the output: the mono step works on the left alone
        // and duplicates its result.
        const auto m = mono.runMono (x, 0.9f);
        EXPECT_EQ (m.left, m.right);
        EXPECT_EQ (stereo.runStereo (x, rnd.nextFloat()).left, m.left);
    }
    // The right history was zero at the start, and the mono step has not written to it in 200
    // samples.
    for (auto& f : circuitAs<float2> (mono).m_filters)
        EXPECT_EQ (f.outputHistory[1][1], 0.0f);
}

TEST (s_filter_2nd, flushRules)
{
    // Float: a subnormal or -0 result becomes +0; the smallest normal passes.
    circuitRig f ("s_filter_2nd_1", false, { { "filter_00-cType", "none" } });
    // Even a "none" section stores its result through the flush. sameBits is needed because -0 and
    // +0 compare equal.
    EXPECT_TRUE (sameBits (f.runStereo (1e-40f, -0.0f).left, 0.0f));
    EXPECT_TRUE (sameBits (f.out().right, 0.0f));
    EXPECT_EQ (circuitAs<float1> (f).m_filters[0].outputHistory[1][0], 0.0f);
    EXPECT_EQ (f.runStereo (1.2e-38f, 0).left, 1.2e-38f);
    // Double: 1e-40 is far above 2^-1021 and reaches the pin as a float subnormal.
    circuitRig d ("s_filter_2nd_1", true, { { "filter_00-cType", "none" } });
    EXPECT_EQ (d.runStereo (1e-40f, 0).left, 1e-40f);
    // A non-finite input clears out of the history instead of poisoning it.
    circuitRig lp ("s_filter_2nd_1", false, { { "filter_00-cType", "lp" } });
    lp.runStereo (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    // Two samples push the bad input out of a second-order section's input memory; the outputs
    // calculated meanwhile must not keep it alive.
    for (int i = 0; i < 4; ++i)
        lp.runStereo (0, 0);
    const auto out = lp.runStereo (1, 1);
    EXPECT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
    // An input of 1 gives exactly b0 only if the remembered inputs and outputs are truly zero, not
    // merely small.
    EXPECT_EQ (out.left, circuitAs<float1> (lp).m_filters[0].coefficients[3]);
}

TEST (s_filter_2nd, parameterChanges)
{
    circuitRig rig ("s_filter_2nd_4", false, { { "filter_00-cType", "lp" } });
    auto& sections = circuitAs<float4> (rig).m_filters;
    rig.runStereo (0.5f, 0.5f);
    const float y1 = sections[0].outputHistory[1][0];
    // A zero would make the "history kept" checks below meaningless.
    ASSERT_NE (y1, 0.0f);

    // Names in any case; one section only; history kept on numeric changes.
    EXPECT_EQ (rig.change ("FILTER_00-FREQ", 2000.0), 0);
    EXPECT_EQ (sections[0].frequencyHz, 2000.0);
    EXPECT_EQ (sections[0].outputHistory[1][0], y1);
    EXPECT_EQ (rig.change ("filter_01-Q", 3.0), 0);
    EXPECT_EQ (sections[1].q, 3.0);
    // The Q of 3.0 went to section 1; its neighbour still has the default.
    EXPECT_EQ (sections[0].q, 0.5);
    rig.change ("filter_03-gaindb", -6.0);
    EXPECT_EQ (sections[3].outputGainDb, -6.0);
    rig.change ("filter_02-db", 3.0);
    EXPECT_EQ (sections[2].gainDb, 3.0);

    // Names that do not address a section of this chain change nothing.
    for (const char* ignored : { "filter_04-freq", "filter_0-freq", "filter_00-config", "<meta>", "", "filter_00-freqx" })
        EXPECT_EQ (rig.change (ignored, 5.0), 0) << ignored;
    // The value 5.0 was sent under names close to "filter_00-freq" and must not have landed here.
    EXPECT_EQ (sections[0].frequencyHz, 2000.0);

    // Type: the same code in capitals keeps the history, a display name clears it.
    rig.change ("filter_00-cType", "LP");
    EXPECT_EQ (sections[0].outputHistory[1][0], y1);
    EXPECT_EQ (sections[0].type, "LP");
    // "Low Pass" differs from "LP" by more than case, which counts as a change of type and empties
    // the history.
    rig.change ("filter_00-cType", "Low Pass");
    EXPECT_EQ (sections[0].outputHistory[1][0], 0.0f);
    rig.change ("filter_00-freq", std::numeric_limits<double>::quiet_NaN());
    // The section stores a NaN frequency as it is. A NaN is unequal even to itself, so isnan is
    // needed.
    EXPECT_TRUE (std::isnan (sections[0].frequencyHz));
}

TEST (s_filter_2nd, changesBeforePrepareOnlyStore)
{
    auto tree = juce::ValueTree ("circuit");
    // Built without the rig, so that prepare has not run. There is no module either.
    std::unique_ptr<II_circuit> c (createCircuitFrom (digitalRegistry(), false, "s_filter_2nd_1", 1, tree, nullptr, nullptr));
    // A cast to a reference throws std::bad_cast if the registry delivers another class, so s
    // cannot be a null object.
    auto& s = dynamic_cast<s_filter_2nd<float, 1>&> (*c);
    const float before = s.m_filters[0].coefficients[3];
    c->parameterChanged ("filter_00-cType", "hp");
    c->parameterChanged ("filter_00-freq", 300.0);
    EXPECT_EQ (s.m_filters[0].type, "hp");
    // The type and frequency above reached the section, but the coefficients are still those it
    // was created with; calculating them is left to prepare.
    EXPECT_EQ (s.m_filters[0].coefficients[3], before);
}

TEST (s_filter_2nd, prepareClearsHistoryAndRedesigns)
{
    circuitRig rig ("s_filter_2nd_1", true, { { "filter_00-cType", "bp" } });
    rig.runStereo (1, 1);
    rig.circuit->sampleRate = 96000.0;
    // The sample just run has filled the history, and prepare must both empty it and hand the new
    // rate to the section.
    rig.circuit->prepare();
    auto& f = circuitAs<double1> (rig).m_filters[0];
    EXPECT_EQ (f.sampleRate, 96000.0);
    EXPECT_EQ (f.inputHistory[1][0], 0.0);
    EXPECT_EQ (f.outputHistory[1][1], 0.0);
}

TEST (s_filter_2nd, responseOfLowPassAtCorner)
{
    // The designer's corner: -6.02 dB at 1000 Hz with Q 0.5 (not exactly, since it uses 6.283 for 2 pi).
    circuitRig rig ("s_filter_2nd_1", true, { { "filter_00-cType", "lp" }, { "filter_00-q", 0.5 } });
    double peak = 0;
    // One second of a 1000 Hz sine. The first half is left for the transient to fade, and the peak
    // is taken from the second.
    for (int i = 0; i < 48000; ++i)
    {
        const float y = rig.runStereo ((float) std::sin (2 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0), 0).left;
        if (i > 24000)
            peak = std::max (peak, (double) std::abs (y));
    }
    // At its corner a second-order low-pass has a gain equal to Q, here 0.5, or -6.02 dB. A period
    // has 48 samples, 7.5 degrees apart, and the corner's shift of 90 degrees is 12 whole samples,
    // so the crests still fall practically on a sample. A crest midway between two samples would
    // read about 0.019 dB low, more than the tolerance.
    EXPECT_NEAR (20 * std::log10 (peak), -6.02, 0.01);
}

namespace
{
// A module that records step-function refresh requests and checks the circuit lock is held meanwhile.
struct recordingModule : II_module
{
    juce::CriticalSection lock;
    std::vector<II_circuit*> refreshed;
    // Holds the finding of the latest request, not a summary of them.
    bool lockHeld = false;

    void reinitialise (int, bool, bool, bool) override {}
    void refreshGUI() override {}
    juce::CriticalSection* getEngineLock() override { return &lock; }
    II_engine* getEngine() override { return nullptr; }
    juce::String getName() override { return "test"; }
    void showMessage (const juce::String&) override {}
    void setMeta (const juce::String&, const juce::var&) override {}
    void subscribeMeta (const juce::String&) override {}
    void requestMeta() override {}
    void sendMetaToCircuits (const juce::String&, const juce::var&) override {}
    void refreshCircuitStepFunctions (II_circuit* circuit) override
    {
        refreshed.push_back (circuit);
        // The probe needs a thread of its own: a juce::CriticalSection can be entered again by the
        // thread that holds it, so tryEnter on the calling thread would succeed even with the lock
        // held.
        std::thread other ([this] {
            const bool entered = lock.tryEnter();
            // If the probe did get in, it has to leave again on this same thread, or the lock
            // would stay taken.
            if (entered)
                lock.exit();
            lockHeld = ! entered;
        });
        // Waiting here keeps the caller inside the call until the probe is done, and makes
        // lockHeld readable afterwards without a race.
        other.join();
    }
    bool paramToCoreInternal (const juce::String&, const juce::var&, bool) override { return false; }
    float getSampleRate() override { return 48000.0f; }
    int getChannelsInUse() override { return 2; }
    void setChannelsInUse (int) override {}
    void toggleTrueBypass() override {}
};
} // namespace

TEST (s_filter_2nd, enableAsksTheModuleForNewStepFunctions)
{
    // Declared before the circuit and so destroyed after it; the circuit holds a plain pointer to
    // the module.
    recordingModule module;
    std::unique_ptr<II_circuit> c (createCircuitFrom (digitalRegistry(), true, "s_filter_2nd_1", 1,
                                                      juce::ValueTree ("circuit"), nullptr, &module));
    ASSERT_NE (c, nullptr);
    c->storeParameter ("ENABLE", 1, true);  // the same value still refreshes
    EXPECT_EQ (c->parameterChanged ("enable", 1), 0);
    c->storeParameter ("ENABLE", 0, true);
    EXPECT_EQ (c->parameterChanged ("ENABLE", 0), 0);
    // One request per notice, including the first, where ENABLE was 1 already. Stopping here on
    // another count also protects the index below.
    ASSERT_EQ (module.refreshed.size(), 2u);
    EXPECT_EQ (module.refreshed[0], c.get());
    EXPECT_TRUE (module.lockHeld);
    // With ENABLE 0 the module now gets the bypass step.
    pinValue in { 0.25f, -0.5f };
    // The input pin holds a pointer, so in has to live until the step has run; the output pin
    // holds its value itself.
    c->getInputPin (0)->value = &in;
    c->getProcessFunction (true)();
    EXPECT_EQ (c->getOutputPin (0)->value.right, -0.5f);
    EXPECT_EQ (c->parameterChanged ("filter_00-freq", 300.0), 0);
    // A section parameter is handled within the sections and needs no new step function, so the
    // count stays at two.
    EXPECT_EQ (module.refreshed.size(), 2u);
}
