// The optical compressor cores: the LDR table, the feedback compressor used as the engine's global compressor, its
// colouring and tone-shaped variants, and the op-amp (flat) core.

#include "circuits/effects/dynamics/optocompressor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float fs48 = 48000.0f;

double toDb (double gain) { return 8.656 * std::log (gain); }
double fromDb (double db) { return std::exp (db / 8.656); }

// Defaults of the global compressor and of simplified_optical_compressor.
void prepareDefaults (simpleOptoCompressor& c, float fs = fs48)
{
    c.prepare (fs, true, 0.08f, 4.0f, 0.0f, 80.0f, 20.0f);
}

TEST (ldrTableTest, RowsAt48kHzMatchTheCurve)
{
    ldrTable<float> t;
    t.build (48000.0, 1.0, 0.0f, true);
    ASSERT_EQ (t.rows, 24);
    struct row { const char* what; double got, expected; };
    const row rows[] = {
        { "R0", t.resistance[0], 380.57 },   { "R1", t.resistance[1], 1054.32 },
        { "r0", t.rise[0], 1.40364 },        { "r1", t.rise[1], 1.40364 },
        { "g0", t.audioGain[0], 0.013036 },  { "R11", t.resistance[11], 3.0765e5 },
        { "g11", t.audioGain[11], 0.914363 }, { "R23", t.resistance[23], 2.5353e6 },
        { "r23", t.rise[23], 0.133727 },     { "g23", t.audioGain[23], 0.98876 },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (r.got / r.expected, 1.0, 1e-4) << r.what;
    for (int i = 1; i < t.rows; ++i)
        EXPECT_GT (t.resistance[i], t.resistance[i - 1]) << i;
}

TEST (ldrTableTest, SeriesResistanceRaisesTheSecondGainColumn)
{
    ldrTable<float> none, some;
    none.build (48000.0, 1.0, 0.0f, true);
    some.build (48000.0, 1.0, 4700.0f, true);
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (none.seriesGain[i], none.audioGain[i]) << i;
        EXPECT_GT (some.seriesGain[i], some.audioGain[i]) << i;
    }
}

TEST (ldrTableTest, NegativeSeriesResistanceCountsAsNone)
{
    // amount -20 would put -94 kOhm in series and pass the divider's pole at -50 kOhm.
    ldrTable<float> t;
    t.build (48000.0, 1.0, -94000.0f, true);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (t.seriesGain[i], t.audioGain[i]) << i;
}

TEST (ldrTableTest, LookupHoldsTheEndRowsAndInterpolatesBetween)
{
    ldrTable<double> t;
    t.build (44100.0, 1.0, 4700.0, true);
    EXPECT_EQ (t.lookup (1.0).audio, t.audioGain[0]);
    EXPECT_EQ (t.lookup (1.0e9).audio, t.audioGain[23]);
    EXPECT_EQ (t.lookup (1.0e9).rise, t.rise[23]);
    EXPECT_EQ (t.lookup (std::nan ("")).audio, t.audioGain[23]);
    const double mid = 0.5 * (t.resistance[5] + t.resistance[6]);
    EXPECT_NEAR (t.lookup (mid).audio, 0.5 * (t.audioGain[5] + t.audioGain[6]), 1e-6);
    EXPECT_NEAR (t.lookup (t.resistance[7]).series, t.seriesGain[7], 1e-9);
}

TEST (simpleOptoCompressorTest, DisabledChangesNothingAndReportsZero)
{
    simpleOptoCompressor c;
    std::vector<float> l { 0.5f, -0.25f, 0.125f }, r { 0.1f, 0.2f, 0.3f };
    const auto l0 = l, r0 = r;
    c.processBlock (l.data(), r.data(), 3, 2);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (c.getCompressionDb(), 0.0f);
    c.prepare (fs48, false, 0.08f, 4.0f, 0.0f, 80.0f, 20.0f);
    c.processBlock (l.data(), r.data(), 3, 2);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
    EXPECT_EQ (c.getCompressionDb(), 0.0f);
    EXPECT_EQ (c.getLdrResistance (0), 1.0e7);
}

TEST (simpleOptoCompressorTest, FirstSampleAfterPrepareIsTheDarkGainTimesTheOutputGain)
{
    simpleOptoCompressor c;
    prepareDefaults (c);
    float l[1] { 0.001f }, r[1] { 0.25f };
    c.processBlock (l, r, 1, 1);
    EXPECT_NEAR (l[0], 0.001 * 0.98876 * fromDb (4.0), 1e-8);
    EXPECT_EQ (r[0], 0.25f); // one channel: the right buffer is untouched
    EXPECT_NEAR (c.getCompressionDb(), 0.098, 0.001);
}

TEST (simpleOptoCompressorTest, LowestGainSilencesFromTheFirstSample)
{
    simpleOptoCompressor c;
    c.prepare (fs48, true, 0.08f, -FLT_MAX, 0.0f, 80.0f, 20.0f);
    EXPECT_EQ (c.processSample (0.5f, 0), 0.0f);
    EXPECT_EQ (c.getOutputGain(), 0.0f);
}

TEST (simpleOptoCompressorTest, SettingsAreClampedToTheirRanges)
{
    // A setting and its clamped value give the same output, sample for sample.
    auto sameOutput = [] (auto&& setProbe, auto&& setReference) {
        simpleOptoCompressor probe, reference;
        prepareDefaults (probe);
        prepareDefaults (reference);
        setProbe (probe);
        setReference (reference);
        for (int i = 0; i < 2000; ++i)
        {
            const float x = 0.6f * (float) std::sin (2 * pi * 440 * i / 48000.0);
            if (probe.processSample (x, 0) != reference.processSample (x, 0))
                return false;
        }
        return true;
    };
    struct row { float given, clamped; };
    for (auto r : { row { 0.5f, 1.0f }, row { 5000.0f, 1000.0f }, row { std::nanf (""), 1.0f } })
        EXPECT_TRUE (sameOutput ([&] (auto& c) { c.setAttackMs (r.given); },
                                 [&] (auto& c) { c.setAttackMs (r.clamped); }))
            << "attack " << r.given;
    for (auto r : { row { 5.0f, 10.0f }, row { 2000.0f, 1000.0f } })
        EXPECT_TRUE (sameOutput ([&] (auto& c) { c.setBassHz (r.given); }, [&] (auto& c) { c.setBassHz (r.clamped); }))
            << "bass " << r.given;
    EXPECT_FALSE (sameOutput ([] (auto& c) { c.setAttackMs (2.0f); }, [] (auto& c) { c.setAttackMs (1.0f); }));
}

TEST (simpleOptoCompressorTest, HeavyCompressionStopsAtTheFirstRow)
{
    simpleOptoCompressor c;
    c.prepare (fs48, true, 1.0f, 0.0f, 1.0f, 10.0f, 1.0f);
    for (int i = 0; i < 48000; ++i)
        c.processSample (i % 2 ? 1.0f : -1.0f, 0);
    EXPECT_LE (c.getCompressionDb(), -toDb (c.getTable().audioGain[0]) + 1e-3);
    EXPECT_GT (c.getCompressionDb(), 20.0f);
}

TEST (simpleOptoCompressorTest, ChannelsHaveTheirOwnLdr)
{
    simpleOptoCompressor c;
    prepareDefaults (c);
    for (int i = 0; i < 4800; ++i)
    {
        c.processSample (0.9f * (float) std::sin (2 * pi * 1000 * i / 48000.0), 0);
        c.processSample (0.0f, 1);
    }
    EXPECT_LT (c.getLdrResistance (0), 1.0e6);
    EXPECT_GT (c.getLdrResistance (1), 1.0e7);
}

// Where the LDR settles for a steady sine of amplitude a at the defaults: the light L(R) = c K(R) must make up for
// the rise in the dark, R L = 3 rise(R). c is the detector's gain chain: 200 x threshold, the bass high-pass at
// the sine's frequency, the mean of a rectified sine (2/pi), the light scale.
double equilibriumResistance (const ldrTable<float>& t, double amplitude, double highPassGain)
{
    const double c = 200.0 * 0.08 * highPassGain * (2.0 / pi) * amplitude * ldrLightScale;
    double lo = t.resistance[0], hi = t.resistance[23];
    for (int i = 0; i < 200; ++i)
    {
        const double r = std::sqrt (lo * hi);
        const auto v = t.lookup ((float) r);
        (r * c * v.series > 3.0 * v.rise ? hi : lo) = r;
    }
    return std::sqrt (lo * hi);
}

TEST (simpleOptoCompressorTest, StepResponseOfTheDefaults)
{
    // 1 kHz sine at -40 dBFS for 4 s (the LDR settles from dark), -10 dBFS for 2 s, -40 dBFS for 3 s; gain
    // reduction sampled every millisecond.
    simpleOptoCompressor c;
    prepareDefaults (c);
    const double quiet = fromDb (-40.0), loud = fromDb (-10.0);
    const double stepUp = 4.0, stepDown = 6.0, end = 9.0;
    std::vector<double> reduction;
    for (int n = 0; n < (int) (end * 48000); ++n)
    {
        const double a = (n >= stepUp * 48000 && n < stepDown * 48000) ? loud : quiet;
        c.processSample ((float) (a * std::sin (2 * pi * 1000.0 * n / 48000.0)), 0);
        if (n % 48 == 47)
            reduction.push_back (c.getCompressionDb());
    }
    auto at = [&] (double seconds) { return reduction[(size_t) std::lround (seconds * 1000.0) - 1]; };
    auto firstTime = [&] (double from, auto&& reached) {
        for (size_t i = (size_t) std::lround (from * 1000.0); i < reduction.size(); ++i)
            if (reached (reduction[i]))
                return (double) (i + 1) / 1000.0 - from;
        return 1e9;
    };

    // Derived from the equations. The first-order bass high-pass at 80 Hz passes 1 kHz with |H|:
    const double p = std::exp (-80.0 * 6.283 / 48000.0), g = (1.0 + p) / 2.0, w = 2.0 * pi * 1000.0 / 48000.0;
    const double hp = g * std::abs (std::complex<double> (1.0) - std::polar (1.0, -w))
                      / std::abs (std::complex<double> (1.0) - p * std::polar (1.0, -w));
    const auto& t = c.getTable();
    const double rLoud = equilibriumResistance (t, loud, hp), rQuiet = equilibriumResistance (t, quiet, hp);
    const double grLoud = -toDb (t.lookup ((float) rLoud).audio), grQuiet = -toDb (t.lookup ((float) rQuiet).audio);
    // Release: per sample the resistance rises by 3 rise(R) and the remaining light takes c K(R) R away; count the
    // samples from the loud equilibrium until the reduction is back to 1 dB.
    const double cQuiet = 200.0 * 0.08 * hp * (2.0 / pi) * quiet * ldrLightScale;
    double r = rLoud;
    int samples = 0;
    while (-toDb (t.lookup ((float) r).audio) > 1.0 && samples < 10 * 48000)
    {
        const auto v = t.lookup ((float) r);
        r += 3.0 * v.rise - cQuiet * v.series * r;
        ++samples;
    }
    const double releaseMs = samples / 48.0;
    // Attack: the same from the quiet equilibrium under the loud light, until 90 % of the change in reduction.
    const double cLoud = cQuiet * loud / quiet;
    const double grAttack90 = grQuiet + 0.9 * (grLoud - grQuiet);
    r = rQuiet;
    samples = 0;
    while (-toDb (t.lookup ((float) r).audio) < grAttack90 && samples < 10 * 48000)
    {
        const auto v = t.lookup ((float) r);
        r += 3.0 * v.rise - cLoud * v.series * r;
        ++samples;
    }
    const double attackMs = samples / 48.0;

    const double times[] = { 3.999, 4.002, 4.005, 4.010, 4.020, 4.030, 4.050, 4.075, 4.100, 4.150, 4.200, 4.500,
                             5.000, 5.999, 6.010, 6.050, 6.100, 6.200, 6.300, 6.500, 6.750, 7.000, 8.000, 8.999 };
    std::printf ("  derived: -40 dBFS %.2f dB (R %.0f ohm), -10 dBFS %.2f dB (R %.0f ohm), attack to 90 %% %.0f ms, "
                 "release to 1 dB %.0f ms\n", grQuiet, rQuiet, grLoud, rLoud, attackMs, releaseMs);
    std::printf ("  %8s  %8s\n", "time s", "GR dB");
    for (double s : times)
        std::printf ("  %8.3f  %8.2f\n", s, at (s));

    // Steady values match the equilibria of the equations.
    EXPECT_NEAR (at (stepUp - 0.001), grQuiet, 0.1);
    EXPECT_NEAR (at (stepDown - 0.001), grLoud, 0.2);
    EXPECT_GT (grLoud, 3.0);
    // The attack takes tens of milliseconds.
    const double change = at (stepDown - 0.001) - at (stepUp - 0.001);
    EXPECT_LT (at (stepUp + 0.002) - at (stepUp - 0.001), 0.1 * change);
    const double attack90 = firstTime (stepUp, [&] (double v) { return v >= at (stepUp - 0.001) + 0.9 * change; });
    std::printf ("  attack to 90 %%: %.0f ms\n", attack90 * 1000.0);
    EXPECT_GT (attack90, 0.010);
    EXPECT_LT (attack90, 0.300);
    EXPECT_NEAR (attack90 * 1000.0, attackMs, 0.1 * attackMs);
    // The release takes hundreds of milliseconds, as the recovery curve says.
    const double release = firstTime (stepDown, [] (double v) { return v <= 1.0; });
    std::printf ("  release to 1 dB: %.0f ms\n", release * 1000.0);
    EXPECT_GT (release, 0.1);
    EXPECT_LT (release, 1.0);
    EXPECT_NEAR (release * 1000.0, releaseMs, 0.15 * releaseMs);
    EXPECT_GT (at (stepDown + 0.050), 0.5 * grLoud); // still compressing 50 ms after the drop
    EXPECT_NEAR (at (end - 0.001), grQuiet, 0.1);
}

TEST (simpleOptoCompressorTest, ProcessBlockRunsBothChannelsLikeProcessSample)
{
    simpleOptoCompressor block, single;
    prepareDefaults (block);
    prepareDefaults (single);
    std::vector<float> l (512), r (512);
    for (int i = 0; i < 512; ++i)
    {
        l[(size_t) i] = 0.5f * (float) std::sin (0.05 * i);
        r[(size_t) i] = 0.3f * (float) std::cos (0.03 * i);
    }
    auto l2 = l, r2 = r;
    block.processBlock (l.data(), r.data(), 512, 2);
    for (size_t i = 0; i < 512; ++i)
        l2[i] = single.processSample (l2[i], 0);
    for (size_t i = 0; i < 512; ++i)
        r2[i] = single.processSample (r2[i], 1);
    EXPECT_EQ (l, l2);
    EXPECT_EQ (r, r2);
}

TEST (simpleOptoCompressor2Test, ThresholdSetsTheMakeupGain)
{
    struct row { float threshold; double makeup; };
    for (auto r : { row { 0.0f, 0.49999 }, row { 1.0f, 3.17487 }, row { 0.375f, 1.0 } })
    {
        simpleOptoCompressor2 c;
        c.prepare (fs48, true, r.threshold, 0.0f, 0.0f, 80.0f, 20.0f);
        EXPECT_NEAR (c.getMakeupGain(), r.makeup, 1e-4) << r.threshold;
    }
}

TEST (simpleOptoCompressor2Test, ThresholdZeroLeavesTheLdrDarkAndTheOutputFinite)
{
    simpleOptoCompressor2 c;
    c.prepare (fs48, true, 0.0f, 0.0f, 0.0f, 80.0f, 20.0f);
    double energy = 0;
    for (int i = 0; i < 48000; ++i)
    {
        const float y = c.processSample (0.9f * (float) std::sin (2 * pi * 440 * i / 48000.0), 0);
        ASSERT_TRUE (std::isfinite (y));
        energy += (double) y * y;
    }
    EXPECT_GT (c.getLdrResistance (0), 1.0e7);
    EXPECT_GT (energy, 0.0);
}

TEST (simpleOptoCompressor2Test, CleanPathIsAStableFilterChain)
{
    // With the LDR dark (threshold 0, audio gain A near 1) the output is mostly the clean path: high-pass, low-pass,
    // high-pass, each run of the high-pass with its own history.
    simpleOptoCompressor2 c;
    c.prepare (fs48, true, 0.0f, 0.0f, 0.0f, 80.0f, 20.0f);
    // DC: the clean path removes it, the body path (its low shelf gives +6 dB at DC) keeps (1 - A) A of it.
    float y = 0;
    for (int i = 0; i < 48000; ++i)
        y = c.processSample (0.5f, 0);
    const double a = 0.98876, u = 0.5 * 0.49999;
    EXPECT_NEAR (y, (1.0 - a) * a * 2.0 * u, 2e-5);
    double peak = 0;
    for (int i = 0; i < 48000; ++i)
    {
        y = c.processSample (0.5f * (float) std::sin (2 * pi * 1000 * i / 48000.0), 0);
        if (i > 24000)
            peak = std::max (peak, (double) std::abs (y));
    }
    // 0.5 x makeup (-6 dB) x the clean chain's gain at 1 kHz (the 3 kHz low-pass takes about 0.4 dB).
    EXPECT_NEAR (peak, 0.5 * 0.5, 0.03);
}

TEST (simpleOptoCompressor3Test, ThresholdSetsTheTone)
{
    struct row { float threshold; double shelfDb, lowPassHz; };
    for (auto r : { row { 0.0f, 0.0, 8000.0 }, row { 0.5f, 6.0, 6000.0 }, row { 1.0f, 12.0, 4000.0 } })
    {
        simpleOptoCompressor3 c;
        c.prepare (fs48, true, r.threshold, 0.0f, 0.25f, 10.0f, 15.0f);
        EXPECT_DOUBLE_EQ (c.getToneShelf().gainDb, r.shelfDb) << r.threshold;
        EXPECT_DOUBLE_EQ (c.getToneLowPass().frequencyHz, r.lowPassHz) << r.threshold;
    }
    simpleOptoCompressor3 c;
    c.prepare (16000.0f, true, -2.0f, 0.0f, 0.25f, 10.0f, 15.0f);
    EXPECT_LT (c.getToneLowPass().frequencyHz, 8000.0); // kept below Nyquist
}

TEST (simpleOptoCompressor3Test, AtThresholdZeroItIsTheBaseCompressorThroughAFlatShelfAndALowPass)
{
    simpleOptoCompressor base;
    simpleOptoCompressor3 toned;
    base.prepare (fs48, true, 0.0f, 0.0f, 0.0f, 80.0f, 20.0f);
    toned.prepare (fs48, true, 0.0f, 0.0f, 0.0f, 80.0f, 20.0f);
    // DC passes the flat shelf and the low-pass (unity at DC) unchanged once settled.
    float a = 0, b = 0;
    for (int i = 0; i < 48000; ++i)
    {
        a = base.processSample (0.25f, 0);
        b = toned.processSample (0.25f, 0);
    }
    EXPECT_NEAR (b, a, 1e-5);
}

//==============================================================================
void prepareFlat (flatOptoCompressor& c, float compressor = 0.5f, float gain = 0.5f, float ohm = 10.0f)
{
    c.prepare (fs48, true, compressor, gain, 1.0f, ohm, 1.0f, 500000.0f, 110000.0f);
}

TEST (flatOptoCompressorTest, DarkLdrGivesTheStageGain)
{
    flatOptoCompressor c;
    prepareFlat (c);
    const float y = c.processSample (0.1f, 0.0f, 0);
    const double rl = c.getLdrResistance (0), rg = 250000.0;
    EXPECT_NEAR (y, 0.1 * (1.0 + rl * rg / (rl + rg) / 55000.0), 1e-6);
}

TEST (flatOptoCompressorTest, GainFractionZeroPassesTheInput)
{
    flatOptoCompressor c;
    prepareFlat (c, 0.5f, 0.0f);
    for (float control : { 0.0f, 1.0f, 100.0f })
        EXPECT_EQ (c.processSample (0.3f, control, 0), 0.3f);
}

TEST (flatOptoCompressorTest, ShortedInputLegIsBounded)
{
    flatOptoCompressor c;
    prepareFlat (c, 0.0f, 1.0f);
    const float y = c.processSample (0.001f, 0.0f, 0);
    EXPECT_NEAR (y, 0.001 * flatOptoCompressor::maxStageGain, 1e-6);
}

TEST (flatOptoCompressorTest, LightBringsTheGainDown)
{
    flatOptoCompressor c;
    prepareFlat (c);
    const float dark = c.processSample (0.1f, 0.0f, 0);
    float lit = 0;
    for (int i = 0; i < 4800; ++i)
        lit = c.processSample (0.1f, 1000.0f, 0);
    EXPECT_LT (lit, 0.5f * dark);
    EXPECT_GE (lit, 0.1f);
}

TEST (flatOptoCompressorTest, RampsGlideOncePerFrameInMonoAndStereo)
{
    // 0.05 x 48000 = 2400 steps, one per sample in mono and one per frame in stereo.
    for (bool stereo : { false, true })
    {
        flatOptoCompressor c;
        prepareFlat (c);
        const float start = c.getCompressorRamp().current;
        c.setCompressorLin01 (1.0f);
        const float target = 1.0f / 110000.0f;
        for (int frame = 0; frame < 2400; ++frame)
        {
            if (frame == 1200)
                EXPECT_NEAR (c.getCompressorRamp().current, 0.5f * (start + target), 1e-3f * start) << stereo;
            c.processSample (0.1f, 0.0f, 0);
            if (stereo)
                c.processSample (0.1f, 0.0f, 1);
        }
        EXPECT_EQ (c.getCompressorRamp().current, target) << stereo;
        EXPECT_EQ (c.getCompressorRamp().step, 0.0f);
    }
}

TEST (flatOptoCompressorTest, OhmCoefficientScalesTheTable)
{
    flatOptoCompressor one, ten;
    prepareFlat (one, 0.5f, 0.5f, 1.0f);
    prepareFlat (ten, 0.5f, 0.5f, 10.0f);
    EXPECT_NEAR (ten.getTable().resistance[23] / one.getTable().resistance[23], 10.0, 1e-5);
    one.processSample (0.0f, 0.0f, 0);
    ten.processSample (0.0f, 0.0f, 0);
    // Coefficient 1 starts above the table (rises by 3 r23), coefficient 10 inside it.
    EXPECT_NEAR (one.getLdrResistance (0) - 1.0e7, 3.0 * one.getTable().rise[23], 1e-3);
    EXPECT_GT (ten.getLdrResistance (0) - 1.0e7, 3.0 * ten.getTable().rise[23] * 1.01);
}

TEST (flatOptoCompressorTest, SetterWithoutSampleRateJumps)
{
    flatOptoCompressor c;
    c.prepare (0.0f, true, 0.5f, 0.5f, 1.0f, 10.0f, 1.0f, 500000.0f, 110000.0f);
    c.setGainLin01 (1.0f);
    EXPECT_EQ (c.getGainRamp().current, 500000.0f);
    EXPECT_EQ (c.getGainRamp().step, 0.0f);
}
} // namespace
} // namespace tubeforge
