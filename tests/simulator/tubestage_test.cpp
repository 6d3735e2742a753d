// The standard tube stage 01: its transconductance measured from the DC transfer derivatives, and its pole-zero
// deck checked against ngspice's own AC analysis.

#include "circuits/spice/simulator/simulator.h"
#include "tests/simulator/deckfixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
double derivative (const named_value_list& list, const char* name)
{
    for (auto& v : list)
        if (v.name.equalsIgnoreCase (name))
            return v.value;
    ADD_FAILURE() << "no derivative " << name;
    return NAN;
}

// The rational function of a root list, conjugates added, without its constant factor.
std::complex<double> rational (const pz_result& pz, std::complex<double> s)
{
    std::complex<double> h (1.0, 0.0);
    auto apply = [&] (const spice_root_list& roots, bool numerator)
    {
        for (auto r : roots)
        {
            auto f = s - r;
            if (r.imag() != 0.0)
                f *= s - std::conj (r);
            h = numerator ? h * f : h / f;
        }
    };
    apply (pz.zeros, true);
    apply (pz.poles, false);
    return h;
}
} // namespace

TEST (TubeStage01, TransconductanceFromTheDcTransferDerivatives)
{
    dc_transfer_result dc;
    dc.mode = 2;
    dc.center = 0.0;
    dc.low = -250.0;
    dc.maxPoints = 256;
    ASSERT_EQ (0, spiceRunDcTransfer (test::deckFixture ("tubestage01_dc.cir"), &dc)) << spiceLastError().message;
    const double gm = -std::abs (derivative (dc.derivatives, "dIR4")
                                 / (derivative (dc.derivatives, "dVdcinput") - derivative (dc.derivatives, "dVcathode")));
    // The value the pole-zero fixture carries.
    EXPECT_NEAR (-0.00056325, gm, 0.00056325 * 1e-3);
    EXPECT_NEAR (1.0, derivative (dc.derivatives, "dVdcinput"), 1e-9);
    // The curve starts in cut-off, at the supply, and falls as the grid rises.
    ASSERT_GE (dc.sweep.size(), 10u);
    EXPECT_NEAR (300.0, dc.outA.front(), 0.5);
    EXPECT_LT (*std::min_element (dc.outA.begin(), dc.outA.end()), 100.0);
    // Past saturation the triode model has a second solution with the plate below the cathode: the walk never
    // records it.
    for (double y : dc.outA)
        EXPECT_GT (y, 0.0);
    EXPECT_LT (dc.sweep.size(), 60u);
}

TEST (TubeStage01, TwoPolesAndTwoZerosThatRebuildNgspiceAc)
{
    const auto deck = test::deckFixture ("tubestage01_pz.cir");
    pz_result pz;
    ASSERT_EQ (0, spiceTransferPoleZero (deck, "InA", "0", "OutA", "0", pz)) << spiceLastError().message;
    ASSERT_EQ (2u, pz.poles.size());
    ASSERT_EQ (2u, pz.zeros.size());
    for (auto p : pz.poles)
        EXPECT_LT (p.real(), 0.0);

    std::vector<double> frequencies;
    for (double f = 20.0; f <= 20000.0 * 1.0001; f *= std::pow (10.0, 0.1))
        frequencies.push_back (f);
    std::vector<std::complex<double>> gains;
    ASSERT_EQ (0, spiceAcGains (deck, frequencies, "InA", "OutA", gains)) << spiceLastError().message;
    ASSERT_EQ (frequencies.size(), gains.size());

    // The constant factor from one frequency (200 Hz); every other frequency must then agree.
    const size_t reference = 10;
    const auto k = gains[reference] / rational (pz, { 0.0, 2 * juce::MathConstants<double>::pi * frequencies[reference] });
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto rebuilt = k * rational (pz, { 0.0, 2 * juce::MathConstants<double>::pi * frequencies[i] });
        EXPECT_NEAR (1.0, std::abs (rebuilt) / std::abs (gains[i]), 0.01) << frequencies[i] << " Hz";
    }

    // The pole-zero run entry fills the InA paths the stage has and nothing else.
    ac_reference_set ac;
    ac.selectPaths ({});
    pz_result_set set;
    set.selectPaths ({});
    ASSERT_EQ (0, spiceRunPoleZero (deck, "InA", &ac, &set)) << spiceLastError().message;
    EXPECT_EQ ((std::vector<double> { 20, 40, 250, 500, 750 }), ac.frequencies);
    EXPECT_EQ (5u, ac.paths[pathInA_OutA].gains.size());
    EXPECT_EQ (5u, ac.paths[pathInA_DcIn].gains.size());
    EXPECT_TRUE (ac.paths[pathInA_OutB].gains.empty());
    EXPECT_TRUE (ac.paths[pathInB_OutA].gains.empty());
    EXPECT_EQ (pz.poles, set.paths[pathInA_OutA].result.poles);
    EXPECT_EQ (pz.zeros, set.paths[pathInA_OutA].result.zeros);
    EXPECT_FALSE (set.paths[pathInA_DcIn].result.poles.empty());
    EXPECT_FALSE (set.paths[pathInA_OutB].result.holdsRoots());
    EXPECT_FALSE (set.paths[pathInB_OutA].result.holdsRoots());
    EXPECT_FALSE (set.paths[pathOutA_OutC].result.holdsRoots());
}
} // namespace tubeforge
