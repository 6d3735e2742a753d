#include "circuits/spice/netlist/sourceshelf.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tubeforge
{
bool source_shelf::isValid() const
{
    bool any = false;
    for (const auto& s : sections)
    {
        if (s.shunt < 0.0 || s.capacitance < 0.0 || (s.shunt > 0.0) != (s.capacitance > 0.0))
            return false;
        any = any || s.shunt > 0.0;
    }
    double sum = series + across + coupling;
    for (const auto& s : sections)
        sum += s.shunt + s.capacitance;
    return (any || coupling > 0.0) && series > 0.0 && across >= 0.0 && coupling >= 0.0 && std::isfinite (sum);
}

std::complex<double> source_shelf::impedanceAt (double hz) const
{
    const std::complex<double> s (0.0, 2.0 * 3.141592653589793 * hz);
    std::complex<double> z = series;
    for (const auto& k : sections)
        if (k.shunt > 0.0)
            z += k.shunt / (1.0 + s * k.shunt * k.capacitance);
    if (coupling > 0.0)
        z += 1.0 / (s * coupling);
    return z / (1.0 + s * across * z);
}

namespace
{
// The shelf (series, shunt, capacitance) through the complex impedance z at w and the resistance at the lowest
// frequency zLow at wLow: Z = Z0 - a + a / (1 + j w tau), so at w, Z0 - Z = a (x^2 + j x) / (1 + x^2) with x = w tau,
// whose real and imaginary parts give x and a. Z0 is the real part at the lowest frequency less the little the shelf
// still falls there (found again from the shelf, which converges in a few rounds). False where no shelf fits.
bool shelfThrough (std::complex<double> z, double w, std::complex<double> zLow, double wLow, source_shelf& shelf)
{
    double z0 = zLow.real(), a = 0.0, tau = 0.0;
    for (int round = 0; round < 4; ++round)
    {
        const std::complex<double> d = z0 - z;
        if (! (d.real() > 0.0) || ! (d.imag() > 0.0))
            return false;
        const double x = d.real() / d.imag();
        a = d.imag() * (1.0 + x * x) / x;
        tau = x / w;
        const double xLow = wLow * tau;
        z0 = zLow.real() + a * xLow * xLow / (1.0 + xLow * xLow);
    }
    shelf.series = z0 - a;
    shelf.sections[0].shunt = a;
    shelf.sections[0].capacitance = a > 0.0 ? tau / a : 0.0;
    return shelf.series > 0.0 && shelf.sections[0].shunt > 0.0 && shelf.sections[0].capacitance > 0.0;
}

constexpr double pi = 3.141592653589793;
double omegaAt (const impedance_result& run, int k) { return 2.0 * pi * run.frequency * impedanceFrequencyShare (k); }
std::complex<double> measuredAt (const impedance_result& run, int k) { return { run.resistance[k], run.reactance[k] }; }
// Whether every impedance of the run is a usable number (a resistance above 0).
bool usable (const impedance_result& run)
{
    for (int k = 0; k < impedanceFrequencyCount; ++k)
        if (! (run.resistance[k] > 0.0) || ! std::isfinite (run.reactance[k]))
            return false;
    return true;
}
// Whether the network is valid and every impedance of the run lies on it within the share given.
bool liesOn (const source_shelf& shelf, const impedance_result& run, double tolerance)
{
    if (! shelf.isValid())
        return false;
    for (int k = 0; k < impedanceFrequencyCount; ++k)
        if (std::abs (shelf.impedanceAt (run.frequency * impedanceFrequencyShare (k)) - measuredAt (run, k)) > tolerance * std::abs (measuredAt (run, k)))
            return false;
    return true;
}
} // namespace

source_shelf fitSourceShelf (const impedance_result& run, double tolerance)
{
    // The shelf through the middle of the band and its lowest frequency, and the capacitance across it (the plate's
    // own and what its neighbours bring) from the upper band: each found with the other taken out of the
    // impedances, in turns.
    const int middle = 7, lowest = 0, upper = 10;
    auto omega = [&run] (int k) { return omegaAt (run, k); };
    auto measured = [&run] (int k) { return measuredAt (run, k); };
    if (! usable (run))
        return {};
    if (! (std::abs (measured (lowest) - measured (middle)) > 0.01 * std::abs (measured (middle))))
        return {};
    const std::complex<double> j (0.0, 1.0);
    source_shelf shelf;
    for (int round = 0; round < 6; ++round)
    {
        auto without = [&] (int k) { return 1.0 / (1.0 / measured (k) - j * omega (k) * shelf.across); };
        if (! shelfThrough (without (middle), omega (middle), without (lowest), omega (lowest), shelf))
            return {};
        const auto& section = shelf.sections[0];
        const auto bare = shelf.series + section.shunt / (1.0 + j * omega (upper) * section.shunt * section.capacitance);
        shelf.across = std::max (0.0, (1.0 / measured (upper) - 1.0 / bare).imag() / omega (upper));
    }
    return liesOn (shelf, run, tolerance) ? shelf : source_shelf {};
}

source_shelf fitCoupledSource (const impedance_result& run)
{
    // A plate coupled out through a capacitor inside its own feedback (a mixer whose coupled output feeds its grid
    // back) loses some of its resistance low in the band as the loop's gain falls: 11.4 kohm at 1 kHz, 7.8 kohm at
    // 20 Hz in the Korvane Parlour 40's mixer, where the capacitor's reactance is 55 kohm. The form takes that within
    // 10 %, where the one resistor at 1 kHz leaves the reactance out (64 % off at 110 Hz).
    constexpr double coupledTolerance = 0.1;
    // The capacitor from the lowest frequency's reactance, the resistance (or the shelf) from what is left, and the
    // capacitance across from the upper band: each with the others taken out, in turns.
    const int middle = 7, lowest = 0, upper = 10;
    auto omega = [&run] (int k) { return omegaAt (run, k); };
    auto measured = [&run] (int k) { return measuredAt (run, k); };
    if (! usable (run))
        return {};
    const std::complex<double> j (0.0, 1.0);
    for (const bool withShelf : { false, true })
    {
        source_shelf shelf;
        bool failed = false;
        for (int round = 0; round < 8 && ! failed; ++round)
        {
            // The impedance without the capacitance across, and without the coupling capacitor.
            auto without = [&] (int k) { return 1.0 / (1.0 / measured (k) - j * omega (k) * shelf.across); };
            auto resistive = [&] (int k) { return without (k) - (shelf.coupling > 0.0 ? 1.0 / (j * omega (k) * shelf.coupling) : 0.0); };
            // What the resistive part leaves of the lowest frequency's reactance is the coupling capacitor's.
            double shelfReactance = 0.0;
            for (const auto& section : shelf.sections)
                if (section.shunt > 0.0)
                    shelfReactance += (section.shunt / (1.0 + j * omega (lowest) * section.shunt * section.capacitance)).imag();
            const double rest = without (lowest).imag() - shelfReactance;
            if (! (rest < 0.0))
            {
                failed = true;
                break;
            }
            shelf.coupling = -1.0 / (omega (lowest) * rest);
            if (withShelf)
            {
                source_shelf plain;
                if (! shelfThrough (resistive (middle), omega (middle), resistive (lowest), omega (lowest), plain))
                {
                    failed = true;
                    break;
                }
                shelf.series = plain.series;
                shelf.sections = plain.sections;
            }
            else
                shelf.series = resistive (middle).real();
            shelf.across = 0.0;
            const double w = omega (upper);
            std::complex<double> bare = shelf.series + 1.0 / (j * w * shelf.coupling);
            for (const auto& section : shelf.sections)
                if (section.shunt > 0.0)
                    bare += section.shunt / (1.0 + j * w * section.shunt * section.capacitance);
            shelf.across = std::max (0.0, (1.0 / measured (upper) - 1.0 / bare).imag() / w);
        }
        if (! failed && liesOn (shelf, run, coupledTolerance))
            return shelf;
    }
    return {};
}
} // namespace tubeforge
