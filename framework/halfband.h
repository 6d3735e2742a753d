#pragma once
// Polyphase IIR half-band filters for 2x and 4x oversampling. A half-band low-pass at twice a rate splits into two
// all-pass branches of first-order sections in z^-2, each of which runs at the lower rate: up-sampling by two feeds
// one input sample to both branches and takes one output from each, down-sampling feeds each branch one of two
// input samples and averages them. Four times is two such steps (eight times three): the first (around the module rate) carries the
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

// Up- or down-sampling by 1, 2, 4 or 8 through one to three half-band steps, with two channel states. An object is used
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
    // Designs for a factor (1, 2, 4 or 8) above baseRate, keeping passbandHz (clamped to 0.46 of the base rate) flat;
    // the half-bands keep what would fold onto the band below baseRate - passbandHz attenuationDb down, and
    // down-sampling adds the guard. Resets the states.
    void design (int factor, double baseRate, double passbandHz, direction wayOfUse,
                 double attenuationDb = defaultAttenuationDb);
    void reset() noexcept;

    int getFactor() const noexcept { return factor; }
    int getStepCount() const noexcept { return factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0; }
    const halfBandDesign& step (int index) const noexcept { return steps[(size_t) index].design; }
    bool isGuarded() const noexcept { return guarded; }
    // The response of the whole chain (with the guard and the sub-sample it keeps when down-sampling) at a frequency
    // given as a fraction of the base rate (0 to factor / 2), as the base-rate samples see it.
    std::complex<double> response (double baseFraction) const;

    // factor output sub-samples of one input sample (x at the base rate, unity pass-band gain).
    void upsample (int channel, float x, float* out) noexcept
    {
        if (factor == 8)
        {
            float mid[2], quarter[4];
            steps[0].upsample (channel, x, mid);
            steps[1].upsample (channel, mid[0], quarter);
            steps[1].upsample (channel, mid[1], quarter + 2);
            for (int i = 0; i < 4; ++i)
                steps[2].upsample (channel, quarter[i], out + 2 * i);
        }
        else if (factor == 4)
        {
            float mid[2];
            steps[0].upsample (channel, x, mid);
            steps[1].upsampleTwo (channel, mid, out);
        }
        else if (factor == 2)
            steps[0].upsample (channel, x, out);
        else
            out[0] = x;
    }

    // One base-rate sample from factor sub-samples (oldest first).
    float downsample (int channel, const float* in) noexcept
    {
        if (factor == 1)
            return in[0];
        float mid[2];
        if (factor == 8)
        {
            float quarter[4];
            for (int i = 0; i < 4; ++i)
                quarter[i] = steps[2].downsample (channel, in + 2 * i);
            mid[0] = steps[1].downsample (channel, quarter);
            mid[1] = steps[1].downsample (channel, quarter + 2);
        }
        else if (factor == 4)
        {
            steps[1].downsampleTwo (channel, in, mid);
        }
        else
        {
            mid[0] = in[0];
            mid[1] = in[1];
        }
        if (guarded)
        {
            mid[0] = guardStep (channel, mid[0]);
            mid[1] = guardStep (channel, mid[1]);
        }
        return steps[0].downsample (channel, mid);
    }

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

        // Runs the even sections on a, the odd ones on b (each section: y = c (x - y') + x' = c x + t, then
        // t = x - c y for the next sample).
        // The two branches step side by side in the two low lanes of one vector: sections i and i + 1 lie next
        // to each other in c and t, so each pair is one load of each, two multiplies, an addition, a subtraction
        // and one store (the same operations in the same order as one branch at a time). The section count picks
        // a routine with the pairs written out, so no loop runs per sample.
        template <int Count>
        [[gnu::always_inline]] static inline void runBranches (const float* cs, float* ts, float& a, float& b) noexcept
        {
            lanes v = pairOf (a, b);
#pragma GCC unroll 16
            for (int i = 0; i + 1 < Count; i += 2)
            {
                const lanes cv = lowPair (cs + i);
                const lanes y = plus (times (cv, v), lowPair (ts + i));
                storeLowPair (ts + i, minus (v, times (cv, y)));
                v = y;
            }
            a = first (v);
            b = second (v);
            if constexpr ((Count & 1) != 0)
            {
                const float ca = cs[Count - 1];
                const float ya = ca * a + ts[Count - 1];
                ts[Count - 1] = a - ca * ya;
                a = ya;
            }
        }
        void branches (int channel, float& a, float& b) noexcept
        {
            static_assert (halfBandDesign::maxCoefficients == 16);
            const float* cs = c.data();
            float* ts = t[(size_t) channel].data();
            switch (count)
            {
            case 1: runBranches<1> (cs, ts, a, b); break;
            case 2: runBranches<2> (cs, ts, a, b); break;
            case 3: runBranches<3> (cs, ts, a, b); break;
            case 4: runBranches<4> (cs, ts, a, b); break;
            case 5: runBranches<5> (cs, ts, a, b); break;
            case 6: runBranches<6> (cs, ts, a, b); break;
            case 7: runBranches<7> (cs, ts, a, b); break;
            case 8: runBranches<8> (cs, ts, a, b); break;
            case 9: runBranches<9> (cs, ts, a, b); break;
            case 10: runBranches<10> (cs, ts, a, b); break;
            case 11: runBranches<11> (cs, ts, a, b); break;
            case 12: runBranches<12> (cs, ts, a, b); break;
            case 13: runBranches<13> (cs, ts, a, b); break;
            case 14: runBranches<14> (cs, ts, a, b); break;
            case 15: runBranches<15> (cs, ts, a, b); break;
            case 16: runBranches<16> (cs, ts, a, b); break;
            default: break;
            }
        }
        // branches for two samples in turn, (a0, b0) and then (a1, b1): each section takes the first sample and then
        // the second before the next section, which is the order of the two calls one after the other for every
        // value (a section's state after the first sample is all the second one needs from it), with the states
        // loaded and stored once.
        void branchesTwice (int channel, float& a0, float& b0, float& a1, float& b1) noexcept
        {
            auto& ts = t[(size_t) channel];
            const int n = count;
            int i = 0;
            lanes v0 = pairOf (a0, b0), v1 = pairOf (a1, b1);
            for (; i + 1 < n; i += 2)
            {
                const lanes cv = lowPair (&c[(size_t) i]);
                const lanes y0 = plus (times (cv, v0), lowPair (&ts[(size_t) i]));
                const lanes t0 = minus (v0, times (cv, y0));
                const lanes y1 = plus (times (cv, v1), t0);
                storeLowPair (&ts[(size_t) i], minus (v1, times (cv, y1)));
                v0 = y0;
                v1 = y1;
            }
            a0 = first (v0);
            b0 = second (v0);
            a1 = first (v1);
            b1 = second (v1);
            if (i < n)
            {
                const float ca = c[(size_t) i];
                const float y0 = ca * a0 + ts[(size_t) i];
                const float t0 = a0 - ca * y0;
                const float y1 = ca * a1 + t0;
                ts[(size_t) i] = a1 - ca * y1;
                a0 = y0;
                a1 = y1;
            }
        }
        // upsample of in[0] into out[0..1], then of in[1] into out[2..3].
        void upsampleTwo (int channel, const float* in, float* out) noexcept
        {
            float a0 = in[0], b0 = in[0], a1 = in[1], b1 = in[1];
            branchesTwice (channel, a0, b0, a1, b1);
            out[0] = a0;
            out[1] = b0;
            out[2] = a1;
            out[3] = b1;
        }
        // downsample of in[0..1] into out[0], then of in[2..3] into out[1].
        void downsampleTwo (int channel, const float* in, float* out) noexcept
        {
            float a0 = in[1], b0 = in[0], a1 = in[3], b1 = in[2];
            branchesTwice (channel, a0, b0, a1, b1);
            out[0] = 0.5f * (a0 + b0);
            out[1] = 0.5f * (a1 + b1);
        }
        void upsample (int channel, float in, float* out) noexcept
        {
            float a = in, b = in;
            branches (channel, a, b);
            out[0] = a;
            out[1] = b;
        }
        float downsample (int channel, const float* in) noexcept
        {
            float a = in[1], b = in[0];
            branches (channel, a, b);
            return 0.5f * (a + b);
        }
    };
    // The guard runs in single precision, transposed (each biquad's output one multiply and one add from its input),
    // from the design's biquads; a tiny offset of alternating sign at its input keeps its states off denormal
    // numbers in silence, as the double cascades do.
    struct guardBiquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    static constexpr int guardBiquads = (guardOrder + 1) / 2;
    static constexpr float guardOffset = 1.0e-8f;

    float guardStep (int channel, float x) noexcept
    {
        auto& state = guardStates[(size_t) channel];
        state.offset = -state.offset;
        float y = x + state.offset;
        for (int i = 0; i < guardBiquads; ++i)
        {
            const auto& g = guardCoefficients[(size_t) i];
            auto& s = state.s[(size_t) i];
            const float out = g.b0 * y + s[0];
            s[0] = (g.b1 * y + s[1]) - g.a1 * out;
            s[1] = g.b2 * y - g.a2 * out;
            y = out;
        }
        return y;
    }

    struct guardState
    {
        float offset = guardOffset;
        std::array<std::array<float, 2>, guardBiquads> s {};
    };

    std::array<stage, 3> steps {};
    ellipticLowPassFilter guard { maxChannels };  // the design (and its response)
    std::array<guardBiquad, guardBiquads> guardCoefficients {};
    std::array<guardState, maxChannels> guardStates {};
    bool guarded = false;
    direction way = direction::up;
    int factor = 1;
};
} // namespace tubeforge
