#pragma once
// The shared pieces of a path filter's fit to its circuit's response (responsefit.cpp, topofbandfit.cpp): the band a
// fit follows, the log response of a set of roots, the residuals and the damped least-squares fit of the roots, and
// work run beside for a fit whose result may be wanted later.

#include "circuits/spice/tables/polefilter.h"
#include "framework/besidework.h"

#include <atomic>
#include <complex>
#include <vector>

namespace tubeforge::responsefit
{
// ln of the product of (z - zeros) / (z - poles) at z = e^(j theta), or of (jw - zeros) / (jw - poles) in the
// s-plane: ln |H| and the phase, the phase only modulo 2 pi.
complexd logResponse (const std::vector<complexd>& poles, const std::vector<complexd>& zeros, complexd at);

// The band of a fit: its points on the unit circle and the analog response there (ln H), with the weight of each
// point's magnitude and phase. Magnitude counts alike over the band; the phase (in radians against nepers) counts
// 0.3 up to 10.5 kHz, where 5 degrees then weigh about as much as 0.25 dB, and a tenth of that above, where only
// the ear's tolerance for phase and the roll-off's for magnitude are left.
struct fitBand
{
    std::vector<complexd> points, targets;
    std::vector<double> magnitudeWeight, phaseWeight;
    double innerLimit = 0.0;  // the angle on the unit circle of 10.5 kHz

    size_t size() const { return points.size(); }
};

// The weighted differences of the digital response from the analog over the band: the magnitudes' (ln) with their
// weighted mean taken off (the gain is fitted later), then the phases' unwrapped along the band with the nearest
// multiple of pi to their weighted mean taken off (the gain's sign is chosen later).
std::vector<double> responseResiduals (const std::vector<complexd>& digitalPoles, const std::vector<complexd>& digitalZeros,
                                       const fitBand& band, std::vector<complexd>& raw);

double sumOfSquares (const std::vector<double>& r);

// A fit made ahead of knowing whether it is wanted, given up once it is known not to be: thrown out of its steps.
struct fitAbandoned
{
};

// Whether a fit running beside is still wanted: its caller sets `notWanted` once the fit's result cannot be taken.
struct fitWanted
{
    std::atomic<bool> notWanted { false };

    void check() const
    {
        if (notWanted.load (std::memory_order_relaxed))
            throw fitAbandoned();
    }
};

// Fits the digital roots to the band from where they are (see followAnalogResponse); the weighted residuals' sum
// of squares after the fit, or the start's when nothing better was found (the roots are then as given). `lead` is
// the phase lead of the result at 1.5 kHz, in samples of delay it lacks. A fit made beside that its caller gives up
// (`wanted`) ends with fitAbandoned at its next step.
double fitRoots (const fitBand& band, std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs,
                 double& lead, bool freeTop = false, const fitWanted* wanted = nullptr);

// Runs `work` beside, for a fit whose result may be wanted later; not joinable when no thread was idle to take it
// (the caller then does the work itself where it needs it), and an exception ends only the work.
template <typename Work>
besideWork runBeside (Work work)
{
    besideWork beside;
    beside.start ([work]() mutable {
        try
        {
            work();
        }
        catch (...)
        {
        }
    });
    return beside;
}

// Where a path's cascade misses its circuit's phase or delay (roots at the top of the band, whose timing the
// magnitude fit cannot keep), the roots are fitted again in magnitude and phase both towards the smallest worst
// figure: from where they are, and with one more section offered (a first-order all-pass of a quarter of a sample,
// or a second-order all-pass at 21 kHz, which leave the band's magnitude as it is and give the fit the band above
// 20 kHz to shape the phase with; a gentle rise at 22 kHz for paths that run late helped no class at its defaults or
// with its pots at 0.1 or 0.9, and is not offered). The closest result is taken where it
// is closer on the whole and neither its magnitude nor its phase strays further than the cascade's did (or than half
// the bounds); otherwise the cascade stays as it was.
void followPhaseAtTopOfBand (const fitBand& band, const std::vector<complexd>& analogPoles,
                             const std::vector<complexd>& analogZeros, std::vector<complexd>& digitalPoles,
                             std::vector<complexd>& digitalZeros, double fs);
} // namespace tubeforge::responsefit
