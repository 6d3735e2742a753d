#pragma once
// A tone's harmonics read at a network node inside an amplifier, where the signal rides on the node's DC: a tube's
// plate sits at a few hundred volts, and in the deck's transient it is still settling as the tone plays (the coupling
// capacitors charging, the bias shifting under the signal), a drift of up to a tenth of the swing across the read
// window. Taking out the window's mean leaves that drift as a ramp whose spectrum falls only as 1 / k and lands on
// every harmonic (a -45 dBc H2 misread by several dB beside a 0.6 V drift on a 10 V swing); through a 4-term
// Blackman-Harris window over whole periods the DC reads nothing at the harmonics and the drift's spectrum falls
// away within a few bins, while each harmonic keeps its amplitude and its phase at the window's start.
#include "tests/engine/outputcomparison.h"

#include <complex>
#include <vector>

namespace tubeforge::test::outputdeck
{
// The amplitude of the k-th harmonic of hz over the last `over` samples, through the window.
inline std::complex<double> nodeBin (const std::vector<double>& y, double hz, int k, int over = window)
{
    const size_t start = y.size() - (size_t) over;
    std::complex<double> sum;
    double gain = 0.0;
    for (int i = 0; i < over; ++i)
    {
        const double t = 2.0 * pi * i / over;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        gain += w;
        sum += w * y[start + (size_t) i] * std::polar (1.0, -2.0 * pi * k * hz * i / rate);
    }
    return 2.0 * sum / gain;
}

// A tone's level, H2 and H3 at a node.
inline tone nodeToneOf (const std::vector<double>& y, double hz) { return toneOf (y, hz, nodeBin); }

// The error-to-signal of the tone's harmonics at a node (as toneErrorToSignal at the output).
inline double nodeErrorToSignal (const std::vector<double>& module, const std::vector<double>& deck, double hz, double& delay)
{
    return toneErrorToSignal (module, deck, hz, delay, nodeBin);
}
} // namespace tubeforge::test::outputdeck
