/*
 * Runs the filter cascade against hand-worked values, a plain reference model and its own other
 * entry points. The tests write banks straight into the filter's public state: the active bank is
 * what process runs, the design bank is what installDesign takes up, and the crossfade bank is the
 * cascade being faded in. Transitions are driven by the process calls themselves, so the tests
 * count calls to find where a glide or crossfade ends. The float, paired and mixed steps are
 * checked by copying a filter after it is set up and feeding both copies the same samples.
 */
#include "circuits/spice/tables/polefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace tubeforge;

namespace
{
using path = polefilter<double, 24>;

// Sets the active bank to `order` with every section given by its four taps.
template <typename Filter>
void setActive (Filter& f, int order, double gain, double n0 = 0, double n1 = 0, double d0 = 0, double d1 = 0)
{
    // Two poles share a section, and an odd order needs one more for its last pole: order 3 gives
    // (3 + 1) / 2 = 2 sections. The taps go into the whole capacity, not just the sections in use,
    // so orders outside the bank's range can be set without writing past it.
    f.activeBank.order = order;
    f.activeBank.sectionCount = (order + 1) / 2;
    f.activeBank.gain = gain;
    for (int k = 0; k < f.activeBank.capacity; ++k)
        f.activeBank.setSection (k, { { n0, n1 }, { d0, d1 } });
}

// A third-order path taking a new design of twice its gain: by a glide, or (its order changing to 2) by a crossfade.
std::unique_ptr<path> pathTakingANewDesign (bool glide)
{
    auto f = std::make_unique<path>();
    setActive (*f, 3, 1.0, 0.1, 0.2, 0.3, -0.2);
    f->designBank = f->activeBank;
    f->designBank.gain = 2.0;
    // The order alone decides here, since structureChanged is set to false below: equal orders
    // glide, while 3 against 2 crossfades.
    if (! glide)
        f->designBank.order = 2;
    f->valid = true;
    f->structureChanged = false;
    // The crossfade length comes from the rate, 48000 / 25 = 1920 samples. The glide's 1024 calls
    // do not depend on it.
    f->sampleRate = 48000.0;
    f->installDesign (true);
    return f;
}

template <typename Bank>
bool sameBank (const Bank& a, const Bank& b)
{
    if (a.gain != b.gain || a.order != b.order || a.sectionCount != b.sectionCount || a.guardHead != b.guardHead
        || a.guardTail != b.guardTail)
        return false;
    // The comparison is exact and covers the full capacity, so a difference in a section beyond
    // the current order counts too.
    for (int i = 0; i < a.capacity; ++i)
        for (int t = 0; t < 2; ++t)
            if (a.numerator (i, t) != b.numerator (i, t) || a.denominator (i, t) != b.denominator (i, t))
                return false;
    return true;
}

// A straightforward model of the cascade: each section in direct form with its own history.
struct referenceCascade
{
    std::vector<std::array<double, 4>> taps;  // n0, n1, d0, d1
    std::vector<std::array<double, 4>> hist;  // u[n-1], u[n-2], y[n-1], y[n-2]
    int order;
    double gain;

    double run (double x)
    {
        double u = gain * x;
        for (int i = 0; i < (order + 1) / 2; ++i)
        {
            auto& h = hist[i];
            const auto& t = taps[i];
            // With an odd order the last section is the one of first order: for order 5 that is i
            // = 2, after two second-order sections. It uses taps 0 and 2 only, on the values one
            // sample back. In a second-order section tap 0 and tap 2 belong to the values two
            // samples back, and taps 1 and 3 to those one sample back. The feedback taps are
            // added, so their sign is already in the stored value.
            const bool first = (order & 1) && i == order / 2;
            const double out = first ? u + t[0] * h[0] + t[2] * h[2]
                                     : u + t[0] * h[1] + t[1] * h[0] + t[2] * h[3] + t[3] * h[2];
            // The right side is built in full from the old history before it is assigned, so h[0]
            // and h[2] move back one place without being overwritten first.
            h = { u, h[0], out, h[2] };
            // The output of this section is the input of the next; the gain was applied once,
            // ahead of the first section.
            u = out;
        }
        return u;
    }
};
} // namespace

TEST (polefilter, newFilterPassesItsInput)
{
    auto d = std::make_unique<path>();
    polefilter<float, 2> f;
    for (double x : { 0.5, -3.0, 1e-30, 12345.0 })
    {
        EXPECT_EQ (d->process (x, 0), x);
        EXPECT_EQ (d->process (x, 1), x);
        // The float filter has a much smaller bank, which shows that passing the input through is
        // the initial state whatever the sample type and capacity.
        EXPECT_EQ (f.process (static_cast<float> (x), 0), static_cast<float> (x));
    }
}

TEST (polefilter, passThroughCascadesOfEveryOrder)
{
    // Sections with all taps 0 pass their input: the result is gain * x for every order up to the bank's 48 poles.
    struct row
    {
        int order;
        double gain;
        double expectedFactor;
    };
    // Orders 49 and -1 lie outside the bank and give 0 whatever the gain. The inputs are powers of
    // two, so the products are exact and can be compared without a tolerance.
    const row cases[] = { { 0, 0.5, 0.5 },  { 1, 2.0, 2.0 },  { 2, -1.0, -1.0 }, { 5, 3.0, 3.0 },
                          { 12, 1.0, 1.0 }, { 13, 1.5, 1.5 }, { 24, 2.0, 2.0 },  { 25, 1.0, 1.0 },
                          { 47, 1.0, 1.0 }, { 48, 0.25, 0.25 }, { 49, 1.0, 0.0 }, { -1, 1.0, 0.0 } };
    for (const auto& c : cases)
    {
        auto f = std::make_unique<path>();
        setActive (*f, c.order, c.gain);
        for (double x : { 1.0, -0.5, 0.125 })
            EXPECT_EQ (f->process (x, 0), c.expectedFactor * x) << "order " << c.order;
    }
}

TEST (polefilter, orderZeroAndOutOfRangeLeaveTheDelayLinesAlone)
{
    for (int order : { 0, 49, -3 })
    {
        auto f = std::make_unique<path>();
        // The 7.0 is a marker: a cascade that ran would shift it to the next place and store the
        // new input over it.
        f->activeState.input (0, 0, 0) = 7.0;
        setActive (*f, order, 2.0, 0.5, 0.5, 0.5, 0.5);
        f->process (1.0, 0);
        EXPECT_EQ (f->activeState.input (0, 0, 0), 7.0);
        EXPECT_EQ (f->activeState.input (0, 0, 1), 0.0);
    }
}

TEST (polefilter, firstOrderSection)
{
    path f;
    setActive (f, 1, 2.0, 0.3, 99.0, -0.4, 99.0);  // taps 1 and 3 are not read
    double xPrev = 0, yPrev = 0;
    for (double x : { 1.0, 0.0, -2.0, 0.5 })
    {
        // The gain acts before the delay line, so the stored input is 2 * xPrev. The outputs begin
        // 2, then 0.6 - 0.8 = -0.2, then -4 + 0.08 = -3.92. Had one of the 99.0 taps been read,
        // the second output would already be far off.
        const double expected = 2.0 * x + 0.3 * 2.0 * xPrev + -0.4 * yPrev;
        const double y = f.process (x, 0);
        EXPECT_NEAR (y, expected, 1e-15);
        xPrev = x;
        yPrev = y;
    }
}

TEST (polefilter, cascadesMatchTheDirectFormOfEachSection)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> tap (-0.4, 0.4);
    for (int order : { 2, 3, 7, 12, 13, 24, 31, 48 })
    {
        auto f = std::make_unique<path>();
        referenceCascade ref;
        ref.order = order;
        ref.gain = 0.8;
        f->activeBank.order = order;
        f->activeBank.sectionCount = (order + 1) / 2;
        f->activeBank.gain = 0.8;
        for (int i = 0; i < (order + 1) / 2; ++i)
        {
            // Halving the feedback taps keeps their magnitudes below 0.2 each, so their sum stays
            // under 0.4 and every section is stable. Rounding differences then die away instead of
            // growing over the 200 samples.
            std::array<double, 4> t { tap (rng), tap (rng), tap (rng) * 0.5, tap (rng) * 0.5 };
            f->activeBank.setSection (i, { { t[0], t[1] }, { t[2], t[3] } });
            ref.taps.push_back (t);
            ref.hist.push_back ({ 0, 0, 0, 0 });
        }
        // The second channel runs another signal through its own delay lines, interleaved with the first.
        referenceCascade other = ref;
        // The copy is taken while the history is still zero, so both models start from rest with
        // the same taps, like the two channels of the filter.
        for (int n = 0; n < 200; ++n)
        {
            const double x = std::sin (n * 0.3) + (n == 0 ? 1.0 : 0.0);
            const double x1 = n % 7 == 3 ? -2.0 : 0.25 * std::cos (n * 0.7);
            EXPECT_NEAR (f->process (x, 0), ref.run (x), 1e-9) << "order " << order << " sample " << n;
            EXPECT_NEAR (f->process (x1, 1), other.run (x1), 1e-9) << "order " << order << " channel 1 sample " << n;
        }
    }
}

// A stage's kernels run a dozen or more cascades each sample, most of them of one to four sections: the taps two
// neighbouring sections run on must lie together, or every short cascade reads four cache lines for them.
TEST (polefilter, neighbouringSectionsKeepTheirTapsTogether)
{
    auto f = std::make_unique<path>();
    auto& bank = f->activeBank;
    for (int k = 0; k < bank.capacity; k += 2)
    {
        const char* lowest = nullptr;
        const char* highest = nullptr;
        for (int s = k; s < std::min (k + 2, bank.capacity); ++s)
            for (int t = 0; t < 2; ++t)
                for (const double* tap : { &bank.numerator (s, t), &bank.denominator (s, t) })
                {
                    const auto* at = reinterpret_cast<const char*> (tap);
                    lowest = lowest == nullptr ? at : std::min (lowest, at);
                    highest = highest == nullptr ? at + sizeof (double) : std::max (highest, at + sizeof (double));
                }
        // Two sections hold 2 * 4 = 8 taps of 8 bytes, exactly 64 bytes. The limit is met only if
        // they are packed without a gap; one unrelated double between them would break it.
        EXPECT_LE (highest - lowest, 64) << "sections " << k << " and " << k + 1;
    }
}

TEST (polefilter, channelsKeepSeparateDelayLines)
{
    path f;
    setActive (f, 1, 1.0, 0.0, 0.0, 0.5, 0.0);
    f.process (1.0, 0);
    // Channel 1 has had no input of its own, so it gives 0. With shared lines it would return 0.5,
    // the decay of channel 0's impulse, which the next line expects on channel 0.
    EXPECT_EQ (f.process (0.0, 1), 0.0);
    EXPECT_EQ (f.process (0.0, 0), 0.5);
}

TEST (polefilter, crossfadeWeights)
{
    // Old cascade: gain 1; new cascade: gain 3; order 0 so the output is (1 - w) x + 3 w x.
    struct row
    {
        int n;
        std::vector<double> weights;  // of the channel-0 calls
    };
    // For four samples the position runs 0, 0.25, 0.5, and the fourth call is the new cascade
    // alone instead of weight 0.75, because the transition ends on that call. With n = 1 the first
    // call is already the new cascade. The weight 0.25 gives 0.75 + 3 * 0.25 = 1.5.
    const row cases[] = { { 4, { 0.0, 0.25, 0.5, 1.0, 1.0 } }, { 1, { 1.0, 1.0 } }, { 2, { 0.0, 1.0, 1.0 } } };
    for (const auto& c : cases)
    {
        path f;
        f.crossfadeBank.resetHeader();
        f.crossfadeBank.gain = 3.0;
        f.transitionSamples = c.n;
        f.crossfadeStep = 1.0 / c.n;
        // One step before zero, as an install leaves it, since a channel-0 call advances the
        // position before it reads the weight.
        f.crossfadePosition = -f.crossfadeStep;
        f.gliding = false;
        for (size_t k = 0; k < c.weights.size(); ++k)
        {
            const double w = c.weights[k];
            EXPECT_NEAR (f.process (1.0, 0), (1.0 - w) + 3.0 * w, 1e-12) << "n " << c.n << " call " << k;
            // The channel-1 call of the frame uses the weight of the channel-0 call before it.
            EXPECT_NEAR (f.process (1.0, 1), (1.0 - w) + 3.0 * w, 1e-12) << "n " << c.n << " call " << k;
        }
        // The faded-in bank has become the active one, so later calls run a single cascade of gain
        // 3.
        EXPECT_EQ (f.transitionSamples, 0);
        EXPECT_EQ (f.activeBank.gain, 3.0);
    }
}

TEST (polefilter, crossfadeHandsOverTheNewDelayLines)
{
    path f;
    f.crossfadeBank.resetHeader();
    f.crossfadeBank.order = 1;
    f.crossfadeBank.sectionCount = 1;
    f.crossfadeBank.denominator (0, 0) = 0.5;
    f.transitionSamples = 2;
    f.crossfadeStep = 0.5;
    f.crossfadePosition = -0.5;
    // The new cascade has to run even at weight 0, or its lines would be empty at the handover and
    // the next output would be 0 instead of 0.5.
    f.process (1.0, 0);                   // w = 0, the fade cascade has seen the impulse
    EXPECT_EQ (f.process (0.0, 0), 0.5);  // the new cascade alone: 0.5 y[n-1]
    EXPECT_EQ (f.process (0.0, 0), 0.25);
}

TEST (polefilter, glideLengthIs1024Calls)
{
    struct row
    {
        int channels;
        int frames;
    };
    // The glide counts process calls, not frames: two channels use up the 1024 steps in 512
    // frames, one channel in 1024.
    for (const row& c : { row { 1, 1024 }, row { 2, 512 } })
    {
        auto f = std::make_unique<path>();
        setActive (*f, 2, 1.0, 0.1, 0.2, 0.3, -0.4);
        f->designBank = f->activeBank;
        f->designBank.gain = 2.0;
        f->designBank.setSection (0, { { 0.15, 0.25 }, { 0.35, -0.45 } });
        f->valid = true;
        f->structureChanged = false;
        EXPECT_FALSE (f->installDesign (true));
        EXPECT_TRUE (f->gliding);
        EXPECT_EQ (f->transitionSamples, 1024);
        for (int frame = 0; frame < c.frames; ++frame)
        {
            // Checked before each frame, so a glide that ended too early fails here and not only
            // at the count below.
            EXPECT_NE (f->transitionSamples, 0) << frame;
            for (int ch = 0; ch < c.channels; ++ch)
                f->process (0.0, ch);
        }
        EXPECT_EQ (f->transitionSamples, 0);
        // The active bank ends as an exact copy of the staged one, so the rounding of 1024 added
        // steps does not remain in the coefficients.
        EXPECT_TRUE (sameBank (f->activeBank, f->stagedBank));
    }
}

TEST (polefilter, glideMovesCoefficientsHalfWayAfter512Steps)
{
    path f;
    setActive (f, 2, 1.0);
    f.designBank = f.activeBank;
    f.designBank.gain = 3.0;
    f.designBank.numerator (0, 0) = 0.5;
    f.valid = true;
    f.structureChanged = false;
    f.installDesign (true);
    for (int i = 0; i < 512; ++i)
        f.process (0.0, 0);
    // The steps are equal, so half of them cover half the way: the gain goes from 1 to 3 and
    // stands at 2, the tap from 0 to 0.5 and stands at 0.25. The tolerance is for the rounding of
    // the added steps.
    EXPECT_NEAR (f.activeBank.gain, 2.0, 1e-12);
    EXPECT_NEAR (f.activeBank.numerator (0, 0), 0.25, 1e-12);
}

TEST (polefilter, noGlideStepWithoutTransition)
{
    path f;
    setActive (f, 2, 1.0);
    // The flag and a nonzero step are set on purpose with no transition left. The step count
    // decides, so the gain has to stay at 1.
    f.gliding = true;
    f.glideStepBank.gain = 1.0;
    f.transitionSamples = 0;
    EXPECT_FALSE (f.glideStep());
    f.process (1.0, 0);
    EXPECT_EQ (f.activeBank.gain, 1.0);
}

TEST (polefilter, subnormalsAreCarriedThrough)
{
    path f;
    setActive (f, 1, 1.0, 0.0, 0.0, 0.5, 0.0);
    // Four times the smallest subnormal can be halved without rounding, so the second output is
    // exact. Arithmetic that flushed subnormals to zero would return 0 for both.
    const double tiny = std::numeric_limits<double>::denorm_min() * 4;
    EXPECT_EQ (f.process (tiny, 0), tiny);
    EXPECT_EQ (f.process (0.0, 0), tiny / 2);
}

TEST (polefilter, nonFiniteInputDoesNotStayInTheDelayLines)
{
    struct row
    {
        double bad;
        int order;
        bool crossfading;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last row is in the middle of a crossfade, where two cascades run and both sets of delay
    // lines have to be rid of the NaN.
    const row cases[] = { { nan, 2, false }, { inf, 5, false }, { -inf, 48, false }, { nan, 3, true } };
    for (const auto& c : cases)
    {
        auto f = std::make_unique<path>();
        setActive (*f, c.order, 1.0, 0.1, 0.2, 0.3, 0.2);
        if (c.crossfading)
        {
            f->crossfadeBank = f->activeBank;
            f->transitionSamples = 100;
            f->crossfadeStep = 0.01;
            f->crossfadePosition = 0.2;
        }
        // This gives the lines a history first. A NaN that entered them would come back through
        // the feedback taps on every later sample, so the calls below check that finite input
        // gives finite output again.
        f->process (1.0, 0);
        EXPECT_EQ (f->process (c.bad, 0), 0.0);
        EXPECT_EQ (f->process (c.bad, 1), 0.0);
        for (int n = 0; n < 4; ++n)
        {
            EXPECT_TRUE (std::isfinite (f->process (0.5, 0))) << n;
            EXPECT_TRUE (std::isfinite (f->process (0.5, 1))) << n;
        }
    }
}

TEST (polefilter, processMixedBlendsCoefficients)
{
    path a, b;
    setActive (a, 1, 1.0, 0.0, 0.0, 0.2, 0.0);
    setActive (b, 1, 1.0, 0.0, 0.0, 0.6, 0.0);
    a.process (0.0, 0);
    EXPECT_EQ (a.processMixed (1.0, 0, &b, 0.5), 1.0);
    // Tap 0 is halfway between 0.2 and 0.6, and the previous output was 1, so the result is 0.4.
    // The history is that of a; b lends only its coefficients and gain.
    EXPECT_NEAR (a.processMixed (0.0, 0, &b, 0.5), 0.4, 1e-15);  // blended pole 0.4
    EXPECT_EQ (b.activeState.output (0, 0, 0), 0.0);                    // other untouched
}

TEST (polefilter, processMixedAtEitherEndRunsThatCascade)
{
    // Weight 0 runs this filter's cascade, weight 1 the other's coefficients and gain on this filter's delay lines.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> tap (-0.4, 0.4);
    for (int order : { 2, 5, 8, 13 })
        for (double weight : { 0.0, 1.0 })
        {
            auto a = std::make_unique<path>();
            auto b = std::make_unique<path>();
            for (auto* f : { a.get(), b.get() })
            {
                f->activeBank.order = order;
                f->activeBank.sectionCount = (order + 1) / 2;
                f->activeBank.gain = 0.5 + tap (rng);
                for (int i = 0; i < (order + 1) / 2; ++i)
                    f->activeBank.setSection (i, { { tap (rng), tap (rng) }, { tap (rng) * 0.5, tap (rng) * 0.5 } });
            }
            // Both filters are still at rest, so a copy of b run alone has the same history as the
            // lines of a run with b's coefficients. The copy has to be made before the loop, while
            // that holds.
            auto expected = std::make_unique<path> (weight == 0.0 ? *a : *b);
            for (int n = 0; n < 100; ++n)
            {
                const double x = std::sin (n * 0.4) + (n == 0 ? 1.0 : 0.0);
                EXPECT_NEAR (a->processMixed (x, 0, b.get(), weight), expected->process (x, 0), 1e-12)
                    << "order " << order << " weight " << weight << " sample " << n;
            }
        }
}

TEST (polefilter, floatStepFollowsTheCascadeOfEveryOrder)
{
    // The float step runs the same delay lines: its outputs stay within float rounding of the cascade's own, on
    // both channels, sample after sample (an error in the lines would grow), and a NaN or infinite input gives 0
    // and leaves the lines at rest.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> tap (-0.4, 0.4);
    for (int order : { 0, 1, 2, 5, 6, 13, 24, 47, 48, 49, -1 })
    {
        auto f = std::make_unique<path>();
        // setActive clears the taps first. The limit of 24 in the loop below keeps order 49, which
        // asks for 25 sections, within the bank; order -1 fills none.
        setActive (*f, order, 0.7);
        for (int i = 0; i < (order + 1) / 2 && i < 24; ++i)
            f->activeBank.setSection (i, { { tap (rng), tap (rng) }, { tap (rng) * 0.5, tap (rng) * 0.5 } });
        auto exact = std::make_unique<path> (*f);
        for (int n = 0; n < 300; ++n)
        {
            // The signal is rounded to float before either filter sees it, so the difference
            // measured comes from the step and not from the input.
            const auto x0 = static_cast<float> (std::sin (n * 0.3) + (n == 0 ? 1.0 : 0.0));
            const auto x1 = static_cast<float> (n % 5 == 2 ? -1.5 : 0.3 * std::cos (n * 0.9));
            for (auto [x, ch] : { std::pair { x0, 0 }, std::pair { x1, 1 } })
            {
                const double expected = exact->process (x, ch);
                EXPECT_NEAR (f->processFloat (x, ch), expected, 1e-6 * (1.0 + std::abs (expected)))
                    << "order " << order << " channel " << ch << " sample " << n;
            }
        }
        // Both filters return 0 and start again from rest, so their next outputs can still be
        // compared sample by sample.
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
        {
            EXPECT_EQ (f->processFloat (bad, 0), 0.0f) << "order " << order;
            EXPECT_EQ (exact->process (bad, 0), 0.0) << "order " << order;
            for (int n = 0; n < 3; ++n)
                EXPECT_NEAR (f->processFloat (0.5f, 0), exact->process (0.5, 0), 1e-6) << "order " << order;
        }
    }
}

TEST (polefilter, floatStepRunsATransitionLikeTheCascade)
{
    // During a crossfade and a glide the float step is the cascade's step rounded to float.
    for (bool glide : { false, true })
    {
        auto f = pathTakingANewDesign (glide);
        ASSERT_EQ (f->gliding, glide);
        // 3000 calls go past either length, so the loop also covers the switch back to the plain
        // float step after the transition.
        ASSERT_EQ (f->transitionSamples, glide ? 1024 : 1920);
        auto exact = std::make_unique<path> (*f);
        int transitionCalls = 0;
        for (int n = 0; n < 3000; ++n)
        {
            const auto x = static_cast<float> (std::sin (n * 0.05));
            // Read before the call, because the call uses up a step: the last call of the
            // transition still counts as part of it, and the total comes out at exactly 1024 or
            // 1920.
            const bool running = f->transitionSamples != 0;
            const float y = f->processFloat (x, 0);
            const double expected = exact->process (x, 0);
            if (running)
            {
                // Equality is exact here, as the transition goes through the cascade's own step
                // and is only rounded at the end. Outside it the float step computes in its own
                // way and gets a tolerance.
                EXPECT_EQ (y, static_cast<float> (expected)) << "glide " << glide << " sample " << n;
                ++transitionCalls;
            }
            else
                EXPECT_NEAR (y, expected, 1e-6 * (1.0 + std::abs (expected))) << "glide " << glide << " sample " << n;
        }
        EXPECT_EQ (transitionCalls, glide ? 1024 : 1920);
        EXPECT_EQ (f->activeBank.gain, 2.0);
    }
}

TEST (polefilter, bothHalvesInlineStepAndTakeANewDesignAsEachAlone)
{
    // A push-pull stage's two halves through one path, stepped inline in its kernel: within float rounding of each
    // half through the float step on its own channel, sample after sample (an error in the lines would grow), for
    // every order it runs inline (and one beyond), and while a new design glides or crossfades in, which then ends
    // in the new design.
    std::mt19937 rng (9);
    std::uniform_real_distribution<double> tap (-0.4, 0.4);
    // The template argument 8 is the highest order stepped inline, so order 9 takes the other
    // route and has to give the same result.
    for (int order : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 })
    {
        auto f = std::make_unique<path>();
        setActive (*f, order, 0.7);
        for (int i = 0; i < (order + 1) / 2; ++i)
            f->activeBank.setSection (i, { { tap (rng), tap (rng) }, { tap (rng) * 0.5, tap (rng) * 0.5 } });
        auto alone = std::make_unique<path> (*f);
        for (int n = 0; n < 200; ++n)
        {
            const auto x0 = static_cast<float> (std::sin (n * 0.3));
            const auto x1 = static_cast<float> (0.3 * std::cos (n * 0.9));
            float y0, y1;
            f->processFloatPairInline<8> (x0, x1, y0, y1);
            // The halves are stepped as channel 0 and then channel 1, the order a crossfade relies
            // on: the channel-1 call takes its weight from the channel-0 call before it.
            const float e0 = alone->processFloatInline<8> (x0, 0);
            const float e1 = alone->processFloatInline<8> (x1, 1);
            ASSERT_NEAR (y0, e0, 1e-6 * (1.0 + std::abs (e0))) << "order " << order << " sample " << n;
            ASSERT_NEAR (y1, e1, 1e-6 * (1.0 + std::abs (e1))) << "order " << order << " sample " << n;
        }
    }
    for (bool glide : { false, true })
    {
        auto f = pathTakingANewDesign (glide);
        ASSERT_NE (f->transitionSamples, 0);
        auto alone = std::make_unique<path> (*f);
        // Each frame makes two calls, so the glide is over after 512 frames, while the crossfade
        // advances on channel 0 and needs 1920. Both end well within the loop.
        for (int n = 0; n < 3000; ++n)
        {
            const auto x0 = static_cast<float> (std::sin (n * 0.05));
            const auto x1 = static_cast<float> (-0.5 * std::sin (n * 0.07));
            float y0, y1;
            f->processFloatPairInline<8> (x0, x1, y0, y1);
            const float e0 = alone->processFloatInline<8> (x0, 0);
            const float e1 = alone->processFloatInline<8> (x1, 1);
            ASSERT_NEAR (y0, e0, 1e-6 * (1.0 + std::abs (e0))) << "glide " << glide << " sample " << n;
            ASSERT_NEAR (y1, e1, 1e-6 * (1.0 + std::abs (e1))) << "glide " << glide << " sample " << n;
        }
        EXPECT_EQ (f->transitionSamples, 0) << "glide " << glide;
        EXPECT_EQ (f->activeBank.gain, 2.0) << "glide " << glide;
    }
}

TEST (polefilter, samplingACascadeGivesAnEmptyCurve)
{
    path f;
    // The range and the vector start with other contents, so the checks pass only if sampleCurve
    // overwrites the range with zeros and empties the vector.
    double from = 1, to = 2;
    std::vector<double> values { 1.0 };
    f.sampleCurve (from, to, values);
    EXPECT_EQ (from, 0.0);
    EXPECT_EQ (to, 0.0);
    EXPECT_TRUE (values.empty());
}
