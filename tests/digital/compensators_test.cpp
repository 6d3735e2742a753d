/*
 * Checks three circuits against fixed reference numbers: the curve and sound of j_compensator, the
 * filters and clipping of solidstate_poweramp, and the block-wise filter design of ir_denoiser.
 * The rig cases build a circuitRig with stored parameters, run single samples through it and read
 * the circuit's own fields through circuitAs. Parameters given to the constructor are in place
 * before rebuild and prepare, while those sent through change reach a circuit that is already
 * running, so the two routes test different things.
 */
#include "tests/digital/circuitrig.h"

#include "circuits/digital/irdenoiser.h"
#include "circuits/digital/jcompensator.h"
#include "circuits/digital/solidstate.h"

#include <gtest/gtest.h>

#include <complex>

using namespace tubeforge;
using namespace tubeforge::test;

namespace
{
using jFloat = j_compensator<float>;
using jDouble = j_compensator<double>;
} // namespace

TEST (jCompensator, defaultShapeRoundsTheLowerKnee)
{
    // The shape has 43 points, and index i stands for the position (i - 21) / 10, so it runs from
    // -2.1 to 2.1 with zero at index 21.
    double t[43];
    jDouble::shapeValues (0.5, t);
    const double knee[] = { -0.98571, -0.95714, -0.91837, -0.86327, -0.78912 };
    for (int i = 0; i < 43; ++i)
    {
        // Four ranges: -1 up to index 8, the five rounded knee values for 9 to 13, the straight
        // line from index 14 (-0.7) to 30 (0.9), and 1 from 31 on.
        const double expected = i <= 8 ? -1.0 : i <= 13 ? knee[i - 9] : i <= 30 ? (i - 21) / 10.0 : 1.0;
        EXPECT_NEAR (t[i], expected, 5e-6) << i;
    }
}

TEST (jCompensator, kneeWidths)
{
    double t[43];
    jDouble::shapeValues (0.0, t);
    // With knee 0 the negative side is a line of slope 19/21: index 11 is position -1.0 and gives
    // -0.90476, index 12 is -0.9 * 19/21 = -0.81429, and index 20 gives -0.09048.
    const double noKnee[] = { -0.90476, -0.81429, -0.72381 };
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ (t[i], -1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (t[11 + i], noKnee[i], 5e-6);
    EXPECT_NEAR (t[20], -0.09048, 5e-6);
    EXPECT_EQ (t[21], 0.0);

    // Between 0 and 1/7 every window holds one value: the hard shape.
    jDouble::shapeValues (0.1, t);
    for (int i = 0; i < 43; ++i)
        EXPECT_NEAR (t[i], i < 12 ? -1.0 : i > 30 ? 1.0 : (i - 21) / 10.0, 1e-12);

    // A negative knee gives the shape of knee 0 instead of NaN points.
    float n[43], zero[43];
    jFloat::shapeValues (-2.0, n);
    jFloat::shapeValues (0.0, zero);
    for (int i = 0; i < 43; ++i)
    {
        EXPECT_TRUE (std::isfinite (n[i]));
        EXPECT_EQ (n[i], zero[i]);
    }
}

TEST (jCompensator, curveScaling)
{
    // Default gain -5 mirrors the curve: F(v) = f(-5 v); f is the identity shape shifted by 2 * 0.66 - 1.
    circuitRig rig ("j_compensator", true);
    auto& curve = circuitAs<jDouble> (rig).curve;
    // At v = 0 the result is the shift alone, -0.32. At v = 0.01 it is -5 * 0.01 - 0.32 = -0.37,
    // and far out the mirrored curve ends at -1 on the positive side.
    EXPECT_NEAR (curve.evaluate (0.0), -0.32, 1e-9);
    EXPECT_NEAR (curve.evaluate (0.01), -0.37, 1e-9);
    EXPECT_NEAR (curve.evaluate (100.0), -1.0, 1e-9);
    EXPECT_NEAR (curve.evaluate (-100.0), 1.0, 1e-9);

    // Gain 0 normalises the slope at zero: with the middle at 0.5 the curve is the identity near 0.
    circuitRig unit ("j_compensator", false, { { "fGain", 0.0 }, { "fMiddle", 0.5 } });
    EXPECT_NEAR (circuitAs<jFloat> (unit).curve.evaluate (0.1f), 0.1f, 1e-5);
    EXPECT_NEAR (circuitAs<jFloat> (unit).curve.slopeAtZero, 1.0, 1e-3);

    // Gain 0 on a flat part: the inverting line.
    circuitRig flat ("j_compensator", false, { { "fGain", 0.0 }, { "fMiddle", -0.5 } });
    // Middle -0.5 shifts the shape by 2 * -0.5 - 1 = -2, so zero input falls on a constant part,
    // where there is no slope to normalise by.
    EXPECT_EQ (circuitAs<jFloat> (flat).curve.pointCount(), 7);
    EXPECT_NEAR (circuitAs<jFloat> (flat).curve.evaluate (0.3f), -0.3f, 1e-6);

    // Gains beyond +-100 are limited.
    circuitRig big ("j_compensator", true, { { "fGain", 1000.0 } });
    EXPECT_NEAR (circuitAs<jDouble> (big).curve.scale, 100.0, 1e-9);

    // A negative knee builds a finite curve.
    circuitRig negative ("j_compensator", false, { { "fLowerKnee", -1.0 } });
    for (float v : { -3.0f, -0.5f, 0.0f, 0.2f, 4.0f })
        EXPECT_TRUE (std::isfinite (circuitAs<jFloat> (negative).curve.evaluate (v)));
}

TEST (jCompensator, processing)
{
    circuitRig rig ("j_compensator", false);
    // DC is blocked by the final high pass.
    float y = 1;
    for (int i = 0; i < 48000 * 2; ++i)
        y = rig.runStereo (0.02f, 0.0f).left;
    EXPECT_NEAR (y, 0.0f, 1e-3);
    EXPECT_NEAR (rig.out().right, 0.0f, 1e-3);
    const auto m = rig.runMono (0.02f, 7.0f);
    EXPECT_EQ (m.left, m.right);

    // "fRange" rebuilds the curve and leaves the sound alone; filter parameters wait for the next rebuild.
    circuitRig a ("j_compensator", true), b ("j_compensator", true);
    b.change ("fRange", 7.0);
    b.change ("fLpHz", 100.0);
    juce::Random rnd (3);
    for (int i = 0; i < 500; ++i)
    {
        const float x = rnd.nextFloat() - 0.5f;
        EXPECT_EQ (a.runStereo (x, x).left, b.runStereo (x, x).left);
    }
}

TEST (solidstatePoweramp, defaultCoefficients)
{
    circuitRig rig ("solidstate_poweramp", true);
    auto& s = circuitAs<solidstate_poweramp<double>> (rig);
    // The second and third input coefficients cancel, so a constant adds nothing and dies away by
    // the factor 0.998692 per sample. The three output coefficients add up to 1, which keeps the
    // level of slow signals.
    EXPECT_NEAR (s.inputFilter.coefficients[0], 0.998692, 1e-6);
    EXPECT_NEAR (s.inputFilter.coefficients[1], 50.7675, 1e-4);
    EXPECT_NEAR (s.inputFilter.coefficients[2], -50.7675, 1e-4);
    EXPECT_NEAR (s.outputFilter.coefficients[0], 0.140375, 1e-6);
    EXPECT_NEAR (s.outputFilter.coefficients[1], 0.767522, 1e-6);
    EXPECT_NEAR (s.outputFilter.coefficients[2], 0.092103, 1e-6);
    EXPECT_EQ (s.clipLevel, 0.17625 * 500.0);
}

TEST (solidstatePoweramp, cases)
{
    struct lpCase { double hz; double corner; };
    // In these cases the corner is the smaller of the stored frequency and 15000 Hz, so 5000 stays
    // as it is.
    for (auto c : { lpCase { 20000.0, 15000.0 }, lpCase { 100000.0, 15000.0 }, lpCase { 5000.0, 5000.0 } })
    {
        circuitRig rig ("solidstate_poweramp", false, { { "fLpHz", c.hz } });
        EXPECT_EQ (circuitAs<solidstate_poweramp<float>> (rig).outputFilter.frequencyHz, c.corner);
    }
    // A loud sine is amplified about 50.8 times and clipped at 88.125.
    circuitRig loud ("solidstate_poweramp", false);
    double peak = 0;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = (float) (10 * std::sin (2 * juce::MathConstants<double>::pi * 1000 * i / 48000.0));
        const auto o = loud.runStereo (x, 0);
        EXPECT_EQ (o.right, 0.0f);
        peak = std::max (peak, (double) std::abs (o.left));
    }
    EXPECT_GT (peak, 80.0);
    EXPECT_LE (peak, 88.2);
    // -1000 dB is a factor of 1e-50, below the smallest float, so the output is exactly 0 just as
    // with no watts.
    for (auto p : { parameterList { { "fWatts", 0.0 } }, parameterList { { "fAmplificationDb", -1000.0 } } })
    {
        circuitRig silent ("solidstate_poweramp", false, p);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (silent.runStereo (0.5f, -0.5f).left, 0.0f);
    }
    // A constant input decays to 0; a change of "fHpHz" keeps the history (no jump to 0).
    circuitRig dc ("solidstate_poweramp", true);
    float last = 0;
    for (int i = 0; i < 48000; ++i)
        last = dc.runMono (0.01f).left;
    EXPECT_NEAR (last, 0.0f, 0.01f);
    circuitRig running ("solidstate_poweramp", false);
    running.runStereo (0.5f, 0.5f);
    // From the default coefficients the first output is about 0.5 * 50.7675 * 0.767522 = 19.5 and
    // the second about 24.5. Cleared filters would give a value near the first again, which is
    // below 0.9 * 24.5 = 22 and fails the check.
    const float before = running.runStereo (0.5f, 0.5f).left;
    running.change ("fHpHz", 20.0);
    EXPECT_GT (running.runStereo (0.5f, 0.5f).left, 0.9f * before);
}

namespace
{
using denoiser = ir_denoiser<float>;
}

TEST (irDenoiser, blockLengths)
{
    struct lengthCase { int requested, used; };
    // The length goes to the nearest power of two and is held between 16 and 16384: 700 is 188
    // above 512 but 324 below 1024, so it becomes 512.
    for (auto c : { lengthCase { 1024, 1024 }, lengthCase { 1000, 1024 }, lengthCase { 3, 16 }, lengthCase { 0, 16 },
                    lengthCase { -5, 16 }, lengthCase { 100000, 16384 }, lengthCase { 700, 512 } })
        EXPECT_EQ (denoiser::blockLengthFor (c.requested), c.used) << c.requested;
    circuitRig rig ("ir_denoiser", false, { { "iFFTchunk", 1000 } });
    EXPECT_EQ (circuitAs<denoiser> (rig).state->n, 1024);
}

TEST (irDenoiser, silenceThenFadeIn)
{
    circuitRig rig ("ir_denoiser", false);
    juce::Random rnd (11);
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ (rig.runMono (rnd.nextFloat() - 0.5f).left, 0.0f) << i;
    float sum = 0;
    for (int i = 0; i < 1024; ++i)
        sum += std::abs (rig.runMono (rnd.nextFloat() - 0.5f).left);
    EXPECT_GT (sum, 0.0f);
    // Stereo passes through unchanged.
    EXPECT_EQ (rig.runStereo (0.3f, -0.2f).left, 0.3f);
    EXPECT_EQ (rig.out().right, -0.2f);
    // A parameter change starts again: one silent block.
    rig.change ("fDenoiseThresholdDb", -50.0);
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ (rig.runMono (rnd.nextFloat() - 0.5f).left, 0.0f);
}

TEST (irDenoiser, silentBlockGivesTheLimitEverywhere)
{
    circuitRig rig ("ir_denoiser", true, { { "iFFTchunk", 64 } });
    for (int i = 0; i < 64; ++i)
        rig.runMono (0.0f);
    auto& s = *circuitAs<ir_denoiser<double>> (rig).state;
    const double limit = std::exp (-32.0 / 8.656);
    for (double g : s.gain)
        EXPECT_EQ (g, limit);
    // The designed filter (current kernel, reversed) has that magnitude at every bin below Nyquist.
    for (int k = 0; k < 32; ++k)
    {
        std::complex<double> H;
        // The kernel is stored last tap first, so index 63 - i puts it back in time order before
        // the transform.
        for (int i = 0; i < 64; ++i)
            H += s.currentKernel[(size_t) (63 - i)] * std::polar (1.0, -2 * juce::MathConstants<double>::pi * k * i / 64);
        EXPECT_NEAR (std::abs (H), limit, 1e-9) << k;
    }
}

TEST (irDenoiser, magnitudesAreUnscaled)
{
    circuitRig rig ("ir_denoiser", true, { { "iRecoverSpectrum", 0 } });
    // Ten whole periods fit the block, so the sine sits on bin 10. A plain sum would give 1024 / 2
    // = 512; the halved 256 with 128 in both neighbours is the pattern of a Hann window.
    for (int i = 0; i < 1024; ++i)
        rig.runMono ((float) std::sin (2 * juce::MathConstants<double>::pi * 10 * i / 1024.0));
    auto& s = *circuitAs<ir_denoiser<double>> (rig).state;
    EXPECT_NEAR (s.magnitude[10], 256.0, 0.01);
    EXPECT_NEAR (s.magnitude[9], 128.0, 0.01);
    EXPECT_NEAR (s.magnitude[11], 128.0, 0.01);
    // The gain takes a fixed threshold off the magnitude: exp (-64 / 8.656) is about 0.000615, so
    // the gain at 256 is about 0.9999976.
    EXPECT_NEAR (s.gain[10], 1.0 - std::exp (-64.0 / 8.656) / s.magnitude[10], 1e-9);
}

TEST (irDenoiser, delayedModeAndZeroLimit)
{
    circuitRig rig ("ir_denoiser", false, { { "iRealTime", 0 } });
    rig.runMono (1.0f);
    for (int i = 1; i < 1024; ++i)
        rig.runMono (0.0f);
    // The newest sample is at index 0, so the 1 sent first has moved to the far end after 1023
    // more samples.
    EXPECT_EQ (circuitAs<denoiser> (rig).state->history[1023], 1.0f);
    EXPECT_EQ (circuitAs<denoiser> (rig).state->history[0], 0.0f);

    // A limit that underflows to 0 must not reach ln(0).
    circuitRig zero ("ir_denoiser", false, { { "fDenoiseLimitDb", 10000.0 }, { "iFFTchunk", 256 } });
    juce::Random rnd (5);
    // Four blocks, because the first one is silent and says nothing about the designed kernels.
    for (int i = 0; i < 256 * 4; ++i)
        EXPECT_TRUE (std::isfinite (zero.runMono (0.001f * (rnd.nextFloat() - 0.5f)).left)) << i;
    for (float k : circuitAs<denoiser> (zero).state->currentKernel)
        EXPECT_TRUE (std::isfinite (k));
}
