#pragma once
// The speaker-filter step of a float push-pull power stage's two halves, side by side: the halves run through the
// same filters, one history each (channel 0 and channel 1), so the shares of both histories are formed together in
// the low lanes of one vector (they wait on nothing of this sample), while each half's own input step stays a scalar
// step of its own. The kernel's longest path, from the halves' inputs through the filters to the curve and the
// transformer, is then as short as with one half after the other, with fewer steps beside it. Every value takes the
// operations of genfilter's processBiquadDirect on the same operands, so both halves come out the same to the bit.
// Elsewhere than on x86-64 the halves run one after the other through processBiquadDirect.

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
// processBiquadDirect (x0, 0) and processBiquadDirect (x1, 1) of one filter, the results in x0 and x1. A history is
// [age][channel], so each one's four values load as [older 0, older 1, newer 0, newer 1]; the taps multiply them as
// [b2 b2 b1 b1] (and [a2 a2 a1 a1]), and the newer products added to the older ones give each channel's
// b1 x1 + b2 x2 (and a1 y1 + a2 y2) in lanes 0 and 1.
[[gnu::always_inline]] inline void biquadPairDirect (genfilter<float>& f, float& x0, float& x1) noexcept
{
    using gf = genfilter<float>;
    const float* c = f.coefficients;
    const __m128 taps = _mm_loadu_ps (c + gf::cB1);  // b1 b2 a1 a2
    const __m128 inputs = _mm_loadu_ps (&f.inputHistory[0][0]);
    const __m128 outputs = _mm_loadu_ps (&f.outputHistory[0][0]);
    const __m128 fed = _mm_mul_ps (inputs, _mm_shuffle_ps (taps, taps, _MM_SHUFFLE (0, 0, 1, 1)));
    const __m128 back = _mm_mul_ps (outputs, _mm_shuffle_ps (taps, taps, _MM_SHUFFLE (2, 2, 3, 3)));
    const __m128 past = _mm_sub_ps (_mm_add_ps (_mm_movehl_ps (fed, fed), fed), _mm_add_ps (_mm_movehl_ps (back, back), back));
    const float y0 = flushResult (static_cast<float> (c[gf::cB0] * x0 + _mm_cvtss_f32 (past)));
    const float y1 = flushResult (
        static_cast<float> (c[gf::cB0] * x1 + _mm_cvtss_f32 (_mm_shuffle_ps (past, past, _MM_SHUFFLE (1, 1, 1, 1)))));
    // Each history moves on by one: the newer values become the older ones, this sample's the newer.
    const __m128 newInputs = _mm_unpacklo_ps (_mm_set_ss (x0), _mm_set_ss (x1));
    const __m128 newOutputs = _mm_unpacklo_ps (_mm_set_ss (y0), _mm_set_ss (y1));
    _mm_storeu_ps (&f.inputHistory[0][0], _mm_shuffle_ps (inputs, newInputs, _MM_SHUFFLE (1, 0, 3, 2)));
    _mm_storeu_ps (&f.outputHistory[0][0], _mm_shuffle_ps (outputs, newOutputs, _MM_SHUFFLE (1, 0, 3, 2)));
    x0 = y0;
    x1 = y1;
}
#endif
} // namespace tubeforge::kernelsteps
