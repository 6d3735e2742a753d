#pragma once
// slewlimiter<T>: limits how fast a stage's output may change, as an op-amp or a starved stage does. Each sample
// moves the output towards the input by at most rate / fs through an arctangent (small differences pass almost
// unchanged), then runs a 10 Hz first-order high-pass and a 20 kHz low-pass, per channel.

#include "circuits/digital/genfilter.h"

#include <cmath>

namespace tubeforge
{
template <typename T>
class slewlimiter
{
public:
    static constexpr double disabledRate = 1e12;

    // Disabled, set up for 44100 Hz.
    slewlimiter() { setup (44100.0, 0.0); }

    // A rate of 0 or below disables the limit (1e12 V/s); a sample rate of 0 or below is taken as 44100. Clears the
    // state and both filters' histories.
    void setup (double rate, double slew)
    {
        if (slew > 0.0)
        {
            slewRate = slew;
            enabled = true;
        }
        else
        {
            slewRate = disabledRate;
            enabled = false;
            slew = disabledRate;
        }
        if (rate <= 0.0)
            rate = 44100.0;
        const T step = static_cast<T> (slew / rate);
        scale = static_cast<T> (static_cast<double> (step) / 1.5707963267948966);
        inverseScale = T (1) / scale;
        state[0] = state[1] = T (0);
        sampleRate = rate;
        couplingFilter.setup (rate, "hp", 10.0, 0.0, 0.5, 0.0);
        couplingFilter.reset();
        lowPass.setup (rate, "lp", 20000.0, 0.0, 0.7, 0.0);
        lowPass.reset();
    }

    // One sample of channel c (0 or 1): the slew step, the coupling high-pass's first-order section and the
    // low-pass's biquad. A state that is no longer finite starts again from 0.
    T process (T x, int c) noexcept
    {
        const T s = state[c];
        const T d = x - s;
        T next = s + scale * static_cast<T> (std::atan (d * inverseScale));
        if (! std::isfinite (next))
            next = T (0);
        state[c] = next;

        const double* k = couplingFilter.coefficients;
        auto& hx = couplingFilter.inputHistory;
        auto& hy = couplingFilter.outputHistory;
        const double in = static_cast<double> (next);
        const double u = flushResult (k[genfilter<double>::cGain] * in + k[genfilter<double>::cZero] * hx[1][c]
                                      + k[genfilter<double>::cPole] * hy[1][c]);
        hx[1][c] = in;
        hy[1][c] = u;

        const double* b = lowPass.coefficients;
        auto& lx = lowPass.inputHistory;
        auto& ly = lowPass.outputHistory;
        const double v = flushResult (b[genfilter<double>::cB0] * u + b[genfilter<double>::cB1] * lx[1][c]
                                      + b[genfilter<double>::cB2] * lx[0][c] - b[genfilter<double>::cA1] * ly[1][c]
                                      - b[genfilter<double>::cA2] * ly[0][c]);
        lx[0][c] = lx[1][c];
        lx[1][c] = u;
        ly[0][c] = ly[1][c];
        ly[1][c] = v;
        return static_cast<T> (v);
    }

    double sampleRate = 44100.0;
    double slewRate = disabledRate;
    T inverseScale {};
    T scale {};
    genfilter<double> couplingFilter;
    genfilter<double> lowPass;
    T state[2] {};
    bool enabled = false;
};
} // namespace tubeforge
