#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
double valueOf (const named_value_list& list, const juce::String& name)
{
    for (auto& v : list)
        if (v.name.equalsIgnoreCase (name))
            return v.value;
    ADD_FAILURE() << "no value " << name;
    return NAN;
}

juce::StringArray lines (std::initializer_list<const char*> l)
{
    juce::StringArray a;
    for (auto* s : l)
        a.add (s);
    return a;
}
} // namespace

TEST (SimulatorOperatingPoint, NodeVoltagesAndUnsignedResistorCurrents)
{
    named_value_list op;
    ASSERT_EQ (0, spiceRunOperatingPoint (lines ({ "divider", "V1 in 0 10", "R1 in mid 1k", "R2 mid 0 3k", ".op" }), &op))
        << spiceLastError().message;
    EXPECT_NEAR (7.5, valueOf (op, "Vmid"), 1e-9);
    EXPECT_NEAR (10.0, valueOf (op, "Vin"), 1e-9);
    EXPECT_NEAR (2.5e-3, valueOf (op, "Ir1"), 1e-12);
    EXPECT_NEAR (2.5e-3, valueOf (op, "Ir2"), 1e-12);
    for (auto& v : op)
        EXPECT_FALSE (v.name.containsChar ('#')) << v.name;
}

TEST (SimulatorPoleZero, SeriesRlcBandPassMatchesTheAnalyticPoles)
{
    // H = sRC / (s^2 LC + sRC + 1): zero at 0, poles -R/2L +- j sqrt(1/LC - (R/2L)^2).
    const double R = 100, L = 10e-3, C = 1e-6;
    pz_result pz;
    ASSERT_EQ (0, spiceTransferPoleZero (lines ({ "rlc", "V1 in 0 0 AC 1", "L1 in a 10m", "C1 a out 1u", "R1 out 0 100" }),
                                         "in", "0", "out", "0", pz))
        << spiceLastError().message;
    ASSERT_EQ (1u, pz.poles.size());
    const double re = -R / (2 * L), im = std::sqrt (1 / (L * C) - re * re);
    EXPECT_NEAR (re, pz.poles[0].real(), 1e-6 * std::abs (re));
    EXPECT_NEAR (im, pz.poles[0].imag(), 1e-6 * im);
    ASSERT_EQ (1u, pz.zeros.size());
    EXPECT_NEAR (0.0, std::abs (pz.zeros[0]), 1e-6);
}
} // namespace tubeforge
