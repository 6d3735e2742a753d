#pragma once
// resamplefilter<T, K>: lets a per-sample process run at 1/K of the circuit's rate (K = 2 to 6) while the circuit is
// stepped at the full rate. A box-car sum turns K input samples into one reduced-rate sample; each reduced-rate
// result is spread back over K full-rate samples by a linear ramp, which an 8th-order Chebyshev type I low-pass
// (1 dB ripple, corner at the reduced Nyquist frequency) smooths. Everything lives inside the object.
//
// Per full-rate sample: accumulate (x, average); only when it returns true, run the reduced-rate process on the
// average and hand its result to rampTo; then step() gives the output sample.

#include "framework/filterdesign.h"

#include <type_traits>

namespace tubeforge
{
template <typename T, int K>
class resamplefilter
{
    static_assert (K >= 2 && K <= 6, "factors 2 to 6");
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double");

public:
    static constexpr int factor = K;
    // The low-pass corner as a fraction of the full rate: the reduced Nyquist frequency.
    static constexpr double cutoff = 0.5 / K;

    resamplefilter() noexcept
    {
        designChebyshevLowPass (lowPass, 8, 1.0, cutoff, 1.0);
        lowPassState.clear();
        reset();
    }

    // Silences everything; the sign of the alternating anti-denormal offset carries on.
    void reset() noexcept
    {
        for (auto& r : ramp)
            r = T (0);
        previousReduced = T (0);
        countdown = K;
        runningSum = T (0);
        inverseK = T (1) / T (K);
        inverseKMinus1 = T (1) / T (K - 1);
        for (auto& s : lowPassState.stages)
            s = { 0.0, 0.0 };
    }

    // One full-rate input sample; true (with the group's mean in average) on every K-th.
    bool accumulate (float x, T& average) noexcept
    {
        if (countdown == 1)
        {
            average = (runningSum + (T) x) * inverseK;
            runningSum = T (0);
            countdown = K;
            return true;
        }
        runningSum = runningSum + (T) x;
        --countdown;
        return false;
    }

    // The reduced-rate result for the group just completed: ramp[1 .. K-1] climb from the previous result towards it.
    void rampTo (float y) noexcept
    {
        const T delta = ((T) y - previousReduced) * inverseKMinus1;
        T v = previousReduced + delta;
        ramp[1] = v;
        for (int i = 2; i < K; ++i)
        {
            v = v + delta;
            ramp[i] = v;
        }
        previousReduced = (T) y;
    }

    // One full-rate output sample: the next ramp value through the low-pass.
    float step() noexcept
    {
        const double x = (double) ramp[0];
        const double y = lowPass.cascade.step (lowPassState, x);
        for (int i = 0; i + 1 < K; ++i)
            ramp[i] = ramp[i + 1];
        return (float) y;
    }

    T ramp[K] {};
    T previousReduced = T (0);
    int countdown = K;
    T runningSum = T (0);
    T inverseK = T (1) / T (K);
    T inverseKMinus1 = T (1) / T (K - 1);
    chebyshevFilter<4, 1> lowPass;
    channelState lowPassState; // its offset starts at +1e-8 and flips before each use
};
} // namespace tubeforge
