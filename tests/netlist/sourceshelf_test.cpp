// A source's impedance over the band as a network a stage it feeds can hold: a mixer's output coupled out through its
// capacitor (the Korvane Parlour 40's, its run's impedances from 20 Hz to 20 kHz as its output-impedance run gives
// them) is no shelf, and is taken as a resistor behind its coupling capacitor with the capacitance across the whole,
// close to the run through the band where the stack it drives takes its bass.
#include "circuits/spice/netlist/sourceshelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
// The Parlour 40's mixer at its default settings (ohms, resistance and reactance at the run's 13 frequencies).
const double mixerResistance[] = { 7785.12, 10218.7, 11086.3, 11370, 11456.4, 11470.1, 11431.2, 11284.7, 10838, 9630.56, 7123.22, 3912.42, 1622.72 };
const double mixerReactance[] = { -54623.9, -30108.5, -16869.3, -9573.45, -5574.43, -3480.04, -2568.77, -2513.93, -3215.96, -4542.45, -5746.5, -5530.26, -4032.11 };

impedance_result runOf (const double* resistance, const double* reactance)
{
    impedance_result run;
    run.frequency = 1000.0;
    run.value = 11300.0;
    for (int k = 0; k < impedanceFrequencyCount; ++k)
        run.resistance[k] = resistance[k], run.reactance[k] = reactance[k];
    return run;
}

TEST (coupledSource, theParlour40sMixerIsTakenAsAResistorBehindItsCouplingCapacitor)
{
    static_assert (impedanceFrequencyCount == 13, "the run's frequencies as measured");
    const auto run = runOf (mixerResistance, mixerReactance);
    EXPECT_FALSE (fitSourceShelf (run).isValid());
    const auto source = fitCoupledSource (run);
    ASSERT_TRUE (source.isValid());
    // The capacitor that the reactance low in the band gives (about 144 nF), the resistance in the band.
    EXPECT_NEAR (source.coupling, 144e-9, 5e-9);
    EXPECT_NEAR (source.series, 11.8e3, 0.3e3);
    for (int k = 0; k < impedanceFrequencyCount; ++k)
    {
        const double hz = run.frequency * impedanceFrequencyShare (k);
        const std::complex<double> measured (mixerResistance[k], mixerReactance[k]);
        const double off = std::abs (source.impedanceAt (hz) - measured) / std::abs (measured);
        // Within 10 % everywhere; within 3.5 % from 100 Hz up, where the resistor alone is 64 % off at 110 Hz.
        EXPECT_LE (off, hz > 100.0 ? 0.035 : 0.1) << hz << " Hz";
    }
}
} // namespace
} // namespace tubeforge
