// Stages with several triodes: each triode's small-signal slopes come from its own operating point, and the
// transfer sweep holds a second grid as the signal sees it.

#include "tests/models/standardstage.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/variablescope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;

// The plate current of the 12AX7A model the library holds (its large-signal line, written out).
double plateCurrent12ax7 (double vgk, double vpk)
{
    const double drive = 89.27317344 * vgk + vpk + 50.06656412;
    return (1.162961073e-6 + 1.179305949e-7 * vgk) * std::pow (std::max (drive, 0.0), 1.5) * vpk / (vpk + 1.191219264);
}

double operatingVoltage (const spicecircuit<double>& c, const juce::String& node)
{
    const auto* v = findNamedValue (&c.modelA.operatingPointResults, "V" + node);
    EXPECT_NE (nullptr, v) << node;
    return v != nullptr ? v->value : 0.0;
}

// The value (last token) of the deck line whose first token is `name`; 0 when there is none.
double deckValue (const juce::StringArray& deck, const juce::String& name)
{
    for (const auto& line : deck)
        if (firstTokenOf (line).equalsIgnoreCase (name))
        {
            const auto tokens = splitAtBlanks (line);
            return tokens[tokens.size() - 1].getDoubleValue();
        }
    return 0.0;
}
} // namespace

// Stage 13 (a long-tailed pair, the second grid on the tail through 1 Mohm and to ground through 100 nF): both
// triodes' transconductance and plate resistance in the pole-zero deck are the slopes of the tube's own curve at
// its own operating point, within 0.1 %.
TEST (MultiTriodeStage, eachTriodeOfAPairIsLinearisedAtItsOwnOperatingPoint)
{
    test::standardStage s ("tubecircuit_standard_13", rate);
    ASSERT_NE (nullptr, s.circuit);
    const auto& deck = s.circuit->modelA.poleZeroDeckA.lines;
    struct triode
    {
        const char* instance;
        const char *plate, *grid;
    };
    for (const auto& t : { triode { "U1", "OutA", "dcinput" }, triode { "U2", "OutB", "N002" } })
    {
        const double vk = operatingVoltage (*s.circuit, "cathode");
        const double vgk = operatingVoltage (*s.circuit, t.grid) - vk;
        const double vpk = operatingVoltage (*s.circuit, t.plate) - vk;
        const double h = 1e-3;
        const double gm = (plateCurrent12ax7 (vgk + h, vpk) - plateCurrent12ax7 (vgk - h, vpk)) / (2.0 * h);
        const double gp = (plateCurrent12ax7 (vgk, vpk + h) - plateCurrent12ax7 (vgk, vpk - h)) / (2.0 * h);
        const juce::String scope = juce::String (".") + t.instance;
        std::printf ("%s: gm %.4g mA/V (deck %.4g), rp %.4g kohm (deck %.4g)\n", t.instance, 1e3 * gm,
                     -1e3 * deckValue (deck, "G1" + scope), 1e-3 / gp, 1e-3 * deckValue (deck, "Rp" + scope));
        EXPECT_NEAR (gm, -deckValue (deck, "G1" + scope), 1e-3 * gm) << t.instance;
        EXPECT_NEAR (1.0 / gp, deckValue (deck, "Rp" + scope), 1e-3 / gp) << t.instance;
    }
}

// A single triode gets no slopes from this pass: its tangent at the operating point comes from the one-triode
// linearisation.
TEST (MultiTriodeStage, aSingleTriodeIsLeftToTheOneTriodeLinearisation)
{
    test::standardStage s ("tubecircuit_standard_01", rate);
    ASSERT_NE (nullptr, s.circuit);
    EXPECT_TRUE (s.circuit->modelA.triodeSlopes.empty());
    EXPECT_EQ (s.circuit->modelA.linearisedTriodes.size(), 1u);
}

// The transfer sweep moves the first grid; stage 13's second grid, which its 100 nF holds for the signal, is held at
// its operating point through that capacitor's reactance at 500 Hz. A pair whose deck ties its grids for the sweep
// (a grid-short resistor) is swept as it asks.
TEST (MultiTriodeStage, theSweepHoldsASecondGridThroughItsCapacitor)
{
    test::standardStage held ("tubecircuit_standard_13", rate);
    ASSERT_NE (nullptr, held.circuit);
    const auto& deck = held.circuit->modelA.dcSweepDeck.lines;
    const double reactance = 1.0 / (2.0 * juce::MathConstants<double>::pi * 500.0 * 1e-7);
    EXPECT_NEAR (reactance, deckValue (deck, "Rhold_grid_U2_0"), 1e-5 * reactance);
    const double grid = operatingVoltage (*held.circuit, "N002");
    EXPECT_NEAR (grid / reactance, deckValue (deck, "Ihold_grid_U2_0"), 1e-5 * grid / reactance);

    test::standardStage tied ("amp_oberonii_ltp", rate);
    ASSERT_NE (nullptr, tied.circuit);
    for (const auto& line : tied.circuit->modelA.dcSweepDeck.lines)
        EXPECT_FALSE (line.startsWith ("Rhold_grid")) << line;
}
} // namespace tubeforge
