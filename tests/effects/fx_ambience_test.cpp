// Ambience reverb and exciter.

#include "tests/effects/fx_test_support.h"

namespace tubeforge::fxtest
{
using namespace fx;

namespace
{
template <typename T>
reverb_ambience_a<T>& reverbOf (fxUnderTest& c)
{
    return c.as<reverb_ambience_a<T>>();
}
} // namespace

//======================================================================================================================
TEST (FxReverb, RatesAndLineLengths)
{
    struct row
    {
        double fs, r;
        int n, input, output, feedback;
    };
    const row rows[] = { { 44100, 14700, 3, 2278, 264, 2205 }, { 48000, 16000, 3, 2480, 288, 2400 },
                         { 22050, 22050, 1, 3417, 396, 3307 }, { 8000, 8000, 1, 1240, 144, 1200 },
                         { 2000000, 2000000.0 / 128, 128, 2421, 281, 2343 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.fs);
        fxUnderTest c ("reverb_ambience_a", true, r.fs, { { "bEnable", 1 } });
        auto& v = reverbOf<double> (c);
        EXPECT_EQ (v.queue.n, r.n);
        EXPECT_DOUBLE_EQ (v.reducedRate, r.r);
        EXPECT_EQ (v.lines[0].length(), r.input);
        EXPECT_EQ (v.lines[2].length(), r.output);
        EXPECT_EQ (v.lines[4].length(), r.feedback);
        for (float y : c.run (impulse (3000)))
            ASSERT_TRUE (std::isfinite (y));
    }
}

// The wet signal of an impulse arrives no earlier than its shortest tap, at the reduced rate, and that tap lies within
// the first few ms whatever the size; before it the output is the dry impulse alone.
TEST (FxReverb, ImpulseHasNoWetSignalBeforeItsShortestTap)
{
    for (double fs : { 44100.0, 48000.0, 22050.0 })
        for (bool dbl : { false, true })
            for (bool mono : { true, false })
            {
                SCOPED_TRACE (testing::Message() << fs << (dbl ? " double" : " float") << (mono ? " mono" : " stereo"));
                fxUnderTest c ("reverb_ambience_a", dbl, fs, { { "bEnable", 1 } });
                int n, shortest;
                if (dbl)
                    n = reverbOf<double> (c).queue.n, shortest = reverbOf<double> (c).shortestTap();
                else
                    n = reverbOf<float> (c).queue.n, shortest = reverbOf<float> (c).shortestTap();
                ASSERT_GT (shortest, 0);
                EXPECT_LE (1000.0 * shortest * n / fs, 3.1);
                const int first = (shortest - 1) * n + n;
                const auto y = c.run (impulse (first + 4000), mono);
                EXPECT_NEAR (y[0], 1.0f, 1e-6);
                float early = 0.0f, late = 0.0f;
                for (int i = 1; i < (int) y.size(); ++i)
                    (i < first ? early : late) = std::max (i < first ? early : late, std::abs (y[(size_t) i]));
                EXPECT_LT (early, 1e-6f);
                EXPECT_GT (late, 1e-4f);
                std::printf ("    %6.0f Hz %s %s: shortest tap %d reduced samples (%.2f ms), first wet sample %d (%.2f ms), "
                             "before it at most %.1e\n", fs, dbl ? "double" : "float ", mono ? "mono  " : "stereo", shortest,
                             1000.0 * shortest * n / fs, first, 1000.0 * first / fs, (double) early);
            }
}

// The room answers a note as soon at every rate, however it takes its input in: the wet signal first reaches a
// tenth of its loudest of the first 20 ms 5.9 ms after the note (measured 5.85 to 5.92 ms; the room's input
// low-pass would put it 2 ms later if the taps did not give its delay back).
TEST (FxReverb, RoomAnswersANoteAsSoonAtEveryRate)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        fxUnderTest c ("reverb_ambience_a", false, fs, { { "bEnable", 1 } });
        const auto y = c.run (impulse ((int) (0.02 * fs)));
        float loudest = 0.0f;
        for (size_t i = 1; i < y.size(); ++i)
            loudest = std::max (loudest, std::abs (y[i]));
        size_t first = 1;
        while (first < y.size() && std::abs (y[first]) < 0.1f * loudest)
            ++first;
        const double ms = 1000.0 * (double) first / fs;
        std::printf ("    %6.0f Hz: the room answers after %.2f ms\n", fs, ms);
        EXPECT_NEAR (ms, 5.9, 0.2) << fs;
    }
}

TEST (FxReverb, TapsAreReproducibleAndNormalised)
{
    fxUnderTest a ("reverb_ambience_a", false);
    fxUnderTest b ("reverb_ambience_a", false);
    auto& ra = reverbOf<float> (a);
    auto& rb = reverbOf<float> (b);
    ASSERT_GT (ra.tapCount, 0);
    EXPECT_EQ (ra.tapCount, rb.tapCount);
    EXPECT_EQ (ra.tapDelays, rb.tapDelays);
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        for (int j = 0; j < ra.tapCount; ++j)
            sum += ra.tapGains[(size_t) c][(size_t) j];
        EXPECT_NEAR (sum, 1.0, 1e-5) << "channel " << c;  // both channels alike
    }
    // Every prepare draws the same taps again: a room sounds the same when its preset is loaded again.
    a.get().prepare();
    EXPECT_EQ (ra.tapDelays, rb.tapDelays);

    // An injected generator: every draw 5000 puts try 0 at 75 ms, delay 1102, gain 0.095238.
    ra.setRandomSource ([] { return 5000; });
    a.get().prepare();
    EXPECT_EQ (ra.tries[0].delay[0], 1102);
    EXPECT_NEAR (ra.tries[0].gain[0], 0.095238, 1e-6);
}

TEST (FxReverb, WetLevelChangeKeepsTheTailAndOtherChangesRestart)
{
    fxUnderTest c ("reverb_ambience_a", false, 44100.0, { { "bEnable", 1 } });
    c.run (impulse (8000));
    c.set ("fAmountDB", -3.0);
    auto tail = c.run (std::vector<float> (2000, 0.0f));
    EXPECT_GT (rms (tail, 0, tail.size()), 1e-5);
    c.set ("fSizeMS", 100.0);
    tail = c.run (std::vector<float> (2000, 0.0f));
    EXPECT_LT (rms (tail, 100, tail.size()), 1e-6);  // only the output low-pass's own decay

    c.set ("fAmountDB", -40.0);
    EXPECT_EQ (reverbOf<float> (c).tapCount, 0);
    const auto y = c.run (impulse (20000));
    EXPECT_NEAR (y[0], 1.0f, 1e-6);
    EXPECT_LT (rms (y, 1, y.size()), 1e-7);
}

TEST (FxReverb, SizesThatCannotWorkAreKeptInRange)
{
    for (double size : { 0.0, -20.0, 1.0e9, std::nan ("") })
    {
        fxUnderTest c ("reverb_ambience_a", true, 44100.0, { { "bEnable", 1 }, { "fSizeMS", size } });
        auto& r = reverbOf<double> (c);
        EXPECT_TRUE (std::isfinite (r.sizeCompensation));
        for (int i = 0; i < 6; ++i)
            EXPECT_GE (r.lines[(size_t) i].length(), 1);
        for (float y : c.run (impulse (20000)))
            ASSERT_TRUE (std::isfinite (y));
    }
}

TEST (FxReverb, EnableSwitchesStepsAndChannelUsage)
{
    fxUnderTest c ("reverb_ambience_a", false);
    c.input (0, 0.3f, -0.2f);
    EXPECT_EQ (c.step (true).right, 0.3f);
    EXPECT_EQ (c.step (false).right, -0.2f);
    c.set ("bEnable", 1);
    EXPECT_EQ (c.module.channels, 2);
    EXPECT_EQ (c.module.stepRefreshes, 1);
    EXPECT_TRUE (reverbOf<float> (c).enabled);
    c.set ("bEnable", 0);
    EXPECT_EQ (c.module.channels, 1);
    c.set ("iEnablementForcesChannelUsage", 0);
    c.set ("bEnable", 1);
    EXPECT_EQ (c.module.channels, 1);
}

//======================================================================================================================
TEST (FxExciter, ReductionTable)
{
    struct row
    {
        double fs;
        int count;
        double rate;
    };
    for (const auto& r : { row { 44100, 2, 22050 }, row { 48000, 2, 24000 }, row { 88200, 4, 22050 }, row { 96000, 4, 24000 },
                           row { 192000, 8, 24000 }, row { 32000, 1, 32000 }, row { 16000, 1, 16000 }, row { 4000000, 128, 4000000.0 / 128 } })
    {
        fxUnderTest c ("exciter_circuit", true, r.fs);
        auto& e = c.as<exciter_circuit<double>>();
        EXPECT_EQ (e.queue.n, r.count);
        EXPECT_DOUBLE_EQ (e.reducedRate, r.rate);
        for (float y : c.run (impulse (2000)))
            ASSERT_TRUE (std::isfinite (y));
    }
}

// With no amount the chain is the single first-order all-pass; the ramp's weights over the lanes feed the low-pass:
// at 44.1 kHz (two lanes) half the chain's impulse response (0.45125, -0.092747, -0.083704, ...) on each lane, a
// sample apart, each value weighed in for two samples; at 88.2 kHz four lanes, each value ramped in over three
// samples, held and ramped out.
TEST (FxExciter, FixedAllpassAndRamp)
{
    struct row
    {
        double fs;
        std::vector<double> expected;
    };
    const row rows[] = { { 44100, { 0, 0.225625, 0.45125, 0.179252, -0.092747, -0.088225, -0.083704, -0.079624 } },
                         { 88200, { 0, 0.018802, 0.056406, 0.112813, 0.169219, 0.184156, 0.157625, 0.089626, 0.021626,
                                    -0.023330, -0.045243, -0.044113 } } };
    for (const auto& r : rows)
    {
        fxUnderTest c ("exciter_circuit", false, r.fs, { { "fAmount", 0.0 } });
        auto& e = c.as<exciter_circuit<float>>();
        EXPECT_EQ (e.chain.sections.size(), 1u);
        EXPECT_DOUBLE_EQ (e.chain.designGain, 0.9025);
        std::vector<double> fed { (double) e.queue.head (0) };
        c.input (0, 1.0f);
        c.step();
        c.input (0, 0.0f);
        fed.push_back (e.queue.head (0));
        while (fed.size() < r.expected.size())
        {
            c.step();
            fed.push_back (e.queue.head (0));
        }
        for (size_t i = 0; i < r.expected.size(); ++i)
            EXPECT_NEAR (fed[i], r.expected[i], 1e-5) << r.fs << " step " << i;
    }
    allpassChain<double> chain;
    chain.design (32000, 0.0);
    const double expected[] = { 0.9025, -0.185494, -0.167408, -0.151086 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (chain.run (i == 0 ? 1.0 : 0.0, 0) * chain.designGain, expected[i], 1e-6);
}

// What the reduced-rate queue makes of a signal, with its blocks ending on each of the n phases in turn, averaged:
// the interleaved path gives exactly that (the queue's component at each tone, as the exciter always played it),
// without the images and folds of any one phase. A noise through the chain at its widest amount, n = 2, 3 and 4.
TEST (FxExciter, InterleavedPathIsTheQueueAveragedOverItsBlockPhases)
{
    struct passThrough
    {
        double process (int, double x) noexcept { return x; }
    };
    for (int n : { 2, 3, 4 })
    {
        constexpr int length = 600;
        std::vector<double> x ((size_t) length);
        unsigned seed = 12345u;
        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = (double) (seed >> 8) / (double) (1u << 24) - 0.5;
        }
        const auto effect = [] (allpassChain<double>& chain, double mean, int lane) { return chain.run (mean, lane) * chain.designGain; };
        std::vector<double> averaged ((size_t) length, 0.0);
        for (int phase = 0; phase < n; ++phase)
        {
            reducedRateQueue<double> queue;
            queue.reset (n);
            allpassChain<double> chain;
            chain.design (24000.0, 2.0, 1);
            passThrough through;
            // Blocks end `phase` samples earlier against the signal: that many samples of silence go first.
            for (int i = 0; i < phase; ++i)
                queue.stepMono (through, 0.0, [&] (double mean) { return effect (chain, mean, 0); });
            for (int i = 0; i < length; ++i)
                averaged[(size_t) i] += queue.stepMono (through, x[(size_t) i], [&] (double mean) { return effect (chain, mean, 0); }) / n;
        }
        interleavedBlockPath<double> path;
        path.reset (n);
        allpassChain<double> chain;
        chain.design (24000.0, 2.0, n);
        EXPECT_GT (chain.sections.size(), 10u);
        double worst = 0.0, energy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double y = path.step (0, x[(size_t) i], [&] (double mean, int lane) { return effect (chain, mean, lane); });
            path.advance();
            worst = std::max (worst, std::abs (y - averaged[(size_t) i]));
            energy += y * y;
        }
        EXPECT_LT (worst, 1e-9) << n;
        EXPECT_GT (energy, 1.0) << n;
    }
}

// The amount places all-pass pairs: more of them for a larger amount, the magnitude staying flat.
TEST (FxExciter, AmountSpreadsThePhaseKeepingTheLevel)
{
    size_t previous = 0;
    for (double amount : { 0.0, 0.5, 1.0, 2.0 })
    {
        fxUnderTest c ("exciter_circuit", false, 44100.0, { { "fAmount", amount } });
        auto& e = c.as<exciter_circuit<float>>();
        EXPECT_GE (e.chain.sections.size(), previous + (amount > 0.0 ? 1 : 0)) << amount;
        previous = e.chain.sections.size();
        std::printf ("    fAmount %.1f: %d all-pass sections\n", amount, (int) previous);
        for (double hz : { 60.0, 150.0, 400.0, 1000.0, 2500.0 })
        {
            fxUnderTest s ("exciter_circuit", false, 44100.0, { { "fAmount", amount } });
            const auto y = s.run (sine (hz, 44100, 44100, 0.5));
            EXPECT_NEAR (toDb (rms (y, 22050, 44100) / (0.5 / std::sqrt (2.0))), 0.0, 1.1) << amount << " at " << hz;
        }
    }
    // A low tone leaves a different waveform once the amount is set (the phase of its parts moved).
    fxUnderTest flat ("exciter_circuit", false, 44100.0, { { "fAmount", 0.0 } });
    fxUnderTest spread ("exciter_circuit", false, 44100.0, { { "fAmount", 1.0 } });
    std::vector<float> chord (44100);
    for (size_t i = 0; i < chord.size(); ++i)
        chord[i] = (float) (0.3 * std::sin (2 * 3.14159265 * 82.4 * i / 44100) + 0.3 * std::sin (2 * 3.14159265 * 164.8 * i / 44100));
    const auto a = flat.run (chord), b = spread.run (chord);
    double difference = 0.0;
    for (size_t i = 22050; i < chord.size(); ++i)
        difference += std::pow (a[i] - b[i], 2.0);
    EXPECT_GT (std::sqrt (difference / 22050.0), 0.05);
}

TEST (FxExciter, ConstantSettlesInvertedAndChannelsAgree)
{
    fxUnderTest c ("exciter_circuit", true, 48000.0);
    pinValue y;
    for (int i = 0; i < 48000; ++i)
    {
        c.input (0, 0.5f, 0.5f);
        y = c.step (false);
    }
    EXPECT_NEAR (y.left, -0.5 * std::pow (10.0, -1.0 / 20.0), 1e-3);
    EXPECT_EQ (y.left, y.right);
    c.set ("fAmount", 1.0);  // restarts the reduction
    EXPECT_EQ (c.as<exciter_circuit<double>>().queue.head (0), 0.0);
    c.input (0, 0.25f, -1.0f);
    const auto m = c.step (true);
    EXPECT_EQ (m.left, m.right);
}

//======================================================================================================================
// A burst of non-finite input samples does not stick in the recursive effects: a tone afterwards comes out again.
TEST (FxBadInput, NonFiniteSamplesDoNotStick)
{
    struct row
    {
        const char* type;
        double fs;
    };
    for (const auto& r : { row { "reverb_ambience_a", 44100 }, row { "exciter_circuit", 44100 }, row { "stft_pitchshifter", 44100 },
                           row { "stft_pitchshifter", 22050 }, row { "wah_circuit", 44100 }, row { "super_pan", 44100 } })
        for (bool dbl : { false, true })
        {
            SCOPED_TRACE (testing::Message() << r.type << " " << r.fs << (dbl ? " double" : " float"));
            fxUnderTest c (r.type, dbl, r.fs, { { "bEnable", 1 } });
            auto x = sine (300, r.fs, 3 * (int) r.fs, 0.5);
            for (size_t i = 1000; i < 1100; ++i)
                x[i] = (i & 1) != 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
            std::vector<float> y;
            for (float v : x)
            {
                c.input (0, v, v);
                y.push_back (c.step (false).right);
            }
            const size_t from = y.size() - (size_t) r.fs / 2;
            for (size_t i = from; i < y.size(); ++i)
                ASSERT_TRUE (std::isfinite (y[i]));
            EXPECT_GT (rms (y, from, y.size()), 0.1);
        }
}
} // namespace tubeforge::fxtest
