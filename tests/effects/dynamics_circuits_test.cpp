// The dynamics circuit file: registration and common frame, the optical compressor circuits, the optical cell,
// compander and limiter, gates and the amplitude modulator.

#include "circuits/effects/dynamics/optocompressor.h"
#include "framework/standarddigital.h"
#include "tests/effects/dynamics_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace tubeforge
{
namespace
{
using test::dynamicsCircuitUnderTest;
using test::dynamicsRegistry;

// Full double precision matters here because several tests compare the circuit with std::sin
// sample by sample, some of them bit for bit.
constexpr double pi = 3.14159265358979323846;
// fromDb and toDb share the factor 8.656, so they undo each other exactly apart from rounding:
// fromDb (-20) = exp (-2.3105), about 0.0992, and toDb brings it back to -20. Change the factor in
// both or in neither, since the expected levels below are built from them.
double fromDb (double db) { return std::exp (db / 8.656); }
// A gain of 0 gives minus infinity here, so an EXPECT_NEAR on a silent output fails instead of
// passing by accident.
double toDb (double g) { return 8.656 * std::log (g); }

// The order is part of the contract: the registration test compares entry i with registry entry i
// and then addresses single entries by index, such as 5 and 6 for the first two followers. A new
// type must go in at the position where it is registered.
const char* const allTypes[] = { "opto_compression_circuit", "simplified_optical_compressor",
                                 "simplified_optical_compressor2", "simplified_optical_compressor3",
                                 "simplified_optical_compressor4", "envelope_follower", "envelope_follower2",
                                 "envelope_follower_3", "envelope_follower4", "noisegate_1", "noisegate_lp",
                                 "frequencymodulator", "noisegate_nine", "compander", "limiter" };

//==============================================================================
TEST (dynamicsRegistrationTest, TypesInTheirOrderWithTheirTexts)
{
    const auto& r = dynamicsRegistry();
    // This is an ASSERT so that the loop and the fixed indices below cannot read past the end of a
    // shorter registry.
    ASSERT_EQ (r.size(), std::size (allTypes));
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_EQ (r[i].name, allTypes[i]);
        EXPECT_EQ (r[i].categories, juce::StringArray ("Misc")) << allTypes[i];
        // Only the length of the version text is checked for every type; single values are pinned
        // further down.
        EXPECT_EQ (r[i].version.length(), 6) << allTypes[i];
    }
    EXPECT_EQ (r[5].searchText, "envelope_follower simplified envelope follower");
    EXPECT_EQ (r[6].searchText, "envelope_follower2 simplified envelope follower");
    EXPECT_EQ (r[5].description, r[6].description);
    EXPECT_EQ (r[5].version, r[6].version);
    EXPECT_EQ (r[0].description, "The optical circuit in an opto compressor.");
    // Index 14 is the last entry, the limiter.
    EXPECT_EQ (r[15 - 1].version, "150204");
}

TEST (dynamicsRegistrationTest, EveryTypeRunsInBothPrecisionsAndSilenceGivesSilence)
{
    for (const char* type : allTypes)
        for (bool dbl : { false, true })
        {
            // A fresh circuit for each type and precision keeps state from leaking between cases;
            // the mono and stereo runs below do share one instance.
            dynamicsCircuitUnderTest c (type, dbl);
            ASSERT_TRUE (c.valid()) << type;
            EXPECT_EQ (c->bIs64bit, dbl);
            EXPECT_TRUE (c->isDigital());
            EXPECT_EQ (c->getInputPinName (0).substring (0, 2), "In") << type;
            for (bool mono : { true, false })
            {
                // No input has been set at this point, so this exercises the unconnected state,
                // first through the mono and then through the stereo function.
                const auto y = c.run (100, mono);
                // (the Butterworth follower's alternating 1e-8 input offset leaves only rounding behind)
                EXPECT_NEAR (y.left, 0.0f, 1e-9f) << type << " unconnected input";
                EXPECT_NEAR (y.right, 0.0f, 1e-9f) << type;
            }
        }
}

TEST (dynamicsFrameTest, ANonFiniteSampleDoesNotPoisonTheState)
{
    // One NaN (or infinite) sample on every input; after it, silence must settle back to silence.
    for (const char* type : allTypes)
        for (float bad : { std::nanf (""), INFINITY })
        {
            // The order is what counts: 100 samples of ordinary signal to build up state, a single
            // bad frame, then one second of zeros. A filter or envelope that had stored the NaN
            // would still return it at the end, because NaN survives every later multiply and add.
            dynamicsCircuitUnderTest c (type, false);
            c.input (0, 0.1f);
            c.input (1, 0.1f);
            c.run (100);
            c.input (0, bad);
            c.input (1, bad);
            // Exactly one stereo step sees the bad value, so recovery has to come from the circuit
            // and not from a longer disturbance being averaged out.
            c.step (false);
            c.input (0, 0.0f);
            c.input (1, 0.0f);
            const auto y = c.run (48000, false);
            // The finite check comes on its own because it names the failure clearly; the level
            // check after it allows a small remainder.
            EXPECT_TRUE (std::isfinite (y.left) && std::isfinite (y.right)) << type << " " << bad;
            EXPECT_NEAR (y.left, 0.0f, 1e-3f) << type << " " << bad; // (a 1 Hz high-pass tail may remain)
        }
}

TEST (dynamicsFrameTest, DeclaringKeepsValuesAlreadyPresent)
{
    // The threshold is handed over before the circuit declares its parameters. It must survive at
    // -6, while the ratio, which was not supplied, gets its default of 100.
    dynamicsCircuitUnderTest c ("limiter", false, 48000.0, { { "fThresholdDb", -6.0 } });
    EXPECT_EQ (c.parameter ("fThresholdDb"), -6.0);
    EXPECT_EQ (c.parameter ("fRatio"), 100.0);
    EXPECT_TRUE (c->getParameter ("iEnable").isInt());
}

TEST (dynamicsFrameTest, ByNameHandlersMatchPrefixesInAnyCase)
{
    // envelope_follower4 starts afresh only on a cut-off change it recognises; watch its low-pass by its output.
    for (const char* name : { "fLowpassHz", "FLOWPASSHZ", "fLowpassHzExtra" })
    {
        // Storing the value and sending the notice are separate calls here, so the same stored
        // 2000 Hz can be announced under different spellings of the name.
        dynamicsCircuitUnderTest c ("envelope_follower4", false);
        c.input (0, 1.0f);
        // After 200 samples the envelope is still rising towards its final value, which leaves
        // room for a faster low-pass to show up as a jump of more than 0.01 within 20 samples.
        const float before = c.run (200).left;
        c->storeParameter ("fLowpassHz", 2000.0, true);
        c->parameterChanged (name, 2000.0);
        EXPECT_GT (c.run (20).left - before, 0.01f) << name; // the faster low-pass moves the envelope on
    }
    dynamicsCircuitUnderTest c ("envelope_follower4", false);
    c.input (0, 1.0f);
    c.run (200);
    c->storeParameter ("fLowpassHz", 2000.0, true);
    // The stored value has already changed, but the unrecognised name must return 0 and leave the
    // running filter alone.
    EXPECT_EQ (c->parameterChanged ("fLowpass", 2000.0), 0); // shorter than the name: not handled
    dynamicsCircuitUnderTest reference ("envelope_follower4", false);
    reference.input (0, 1.0f);
    // 200 + 20 samples here against 220 uninterrupted ones in the reference: exact equality proves
    // that the ignored notice neither reset the state nor changed a coefficient.
    EXPECT_EQ (c.run (20).left, reference.run (220).left);
}

TEST (dynamicsFrameTest, MonoOnlyTypesAnswerAStereoRequestWithMono)
{
    for (const char* type : { "envelope_follower", "envelope_follower2", "envelope_follower4", "compander", "limiter" })
    {
        dynamicsCircuitUnderTest c (type, false);
        // Both requests must return the same function, so a stereo caller of these types gets the
        // mono one.
        EXPECT_EQ (c->getProcessFunction (false), c->getProcessFunction (true)) << type;
        // The right input differs in sign and size from the left, so equal outputs can only come
        // from copying one channel.
        c.input (0, 0.5f, -0.9f);
        c.input (1, 0.5f, 0.0f);
        const auto y = c.run (10, false);
        EXPECT_EQ (y.left, y.right) << type;
    }
    dynamicsCircuitUnderTest stereo ("envelope_follower_3", false);
    // The counterexample: this follower has a stereo function of its own.
    EXPECT_NE (stereo->getProcessFunction (false), stereo->getProcessFunction (true));
}

//==============================================================================
TEST (simplifiedOpticalCompressorTest, DefaultsOfTheThreeClasses)
{
    // The types stored matter as well as the values: the bass frequency must be declared as an
    // integer, the others are read as doubles.
    struct row { const char* type; double amount; int bass; double attack; };
    for (auto r : { row { "simplified_optical_compressor", 0.0, 80, 20.0 },
                    row { "simplified_optical_compressor2", 0.0, 80, 20.0 },
                    row { "simplified_optical_compressor3", 0.25, 10, 15.0 } })
    {
        dynamicsCircuitUnderTest c (r.type, true);
        EXPECT_EQ (c.parameter ("fThresholdLin01"), 0.08);
        EXPECT_EQ (c.parameter ("fGainDb"), 4.0);
        EXPECT_EQ (c.parameter ("fAmountLin01"), r.amount);
        EXPECT_TRUE (c->getParameter ("fBassHz").isInt());
        EXPECT_EQ ((int) c->getParameter ("fBassHz"), r.bass);
        EXPECT_EQ (c.parameter ("fAttackMs"), r.attack);
    }
}

TEST (simplifiedOpticalCompressorTest, DefaultCircuitIsTheGlobalCompressorCore)
{
    // At its defaults the circuit runs the core exactly as the step-response test of the core measures it
    // (threshold 0.08, +4 dB, amount 0, bass 80 Hz, attack 20 ms): the -40 to -10 dBFS step, sample by sample.
    for (bool dbl : { false, true })
    {
        dynamicsCircuitUnderTest c ("simplified_optical_compressor", dbl);
        // The core is the reference and must be prepared with the circuit's default values. If a
        // default changes in the circuit, this call has to change with it, or the comparison fails
        // from an early sample on.
        simpleOptoCompressor core;
        core.prepare (48000.0f, true, 0.08f, 4.0f, 0.0f, 80.0f, 20.0f);
        for (int n = 0; n < 48000; ++n)
        {
            // 1 kHz at 48 kHz is 48 samples per period, so the step at n = 24000 falls after
            // exactly 500 periods, at a zero crossing, and adds no click. The cast to float gives
            // the circuit and the core identical input in both precisions.
            const float x = (float) (fromDb (n < 24000 ? -40.0 : -10.0) * std::sin (2 * pi * 1000 * n / 48000.0));
            c.input (0, x);
            // Exact equality, also for the 64-bit circuit. ASSERT stops at the first differing
            // sample, since all later ones would differ too.
            ASSERT_EQ (c.step().left, core.processSample (x, 0)) << n;
        }
    }
}

TEST (simplifiedOpticalCompressorTest, StereoChannelsAreIndependentAndMonoCopiesLeft)
{
    for (const char* type : { "simplified_optical_compressor", "simplified_optical_compressor2",
                              "simplified_optical_compressor3" })
    {
        dynamicsCircuitUnderTest c (type, false);
        float peakRight = 0;
        for (int n = 0; n < 48000; ++n)
        {
            // A loud left channel with a silent right one: if the two shared audio or filter
            // state, something would appear on the right. The peak must be exactly 0 over the
            // whole second.
            c.input (0, 0.5f * (float) std::sin (2 * pi * 1000 * n / 48000.0), 0.0f);
            peakRight = std::max (peakRight, std::abs (c.step (false).right));
        }
        EXPECT_EQ (peakRight, 0.0f) << type;
        dynamicsCircuitUnderTest mono (type, false);
        // In mono the right input of -0.7 must have no effect, and the left result appears on both
        // outputs.
        mono.input (0, 0.3f, -0.7f);
        const auto y = mono.run (5);
        EXPECT_EQ (y.left, y.right) << type;
    }
}

TEST (simplifiedOpticalCompressorTest, ParameterChangesKeepTheGainReduction)
{
    // Compress a loud tone, then change the output gain: the level moves by the gain change only (the LDR and
    // its reduction stay), while a new prepare starts dark again.
    dynamicsCircuitUnderTest c ("simplified_optical_compressor", false);
    // Plays a 1 kHz tone and returns its peak. The caller passes the running sample number so that
    // successive calls continue the same phase; 48 samples per period put one sample right on each
    // crest, so the peak is not underestimated.
    auto tone = [&] (int n0, int count) {
        float peak = 0;
        for (int n = n0; n < n0 + count; ++n)
        {
            c.input (0, 0.5f * (float) std::sin (2 * pi * 1000 * n / 48000.0));
            peak = std::max (peak, std::abs (c.step().left));
        }
        return peak;
    };
    // Two seconds let the gain reduction settle before the reference level is taken over the next
    // 100 ms.
    tone (0, 96000);
    const float compressed = tone (96000, 4800);
    c.set ("fGainDb", 10.0);
    tone (100800, 48000); // the gain smoother (10 Hz) settles
    // The gain went from the default 4 dB to 10 dB, so the ratio must be 6 dB. A circuit that
    // restarted its LDR on a parameter change would come out louder than that.
    EXPECT_NEAR (toDb (tone (148800, 4800) / compressed), 6.0, 0.2);
    c->prepare();
    EXPECT_GT (tone (0, 48), compressed * 1.5f);
}

TEST (simplifiedOpticalCompressor4Test, DarkStageGainAndRampsPerFrame)
{
    for (bool dbl : { false, true })
    {
        // Input 0.01 in the dark state: 1e7 ohm parallel to 250 kOhm is about 243.9 kOhm, over 55
        // kOhm gives 4.435, so the stage gain is about 5.435.
        dynamicsCircuitUnderTest c ("simplified_optical_compressor4", dbl);
        c.input (0, 0.01f);
        const float dark = c.step().left;
        // 1 + (R_ldr || 250 kOhm) / 55 kOhm with the LDR at about 1e7 ohm.
        EXPECT_NEAR (dark / 0.01f, 1.0 + (1e7 * 250000.0 / (1e7 + 250000.0)) / 55000.0, 0.01);
        // Stereo: one ramp step per frame, 2400 frames at 48 kHz.
        c.set ("fGainLin01", 0.0);
        c.input (0, 0.01f, 0.01f);
        // After 2399 frames the gain must still be above unity, and frame 2400 must land on it. A
        // ramp advanced once per channel would finish after 1200 stereo frames and fail the first
        // check.
        c.run (2399, false);
        EXPECT_GT (c.output().left, 0.0100001f);
        EXPECT_FLOAT_EQ (c.step (false).left, 0.01f);
        EXPECT_FLOAT_EQ (c.output().right, 0.01f);
    }
}

TEST (simplifiedOpticalCompressor4Test, ControlOnOneSideLightsOnlyThatSide)
{
    dynamicsCircuitUnderTest c ("simplified_optical_compressor4", false);
    c.input (0, 0.01f, 0.01f);
    // Both sides carry the same audio, so any level difference can only come from the control,
    // which is non-zero on the right alone.
    c.input (1, 0.0f, 1000.0f);
    const auto y = c.run (4800, false);
    EXPECT_LT (y.right, 0.5f * y.left);
}

//==============================================================================
TEST (optoCompressionCircuitTest, DeclaredPotsAndTheirGains)
{
    dynamicsCircuitUnderTest c ("opto_compression_circuit", false);
    EXPECT_EQ (c.parameter ("POSITION_RPOT_GAIN_LEFT"), 0.5);
    const auto pot = c->getParameter ("RPOT_GAIN_LEFT");
    ASSERT_TRUE (pot.isInt64());
    // The pot's settings are packed into one 64-bit value, with the taper number in bits 32 to 39.
    // This is why the value must be an int64: a 32-bit one would have lost it.
    EXPECT_EQ (((juce::int64) pot >> 32) & 0xff, 7);
    EXPECT_EQ ((juce::int64) c->getParameter ("R1"), 2 | (20 << 8) | (4 << 16));
    // Taper 7 gives 0.15 at mid rotation: make-up (1 + 50 x 0.15) / 51, reduce 0.15; the dark cell passes 0.98876.
    c.input (0, 0.1f);
    const auto audio = c.step();
    const auto control = c.output (1);
    // Worked through: 0.1 x 0.98876 x 8.5 / 51 = 0.01648 on the audio output.
    EXPECT_NEAR (audio.left, 0.1 * 0.98876 * (1 + 50 * 0.15) / 51.0, 2e-4);
    // The same cell output times 0.15 gives 0.01483 on the control output, without the make-up
    // stage.
    EXPECT_NEAR (control.left, 0.1 * 0.98876 * 0.15, 2e-4);
    EXPECT_EQ (control.left, control.right);
}

TEST (optoCompressionCircuitTest, LightAttenuatesAndLimitModeUsesTheSeriesCurve)
{
    // All pots are at full rotation, so the pot factors are 1 on both sides and only the cell and
    // the mode of the right channel shape the result.
    dynamicsCircuitUnderTest c ("opto_compression_circuit", true, 48000.0,
                                { { "POSITION_RPOT_GAIN_LEFT", 1.0 }, { "POSITION_RPOT_REDUCE_LEFT", 1.0 },
                                  { "POSITION_RPOT_GAIN_RIGHT", 1.0 }, { "POSITION_RPOT_REDUCE_RIGHT", 1.0 },
                                  { "iIsCompressor_right", 0 } });
    c.input (0, 0.1f, 0.1f);
    c.input (1, 2000.0f, 2000.0f);
    c.run (48000, false);
    const auto audio = c.output (0), control = c.output (1);
    EXPECT_LT (audio.left, 0.05f);
    // The mode difference must not reach the audio output: left and right stay identical there,
    // and only the control output tells them apart.
    EXPECT_EQ (audio.left, audio.right);
    EXPECT_GT (control.right, control.left); // 4.7 kOhm in series keeps more level
    // A floor for the attenuation: even under strong light at least 1.3 % of the input remains.
    EXPECT_GE (audio.left, 0.1f * 0.0130f);
}

TEST (optoCompressionCircuitTest, GainPotGlidesAndReducePotJumps)
{
    dynamicsCircuitUnderTest c ("opto_compression_circuit", false);
    c.input (0, 0.1f);
    const float before = c.run (10).left;
    // Both pots jump from mid rotation to full between two samples, so the single step that
    // follows separates the smoothed path from the immediate one.
    c.set ("POSITION_RPOT_GAIN_LEFT", 1.0);
    c.set ("POSITION_RPOT_REDUCE_LEFT", 1.0);
    const float next = c.step().left;
    EXPECT_GT (next, before);
    EXPECT_LT (next, 0.1f * 0.5f); // the make-up gain glides (10 Hz) towards unity
    EXPECT_NEAR (c.output (1).left, 0.1f * 0.98876f, 1e-4f); // the reduce factor applies at once
    // After one second the glide has ended. At full rotation the make-up factor is (1 + 50) / 51 =
    // 1, so the audio ends at the value the control output reached at once.
    EXPECT_NEAR (c.run (48000).left, 0.1f * 0.98876f, 1e-4f);
}

//==============================================================================
TEST (companderTest, GainLawTable)
{
    struct row { double threshold, ratio, controlDb, expectedGainDb; };
    // The expected gain is -(control - threshold) x (1 - 1 / ratio) above the threshold. Row 3: 10
    // dB above at ratio 0.5 gives -10 x (1 - 2) = +10 dB. Row 4: -20 x 0.99 = -19.8 dB. Row 5 has
    // its ratio cut to 100, so -40 x 0.99 = -39.6 dB.
    const row rows[] = {
        { -80.0, 2.0, -60.0, -10.0 },  // 20 dB above: half of it taken away
        { -80.0, 2.0, -90.0, 0.0 },    // below: unchanged
        { -80.0, 0.5, -70.0, 10.0 },   // expansion
        { -20.0, 100.0, 0.0, -19.8 },
        { -80.0, 1000.0, -40.0, -39.6 }, // ratio limited to 100
    };
    for (bool dbl : { false, true })
        for (const auto& r : rows)
        {
            dynamicsCircuitUnderTest c ("compander", dbl, 48000.0,
                                        { { "fThresholdDB", r.threshold }, { "fRatio", r.ratio } });
            c.input (0, 0.25f);
            // The control is negative on purpose: the level must be taken from its magnitude. A
            // single step is enough, because the compander adds no envelope lag of its own.
            c.input (1, (float) -fromDb (r.controlDb));
            EXPECT_NEAR (toDb (c.step().left / 0.25), r.expectedGainDb, 1e-3) << r.controlDb;
        }
}

TEST (companderTest, CompansionValueHoldsBelowTheThresholdAndGainIsBounded)
{
    dynamicsCircuitUnderTest c ("compander", false);
    c.input (0, 1.0f);
    c.input (1, (float) fromDb (-60.0));
    c.step();
    EXPECT_NEAR (c.parameter ("fCurrentCompansionDb"), -10.0, 1e-3);
    // With zero control the audio passes at exactly unity, yet the published value keeps the last
    // -10 dB. Readers of fCurrentCompansionDb must not take it for the gain in use at this moment.
    c.input (1, 0.0f);
    EXPECT_EQ (c.step().left, 1.0f);
    EXPECT_NEAR (c.parameter ("fCurrentCompansionDb"), -10.0, 1e-3);
    c.set ("fRatio", 2.0);
    // Setting a parameter clears the published value to 0.
    EXPECT_EQ (c.parameter ("fCurrentCompansionDb"), 0.0);

    // Ratio 0.01 (expansion by 99 dB per dB) from -128 dB: the law would overflow; the gain stops at +128 dB.
    dynamicsCircuitUnderTest wild ("compander", false, 48000.0, { { "fThresholdDB", -128.0 }, { "fRatio", 0.01 } });
    // The control is 128 dB above the threshold, so the law asks for 128 x 99 = 12672 dB, far
    // beyond what even a double can hold. The small input keeps the bounded output near 2.6.
    wild.input (0, 1e-6f);
    wild.input (1, 1.0f);
    const float y = wild.step().left;
    EXPECT_TRUE (std::isfinite (y));
    EXPECT_NEAR (toDb (y / 1e-6), 128.0, 0.01);
    // An infinite control compresses fully (ratio 2) or leaves the audio alone (ratio 1), never boosts it.
    struct row { double ratio; float expected; };
    // Ratio 1 is the delicate case: 1 - 1 / ratio is 0, and infinity times 0 would be NaN instead
    // of no change.
    for (auto r : { row { 2.0, 0.0f }, row { 1.0, 0.5f } })
    {
        dynamicsCircuitUnderTest c ("compander", false, 48000.0, { { "fRatio", r.ratio } });
        c.input (0, 0.5f);
        c.input (1, INFINITY);
        EXPECT_EQ (c.step().left, r.expected) << r.ratio;
    }
}

//==============================================================================
TEST (limiterTest, SteadyLevelAtTheDefaults)
{
    // DC input: the envelope settles just below the level, the output at T + (L - T) / 100 above the threshold.
    std::printf ("  %10s  %12s  %12s\n", "input dB", "output dB", "expected dB");
    for (bool dbl : { false, true })
        for (double inDb : { 6.0, 0.0, -10.0, -19.0, -30.0 })
        {
            dynamicsCircuitUnderTest c ("limiter", dbl);
            c.input (0, (float) fromDb (inDb));
            const double out = toDb (c.run (48000).left);
            // Steady envelope of the attack/release pair for a constant level.
            const double a = std::pow (0.5, 5000.0 / 48000.0), rl = std::pow (0.5, 1.0 / 48000.0);
            // Solves e = rl x (a x e + (1 - a) x level) for the envelope that no longer changes.
            // At these rates it lies about 0.002 dB below the input level.
            const double e = inDb + toDb ((1 - a) * rl / (1 - a * rl));
            // Example for 0 dB in: about 20 dB over the threshold, of which 99 % is removed, so
            // roughly -19.8 dB comes out. The -30 dB row stays below the threshold and must pass
            // unchanged.
            const double expected = e > -20.0 ? inDb - 0.99 * (e + 20.0) : inDb;
            if (! dbl)
                std::printf ("  %10.1f  %12.3f  %12.3f\n", inDb, out, expected);
            EXPECT_NEAR (out, expected, 2e-3) << inDb;
            EXPECT_EQ ((int) c->getParameter ("iIsLimiting"), inDb > -20.0 ? 1 : 0);
        }
}

TEST (limiterTest, SineIsHeldNearTheThreshold)
{
    dynamicsCircuitUnderTest c ("limiter", false);
    // A full-scale sine is 20 dB over the threshold and keeps a hundredth of that, 0.2 dB. The
    // wide tolerance leaves room for the envelope sagging between crests.
    EXPECT_NEAR (toDb (c.sinePeak (1.0, 1000.0, 96000)), -20.0 + 0.2, 0.3);
}

TEST (limiterTest, DisabledRatesAndSilence)
{
    // 2 and -1 must switch the limiter off just as 0 does, so a plain non-zero test in the circuit
    // would break this.
    for (int enable : { 0, 2, -1 })
    {
        dynamicsCircuitUnderTest c ("limiter", false, 48000.0, { { "iEnable", enable } });
        c.input (0, 0.9f);
        EXPECT_EQ (c.run (100).left, 0.9f);
        EXPECT_EQ ((int) c->getParameter ("iIsLimiting"), 0);
    }
    // At 0 Hz the attack coefficient is 0.5^0 = 1 and the envelope keeps its old value of 0. A
    // negative rate would give a coefficient above 1, so it has to act like 0.
    for (double attackHz : { 0.0, -5000.0 })
    {
        dynamicsCircuitUnderTest c ("limiter", false, 48000.0, { { "fAttackHz", attackHz } });
        c.input (0, 0.9f);
        EXPECT_EQ (c.run (1000).left, 0.9f) << attackHz; // the envelope never rises
    }
    // Negative release: held like 0 Hz (coefficient 1), never growing without bound.
    dynamicsCircuitUnderTest held ("limiter", false, 48000.0, { { "fReleaseHz", -10.0 } });
    held.input (0, 1.0f);
    held.run (100);
    held.input (0, 0.0f);
    held.run (48000);
    // After a second of silence the limiter must still report limiting, which shows that the
    // envelope was held and did not decay.
    EXPECT_EQ ((int) held->getParameter ("iIsLimiting"), 1);
    held.input (0, 0.05f);
    EXPECT_TRUE (std::isfinite (held.step().left));
    // Silence after a burst: the envelope reaches exactly 0 instead of lingering in subnormals.
    dynamicsCircuitUnderTest c ("limiter", false, 48000.0, { { "fReleaseHz", 1000.0 } });
    c.input (0, 1.0f);
    c.run (100);
    c.input (0, 0.0f);
    // At 1000 Hz the envelope halves every millisecond, so this second of silence holds 1000
    // halvings, far past the smallest float.
    c.run (48000);
    EXPECT_EQ ((int) c->getParameter ("iIsLimiting"), 0);
    c.set ("fThresholdDb", -128.0);
    // Even with the threshold lowered to -128 dB the decayed envelope must not count as limiting.
    EXPECT_EQ ((int) c->getParameter ("iIsLimiting"), 0);
}

//==============================================================================
TEST (noiseGateTest, OpensAtTheThresholdAndTracksBelowIt)
{
    // Threshold -71 dB; the table shows gain after each sample of a held envelope.
    const double threshold = fromDb (-71.0);
    for (bool dbl : { false, true })
    {
        dynamicsCircuitUnderTest c ("noisegate_1", dbl);
        c.input (0, 1.0f);
        EXPECT_EQ (c.step().left, 0.0f); // closed after prepare
        c.input (1, (float) threshold);
        // Compared with a few units of rounding allowed, because the threshold cast to float can
        // fall slightly below the double value.
        EXPECT_FLOAT_EQ (c.step().left, 1.0f); // open within one sample
        c.input (1, (float) (0.5 * threshold));
        if (! dbl)
            std::printf ("  %6s  %8s\n", "sample", "gain");
        for (int n = 1; n <= 8; ++n)
        {
            const float g = c.step().left;
            if (! dbl)
                std::printf ("  %6d  %8.5f\n", n, g);
            // At half the threshold the target gain is 0.5, and each sample covers half of the
            // remaining distance: 0.75, 0.625, 0.5625 and so on.
            EXPECT_NEAR (g, 0.5 + 0.5 * std::pow (0.5, n), 1e-5);
        }
        c.run (100);
        EXPECT_NEAR (c.output().left, 0.5f, 1e-5f);
        // The parameter publishes the target gain the envelope asks for.
        EXPECT_NEAR (c.parameter ("fOutGateLin01"), 0.5, 1e-5);
    }
}

TEST (noiseGateTest, ClosesAgainInSilence)
{
    dynamicsCircuitUnderTest c ("noisegate_1", false);
    c.input (0, 1.0f);
    c.input (1, 1.0f);
    EXPECT_EQ (c.step().left, 1.0f);
    c.input (1, 0.0f);
    // In full silence the gate closes far more slowly than when it tracks a non-zero envelope:
    // half open after 100 ms, not after one sample.
    EXPECT_NEAR (c.run (4800).left, 0.5f, 0.01f); // 100 ms half-time at the least
    // Another 20 seconds are 200 half-times; 2^-200 is below the smallest float, so the result
    // must be exactly 0.
    EXPECT_EQ (c.run (48000 * 20).left, 0.0f);    // and down to exactly 0
    // The published value is not updated by a zero envelope and still shows the last open state.
    EXPECT_EQ (c.parameter ("fOutGateLin01"), 1.0);
}

TEST (noiseGateTest, ThresholdLimitsAndLink)
{
    struct row { double db; double effective; };
    for (auto r : { row { -(double) FLT_MAX, -120.0 }, row { -200.0, -120.0 }, row { 30.0, 16.0 } })
    {
        dynamicsCircuitUnderTest c ("noisegate_1", false, 48000.0, { { "fThresoldDB", r.db } });
        c.input (0, 1.0f);
        // Just above the limited threshold the gate must open fully in one sample, and at half of
        // it the gain must settle at 0.5. Together the two checks pin the effective threshold,
        // whatever value was requested.
        c.input (1, (float) fromDb (r.effective) * 1.0001f);
        EXPECT_EQ (c.step().left, 1.0f) << r.db;
        c.input (1, (float) fromDb (r.effective) * 0.5f);
        EXPECT_NEAR (c.run (200).left, 0.5f, 1e-3f) << r.db;
    }
    // Only the value 1 links the channels. With 2 or -1 each side follows its own envelope, so the
    // left opens and the right stays shut; linked, both get the same 0.25 on the first sample.
    for (int link : { 2, -1, 1 })
    {
        dynamicsCircuitUnderTest c ("noisegate_1", false, 48000.0, { { "bLink", link } });
        c.input (0, 1.0f, 1.0f);
        c.input (1, (float) fromDb (-71.0), 0.0f);
        const auto y = c.step (false);
        EXPECT_EQ (y.left, link == 1 ? 0.25f : 1.0f) << link;
        EXPECT_EQ (y.right, link == 1 ? 0.25f : 0.0f) << link;
    }
}

TEST (lowPassGateTest, EnvelopeChoosesTheCutoff)
{
    // The gate's output for a 5 kHz tone rises with the envelope: fully open at the threshold, the lower cut-off
    // at 0; a steady 1 passes at unity.
    for (const char* type : { "noisegate_lp", "noisegate_nine" })
    {
        const char* envelopePin = std::string (type) == "noisegate_lp" ? "InEnvelope" : "InControl";
        // Measures the peak of a 5 kHz tone with the envelope held at r times the threshold. Each
        // call builds a new circuit, so no filter state carries over from one level to the next.
        auto level = [&] (double r) {
            dynamicsCircuitUnderTest c (type, false);
            // The pin is looked up by name because the two types call their envelope input
            // differently.
            const int pin = c->getInputPinIndex (envelopePin);
            c.input (pin, (float) (r * fromDb (-71.0)));
            return c.sinePeak (1.0, 5000.0, 4800);
        };
        const float closed = level (0.0), half = level (0.5), open = level (1.0);
        EXPECT_LT (closed, 0.25f) << type;
        EXPECT_GT (half, closed) << type;
        EXPECT_GT (open, half) << type;
        EXPECT_GT (open, 0.9f) << type;
        dynamicsCircuitUnderTest c (type, true);
        c.input (0, 1.0f);
        // No envelope is connected here, so the gate is at its lowest cut-off; a constant input
        // still passes at unity, because closing only moves the cut-off and does not lower the
        // gain.
        EXPECT_NEAR (c.run (48000).left, 1.0f, 1e-5f) << type;
        EXPECT_EQ (c.parameter ("fOutGateLin01"), 1.0) << type;
    }
}

TEST (lowPassGateTest, EnvelopeOutputOfTheNineGate)
{
    dynamicsCircuitUnderTest c ("noisegate_nine", true);
    c.input (1, -0.3f);
    c.run (48000);
    // The envelope output is the magnitude of the control, so -0.3 settles at +0.3.
    EXPECT_NEAR (c.output (1).left, 0.3f, 1e-4f);
    EXPECT_EQ (c.parameter ("fOutGateLin01"), 1.0); // negative control: first entry
    dynamicsCircuitUnderTest flat ("noisegate_nine", false, 48000.0, { { "fDiffComponent", 0.0 } });
    flat.input (1, 0.2f);
    flat.step();
    EXPECT_LT (flat.output (1).left, 0.2f); // just the low-passed control, no slope term
}

//==============================================================================
TEST (frequencyModulatorTest, SineTimesInputAndRamps)
{
    dynamicsCircuitUnderTest c ("frequencymodulator", false);
    c.input (0, 1.0f);
    EXPECT_EQ (c.step().left, 0.0f);
    // With an input of 1 the output is the modulator itself. Its phase starts at 0 and advances by
    // 10 / 48000 of a turn per sample, so the second sample is about 0.00131.
    EXPECT_NEAR (c.step().left, std::sin (6.28318 * 10.0 / 48000.0), 1e-7);
    c.set ("fAmplitude", 0.0);
    c.set ("fOffset", 1.0);
    // Both ramps start on the same frame and take 2400 of them: after 2399 the output must still
    // differ from 1, and on the next it must be exactly 1.
    c.run (2399);
    EXPECT_NE (c.output().left, 1.0f);
    EXPECT_EQ (c.step().left, 1.0f);
    // The finished ramp must stay put: no overshoot and no rounding drift over further samples.
    EXPECT_EQ (c.run (100).left, 1.0f);
    c.input (0, 0.5f, -0.25f);
    const auto y = c.step (false);
    EXPECT_EQ (y.left, 0.5f);
    EXPECT_EQ (y.right, -0.25f);
}

// A circuit that counts the "<meta>" notices it receives.
class noticeRecorder : public standard_digital<float>
{
public:
    noticeRecorder() : standard_digital<float> ("recorder", 9, juce::ValueTree ("parameters"), nullptr, nullptr)
    {
        // The pin needs its name before the test can attach it to a node with setPinNode.
        inputs[0].name = "In";
    }
    void prepare() override {}
    int parameterChanged (const juce::String& name, const juce::var& value) override
    {
        // Both the name and the text must match, so ordinary parameter changes arriving here do
        // not disturb the count.
        if (name == "<meta>" && value.toString() == "outz")
            ++notices;
        return 0;
    }
    int notices = 0;
};

TEST (dynamicsFrameTest, OnlyTheModulatorPassesOutputImpedanceNoticesOn)
{
    for (const char* type : allTypes)
    {
        dynamicsCircuitUnderTest c (type, false);
        noticeRecorder listener;
        // The recorder's input and the circuit's output join the same node "n", which is what lets
        // a notice travel from one to the other.
        listener.setPinNode ("In", "n");
        listener.connectNode (c->getOutputPin (0), "n");
        c->parameterChanged ("<meta>", "outz");
        c->parameterChanged ("<meta>", "other");
        // Circuit and recorder are new for each type, so the count starts at 0 and a single "outz"
        // must give exactly 1 for the modulator and 0 for the rest.
        EXPECT_EQ (listener.notices, juce::String (type) == "frequencymodulator" ? 1 : 0) << type;
    }
}
} // namespace
} // namespace tubeforge
