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

// Two sections through every frequency of the run: the six values (series, each section's resistance and time
// constant, the capacitance across) as logarithms, by damped Gauss-Newton steps on the relative complex error from a
// few starting corners; the best fit found.
source_shelf twoSectionsThrough (const impedance_result& run)
{
    constexpr int n = 6, m = 2 * impedanceFrequencyCount;
    auto shelfOf = [] (const std::array<double, n>& p) {
        source_shelf shelf;
        shelf.series = std::exp (p[0]);
        for (int k = 0; k < 2; ++k)
        {
            shelf.sections[(size_t) k].shunt = std::exp (p[(size_t) (1 + 2 * k)]);
            shelf.sections[(size_t) k].capacitance = std::exp (p[(size_t) (2 + 2 * k)]) / shelf.sections[(size_t) k].shunt;
        }
        shelf.across = std::exp (p[5]);
        return shelf;
    };
    auto residuals = [&] (const std::array<double, n>& p, std::array<double, m>& r) {
        const auto shelf = shelfOf (p);
        double sum = 0.0;
        for (int k = 0; k < impedanceFrequencyCount; ++k)
        {
            const auto measured = measuredAt (run, k);
            const auto e = (shelf.impedanceAt (run.frequency * impedanceFrequencyShare (k)) - measured) / std::abs (measured);
            r[(size_t) (2 * k)] = e.real();
            r[(size_t) (2 * k + 1)] = e.imag();
            sum += std::norm (e);
        }
        return std::isfinite (sum) ? sum : 1e300;
    };
    const double low = run.resistance[0], high = std::abs (std::complex<double> (run.resistance[impedanceFrequencyCount - 1],
                                                                                  run.reactance[impedanceFrequencyCount - 1]));
    if (! (low > high && high > 0.0))
        return {};
    source_shelf best;
    double bestCost = 1e300;
    for (const double lowCorner : { 30.0, 100.0, 300.0 })
        for (const double highCorner : { 1000.0, 3000.0, 10000.0 })
        {
            std::array<double, n> p { std::log (0.9 * high), std::log (0.5 * (low - 0.9 * high)), std::log (1.0 / (2.0 * pi * lowCorner)),
                                      std::log (0.5 * (low - 0.9 * high)), std::log (1.0 / (2.0 * pi * highCorner)), std::log (1e-12) };
            std::array<double, m> r {};
            double cost = residuals (p, r), damping = 1e-3;
            for (int step = 0; step < 200 && cost > 1e-12; ++step)
            {
                std::array<std::array<double, m>, n> jacobian {};
                for (int i = 0; i < n; ++i)
                {
                    auto q = p;
                    q[(size_t) i] += 1e-6;
                    std::array<double, m> rq {};
                    residuals (q, rq);
                    for (int k = 0; k < m; ++k)
                        jacobian[(size_t) i][(size_t) k] = (rq[(size_t) k] - r[(size_t) k]) / 1e-6;
                }
                bool improved = false;
                for (int attempt = 0; attempt < 12 && ! improved; ++attempt, damping *= 10.0)
                {
                    // (J^T J + damping diag) dp = -J^T r, solved by elimination.
                    double a[n][n + 1] {};
                    for (int i = 0; i < n; ++i)
                    {
                        for (int j = 0; j < n; ++j)
                            for (int k = 0; k < m; ++k)
                                a[i][j] += jacobian[(size_t) i][(size_t) k] * jacobian[(size_t) j][(size_t) k];
                        a[i][i] *= 1.0 + damping;
                        a[i][i] += 1e-12;
                        for (int k = 0; k < m; ++k)
                            a[i][n] -= jacobian[(size_t) i][(size_t) k] * r[(size_t) k];
                    }
                    for (int c = 0; c < n; ++c)
                    {
                        int pivot = c;
                        for (int i = c + 1; i < n; ++i)
                            if (std::abs (a[i][c]) > std::abs (a[pivot][c]))
                                pivot = i;
                        for (int j = 0; j <= n; ++j)
                            std::swap (a[c][j], a[pivot][j]);
                        if (a[c][c] == 0.0)
                            break;
                        for (int i = 0; i < n; ++i)
                            if (i != c)
                            {
                                const double f = a[i][c] / a[c][c];
                                for (int j = c; j <= n; ++j)
                                    a[i][j] -= f * a[c][j];
                            }
                    }
                    auto q = p;
                    for (int i = 0; i < n; ++i)
                        q[(size_t) i] += a[i][i] == 0.0 ? 0.0 : a[i][n] / a[i][i];
                    std::array<double, m> rq {};
                    const double qc = residuals (q, rq);
                    if (qc < cost)
                        p = q, r = rq, cost = qc, improved = true, damping = std::max (1e-9, damping / 100.0);
                }
                if (! improved)
                    break;
            }
            if (cost < bestCost)
                bestCost = cost, best = shelfOf (p);
        }
    return best;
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

source_shelf fitTwoSourceShelves (const impedance_result& run, double tolerance)
{
    const auto one = fitSourceShelf (run, tolerance);
    if (one.isValid())
        return one;
    if (! usable (run))
        return {};
    const auto two = twoSectionsThrough (run);
    return liesOn (two, run, tolerance) ? two : source_shelf {};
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
