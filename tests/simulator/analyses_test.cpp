/*
 * Runs short netlists, written as lists of text lines, through the simulator's analyses and
 * compares the answers with hand-derived values or with a second analysis of the same circuit. A
 * request and its answer often share one struct: the test sets the mode, range or frequency, makes
 * the call, checks for a return of 0 and then reads the result fields. Pole-zero answers carry no
 * gain, so those tests take one scale factor k from the AC gain at a single frequency and check
 * the other frequencies against it. Random circuits come from fixed seeds, so a failing trial can
 * be repeated.
 */
#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
// Names match without regard to case and the first match wins. A missing name records a failure
// without ending the test, and the NaN returned then fails any EXPECT_NEAR it reaches, since no
// comparison with NaN holds.
double valueOf (const named_value_list& list, const juce::String& name)
{
    for (auto& v : list)
        if (v.name.equalsIgnoreCase (name))
            return v.value;
    ADD_FAILURE() << "no value " << name;
    return NAN;
}

// The first string is the SPICE title line and is not read as an element, so a deck has to begin
// with a title or a comment such as "divider".
juce::StringArray lines (std::initializer_list<const char*> l)
{
    juce::StringArray a;
    for (auto* s : l)
        a.add (s);
    return a;
}

// The response at hz of the zeros over the poles (a complex root stands for its conjugate pair), without the gain.
std::complex<double> poleZeroResponse (const pz_result& pz, double hz)
{
    // Roots are in radians per second, so the frequency in hertz is turned into s = j 2 pi f
    // before any factor is formed.
    const std::complex<double> s (0.0, 2 * juce::MathConstants<double>::pi * hz);
    std::complex<double> h (1.0, 0.0);
    // The test for a complex root is exact: any imaginary part other than 0.0, however small,
    // makes the root count twice. With one zero at 0 and no poles the result is s itself; with no
    // roots at all it is 1.
    for (auto z : pz.zeros)
        h *= z.imag() != 0.0 ? (s - z) * (s - std::conj (z)) : s - z;
    for (auto p : pz.poles)
        h /= p.imag() != 0.0 ? (s - p) * (s - std::conj (p)) : s - p;
    return h;
}
} // namespace

TEST (SimulatorOperatingPoint, NodeVoltagesAndUnsignedResistorCurrents)
{
    named_value_list op;
    ASSERT_EQ (0, spiceRunOperatingPoint (lines ({ "divider", "V1 in 0 10", "R1 in mid 1k", "R2 mid 0 3k", ".op" }), &op))
        << spiceLastError().message;
    // The divider gives 10 V * 3k / (1k + 3k) = 7.5 V, and the same 10 V / 4k = 2.5 mA flows
    // through both resistors.
    EXPECT_NEAR (7.5, valueOf (op, "Vmid"), 1e-9);
    EXPECT_NEAR (10.0, valueOf (op, "Vin"), 1e-9);
    EXPECT_NEAR (2.5e-3, valueOf (op, "Ir1"), 1e-12);
    EXPECT_NEAR (2.5e-3, valueOf (op, "Ir2"), 1e-12);
    // ngspice marks its internal vectors with '#', as in v1#branch for a source current. None of
    // those may reach the caller's list.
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
    // The conjugate pair appears as one entry, the member with the positive imaginary part. Here R
    // / 2L = 5000 and 1 / LC = 1e8, so the pole is about -5000 + j 8660.
    ASSERT_EQ (1u, pz.poles.size());
    const double re = -R / (2 * L), im = std::sqrt (1 / (L * C) - re * re);
    EXPECT_NEAR (re, pz.poles[0].real(), 1e-6 * std::abs (re));
    EXPECT_NEAR (im, pz.poles[0].imag(), 1e-6 * im);
    ASSERT_EQ (1u, pz.zeros.size());
    // The expected value is 0, so the tolerance has to be absolute; the poles above use one
    // relative to their size.
    EXPECT_NEAR (0.0, std::abs (pz.zeros[0]), 1e-6);
}
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// Two opposed diodes hold OutA within about 0.7 V of ground behind 1k. The cathode node follows
// OutA closely, being 1 ohm away from it and 1 meg from ground. The range in the .dc line is not
// the one the tests see: the sweeps start at the low value of the request.
const juce::StringArray clipper { "* soft clip", "VDCINPUT dcinput 0 0", "R1 dcinput OutA 1k", "D1 OutA 0 dd",
                                  "D2 0 OutA dd", "R2 OutA cathode 1", "R3 cathode 0 1meg", ".model dd D(is=1e-14)",
                                  ".dc VDCINPUT 0 1 0.1" };
} // namespace

TEST (SimulatorDcTransfer, RangeSweepStepsAsTheModeSays)
{
    dc_transfer_result r;
    r.mode = 1;
    r.low = -4.5;
    r.high = 4.5;
    r.stepCount = 100;
    r.stepScale = 1.0;
    ASSERT_EQ (0, spiceRunDcTransfer (clipper, &r)) << spiceLastError().message;
    // At least three points are needed before the second and the next to last are indexed below.
    ASSERT_GE (r.sweep.size(), 3u);
    EXPECT_DOUBLE_EQ (-4.5, r.sweep[0]);
    // The first step is a tenth of the range, not a hundredth as stepCount = 100 might suggest: 9
    // V / 10 = 0.9, and -4.5 + 0.9 = -3.6.
    EXPECT_NEAR (-3.6, r.sweep[1], 1e-12);
    // The sweep ends with the first point at or past the upper limit, so the last point may
    // overshoot while the one before it is still below.
    EXPECT_GE (r.sweep.back(), 4.5);
    EXPECT_LT (r.sweep[r.sweep.size() - 2], 4.5);
    EXPECT_EQ (r.sweep.size(), r.outA.size());
    EXPECT_EQ (r.sweep.size(), r.dcInput.size());
    EXPECT_EQ (r.sweep.size(), r.cathode.size());
    // The deck has no OutB or dcoutput node. Such vectors stay empty and do not fail the run,
    // while those of existing nodes hold one value per sweep point.
    EXPECT_TRUE (r.outB.empty());
    EXPECT_TRUE (r.dcOutput.empty());
    // Mode 1 records V(OutA) - V(dcinput): at the ends the diodes clip, so the difference follows the input.
    EXPECT_NEAR (3.8, r.outA.front(), 0.4);
    // With +4.5 V in, a diode holds OutA near 0.7 V, and 0.7 - 4.5 = -3.8. The tolerance leaves
    // room for the exact diode drop and for a last point past 4.5 V.
    EXPECT_NEAR (-3.8, r.outA.back(), 0.4);

    dc_transfer_result fixed;
    fixed.mode = 6;
    fixed.low = -1;
    fixed.high = 10;
    fixed.stepCount = 100;
    fixed.fixedStep = true;
    ASSERT_EQ (0, spiceRunDcTransfer (clipper, &fixed)) << spiceLastError().message;
    // The range is 11 V: the first step is again a tenth of it, 1.1 V, and with fixedStep the
    // following ones are a hundredth, 11 / 100 = 0.11 V. This is why the loop below starts at the
    // third point.
    EXPECT_NEAR (1.1, fixed.sweep[1] - fixed.sweep[0], 1e-12);
    for (size_t i = 2; i < fixed.sweep.size(); ++i)
        EXPECT_NEAR (0.11, fixed.sweep[i] - fixed.sweep[i - 1], 1e-9);
}

TEST (SimulatorDcTransfer, UnknownModesAndMissingSourcesAreErrors)
{
    for (int mode : { 0, 7 })
    {
        dc_transfer_result r;
        r.mode = mode;
        // This entry is a marker: a refused mode has to return before it clears or refills the
        // result.
        r.derivatives.push_back ({ "kept", 1.0 });
        EXPECT_EQ (spiceErrorBadMode, spiceRunDcTransfer (clipper, &r));
        EXPECT_EQ (1u, r.derivatives.size());
    }
    dc_transfer_result r;
    r.mode = 6;
    r.low = 0;
    r.high = 1;
    r.fixedStep = true;
    // The deck does have a source, V1, but none called VDCINPUT, the source the other sweep decks
    // provide, so there is nothing to sweep.
    EXPECT_EQ (spiceErrorNotFound, spiceRunDcTransfer ({ "* no source", "V1 OutA 0 1", "R1 OutA 0 1k" }, &r));
}

TEST (SimulatorDcTransfer, SymmetricSweepWithDerivativesAndTheGridLink)
{
    // A linear stage: OutA = -10 * dcinput + 5; RGRIDSHORT links the two grids only for the sweep points.
    const juce::StringArray deck { "* linear", "VDCINPUT dcinput 0 0", "E1 OutA 0 dcinput 0 -10", "V5 five 0 5",
                                   "R9 OutA five 1meg", "RGRIDSHORT dcinput grid2 1k", "R8 grid2 0 1k" };
    dc_transfer_result r;
    r.mode = 4;
    r.center = 1.0;
    r.low = -20;
    ASSERT_EQ (0, spiceRunDcTransfer (deck, &r)) << spiceLastError().message;
    // In this mode low counts from the centre and is mirrored to the other side: 1 + (-20) = -19
    // is the start and 1 + 20 = 21 the limit. The sweep runs until a point lies strictly past 21,
    // so a point on the limit itself is not the last.
    EXPECT_DOUBLE_EQ (-19.0, r.sweep.front());
    EXPECT_GT (r.sweep.back(), 21.0);
    EXPECT_LE (r.sweep[r.sweep.size() - 2], 21.0);
    // E1 fixes OutA at -10 times the input whatever current R9 draws, so the 5 V node does not
    // shift the expected values.
    for (size_t i = 0; i < r.sweep.size(); ++i)
        EXPECT_NEAR (-10.0 * r.sweep[i], r.outA[i], 1e-6);
    double dOut = 0, dGrid2 = 0, dIgrid = 0;
    for (auto& d : r.derivatives)
    {
        if (d.name.equalsIgnoreCase ("dVOutA"))
            dOut = d.value;
        if (d.name.equalsIgnoreCase ("dVgrid2"))
            dGrid2 = d.value;
        if (d.name.equalsIgnoreCase ("dIrgridshort"))
            dIgrid = d.value;
        EXPECT_FALSE (d.name.containsChar ('#'));
    }
    EXPECT_NEAR (-10.0, dOut, 1e-6);
    // At 1e9 ohm the link carries nothing: the second grid stays put while the derivatives are taken.
    EXPECT_NEAR (0.0, dGrid2, 1e-5);
    // With the link at 1e9 ohm, 1 V at the input moves grid2 by 1k / 1e9 = 1e-6 V and drives 1e-9
    // A, both inside the limits. With the deck's own 1k in place they would be 0.5 V and 0.5 mA,
    // so a link left at its deck value fails here.
    EXPECT_NEAR (0.0, dIgrid, 1e-8);
}

TEST (SimulatorImpedance, AReactiveOutputIsLoadedToHalfItsVoltageByTheFoundResistance)
{
    // 10k behind 22 nF at 1 kHz: an output impedance with a large imaginary part.
    const juce::StringArray source { "* reactive source", "VA InA 0 0 AC 1", "R1 InA OutA 10k", "C1 OutA 0 22n" };
    auto deck = source;
    // The impedance analysis works through this resistor. At 100 meg it loads the source by less
    // than 1e-4, well under the tolerance at the end of the test.
    deck.add ("Rout_OUTZ 0 OutA 100meg");
    impedance_result z;
    z.frequency = 1000;
    ASSERT_EQ (0, spiceRunAcImpedance (deck, &z)) << spiceLastError().message;
    std::vector<std::complex<double>> open, loaded;
    ASSERT_EQ (0, spiceAcGains (deck, { 1000 }, "InA", "OutA", open));
    auto withLoad = source;
    // The load goes onto the deck without the probe. For a reactive source the load that halves
    // the voltage is not the size of the impedance: 22 nF is about 7.2k at 1 kHz, which with 10k
    // gives |Z| of about 5.9k, yet |R / (R + Z)| = 0.5 needs R of about 4.7k.
    withLoad.add ("Rload OutA 0 " + juce::String (z.value, 9));
    ASSERT_EQ (0, spiceAcGains (withLoad, { 1000 }, "InA", "OutA", loaded));
    EXPECT_NEAR (0.5, std::abs (loaded[0]) / std::abs (open[0]), 5e-4);
}

TEST (SimulatorImpedance, GivesTheComplexImpedanceOverTheBand)
{
    // A plate's impedance as a part-bypassed cathode makes it: 37k over the treble, 27k more below a corner of
    // 370 Hz (27k with 16 nF across it), 100 pF across the whole; the source seen through it.
    const juce::StringArray deck { "* shelved source", "VA InA 0 0 AC 1", "R1 InA N1 37k", "R2 N1 OutA 27k", "C2 N1 OutA 16n",
                                   "C3 InA OutA 100p", "Rout_OUTZ 0 OutA 100meg" };
    impedance_result z;
    z.frequency = 1000;
    ASSERT_EQ (0, spiceRunAcImpedance (deck, &z)) << spiceLastError().message;
    const double pi = juce::MathConstants<double>::pi;
    for (int k = 0; k < impedanceFrequencyCount; ++k)
    {
        // The frequencies scale with z.frequency: at 1000 Hz the shares run from 0.02 to 20, which
        // is 20 Hz to 20 kHz.
        const double hz = 1000.0 * impedanceFrequencyShare (k);
        const std::complex<double> s (0.0, 2.0 * pi * hz);
        // VA has no impedance of its own, so seen from OutA the 100 pF lies in parallel with the
        // whole resistor chain. That gives bare / (1 + s C bare).
        const auto bare = 37e3 + 27e3 / (1.0 + s * 27e3 * 16e-9);
        const auto expected = bare / (1.0 + s * 100e-12 * bare);
        // The size of the complex difference is taken, so an error in the resistance or in the
        // reactance alone is enough to fail.
        EXPECT_NEAR (0.0, std::abs (std::complex<double> (z.resistance[k], z.reactance[k]) - expected) / std::abs (expected), 1e-3)
            << hz << " Hz";
    }
    EXPECT_NEAR (20.0, 1000.0 * impedanceFrequencyShare (0), 1e-9);
    EXPECT_NEAR (20000.0, 1000.0 * impedanceFrequencyShare (impedanceFrequencyCount - 1), 1e-6);
}

TEST (SimulatorImpedance, FindsTheResistiveOutputImpedance)
{
    const juce::StringArray deck { "* 1k source", "VA InA 0 0 AC 1", "R1 InA OutA 1k", "R2 OutA 0 1meg",
                                   "Rout_OUTZ 0 OutA 100meg" };
    impedance_result z;
    z.frequency = 1000;
    ASSERT_EQ (0, spiceRunAcImpedance (deck, &z)) << spiceLastError().message;
    // 1k parallel to 1meg, as loaded by the probe's 100 Mohm.
    EXPECT_NEAR (999.0, z.value, 999.0 * 0.002);

    // The 7.0 shows whether the run writes the value. VA has no AC part here, so there is no
    // signal to measure, and the run still succeeds and reports 50000.
    impedance_result silent { 7.0, 1000 };
    ASSERT_EQ (0, spiceRunAcImpedance ({ "* no signal", "VA InA 0 0", "R1 InA OutA 1k", "Rout_OUTZ 0 OutA 100meg" },
                                       &silent));
    EXPECT_EQ (50000.0, silent.value);

    impedance_result untouched { 7.0, 1000 };
    // Without the Rout_OUTZ resistor the run succeeds but does nothing, so the caller's earlier
    // value remains.
    ASSERT_EQ (0, spiceRunAcImpedance ({ "* no probe", "VA InA 0 0 AC 1", "R1 InA OutA 1k" }, &untouched));
    EXPECT_EQ (7.0, untouched.value);
}

TEST (SimulatorNodes, NamesResolveIgnoringCaseAndThroughNodePairs)
{
    // The deck has an OutB but no OutA. Only the pair given below lets the OutA path resolve, to
    // the same node and hence the same gain of 1k / (1k + 1k) = 0.5.
    const juce::StringArray deck { "* pairs", "VA InA 0 0 AC 1", "R1 InA OutB 1k", "R2 OutB 0 1k" };
    ac_reference_set ac;
    ac.selectPaths ({});
    pz_result_set pz;
    pz.selectPaths ({});
    const spice_node_pairs pairs { { "OutA", "OutB" } };
    ASSERT_EQ (0, spiceRunPoleZero (deck, "ina", &ac, &pz, &pairs)) << spiceLastError().message;
    ASSERT_EQ (5u, ac.paths[pathInA_OutA].gains.size());
    EXPECT_NEAR (0.5, std::abs (ac.paths[pathInA_OutA].gains[0]), 1e-12);
    EXPECT_NEAR (0.5, std::abs (ac.paths[pathInA_OutB].gains[0]), 1e-12);

    ac_reference_set noPairs;
    noPairs.selectPaths ({});
    pz_result_set pz2;
    ASSERT_EQ (0, spiceRunPoleZero (deck, "InA", &noPairs, &pz2));
    // Without the pair the OutA path is skipped without an error, and its empty gains are the only
    // sign of it. The OutB path is not affected.
    EXPECT_TRUE (noPairs.paths[pathInA_OutA].gains.empty());
    EXPECT_EQ (5u, noPairs.paths[pathInA_OutB].gains.size());
}

TEST (SimulatorPoleZero, PathTableFollowsTheInputAndTheJobSwitches)
{
    // InB drives an RC low-pass into OutA; OutA drives another into OutC.
    const juce::StringArray deck { "* paths", "VB InB 0 0 AC 1", "R1 InB OutA 1k", "C1 OutA 0 1u", "R2 OutA OutC 10k",
                                   "C2 OutC 0 10n", "VA InA 0 0 AC 1", "R3 InA OutE 1k", "R4 OutE 0 1k" };
    ac_reference_set ac;
    ac.selectPaths ({});
    pz_result_set set;
    set.selectPaths ({});
    ASSERT_EQ (0, spiceRunPoleZero (deck, "InB", &ac, &set)) << spiceLastError().message;
    EXPECT_FALSE (set.paths[pathInB_OutA].result.poles.empty());
    // A run from InB leaves these entries without roots, the OutA to OutC entry 4 among them,
    // although both of its nodes exist in the deck.
    for (int p : { 0, 1, 4, 5, 6, 7, 8 })
        EXPECT_FALSE (set.paths[(size_t) p].result.holdsRoots()) << spicePathName (p);

    // An InA run: entry 4 (OutA to OutC) is one pole at 1 / (10k * 10n) once OutA is driven.
    pz_result_set inA;
    // The run gets new sets because roots already held in a set are not replaced, as the last part
    // of this test shows.
    inA.selectPaths ({});
    ac_reference_set acA;
    acA.selectPaths ({});
    ASSERT_EQ (0, spiceRunPoleZero (deck, "InA", &acA, &inA));
    ASSERT_EQ (1u, inA.paths[pathOutA_OutC].result.poles.size());
    EXPECT_NEAR (-1e4, inA.paths[pathOutA_OutC].result.poles[0].real(), 1e-6);

    // A result that already holds roots stays as it is.
    pz_result_set kept;
    kept.selectPaths ({});
    // The deck's own pole on this path is -1e4, so a value of -1 can only survive if the run
    // leaves the entry alone.
    kept.paths[pathOutA_OutC].result.poles = { { -1.0, 0.0 } };
    ac_reference_set acK;
    acK.selectPaths ({});
    ASSERT_EQ (0, spiceRunPoleZero (deck, "InA", &acK, &kept));
    EXPECT_EQ ((spice_root_list { { -1.0, 0.0 } }), kept.paths[pathOutA_OutC].result.poles);
}

TEST (SimulatorPoleZero, AgreesWithAcOnRandomLadders)
{
    juce::Random random (1234);
    for (int trial = 0; trial < 40; ++trial)
    {
        juce::StringArray deck { "* ladder", "V1 n0 0 0 AC 1" };
        const int stages = 1 + random.nextInt (6);
        for (int k = 0; k < stages; ++k)
        {
            // Each stage has a series resistor of 100 ohm to 100k and a capacitor to ground of 100
            // pF to 1 uF. About half of them also get an inductor to ground of 1 to 100 mH.
            const auto a = "n" + juce::String (k), b = "n" + juce::String (k + 1);
            deck.add ("R" + juce::String (k) + " " + a + " " + b + " " + juce::String (std::pow (10.0, 2 + 3 * random.nextDouble())));
            deck.add ("C" + juce::String (k) + " " + b + " 0 " + juce::String (std::pow (10.0, -10 + 4 * random.nextDouble())));
            if (random.nextBool())
                deck.add ("L" + juce::String (k) + " " + b + " 0 " + juce::String (std::pow (10.0, -3 + 2 * random.nextDouble())));
        }
        const auto out = "n" + juce::String (stages);
        pz_result pz;
        ASSERT_EQ (0, spiceTransferPoleZero (deck, "n0", "0", out, "0", pz)) << spiceLastError().message;
        std::vector<double> f { 30, 300, 3000, 30000 };
        std::vector<std::complex<double>> gains;
        ASSERT_EQ (0, spiceAcGains (deck, f, "n0", out, gains));
        auto model = [&] (double hz) { return poleZeroResponse (pz, hz); };
        // The scale comes from 300 Hz, where the ratio is 1 by construction; the other three
        // frequencies do the testing.
        const auto k = gains[1] / model (f[1]);
        for (size_t i = 0; i < f.size(); ++i)
        {
            if (std::abs (gains[i]) > 1e-9)  // a gain of zero has no ratio
            {
                EXPECT_NEAR (1.0, std::abs (k * model (f[i]) / gains[i]), 1e-4)
                    << trial << " at " << f[i] << " Hz\n" << deck.joinIntoString ("\n");
            }
        }
    }
}

TEST (SimulatorPoleZero, AllPassSweepFindsTheMovingCorner)
{
    // A first-order all-pass: unity op-amp network with R and C; corner 1 / (R C).
    const juce::StringArray deck { "* all-pass", "VA InA 0 0 AC 1", "R1 InA inv 10k", "R2 inv OutA 10k",
                                   "RALLPASSVARIABLE InA pos 100k", "C1 pos 0 10n", "E1 OutA 0 pos inv 1e6" };
    allpass_sweep_request request;
    request.pointCount = 5;
    ASSERT_EQ (0, spiceRunAllPassSweep (deck, &request)) << spiceLastError().message;
    // At the first step R is 10 ohm: the corner lies above 1 MHz and gives no point.
    ASSERT_EQ (4u, request.points.size());
    // Five steps give positions 0, 0.25, 0.5, 0.75 and 1. The first yields no point, so step i is
    // found at index i - 1.
    for (size_t i = 1; i < 5; ++i)
    {
        const double t = i / 4.0;
        // The resistance follows the square of the position above a small remainder. At t = 0.25
        // it is 10 + 99990 * 0.0625 = 6259 ohm, a corner near 15976 rad/s; at t = 1 it is 100k and
        // 1000 rad/s.
        const double R = 1e5 * (1 - 0.9999) + 0.9999 * 1e5 * t * t;
        EXPECT_DOUBLE_EQ (t, request.points[i - 1].position);
        EXPECT_NEAR (1.0 / (R * 10e-9), request.points[i - 1].omega, 1e-3 / (R * 10e-9));
    }
    // A deck without RALLPASSVARIABLE has nothing to sweep, which counts as success with no
    // points.
    allpass_sweep_request none;
    ASSERT_EQ (0, spiceRunAllPassSweep ({ "* no variable", "VA InA 0 0 AC 1", "R1 InA OutA 1k", "C1 OutA 0 1u" }, &none));
    EXPECT_TRUE (none.points.empty());
}

// Two coupling capacitors in a row, a high-pass each: a double zero at the origin. The dynamic part sees large
// resistances and the chain small ones, so the reduced equations are far smaller than the circuit's own and carry
// its rounding; the double zero was found as a pair spread to either side, as a complex pair or not at all.
TEST (SimulatorPoleZero, DoubleZeroAtTheOriginBehindLargeAndSmallResistancesIsExact)
{
    for (const char* source : { "10k", "25k", "38k", "100k" })
        for (const char* series : { "1k", "10k" })
            for (const char* load : { "240k", "1meg" })
            {
                const juce::StringArray deck { "* two coupling capacitors", "VA in 0 0 AC 1",
                                               juce::String ("R1 in a ") + source, "C1 a b 1u", "R2 b 0 2.2meg",
                                               "R3 b c 100k", "C2 c d 6.8n", juce::String ("R4 d e ") + series,
                                               juce::String ("R5 e 0 ") + load, "R6 e out 100k" };
                SCOPED_TRACE (deck.joinIntoString ("\n"));
                pz_result pz;
                ASSERT_EQ (0, spiceTransferPoleZero (deck, "in", "0", "out", "0", pz)) << spiceLastError().message;
                // One comes out exact; the other stays within the rounding of the reduced equations.
                ASSERT_EQ (2u, pz.zeros.size());
                EXPECT_TRUE (pz.zeros[0] == 0.0 || pz.zeros[1] == 0.0) << pz.zeros[0] << " " << pz.zeros[1];
                for (auto z : pz.zeros)
                {
                    // An imaginary part left by rounding would make poleZeroResponse count the
                    // zero as a pair, so it has to be exactly 0.
                    EXPECT_EQ (0.0, z.imag());
                    EXPECT_LT (std::abs (z), 1e-9);
                }
                ASSERT_EQ (2u, pz.poles.size());
                // Far below the poles the gain falls with the square of the frequency, so zeros
                // that have moved off the origin show most clearly at 0.01 Hz.
                const std::vector<double> f { 0.01, 1, 20, 1000, 20000 };
                std::vector<std::complex<double>> gains;
                ASSERT_EQ (0, spiceAcGains (deck, f, "in", "out", gains)) << spiceLastError().message;
                const auto k = gains[3] / poleZeroResponse (pz, f[3]);
                for (size_t i = 0; i < f.size(); ++i)
                    EXPECT_NEAR (1.0, std::abs (k * poleZeroResponse (pz, f[i]) / gains[i]), 1e-6) << f[i] << " Hz";
            }
}

// Rectifiers at zero bias behind a coupling capacitor (a three-diode clipper): each junction is some 500 MOhm with
// 26 pF, its series resistance 42 mOhm. The roots near the junctions' own time constant (12 Hz) follow the AC
// analysis as closely as those of the band.
TEST (SimulatorPoleZero, UnbiasedRectifiersKeepTheRootsOfTheirJunctions)
{
    // At zero bias a junction conducts Is / (N Vt) = 76.9p / (1.45 * 25.9m), about 2 nS or 490
    // MOhm. Together with CJO = 26.5 pF this gives the corner near 12 Hz.
    const char* model = ".model 1N4007 D(Is=76.9p N=1.45 Rs=42.0m BV=1.00k IBV=5.00u CJO=26.5p M=0.333 TT=4.32u)";
    const juce::StringArray deck { "* clipper", "VA in 0 0 AC 1", "R5 n1 in 1000", "C5 a n1 22n", "C6 b a 2.2n",
                                   "C7 out b 220p", "R6 a b 27k", "R7 c 0 22k", "R1 c out 100k", "R2 b out 900k",
                                   model, "D1 out d 1N4007", "D2 e 0 1N4007", "D3 0 d 1N4007", "D4 e out 1N4007",
                                   "D5 d e 1N4007" };
    pz_result pz;
    ASSERT_EQ (0, spiceTransferPoleZero (deck, "in", "0", "out", "0", pz)) << spiceLastError().message;
    const std::vector<double> f { 2, 5, 10, 20, 40, 250, 1000, 5000, 20000 };
    std::vector<std::complex<double>> gains;
    ASSERT_EQ (0, spiceAcGains (deck, f, "in", "out", gains)) << spiceLastError().message;
    // The scale is taken at 1 kHz, far above the junction corner, so the points from 2 to 40 Hz
    // agree only if the low roots are right.
    const auto k = gains[6] / poleZeroResponse (pz, f[6]);
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_NEAR (1.0, std::abs (k * poleZeroResponse (pz, f[i]) / gains[i]), 1e-4) << f[i] << " Hz";
}

TEST (SimulatorPoleZero, RootListsKeepOneMemberOfAPairAndSortByRealPart)
{
    const juce::StringArray deck { "* two real poles", "V1 a 0 0 AC 1", "R1 a b 1k", "C1 b 0 1u", "R2 b c 100k",
                                   "C2 c 0 10p" };
    pz_result pz;
    ASSERT_EQ (0, spiceTransferPoleZero (deck, "a", "0", "c", "0", pz));
    ASSERT_EQ (2u, pz.poles.size());
    // The poles lie near -1e6 (100k with 10 pF) and -1e3 (1k with 1 uF), and the more negative one
    // comes first.
    EXPECT_LT (pz.poles[0].real(), pz.poles[1].real());
    EXPECT_TRUE (pz.zeros.empty());
    // Node b has no connection to the driven node a. The call still returns 0, and the zero list
    // is empty.
    pz_result unconnected;
    ASSERT_EQ (0, spiceTransferPoleZero ({ "* apart", "V1 a 0 0 AC 1", "R1 a 0 1k", "R2 b 0 1k", "C2 b 0 1u" }, "a", "0",
                                         "b", "0", unconnected));
    EXPECT_TRUE (unconnected.zeros.empty());
}
} // namespace tubeforge

namespace tubeforge
{
// The parameter is the index of a deck in the array inside the test.
class TransistorStage : public ::testing::TestWithParam<int>
{
};

// Small-signal values of BJTs, JFETs and diodes come from the operating point: the roots rebuild ngspice's AC.
TEST_P (TransistorStage, PolesAndZerosAgreeWithAc)
{
    const juce::StringArray decks[] = {
        { "* common emitter", "VCC vcc 0 12", "VA in 0 0 AC 1", "C1 in b 1u", "R1 vcc b 100k", "R2 b 0 22k",
          "RC vcc out 4.7k", "RE e 0 1k", "CE e 0 10u", "Q1 out b e qn", ".model qn NPN(BF=200 CJC=5p CJE=10p)",
          "CL out 0 1n" },
        { "* common source", "VDD vdd 0 15", "VA in 0 0 AC 1", "C1 in g 100n", "RG g 0 1meg", "RD vdd out 6.8k",
          "RS s 0 1.5k", "CS s 0 4.7u", "J1 out g s jn", ".model jn NJF(VTO=-2 BETA=1m CGS=5p CGD=2p)" },
        { "* diode clipper", "VB bias 0 0.6", "VA in 0 0 AC 1", "R1 in mid 10k", "C1 mid x 100n", "D1 x bias dd",
          "R2 x 0 100k", "R3 mid out 1k", "C2 out 0 10n", ".model dd D(is=1e-14 rs=20 cjo=4p)" },
    };
    const auto& deck = decks[GetParam()];
    pz_result pz;
    ASSERT_EQ (0, spiceTransferPoleZero (deck, "in", "0", "out", "0", pz)) << spiceLastError().message;
    EXPECT_FALSE (pz.poles.empty());
    const std::vector<double> f { 20, 100, 1000, 10000, 20000 };
    std::vector<std::complex<double>> gains;
    ASSERT_EQ (0, spiceAcGains (deck, f, "in", "out", gains)) << spiceLastError().message;
    auto model = [&] (double hz) { return poleZeroResponse (pz, hz); };
    // The reference is the gain at 1 kHz. The 1 percent allowed below is wider than in the tests
    // on linear circuits.
    const auto k = gains[2] / model (f[2]);
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_NEAR (1.0, std::abs (k * model (f[i]) / gains[i]), 0.01) << deck[0] << " at " << f[i] << " Hz";
}

// Range leaves out its end, so the indices are 0, 1 and 2. A further deck needs a larger end and
// its own name here: the last choice catches every other index, and googletest rejects duplicate
// names.
INSTANTIATE_TEST_SUITE_P (SimulatorPoleZero, TransistorStage, ::testing::Range (0, 3), [] (const auto& info) {
    return std::string (info.param == 0 ? "commonEmitter" : info.param == 1 ? "commonSource" : "diodeClipper");
});
} // namespace tubeforge

namespace tubeforge
{
// Random networks with capacitor loops, inductor cut-sets and controlled sources: the roots rebuild ngspice's AC.
TEST (SimulatorPoleZero, AgreesWithAcOnRandomNetworks)
{
    juce::Random random (777);
    int checked = 0;
    for (int trial = 0; trial < 120; ++trial)
    {
        // There are 2 to 6 nodes, n1 being the driven one. Below, nextInt (k) picks 0 to k - 1, so
        // node k is tied to ground or to some lower node.
        const int nodes = 2 + random.nextInt (5);
        juce::StringArray deck { "* random", "V1 n1 0 0 AC 1" };
        auto node = [&] (int k) { return k == 0 ? juce::String ("0") : "n" + juce::String (k); };
        // Draws evenly over the exponent: value (2, 4) lies between 100 and 1e6.
        auto value = [&] (double lowExp, double spanExp) { return formatSpiceNumber (std::pow (10.0, lowExp + spanExp * random.nextDouble())); };
        // A resistor from every node to the one before keeps the network connected.
        for (int k = 2; k <= nodes; ++k)
            deck.add ("Rc" + juce::String (k) + " " + node (k) + " " + node (random.nextInt (k)) + " " + value (2, 4));
        const int extra = 2 + random.nextInt (6);
        for (int e = 0; e < extra; ++e)
        {
            // Skips an element with both ends on one node, and one from n1 to ground, where V1
            // already sets the voltage.
            const int a = 1 + random.nextInt (nodes), b = random.nextInt (nodes + 1);
            if (a == b || (a == 1 && b == 0))
                continue;
            // The kinds are capacitor, inductor, resistor and controlled current source. An
            // inductor brings a resistor in parallel, and both are added as one string with a line
            // break inside. The current source is left out at n1, whose voltage is fixed anyway.
            const int what = random.nextInt (4);
            const auto id = juce::String (e);
            if (what == 0)
                deck.add ("C" + id + " " + node (a) + " " + node (b) + " " + value (-10, 4));
            else if (what == 1)
                deck.add ("L" + id + " " + node (a) + " " + node (b) + " " + value (-3, 2) + "\nRL" + id + " " + node (a) + " " + node (b) + " " + value (3, 2));
            else if (what == 2)
                deck.add ("R" + id + " " + node (a) + " " + node (b) + " " + value (2, 4));
            else if (a != 1)
                deck.add ("G" + id + " " + node (a) + " 0 " + node (b) + " 0 " + value (-5, 2));
        }
        for (int k = 2; k <= nodes; ++k)
            deck.add ("Cg" + juce::String (k) + " " + node (k) + " 0 " + value (-10, 3));
        // Picks node 2 or higher, so the output is never the driven node itself.
        const auto out = node (2 + random.nextInt (nodes - 1));
        const std::vector<double> f { 50, 500, 5000, 15000 };
        std::vector<std::complex<double>> gains;
        if (spiceAcGains (deck, f, "n1", out, gains) != 0)
            continue;  // an inductor loop: no operating point, nothing to compare with
        pz_result pz;
        ASSERT_EQ (0, spiceTransferPoleZero (deck, "n1", "0", out, "0", pz)) << spiceLastError().message;
        auto model = [&] (double hz) { return poleZeroResponse (pz, hz); };
        // The scale is taken from this gain, so a trial with almost no signal at 500 Hz cannot be
        // compared. The pole-zero run before it still has to succeed.
        if (std::abs (gains[1]) < 1e-12)
            continue;
        const auto k = gains[1] / model (f[1]);
        for (size_t i = 0; i < f.size(); ++i)
        {
            if (std::abs (gains[i]) > 1e-12 * std::abs (gains[1]))
            {
                EXPECT_NEAR (1.0, std::abs (k * model (f[i]) / gains[i]), 1e-3)
                    << trial << " at " << f[i] << " Hz\n" << deck.joinIntoString ("\n") << "\nout " << out;
            }
        }
        ++checked;
    }
    // Skipped trials check no gains, so the count makes sure that more than 80 of the 120 were
    // really compared.
    EXPECT_GT (checked, 80);
}
} // namespace tubeforge

namespace tubeforge
{
TEST (SimulatorDcTransfer, KneeSearchOnAFlatOutputKeepsTheLastTwoPoints)
{
    const juce::StringArray deck { "* flat", "VDCINPUT dcinput 0 0", "R1 dcinput 0 1k", "V2 OutA 0 5",
                                   "R2 OutA cathode 1k", "R3 cathode 0 1k" };
    dc_transfer_result r;
    r.mode = 2;
    r.low = -250;
    r.maxPoints = 20;
    ASSERT_EQ (0, spiceRunDcTransfer (deck, &r)) << spiceLastError().message;
    // OutA is held at 5 V, so no knee turns up and the search runs to maxPoints. In steps of 10 V,
    // points 18 and 19 counted from 0 are -70 and -60 V, and only these two are kept.
    ASSERT_EQ (2u, r.sweep.size());
    EXPECT_DOUBLE_EQ (-250.0 + 18 * 10.0, r.sweep[0]);
    EXPECT_DOUBLE_EQ (-250.0 + 19 * 10.0, r.sweep[1]);
    EXPECT_DOUBLE_EQ (5.0, r.outA[1]);
}

TEST (SimulatorPoleZero, AJobSwitchChangesTheInputPairOfItsPath)
{
    // InA is not held by a source here, so driving OutA against InA differs from driving it against ground.
    const juce::StringArray deck { "* switch", "R0 InA 0 1k", "C1 InA 0 1u", "R1 InA OutA 1k", "R2 OutA OutC 1k",
                                   "C2 OutC 0 1u" };
    // The lambda returns a value, so it has to use EXPECT: a failing ASSERT returns without one
    // and would not compile here.
    auto run = [&] (const juce::StringArray& jobs)
    {
        pz_result_set set;
        set.selectPaths ("OutA");
        set.jobNames = jobs;
        EXPECT_EQ (0, spiceRunPoleZero (deck, "InA", nullptr, &set)) << spiceLastError().message;
        return set.paths[pathOutA_OutC].result;
    };
    const auto plain = run ({});
    // The name gives the input pair, OutA against InA, and then the output pair, OutC against
    // ground.
    const auto switched = run ({ "PZ_OUTA_INA_OUTC_0" });
    // Against ground: OutC is R2 C2 from a driven node, one pole at -1000 (the InA network only loads the source
    // and cancels).
    ASSERT_FALSE (plain.poles.empty());
    // The pole at -1 / (1k * 1u) = -1000 is searched for by value, because the list may also hold
    // roots of the InA network and its place is not fixed.
    bool found = false;
    for (auto p : plain.poles)
        found = found || std::abs (p.real() + 1000.0) < 1e-6;
    EXPECT_TRUE (found);
    ASSERT_FALSE (switched.poles.empty());
    EXPECT_NE (plain.poles, switched.poles);
}
} // namespace tubeforge
