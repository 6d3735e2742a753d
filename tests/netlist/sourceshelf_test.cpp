// A source's impedance over the band as the network a stage it feeds designs its paths with. A mixer's output coupled
// out through its capacitor (the Korvane Parlour 40's, its run's impedances from 20 Hz to 20 kHz as its
// output-impedance run gives them) is no shelf, and is taken as a resistor behind its coupling capacitor with the
// capacitance across the whole, close to the run through the band where the stack it drives takes its bass. A gain
// pot with a capacitor across part of it behind a series network with one of its own falls in two steps (the Ashgrove
// Dual's gain network: 250 kohm at 20 Hz, 35 kohm at 20 kHz); one shelf misses it, two in series follow it, and a
// source that one shelf holds is handed the same shelf whether two are allowed or not.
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

impedance_result measuredRunOf (const double* resistance, const double* reactance)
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
    const auto run = measuredRunOf (mixerResistance, mixerReactance);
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

// The run an output-impedance analysis gives for a network.
impedance_result runOf (const source_shelf& network)
{
    impedance_result run;
    run.frequency = 1000.0;
    for (int k = 0; k < impedanceFrequencyCount; ++k)
    {
        const auto z = network.impedanceAt (run.frequency * impedanceFrequencyShare (k));
        run.resistance[k] = z.real();
        run.reactance[k] = z.imag();
    }
    run.value = std::abs (network.impedanceAt (run.frequency));
    return run;
}

source_shelf twoSteps()
{
    source_shelf n;
    n.series = 35000.0;
    n.sections[0] = { 120000.0, 1.0 / (2.0 * 3.141592653589793 * 60.0 * 120000.0) };
    n.sections[1] = { 95000.0, 1.0 / (2.0 * 3.141592653589793 * 2500.0 * 95000.0) };
    n.across = 5e-12;
    return n;
}

double worstShare (const source_shelf& fitted, const source_shelf& network)
{
    double worst = 0.0;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.05)
        worst = std::max (worst, std::abs (fitted.impedanceAt (hz) - network.impedanceAt (hz)) / std::abs (network.impedanceAt (hz)));
    return worst;
}
} // namespace

TEST (sourceShelf, aSourceFallingInTwoStepsIsHandedTwoShelvesThatFollowItOverTheBand)
{
    const auto network = twoSteps();
    const auto run = runOf (network);
    EXPECT_FALSE (fitSourceShelf (run).isValid()) << "one shelf holds the two steps";
    const auto fitted = fitTwoSourceShelves (run);
    ASSERT_TRUE (fitted.isValid());
    const double worst = worstShare (fitted, network);
    std::printf ("two shelves: %.2f %% off at worst from 20 Hz to 20 kHz\n", 100.0 * worst);
    EXPECT_LE (worst, 0.025);
    // At the top of the band, where the next grid's Miller pole hears it, within 2.5 % too.
    EXPECT_NEAR (std::abs (fitted.impedanceAt (12700.0)), std::abs (network.impedanceAt (12700.0)), 0.025 * std::abs (network.impedanceAt (12700.0)));
}

TEST (sourceShelf, aSourceOneShelfHoldsIsHandedThatShelfWhetherTwoAreAllowedOrNot)
{
    auto network = twoSteps();
    network.sections[1] = {};
    const auto run = runOf (network);
    const auto one = fitSourceShelf (run), two = fitTwoSourceShelves (run);
    ASSERT_TRUE (one.isValid());
    EXPECT_EQ (one.series, two.series);
    EXPECT_EQ (one.sections[0].shunt, two.sections[0].shunt);
    EXPECT_EQ (one.sections[0].capacitance, two.sections[0].capacitance);
    EXPECT_EQ (two.sections[1].shunt, 0.0);
    EXPECT_EQ (one.across, two.across);
}
} // namespace tubeforge
