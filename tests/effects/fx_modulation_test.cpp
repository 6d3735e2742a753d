// Registration of the digital effect circuits; true bypass, delay line, chorus, wah and stereo panner.

#include "tests/effects/fx_test_support.h"

#include <algorithm>

namespace tubeforge::fxtest
{
using namespace fx;

//======================================================================================================================
TEST (FxRegistration, ElevenTypesInOrderWithTheirTexts)
{
    // Order counts here: row i is compared with registry entry i, so a newly registered type needs
    // its row at the same position.
    struct row
    {
        const char* name;
        const char* keywords;
        const char* category;
        const char* version;
    };
    const row expected[] = {
        { "stft_pitchshifter", "pitch shift stft whammy", "Pitch", "140618" },
        { "envelopematcher", "envelope matcher sidechain", "Misc", "140618" },
        { "envelopematcher_stereo", "envelope matcher sidechain stereo", "Misc", "160206" },
        { "anti_aliasing", "anti aliasing filter", "Filters", "160217" },
        { "reverb_ambience_a", "reverb ambience", "Reverbs", "140618" },
        { "exciter_circuit", "exciter mix ambience", "Misc", "140618" },
        { "chorus_circuit", "chorus", "Misc", "150521" },
        { "wah_circuit", "wah transformer", "Misc", "140618" },
        { "true_bypass", "true bypass switch", "Misc", "140618" },
        { "delay_circuit", "delay", "Misc", "140904" },
        { "super_pan", "pan haas delay filter", "Misc", "150512" },
    };
    const auto& registry = effectsRegistry();
    // This has to stop the test on a mismatch, because the loop below runs over the registry's
    // size and uses the same index on the expected rows.
    ASSERT_EQ (registry.size(), std::size (expected));
    for (size_t i = 0; i < registry.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (registry[i].name, expected[i].name);
        // The search text is built from the type name, one space and the keywords, so
        // "delay_circuit" is found under "delay_circuit delay".
        EXPECT_EQ (registry[i].searchText, juce::String (expected[i].name) + " " + expected[i].keywords);
        EXPECT_EQ (registry[i].categories, juce::StringArray (expected[i].category));
        EXPECT_EQ (registry[i].version, expected[i].version);
        // Each name must yield a circuit in both precisions, and the circuit has to report the
        // precision that was asked for.
        for (bool dbl : { false, true })
        {
            std::unique_ptr<II_circuit> c (createCircuitFrom (registry, dbl, expected[i].name, 1, juce::ValueTree ("p"),
                                                              nullptr, nullptr));
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->bIs64bit, dbl);
            EXPECT_TRUE (c->isDigital());
        }
    }
    // Entries 1 and 2, the mono and stereo envelope matchers, share one description text; editing
    // one alone breaks this.
    EXPECT_EQ (registry[1].description, registry[2].description);
    // The lookup respects case: "True_bypass" differs from a registered name only in its first
    // letter and still gives a null pointer.
    EXPECT_EQ (createCircuitFrom (registry, false, "True_bypass", 1, juce::ValueTree ("p"), nullptr, nullptr), nullptr);
}

//======================================================================================================================
TEST (FxTrueBypass, ModesAndClampsAtRest)
{
    for (bool dbl : { false, true })
    {
        fxUnderTest c ("true_bypass", dbl);
        // The two pins carry different levels, so the output tells which one is heard: 0.75 from
        // pin 1 in mode 1, 0.25 from pin 0 in mode 0.
        c.input (0, 0.25f, -0.5f);
        c.input (1, 0.75f, 0.1f);
        EXPECT_FLOAT_EQ (c.step().left, 0.75f);
        EXPECT_TRUE (c->getParameter ("iTrueBypassToggle").isInt());  // the module finds the switch by it
        c.set ("iMode", 0);
        // After prepare the very next step must give exactly 0.25, so no part of a crossfade may
        // be left over from the earlier mode.
        c.get().prepare();
        EXPECT_EQ (c.step().left, 0.25f);
        const auto stereo = c.step (false);
        EXPECT_EQ (stereo.left, 0.25f);
        EXPECT_EQ (stereo.right, -0.5f);
        // A mode above the range acts as 1 and one below it as 0: 5 plays pin 1 here, and -3
        // further down plays pin 0.
        c->storeParameter ("iMode", 5, true);
        c.get().prepare();
        EXPECT_FLOAT_EQ (c.step().left, 0.75f);
        c.set ("iTrueBypassToggle", 1);
        // The toggle starts from the clamped mode: the stored 5 counts as 1, so switching over
        // writes back 0.
        EXPECT_EQ ((int) c->getParameter ("iMode"), 0);
        c->storeParameter ("iMode", -3, true);
        c.get().prepare();
        EXPECT_EQ (c.step().left, 0.25f);
        c.set ("iMode", 1);
        c.get().prepare();
        // The gain applies to pin 1 and shows without another prepare: 0.75 * 2 = 1.5.
        c.set ("fWetGain", 2.0);
        EXPECT_FLOAT_EQ (c.step().left, 1.5f);
    }
}

// The crossfade length in samples, mono and stereo alike: it covers 50 ms and ends exactly on its target.
TEST (FxTrueBypass, CrossfadeLengthTable)
{
    struct row
    {
        double fs;
        bool mono;
        int samples;
    };
    // Each count is 0.05 * fs: 2205 at 44100 Hz, 2400 at 48000 Hz and 4800 at 96000 Hz. A fade
    // advanced once per channel would take only half as many stereo steps.
    for (const auto& r : { row { 44100.0, true, 2205 }, row { 44100.0, false, 2205 }, row { 48000.0, true, 2400 },
                           row { 96000.0, false, 4800 } })
    {
        SCOPED_TRACE (testing::Message() << r.fs << (r.mono ? " mono" : " stereo"));
        fxUnderTest c ("true_bypass", false, r.fs);
        auto& sw = c.as<true_bypass<float>>();
        // With silence on pin 0 and ones on pin 1 the output follows the mix itself, so it must be
        // exactly zero when the fade is over.
        c.input (0, 0.0f, 0.0f);
        c.input (1, 1.0f, 1.0f);
        c.set ("iTrueBypassToggle", 1);
        int n = 0;
        pinValue out;
        // The loop waits for exact equality, so a fade that merely came close to 0 would run into
        // the bound of 100000 and fail the count below.
        while (sw.mixPosition != 0.0f && n < 100000)
        {
            out = c.step (r.mono);
            ++n;
            EXPECT_EQ (out.left, out.right);
        }
        // One sample of tolerance covers the rounding that adds up over some thousands of float
        // steps.
        EXPECT_NEAR (n, r.samples, 1);
        EXPECT_EQ (out.left, 0.0f);
        // A step left at a nonzero value would carry the mix on past its target.
        EXPECT_EQ (sw.mixStep, 0.0f);
    }
}

// A write to the toggle switches over whatever its value, here 0 both times. The way back starts
// where the first fade was stopped but still takes the full length, so its step is smaller: about
// 0.4535 / 2205 per sample instead of 1 / 2205.
TEST (FxTrueBypass, SecondToggleTurnsBackInAFullFade)
{
    fxUnderTest c ("true_bypass", true);
    auto& sw = c.as<true_bypass<double>>();
    c.input (1, 1.0f);
    c.set ("iTrueBypassToggle", 0);
    for (int i = 0; i < 1000; ++i)
        c.step (false);
    // After 1000 of 2205 steps the mix stands at 1 - 0.4535 = 0.5465.
    EXPECT_NEAR (sw.mixPosition, 1.0f - 1000.0f / 2205.0f, 1e-4);
    c.set ("iTrueBypassToggle", 0);
    int n = 0;
    while (sw.mixPosition != 1.0f && n < 100000)
    {
        c.step (false);
        ++n;
    }
    EXPECT_NEAR (n, 2205, 1);
}

//======================================================================================================================
// The impulse leaves the line at the set delay + 1 once the glide has settled.
TEST (FxDelay, ImpulseAtTheSetDelay)
{
    struct row
    {
        double fs, allocateMs, currentMs;
        int expected;
    };
    // The expected index is the delay in whole samples plus one: 10 ms at 44100 Hz is 441, so 442.
    // Delays of 0 and -3 ms are raised to one sample, giving 2. A delay of 200 ms is held to the
    // last place of the 4410-sample line, 4409, giving 4410. The 0.5 ms allocation still behaves
    // like a line of 1 ms, 44 samples long, hence 44.
    const row rows[] = { { 44100, 100, 0, 2 },    { 44100, 100, 10, 442 },  { 48000, 100, 50, 2401 },
                         { 44100, 100, 200, 4410 }, { 44100, 0.5, 5, 44 }, { 96000, 20, -3, 2 } };
    for (const auto& r : rows)
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (testing::Message() << r.fs << " " << r.allocateMs << " " << r.currentMs << (dbl ? " double" : " float"));
            fxUnderTest c ("delay_circuit", dbl, r.fs, { { "fDelayLineAllocateMS", r.allocateMs }, { "fDelayLineCurrentMS", r.currentMs } });
            // Silence comes first so that the glide can finish. At 0.15 samples per step, the
            // speed GlideSpeed finds at 44100 Hz, the longest way there, to 4409, takes about
            // 29400 steps.
            c.run (std::vector<float> (40000, 0.0f));
            const auto y = c.run (impulse (6000), false);
            // The peak is searched by magnitude and its sign checked afterwards. Its full height
            // of 1.0 shows that a settled delay falls on a whole sample and spreads nothing to its
            // neighbours.
            const auto peak = std::max_element (y.begin(), y.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - y.begin(), r.expected);
            EXPECT_FLOAT_EQ (*peak, 1.0f);
        }
}

// Shrinking the allocation only shortens the part of the ring in use, while growing it replaces
// the memory. In both cases the delay has to stay below the length in use.
TEST (FxDelay, PhaseInvertAndShrinkingAllocationStayInsideTheRing)
{
    fxUnderTest c ("delay_circuit", false, 44100.0, { { "fDelayLineCurrentMS", 90.0 }, { "iPhaseInvert", 2 } });
    auto& d = c.as<delay_circuit<float>>();
    c.run (std::vector<float> (30000, 0.0f));
    auto y = c.run (impulse (5000));
    EXPECT_FLOAT_EQ (*std::min_element (y.begin(), y.end()), -1.0f);
    // 90 ms is 3969 samples, plus one; the inverted impulse is the minimum of the output instead
    // of its maximum.
    EXPECT_EQ (std::min_element (y.begin(), y.end()) - y.begin(), 3970);

    c.set ("fDelayLineAllocateMS", 10.0);  // below the current target
    EXPECT_EQ (d.len, 441);
    // The target is pulled back to len - 1, the longest delay a line of 441 samples can hold.
    EXPECT_EQ (d.target, 440);
    EXPECT_GE (d.rings[0].length(), 4410);  // memory kept
    // The current delay has to be pulled in along with the target: gliding from 3969 down to 440
    // at 0.15 samples per step would need about 23500 steps, far more than the 5000 given here.
    c.run (std::vector<float> (5000, 0.0f));
    y = c.run (impulse (1000));
    EXPECT_EQ (std::min_element (y.begin(), y.end()) - y.begin(), 441);

    c.set ("fDelayLineAllocateMS", 1000.0);  // grows: a new ring swapped in
    EXPECT_EQ (d.rings[0].length(), 44100);
    EXPECT_EQ (d.rings[1].length(), 44100);
    // The replacement ring must start on a 32-byte boundary too, so this is checked after the line
    // has grown.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (d.rings[0].data()) % 32, 0u);
}

TEST (FxDelay, GlideSpeed)
{
    fxUnderTest c ("delay_circuit", false, 44100.0);
    auto& d = c.as<delay_circuit<float>>();
    c.run (std::vector<float> (100, 0.0f));
    // The extra half sample keeps the conversion from landing on 100 through rounding: 101.5
    // samples are cut to 101.
    c.set ("fDelayLineCurrentMS", 101.5 / 44.1);  // target 101 samples
    int n = 0;
    // Exact equality is meant: the last step of the glide has to land on the target, not swing
    // around it.
    while (d.channels[0].delay != 101.0f && n < 10000)
    {
        c.step();
        ++n;
    }
    // The glide starts from the shortest delay of 1 and covers 100 samples at 0.15 per step: 100 /
    // 0.15 = 666.7, so 667 steps.
    EXPECT_NEAR (n, 667, 1);
}

//======================================================================================================================
namespace
{
struct sweepRange
{
    // The limits start the wrong way round, so the first delay seen sets both of them.
    double lo = 1e30, hi = -1e30;
};

// T has to match the precision the circuit was created with, since the circuit is accessed as
// chorus_circuit<T>.
template <typename T>
sweepRange chorusSweep (fxUnderTest& c, int samples, bool mono)
{
    auto& ch = c.as<chorus_circuit<T>>();
    sweepRange r;
    for (int i = 0; i < samples; ++i)
    {
        c.step (mono);
        r.lo = std::min (r.lo, (double) ch.channels[0].delay);
        r.hi = std::max (r.hi, (double) ch.channels[0].delay);
    }
    return r;
}
} // namespace

// With the defaults at 44100 Hz the delay sweeps between 21829.5 and 22045.59 samples; a shallower depth narrows
// the sweep around a base delay given by fDelayDepth.
TEST (FxChorus, SweepRanges)
{
    struct row
    {
        double fs, chorusDepth, delayDepth, lo, hi;
    };
    // The lower end is 0.99 s times fDelayDepth: 44100 * 0.99 * 0.5 = 21829.5. The sweep adds 9.8
    // ms times fChorusDepth: 44100 * 0.0098 * 0.5 = 216.09, up to 22045.59. With fDelayDepth at 0
    // the base does not vanish but stays at 9.9 ms, 436.59 samples.
    const row rows[] = { { 44100, 0.5, 0.5, 21829.5, 22045.59 },
                         { 44100, 0.0, 0.5, 21829.5, 21829.5 },
                         { 48000, 1.0, 0.25, 11880.0, 12350.4 },
                         { 44100, 0.5, 0.0, 436.59, 652.68 } };
    for (const auto& r : rows)
        for (bool mono : { true, false })
        {
            SCOPED_TRACE (testing::Message() << r.fs << " " << r.chorusDepth << " " << r.delayDepth << (mono ? " mono" : " stereo"));
            fxUnderTest c ("chorus_circuit", false, r.fs, { { "fChorusDepth", r.chorusDepth }, { "fDelayDepth", r.delayDepth } });
            // The run must be long enough to pass both ends of the sweep: 25314 steps at 44100 Hz,
            // about 0.57 s.
            const auto s = chorusSweep<float> (c, (int) (r.fs / 1.749) + 100, mono);
            EXPECT_NEAR (s.lo, r.lo, 0.05);
            EXPECT_NEAR (s.hi, r.hi, 0.05);
            std::printf ("    %6.0f Hz depth %.2f base %.2f %s: delay %.2f .. %.2f samples (%.2f .. %.2f ms)\n", r.fs,
                         r.chorusDepth, r.delayDepth, mono ? "mono  " : "stereo", s.lo, s.hi, 1000.0 * s.lo / r.fs,
                         1000.0 * s.hi / r.fs);
        }
}

TEST (FxChorus, ReadOnlyDelayCoefficientAndOscillatorOncePerFrame)
{
    fxUnderTest mono ("chorus_circuit", true);
    // This is the middle of the default sweep as a share of 44100 samples: (21829.5 + 22045.59) /
    // 2 / 44100 = 0.49745.
    EXPECT_NEAR ((double) mono->getParameter ("fActualDelayCoeff"), 0.49745, 1e-5);
    fxUnderTest stereo ("chorus_circuit", true);
    for (int i = 0; i < 1000; ++i)
    {
        mono.step (true);
        stereo.step (false);
    }
    // An oscillator advanced once per channel would have gone twice as far in the stereo circuit
    // after the same 1000 steps.
    EXPECT_DOUBLE_EQ (mono.as<chorus_circuit<double>>().phase, stereo.as<chorus_circuit<double>>().phase);
    // With no stereo offset both channels sweep alike.
    EXPECT_EQ (stereo.as<chorus_circuit<double>>().channels[0].delay, stereo.as<chorus_circuit<double>>().channels[1].delay);
}

// Only the default mode lets the oscillator run regardless of pin 1. In mode 1 the phase stays at
// 0 while the pin is at 0, and in mode 2 the pin's level decides whether a step moves it.
TEST (FxChorus, ModulationModes)
{
    fxUnderTest c ("chorus_circuit", false, 44100.0, { { "iModulationMode", 1 } });
    auto& ch = c.as<chorus_circuit<float>>();
    c.input (1, 0.0f);
    for (int i = 0; i < 100; ++i)
        c.step();
    EXPECT_EQ (ch.phase, 0.0);
    c.set ("iModulationMode", 2);
    EXPECT_GE (c.module.stepRefreshes, 1);
    c.step();
    // The phase was still 0 when the mode changed, so a single step leaves it at exactly one
    // increment.
    EXPECT_DOUBLE_EQ (ch.phase, ch.increment);
    c.input (1, 3.0f);
    c.step();
    // With 3.0 on pin 1 the step does not advance the phase; otherwise it would now be two
    // increments.
    EXPECT_DOUBLE_EQ (ch.phase, ch.increment);
}

// Each set pushes one limit: the sweep width, the base delay, a negative slew rate, and a huge
// slew rate with a fast oscillator. The delay has to stay within 0 and len - 1 throughout.
TEST (FxChorus, DelaysAndSlewStayInsideTheRing)
{
    // The inner lists need their type written out, because auto cannot deduce one from nested
    // braces.
    for (auto params : { std::initializer_list<std::pair<const char*, juce::var>> { { "fChorusAllowance", 5.0 }, { "fChorusDepth", 1.0 } },
                         std::initializer_list<std::pair<const char*, juce::var>> { { "fDelayLineMS", 9000.0 }, { "fDelayDepth", 1.0 }, { "fChorusDepth", 1.0 } },
                         std::initializer_list<std::pair<const char*, juce::var>> { { "fSlewRateLimit", -3.0 } },
                         std::initializer_list<std::pair<const char*, juce::var>> { { "fSlewRateLimit", 1.0e9 }, { "fChorusRate", 1.0 }, { "fChorusRateHz", 200.0 } } })
    {
        fxUnderTest c ("chorus_circuit", false, 8000.0, params);
        auto& ch = c.as<chorus_circuit<float>>();
        EXPECT_GE (ch.slewLimit, 0.0f);
        // The slew limit is clamped at both ends: -3 must not become a negative step, and 1e9 must
        // not exceed the ring's last index.
        EXPECT_LE (ch.slewLimit, (float) (ch.len - 1));
        for (int i = 0; i < 20000; ++i)
        {
            c.input (0, (float) std::sin (i * 0.1));
            const auto y = c.step (false);
            ASSERT_TRUE (std::isfinite (y.left) && std::isfinite (y.right));
            ASSERT_LE (ch.channels[0].delay, (float) (ch.len - 1));
            ASSERT_LE (ch.channels[1].delay, (float) (ch.len - 1));
            ASSERT_GE (ch.channels[0].delay, 0.0f);
        }
    }
}

namespace
{
// The time is kept outside the function so that a test can move it on between taps. It outlives a
// single test, so a test using it has to set its own start value.
double fakeNow = 0.0;
double fakeClock() { return fakeNow; }
} // namespace

// The base delay is the mean tap interval divided by 990 ms. It is written only once four taps are
// there, and later taps push out the oldest, so the result follows a change of tempo.
TEST (FxChorus, TapTempoSetsTheBaseDelayAndKeepsFourTaps)
{
    fxUnderTest c ("chorus_circuit", false);
    auto& ch = c.as<chorus_circuit<float>>();
    ch.tapClock = &fakeClock;
    fakeNow = 1000.0;
    // These taps fall at 1000, 1500 and 2000 ms. The loop leaves the clock at 2500, where the
    // fourth tap completes three intervals of 500 ms.
    for (int i = 0; i < 3; ++i, fakeNow += 500.0)
        c.set ("iTapTempo", 1);
    EXPECT_DOUBLE_EQ ((double) c->getParameter ("fDelayDepth"), 0.5);  // unchanged after three taps
    c.set ("iTapTempo", 1);
    EXPECT_NEAR ((double) c->getParameter ("fDelayDepth"), 500.0 / 990.0, 1e-9);
    for (int i = 0; i < 200; ++i, fakeNow += 250.0)
        c.set ("iTapTempo", 1);
    EXPECT_EQ (ch.tapCount, chorus_circuit<float>::maxTaps);
    // Nothing of the 500 ms taps may remain after 200 taps at the new tempo; a mean over the whole
    // history would miss 250 / 990.
    EXPECT_NEAR ((double) c->getParameter ("fDelayDepth"), 250.0 / 990.0, 1e-9);
    fakeNow += 5000.0;  // a pause starts a new count
    c.set ("iTapTempo", 1);
    EXPECT_EQ (ch.tapCount, 1);
    // Writing 0 is not a tap, so the count stays at 1.
    c.set ("iTapTempo", 0);
    EXPECT_EQ (ch.tapCount, 1);

    // The equation changes no value, yet its mere presence has to bring up the warning.
    c->setTransformation ("fDelayDepth", "x*1", true);
    // The count stands at 1 after the pause, so these four taps take it to 2, 3, 4 and again 4;
    // the last two write a depth.
    for (int i = 0; i < 4; ++i, fakeNow += 400.0)
        c.set ("iTapTempo", 1);
    // One tap completes the count of four, the next one keeps it complete: two tapped depths, two warnings.
    ASSERT_EQ (c.module.messages.size(), 2);
    EXPECT_EQ (c.module.messages[1], "The 'fDelayDepth' parameter may not have a transformation equation if the Tap "
                                     "Tempo is to be used. The result will be unpredictable.");
}

//======================================================================================================================
TEST (FxWah, TaperAndStageTables)
{
    // The curve is symmetric about its middle: the values at 0.25 and 0.75 add up to 1.
    EXPECT_NEAR (wah_circuit<float>::taper (0.25, 0.5), 0.06539, 1e-5);
    EXPECT_NEAR (wah_circuit<float>::taper (0.75, 0.5), 0.93461, 1e-5);
    // The second value lies a hair beside -0.01, where the curve becomes a straight line, and 3.0
    // is a very large shape value. Ends and middle have to stay in place for all of them.
    for (double s : { -0.01, -0.0100000001, 0.5, 3.0 })
    {
        EXPECT_DOUBLE_EQ (wah_circuit<float>::taper (0.0, s), 0.0);
        EXPECT_NEAR (wah_circuit<float>::taper (0.5, s), 0.5, 1e-12);
        EXPECT_DOUBLE_EQ (wah_circuit<float>::taper (1.0, s), 1.0);
        EXPECT_TRUE (std::isfinite (wah_circuit<float>::taper (0.3, s)));
    }
    EXPECT_DOUBLE_EQ (wah_circuit<float>::taper (0.3, -0.01), 0.3);  // the straight line at k = 0
    // A position that is not a number is taken as 0, so it cannot spread into the filter settings.
    EXPECT_EQ (wah_circuit<float>::taper (std::nan (""), 0.5), 0.0);

    auto s = wah_circuit<float>::settingsFor (0.5);
    EXPECT_DOUBLE_EQ (s[0].frequency, 2122.41);
    EXPECT_DOUBLE_EQ (s[0].outputGain, -1.561);
    EXPECT_DOUBLE_EQ (s[1].quality, 2.004);
    EXPECT_DOUBLE_EQ (s[3].frequency, 21.873);
    EXPECT_DOUBLE_EQ (s[3].gain, -6.516);
    s = wah_circuit<float>::settingsFor (0.96);
    EXPECT_NEAR (s[1].frequency, 3490.451, 1e-3);
    EXPECT_NEAR (s[1].gain, 15.645, 1e-3);
    EXPECT_NEAR (s[1].quality, 0.714, 1e-3);
    s = wah_circuit<float>::settingsFor (1.0);
    EXPECT_DOUBLE_EQ (s[3].frequency, 31.863);
    EXPECT_DOUBLE_EQ (s[1].frequency, 6000.451);
    s = wah_circuit<float>::settingsFor (0.0);
    EXPECT_DOUBLE_EQ (s[3].gain, -7.186);
    // The last stage's gain has already reached its mid-position value at 0.375, so both positions
    // give -6.516.
    EXPECT_NEAR (wah_circuit<float>::settingsFor (0.375)[3].gain, -6.516, 1e-12);
}

// The resonance sweeps from about 460 Hz at the heel to the kilohertz range at the toe.
TEST (FxWah, SweepRange)
{
    struct row
    {
        double position, lo, hi;
    };
    for (const auto& r : { row { 0.0, 380, 560 }, row { 0.5, 520, 720 }, row { 1.0, 2000, 8000 } })
    {
        SCOPED_TRACE (r.position);
        double bestHz = 0.0, bestDb = -1e9;
        // The tones rise by 2 % each, about 200 per position, so the peak is located to within one
        // such step. Each tone gets a fresh circuit, so no ringing from the one before is
        // measured.
        for (double hz = 200.0; hz < 10000.0; hz *= 1.02)
        {
            fxUnderTest c ("wah_circuit", false, 44100.0, { { "POT_POSITION", r.position } });
            const auto y = c.run (sine (hz, 44100.0, 8000, 0.1));
            // Only the second half is measured, after the filters have settled. Dividing by the
            // RMS of the input sine, 0.1 / sqrt (2), turns the result into a gain.
            const double g = rms (y, 4000, 8000) / (0.1 / std::sqrt (2.0));
            if (toDb (g) > bestDb)
            {
                bestDb = toDb (g);
                bestHz = hz;
            }
        }
        EXPECT_GT (bestHz, r.lo);
        EXPECT_LT (bestHz, r.hi);
        std::printf ("    position %.1f: peak %.0f Hz at %+.1f dB\n", r.position, bestHz, bestDb);
    }
}

// A glide takes 1102 steps, 25 ms at 44100 Hz, in mono and stereo alike. If it were advanced once
// per channel, the stereo run would be over after half of them.
TEST (FxWah, GlidesOncePerFrameAndEndOnTarget)
{
    for (bool mono : { true, false })
    {
        fxUnderTest c ("wah_circuit", false, 44100.0, { { "iToeOnOff", 0 } });
        auto& w = c.as<wah_circuit<float>>();
        c.set ("POT_POSITION", 0.7);
        for (int i = 0; i < 1101; ++i)
        {
            c.input (0, (float) std::sin (i * 0.05));
            const auto y = c.step (mono);
            ASSERT_EQ (y.left, y.right);
        }
        EXPECT_EQ (w.stages[1].glideStepsLeft, 1);
        c.step (mono);
        for (auto& s : w.stages)
        {
            EXPECT_EQ (s.glideStepsLeft, 0);
            // Exact equality rules out any rounding left by the added-up steps: the glide has to
            // finish on the target coefficients themselves.
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ (s.glideCoefficients[k], s.coefficients[k]);
        }
    }
}

// The switch flips when the pedal moves up past a point between 0.97 and 0.99. Resting at the toe
// or moving back does not flip it, and with iToeOnOff at 0 nothing does.
TEST (FxWah, ToeSwitch)
{
    fxUnderTest c ("wah_circuit", true, 44100.0, { { "POT_POSITION", 0.5 } });
    // Comparing the counter before and after the move makes each check independent of earlier
    // flips.
    const auto flips = [&] (double p) {
        const int before = c.module.toggles;
        c.set ("POT_POSITION", p);
        return c.module.toggles - before;
    };
    EXPECT_EQ (flips (0.97), 0);
    EXPECT_EQ (flips (0.99), 1);
    EXPECT_EQ (flips (0.99), 0);
    EXPECT_EQ (flips (0.97), 0);
    EXPECT_EQ (flips (0.99), 1);
    c.set ("iToeOnOff", 0);
    EXPECT_EQ (flips (0.5), 0);
    EXPECT_EQ (flips (1.0), 0);

    // A pedal that starts at the toe must first come back far enough: returning to 0.97 does not
    // let the next move up flip the switch, returning to 0.9 does.
    fxUnderTest toe ("wah_circuit", false, 44100.0, { { "POT_POSITION", 1.0 } });
    toe.set ("POT_POSITION", 0.97);
    toe.set ("POT_POSITION", 0.99);
    EXPECT_EQ (toe.module.toggles, 0);
    toe.set ("POT_POSITION", 0.9);
    toe.set ("POT_POSITION", 0.99);
    EXPECT_EQ (toe.module.toggles, 1);
}

//======================================================================================================================
TEST (FxPanner, DefaultsHalveAndDelayByOneSample)
{
    for (double fs : { 44100.0, 32000.0, 22050.0, 8000.0 })
    {
        SCOPED_TRACE (fs);
        fxUnderTest c ("super_pan", false, fs);
        auto& p = c.as<super_pan<float>>();
        EXPECT_LT (p.filters[0].frequencyHz, 0.5 * fs);
        // A constant settles at half its level on both channels: the low-pass keeps its DC gain at every rate.
        pinValue y;
        // The low-pass needs time to settle before the level is compared; 4000 steps are 0.5 s at
        // 8000 Hz and still 90 ms at 44100 Hz.
        for (int i = 0; i < 4000; ++i)
        {
            c.input (0, 0.8f, -0.4f);
            y = c.step (false);
        }
        EXPECT_NEAR (y.left, 0.4f, 1e-4);
        EXPECT_NEAR (y.right, -0.2f, 1e-4);
        c.input (0, 0.3f, 0.7f);
        // In mono the left input comes out at once and unchanged, neither halved nor filtered, and
        // the 0.7 on the right input is ignored.
        EXPECT_EQ (c.step (true).right, 0.3f);
    }
}

TEST (FxPanner, HaasTargetsAndBalance)
{
    struct row
    {
        double fs, haas;
        int left, right;
    };
    // The delay is 30 ms times the cube of the setting, cut to whole samples: 1323 * 0.125 = 165
    // for -0.5 and 1323 * 0.001 = 1 for 0.1. A positive setting delays the left channel, a
    // negative one the right. 7.0 is clamped to 1.0.
    for (const auto& r : { row { 44100, 1.0, 1323, 0 }, row { 44100, -0.5, 0, 165 }, row { 44100, 0.1, 1, 0 },
                           row { 48000, 1.0, 1440, 0 }, row { 44100, 7.0, 1323, 0 } })
    {
        fxUnderTest c ("super_pan", true, r.fs, { { "fPanHaas", r.haas } });
        auto& p = c.as<super_pan<double>>();
        EXPECT_EQ (p.targets[0], r.left);
        EXPECT_EQ (p.targets[1], r.right);
    }
    fxUnderTest c ("super_pan", false, 44100.0, { { "fPanVolume", -0.5 }, { "iPhaseInvert", 1 } });
    pinValue y;
    for (int i = 0; i < 4000; ++i)
    {
        c.input (0, 1.0f, 1.0f);
        y = c.step (false);
    }
    // The gains are (1 - p) / 2 on the left and (1 + p) / 2 on the right, so -0.5 gives 0.75 and
    // 0.25, both inverted here.
    EXPECT_NEAR (y.left, -0.75f, 1e-4);
    EXPECT_NEAR (y.right, -0.25f, 1e-4);
    c.set ("fPanVolume", 3.0);
    for (int i = 0; i < 4000; ++i)
        y = c.step (false);
    // 3.0 is clamped to 1.0, which makes the left gain exactly zero; unclamped it would be -1.
    EXPECT_EQ (y.left, 0.0f);
    EXPECT_NEAR (y.right, -1.0f, 1e-4);
}

// A positive setting lowers the left channel's cutoff and a negative one the right's, down to 500
// Hz at full deflection, while a cutoff may not pass 0.49 times the sample rate.
TEST (FxPanner, FilterPanCutoffs)
{
    fxUnderTest c ("super_pan", false, 44100.0, { { "fPanFilter", 1.0 } });
    auto& p = c.as<super_pan<float>>();
    EXPECT_NEAR (p.filters[0].frequencyHz, 500.0, 1e-9);
    EXPECT_NEAR (p.filters[1].frequencyHz, 20000.0, 1e-9);
    c.set ("fPanFilter", -0.5);
    EXPECT_NEAR (p.filters[1].frequencyHz, 3602.52, 0.01);
    // Half of this sample rate is 8000 Hz, so the limit of 7840 Hz keeps the cutoff just below it.
    fxUnderTest low ("super_pan", false, 16000.0, { { "fPanFilter", -0.0001 } });
    EXPECT_NEAR (low.as<super_pan<float>>().filters[1].frequencyHz, 0.49 * 16000.0, 1e-9);  // 18050 Hz clamped
}
} // namespace tubeforge::fxtest
