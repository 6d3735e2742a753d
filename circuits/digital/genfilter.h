#pragma once
// genfilter<T>: the filter designer every filtering circuit embeds. It turns a type name, a frequency, a quality
// factor, a gain and an output gain into a normalised biquad and a first-order companion in precision T, and holds
// the two-channel history and the coefficient glide that the owners' kernels run on. It never processes by itself
// except through the small inline kernels below, which owners may use.

#include "framework/decibels.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tubeforge
{
// Recursive results whose exponent field is zero are replaced by +0 (float: every subnormal; double: every
// magnitude below 2^-1021). Non-finite results are replaced by +0 as well, so a NaN or an infinity never settles
// in a filter history.
inline float flushResult (float y)
{
    std::uint32_t bits;
    std::memcpy (&bits, &y, sizeof bits);
    const std::uint32_t e = bits & 0x7F800000u;
    return (e - 1u) >= 0x7F7FFFFFu ? 0.0f : y;
}

inline double flushResult (double y)
{
    std::uint64_t bits;
    std::memcpy (&bits, &y, sizeof bits);
    const auto hi = static_cast<std::uint32_t> (bits >> 32);
    // The exponent field plus one (an infinity's or a NaN's wraps round to 0) is below 3 exactly for the fields 0,
    // 1 and 2047: one test.
    return ((hi + 0x00100000u) & 0x7FF00000u) < 0x00300000u ? 0.0 : y;
}

// Two doubles side by side, one lane per channel (the two halves of a push-pull stage through one filter).
using doublePair = double __attribute__ ((vector_size (16)));

// flushResult in each lane: a lane whose exponent field is 0 or 1, or that is not finite, becomes +0.
inline doublePair flushResults (doublePair y) noexcept
{
    using words = std::uint64_t __attribute__ ((vector_size (16)));
    using masks = std::int64_t __attribute__ ((vector_size (16)));
    constexpr std::uint64_t magnitudeBits = ~(std::uint64_t (1) << 63);
    const doublePair magnitude = (doublePair) ((words) y & magnitudeBits);
    // 2^-1021: the least magnitude whose exponent field is 2.
    const masks kept = (magnitude >= 0x1p-1021) & (magnitude <= std::numeric_limits<double>::max());
    return (doublePair) ((words) y & (words) kept);
}

template <typename T>
class genfilter
{
public:
    // Coefficient slots: first-order pole, gain, zero; then the biquad b0, b1, b2, a1, a2 (a0 = 1).
    enum { cPole = 0, cGain = 1, cZero = 2, cB0 = 3, cB1 = 4, cB2 = 5, cA1 = 6, cA2 = 7 };

    genfilter();
    virtual ~genfilter() = default;
    genfilter (const genfilter&) = default;
    genfilter& operator= (const genfilter&) = default;

    // Designs from the stored settings; nothing while sampleRate <= 0.
    void update();
    void setup (double sampleRate, const juce::String& type, double frequencyHz, double gainDb, double q,
                double outputGainDb);
    void setEqualizer (double sampleRate, double frequencyHz, double gainDb, double q);
    void setPeaking (double sampleRate, double frequencyHz, double gainDb, double q) { setEqualizer (sampleRate, frequencyHz, gainDb, q); }
    void setLowShelf (double sampleRate, double frequencyHz, double gainDb, double q);
    void setHighShelf (double sampleRate, double frequencyHz, double gainDb, double q);
    void setLowPass (double sampleRate, double frequencyHz, double q);
    // Type "none", 1000 Hz, Q 0.5, 0 dB, output gain -999 dB when mute else 0 dB, 44100 Hz, designed.
    void resetToNone (bool mute);

    void setQ (double newQ);
    void setFrequency (double hz);
    void setGainDb (double db);
    void setOutputGainDb (double db);
    void setType (const juce::String& newType);
    void setSampleRate (double rate);

    // Takes another filter's settings and coefficients, keeping this one's history and glide: a design made on a
    // copy aside (copyDesign from the running filter, then setup and update) is put into service as if it had been
    // made in place.
    void copyDesign (const genfilter& designed);

    // Clears both channels' history; settings and coefficients stay.
    void reset();
    void clearHistory() { reset(); }

    // Starts a 25 ms glide of glideCoefficients towards coefficients, or jumps there.
    void beginGlide (bool immediately);

    static juce::String typeCode (const juce::String& name);
    static juce::String typeDisplayName (const juce::String& name);
    struct typeRow { const char* code; const char* displayName; };
    static const typeRow genfilterType[13];

    // One biquad step on channel ch with `coefficients`, flushed and stored in the history.
    inline T processBiquad (T x, int ch) noexcept { return biquadStep (coefficients, x, ch); }

    // The same step summed in direct-form order: b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (flushed, stored).
    inline T processBiquadDirect (T x, int ch) noexcept
    {
        const T* c = coefficients;
        // The history's share is summed apart from the input's, so that one multiply-add stands between a filter
        // and the next in a chain.
        const T past = (c[cB1] * inputHistory[1][ch] + c[cB2] * inputHistory[0][ch])
                       - (c[cA1] * outputHistory[1][ch] + c[cA2] * outputHistory[0][ch]);
        T y = flushResult (static_cast<T> (c[cB0] * x + past));
        storeBiquad (x, y, ch);
        return y;
    }

    // One first-order step on channel ch: y = z x1 + p y1 + g x, flushed and stored.
    inline T processFirstOrder (T x, int ch) noexcept { return firstOrderStep (coefficients, x, ch); }

    // The same steps for a gliding owner: computed with glideCoefficients, then, while glideStepsLeft > 0, one
    // glide step of the coefficients the kernel uses (the last five for a biquad, the first three for first order).
    inline T processBiquadGliding (T x, int ch) noexcept
    {
        const T y = biquadStep (glideCoefficients, x, ch);
        advanceGlide (cB0, 8);
        return y;
    }

    inline T processFirstOrderGliding (T x, int ch) noexcept
    {
        const T y = firstOrderStep (glideCoefficients, x, ch);
        advanceGlide (cPole, cB0);
        return y;
    }

    inline void advanceGlide (int first, int end) noexcept
    {
        if (glideStepsLeft <= 0)
            return;
        --glideStepsLeft;
        for (int i = first; i < end; ++i)
            glideCoefficients[i] += glideIncrements[i];
    }

    double rawCoefficients[6] {};
    double sampleRate = -1.0;
    double frequencyHz = 1000.0;
    double q = static_cast<double> (0.7f);
    double gainDb = 0.0;
    double outputGainDb = 0.0;
    juce::String type { "none" };
    double outputGain = 0.0;
    double omega = 0.0;
    double sinOmega = 0.0, cosOmega = 0.0;
    double alpha = 0.0;
    double amplitude = 0.0;
    double shelfTerm = 0.0;
    // Before the first design: pass-through, so a kernel run too early is harmless.
    T coefficients[8] { 0, 1, 0, 1, 0, 0, 0, 0 };
    T glideCoefficients[8] {};
    T glideIncrements[8] {};
    int glideStepsLeft = 0;
    T outputHistory[2][2] {};
    T inputHistory[2][2] {};

private:
    void designCompanion (const juce::String& code, double w0, double t);

    // The biquad and first-order steps with coefficient set c (the plain or the gliding one).
    inline T biquadStep (const T* c, T x, int ch) noexcept
    {
        T p = c[cB1] * inputHistory[1][ch];
        p = p + c[cB2] * inputHistory[0][ch];
        p = p - c[cA1] * outputHistory[1][ch];
        p = p - c[cA2] * outputHistory[0][ch];
        const T y = flushResult (static_cast<T> (p + c[cB0] * x));
        storeBiquad (x, y, ch);
        return y;
    }

    inline void storeBiquad (T x, T y, int ch) noexcept
    {
        inputHistory[0][ch] = inputHistory[1][ch];
        inputHistory[1][ch] = x;
        outputHistory[0][ch] = outputHistory[1][ch];
        outputHistory[1][ch] = y;
    }

    inline T firstOrderStep (const T* c, T x, int ch) noexcept
    {
        T p = c[cZero] * inputHistory[1][ch];
        p = p + c[cPole] * outputHistory[1][ch];
        const T y = flushResult (static_cast<T> (p + c[cGain] * x));
        inputHistory[1][ch] = x;
        outputHistory[1][ch] = y;
        return y;
    }
};

extern template class genfilter<float>;
extern template class genfilter<double>;

// processBiquadDirect on channels 0 and 1 of a double filter at once, x[0] on channel 0 and x[1] on channel 1: the
// same operations in the same order in each lane, so the same results.
inline doublePair processBiquadDirectPair (genfilter<double>& f, doublePair x) noexcept
{
    using gf = genfilter<double>;
    const double* c = f.coefficients;
    doublePair x1, x2, y1, y2;
    std::memcpy (&x1, f.inputHistory[1], sizeof x1);
    std::memcpy (&x2, f.inputHistory[0], sizeof x2);
    std::memcpy (&y1, f.outputHistory[1], sizeof y1);
    std::memcpy (&y2, f.outputHistory[0], sizeof y2);
    const doublePair past = (c[gf::cB1] * x1 + c[gf::cB2] * x2) - (c[gf::cA1] * y1 + c[gf::cA2] * y2);
    const doublePair y = flushResults (c[gf::cB0] * x + past);
    std::memcpy (f.inputHistory[0], &x1, sizeof x1);
    std::memcpy (f.inputHistory[1], &x, sizeof x);
    std::memcpy (f.outputHistory[0], &y1, sizeof y1);
    std::memcpy (f.outputHistory[1], &y, sizeof y);
    return y;
}
} // namespace tubeforge
