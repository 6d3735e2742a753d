#pragma once
// The steps of a float push-pull power stage that its two halves take side by side: the halves run through the same
// filters (one history each, channel 0 and channel 1) and the same curve, so they step together in the two low lanes
// of one vector, lane 0 the first half and lane 1 the second. Every lane takes the operations of the plain steps
// (genfilter's processBiquadDirect, the curve look-ups of kernelsteps.h) on the same operands, so both halves come
// out the same to the bit as when they run one after the other. Lanes 2 and 3 carry values that nothing reads.
// Elsewhere than on x86-64 the halves run one after the other through the plain steps.

#include "circuits/spice/kernels/kernelsteps.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TUBEFORGE_PUSHPULL_LANES 1
#else
#define TUBEFORGE_PUSHPULL_LANES 0
#endif

namespace tubeforge::kernelsteps
{
#if TUBEFORGE_PUSHPULL_LANES
// The two halves (x0, x1) as lanes 0 and 1 (lanes 2 and 3 hold 0), read from where they are kept.
[[gnu::always_inline]] inline __m128 pairOf (const float& x0, const float& x1) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (&x0), _mm_load_ss (&x1));
}

[[gnu::always_inline]] inline float firstOf (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
[[gnu::always_inline]] inline float secondOf (__m128 v) noexcept
{
    return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
}

// flushResult on both halves: a result below the normal range, infinite or not a number becomes +0. A lane is kept
// when its exponent field e is neither 0 nor all ones, that is when e plus one exponent step lies above one step and
// below the sign bit: one signed comparison. Results that need the flush are rare (silence, a stage starting), so
// the test waits on nothing: the lanes are cleared on a branch.
[[gnu::always_inline]] inline __m128 flushPair (__m128 y) noexcept
{
    const __m128i step = _mm_set1_epi32 (0x00800000);
    const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (y), _mm_set1_epi32 (0x7F800000));
    const __m128 kept = _mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_add_epi32 (exponent, step), step));
    if ((_mm_movemask_ps (kept) & 3) != 3) [[unlikely]]
        y = _mm_and_ps (kept, y);
    return y;
}

// processBiquadDirect (x0, 0) and processBiquadDirect (x1, 1) of one filter at once. A history is [age][channel],
// so each one's four values load as [older 0, older 1, newer 0, newer 1], and the taps multiply them as [b2 b2 b1 b1]
// (and [a2 a2 a1 a1]): the newer products added to the older ones give each channel's b1 x1 + b2 x2.
[[gnu::always_inline]] inline __m128 biquadPairDirect (genfilter<float>& f, __m128 x) noexcept
{
    using gf = genfilter<float>;
    const float* c = f.coefficients;
    const __m128 taps = _mm_loadu_ps (c + gf::cB1);  // b1 b2 a1 a2
    const __m128 inputTaps = _mm_shuffle_ps (taps, taps, _MM_SHUFFLE (0, 0, 1, 1));
    const __m128 outputTaps = _mm_shuffle_ps (taps, taps, _MM_SHUFFLE (2, 2, 3, 3));
    const __m128 inputs = _mm_loadu_ps (&f.inputHistory[0][0]);
    const __m128 outputs = _mm_loadu_ps (&f.outputHistory[0][0]);
    const __m128 fed = _mm_mul_ps (inputs, inputTaps);
    const __m128 back = _mm_mul_ps (outputs, outputTaps);
    const __m128 past = _mm_sub_ps (_mm_add_ps (_mm_movehl_ps (fed, fed), fed), _mm_add_ps (_mm_movehl_ps (back, back), back));
    const __m128 y = flushPair (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (c[gf::cB0]), x), past));
    _mm_storeu_ps (&f.inputHistory[0][0], _mm_shuffle_ps (inputs, x, _MM_SHUFFLE (1, 0, 3, 2)));
    _mm_storeu_ps (&f.outputHistory[0][0], _mm_shuffle_ps (outputs, y, _MM_SHUFFLE (1, 0, 3, 2)));
    return y;
}

// One cubic per half at offsets d (lanes 0 and 1) into segments s0 and s1, in Horner's form or the shallow form.
template <bool Shallow, typename Segment>
[[gnu::always_inline]] inline __m128 segmentValuePair (const Segment& s0, const Segment& s1, __m128 d) noexcept
{
    static_assert (sizeof (Segment) == 4 * sizeof (float), "a float segment is its four coefficients");
    const __m128 first = _mm_loadu_ps (&s0.a);
    const __m128 second = _mm_loadu_ps (&s1.a);
    const __m128 ab = _mm_unpacklo_ps (first, second);  // a0 a1 b0 b1
    const __m128 cd = _mm_unpackhi_ps (first, second);  // c0 c1 d0 d1
    const __m128 a = ab, b = _mm_movehl_ps (ab, ab), cc = cd, dd = _mm_movehl_ps (cd, cd);
    if constexpr (Shallow)
    {
        const __m128 d2 = _mm_mul_ps (d, d);
        return _mm_add_ps (_mm_add_ps (a, _mm_mul_ps (b, d)), _mm_mul_ps (d2, _mm_add_ps (cc, _mm_mul_ps (dd, d))));
    }
    else
        return _mm_add_ps (_mm_mul_ps (d, _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (dd, d), cc), d), b)), a);
}

// Each half's offset into its segment (k0 for lane 0, k1 for lane 1).
template <int N>
[[gnu::always_inline]] inline __m128 offsetsPair (const alut<float, N>& table, __m128 x, int k0, int k1) noexcept
{
    return _mm_sub_ps (x, pairOf (table.knots[k0], table.knots[k1]));
}

// tableNominal of both halves, lane 0 from hint0 and lane 1 from hint1.
template <bool Shallow = false, int N>
[[gnu::always_inline]] inline __m128 tableNominalPair (const alut<float, N>& table, __m128 x, relaxedIndex& hint0,
                                                       relaxedIndex& hint1) noexcept
{
    const int k0 = findSegment (table, firstOf (x), hint0);
    const int k1 = findSegment (table, secondOf (x), hint1);
    return segmentValuePair<Shallow> (table.segments[k0], table.segments[k1], offsetsPair (table, x, k0, k1));
}

// tableSagged of both halves at one sag weight w.
template <bool Shallow = false, int N>
[[gnu::always_inline]] inline __m128 tableSaggedPair (const alut<float, N>& table, __m128 x, float w,
                                                      relaxedIndex& hint0, relaxedIndex& hint1) noexcept
{
    const int k0 = findSegment (table, firstOf (x), hint0);
    const int k1 = findSegment (table, secondOf (x), hint1);
    const __m128 d = offsetsPair (table, x, k0, k1);
    const __m128 nominal = segmentValuePair<Shallow> (table.segments[k0], table.segments[k1], d);
    const __m128 sagged = segmentValuePair<Shallow> (table.alternateSegments[k0], table.alternateSegments[k1], d);
    const __m128 weight = _mm_set1_ps (w);
    return _mm_add_ps (_mm_mul_ps (weight, nominal), _mm_mul_ps (_mm_set1_ps (1.0f - w), sagged));
}

// The second half less the first (h1 - h0), in lane 0.
[[gnu::always_inline]] inline float differenceOf (__m128 h) noexcept
{
    return _mm_cvtss_f32 (_mm_sub_ps (_mm_shuffle_ps (h, h, _MM_SHUFFLE (1, 1, 1, 1)), h));
}
#endif
} // namespace tubeforge::kernelsteps
