#pragma once
// poleCascade<T,N,M>: a cascade of first- and second-order recursive sections behind one gain, run one sample at a
// time for two channels. It keeps six coefficient banks and two sets of delay lines so that a new cascade can be put
// into service at once, by a glide (every coefficient and the gain stepping to the new values) or by a crossfade (the
// new cascade running beside the old one, fading in while the old fades out) while audio keeps running; how long
// each takes is in framework/turnsmoothing.h. This is the run-time half of a pole filter; how a cascade is designed
// from a circuit's roots, and which way a design is put into service, is the pole filter's own (polefilter.h).

#include "framework/turnsmoothing.h"
#include "framework/vectorclones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tubeforge
{
// One coefficient set of a cascade. Section k has numerator taps num[0..M-1] and denominator taps den[0..M-1]; the
// per-sample code reads num[0], num[1], den[0] and den[1] only. The sections are kept two by two: each pair holds
// tap t of both its sections side by side, so that a run takes the same tap of neighbouring sections with one vector
// load, and the taps a pair of sections runs on lie together (one cache line in double) rather than each in a column
// of its own across the whole capacity: a short cascade then reads a line or two for its coefficients, not four.
template <typename E, int N, int M>
struct coefficientBank
{
    static constexpr std::uint32_t headMarker = 0x1234567u;
    static constexpr std::uint32_t tailMarker = 0x89abcdefu;

    struct section
    {
        E num[M];
        E den[M];
    };

    // The header comes before the taps: a cascade's run reads it with its first sections.
    std::uint32_t guardHead = headMarker;
    E gain = E (1);
    std::int32_t order = 0;
    std::int32_t sectionCount = 0;
    // Sections 2p and 2p + 1: tap t of the two in num[t] (and den[t]), the even section first.
    struct sectionPair
    {
        E num[M][2];
        E den[M][2];
    };
    static constexpr int pairCount = (N + 1) / 2;
    alignas (16) sectionPair pairs[pairCount] {};
    std::uint32_t guardTail = tailMarker;

    static constexpr int capacity = N;

    // Section k's numerator and denominator coefficient t (t < M).
    E& numerator (int k, int t) noexcept { return pairs[k >> 1].num[t][k & 1]; }
    E numerator (int k, int t) const noexcept { return pairs[k >> 1].num[t][k & 1]; }
    E& denominator (int k, int t) noexcept { return pairs[k >> 1].den[t][k & 1]; }
    E denominator (int k, int t) const noexcept { return pairs[k >> 1].den[t][k & 1]; }
    // Tap t of sections k and k + 1 (k even), side by side.
    const E* numeratorsFrom (int k, int t) const noexcept { return pairs[k >> 1].num[t]; }
    const E* denominatorsFrom (int k, int t) const noexcept { return pairs[k >> 1].den[t]; }
    // Section k as a whole.
    section sectionAt (int k) const noexcept
    {
        section s;
        for (int t = 0; t < M; ++t)
        {
            s.num[t] = numerator (k, t);
            s.den[t] = denominator (k, t);
        }
        return s;
    }
    void setSection (int k, const section& s) noexcept
    {
        for (int t = 0; t < M; ++t)
        {
            numerator (k, t) = s.num[t];
            denominator (k, t) = s.den[t];
        }
    }

    // gain 1, order 0, no sections in use, both markers; the coefficients keep their values.
    void resetHeader() noexcept
    {
        guardHead = headMarker;
        gain = E (1);
        order = 0;
        sectionCount = 0;
        guardTail = tailMarker;
    }
};

// The delay lines of a cascade, per channel: line 0 holds the latest two values of the scaled input, line k (k >= 1)
// the latest two outputs of section k - 1, which are the latest inputs of section k as well, so each value is kept
// once. Each line has an older and a newer value; a first-order section reads the newer ones only. Per channel the
// older values of all lines lie side by side, and so do the newer ones (as the banks' taps do), so that a run reads
// neighbouring sections' lines with one vector load.
template <typename T, int N>
struct cascadeLines
{
    // One spare entry keeps every row a whole number of vectors.
    static constexpr int lineCount = N + 1;
    static constexpr int rowLength = N + 2;

    alignas (16) T older[2][rowLength];
    alignas (16) T newer[2][rowLength];

    // Section k's latest input (age 0) and the one before it (age 1) on channel ch; its output is input of k + 1.
    T& input (int ch, int k, int age) noexcept { return age == 0 ? newer[ch][k] : older[ch][k]; }
    T input (int ch, int k, int age) const noexcept { return age == 0 ? newer[ch][k] : older[ch][k]; }
    T& output (int ch, int k, int age) noexcept { return input (ch, k + 1, age); }
    T output (int ch, int k, int age) const noexcept { return input (ch, k + 1, age); }
};

template <typename T, int N, int M>
class poleCascade
{
public:
    using bankT = coefficientBank<T, N, M>;
    using glideBankT = coefficientBank<double, N, M>;
    using stateSet = cascadeLines<T, N>;

    // The largest order a bank can hold and run: two poles per section.
    static constexpr int maxOrder = 2 * N;
    static constexpr int glideSteps = turnSmoothing::cascadeGlideSamples;

    poleCascade() { clearStates(); }


    // One sample of one channel (0 or 1) through the active cascade, and one step of a running transition. The
    // common case, no transition, is inline in the caller: one test, the order's check and the order's routine.
    [[gnu::always_inline]] inline T process (T x, int channel) noexcept
    {
        if (transitionSamples == 0) [[likely]]
            return runCascade (activeBank, activeState, channel, x);
        return processTransition (x, channel);
    }

    // One sample of a float signal: as `process`, with the output formed in float from the input's and the
    // history's shares (see runOrderFloat). A transition runs as in `process`.
    [[gnu::always_inline]] inline float processFloat (float x, int channel) noexcept
    {
        const auto order = static_cast<unsigned> (activeBank.order);
        if (transitionSamples != 0 || order > static_cast<unsigned> (maxOrder)) [[unlikely]]
            return static_cast<float> (process (static_cast<T> (x), channel));
        return floatRoutines()[order](activeBank, activeState, channel, x);
    }

    // processFloat with the cascade of an order up to InlineOrders run in the caller's own code rather than called
    // through the orders' routine table: for a kernel on a stage's longest path, where the call, the return and the
    // values the caller keeps across it cost as much as a short cascade itself. The order is the same from sample to
    // sample while a design is in service, so the test of it is foreseen. The same results as processFloat.
    template <int InlineOrders>
    [[gnu::always_inline]] inline float processFloatInline (float x, int channel) noexcept
    {
        static_assert (InlineOrders >= 0 && InlineOrders <= maxOrder);
        const auto order = static_cast<unsigned> (activeBank.order);
        if (transitionSamples != 0 || order > static_cast<unsigned> (maxOrder)) [[unlikely]]
            return static_cast<float> (process (static_cast<T> (x), channel));
        return runFloatFrom<InlineOrders> (order, activeBank, activeState, channel, x);
    }

    // processFloatInline over a run of count samples of one channel, x[n] in, y[n] out: the same results, with the
    // routine of the cascade's order chosen once for the run and the delay lines held in the routine's own
    // variables from the run's first sample to its last. A transition, or an order beyond InlineOrders, runs sample
    // by sample.
    template <int InlineOrders>
    [[gnu::always_inline]] inline void processFloatRunInline (const float* x, float* y, int count, int channel) noexcept
    {
        static_assert (InlineOrders >= 0 && InlineOrders <= 8);
        const auto order = static_cast<unsigned> (activeBank.order);
        if (transitionSamples != 0 || order > static_cast<unsigned> (InlineOrders)) [[unlikely]]
        {
            for (int n = 0; n < count; ++n)
                y[n] = processFloatInline<InlineOrders> (x[n], channel);
            return;
        }
        switch (order)
        {
            case 0: return runFloatOverRun<0> (activeBank, activeState, channel, x, y, count);
            case 1: if constexpr (InlineOrders >= 1) return runFloatOverRun<1> (activeBank, activeState, channel, x, y, count); else break;
            case 2: if constexpr (InlineOrders >= 2) return runFloatOverRun<2> (activeBank, activeState, channel, x, y, count); else break;
            case 3: if constexpr (InlineOrders >= 3) return runFloatOverRun<3> (activeBank, activeState, channel, x, y, count); else break;
            case 4: if constexpr (InlineOrders >= 4) return runFloatOverRun<4> (activeBank, activeState, channel, x, y, count); else break;
            case 5: if constexpr (InlineOrders >= 5) return runFloatOverRun<5> (activeBank, activeState, channel, x, y, count); else break;
            case 6: if constexpr (InlineOrders >= 6) return runFloatOverRun<6> (activeBank, activeState, channel, x, y, count); else break;
            case 7: if constexpr (InlineOrders >= 7) return runFloatOverRun<7> (activeBank, activeState, channel, x, y, count); else break;
            case 8: if constexpr (InlineOrders >= 8) return runFloatOverRun<8> (activeBank, activeState, channel, x, y, count); else break;
            default: break;
        }
    }

    // One float sample on each channel at once (the two halves of a push-pull stage through one path): the same
    // results as processFloat (x0, 0) followed by processFloat (x1, 1), the two channels' cascades stepping side by
    // side in the two lanes of a vector.
    [[gnu::always_inline]] inline void processFloatPair (float x0, float x1, float& y0, float& y1) noexcept
    {
        const auto order = static_cast<unsigned> (activeBank.order);
        if (transitionSamples != 0 || order > static_cast<unsigned> (maxOrder)) [[unlikely]]
        {
            y0 = processFloat (x0, 0);
            y1 = processFloat (x1, 1);
            return;
        }
        pairRoutines()[order](activeBank, activeState, x0, x1, y0, y1);
    }

    // processFloatPair with the cascade of an order up to InlineOrders run in the caller's own code (see
    // processFloatInline): the same results.
    template <int InlineOrders>
    [[gnu::always_inline]] inline void processFloatPairInline (float x0, float x1, float& y0, float& y1) noexcept
    {
        static_assert (InlineOrders >= 0 && InlineOrders <= 8);
        const auto order = static_cast<unsigned> (activeBank.order);
        if (transitionSamples != 0 || order > static_cast<unsigned> (InlineOrders)) [[unlikely]]
        {
            processFloatPair (x0, x1, y0, y1);
            return;
        }
        switch (order)
        {
            case 0: return runOrderFloatPairInline<0> (activeBank, activeState, x0, x1, y0, y1);
            case 1: if constexpr (InlineOrders >= 1) return runOrderFloatPairInline<1> (activeBank, activeState, x0, x1, y0, y1); else break;
            case 2: if constexpr (InlineOrders >= 2) return runOrderFloatPairInline<2> (activeBank, activeState, x0, x1, y0, y1); else break;
            case 3: if constexpr (InlineOrders >= 3) return runOrderFloatPairInline<3> (activeBank, activeState, x0, x1, y0, y1); else break;
            case 4: if constexpr (InlineOrders >= 4) return runOrderFloatPairInline<4> (activeBank, activeState, x0, x1, y0, y1); else break;
            case 5: if constexpr (InlineOrders >= 5) return runOrderFloatPairInline<5> (activeBank, activeState, x0, x1, y0, y1); else break;
            case 6: if constexpr (InlineOrders >= 6) return runOrderFloatPairInline<6> (activeBank, activeState, x0, x1, y0, y1); else break;
            case 7: if constexpr (InlineOrders >= 7) return runOrderFloatPairInline<7> (activeBank, activeState, x0, x1, y0, y1); else break;
            case 8: if constexpr (InlineOrders >= 8) return runOrderFloatPairInline<8> (activeBank, activeState, x0, x1, y0, y1); else break;
            default: break;
        }
    }

    // One sample while a glide or a crossfade runs; built for each vector target, as the kernels that call it are.
    TUBEFORGE_VECTOR_CLONES [[gnu::noinline]] T processTransition (T x, int channel) noexcept
    {
        const T y0 = runCascade (activeBank, activeState, channel, x);
        if (gliding)
        {
            glideStep();
            return y0;
        }
        const T y1 = runCascade (crossfadeBank, crossfadeState, channel, x);
        T w;
        if (channel != 0)
            w = crossfadePosition;
        else
        {
            const int k = transitionSamples - 1;
            if (k > 0)
            {
                transitionSamples = k;
                crossfadePosition = crossfadePosition + crossfadeStep;
                w = crossfadePosition;
            }
            else
            {
                crossfadePosition = T (1);
                crossfadeStep = T (0);
                transitionSamples = 0;
                activeBank = crossfadeBank;
                activeState = crossfadeState;
                w = T (1);
            }
        }
        return static_cast<T> (static_cast<double> (y0) * (1.0 - static_cast<double> (w))
                               + static_cast<double> (static_cast<T> (y1 * w)));
    }

    // One sample through this filter's cascade with every coefficient and the gain blended with the active ones of
    // `other`: (1 - weight) of this, weight of other. Advances a running glide; never a crossfade.
    T processMixed (T x, int channel, const poleCascade* other, T weight) noexcept
    {
        const int order = activeBank.order;
        T y;
        if (order < 0 || order > maxOrder)
            y = T (0);
        else
        {
            const T w = weight, v = T (1) - weight;
            const auto& a = activeBank;
            const auto& b = other->activeBank;
            const T u = (v * a.gain + w * b.gain) * x;
            y = guardOutput (runLines (activeState.older[channel], activeState.newer[channel], u, order / 2, (order & 1) != 0,
                                       [&] (int i) {
                                           typename bankT::section s;
                                           blendSection (s, a.sectionAt (i), b.sectionAt (i), v, w);
                                           return s;
                                       }),
                             activeState, channel, (order + 1) / 2);
        }
        if (transitionSamples != 0 && gliding)
            glideStep();
        return y;
    }

    // One step of a running glide; false when none runs.
    bool glideStep() noexcept
    {
        if (transitionSamples == 0)
            return false;
        const int sections = clampSections (activeBank.sectionCount);
        for (int i = 0; i < sections; ++i)
        {
            for (int t = 0; t < 2; ++t)
            {
                glideBank.numerator (i, t) += glideStepBank.numerator (i, t);
                activeBank.numerator (i, t) = static_cast<T> (glideBank.numerator (i, t));
                glideBank.denominator (i, t) += glideStepBank.denominator (i, t);
                activeBank.denominator (i, t) = static_cast<T> (glideBank.denominator (i, t));
            }
        }
        glideBank.gain += glideStepBank.gain;
        activeBank.gain = static_cast<T> (glideBank.gain);
        if (--transitionSamples == 0)
            activeBank = stagedBank;
        return true;
    }

    // Ends a glide or crossfade under way at its target, as an install at once would have, and clears both
    // histories.
    void settle() noexcept
    {
        if (transitionSamples != 0)
        {
            activeBank = stagedBank;
            transitionSamples = 0;
            gliding = false;
        }
        clearStates();
    }

    // Clears both running histories (the active and the crossfade cascade's); the banks stay.
    void clearStates() noexcept
    {
        clearStateSet (activeState);
        clearStateSet (crossfadeState);
    }

    //==================================================================================================================
    // Putting the staged bank into service.

    // At once: the staged bank runs from the next sample, from rest.
    void switchToStaged() noexcept
    {
        activeBank = stagedBank;
        transitionSamples = 0;
        clearStateSet (activeState);
    }

    // A crossfade over `samples` samples (at least 1) from the running cascade to the staged one, which starts from
    // rest.
    void startCrossfade (int samples) noexcept
    {
        transitionSamples = samples;
        crossfadeBank = stagedBank;
        clearStateSet (crossfadeState);
        crossfadeStep = T (1) / static_cast<T> (transitionSamples);
        crossfadePosition = -crossfadeStep;
        gliding = false;
    }

    // A glide over glideSteps samples from the running coefficients to the staged ones (the same structure), on the
    // running delay lines.
    void startGlide() noexcept
    {
        transitionSamples = glideSteps;
        const int sections = clampSections (stagedBank.sectionCount);
        for (int i = 0; i < sections; ++i)
        {
            for (int t = 0; t < 2; ++t)
            {
                const double sn = static_cast<double> (stagedBank.numerator (i, t));
                const double an = static_cast<double> (activeBank.numerator (i, t));
                const double sd = static_cast<double> (stagedBank.denominator (i, t));
                const double ad = static_cast<double> (activeBank.denominator (i, t));
                glideStepBank.numerator (i, t) = (sn - an) / glideSteps;
                glideBank.numerator (i, t) = an;
                glideStepBank.denominator (i, t) = (sd - ad) / glideSteps;
                glideBank.denominator (i, t) = ad;
            }
        }
        glideStepBank.sectionCount = stagedBank.sectionCount;
        glideStepBank.order = stagedBank.order;
        glideBank.gain = static_cast<double> (activeBank.gain);
        glideStepBank.gain = (static_cast<double> (stagedBank.gain) - static_cast<double> (activeBank.gain)) / glideSteps;
        gliding = true;
    }

    //==================================================================================================================
    // Fields. What a steady sample reads comes first: the transition count, the running bank (its header before its
    // sections) and the running delay lines.
    std::int32_t transitionSamples = 0;
    bool gliding = false;
    bankT activeBank;
    stateSet activeState;
    bankT crossfadeBank;
    stateSet crossfadeState;
    T crossfadePosition = T (0);
    T crossfadeStep = T (0);
    // A glide's running coefficients in double and their step per sample.
    glideBankT glideBank;
    glideBankT glideStepBank;
    // The bank being put into service (the target of a glide or crossfade).
    bankT stagedBank;

protected:
    static void clearStateSet (stateSet& s) noexcept { std::memset (static_cast<void*> (&s), 0, sizeof (stateSet)); }

private:
    using section = typename bankT::section;
    using routine = T (*) (const bankT&, stateSet&, int, T);

    static int clampSections (int n) noexcept { return n < 0 ? 0 : (n > N ? N : n); }

    // One sample through `pairs` second-order sections and, when `odd`, one first-order section after them, on one
    // channel's lines (its older and newer values); section i's coefficients are sectionOf (i). A section adds its
    // history's share to its input, and no share waits for this sample: all are formed from the lines first, and the
    // output is the input plus their sum, one addition after the input however long the cascade (the stages of a
    // circuit wait for each other's outputs, not for the delay lines). The sections' own outputs, which only the next
    // sample reads, follow on the side; the last one is the output.
    template <typename SectionOf>
    [[gnu::always_inline]] static inline T runLines (T* older, T* newer, T u, int pairs, bool odd, SectionOf&& sectionOf) noexcept
    {
        T history;
        return runLines (older, newer, u, pairs, odd, sectionOf, history);
    }

    // The same, with the sum of the history shares handed out.
    template <typename SectionOf>
    [[gnu::always_inline]] static inline T runLines (T* older, T* newer, T u, int pairs, bool odd, SectionOf&& sectionOf,
                                                     T& history) noexcept
    {
        const int sections = pairs + (odd ? 1 : 0);
        history = T (0);
        if (sections == 0)
            return u;
        T share[N];
        for (int k = 0; k < pairs; ++k)
        {
            const auto& s = sectionOf (k);
            share[k] = (s.num[0] * older[k] + s.num[1] * newer[k]) + (s.den[0] * older[k + 1] + s.den[1] * newer[k + 1]);
        }
        if (odd)
        {
            const auto& s = sectionOf (pairs);
            share[pairs] = s.num[0] * newer[pairs] + s.den[0] * newer[pairs + 1];
        }
        return finishLines (older, newer, u, sections, share, history);
    }

    // The end of a run: the shares summed into the output, and the lines moved on by one sample.
    [[gnu::always_inline]] static inline T finishLines (T* older, T* newer, T u, int sections, const T* share, T& history) noexcept
    {
        T sum = share[0];
        for (int k = 1; k < sections; ++k)
            sum = sum + share[k];
        history = sum;
        const T y = u + sum;
        for (int k = 0; k <= sections; ++k)
            older[k] = newer[k];
        T v = u;
        for (int k = 0; k < sections; ++k)
        {
            newer[k] = v;
            v = v + share[k];
        }
        newer[sections] = y;
        return y;
    }

    // runLines of a whole bank of one order, straight from its columns: the second-order shares of two neighbouring
    // sections are formed at once in the two lanes of a vector (in double; elsewhere one after the other), each
    // lane with the operations of runLines in its order. Held: the lines are a run's own variables (runFloatOverRun).
    template <int Order, bool Held = false>
    [[gnu::always_inline]] static inline T runColumns (const bankT& b, T* older, T* newer, T u, T& history) noexcept
    {
        constexpr int pairs = Order / 2;
        constexpr bool odd = (Order & 1) != 0;
        constexpr int sections = pairs + (odd ? 1 : 0);
        alignas (16) T share[sections > 0 ? sections : 1];
        int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (std::is_same_v<T, double>)
        {
            // The lines of the sections' outputs (k + 1 and k + 2) straddle two of the stores the sample before
            // made (two lines a store, from line 0). Held in a run's own variables, they are read one by one and
            // joined: read as one vector, they could not take their values from those two stores on the way to the
            // cache, and each sample of the run would wait for both to arrive there (the run's lines then stay in
            // registers). The delay lines of a cascade stepped sample by sample are read as one vector, which costs
            // one instruction less and no time there: other work fills the wait.
            const auto straddling = [] (const T* line) {
                if constexpr (Held)
                    return _mm_loadh_pd (_mm_load_sd (line), line + 1);
                else
                    return _mm_loadu_pd (line);
            };
#pragma GCC unroll 24
            for (; k + 1 < pairs; k += 2)
            {
                const __m128d own = _mm_add_pd (_mm_mul_pd (_mm_load_pd (b.numeratorsFrom (k, 0)), _mm_load_pd (older + k)),
                                                _mm_mul_pd (_mm_load_pd (b.numeratorsFrom (k, 1)), _mm_load_pd (newer + k)));
                const __m128d next = _mm_add_pd (_mm_mul_pd (_mm_load_pd (b.denominatorsFrom (k, 0)), straddling (older + k + 1)),
                                                 _mm_mul_pd (_mm_load_pd (b.denominatorsFrom (k, 1)), straddling (newer + k + 1)));
                _mm_store_pd (share + k, _mm_add_pd (own, next));
            }
        }
#endif
#pragma GCC unroll 24
        for (; k < pairs; ++k)
            share[k] = (b.numerator (k, 0) * older[k] + b.numerator (k, 1) * newer[k])
                       + (b.denominator (k, 0) * older[k + 1] + b.denominator (k, 1) * newer[k + 1]);
        if constexpr (odd)
            share[pairs] = b.numerator (pairs, 0) * newer[pairs] + b.denominator (pairs, 0) * newer[pairs + 1];
        T sum = share[0];
#pragma GCC unroll 24
        for (int i = 1; i < sections; ++i)
            sum = sum + share[i];
        history = sum;
        const T y = u + sum;
        int j = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (std::is_same_v<T, double>)
        {
#pragma GCC unroll 13
            for (; j + 1 <= sections; j += 2)
                _mm_store_pd (older + j, _mm_load_pd (newer + j));
        }
#endif
#pragma GCC unroll 26
        for (; j <= sections; ++j)
            older[j] = newer[j];
        // The new inputs of the lines: u, then each section's output, the last one y.
        T line[sections + 1];
        line[0] = u;
#pragma GCC unroll 24
        for (j = 0; j < sections; ++j)
            line[j + 1] = line[j] + share[j];
        line[sections] = y;
        j = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (std::is_same_v<T, double>)
        {
            // Two lines a store, no wider: the AVX2 build would otherwise join four into one 256-bit store, and a
            // kernel that runs the cascade inline would then clear the upper halves of its registers before each
            // call and return and align its stack for them.
#pragma GCC unroll 13
            for (; j + 1 <= sections; j += 2)
                _mm_store_pd (newer + j, _mm_set_pd (line[j + 1], line[j]));
        }
#endif
#pragma GCC unroll 26
        for (; j <= sections; ++j)
            newer[j] = line[j];
        return y;
    }

    static void blendSection (section& s, const section& a, const section& b, T v, T w) noexcept
    {
        for (int t = 0; t < 2; ++t)
        {
            s.num[t] = v * a.num[t] + w * b.num[t];
            s.den[t] = v * a.den[t] + w * b.den[t];
        }
    }

    // A result that is no longer finite would stay in the delay lines for ever: the channel's lines start again
    // from rest and the sample is 0.
    static T guardOutput (T y, stateSet& states, int ch, int sections) noexcept
    {
        if (std::isfinite (y)) [[likely]]
            return y;
        clearChannel (states, ch, sections);
        return T (0);
    }

    [[gnu::cold]] [[gnu::noinline]] static void clearChannel (stateSet& states, int ch, int sections) noexcept
    {
        for (int k = 0; k <= sections; ++k)
            states.older[ch][k] = states.newer[ch][k] = T (0);
    }

    // The straight-line routine of one order with the guard of its output: the whole cascade in one call.
    template <int Order>
    TUBEFORGE_VECTOR_CLONES static T runOrderGuarded (const bankT& b, stateSet& s, int ch, T x) noexcept
    {
        // A plain gain (or a silenced path, gain 0) has no delay line for the guard to clear, but an infinite or NaN
        // input would pass it on (0 times infinity is NaN): the sample is 0.
        if constexpr (Order == 0)
        {
            const T y = b.gain * x;
            return std::isfinite (y) ? y : T (0);
        }
        else
        {
            T history;
            const T y = runColumns<Order> (b, s.older[ch], s.newer[ch], b.gain * x, history);
            return guardOutput (y, s, ch, (Order + 1) / 2);
        }
    }

    // The routine of one order for a float signal: the cascade and its delay lines run in T as ever, but the
    // output handed back is the float input times the gain plus the history's share, formed in float, so that the
    // caller waits for one multiply and one addition rather than for conversions to T and back. It differs from the
    // rounded T output by a float rounding of the input's and the history's shares (about 1e-7 of the larger).
    template <int Order>
    TUBEFORGE_VECTOR_CLONES static float runOrderFloat (const bankT& b, stateSet& s, int ch, float x) noexcept
    {
        return runOrderFloatInline<Order> (b, s, ch, x);
    }

    // The body of runOrderFloat, for a caller that runs it in its own code.
    template <int Order>
    [[gnu::always_inline]] static inline float runOrderFloatInline (const bankT& b, stateSet& s, int ch, float x) noexcept
    {
        const auto gain = static_cast<float> (b.gain);
        if constexpr (Order == 0)
        {
            const float y = gain * x;
            return std::isfinite (y) ? y : 0.0f;
        }
        else
        {
            T history;
            const T y = runColumns<Order> (b, s.older[ch], s.newer[ch], b.gain * static_cast<T> (x), history);
            const float out = gain * x + static_cast<float> (history);
            if (std::isfinite (y)) [[likely]]
                return out;
            clearChannel (s, ch, (Order + 1) / 2);
            return 0.0f;
        }
    }

    // runOrderFloatInline of one order over a run of samples, the channel's lines copied into the routine's own
    // (aligned as the delay lines are) at the start and back at the end; a result that is not finite clears them
    // and gives 0, as it clears the channel's lines there.
    template <int Order>
    [[gnu::always_inline]] static inline void runFloatOverRun (const bankT& b, stateSet& s, int ch, const float* x, float* y,
                                                               int count) noexcept
    {
        const auto gain = static_cast<float> (b.gain);
        if constexpr (Order == 0)
        {
            for (int n = 0; n < count; ++n)
            {
                const float v = gain * x[n];
                y[n] = std::isfinite (v) ? v : 0.0f;
            }
        }
        else
        {
            constexpr int sections = (Order + 1) / 2;
            constexpr int used = sections + 2;
            alignas (16) T older[used], newer[used];
            for (int k = 0; k < used; ++k)
            {
                older[k] = s.older[ch][k];
                newer[k] = s.newer[ch][k];
            }
            for (int n = 0; n < count; ++n)
            {
                T history;
                const T v = runColumns<Order, true> (b, older, newer, b.gain * static_cast<T> (x[n]), history);
                const float out = gain * x[n] + static_cast<float> (history);
                if (std::isfinite (v)) [[likely]]
                    y[n] = out;
                else
                {
                    for (int k = 0; k <= sections; ++k)
                        older[k] = newer[k] = T (0);
                    y[n] = 0.0f;
                }
            }
            for (int k = 0; k < used; ++k)
            {
                s.older[ch][k] = older[k];
                s.newer[ch][k] = newer[k];
            }
        }
    }

    // runOrderFloat of one order on channels 0 and 1 at once: every step of runLines and of runOrderFloat in the
    // same order, one lane per channel (in double vectors; elsewhere one channel after the other).
    template <int Order>
    TUBEFORGE_VECTOR_CLONES static void runOrderFloatPair (const bankT& b, stateSet& s, float x0, float x1, float& y0, float& y1) noexcept
    {
        runOrderFloatPairInline<Order> (b, s, x0, x1, y0, y1);
    }

    // The body of runOrderFloatPair, for a caller that runs it in its own code.
    template <int Order>
    [[gnu::always_inline]] static inline void runOrderFloatPairInline (const bankT& b, stateSet& s, float x0, float x1, float& y0,
                                                                       float& y1) noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (Order > 0 && std::is_same_v<T, double>)
        {
            constexpr int pairs = Order / 2;
            constexpr bool odd = (Order & 1) != 0;
            constexpr int sections = pairs + (odd ? 1 : 0);
            T* o0 = s.older[0];
            T* o1 = s.older[1];
            T* w0 = s.newer[0];
            T* w1 = s.newer[1];
            // older[k] and newer[k]: line k's two values, one lane per channel.
            __m128d older[sections + 1], newer[sections + 1];
            for (int k = 0; k <= sections; ++k)
            {
                older[k] = _mm_loadh_pd (_mm_load_sd (o0 + k), o1 + k);
                newer[k] = _mm_loadh_pd (_mm_load_sd (w0 + k), w1 + k);
            }
            const __m128d u = _mm_mul_pd (_mm_set1_pd (b.gain), _mm_set_pd (static_cast<T> (x1), static_cast<T> (x0)));
            __m128d share[sections];
            for (int k = 0; k < pairs; ++k)
            {
                share[k] = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_set1_pd (b.numerator (k, 0)), older[k]),
                                                   _mm_mul_pd (_mm_set1_pd (b.numerator (k, 1)), newer[k])),
                                       _mm_add_pd (_mm_mul_pd (_mm_set1_pd (b.denominator (k, 0)), older[k + 1]),
                                                   _mm_mul_pd (_mm_set1_pd (b.denominator (k, 1)), newer[k + 1])));
            }
            if constexpr (odd)
            {
                share[pairs] = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (b.numerator (pairs, 0)), newer[pairs]),
                                           _mm_mul_pd (_mm_set1_pd (b.denominator (pairs, 0)), newer[pairs + 1]));
            }
            __m128d sum = share[0];
            for (int k = 1; k < sections; ++k)
                sum = _mm_add_pd (sum, share[k]);
            const __m128d y = _mm_add_pd (u, sum);
            __m128d v = u;
            for (int k = 0; k <= sections; ++k)
            {
                _mm_store_sd (o0 + k, newer[k]);
                _mm_storeh_pd (o1 + k, newer[k]);
            }
            for (int k = 0; k < sections; ++k)
            {
                _mm_store_sd (w0 + k, v);
                _mm_storeh_pd (w1 + k, v);
                v = _mm_add_pd (v, share[k]);
            }
            _mm_store_sd (w0 + sections, y);
            _mm_storeh_pd (w1 + sections, y);
            const auto gain = static_cast<float> (b.gain);
            const T h0 = _mm_cvtsd_f64 (sum), h1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (sum, sum));
            const T r0 = _mm_cvtsd_f64 (y), r1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
            y0 = gain * x0 + static_cast<float> (h0);
            y1 = gain * x1 + static_cast<float> (h1);
            if (! std::isfinite (r0)) [[unlikely]]
            {
                clearChannel (s, 0, sections);
                y0 = 0.0f;
            }
            if (! std::isfinite (r1)) [[unlikely]]
            {
                clearChannel (s, 1, sections);
                y1 = 0.0f;
            }
            return;
        }
#endif
        y0 = runOrderFloatInline<Order> (b, s, 0, x0);
        y1 = runOrderFloatInline<Order> (b, s, 1, x1);
    }

    // The same for any order, as a loop (banks too large for one routine per order).
    static T runLoop (const bankT& b, stateSet& s, int ch, T x) noexcept
    {
        const int order = b.order;
        const T y = runLines (s.older[ch], s.newer[ch], b.gain * x, order / 2, (order & 1) != 0,
                              [&b] (int i) { return b.sectionAt (i); });
        return guardOutput (y, s, ch, (order + 1) / 2);
    }

    static constexpr bool unrolled = maxOrder <= 48;

    template <size_t... K>
    static constexpr std::array<routine, sizeof...(K)> makeRoutines (std::index_sequence<K...>)
    {
        return { &runOrderGuarded<static_cast<int> (K)>... };
    }

    static const std::array<routine, (unrolled ? maxOrder + 1 : 1)>& routines()
    {
        static constexpr auto table = makeRoutines (std::make_index_sequence<unrolled ? maxOrder + 1 : 1> {});
        return table;
    }

    using floatRoutine = float (*) (const bankT&, stateSet&, int, float);

    template <size_t... K>
    static constexpr std::array<floatRoutine, sizeof...(K)> makeFloatRoutines (std::index_sequence<K...>)
    {
        return { &runOrderFloat<static_cast<int> (K)>... };
    }

    static const std::array<floatRoutine, maxOrder + 1>& floatRoutines()
    {
        static constexpr auto table = makeFloatRoutines (std::make_index_sequence<maxOrder + 1> {});
        return table;
    }

    // The cascade of `order` inline if it is at most Last (8 at most), else through the routine table: one jump
    // through a table of the cases.
    template <int Last>
    [[gnu::always_inline]] static inline float runFloatFrom (unsigned order, const bankT& b, stateSet& s, int ch, float x) noexcept
    {
        static_assert (Last <= 8, "the cases below reach order 8");
        switch (order)
        {
            case 0: return runOrderFloatInline<0> (b, s, ch, x);
            case 1: if constexpr (Last >= 1) return runOrderFloatInline<1> (b, s, ch, x); else break;
            case 2: if constexpr (Last >= 2) return runOrderFloatInline<2> (b, s, ch, x); else break;
            case 3: if constexpr (Last >= 3) return runOrderFloatInline<3> (b, s, ch, x); else break;
            case 4: if constexpr (Last >= 4) return runOrderFloatInline<4> (b, s, ch, x); else break;
            case 5: if constexpr (Last >= 5) return runOrderFloatInline<5> (b, s, ch, x); else break;
            case 6: if constexpr (Last >= 6) return runOrderFloatInline<6> (b, s, ch, x); else break;
            case 7: if constexpr (Last >= 7) return runOrderFloatInline<7> (b, s, ch, x); else break;
            case 8: if constexpr (Last >= 8) return runOrderFloatInline<8> (b, s, ch, x); else break;
            default: break;
        }
        return floatRoutines()[order](b, s, ch, x);
    }

    using pairRoutine = void (*) (const bankT&, stateSet&, float, float, float&, float&);

    template <size_t... K>
    static constexpr std::array<pairRoutine, sizeof...(K)> makePairRoutines (std::index_sequence<K...>)
    {
        return { &runOrderFloatPair<static_cast<int> (K)>... };
    }

    static const std::array<pairRoutine, maxOrder + 1>& pairRoutines()
    {
        static constexpr auto table = makePairRoutines (std::make_index_sequence<maxOrder + 1> {});
        return table;
    }

    // An order outside 0 to maxOrder (a bank never installed as such) gives silence.
    [[gnu::always_inline]] static inline T runCascade (const bankT& b, stateSet& s, int ch, T x) noexcept
    {
        const auto order = static_cast<unsigned> (b.order);
        if (order > static_cast<unsigned> (maxOrder)) [[unlikely]]
            return T (0);
        if constexpr (unrolled)
            return routines()[order](b, s, ch, x);
        else
            return order == 0 ? runOrderGuarded<0> (b, s, ch, x) : runLoop (b, s, ch, x);
    }
};
} // namespace tubeforge
