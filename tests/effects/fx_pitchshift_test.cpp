// Pitch shifter and its engine, envelope matchers and the anti-aliasing low-pass.

#include "tests/effects/fx_test_support.h"

namespace tubeforge::fxtest
{
using namespace fx;

//======================================================================================================================
// 440 Hz in, shifted by the factor, at every reduction factor K; the level stays within 1 dB of the input.
TEST (FxPitchShifter, ShiftTable)
{
    struct row
    {
        double fs, factor, inHz, outHz;
        int K;
    };
    const row rows[] = { { 44100, 2.0, 440, 880, 3 },  { 44100, 0.5, 440, 220, 3 }, { 44100, 1.0, 440, 440, 3 },
                         { 48000, 2.0, 440, 880, 3 },  { 32000, 0.5, 440, 220, 2 }, { 22050, 2.0, 440, 880, 1 },
                         { 96000, 0.5, 440, 220, 6 },  { 88200, 2.0, 330, 660, 6 } };
    for (const auto& r : rows)
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (testing::Message() << r.fs << " Hz, factor " << r.factor << (dbl ? " double" : " float"));
            fxUnderTest c ("stft_pitchshifter", dbl, r.fs, { { "fPitchFactor", r.factor } });
            EXPECT_EQ (dbl ? c.as<stft_pitchshifter<double>>().rateFactor : c.as<stft_pitchshifter<float>>().rateFactor, r.K);
            const int n = (int) r.fs * 2;
            const auto y = c.run (sine (r.inHz, r.fs, n, 0.5));
            const size_t window = 8192;
            const size_t from = (size_t) n - window;
            EXPECT_NEAR (dominantFrequency (y, from, window, r.fs, 100.0, 1500.0), r.outHz, 2.0);
            const double levelDb = toDb (rms (y, from, (size_t) n) / (0.5 / std::sqrt (2.0)));
            EXPECT_NEAR (levelDb, 0.0, 1.0);
            RecordProperty ("level", std::to_string (levelDb));
            std::printf ("    %6.0f Hz K=%d factor %.1f %s: level %+.2f dB\n", r.fs, r.K, r.factor, dbl ? "double" : "float ", levelDb);
        }
}
} // namespace tubeforge::fxtest

namespace tubeforge::fxtest
{
using namespace fx;

// Frames a quarter of the nominal length (K above 3) start twice as often as the nominal overlap says.
TEST (FxPitchShifter, RateFactorAndLengthTable)
{
    struct row
    {
        double fs;
        int target, nominal, K, N, hop;
    };
    const row rows[] = { { 44100, 14700, 1024, 3, 512, 64 }, { 48000, 14700, 1024, 3, 512, 64 },
                         { 32000, 14700, 1024, 2, 512, 64 }, { 22050, 14700, 1024, 1, 1024, 128 },
                         { 96000, 14700, 1024, 6, 256, 16 }, { 192000, 14700, 1024, 6, 256, 16 },
                         { 44100, 0, 1024, 1, 1024, 128 },   { 44100, 14700, 1000, 3, 512, 64 },
                         { 44100, 14700, 1, 3, 4, 1 },       { 96000, 14700, 16, 6, 4, 1 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.fs << " " << r.target << " " << r.nominal);
        fxUnderTest c ("stft_pitchshifter", false, r.fs, { { "iTargetMaxSampleRate", r.target }, { "iNominalFFTlength", r.nominal } });
        auto& p = c.as<stft_pitchshifter<float>>();
        EXPECT_EQ (p.rateFactor, r.K);
        EXPECT_EQ (p.engine.fftLength, r.N);
        EXPECT_EQ (p.engine.hop, r.hop);
        // Small lengths with a large overlap still run inside the buffers.
        const auto y = c.run (sine (300, r.fs, 3000));
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
    }
    stft_pitchshift_engine<float> engine;
    for (auto lengths : { std::pair<int, int> { 2, 4 }, { 100000, 65536 }, { 1000, 1024 } })
    {
        engine.setup (lengths.first, 44100, 1.0, 3, 1, 1, 10);
        EXPECT_EQ (engine.fftLength, lengths.second);
    }
    EXPECT_EQ (engine.hop, 341);  // 1024 / 3
    fxUnderTest c ("stft_pitchshifter", true);
    EXPECT_NEAR (c.as<stft_pitchshifter<double>>().engine.attackCoefficient, 0.98440525, 1e-8);
    EXPECT_NEAR (c.as<stft_pitchshifter<double>>().engine.releaseCoefficient, 0.99842947, 1e-8);
}

// The amplitude of the component at hz in x[from, from + n), against a sine of amplitude 1 (a Blackman-Harris
// window, side lobes below -92 dB).
double componentAmplitude (const std::vector<float>& x, size_t from, size_t n, double fs, double hz)
{
    double re = 0.0, im = 0.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * 3.141592653589793 * (double) i / (double) (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        const double a = 2.0 * 3.141592653589793 * hz * (double) i / fs;
        re += w * x[from + i] * std::cos (a);
        im -= w * x[from + i] * std::sin (a);
        sum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / sum;
}

// An octave up near the top of the reduced rate's band: the octave keeps the level it had through the shifter's
// old 8th-order Chebyshev low-pass (the figures are that low-pass's), and its image, the reduced rate less the
// octave, which that low-pass let through at -1.5 to -48 dB, stays 70 dB below it. The 2 kHz row's octave lies at
// a quarter of the reduced rate, where the matcher's followers once took its rectified samples: its level went with
// the phase the tone started at (-1.21 to +0.07 dB over eight phases, -0.55 at this one); the analytic magnitude
// gives -0.90 at every phase (the test below).
TEST (FxPitchShifter, OctaveNearTheTopOfTheBandKeepsItsLevelAndLosesItsImage)
{
    struct row
    {
        double fs, inHz, octaveDb;
    };
    const row rows[] = { { 48000, 2000, -0.90 }, { 48000, 3000, -3.04 }, { 48000, 3800, -4.88 }, { 48000, 3950, -4.49 },
                         { 44100, 3000, -2.95 }, { 44100, 3600, -4.38 }, { 96000, 3000, -3.81 }, { 96000, 3900, -5.95 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.fs << " Hz, " << r.inHz << " Hz in");
        fxUnderTest c ("stft_pitchshifter", false, r.fs, { { "fPitchFactor", 2.0 } });
        const int K = c.as<stft_pitchshifter<float>>().rateFactor;
        const int n = (int) r.fs * 2;
        const size_t window = 16384;
        const auto y = c.run (sine (r.inHz, r.fs, n, 0.25));
        const double octave = componentAmplitude (y, (size_t) n - window, window, r.fs, 2.0 * r.inHz);
        const double image = componentAmplitude (y, (size_t) n - window, window, r.fs, r.fs / K - 2.0 * r.inHz);
        std::printf ("    %6.0f Hz, %4.0f Hz in: octave %+.2f dB, image %.1f dB below it\n", r.fs, r.inHz, toDb (octave / 0.25),
                     toDb (octave / image));
        EXPECT_NEAR (toDb (octave / 0.25), r.octaveDb, 0.25);
        EXPECT_LT (toDb (image / octave), -70.0);
    }
}

// A steady tone's octave plays at one level wherever the tone starts against the samples: the envelope matcher
// follows its voice's and its input's magnitudes, not their rectified samples, which at a reduced rate fall on few
// points of a cycle when the tone is near a whole fraction of the rate (an octave at a quarter or a third of it) and
// so sat lower or higher with the phase (a 1.3 dB spread), and beat when the tone is near one but not on it.
TEST (FxPitchShifter, OctaveOfASteadyToneKeepsItsLevelWhateverPhaseItStartsAt)
{
    struct row
    {
        double fs, inHz;
    };
    const row rows[] = { { 48000, 2000 }, { 48000, 2000.5 }, { 48000, 8000.0 / 3.0 }, { 44100, 1837.5 }, { 96000, 2000 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.fs << " Hz, " << r.inHz << " Hz in");
        double lowest = 1e9, highest = -1e9;
        for (int p = 0; p < 8; ++p)
        {
            fxUnderTest c ("stft_pitchshifter", false, r.fs, { { "fPitchFactor", 2.0 } });
            const int n = (int) r.fs * 2;
            std::vector<float> x ((size_t) n);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = (float) (0.25 * std::sin (2.0 * 3.141592653589793 * r.inHz * i / r.fs + 0.2 * p));
            const auto y = c.run (x);
            const double level = toDb (componentAmplitude (y, (size_t) n - 16384, 16384, r.fs, 2.0 * r.inHz) / 0.25);
            lowest = std::min (lowest, level);
            highest = std::max (highest, level);
        }
        std::printf ("    %6.0f Hz, %7.2f Hz in: octave %+.2f to %+.2f dB over eight phases\n", r.fs, r.inHz, lowest, highest);
        EXPECT_LT (highest - lowest, 0.1);
    }
}

TEST (FxPitchShifter, PitchFactorOfAnyNumericKind)
{
    fxUnderTest c ("stft_pitchshifter", false);
    auto& e = c.as<stft_pitchshifter<float>>().engine;
    struct row
    {
        juce::var value;
        float expected;
    };
    const row rows[] = { { juce::var (2), 2.0f },         { juce::var (0.75), 0.75f },    { juce::var ((juce::int64) 3), 3.0f },
                         { juce::var ("1.5"), 1.5f },     { juce::var ("fast"), 1.5f },   { juce::var(), 1.5f },
                         { juce::var (std::nan ("")), 1.5f }, { juce::var (true), 1.0f } };
    for (const auto& r : rows)
    {
        c.set ("fPitchFactor", r.value);
        EXPECT_EQ (e.pitchFactor, r.expected) << r.value.toString();
    }
    c->storeParameter ("fPitchFactor", 2, true);
    c.get().prepare();
    EXPECT_EQ (e.pitchFactor, 2.0f);
}

TEST (FxPitchShifter, RadixRestartsAndRefreshes)
{
    fxUnderTest c ("stft_pitchshifter", false);
    auto& e = c.as<stft_pitchshifter<float>>().engine;
    c.run (sine (440, 44100, 1000));
    const int before = c.module.stepRefreshes;
    c.set ("iNominalRadix", 3);
    EXPECT_EQ (e.rover, e.latency);
    EXPECT_EQ (c.module.stepRefreshes, before + 2);
    EXPECT_NEAR (c.step().left, 0.0f, 1e-7);  // silent apart from the filter's anti-denormal offset
}

// The matcher raises the output towards the input's envelope, by at most the cap.
TEST (FxPitchShifter, EnvelopeMatchingGainIsCapped)
{
    stft_pitchshift_engine<double> on, off;
    on.setup (256, 44100, 40.0, 8, 1, 1, 10);   // nearly every bin is dropped: the output is very quiet
    off.setup (256, 44100, 40.0, 8, 0, 1, 10);
    const auto x = sine (500, 44100, 20000);
    double raisedMax = 0.0;
    for (float v : x)
    {
        const double a = on.processSample (v), b = off.processSample (v);
        ASSERT_LE (std::abs (a), maxPitchMatchGain * std::abs (b) + 1e-12);
        raisedMax = std::max (raisedMax, std::abs (a) / std::max (1e-30, std::abs (b)));
    }
    EXPECT_GT (raisedMax, 1.5);
    stft_pitchshift_engine<float> silent;
    silent.setup (64, 44100, 1.0, 4, 1, 1, 10);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (silent.processSample (0.0f), 0.0f);
}

//======================================================================================================================
TEST (FxEnvelopeMatcher, IdentityOnEqualInputs)
{
    std::vector<std::vector<float>> signals { sine (220, 44100, 5000, 0.9), impulse (500), std::vector<float> (300, 0.0f) };
    juce::Random random (3);
    std::vector<float> noise (5000);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    signals.push_back (noise);
    for (const char* type : { "envelopematcher", "envelopematcher_stereo" })
        for (bool dbl : { false, true })
            for (bool mono : { true, false })
                for (const auto& s : signals)
                {
                    SCOPED_TRACE (testing::Message() << type << (dbl ? " double" : " float") << (mono ? " mono" : " stereo"));
                    fxUnderTest c (type, dbl);
                    for (float v : s)
                    {
                        c.input (0, v, -v);
                        c.input (1, v, -v);
                        const auto y = c.step (mono);
                        ASSERT_EQ (y.left, v);
                        ASSERT_EQ (y.right, std::strcmp (type, "envelopematcher") == 0 || mono ? v : -v);
                    }
                }
}

TEST (FxEnvelopeMatcher, RatioIsFollowedAndBounded)
{
    struct row
    {
        float g;
        double expected;
    };
    for (const auto& r : { row { 0.5f, 0.5 }, row { 2.0f, 2.0 }, row { 100.0f, maxMatcherGain }, row { 0.0f, 0.0 } })
        for (bool dbl : { false, true })
        {
            fxUnderTest c ("envelopematcher", dbl);
            const auto x = sine (200, 44100, 20000, 0.01);
            std::vector<float> y;
            for (float v : x)
            {
                c.input (0, v);
                c.input (1, r.g * v);
                y.push_back (c.step().left);
            }
            EXPECT_NEAR (rms (y, 10000, 20000) / rms (x, 10000, 20000), r.expected, 0.01 * r.expected + 1e-6) << r.g;
        }
    fxUnderTest silentIn ("envelopematcher", false);
    silentIn.input (0, 0.0f);
    silentIn.input (1, 1.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (silentIn.step().left, 0.0f);
}

TEST (FxEnvelopeMatcher, TimesApplyAtOnceAndEnvelopesFlushToZero)
{
    fxUnderTest c ("envelopematcher_stereo", false);
    auto& m = c.as<envelopematcher_stereo<float>>();
    EXPECT_NEAR (m.pairs[0].attackCoefficient, 0.98440525, 1e-7);
    EXPECT_NEAR (m.pairs[1].releaseCoefficient, 0.99842947, 1e-7);
    c.input (0, 0.5f);
    c.input (1, 0.5f);
    c.step (false);
    const float envelope = m.pairs[0].inputEnvelope;
    c.set ("fEnvelopeMatchingAttackMs", 0.0);
    EXPECT_NEAR (m.pairs[1].attackCoefficient, 1.5e-7, 1e-7);
    EXPECT_EQ (m.pairs[0].inputEnvelope, envelope);  // the envelopes run on

    c.input (0, 0.0f);
    c.input (1, 0.0f);
    for (int i = 0; i < 200000 && m.pairs[0].inputEnvelope != 0.0f; ++i)
    {
        c.step (false);
        ASSERT_TRUE (m.pairs[0].inputEnvelope == 0.0f || std::isnormal (m.pairs[0].inputEnvelope));
    }
    EXPECT_EQ (m.pairs[0].inputEnvelope, 0.0f);
    EXPECT_EQ (m.pairs[0].sideChainEnvelope, 0.0f);
}

//======================================================================================================================
TEST (FxAntiAliasing, EngageRuleBySampleRate)
{
    struct row
    {
        double fs;
        int enable;
        double cutoff;
        bool engaged;
    };
    const row rows[] = { { 44100, 1, 20000, false }, { 48000, 1, 20000, false }, { 96000, 1, 20000, true },
                         { 50000, 1, 20000, false }, { 50001, 1, 20000, true },  { 88200, 1, 20000, true },
                         { 44100, 1, 1000, true },   { 96000, 1, 45000, false }, { 96000, 2, 20000, false },
                         { 96000, -1, 20000, false }, { 96000, 0, 20000, false }, { 192000, 1, 40000, true } };
    for (const auto& r : rows)
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (testing::Message() << r.fs << " " << r.enable << " " << r.cutoff);
            fxUnderTest c ("anti_aliasing", dbl, r.fs, { { "iExternalEnable", r.enable }, { "fCutoffHz", r.cutoff } });
            EXPECT_EQ (dbl ? c.as<anti_aliasing<double>>().engaged : c.as<anti_aliasing<float>>().engaged, r.engaged);
            juce::Random random (5);
            bool identical = true;
            for (int i = 0; i < 200; ++i)
            {
                const float l = random.nextFloat() - 0.5f, rr = random.nextFloat() - 0.5f;
                c.input (0, l, rr);
                const auto y = c.step (false);
                identical = identical && y.left == l && y.right == rr;
            }
            EXPECT_EQ (identical, ! r.engaged);
        }
}

TEST (FxAntiAliasing, OrderAndDcGain)
{
    struct row
    {
        int order, stages;
        double dc;
    };
    for (const auto& r : { row { 1, 1, 0.9942601 }, row { 6, 3, 0.9942601 }, row { 5, 3, 1.0 }, row { 20, 8, 0.9942601 } })
    {
        fxUnderTest c ("anti_aliasing", false, 96000.0, { { "iExternalEnable", 1 }, { "iOrder", r.order } });
        auto& a = c.as<anti_aliasing<float>>();
        EXPECT_EQ (a.monoFilter.cascade.stageCount, r.stages);
        pinValue y;
        for (int i = 0; i < 20000; ++i)
        {
            c.input (0, 1.0f, 0.3f);
            y = c.step (true);
        }
        EXPECT_NEAR (y.left, r.dc, 1e-5);
        EXPECT_EQ (y.left, y.right);
    }
    fxUnderTest c ("anti_aliasing", false, 96000.0, { { "iExternalEnable", 1 } });
    c.set ("iExternalEnable", 0);
    EXPECT_FALSE (c.as<anti_aliasing<float>>().engaged);
    EXPECT_GE (c.module.stepRefreshes, 1);
}
} // namespace tubeforge::fxtest
