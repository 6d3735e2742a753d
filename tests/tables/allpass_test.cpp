#include "circuits/spice/tables/allpasssweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace tubeforge;

namespace
{
struct sweepPoint
{
    double position, omega;
};

// Corners from 100 Hz to 10 kHz, logarithmic over the position, as a sweep of the resistor would give them.
std::vector<sweepPoint> sweepPoints (int count)
{
    std::vector<sweepPoint> points;
    for (int i = 0; i < count; ++i)
    {
        const double p = static_cast<double> (i) / (count - 1);
        points.push_back ({ p, 6.28 * 100.0 * std::pow (10.0, 2.0 * p) });
    }
    return points;
}

double positionOfHz (double hz)
{
    return std::log10 (hz / 100.0) / 2.0;
}
} // namespace

TEST (allpassSweep, sectionFromPoleAndZero)
{
    struct row
    {
        double b;
        bool zeroKept;
    };
    for (const row& c : { row { 6.283 * 100, true }, row { 6.283 * 5000, true }, row { 2e6, false } })
    {
        polefilter<double, 2> scratch;
        double entry[4] = { 9, 9, 9, 9 };
        scratch.designPoleZeroPair ({ -c.b, 0 }, { c.b, 0 }, 44100.0, entry);
        const double zp = mapRootToZ ({ -c.b, 0 }, 44100.0).real();
        EXPECT_NEAR (entry[2], zp, 1e-15) << c.b;
        EXPECT_EQ (entry[1], 0.0);
        EXPECT_EQ (entry[3], 0.0);
        if (c.zeroKept)
            EXPECT_NEAR (entry[0], -1.0 / zp, 1e-12) << c.b;  // the zero is the pole's reciprocal: all-pass
        else
            EXPECT_EQ (entry[0], 0.0) << c.b;
    }
    // Gain of the section is 1 / z_p, about 1.014 for a 100 Hz corner at 44100 Hz.
    EXPECT_NEAR (1.0 / mapRootToZ ({ -6.283 * 100, 0 }, 44100.0).real(), 1.0144, 1e-3);
}

TEST (allpassSweep, rebuildFillsTablesAndRange)
{
    auto sweep = std::make_unique<allpass_sweep<float>>();
    allpass_parameters p;
    EXPECT_TRUE (sweep->rebuild (sweepPoints (40), p, 48000.0));
    EXPECT_EQ (sweep->positionToOmega.count, 40);
    // Entry i belongs to position i / 999.
    const double b = std::abs (sweep->positionToOmega.value (static_cast<double> (500.0f / 999.0f)));
    EXPECT_NEAR (sweep->entries[500][2], static_cast<float> (mapRootToZ ({ -b, 0 }, 48000.0).real()), 1e-6);
    // The range lies at the positions of 6.28 times the parameters on the hertz axis.
    const double hi = positionOfHz (6.28 * 320.0), lo = positionOfHz (6.28 * 80.0);
    EXPECT_NEAR (sweep->center, (hi + lo) / 2.0, 2e-3);
    EXPECT_NEAR (sweep->depth, (hi - lo) / 2.0, 2e-3);
    sweep->setSweepRange (200.0, 200.0);
    EXPECT_EQ (sweep->depth, 0.0f);
    // The oscillators start again.
    EXPECT_EQ (sweep->phase, 0.0);
    EXPECT_EQ (sweep->triangle, 0.5f);
    EXPECT_FLOAT_EQ (sweep->triangleStep, static_cast<float> (4.0 / 48000.0));
    EXPECT_DOUBLE_EQ (sweep->phaseStep, 6.28 / 48000.0);
}

// Every built section passes unit gain at every frequency (the bare section would pass 1 / pole): checked at DC,
// at a quarter of the sample rate and at Nyquist, and on a chain of four stages run on a sine.
TEST (allpassSweep, builtSectionsHaveUnitGain)
{
    auto sweep = std::make_unique<allpass_sweep<double>>();
    ASSERT_TRUE (sweep->rebuild (sweepPoints (40), allpass_parameters {}, 48000.0));
    for (int i : { 0, 10, 500, 999 })
    {
        const double b = sweep->entries[i][0], a = sweep->entries[i][2], g = sweep->entryGains[i];
        for (const std::complex<double> z : { std::complex<double> (1.0, 0.0), std::complex<double> (0.0, 1.0),
                                              std::complex<double> (-1.0, 0.0) })
            EXPECT_NEAR (1.0, std::abs (g * (1.0 + b / z) / (1.0 - a / z)), 1e-9) << i << " at " << z;
    }
    sweep->setStageCount (4);
    sweep->setFeedback (1, 0.0);
    sweep->depth = 0.0;
    double peak = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const double y = sweep->processMono<false> (std::sin (2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
        if (n > 24000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (1.0, peak, 1e-3);
}

TEST (allpassSweep, fewPointsChangeNoTable)
{
    auto sweep = std::make_unique<allpass_sweep<double>>();
    allpass_parameters p;
    EXPECT_FALSE (sweep->rebuild (sweepPoints (5), p, 48000.0));
    EXPECT_EQ (sweep->positionToOmega.count, 0);
    EXPECT_EQ (sweep->entries[500][2], 0.0);
    // With no table yet the range is the middle position alone.
    EXPECT_EQ (sweep->center, 0.5);
    EXPECT_EQ (sweep->depth, 0.0);
    EXPECT_DOUBLE_EQ (sweep->feedbackGain, -0.33);

    ASSERT_TRUE (sweep->rebuild (sweepPoints (40), p, 48000.0));
    const double kept = sweep->entries[300][2];
    EXPECT_FALSE (sweep->rebuild (std::vector<sweepPoint> {}, p, 48000.0));
    EXPECT_EQ (sweep->entries[300][2], kept);
}

TEST (allpassSweep, positionSelectsEntry)
{
    allpass_sweep<double> sweep;
    for (int i = 0; i < allpass_sweep<double>::entryCount; ++i)
    {
        sweep.entries[i][0] = i;
        sweep.entries[i][2] = -i;
    }
    struct row
    {
        double center, depth, o;
        double expected;
    };
    const row cases[] = { { 0.5, 0.0, 0.7, 500.0 }, { 0.5, 0.25, 1.0, 750.0 }, { 0.5, 0.25, -1.0, 250.0 },
                          { 0.2505, 0.0, 0.0, 250.5 } };
    for (const auto& c : cases)
    {
        sweep.center = c.center;
        sweep.depth = c.depth;
        double a0, a2, g;
        sweep.coefficientsAt (c.o, a0, a2, g);
        EXPECT_NEAR (a0, c.expected, 1e-3) << c.center;
        EXPECT_NEAR (a2, -c.expected, 1e-3) << c.center;
        EXPECT_EQ (g, 1.0) << c.center;  // no design held: the input passes unscaled
    }
}

TEST (allpassSweep, triangleTurnsAtTheEnds)
{
    allpass_sweep<float> sweep;
    sweep.center = 0.5f;
    sweep.triangle = 0.9f;
    sweep.triangleStep = 0.2f;
    sweep.processMono<false> (0.0f);
    EXPECT_EQ (sweep.triangle, 1.0f);
    EXPECT_LT (sweep.triangleStep, 0.0f);
    sweep.processMono<false> (0.0f);
    EXPECT_FLOAT_EQ (sweep.triangle, 0.8f);
    // The sine uses the phase before its step.
    sweep.phase = 1.0;
    sweep.phaseStep = 0.5;
    sweep.processMono<true> (0.0f);
    EXPECT_EQ (sweep.phase, 1.5);
}

TEST (allpassSweep, stageCountAndFeedbackSettings)
{
    allpass_sweep<double> sweep;
    struct row
    {
        int asked, expected;
    };
    for (const row& c : { row { 0, 1 }, row { -3, 1 }, row { 4, 4 }, row { 16, 16 }, row { 20, 16 } })
    {
        sweep.setStageCount (c.asked);
        EXPECT_EQ (sweep.stageCount, c.expected) << c.asked;
    }
    sweep.setFeedback (1, -0.33);
    sweep.feedback[0][1] = 0.5;
    sweep.feedback[1][1] = 0.5;
    sweep.setFeedback (1, 0.6);  // the gain alone keeps the feedback values
    EXPECT_EQ (sweep.feedback[0][1], 0.5);
    sweep.setFeedback (3, 0.6);  // another stage clears them
    EXPECT_EQ (sweep.feedbackStage, 3);
    EXPECT_EQ (sweep.feedback[0][1], 0.0);
    EXPECT_EQ (sweep.feedback[1][1], 0.0);
    sweep.setFeedback (40, 0.6);
    EXPECT_EQ (sweep.feedbackStage, 15);
}

TEST (allpassSweep, stagesRunWithFeedbackAndRecoverFromNonFiniteInput)
{
    allpass_sweep<double> sweep;
    for (auto& e : sweep.entries)
    {
        e[0] = -0.5;
        e[2] = 0.5;
    }
    sweep.center = 0.5;
    sweep.setStageCount (1);
    sweep.setFeedback (0, 0.5);
    EXPECT_EQ (sweep.processMono<false> (1.0), 1.0);  // x = 1
    // Next: x = 0 + feedback 0.5; y = 0.5 - 0.5 * 1 + 0.5 * 1
    EXPECT_EQ (sweep.processMono<false> (0.0), 0.5);
    EXPECT_EQ (sweep.feedback[1][0], 0.0);  // mono keeps the right channel's feedback at 0

    EXPECT_EQ (sweep.processMono<false> (std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ (sweep.processMono<false> (0.25), 0.25);
    double left = 1.0, right = 2.0;
    sweep.processStereo<true> (left, right);
    EXPECT_TRUE (std::isfinite (left) && std::isfinite (right));
}
