// The half-band resamplers of oversampling, run as the audio thread runs them (float, sample by sample): a flat
// pass band, what folds onto the band on down-sampling and the images of up-sampling far down, DC kept, the delay
// the design predicts, and the steps' designs meeting their stop bands; in one channel and, through both channels
// at once, in the right one while the left carries another tone. Both channels at once give each channel exactly
// what it gets alone.

#include "framework/halfband.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double band = 20000.0;

struct resamplerCase
{
    int factor;
    double baseRate;
    const char* name;
    bool stereo = false;  // through both channels at once, measured in the right one
};

class halfBandResamplers : public ::testing::TestWithParam<resamplerCase>
{
protected:
    halfBandResampler up, down;
    double edge = 0.0;  // the flat band's edge (Hz)

    void SetUp() override
    {
        const auto& c = GetParam();
        up.design (c.factor, c.baseRate, band, halfBandResampler::direction::up);
        down.design (c.factor, c.baseRate, band, halfBandResampler::direction::down);
        edge = std::min (band, 0.46 * c.baseRate);
    }

    // One sample up and down as the case runs it: alone in channel 0, or in the right channel of both at once with
    // a tone of its own (1234.5 Hz, off every bin the tests read) in the left.
    int upCalls = 0, downCalls = 0;
    float otherTone (int& n) const { return (float) (0.5 * std::sin (2.0 * pi * 1234.5 * n++ / GetParam().baseRate)); }
    void upsample (float x, float* out)
    {
        if (! GetParam().stereo)
            return up.upsample (0, x, out);
        float left[16];
        up.upsampleStereo (otherTone (upCalls), x, left, out);
    }
    float downsample (const float* in)
    {
        if (! GetParam().stereo)
            return down.downsample (0, in);
        float left[16], l = 0.0f, r = 0.0f;
        const float tone = otherTone (downCalls);
        std::fill (left, left + 8, tone);
        down.downsampleStereo (left, in, l, r);
        return r;
    }

    // The complex amplitude of hz in x (whole seconds at rate, integer hz: every tone on a bin).
    static std::complex<double> toneIn (const std::vector<float>& x, double rate, double hz)
    {
        std::complex<double> sum;
        for (size_t n = 0; n < x.size(); ++n)
            sum += (double) x[n] * std::polar (1.0, -2.0 * pi * hz * (double) n / rate);
        return 2.0 * sum / (double) x.size();
    }

    // A unit sine at hz through up- then down-sampling; one second after a second of settling, at the base rate.
    std::vector<float> roundTrip (double hz)
    {
        const auto& c = GetParam();
        const int length = (int) c.baseRate;
        std::vector<float> out;
        float sub[16];
        for (int n = 0; n < 2 * length; ++n)
        {
            upsample ((float) std::sin (2.0 * pi * hz * n / c.baseRate), sub);
            const float y = downsample (sub);
            if (n >= length)
                out.push_back (y);
        }
        return out;
    }

    // A unit sine at hz of the raised rate down-sampled: one second after a second of settling.
    std::vector<float> downsampled (double hz)
    {
        const auto& c = GetParam();
        const double high = c.baseRate * c.factor;
        const int length = (int) c.baseRate;
        std::vector<float> out;
        float sub[16];
        long n = 0;
        for (int m = 0; m < 2 * length; ++m)
        {
            for (int k = 0; k < c.factor; ++k, ++n)
                sub[k] = (float) std::sin (2.0 * pi * hz * (double) n / high);
            const float y = downsample (sub);
            if (m >= length)
                out.push_back (y);
        }
        return out;
    }

    static double rmsDb (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (auto v : x)
            sum += (double) v * v;
        return 10.0 * std::log10 (2.0 * sum / (double) x.size() + 1e-30);  // relative to a unit sine
    }
};

TEST_P (halfBandResamplers, theStepsMeetTheirStopBands)
{
    ASSERT_EQ (up.getFactor(), GetParam().factor);
    ASSERT_EQ (up.getStepCount(), GetParam().factor == 16 ? 4 : GetParam().factor == 8 ? 3 : GetParam().factor == 4 ? 2 : 1);
    for (int s = 0; s < up.getStepCount(); ++s)
    {
        EXPECT_GE (up.step (s).stopBandAttenuationDb(), halfBandResampler::defaultAttenuationDb) << "step " << s;
        EXPECT_LE (up.step (s).count, 8) << "step " << s;
    }
    EXPECT_FALSE (up.isGuarded());
    EXPECT_TRUE (down.isGuarded());
}

TEST_P (halfBandResamplers, thePassBandIsFlatThroughUpAndDownSampling)
{
    const auto& c = GetParam();
    for (double hz : { 100.0, 1000.0, 5000.0, 12000.0, std::floor (edge) })
    {
        const double measured = 20.0 * std::log10 (std::abs (toneIn (roundTrip (hz), c.baseRate, hz)));
        // The half-bands are flat to far below 0.001 dB; the guard has 0.05 dB of ripple.
        EXPECT_LE (measured, 0.001) << hz << " Hz";
        EXPECT_GE (measured, -0.051) << hz << " Hz";
        EXPECT_NEAR (measured, 20.0 * std::log10 (std::abs (up.response (hz / c.baseRate) * down.response (hz / c.baseRate))),
                     0.002)
            << hz << " Hz";
    }
}

TEST_P (halfBandResamplers, keepsDc)
{
    float sub[16];
    float y = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        upsample (0.5f, sub);
        for (int k = 0; k < GetParam().factor; ++k)
            EXPECT_NEAR (sub[k], 0.5f, n > 2000 ? 1e-6 : 10.0) << n;
        y = downsample (sub);
    }
    // The guard's DC gain is its ripple's floor (-0.05 dB).
    EXPECT_NEAR (y, 0.5 * std::pow (10.0, -0.05 / 20.0), 1e-5);
}

TEST_P (halfBandResamplers, whatFoldsOntoTheBandOnDownSamplingIsFarDown)
{
    const auto& c = GetParam();
    const double high = c.baseRate * c.factor;
    // Tones above half the base rate, each folding onto an audible frequency (alias = base - tone for the first
    // image, the tone modulo the base rate above that).
    for (double alias : { 100.0, 1000.0, 7000.0, std::floor (edge) })
        for (int image = 1; image < c.factor; ++image)
        {
            const double hz = (image % 2 == 1) ? (image + 1) / 2 * c.baseRate - alias : image / 2 * c.baseRate + alias;
            if (! (hz > c.baseRate / 2.0 && hz < high / 2.0))
                continue;
            EXPECT_LT (rmsDb (downsampled (hz)), -78.0) << hz << " Hz folding onto " << alias << " Hz";
        }
    // Just above half the base rate: what folds onto the top of the band, between its edge and half the base rate,
    // is the guard's and the half-band's business (as designed, and at least 30 dB down).
    for (double above : { 10.0, 500.0, 2000.0 })
    {
        const double hz = c.baseRate / 2.0 + above;
        const double designed = 20.0 * std::log10 (std::abs (down.response (hz / c.baseRate)));
        EXPECT_LT (designed, -30.0) << hz << " Hz";
        // (below -100 dB, where a zero of the guard lies, float rounding decides)
        EXPECT_NEAR (std::max (rmsDb (downsampled (hz)), -100.0), std::max (designed, -100.0), 0.5) << hz << " Hz";
    }
}

TEST_P (halfBandResamplers, theImagesOfUpSamplingAreFarDown)
{
    const auto& c = GetParam();
    const double high = c.baseRate * c.factor;
    for (double hz : { 1000.0, 7000.0, std::floor (edge) })
    {
        std::vector<float> raised;
        float sub[16];
        for (int n = 0; n < 2 * (int) c.baseRate; ++n)
        {
            upsample ((float) std::sin (2.0 * pi * hz * n / c.baseRate), sub);
            if (n >= (int) c.baseRate)
                raised.insert (raised.end(), sub, sub + c.factor);
        }
        const double tone = std::abs (toneIn (raised, high, hz));
        EXPECT_NEAR (20.0 * std::log10 (tone), 0.0, 0.001) << hz << " Hz";
        for (int k = 1; k < c.factor; ++k)
            for (double image : { k * c.baseRate - hz, k * c.baseRate + hz })
                if (image < high / 2.0)
                    EXPECT_LT (20.0 * std::log10 (std::abs (toneIn (raised, high, image)) / tone), -78.0)
                        << "image of " << hz << " Hz at " << image << " Hz";
    }
}

TEST_P (halfBandResamplers, delaysAsTheDesignSays)
{
    const auto& c = GetParam();
    // The phase of a low tone through both directions against the design's: the delay the amplifiers' loops and
    // parallel paths see.
    for (double hz : { 200.0, 1000.0 })
    {
        const auto measured = toneIn (roundTrip (hz), c.baseRate, hz);
        const double measuredPhase = std::arg (measured / std::complex<double> (0.0, -1.0));  // a sine reads -j
        const auto designed = up.response (hz / c.baseRate) * down.response (hz / c.baseRate);
        EXPECT_NEAR (std::remainder (measuredPhase - std::arg (designed), 2.0 * pi), 0.0, 1e-3) << hz << " Hz";
        // A few module samples at most.
        const double delaySamples = -std::arg (designed) / (2.0 * pi * hz / c.baseRate);
        EXPECT_GT (delaySamples, 0.0) << hz << " Hz";
        EXPECT_LT (delaySamples, 8.0) << hz << " Hz";
    }
}

// The steps of up-sampling as their designs give them, in double: each step's even sections on one branch and its
// odd ones on the other, every section y = c x + t, t = x - c y, each input to both branches and both outputs on.
std::vector<double> upsampledInDouble (const halfBandResampler& r, const std::vector<float>& x)
{
    std::vector<double> values (x.begin(), x.end());
    for (int s = 0; s < r.getStepCount(); ++s)
    {
        const auto& d = r.step (s);
        std::vector<double> t ((size_t) d.count, 0.0), next;
        for (double v : values)
        {
            double branch[2] = { v, v };
            for (int i = 0; i < d.count; ++i)
            {
                double& u = branch[i & 1];
                const double c = d.coefficients[(size_t) i];
                const double y = c * u + t[(size_t) i];
                t[(size_t) i] = u - c * y;
                u = y;
            }
            next.push_back (branch[0]);
            next.push_back (branch[1]);
        }
        values = std::move (next);
    }
    return values;
}

TEST_P (halfBandResamplers, upSamplingRoundsNoFurtherFromItsDesignThanFloatNumbersMust)
{
    // A loud chord with a bright edge through up-sampling as the audio thread runs it (the build the processor
    // picks: in the vector build every section's products fused into their sums) against its steps in double: the
    // float steps' rounding stays far below anything the band can carry.
    const auto& c = GetParam();
    std::vector<float> x;
    for (int n = 0; n < (int) c.baseRate / 4; ++n)
        x.push_back ((float) (0.4 * std::sin (2.0 * pi * 110.0 * n / c.baseRate) + 0.3 * std::sin (2.0 * pi * 1650.5 * n / c.baseRate)
                              + 0.2 * std::sin (2.0 * pi * 9123.0 * n / c.baseRate)));
    const auto exact = upsampledInDouble (up, x);
    double error = 0.0, signal = 0.0;
    float sub[16];
    for (size_t n = 0; n < x.size(); ++n)
    {
        upsample (x[n], sub);
        for (int k = 0; k < c.factor; ++k)
        {
            const double e = exact[n * (size_t) c.factor + (size_t) k];
            error += (sub[k] - e) * (sub[k] - e);
            signal += e * e;
        }
    }
    EXPECT_LT (10.0 * std::log10 (error / signal), -125.0);
}

const resamplerCase resamplerCases[] = {
    { 2, 44100.0, "twiceAt44k1" }, { 2, 48000.0, "twiceAt48k" }, { 2, 96000.0, "twiceAt96k" },
    { 4, 44100.0, "fourTimesAt44k1" }, { 4, 48000.0, "fourTimesAt48k" }, { 4, 96000.0, "fourTimesAt96k" },
    { 8, 44100.0, "eightTimesAt44k1" }, { 8, 48000.0, "eightTimesAt48k" },
    { 16, 48000.0, "sixteenTimesAt48k" },
    { 2, 48000.0, "twiceAt48kStereo", true }, { 2, 96000.0, "twiceAt96kStereo", true },
    { 4, 44100.0, "fourTimesAt44k1Stereo", true }, { 4, 48000.0, "fourTimesAt48kStereo", true },
    { 8, 48000.0, "eightTimesAt48kStereo", true }, { 16, 48000.0, "sixteenTimesAt48kStereo", true },
};

const auto caseName = [] (const ::testing::TestParamInfo<resamplerCase>& info) { return std::string (info.param.name); };

INSTANTIATE_TEST_SUITE_P (factorsAndRates, halfBandResamplers, ::testing::ValuesIn (resamplerCases), caseName);

// Both channels at once against each channel alone, to the bit: a guitar-like left channel (a decaying tone with
// its harmonics) and a right one of another tone, loud enough to clip nothing but reach every bit, then silence,
// where the down-sampler's guard holds its offset. Between two stretches of both channels the left one plays alone
// (a module that went mono and back), which the right channel alone never hears.
class halfBandChannels : public ::testing::TestWithParam<resamplerCase>
{
};

TEST_P (halfBandChannels, bothAtOnceGiveEachChannelWhatItGetsAlone)
{
    const auto& c = GetParam();
    halfBandResampler up, down, upAlone[2], downAlone[2];
    up.design (c.factor, c.baseRate, band, halfBandResampler::direction::up);
    down.design (c.factor, c.baseRate, band, halfBandResampler::direction::down);
    for (auto& r : upAlone)
        r.design (c.factor, c.baseRate, band, halfBandResampler::direction::up);
    for (auto& r : downAlone)
        r.design (c.factor, c.baseRate, band, halfBandResampler::direction::down);
    const auto bits = [] (float x) {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };
    for (int n = 0; n < 6000; ++n)
    {
        const bool leftOnly = n >= 2000 && n < 2500;
        const double t = n / c.baseRate, decay = n < 4500 ? std::exp (-3.0 * t) : 0.0;
        const float left = (float) (decay * (0.6 * std::sin (2.0 * pi * 196.0 * t) + 0.3 * std::sin (2.0 * pi * 588.0 * t)
                                             + 0.1 * std::sin (2.0 * pi * 3920.0 * t)));
        const float right = (float) (decay * 0.8 * std::sin (2.0 * pi * 2750.0 * t + 1.0));
        float sub[2][16], alone[2][16];
        float y[2], yAlone[2];
        if (leftOnly)
        {
            up.upsample (0, left, sub[0]);
            y[0] = down.downsample (0, sub[0]);
        }
        else
        {
            up.upsampleStereo (left, right, sub[0], sub[1]);
            down.downsampleStereo (sub[0], sub[1], y[0], y[1]);
        }
        for (int ch = 0; ch < (leftOnly ? 1 : 2); ++ch)
        {
            upAlone[ch].upsample (0, ch == 0 ? left : right, alone[ch]);
            yAlone[ch] = downAlone[ch].downsample (0, alone[ch]);
            for (int k = 0; k < c.factor; ++k)
                ASSERT_EQ (bits (sub[ch][k]), bits (alone[ch][k])) << "channel " << ch << ", sample " << n << ", sub-sample " << k;
            ASSERT_EQ (bits (y[ch]), bits (yAlone[ch])) << "channel " << ch << ", sample " << n;
        }
    }
}

const resamplerCase channelCases[] = {
    { 1, 48000.0, "onceAt48k" }, { 2, 44100.0, "twiceAt44k1" }, { 2, 96000.0, "twiceAt96k" },
    { 4, 48000.0, "fourTimesAt48k" }, { 8, 44100.0, "eightTimesAt44k1" }, { 8, 48000.0, "eightTimesAt48k" },
    { 16, 48000.0, "sixteenTimesAt48k" },
};

INSTANTIATE_TEST_SUITE_P (factorsAndRates, halfBandChannels, ::testing::ValuesIn (channelCases), caseName);

// A design asked for again is recalled, not computed: it must be the computed one to the bit, for every input (more
// distinct ones than the recalled table holds, asked for twice over, so that some are recalled and some computed
// again after being replaced), and two inputs close together must not share a design.
TEST (halfBandDesigns, aRecalledDesignIsTheComputedOne)
{
    std::vector<std::pair<double, double>> inputs;
    for (int i = 0; i < 40; ++i)
        inputs.emplace_back (0.01 + 0.006 * i, i % 3 == 0 ? 60.0 : 80.0);
    inputs.emplace_back (0.05, 80.0);
    inputs.emplace_back (0.05, 60.0);
    inputs.emplace_back (std::nextafter (0.05, 1.0), 80.0);
    for (int round = 0; round < 2; ++round)
        for (size_t k = 0; k < inputs.size(); ++k)
        {
            const auto [transition, attenuation] = inputs[(k * 7 + (size_t) round * 3) % inputs.size()];
            halfBandDesign recalled, computed;
            recalled.design (transition, attenuation);
            computed.designAfresh (transition, attenuation);
            EXPECT_EQ (computed.count, recalled.count) << transition << " " << attenuation;
            EXPECT_EQ (computed.transition, recalled.transition);
            EXPECT_EQ (0, std::memcmp (computed.coefficients.data(), recalled.coefficients.data(),
                                       sizeof (double) * computed.coefficients.size()))
                << transition << " " << attenuation;
            halfBandDesign again;
            again.design (transition, attenuation);
            EXPECT_EQ (0, std::memcmp (computed.coefficients.data(), again.coefficients.data(),
                                       sizeof (double) * computed.coefficients.size()));
        }
}
} // namespace
} // namespace tubeforge
