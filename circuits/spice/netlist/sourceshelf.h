#pragma once
// source_shelf: a stage's output impedance over the band as a network a circuit it feeds can hold in place of one
// resistor. A plate whose cathode resistor is part-bypassed drives its load through an impedance that rises below the
// bypass's corner (the unbypassed resistor's degeneration raises the plate's own resistance): a first-order shelf, a
// resistor in series with a resistor and capacitor in parallel; the capacitance at the plate lowers the impedance
// across the whole high in the band.

#include "circuits/spice/simulator/records.h"

#include <array>
#include <complex>

namespace tubeforge
{
struct source_shelf
{
    static constexpr int maxSections = 2;
    struct section
    {
        double shunt = 0.0;       // ohms
        double capacitance = 0.0; // farads across the shunt resistor
    };
    double series = 0.0;          // ohms: the impedance high in the band
    std::array<section, maxSections> sections {};  // in series with it (a section with no resistance is none)
    double across = 0.0;          // farads across the whole
    double coupling = 0.0;        // farads in series: a source behind a coupling capacitor (0: none)

    bool isValid() const;
    // The network's impedance at `hz`.
    std::complex<double> impedanceAt (double hz) const;
};

// How far (a share of the impedance) the shelf may lie from the run's impedance at any of its frequencies, unless the
// stage says otherwise (its component META_SHELFTOLERANCE).
constexpr double sourceShelfTolerance = 0.025;

// The shelf through the run's complex impedance in the middle of the band (near its own frequency) and its resistance
// at the lowest frequency, with the capacitance across it from the upper band, when the impedances at every frequency
// of the run lie on it (within the tolerance) and it rises by more than 1 % towards the bass; otherwise none (the
// impedance is flat over the band, or not a shelf: an output behind a coupling capacitor, a tone stack).
source_shelf fitSourceShelf (const impedance_result& run, double tolerance = sourceShelfTolerance);
// Where one section misses the run, two in series (each a resistor with a capacitor across it) fitted through every
// frequency of the run, kept when they follow it within the same tolerance: a network whose impedance falls in two
// steps (a gain pot with a capacitor across part of it behind a series network with one of its own). Where one
// holds, that one.
source_shelf fitTwoSourceShelves (const impedance_result& run, double tolerance = sourceShelfTolerance);
// A source behind a coupling capacitor (a plate coupled out, with what loads it there across it): a resistor in
// series with the capacitor, with or without one shelf, and a capacitor across the whole, when the impedances at
// every frequency of the run lie on it within 10 %; otherwise none.
source_shelf fitCoupledSource (const impedance_result& run);
} // namespace tubeforge
