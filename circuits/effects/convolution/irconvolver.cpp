/*
 * Turns a stereo impulse response into a direct FIR head plus a partitioned tail and runs audio
 * through both. A load passes through prepare, which fixes the gain, the head/tail split and the
 * reversed taps in a separate object, and then install, which trades that object's buffers for the
 * running ones. processSample feeds each input to the tail and to a doubled history ring, then
 * adds the two results. install and processSample share the ring position, firLength and hasTail,
 * so they must not overlap.
 */
#include "circuits/effects/convolution/irconvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define TUBEFORGE_IRCONVOLVER_SSE 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tubeforge
{
namespace
{
// Dot product of n taps (32-byte aligned) with n history samples (any alignment), with independent partial sums in
// vector registers: AVX with FMA where the processor has it (x86-64 with GCC or Clang), else SSE, else plain code.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx2,fma"))) float dotProductAvx (const float* __restrict taps, const float* __restrict samples,
                                                           int n) noexcept
{
    // The aligned loads fault if taps is not on a 32-byte boundary; samples may start anywhere.
    // For n = 45 the first loop takes 32 products, the second 8 and the scalar loop the last 5.
    int i = 0;
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    for (; i + 32 <= n; i += 32)
    {
        a0 = _mm256_fmadd_ps (_mm256_load_ps (taps + i), _mm256_loadu_ps (samples + i), a0);
        a1 = _mm256_fmadd_ps (_mm256_load_ps (taps + i + 8), _mm256_loadu_ps (samples + i + 8), a1);
        a2 = _mm256_fmadd_ps (_mm256_load_ps (taps + i + 16), _mm256_loadu_ps (samples + i + 16), a2);
        a3 = _mm256_fmadd_ps (_mm256_load_ps (taps + i + 24), _mm256_loadu_ps (samples + i + 24), a3);
    }
    for (; i + 8 <= n; i += 8)
        a0 = _mm256_fmadd_ps (_mm256_load_ps (taps + i), _mm256_loadu_ps (samples + i), a0);
    const __m256 total = _mm256_add_ps (_mm256_add_ps (a0, a1), _mm256_add_ps (a2, a3));
    // Folds the eight lanes to four, then two, then one.
    __m128 half = _mm_add_ps (_mm256_castps256_ps128 (total), _mm256_extractf128_ps (total, 1));
    half = _mm_add_ps (half, _mm_movehl_ps (half, half));
    half = _mm_add_ss (half, _mm_shuffle_ps (half, half, 1));
    float sum = _mm_cvtss_f32 (half);
    for (; i < n; ++i)
        sum += taps[i] * samples[i];
    return sum;
}
#endif

float dotProductPortable (const float* __restrict taps, const float* __restrict samples, int n) noexcept
{
    int i = 0;
    float sum = 0.0f;
#if TUBEFORGE_IRCONVOLVER_SSE
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    for (; i + 16 <= n; i += 16)
    {
        a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_load_ps (taps + i), _mm_loadu_ps (samples + i)));
        a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_load_ps (taps + i + 4), _mm_loadu_ps (samples + i + 4)));
        a2 = _mm_add_ps (a2, _mm_mul_ps (_mm_load_ps (taps + i + 8), _mm_loadu_ps (samples + i + 8)));
        a3 = _mm_add_ps (a3, _mm_mul_ps (_mm_load_ps (taps + i + 12), _mm_loadu_ps (samples + i + 12)));
    }
    for (; i + 4 <= n; i += 4)
        a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_load_ps (taps + i), _mm_loadu_ps (samples + i)));
    __m128 total = _mm_add_ps (_mm_add_ps (a0, a1), _mm_add_ps (a2, a3));
    total = _mm_add_ps (total, _mm_movehl_ps (total, total));
    total = _mm_add_ss (total, _mm_shuffle_ps (total, total, 1));
    sum = _mm_cvtss_f32 (total);
#else
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (; i + 4 <= n; i += 4)
    {
        s0 += taps[i] * samples[i];
        s1 += taps[i + 1] * samples[i + 1];
        s2 += taps[i + 2] * samples[i + 2];
        s3 += taps[i + 3] * samples[i + 3];
    }
    sum = (s0 + s1) + (s2 + s3);
#endif
    for (; i < n; ++i)
        sum += taps[i] * samples[i];
    return sum;
}

using dotProductFunction = float (*) (const float*, const float*, int) noexcept;

dotProductFunction chooseDotProduct() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    // Both features are required, because dotProductAvx is compiled for both and would stop on an
    // illegal instruction without them.
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return dotProductAvx;
#endif
    return dotProductPortable;
}

// Chosen once during static initialisation, so processSample pays an indirect call but no
// processor test.
const dotProductFunction dotProduct = chooseDotProduct();

// A power of two maps to itself (256 stays 256), others go up (300 gives 512), and 1 or less gives
// 1.
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

float irConvolver::responseGain (const float* left, const float* right, int length, const loadOptions& options) noexcept
{
    float g = 1.0f;
    // With a length of 1 the half would be 0 and the mean would divide by zero, hence the minimum
    // of 2.
    if (options.normalizeRms && left != nullptr && length >= 2)
    {
        const int half = length / 2;
        double sum = 0.0;
        for (int i = 0; i < half; ++i)
            sum += (double) (left[i] * left[i]);
        if (right != nullptr)
            for (int i = 0; i < half; ++i)
                sum += (double) (right[i] * right[i]);
        // Both channels share one mean and thus one gain, which keeps the balance between them.
        // Two channels at a constant 0.5 have an RMS of 0.5, giving a gain of about 0.00174.
        const double count = right != nullptr ? 2.0 * half : (double) half;
        const float rms = (float) std::sqrt (sum / count);
        // A silent first half has no level to normalise: keep the gain.
        if (rms > 0.0f && std::isfinite (rms))
            g = (float) (normalizedRms / (double) rms);
    }
    // A response sampled at a higher rate has more taps adding up over the same time; at 88200 Hz
    // the factor is 0.5.
    if (options.rateNormalization && options.sampleRate > 0.0)
        g = (float) ((double) g * 44100.0 / options.sampleRate);
    return g;
}

bool irConvolver::prepare (prepared& out, int head, const float* left, const float* right, int length,
                           const loadOptions& options)
{
    // Cleared first, so that a failed call cannot leave an earlier response in out installable.
    out.valid = false;
    if (left == nullptr || length <= 0)
        return false;

    const float g = responseGain (left, right, length, options);

    // A head that is not a power of two would leave a gap between the head and the tail, whose partition is a power
    // of two: the head is rounded up to the tail's partition.
    int fir = 0;
    // A response of up to twice the head runs entirely as FIR. With head 256, length 512 has no
    // tail, while length 1000 splits into 256 and 744; with head 300 it splits into 512 and 488.
    if (head < 0 || length <= 2 * head)
        fir = length;
    else if (head > 0)
        fir = nextPowerOfTwo (head);
    fir = std::min (fir, length);

    // Declared outside the loop below because sources may point into it.
    std::vector<float> mixed;
    const float* sources[2] = { left, right != nullptr ? right : left };
    if (options.monoMix && right != nullptr)
    {
        mixed.resize ((size_t) length);
        for (int i = 0; i < length; ++i)
            mixed[(size_t) i] = (left[i] + right[i]) * 0.5f;
        sources[0] = sources[1] = mixed.data();
    }

    const int tailLength = length - fir;
    // Without a head the partition comes from the options; if that is not above 0 either, the
    // response has neither part and its output is silent.
    const int tailBlock = fir > 0 ? fir : options.blockSize;
    bool tails = tailLength > 0 && tailBlock > 0;
    for (int c = 0; c < 2; ++c)
    {
        const float* source = sources[c];
        out.taps[c].resize ((size_t) std::max (fir, 1));
        // Reversed so that the dot product can walk taps and history forwards together, oldest
        // sample first.
        for (int i = 0; i < fir; ++i)
            out.taps[c][(size_t) i] = source[fir - 1 - i] * g;
        out.history[c].resize (2 * (size_t) std::max (fir, 1));
        // A failed init on either channel turns the tail off for both, leaving a head-only
        // response whose reported length is fir.
        if (tails)
            tails = out.tail[c].init ((size_t) tailBlock, source + fir, (size_t) tailLength, g, true);
        else
            out.tail[c].clear (true);
    }

    out.firLength = fir;
    out.length = tails ? length : fir;
    out.hasTail = tails;
    out.gain = g;
    out.valid = true;
    return true;
}

void irConvolver::install (prepared& response, bool reallocate) noexcept
{
    if (! response.valid)
        return;

    // After clear the history belongs to the one-tap pass-through, so the next install restarts
    // even when reallocate is false.
    const bool restart = reallocate || ! loaded;
    for (int c = 0; c < 2; ++c)
    {
        channelState& ch = channels[c];
        ch.taps.swap (response.taps[c]);

        if (restart)
        {
            ch.history.swap (response.history[c]);
            ch.position = 0;
        }
        else if (response.firLength != firLength)
        {
            // Carry the most recent input over into the new history layout (fresh and large enough).
            const int newFir = response.firLength;
            // The last firLength inputs lie at position .. position + firLength - 1, so the newest
            // keep of them end that run. Going from 256 to 512 taps, 256 samples land at 256..511
            // and again at 768..1023, which preserves the doubled layout with position at 0.
            const int keep = std::min (firLength, newFir);
            float* fresh = response.history[c].data();
            const float* old = ch.history.data() + ch.position + firLength - keep;
            for (int j = 0; j < keep; ++j)
            {
                fresh[newFir - keep + j] = old[j];
                fresh[2 * newFir - keep + j] = old[j];
            }
            ch.history.swap (response.history[c]);
            ch.position = 0;
        }

        // Only an identical partition layout lets the running tail take the new response in place;
        // otherwise, or when the exchange is refused, the whole convolver is swapped.
        const bool sameTailLayout = ! restart && hasTail && response.hasTail
                                    && ch.tail.partitionSize() == response.tail[c].partitionSize()
                                    && ch.tail.segmentCount() == response.tail[c].segmentCount();
        if (! (sameTailLayout && ch.tail.exchangeResponse (response.tail[c])))
            ch.tail.swap (response.tail[c]);
    }

    // Swapped only after the loop, which still needs the old firLength and hasTail for both
    // channels.
    std::swap (firLength, response.firLength);
    std::swap (length, response.length);
    std::swap (hasTail, response.hasTail);
    std::swap (gain, response.gain);
    loaded = true;
    response.valid = false;
}

bool irConvolver::setImpulse (const float* left, const float* right, int length, const loadOptions& options,
                              bool reallocate)
{
    // The replaced response is freed when this local goes out of scope. A caller that holds the
    // audio lock here therefore holds it through allocation and freeing too; separate prepare and
    // install calls avoid that.
    prepared response;
    if (! prepare (response, headLength, left, right, length, options))
    {
        clear();
        return false;
    }
    install (response, reallocate);
    return true;
}

void irConvolver::reset() noexcept
{
    for (auto& ch : channels)
    {
        ch.history.zero();
        ch.position = 0;
        ch.tail.resetState();
    }
}

void irConvolver::clear()
{
    for (auto& ch : channels)
    {
        if (ch.taps.size() < 1)
            ch.taps.resize (1);
        // A single tap of 1 over a history of one sample, stored twice, returns the input
        // unchanged.
        ch.taps[0] = 1.0f;
        if (ch.history.size() < 2)
            ch.history.resize (2);
    }
    firLength = 1;
    length = 1;
    hasTail = false;
    loaded = false;
    gain = 1.0f;
    reset();
}

float irConvolver::processSample (float x, int channel) noexcept
{
    // The mask keeps the index within the two channels.
    channelState& ch = channels[channel & 1];
    // Runs before the early return, since a response without a head still has to feed its tail.
    const float t = hasTail ? ch.tail.process (x) : 0.0f;
    if (firLength <= 0)
        return t;
    float* h = ch.history.data();
    h[ch.position] = x;
    h[ch.position + firLength] = x;
    // With firLength 4 and position 2, x goes to h[2] and h[6] and the product covers h[3..6]. The
    // newest sample, h[6], meets taps[3], which is the response's first tap.
    const float f = dotProduct (ch.taps.data(), h + ch.position + 1, firLength);
    if (++ch.position == firLength)
        ch.position = 0;
    return f + t;
}
} // namespace tubeforge
