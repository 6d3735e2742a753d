/*
 * Collects mono input into blocks, designs a noise-reducing filter from each full block and
 * convolves the signal with it. processMono drives everything: it fills the block, calls
 * analyseBlock when the block is complete, and fades from the previous kernel to the current one
 * over the next block. setUp chooses the block length and resets positions, fade and arrays
 * together under the circuit lock, because fade and block must start in step. Until the first
 * block has been analysed both kernels are zero and the output is silent.
 */
#include "circuits/digital/irdenoiser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge
{
// The half-length arrays hold one value per frequency bin; packed spectra need the full length,
// with real parts in the lower half and imaginary parts in the upper half.
template <typename T>
ir_denoiser<T>::buffers::buffers (int length)
    : n (length), window ((size_t) length), block ((size_t) length), windowed ((size_t) length),
      spectrum ((size_t) length), magnitude ((size_t) length / 2), excess ((size_t) length / 2),
      gain ((size_t) length / 2), logSpectrum ((size_t) length), designed ((size_t) length),
      cepstrum ((size_t) length), previousKernel ((size_t) length), currentKernel ((size_t) length),
      history ((size_t) length), fft (length)
{
    // Rises from 0 at i = 0 to 1 at the middle: for length 16, i = 4 gives 0.5 and i = 8 gives 1.
    for (int i = 0; i < length; ++i)
        window[(size_t) i] = static_cast<T> (0.5f - 0.5f * std::cos (6.283185f * (float) i / (float) length));
}

template <typename T>
void ir_denoiser<T>::buffers::clear()
{
    // The window is left out because it depends only on the length and would otherwise have to be
    // computed again.
    for (auto* v : { &block, &windowed, &spectrum, &magnitude, &excess, &gain, &logSpectrum, &designed, &cepstrum,
                     &previousKernel, &currentKernel, &history })
        std::fill (v->begin(), v->end(), T (0));
}

template <typename T>
ir_denoiser<T>::~ir_denoiser() = default;

template <typename T>
void ir_denoiser<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "ir impulse response denoise noise", "Misc", "Impulse response denoiser", "150618");
}

template <typename T>
void ir_denoiser<T>::declareParameters()
{
    this->storeParameter ("iFFTchunk", 1024, false);
    this->storeParameter ("fDenoiseThresholdDb", -64.0, false);
    this->storeParameter ("fDenoiseLimitDb", 32.0, false);
    this->storeParameter ("iRecoverSpectrum", 1, false);
    this->storeParameter ("iRealTime", 1, false);
}

template <typename T>
int ir_denoiser<T>::blockLengthFor (int requested)
{
    if (requested <= 16)
        return 16;
    if (requested >= 16384)
        return 16384;
    int lower = 16;
    while (lower * 2 <= requested)
        lower *= 2;
    // A tie goes to the larger power: 700 is nearer to 512, but 768 lies midway and gives 1024.
    return requested - lower < lower * 2 - requested ? lower : lower * 2;
}

// Runs for any change of parameter, not just the block length, and each run drops the kernels and
// history, so the output starts again from silence.
template <typename T>
void ir_denoiser<T>::setUp()
{
    const int n = blockLengthFor (paramInt (*this, "iFFTchunk"));
    const T newThreshold = static_cast<T> (decibelWeight (paramDouble (*this, "fDenoiseThresholdDb")));
    const T newLimit = static_cast<T> (decibelWeight (-paramDouble (*this, "fDenoiseLimitDb")));
    // Only the value 1 switches these two options on; any other number counts as off.
    const bool newRecover = paramInt (*this, "iRecoverSpectrum") == 1;
    const bool newRealTime = paramInt (*this, "iRealTime") == 1;

    // Arrays of a new length are allocated before the lock is taken; the old ones are freed after it is left.
    std::unique_ptr<buffers> fresh;
    if (state == nullptr || state->n != n)
        fresh = std::make_unique<buffers> (n);
    {
        const optionalScopedLock guard (this->circuitLock);
        // After the swap fresh owns the old arrays, which is how they outlive the lock and are
        // freed when the function ends.
        if (fresh != nullptr)
            std::swap (state, fresh);
        else
            state->clear();
        scale = T (1) / static_cast<T> (n);
        blockPosition = historyPosition = 0;
        // The length is a power of two, so 1 / n is exact in binary and n steps bring the weight
        // from 1 to exactly 0.
        crossfadeStep = -T (1) / static_cast<T> (n);
        crossfade = T (1);
        threshold = newThreshold;
        limit = newLimit;
        recover = newRecover;
        realTime = newRealTime;
    }
}

template <typename T>
void ir_denoiser<T>::prepare()
{
    setUp();
}

template <typename T>
int ir_denoiser<T>::parameterChanged (const juce::String& name, const juce::var&)
{
    if (name == "iFFTchunk" || name == "fDenoiseThresholdDb" || name == "fDenoiseLimitDb"
        || name == "iRecoverSpectrum" || name == "iRealTime")
        setUp();
    return 0;
}

template <typename T>
void ir_denoiser<T>::analyseBlock() noexcept
{
    auto& s = *state;
    const int n = s.n, half = n / 2;
    for (int i = 0; i < n; ++i)
        s.windowed[(size_t) i] = s.block[(size_t) i] * s.window[(size_t) i];
    s.fft.forwardPacked (s.windowed.data(), s.spectrum.data());

    T* M = s.magnitude.data();
    // Bin 0 has a real part only; the slot at half is not its imaginary part and is left unread.
    M[0] = std::abs (s.spectrum[0]);
    for (int k = 1; k < half; ++k)
        M[k] = std::sqrt (s.spectrum[(size_t) k] * s.spectrum[(size_t) k]
                          + s.spectrum[(size_t) (half + k)] * s.spectrum[(size_t) (half + k)]);
    if (recover)
        for (int k = half - 1; k >= 1; --k)
            M[k] += T (0.5) * M[k / 2];

    // A gain of 0 (a limit of 0) would give ln(0): the logarithm takes at least the smallest normal value.
    constexpr T smallest = std::numeric_limits<T>::min();
    for (int k = 0; k < half; ++k)
    {
        // With a threshold of 0.1, a magnitude of 0.4 gives a gain of 0.3 / 0.4 = 0.75, while 0.05
        // gives 0 and is lifted to the limit. The limit is tested first, so one above 1 wins over
        // the cap.
        s.excess[(size_t) k] = std::max (M[k] - threshold, T (0));
        T g = M[k] != T (0) ? s.excess[(size_t) k] / M[k] : T (0);
        g = limit > g ? limit : std::min (g, T (1));
        s.gain[(size_t) k] = g;
        s.logSpectrum[(size_t) k] = std::log (std::max (g, smallest));
    }
    // Zero imaginary parts make the log spectrum purely real, so its inverse transform is
    // symmetric, as the next steps need.
    std::fill (s.logSpectrum.begin() + half, s.logSpectrum.end(), T (0));

    // The finished kernel has to be saved before the new one overwrites it. With the weight back
    // at 1 the fade starts on the very filter where the last one ended, so the change makes no
    // jump.
    std::copy (s.currentKernel.begin(), s.currentKernel.end(), s.previousKernel.begin());
    crossfade = T (1);

    s.fft.inversePacked (s.logSpectrum.data(), s.cepstrum.data());
    const T inverseN = T (1) / static_cast<T> (n);
    for (int i = 0; i < half; ++i)
        s.cepstrum[(size_t) i] *= inverseN;
    // Negating the second half turns the symmetric cepstrum into an odd one, whose transform
    // carries the minimum phase in its imaginary slots. The real slots that come back are not
    // used.
    for (int i = half; i < n; ++i)
        s.cepstrum[(size_t) i] *= -inverseN;
    s.fft.forwardPacked (s.cepstrum.data(), s.logSpectrum.data());

    for (int k = 0; k < half; ++k)
    {
        // Phase 0 for bin 0 also writes 0 into the packed slot at half.
        const T theta = k == 0 ? T (0) : s.logSpectrum[(size_t) (half + k)];
        s.designed[(size_t) k] = s.gain[(size_t) k] * std::cos (theta);
        s.designed[(size_t) (half + k)] = s.gain[(size_t) k] * std::sin (theta);
    }
    s.fft.inversePacked (s.designed.data(), s.cepstrum.data());
    // Stored back to front, so the first tap of the response ends up last and meets the newest
    // sample while the history is read forwards.
    for (int i = 0; i < n; ++i)
        s.currentKernel[(size_t) (n - 1 - i)] = s.cepstrum[(size_t) i] * scale;
}

namespace
{
// The sum over taps j of (w kp[j] + (1 - w) kc[j]) h[j]; the tap weight's second term and sum are formed in double
// (for float kernels this rounds once per tap). Eight partial sums keep the loop from waiting on one adder.
template <typename T>
T crossfadedDot (const T* kp, const T* kc, const T* h, int count, T w, double rest) noexcept
{
    T partial[8] {};
    int j = 0;
    for (; j + 8 <= count; j += 8)
        for (int k = 0; k < 8; ++k)
            partial[k] += static_cast<T> (static_cast<double> (w * kp[j + k]) + rest * static_cast<double> (kc[j + k]))
                          * h[j + k];
    T y = 0;
    for (; j < count; ++j)
        y += static_cast<T> (static_cast<double> (w * kp[j]) + rest * static_cast<double> (kc[j])) * h[j];
    for (T p : partial)
        y += p;
    return y;
}
} // namespace

template <typename T>
void ir_denoiser<T>::processMono()
{
    const float in = this->inputs[0].value->left;
    if (state == nullptr)
    {
        this->outputs[0].value = { 0.0f, 0.0f };
        return;
    }
    auto& s = *state;
    const int n = s.n;
    const T x = static_cast<T> (in);
    s.block[(size_t) blockPosition++] = x;
    if (blockPosition == n)
    {
        blockPosition = 0;
        analyseBlock();
    }
    // After the increment this slot holds the oldest sample of the block, n - 1 samples back. The
    // delayed mode thus runs a block through the filter designed from that same block, at the
    // price of latency.
    const T u = realTime ? x : s.block[(size_t) blockPosition];
    s.history[(size_t) historyPosition] = u;

    // Tap j of the reversed kernels meets the sample delayed by n - 1 - j: history[(historyPosition + 1 + j) % n].
    const T w = crossfade;
    const double rest = 1.0 - static_cast<double> (w);
    // For n = 16 and position 3, split is 12: taps 0 to 11 read history[4] to history[15], and
    // taps 12 to 15 read history[0] to history[3], the newest last.
    const int split = n - 1 - historyPosition;  // taps 0 .. split-1 read history[historyPosition + 1 ..]
    const T y = crossfadedDot (s.previousKernel.data(), s.currentKernel.data(), s.history.data() + historyPosition + 1,
                               split, w, rest)
                + crossfadedDot (s.previousKernel.data() + split, s.currentKernel.data() + split, s.history.data(),
                                 n - split, w, rest);

    // The weight reaches 0 just as the next block completes and analyseBlock sets it back to 1.
    crossfade += crossfadeStep;
    if (++historyPosition == n)
        historyPosition = 0;
    this->outputs[0].value.left = this->outputs[0].value.right = static_cast<float> (y);
}

template class ir_denoiser<float>;
template class ir_denoiser<double>;
} // namespace tubeforge
