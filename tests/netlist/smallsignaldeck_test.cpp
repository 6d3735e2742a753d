// The rewrites of a pole-zero deck: triodes at their own slopes, and bias sources in series shorted for the signal.

#include "circuits/spice/netlist/smallsignaldeck.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <complex>

namespace tubeforge
{
namespace
{
// The tests join the edited lines with the same line break again, so one failed comparison prints
// the whole deck.
juce::StringArray linesOf (const char* text) { return juce::StringArray::fromLines (text); }

// VPP is an input pin next to InA because the supply enters there. In the expected decks each pin
// name survives the rewrite, while the inner N nodes may vanish.
circuit_definition pinsInAndOut()
{
    circuit_definition d;
    d.inputPins.add ("InA");
    d.inputPins.add ("VPP");
    d.outputPins.add ("OutA");
    return d;
}
} // namespace

// V1 joins InA and N001 with a constant 50 V, so for the signal the two nodes are one. The merged
// node must be called InA, since the transfer is later asked for by pin name. VA therefore moves
// from N001 to InA, and VHT stays because one of its ends is ground.
TEST (SmallSignalDeck, aBiasSourceInSeriesWithTheInputBecomesAShortThatKeepsThePinsName)
{
    auto lines = linesOf ("* driver\n"
                          "VA N001 0 SINE(0 1 1000) AC 1 0\n"
                          "V1 InA N001 50\n"
                          "R8 dcinput InA 25000\n"
                          "VHT VPP 0 300\n"
                          "R7 cathode 0 100000");
    shortFloatingSources (lines, pinsInAndOut());
    EXPECT_EQ (juce::String ("* driver\n"
                             "VA InA 0 SINE(0 1 1000) AC 1 0\n"
                             "R8 dcinput InA 25000\n"
                             "VHT VPP 0 300\n"
                             "R7 cathode 0 100000"),
               lines.joinIntoString ("\n"));
}

// The merge has to carry through: V1 joins N001 to N002 and V2 joins N002 to InA, so VA lands on
// InA from two sources away. VB has no grounded end either, but it carries an AC drive and must
// not be shorted.
TEST (SmallSignalDeck, aChainOfBiasSourcesBecomesOneNodeAndDrivesAndSuppliesStay)
{
    auto lines = linesOf ("VA N001 0 AC 1\n"
                          "V1 N002 N001 10\n"
                          "V2 InA N002 5\n"
                          "VB N005 N006 AC 1\n"
                          "VHT VPP 0 300\n"
                          "R1 InA OutA 1000\n"
                          "R2 OutA 0 1000");
    shortFloatingSources (lines, pinsInAndOut());
    EXPECT_EQ (juce::String ("VA InA 0 AC 1\n"
                             "VB N005 N006 AC 1\n"
                             "VHT VPP 0 300\n"
                             "R1 InA OutA 1000\n"
                             "R2 OutA 0 1000"),
               lines.joinIntoString ("\n"));
}

// Left in, the series source fixes the input node twice and the pole-zero problem has no solution; shorted, the
// divider's transfer is found.
TEST (SmallSignalDeck, theShortedDeckHasAPoleZeroSolution)
{
    const char* text = "* divider behind a bias source\n"
                       "VA N001 0 AC 1\n"
                       "V1 InA N001 50\n"
                       "R1 InA OutA 1000\n"
                       "R2 OutA 0 1000\n"
                       "C1 OutA 0 1e-7";
    pz_result before, after;
    // The deck goes in unedited here. The lines are split from the text afresh below, because
    // shortFloatingSources changes the array it is given.
    EXPECT_NE (0, spiceTransferPoleZero (linesOf (text), "InA", "0", "OutA", "0", before));
    auto lines = linesOf (text);
    shortFloatingSources (lines, pinsInAndOut());
    ASSERT_EQ (0, spiceTransferPoleZero (lines, "InA", "0", "OutA", "0", after)) << spiceLastError().message;
    // C1 is the only capacitor, so there is one pole. With InA driven, R1 and R2 lie in parallel
    // across it: 500 ohm times 1e-7 F is 5e-5 s, which puts the pole at -20000 rad/s.
    ASSERT_EQ (1u, after.poles.size());
    // 500 ohm against 100 nF.
    EXPECT_NEAR (-1.0 / (500.0 * 1e-7), after.poles[0].real(), 1e-6 / (500.0 * 1e-7));
}

// The G rows name the cathode before the plate, so the slope goes in negated: 1.5e-3 becomes
// -0.0015, and a rising grid draws more current from plate to cathode.
TEST (SmallSignalDeck, triodeSlopesReplaceTheMeasureAndAddThePlateResistance)
{
    auto lines = linesOf ("G1.U1 cathode OutA dcinput cathode {gm}\n"
                          "Cgp.U1 dcinput OutA 1.6p\n"
                          "G1.U2 cathode OutB N002 cathode {gm}\n"
                          "R1.U3 OutC cathode 50000\n"
                          "G1.U3 cathode OutC N003 cathode {gm}");
    // Each entry gives the suffix of the tube's rows, its plate, grid and cathode nodes, the slope
    // and the plate resistance. A resistance of 0 adds no Rp row, and new Rp rows go to the end of
    // the deck.
    const std::vector<triode_slope> slopes { { "U1", "OutA", "dcinput", "cathode", 1.5e-3, 65000.0 },
                                             { "U2", "OutB", "N002", "cathode", 1.25e-3, 0.0 },
                                             { "U3", "OutC", "N003", "cathode", 1e-3, 70000.0 },
                                             { "U4", "OutD", "N004", "cathode", 1e-3, 70000.0 } };
    applyTriodeSlopes (lines, slopes);
    // U2 is cut off (no plate resistance), U3's lines carry a resistor of their own and U4 is not in the deck.
    EXPECT_EQ (juce::String ("G1.U1 cathode OutA dcinput cathode -0.0015\n"
                             "Cgp.U1 dcinput OutA 1.6p\n"
                             "G1.U2 cathode OutB N002 cathode -0.00125\n"
                             "R1.U3 OutC cathode 50000\n"
                             "G1.U3 cathode OutC N003 cathode -0.001\n"
                             "Rp.U1 OutA cathode 65000"),
               lines.joinIntoString ("\n"));
}
} // namespace tubeforge
