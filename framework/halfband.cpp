#include "framework/halfband.h"

#include "framework/vectorclones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace tubeforge
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The elliptic modulus (squared selectivity) and nome of a half-band with the given transition half width.
void transitionParameters (double transition, double& k, double& q)
{
    k = std::tan ((1.0 - 2.0 * transition) * pi / 4.0);
    k *= k;
    const double root = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root) / (1.0 + root);
    const double e4 = e * e * e * e;
    q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
}

// The theta-function sums of the section frequencies.
double numeratorSum (double q, int order, int c)
{
    double sum = 0.0;
    double term = 0.0;
    int sign = 1;
    int i = 0;
    do
    {
        term = std::pow (q, (double) (i * (i + 1))) * std::sin ((2 * i + 1) * c * pi / order) * sign;
        sum += term;
        sign = -sign;
        ++i;
    } while (std::abs (term) > 1e-100 && i < 64);
    return sum;
}

double denominatorSum (double q, int order, int c)
{
    double sum = 0.0;
    double term = 0.0;
    int sign = -1;
    int i = 1;
    do
    {
        term = std::pow (q, (double) (i * i)) * std::cos (2 * i * c * pi / order) * sign;
        sum += term;
        sign = -sign;
        ++i;
    } while (std::abs (term) > 1e-100 && i < 64);
    return sum;
}

double sectionCoefficient (int index, double k, double q, int order)
{
    const int c = index + 1;
    const double w = numeratorSum (q, order, c) * std::pow (q, 0.25) / (denominatorSum (q, order, c) + 0.5);
    const double w2 = w * w;
    const double x = std::sqrt ((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
    return (1.0 - x) / (1.0 + x);
}

std::complex<double> branch (const halfBandDesign& d, int first, std::complex<double> zInverse2)
{
    std::complex<double> product (1.0, 0.0);
    for (int i = first; i < d.count; i += 2)
    {
        const double c = d.coefficients[(size_t) i];
        product *= (c + zInverse2) / (1.0 + c * zInverse2);
    }
    return product;
}

// The designs made so far, by their two inputs: every oversampled circuit of every module asks for the same few (one
// pair per rate and band), and each is a search over the stop band for every section count. A fixed table, the
// oldest entry replaced when it is full.
struct designMemo
{
    struct entry
    {
        double transitionWidth = 0.0, attenuationDb = 0.0;
        halfBandDesign design;
    };
    std::mutex lock;
    std::array<entry, 32> entries;
    int used = 0, next = 0;

    bool find (double transitionWidth, double attenuationDb, halfBandDesign& out)
    {
        const std::lock_guard<std::mutex> g (lock);
        for (int i = 0; i < used; ++i)
            if (entries[(size_t) i].transitionWidth == transitionWidth && entries[(size_t) i].attenuationDb == attenuationDb)
            {
                out = entries[(size_t) i].design;
                return true;
            }
        return false;
    }
    void keep (double transitionWidth, double attenuationDb, const halfBandDesign& design)
    {
        const std::lock_guard<std::mutex> g (lock);
        entries[(size_t) next] = { transitionWidth, attenuationDb, design };
        next = (next + 1) % (int) entries.size();
        used = std::max (used, next == 0 ? (int) entries.size() : next);
    }
};

designMemo& memo()
{
    static designMemo m;
    return m;
}
} // namespace

// The steps of one resampling inlined into one routine, their values passed on in registers: a value stored by one
// routine and loaded by the next would wait in the store queue on every step of the way. Built for each vector
// target as the kernels around them are.
TUBEFORGE_VECTOR_CLONES void halfBandResampler::upsample (int channel, float x, float* out) noexcept
{
    if (factor == 16)
    {
        float mid[2], quarter[4], eighth[8];
        steps[0].run<1, true> (channel, &x, mid);
        steps[1].run<2, true> (channel, mid, quarter);
        steps[2].run<4, true> (channel, quarter, eighth);
        steps[3].run<8, true> (channel, eighth, out);
    }
    else if (factor == 8)
    {
        float mid[2], quarter[4];
        steps[0].run<1, true> (channel, &x, mid);
        steps[1].run<2, true> (channel, mid, quarter);
        steps[2].run<4, true> (channel, quarter, out);
    }
    else if (factor == 4)
    {
        float mid[2];
        steps[0].run<1, true> (channel, &x, mid);
        steps[1].run<2, true> (channel, mid, out);
    }
    else if (factor == 2)
        steps[0].run<1, true> (channel, &x, out);
    else
        out[0] = x;
}

// The sub-samples are read one float at a time: they were just stored so, and a wider load across two stores waits
// until both have reached the cache.
TUBEFORGE_VECTOR_CLONES float halfBandResampler::downsample (int channel, const float* in) noexcept
{
    if (factor == 1)
        return in[0];
    float mid[2], quarter[4], eighth[8];
    const float* pair = in;  // the two values the first step takes (twice the rate: the sub-samples themselves)
    if (factor == 16)
    {
        steps[3].run<8, false> (channel, in, eighth);
        steps[2].run<4, false> (channel, eighth, quarter);
        steps[1].run<2, false> (channel, quarter, mid);
        pair = mid;
    }
    else if (factor == 8)
    {
        steps[2].run<4, false> (channel, in, quarter);
        steps[1].run<2, false> (channel, quarter, mid);
        pair = mid;
    }
    else if (factor == 4)
    {
        steps[1].run<2, false> (channel, in, mid);
        pair = mid;
    }
    if (guarded)
    {
        guardTwo (channel, pair, mid);
        pair = mid;
    }
    float y;
    steps[0].run<1, false> (channel, pair, &y);
    return y;
}

#if defined(__SSE__) || defined(_M_X64)
namespace
{
// A vector holding the left channel's value in lanes 0 and 1 and the right's in lanes 2 and 3.
inline __m128 channelPairs (float left, float right) noexcept
{
    const __m128 both = _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right));
    return _mm_shuffle_ps (both, both, _MM_SHUFFLE (1, 1, 0, 0));
}

// Lane 0 of a and of b as lanes 0 and 1, lane 2 of each as lanes 2 and 3: a down-sampling step's input (the later
// value a, the earlier b) from two outputs of the step before.
inline __m128 laterThenEarlier (__m128 a, __m128 b) noexcept
{
    const __m128 pairs = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    return _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (3, 1, 2, 0));
}

// The mean of lanes 0 and 1 in both, and of lanes 2 and 3 in both.
inline __m128 branchMeans (__m128 v) noexcept
{
    return _mm_mul_ps (_mm_set1_ps (0.5f), _mm_add_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1))));
}

// The up-sampled sub-samples of both channels from one step's outputs (a then b of each channel).
inline void storeSubSamples (__m128 v, float* left, float* right) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (left), v);
    _mm_storeh_pi (reinterpret_cast<__m64*> (right), v);
}

// Sub-samples 2s + 1 and 2s of both channels as a down-sampling step takes them, read one float at a time.
inline __m128 subSamplePair (const float* left, const float* right, int s) noexcept
{
    return _mm_setr_ps (left[2 * s + 1], left[2 * s], right[2 * s + 1], right[2 * s]);
}

// The a outputs of v in both lanes of each channel (as the next up-sampling step takes them), and the b outputs.
inline __m128 aOutputs (__m128 v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0));
}
inline __m128 bOutputs (__m128 v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1));
}
} // namespace

// Each step takes both channels' values in one vector (see runBranchesStereo) and hands its outputs on in
// registers, arranged as the next step takes them.
TUBEFORGE_VECTOR_CLONES void halfBandResampler::upsampleStereo (float left, float right, float* outLeft, float* outRight) noexcept
{
    if (factor == 1)
    {
        outLeft[0] = left;
        outRight[0] = right;
        return;
    }
    lanes v[1] { channelPairs (left, right) };
    steps[0].runStereo<1> (v);
    if (factor == 2)
    {
        storeSubSamples (v[0], outLeft, outRight);
        return;
    }
    lanes w[2] { aOutputs (v[0]), bOutputs (v[0]) };
    steps[1].runStereo<2> (w);
    if (factor == 4)
    {
        for (int s = 0; s < 2; ++s)
            storeSubSamples (w[s], outLeft + 2 * s, outRight + 2 * s);
        return;
    }
    lanes z[4] { aOutputs (w[0]), bOutputs (w[0]), aOutputs (w[1]), bOutputs (w[1]) };
    steps[2].runStereo<4> (z);
    if (factor == 8)
    {
        for (int s = 0; s < 4; ++s)
            storeSubSamples (z[s], outLeft + 2 * s, outRight + 2 * s);
        return;
    }
    lanes e[8];
    for (int s = 0; s < 4; ++s)
    {
        e[2 * s] = aOutputs (z[s]);
        e[2 * s + 1] = bOutputs (z[s]);
    }
    steps[3].runStereo<8> (e);
    for (int s = 0; s < 8; ++s)
        storeSubSamples (e[s], outLeft + 2 * s, outRight + 2 * s);
}

TUBEFORGE_VECTOR_CLONES void halfBandResampler::downsampleStereo (const float* inLeft, const float* inRight, float& left, float& right) noexcept
{
    if (factor == 1)
    {
        left = inLeft[0];
        right = inRight[0];
        return;
    }
    // The two values of each channel the first step takes (y0 the earlier), in both lanes of their channel.
    lanes y0, y1;
    if (factor >= 8)
    {
        lanes q[4];
        if (factor == 16)
        {
            lanes e[8];
            for (int s = 0; s < 8; ++s)
                e[s] = subSamplePair (inLeft, inRight, s);
            steps[3].runStereo<8> (e);
            for (int s = 0; s < 4; ++s)
                q[s] = laterThenEarlier (branchMeans (e[2 * s + 1]), branchMeans (e[2 * s]));
        }
        else
            for (int s = 0; s < 4; ++s)
                q[s] = subSamplePair (inLeft, inRight, s);
        steps[2].runStereo<4> (q);
        lanes m[2];
        for (int s = 0; s < 2; ++s)
            m[s] = laterThenEarlier (branchMeans (q[2 * s + 1]), branchMeans (q[2 * s]));
        steps[1].runStereo<2> (m);
        y0 = branchMeans (m[0]);
        y1 = branchMeans (m[1]);
    }
    else if (factor == 4)
    {
        lanes m[2] { subSamplePair (inLeft, inRight, 0), subSamplePair (inLeft, inRight, 1) };
        steps[1].runStereo<2> (m);
        y0 = branchMeans (m[0]);
        y1 = branchMeans (m[1]);
    }
    else
    {
        y0 = channelPairs (inLeft[0], inRight[0]);
        y1 = channelPairs (inLeft[1], inRight[1]);
    }
    if (guarded)
        guardTwoStereo (y0, y1);
    lanes v[1] { laterThenEarlier (y1, y0) };
    steps[0].runStereo<1> (v);
    const lanes mean = branchMeans (v[0]);
    left = first (mean);
    right = _mm_cvtss_f32 (_mm_movehl_ps (mean, mean));
}
#else
TUBEFORGE_VECTOR_CLONES void halfBandResampler::upsampleStereo (float left, float right, float* outLeft, float* outRight) noexcept
{
    upsample (0, left, outLeft);
    upsample (1, right, outRight);
}

TUBEFORGE_VECTOR_CLONES void halfBandResampler::downsampleStereo (const float* inLeft, const float* inRight, float& left, float& right) noexcept
{
    left = downsample (0, inLeft);
    right = downsample (1, inRight);
}
#endif

void halfBandDesign::design (double transitionWidth, double attenuationDb)
{
    if (memo().find (transitionWidth, attenuationDb, *this))
        return;
    designAfresh (transitionWidth, attenuationDb);
    // A NaN input would never be found again (it equals nothing).
    if (! std::isnan (transitionWidth) && ! std::isnan (attenuationDb))
        memo().keep (transitionWidth, attenuationDb, *this);
}

void halfBandDesign::designAfresh (double transitionWidth, double attenuationDb)
{
    transition = std::clamp (transitionWidth, 1.0e-4, 0.2499);
    double k = 0.0, q = 0.0;
    transitionParameters (transition, k, q);
    for (count = 1; count <= maxCoefficients; ++count)
    {
        const int order = 2 * count + 1;
        for (int i = 0; i < count; ++i)
            coefficients[(size_t) i] = sectionCoefficient (i, k, q, order);
        if (count == maxCoefficients || stopBandAttenuationDb() >= attenuationDb)
            break;
    }
}

std::complex<double> halfBandDesign::response (double fraction) const
{
    const auto zInverse = std::polar (1.0, -2.0 * pi * fraction);
    const auto zInverse2 = zInverse * zInverse;
    return 0.5 * (branch (*this, 0, zInverse2) + zInverse * branch (*this, 1, zInverse2));
}

double halfBandDesign::stopBandAttenuationDb() const
{
    const double from = 0.25 + transition;
    constexpr int points = 512;
    double worst = 0.0;
    for (int i = 0; i <= points; ++i)
        worst = std::max (worst, std::abs (response (from + (0.5 - from) * i / points)));
    return -20.0 * std::log10 (std::max (worst, 1.0e-30));
}

void halfBandResampler::design (int newFactor, double baseRate, double passbandHz, direction wayOfUse, double attenuationDb)
{
    factor = newFactor >= 16 ? 16 : newFactor >= 8 ? 8 : newFactor >= 4 ? 4 : newFactor >= 2 ? 2 : 1;
    const double band = std::clamp (passbandHz / baseRate, 0.01, 0.46);
    // The first step's pass band ends at the band's edge; the second keeps off what folds onto the first's pass and
    // transition bands (up to the base rate less the band).
    steps[0].design.design (0.25 - band / 2.0, attenuationDb);
    steps[1].design.design (0.25 - (1.0 - band) / 4.0, attenuationDb);
    // The third (eight times) keeps off what folds onto the second's pass and transition bands (up to three base
    // rates less the band).
    steps[2].design.design ((1.0 - band) / 8.0, attenuationDb);
    // The fourth (sixteen times) keeps off what folds onto the third's pass and transition bands (up to five base
    // rates plus the band).
    steps[3].design.design ((1.0 + band) / 16.0, attenuationDb);
    way = wayOfUse;
    for (auto& s : steps)
    {
        s.count = s.design.count;
        for (int i = 0; i < halfBandDesign::maxCoefficients; ++i)
            s.c[(size_t) i] = (float) s.design.coefficients[(size_t) i];
    }
    // The guard: pass band to the band's edge (0.05 dB ripple), stop band from half the base rate (the elliptic
    // selectivity xi = 5 exp (rolloff - 1) + 1).
    guarded = way == direction::down && factor > 1;
    if (guarded)
    {
        const double selectivity = 0.5 / band;
        designEllipticLowPass (guard, guardOrder, 2.0 * baseRate, band * baseRate, 0.05,
                               1.0 + std::log ((selectivity - 1.0) / 5.0));
        // Unused biquads pass their input on.
        guardCoefficients.fill ({});
        for (int i = 0; i < std::min (guard.cascade.stageCount, guardBiquads); ++i)
        {
            const auto& b = guard.cascade.stages[i];
            guardCoefficients[(size_t) i] = { (float) b.b0, (float) b.b1, (float) b.b2, (float) b.a1, (float) b.a2 };
        }
    }
    reset();
}

void halfBandResampler::reset() noexcept
{
    guard.reset();
    guardStates.fill ({});
    guardOffsets.fill (guardOffset);
    for (auto& s : steps)
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            s.t[(size_t) ch].fill (0.0f);
        }
}

std::complex<double> halfBandResampler::response (double baseFraction) const
{
    std::complex<double> h (1.0, 0.0);
    if (factor >= 2)
        h *= steps[0].design.response (baseFraction / 2.0);
    if (guarded)
        h *= guard.cascade.response (pi * baseFraction);
    // Down-sampling keeps the last sub-sample of each base sample's group: its output leads the filters' by
    // (factor - 1) / factor of a base sample.
    if (way == direction::down)
        h *= std::polar (1.0, 2.0 * pi * baseFraction * (factor - 1) / factor);
    if (factor >= 4)
        h *= steps[1].design.response (baseFraction / 4.0);
    if (factor >= 8)
        h *= steps[2].design.response (baseFraction / 8.0);
    if (factor == 16)
        h *= steps[3].design.response (baseFraction / 16.0);
    return h;
}
} // namespace tubeforge
