// Tone matching end to end: a known equaliser recovered from noise, minimum phase and zero latency, and bounded
// corrections for silent and one-band sources.

#include "circuits/digital/fft.h"
#include "tonematch/frequencymatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tubeforge::tonematch
{
namespace
{
constexpr double rate = 48000.0;

// One second of white noise per count, seeded.
std::vector<float> noise (int seconds, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> u (-0.25f, 0.25f);
    std::vector<float> x ((size_t) (seconds * rate));
    for (auto& v : x)
        v = u (generator);
    return x;
}

// A biquad in direct form I (coefficients normalised by a0).
struct biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step (float xf)
    {
        const double x = xf;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return (float) y;
    }
};

biquad peaking (double f, double q, double db)
{
    const double a = std::pow (10.0, db / 40.0), w = 2 * M_PI * f / rate, alpha = std::sin (w) / (2 * q);
    const double a0 = 1 + alpha / a;
    return { (1 + alpha * a) / a0, -2 * std::cos (w) / a0, (1 - alpha * a) / a0, -2 * std::cos (w) / a0,
             (1 - alpha / a) / a0 };
}

biquad highShelf (double f, double db)
{
    const double a = std::pow (10.0, db / 40.0), w = 2 * M_PI * f / rate, alpha = std::sin (w) / 2 * std::sqrt (2.0);
    const double c = std::cos (w), s = 2 * std::sqrt (a) * alpha;
    const double a0 = (a + 1) - (a - 1) * c + s;
    return { a * ((a + 1) + (a - 1) * c + s) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
             a * ((a + 1) + (a - 1) * c - s) / a0, 2 * ((a - 1) - (a + 1) * c) / a0,
             ((a + 1) - (a - 1) * c - s) / a0 };
}

// +6 dB at 1 kHz, -6 dB above 5 kHz.
std::vector<float> equalised (std::vector<float> x)
{
    auto peak = peaking (1000.0, 1.0, 6.0);
    auto shelf = highShelf (5000.0, -6.0);
    for (auto& v : x)
        v = shelf.step (peak.step (v));
    return x;
}

// Third-octave band levels (dB) from 100 Hz to 10 kHz, from averaged 8192-point power spectra.
std::vector<double> thirdOctaves (const std::vector<float>& x)
{
    constexpr int n = 8192;
    realFft<double> fft (n);
    std::vector<double> power (n / 2 + 1, 0.0), in (n), re (n / 2 + 1), im (n / 2 + 1);
    for (size_t start = 0; start + n <= x.size(); start += n / 2)
    {
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = x[start + (size_t) i] * (0.5 - 0.5 * std::cos (2 * M_PI * i / n));
        fft.forward (in.data(), re.data(), im.data());
        for (int k = 0; k <= n / 2; ++k)
            power[(size_t) k] += re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k];
    }
    std::vector<double> bands;
    for (double f = 100.0; f <= 10001.0; f *= std::pow (2.0, 1.0 / 3.0))
    {
        const int lo = (int) (f / std::pow (2.0, 1.0 / 6.0) * n / rate), hi = (int) (f * std::pow (2.0, 1.0 / 6.0) * n / rate);
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += power[(size_t) k];
        bands.push_back (10.0 * std::log10 (sum));
    }
    return bands;
}

std::unique_ptr<frequencyprofile> recorded (const std::vector<float>& x)
{
    auto p = std::make_unique<frequencyprofile> ("output_options", rate);
    for (const float v : x)
        p->addSample (v);
    return p;
}

// A unit whose source is plain noise and whose target is the same kind of noise through the equaliser, built.
void buildEqualiserMatch (frequencymatcher& unit, int seconds, unsigned seed, float amount)
{
    unit.source = recorded (noise (seconds, seed));
    unit.target = recorded (equalised (noise (seconds, seed + 1)));
    unit.buildFilter (amount, 0.0f, rate, nullptr, false, false);
}

TEST (toneMatching, recoversAKnownEqualiserWithinOneDecibel)
{
    frequencymatcher unit ("output_options");
    buildEqualiserMatch (unit, 12, 1, 1.0f);
    ASSERT_NE (unit.filter, nullptr);
    unit.setEnabled (true);
    ASSERT_TRUE (unit.isFilterActive());

    auto test = noise (8, 3);
    const auto wanted = thirdOctaves (equalised (test));
    unit.processBlock (test.data(), nullptr, (int) test.size());
    const auto got = thirdOctaves (test);
    // The correction is normalised to the level of its low and middle range: compare shapes, level aligned at 100 Hz
    // .. 1 kHz.
    double offset = 0.0;
    int count = 0;
    for (size_t b = 0; b < got.size(); ++b)
        if (100.0 * std::pow (2.0, b / 3.0) <= 1000.0)
        {
            offset += wanted[b] - got[b];
            ++count;
        }
    offset /= count;
    for (size_t b = 0; b < got.size(); ++b)
        EXPECT_NEAR (got[b] + offset, wanted[b], 1.0) << "band " << 100.0 * std::pow (2.0, b / 3.0) << " Hz";
}

TEST (toneMatching, correctionIsMinimumPhaseWithNoAddedLatency)
{
    frequencymatcher unit ("output_options");
    buildEqualiserMatch (unit, 12, 4, 1.0f);
    ASSERT_NE (unit.filter, nullptr);
    const auto& ir = unit.filter->impulse;
    ASSERT_GT (ir.size(), 8u);
    double total = 0.0, front = 0.0;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        total += (double) ir[i] * ir[i];
        if (i < ir.size() / 10)
            front += (double) ir[i] * ir[i];
    }
    // Front-loaded: most energy in the first tenth, the largest tap among the first few.
    EXPECT_GT (front / total, 0.9);
    const auto peak = std::max_element (ir.begin(), ir.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_LT (peak - ir.begin(), 8);
    // Zero latency: an impulse through the unit answers at once (the convolver's head is a direct FIR).
    unit.setEnabled (true);
    std::vector<float> click (512, 0.0f);
    click[0] = 1.0f;
    unit.processBlock (click.data(), nullptr, 512);
    EXPECT_NEAR (click[0], ir[0], 1e-6);
    EXPECT_NE (click[0], 0.0f);
}

TEST (toneMatching, silentOrOneBandSourcesGiveFiniteBoundedCorrections)
{
    // Silent source: nothing kept, so no correction at all (a unit impulse).
    {
        frequencymatcher unit ("output_options");
        unit.source = recorded (std::vector<float> ((size_t) rate * 2, 0.0f));
        unit.target = recorded (noise (4, 6));
        unit.buildFilter (1.0f, 0.0f, rate, nullptr, false, false);
        ASSERT_NE (unit.filter, nullptr);
        ASSERT_EQ (unit.filter->impulse.size(), 1u);
        EXPECT_EQ (unit.filter->impulse[0], 1.0f);
    }
    // A source that is one sine: every other band would need a huge boost; the cap keeps it bounded.
    {
        std::vector<float> sine ((size_t) rate * 4);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.3f * (float) std::sin (2 * M_PI * 440.0 * i / rate);
        frequencymatcher unit ("output_options");
        unit.source = recorded (sine);
        unit.target = recorded (noise (4, 7));
        unit.buildFilter (1.0f, 0.0f, rate, nullptr, false, false);
        ASSERT_NE (unit.filter, nullptr);
        double level = 0.0;
        int count = 0;
        for (size_t k = 10; k < 341; ++k, ++count)  // 30 Hz .. 1 kHz at N = 16384
            level += unit.filter->curve[k];
        level /= count;
        for (const double c : unit.filter->curve)
        {
            ASSERT_TRUE (std::isfinite (c));
            ASSERT_LE (c, level * matchingfilter::maxBoost * 1.0001);
        }
        for (const float v : unit.filter->impulse)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (toneMatching, amountZeroIsFlat)
{
    frequencymatcher unit ("output_options");
    buildEqualiserMatch (unit, 4, 8, 0.0f);
    ASSERT_NE (unit.filter, nullptr);
    // A single tap of rate / 88200: the rest of the flat curve's response lies below -64 dB and is trimmed.
    ASSERT_EQ (unit.filter->impulse.size(), 1u);
    EXPECT_NEAR (unit.filter->impulse[0], rate / 88200.0, 1e-6);
}
} // namespace
} // namespace tubeforge::tonematch
