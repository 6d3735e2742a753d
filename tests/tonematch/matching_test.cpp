// Tone matching end to end: a known equaliser recovered from noise, minimum phase and zero latency, bounded
// corrections for silent and one-band sources, and a correction switched on during play starting from what it heard.

#include "tests/tonematch/noisesignals.h"
#include "tonematch/matching/frequencymatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tubeforge::tonematch
{
namespace
{
using namespace test::noisesignals;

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
            ASSERT_LE (c, level * matchingFilter::maxBoost * 1.0001);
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

// A correction switched on while the guitar plays starts from the input it heard last: the same whichever blocks
// that input came in (several times the length the unit keeps, so that what it keeps wraps around), and not the same
// as after silence.
TEST (toneMatching, aCorrectionSwitchedOnStartsFromTheInputHeardLastHoweverItsBlocksFell)
{
    // Five times the 16384 samples kept and 500 more: the last wrap falls inside a block of each size below.
    const auto noiseHeard = noise (2, 5);
    const std::vector<float> played (noiseHeard.begin(), noiseHeard.begin() + 5 * 16384 + 500);
    const auto next = noise (1, 6);
    auto startAfter = [&] (int blockSize, bool silent) {
        frequencymatcher unit ("output_options");
        buildEqualiserMatch (unit, 4, 1, 1.0f);
        EXPECT_NE (unit.filter, nullptr);
        unit.setEnabled (false);
        std::vector<float> heard = played;
        if (silent)
            std::fill (heard.begin(), heard.end(), 0.0f);
        for (size_t at = 0; at < heard.size(); at += (size_t) blockSize)
            unit.processBlock (heard.data() + at, nullptr, (int) std::min ((size_t) blockSize, heard.size() - at));
        unit.setEnabled (true);
        std::vector<float> out (next.begin(), next.begin() + 4096);
        unit.processBlock (out.data(), nullptr, (int) out.size());
        return out;
    };
    auto differing = [] (const std::vector<float>& a, const std::vector<float>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    };
    const auto whole = startAfter ((int) played.size(), false);
    for (const int blockSize : { 1000, 37, 16384 })
        EXPECT_EQ (0u, differing (whole, startAfter (blockSize, false))) << "samples that differ, blocks of " << blockSize;
    EXPECT_GT (differing (whole, startAfter (1000, true)), 1000u) << "the correction starts from what it heard";
}
} // namespace
} // namespace tubeforge::tonematch
