/*
 * Installs pole designs into a running path filter and checks which way the change is made: at
 * once, by a glide of the coefficients, or by a crossfade to a second cascade. Most tests follow
 * one order of calls: runningFilter gives a one-pole filter with history, setFromPoleZero writes
 * the next design into it, and installPoleFilter then makes that design take effect. The outcome
 * is read from the return value, the transition fields and the active bank. A smooth install
 * leaves the old sound running, so process has to be called until the transition has run out
 * before the new design stands alone.
 */
#include "circuits/spice/tables/polefilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tubeforge;

namespace
{
using path = polefilter<double, 24>;
using roots = std::vector<complexd>;
// The designs here take no AC reference (gain 1); the install only asks whether the path's gain list is empty.
const std::vector<double> frequencies {};
const std::vector<complexd> noReference {};
const std::vector<complexd> unityGains { { 1, 0 }, { 1, 0 }, { 1, 0 } };

// A filter running a one-pole design, with some history in its delay lines.
std::unique_ptr<path> runningFilter (double fs, double pole = -1000.0)
{
    auto f = std::make_unique<path>();
    f->setFromPoleZero (fs, roots { { pole, 0 } }, roots {}, frequencies, noReference, 0);
    EXPECT_TRUE (f->valid);
    installPoleFilter (*f, false, unityGains);
    // Ten samples of 1.0 leave nonzero values in channel 0's delay lines, so a test can tell lines
    // that were kept from lines that were cleared.
    for (int n = 0; n < 10; ++n)
        f->process (1.0, 0);
    return f;
}
} // namespace

TEST (installPoleFilter, waysOfInstalling)
{
    struct row
    {
        const char* name;
        roots newPoles;
        bool smooth;
        bool expectCrossfade;
        int expectTransition;  // steps left after the install
        bool expectGliding;
    };
    // The running filter has order 1. A smooth install of one pole therefore glides, even when the
    // design is identical, while two poles change the order and crossfade over 48000 / 25 = 1920
    // samples. The return value is true for the crossfade only, so false does not mean that
    // nothing was installed.
    const row cases[] = {
        { "at once", { { -1200, 0 } }, false, false, 0, false },
        { "glide, same structure", { { -1200, 0 } }, true, false, 1024, true },
        { "glide, identical design", { { -1000, 0 } }, true, false, 1024, true },
        { "crossfade, other order", { { -1200, 0 }, { -5000, 0 } }, true, true, 48000 / 25, false },
        { "at once, other order", { { -1200, 0 }, { -5000, 0 } }, false, false, 0, false },
    };
    for (const auto& c : cases)
    {
        auto f = runningFilter (48000.0);
        f->setFromPoleZero (48000.0, c.newPoles, roots {}, frequencies, noReference, 0);
        ASSERT_TRUE (f->valid) << c.name;
        EXPECT_EQ (installPoleFilter (*f, c.smooth, unityGains), c.expectCrossfade) << c.name;
        EXPECT_EQ (f->transitionSamples, c.expectTransition) << c.name;
        if (c.expectTransition != 0)
        {
            EXPECT_EQ (f->gliding, c.expectGliding) << c.name;
        }
        if (! c.smooth)
        {
            // At once: the delay lines start from rest.
            EXPECT_EQ (f->activeState.output (0, 0, 0), 0.0) << c.name;
            EXPECT_EQ (f->activeBank.order, static_cast<int> (c.newPoles.size())) << c.name;
        }
        // The install uses up the structure flag in each of these ways; left set, it would still
        // mark the next design as a change of structure.
        EXPECT_FALSE (f->structureChanged) << c.name;
    }
}

TEST (installPoleFilter, crossfadeLengthFollowsTheSampleRate)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto f = runningFilter (fs);
        f->setFromPoleZero (fs, roots { { -1200, 0 }, { -5000, 0 } }, roots {}, frequencies, noReference, 0);
        EXPECT_TRUE (installPoleFilter (*f, true, unityGains));
        EXPECT_EQ (f->transitionSamples, static_cast<int> (fs / 25)) << fs;  // 1764 at 44100, 1920 at 48000
        // The position starts one step below zero because it advances before it is used: the first
        // sample then has weight 0 and is still wholly the old cascade.
        EXPECT_DOUBLE_EQ (f->crossfadePosition, -1.0 / f->transitionSamples);
    }
}

TEST (installPoleFilter, nothingChangesWithoutGainsOrValidDesign)
{
    auto f = runningFilter (48000.0);
    const double before = f->activeBank.denominator (0, 0);
    f->setFromPoleZero (48000.0, roots { { -3000, 0 } }, roots {}, frequencies, noReference, 0);
    // An empty gain list stops the install before the active bank is touched, although the design
    // with its pole at -3000 is valid.
    EXPECT_FALSE (installPoleFilter (*f, false, std::vector<complexd> {}));
    EXPECT_EQ (f->activeBank.denominator (0, 0), before);
    f->valid = false;
    EXPECT_FALSE (installPoleFilter (*f, false, unityGains));
    EXPECT_EQ (f->activeBank.denominator (0, 0), before);
}

TEST (installPoleFilter, setSilentThenADesignCrossfadesFromSilence)
{
    auto f = runningFilter (48000.0);
    f->setSilent();
    EXPECT_EQ (f->process (1.0, 0), 0.0);
    EXPECT_EQ (f->process (-5.0, 1), 0.0);
    EXPECT_EQ (f->transitionSamples, 0);
    // This is the same single pole the filter ran before setSilent, yet the smooth install
    // crossfades: silence does not count as a structure to glide from.
    f->setFromPoleZero (48000.0, roots { { -1000, 0 } }, roots {}, frequencies, noReference, 0);
    EXPECT_TRUE (installPoleFilter (*f, true, unityGains));
}

TEST (installPoleFilter, glideEndsOnTheDesignAndKeepsTheDelayLines)
{
    auto f = runningFilter (48000.0);
    const double history = f->activeState.output (0, 0, 0);
    f->setFromPoleZero (48000.0, roots { { -1300, 0 } }, roots {}, frequencies, noReference, 0);
    installPoleFilter (*f, true, unityGains);
    EXPECT_EQ (f->activeState.output (0, 0, 0), history);
    // A glide takes 1024 calls. Its end has to equal the design exactly, not just to rounding,
    // hence the comparisons without a tolerance.
    for (int n = 0; n < 1024; ++n)
        f->process (0.0, 0);
    EXPECT_EQ (f->activeBank.denominator (0, 0), f->designBank.denominator (0, 0));
    EXPECT_EQ (f->activeBank.gain, f->designBank.gain);
}

TEST (installPoleFilter, tooLowRateStillHandsOver)
{
    auto f = runningFilter (10.0, -1.0);
    f->setFromPoleZero (10.0, roots { { -1, 0 }, { -2, 0 } }, roots {}, std::vector<double> {}, std::vector<complexd> {}, 0);
    ASSERT_TRUE (f->valid);
    EXPECT_TRUE (installPoleFilter (*f, true, unityGains));
    // 10 / 25 truncates to 0 samples, which would mean no transition at all and leave the new
    // cascade waiting. The length is held at 1 or more, so the single call below completes the
    // handover to order 2.
    EXPECT_EQ (f->transitionSamples, 1);
    f->process (0.0, 0);
    EXPECT_EQ (f->activeBank.order, 2);
}
