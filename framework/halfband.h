#pragma once
// Polyphase IIR half-band filters for 2x and 4x oversampling. A half-band low-pass at twice a rate splits into two
// all-pass branches of first-order sections in z^-2, each of which runs at the lower rate: up-sampling by two feeds
// one input sample to both branches and takes one output from each, down-sampling feeds each branch one of two
// input samples and averages them. Four times is two such steps (eight times three, sixteen times four): the first (around the module rate) carries the
// narrow transition band from the pass band's edge to the fold, the second only has to keep what folds onto the
// first step's pass and transition bands out, so it needs few sections (a third, for eight times, fewer still). A half-band is only 6 dB down at half its
// rate, so what lies just above half the module rate would fold onto the top of the band: down-sampling runs a short
// elliptic guard low-pass (order 6, from the pass band's edge to half the module rate) at twice the module rate
// before the last step. The designs (the half-bands elliptic, after Valenzuela and Constantinides) are computed at
// preparation; the steps run on the audio thread without allocation.

#include "framework/filterdesign.h"

#include <array>
#include <complex>
#include <utility>
#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

namespace tubeforge
{
// The all-pass coefficients of one half-band filter.
struct halfBandDesign
{
    static constexpr int maxCoefficients = 16;

    std::array<double, maxCoefficients> coefficients {};
    int count = 0;
    double transition = 0.0;  // the transition band's half width, as a fraction of the (higher) rate

    // The fewest coefficients (at most maxCoefficients) that keep the stop band (from 0.25 + transition of the
    // rate) at least attenuationDb down, for 0 < transition < 0.25. A design asked for before is copied from a
    // process-wide table of the recent ones (not on the audio thread: it takes a lock).
    void design (double transitionWidth, double attenuationDb);
    // The same, always computed.
    void designAfresh (double transitionWidth, double attenuationDb);
    // The designed coefficients' stop band floor (dB, positive) over a dense grid of the stop band.
    double stopBandAttenuationDb() const;
    // The response at a frequency given as a fraction of the higher rate (0 to 0.5).
    std::complex<double> response (double fraction) const;
};

// Up- or down-sampling by 1, 2, 4, 8 or 16 through one to four half-band steps, with two channel states. An object is used
// for one direction only (its states are those of that direction).
class halfBandResampler
{
public:
    static constexpr int maxChannels = 2;
    static constexpr double defaultAttenuationDb = 80.0;

    static constexpr int guardOrder = 6;

    enum class direction
    {
        up,
        down
    };
    // Designs for a factor (1, 2, 4, 8 or 16) above baseRate, keeping passbandHz (clamped to 0.46 of the base rate) flat;
    // the half-bands keep what would fold onto the band below baseRate - passbandHz attenuationDb down, and
    // down-sampling adds the guard. Resets the states.
    void design (int factor, double baseRate, double passbandHz, direction wayOfUse,
                 double attenuationDb = defaultAttenuationDb);
    void reset() noexcept;

    int getFactor() const noexcept { return factor; }
    int getStepCount() const noexcept { return factor == 16 ? 4 : factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0; }
    const halfBandDesign& step (int index) const noexcept { return steps[(size_t) index].design; }
    bool isGuarded() const noexcept { return guarded; }
    // The response of the whole chain (with the guard and the sub-sample it keeps when down-sampling) at a frequency
    // given as a fraction of the base rate (0 to factor / 2), as the base-rate samples see it.
    std::complex<double> response (double baseFraction) const;

    // factor output sub-samples of one input sample (x at the base rate, unity pass-band gain).
    void upsample (int channel, float x, float* out) noexcept;
    // One base-rate sample from factor sub-samples (oldest first).
    float downsample (int channel, const float* in) noexcept;
    // Both channels at once: the same numbers as channel 0 and channel 1 one after the other, to the bit.
    void upsampleStereo (float left, float right, float* outLeft, float* outRight) noexcept;
    void downsampleStereo (const float* inLeft, const float* inRight, float& left, float& right) noexcept;

private:
#if defined(__SSE__) || defined(_M_X64)
    // Two floats in the low lanes of a vector (the upper two are 0).
    using lanes = __m128;
    static lanes lowPair (const float* p) noexcept
    {
        return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
    }
    static void storeLowPair (float* p, lanes v) noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }
    static lanes pairOf (float a, float b) noexcept { return _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b)); }
    static lanes plus (lanes x, lanes y) noexcept { return _mm_add_ps (x, y); }
    static lanes minus (lanes x, lanes y) noexcept { return _mm_sub_ps (x, y); }
    static lanes times (lanes x, lanes y) noexcept { return _mm_mul_ps (x, y); }
    static float first (lanes v) noexcept { return _mm_cvtss_f32 (v); }
    static float second (lanes v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }
    static lanes withFirst (lanes v, float a) noexcept { return _mm_move_ss (v, _mm_set_ss (a)); }
    static constexpr bool stereoLanes = true;
#else
    struct lanes
    {
        float x, y;
    };
    static lanes lowPair (const float* p) noexcept { return { p[0], p[1] }; }
    static void storeLowPair (float* p, lanes v) noexcept
    {
        p[0] = v.x;
        p[1] = v.y;
    }
    static lanes pairOf (float a, float b) noexcept { return { a, b }; }
    static lanes plus (lanes u, lanes v) noexcept { return { u.x + v.x, u.y + v.y }; }
    static lanes minus (lanes u, lanes v) noexcept { return { u.x - v.x, u.y - v.y }; }
    static lanes times (lanes u, lanes v) noexcept { return { u.x * v.x, u.y * v.y }; }
    static float first (lanes v) noexcept { return v.x; }
    static float second (lanes v) noexcept { return v.y; }
    static lanes withFirst (lanes v, float a) noexcept { return { a, v.y }; }
    static constexpr bool stereoLanes = false;
#endif

    struct stage
    {
        halfBandDesign design;
        // Per channel, per section: the part of the section's next output that is known before its next input,
        // x' - c y' (of its previous input and output), so that a section's output is one multiply and one add
        // away from its input: the chain of sections waits for nothing else.
        std::array<std::array<float, halfBandDesign::maxCoefficients>, maxChannels> t {};
        std::array<float, halfBandDesign::maxCoefficients> c {};
        int count = 0;

        // Runs the even sections on lane a of each v, the odd ones on lane b (each section: y = c (x - y') + x' =
        // c x + t, then t = x - c y for the next sample), for Samples samples in a row (oldest first).
        // The two branches step side by side in the two low lanes of one vector: sections i and i + 1 lie next to
        // each other in c and t, so each pair is one load of each, two multiplies, an addition, a subtraction and
        // one store (the same operations in the same order as one branch at a time). Each section takes the
        // samples one after the other before the next section (a section's state after one sample is all the next
        // one needs from it, so every value comes out as one sample at a time gives it), its state kept in a
        // register between them. The section count picks a routine with the pairs written out, so no loop runs per
        // sample.
        template <int Count, int Samples>
        [[gnu::always_inline]] static inline void runBranches (const float* cs, float* ts, lanes* v) noexcept
        {
#pragma GCC unroll 16
            for (int i = 0; i + 1 < Count; i += 2)
            {
                const lanes cv = lowPair (cs + i);
                lanes t = lowPair (ts + i);
                for (int s = 0; s < Samples; ++s)
                {
                    const lanes y = plus (times (cv, v[s]), t);
                    t = minus (v[s], times (cv, y));
                    v[s] = y;
                }
                storeLowPair (ts + i, t);
            }
            if constexpr ((Count & 1) != 0)
            {
                const float ca = cs[Count - 1];
                float t = ts[Count - 1];
                for (int s = 0; s < Samples; ++s)
                {
                    const float a = first (v[s]);
                    const float ya = ca * a + t;
                    t = a - ca * ya;
                    v[s] = withFirst (v[s], ya);
                }
                ts[Count - 1] = t;
            }
        }
#if defined(__SSE__) || defined(_M_X64)
        // runBranches for both channels in one vector: the left channel's branches in lanes 0 (a) and 1 (b), the
        // right's in lanes 2 and 3, each lane through the operations one branch of one channel takes. The odd
        // last section runs on every lane and keeps its result in the a lanes only.
        template <int Count, int Samples>
        [[gnu::always_inline]] static inline void runBranchesStereo (const float* cs, float* left, float* right,
                                                                     lanes* v) noexcept
        {
#pragma GCC unroll 16
            for (int i = 0; i + 1 < Count; i += 2)
            {
                const lanes pair = lowPair (cs + i);
                const lanes cv = _mm_movelh_ps (pair, pair);
                lanes t = _mm_movelh_ps (lowPair (left + i), lowPair (right + i));
                for (int s = 0; s < Samples; ++s)
                {
                    const lanes y = plus (times (cv, v[s]), t);
                    t = minus (v[s], times (cv, y));
                    v[s] = y;
                }
                storeLowPair (left + i, t);
                _mm_storeh_pi (reinterpret_cast<__m64*> (right + i), t);
            }
            if constexpr ((Count & 1) != 0)
            {
                const lanes ca = _mm_set1_ps (cs[Count - 1]);
                const lanes aLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0));
                lanes t = _mm_movelh_ps (_mm_set_ss (left[Count - 1]), _mm_set_ss (right[Count - 1]));
                for (int s = 0; s < Samples; ++s)
                {
                    const lanes y = plus (times (ca, v[s]), t);
                    t = minus (v[s], times (ca, y));
                    v[s] = _mm_or_ps (_mm_and_ps (aLanes, y), _mm_andnot_ps (aLanes, v[s]));
                }
                left[Count - 1] = first (t);
                right[Count - 1] = _mm_cvtss_f32 (_mm_movehl_ps (t, t));
            }
        }
        // Samples vectors through the step's sections in both channels (see run).
        template <int Samples>
        [[gnu::always_inline]] inline void runStereo (lanes* v) noexcept
        {
            const float* cs = c.data();
            float* left = t[0].data();
            float* right = t[1].data();
            switch (count)
            {
            case 1: runBranchesStereo<1, Samples> (cs, left, right, v); break;
            case 2: runBranchesStereo<2, Samples> (cs, left, right, v); break;
            case 3: runBranchesStereo<3, Samples> (cs, left, right, v); break;
            case 4: runBranchesStereo<4, Samples> (cs, left, right, v); break;
            case 5: runBranchesStereo<5, Samples> (cs, left, right, v); break;
            case 6: runBranchesStereo<6, Samples> (cs, left, right, v); break;
            case 7: runBranchesStereo<7, Samples> (cs, left, right, v); break;
            case 8: runBranchesStereo<8, Samples> (cs, left, right, v); break;
            case 9: runBranchesStereo<9, Samples> (cs, left, right, v); break;
            case 10: runBranchesStereo<10, Samples> (cs, left, right, v); break;
            case 11: runBranchesStereo<11, Samples> (cs, left, right, v); break;
            case 12: runBranchesStereo<12, Samples> (cs, left, right, v); break;
            case 13: runBranchesStereo<13, Samples> (cs, left, right, v); break;
            case 14: runBranchesStereo<14, Samples> (cs, left, right, v); break;
            case 15: runBranchesStereo<15, Samples> (cs, left, right, v); break;
            case 16: runBranchesStereo<16, Samples> (cs, left, right, v); break;
            default: break;
            }
        }
#endif
        // Up-sampling feeds each input to both branches and gives both outputs (a first); down-sampling feeds the
        // later of each two inputs to a, the earlier to b, and gives their mean.
        template <int Count, int Samples, bool Up>
        [[gnu::always_inline]] static inline void runStep (const float* cs, float* ts, const float* in, float* out) noexcept
        {
            lanes v[Samples];
            for (int s = 0; s < Samples; ++s)
                v[s] = Up ? pairOf (in[s], in[s]) : pairOf (in[2 * s + 1], in[2 * s]);
            runBranches<Count, Samples> (cs, ts, v);
            for (int s = 0; s < Samples; ++s)
                if constexpr (Up)
                {
                    out[2 * s] = first (v[s]);
                    out[2 * s + 1] = second (v[s]);
                }
                else
                    out[s] = 0.5f * (first (v[s]) + second (v[s]));
        }
        // Samples samples (in: 1 or 2 values each, out: 2 or 1) through the step, written out for its section
        // count (none passes them on).
        template <int Samples, bool Up>
        [[gnu::always_inline]] inline void run (int channel, const float* in, float* out) noexcept
        {
            static_assert (halfBandDesign::maxCoefficients == 16);
            const float* cs = c.data();
            float* ts = t[(size_t) channel].data();
            switch (count)
            {
            case 1: runStep<1, Samples, Up> (cs, ts, in, out); break;
            case 2: runStep<2, Samples, Up> (cs, ts, in, out); break;
            case 3: runStep<3, Samples, Up> (cs, ts, in, out); break;
            case 4: runStep<4, Samples, Up> (cs, ts, in, out); break;
            case 5: runStep<5, Samples, Up> (cs, ts, in, out); break;
            case 6: runStep<6, Samples, Up> (cs, ts, in, out); break;
            case 7: runStep<7, Samples, Up> (cs, ts, in, out); break;
            case 8: runStep<8, Samples, Up> (cs, ts, in, out); break;
            case 9: runStep<9, Samples, Up> (cs, ts, in, out); break;
            case 10: runStep<10, Samples, Up> (cs, ts, in, out); break;
            case 11: runStep<11, Samples, Up> (cs, ts, in, out); break;
            case 12: runStep<12, Samples, Up> (cs, ts, in, out); break;
            case 13: runStep<13, Samples, Up> (cs, ts, in, out); break;
            case 14: runStep<14, Samples, Up> (cs, ts, in, out); break;
            case 15: runStep<15, Samples, Up> (cs, ts, in, out); break;
            case 16: runStep<16, Samples, Up> (cs, ts, in, out); break;
            default: runStep<0, Samples, Up> (cs, ts, in, out); break;
            }
        }
    };
    // The guard runs in single precision, transposed (each biquad's output one multiply and one add from its input),
    // from the design's biquads; a tiny offset of alternating sign at its input keeps its states off denormal
    // numbers in silence, as the double cascades do.
    struct guardBiquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    // A product held as it is rounded. The vector build fuses each product into the sum that takes it (one
    // rounding for both); a sum of two products could take either fused, so the second state's second product is
    // held apart, and every form of the guard (one channel, both at once) fuses the same one.
    template <typename V>
    [[gnu::always_inline]] static inline V apart (V v) noexcept
    {
#if defined(__GNUC__) && defined(__x86_64__)
        asm ("" : "+x"(v));
#endif
        return v;
    }
    static constexpr int guardBiquads = (guardOrder + 1) / 2;
    static constexpr float guardOffset = 1.0e-8f;

    // The guard on the two values of one base sample (in[0] first) into out: each biquad takes the first and then
    // the second before the next biquad (the order of one value at a time for every value), with its state kept in
    // registers between them. The offset's sign alternates from value to value.
    [[gnu::always_inline]] inline void guardTwo (int channel, const float* in, float* out) noexcept
    {
        const float offset = guardOffsets[(size_t) channel];
        const float first = -offset;
        float y0 = in[0] + first;
        float y1 = in[1] + offset;
        const int lane = 2 * channel;
        for (int i = 0; i < guardBiquads; ++i)
        {
            const auto& g = guardCoefficients[(size_t) i];
            auto& s = guardStates[(size_t) i];
            const float out0 = g.b0 * y0 + s[0][(size_t) lane];
            const float s0 = (g.b1 * y0 + s[1][(size_t) lane]) - g.a1 * out0;
            const float s1 = g.b2 * y0 - apart (g.a2 * out0);
            const float out1 = g.b0 * y1 + s0;
            s[0][(size_t) lane] = (g.b1 * y1 + s1) - g.a1 * out1;
            s[1][(size_t) lane] = g.b2 * y1 - apart (g.a2 * out1);
            y0 = out0;
            y1 = out1;
        }
        out[0] = y0;
        out[1] = y1;
    }
#if defined(__SSE__) || defined(_M_X64)
    // guardTwo for both channels in one vector: each value's left channel in lanes 0 and 1, its right in lanes 2
    // and 3 (y0 first, then y1, in place). Lanes 0 and 2 hold the channels' states; 1 and 3 run the same on copies.
    [[gnu::always_inline]] inline void guardTwoStereo (lanes& y0, lanes& y1) noexcept
    {
        const lanes offset = _mm_setr_ps (guardOffsets[0], guardOffsets[0], guardOffsets[1], guardOffsets[1]);
        lanes a = plus (y0, _mm_xor_ps (offset, _mm_set1_ps (-0.0f)));  // y0 less the offset, as -offset + y0
        lanes b = plus (y1, offset);
        for (int i = 0; i < guardBiquads; ++i)
        {
            const auto& g = guardCoefficients[(size_t) i];
            auto& s = guardStates[(size_t) i];
            const lanes b0 = _mm_set1_ps (g.b0), b1 = _mm_set1_ps (g.b1), b2 = _mm_set1_ps (g.b2);
            const lanes a1 = _mm_set1_ps (g.a1), a2 = _mm_set1_ps (g.a2);
            const lanes out0 = plus (times (b0, a), _mm_load_ps (s[0].data()));
            const lanes s0 = minus (plus (times (b1, a), _mm_load_ps (s[1].data())), times (a1, out0));
            const lanes s1 = minus (times (b2, a), apart (times (a2, out0)));
            const lanes out1 = plus (times (b0, b), s0);
            _mm_store_ps (s[0].data(), minus (plus (times (b1, b), s1), times (a1, out1)));
            _mm_store_ps (s[1].data(), minus (times (b2, b), apart (times (a2, out1))));
            a = out0;
            b = out1;
        }
        y0 = a;
        y1 = b;
    }
#endif

    std::array<stage, 4> steps {};
    ellipticLowPassFilter guard { maxChannels };  // the design (and its response)
    std::array<guardBiquad, guardBiquads> guardCoefficients {};
    // Per biquad its two states, each in four lanes: the left channel's in lane 0, the right's in lane 2 (lanes 1
    // and 3 are the copies the stereo pass runs beside them).
    alignas (16) std::array<std::array<std::array<float, 4>, 2>, guardBiquads> guardStates {};
    std::array<float, maxChannels> guardOffsets { guardOffset, guardOffset };
    bool guarded = false;
    direction way = direction::up;
    int factor = 1;
};
} // namespace tubeforge
