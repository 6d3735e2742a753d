// The triode of a one-triode stage in the small-signal decks: its plate current's tangent at the stage's operating
// point (transconductance, plate resistance, the current that keeps the operating point) with the large-signal
// model's electrode capacitances. Stages of several triodes are linearised per triode by the pair pass.

#include "tests/netlist/testcircuits.h"

#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
using namespace test;

namespace
{
double db (double v) { return 20.0 * std::log10 (v); }

// The triode stage through its update passes, its pole-zero deck of input A built.
std::unique_ptr<triode_stage<double>> analysedTriodeStage()
{
    auto c = makeNetlistCircuit<triode_stage<double>>();
    c->readSupplyVoltages();
    c->buildTransferCurves();
    c->sampleRate = 48000.0;
    c->rebuild();
    return c;
}

double operatingPointValue (const named_value_list& list, const char* name)
{
    const auto* v = findNamedValue (&list, name);
    return v != nullptr ? v->value : std::nan ("");
}
} // namespace

TEST (TriodeTangent, ThePlateResistanceAndTheMeasuredGainAgree)
{
    auto c = analysedTriodeStage();
    ASSERT_EQ (1u, c->modelA.linearisedTriodes.size());
    const auto& t = c->modelA.linearisedTriodes[0];
    EXPECT_EQ (juce::String ("V1a"), t.instance);
    // A 12AX7 at about a milliampere: 1.2 to 2 mA/V and 50 to 80 kOhm.
    EXPECT_GT (t.transconductance, 1.2e-3);
    EXPECT_LT (t.transconductance, 2e-3);
    EXPECT_GT (t.plateOhms, 50e3);
    EXPECT_LT (t.plateOhms, 80e3);
    // The stage's own sweep measures the transconductance under its 110 kOhm plate resistor (cathode held):
    // gm rp / (rp + R4).
    const auto* measured = findNamedValue (&c->modelA.definition.metaValues, "gm.v1a");
    ASSERT_NE (nullptr, measured);
    const double loaded = t.transconductance * t.plateOhms / (t.plateOhms + 110000.0);
    EXPECT_NEAR (-measured->value, loaded, 0.02 * loaded);
}

TEST (TriodeTangent, TheSmallSignalDeckKeepsTheStagesOperatingPoint)
{
    auto c = analysedTriodeStage();
    named_value_list op;
    ASSERT_EQ (0, spiceOperatingPoint (c->modelA.poleZeroDeckA.lines, op)) << spiceLastError().message;
    for (const char* node : { "VOutA", "Vcathode", "Vdcinput" })
    {
        const double stage = operatingPointValue (c->modelA.operatingPointResults, node);
        ASSERT_TRUE (std::isfinite (stage)) << node;
        EXPECT_NEAR (stage, operatingPointValue (op, node), 1e-3 * std::max (1.0, std::abs (stage))) << node;
    }
}

TEST (TriodeTangent, TheSmallSignalDeckGivesTheFullDecksAcAnalysis)
{
    auto c = analysedTriodeStage();
    const std::vector<double> frequencies { 20.0, 100.0, 1000.0, 5000.0, 20000.0 };
    std::vector<std::complex<double>> small, full;
    ASSERT_EQ (0, spiceAcGains (c->modelA.poleZeroDeckA.lines, frequencies, "InA", "OutA", small));
    c->buildDeck (c->modelA, deckOutputImpedance | deckAc, 0, 1.0);
    ASSERT_EQ (0, spiceAcGains (c->modelA.outputImpedanceDeck.lines, frequencies, "InA", "OutA", full));
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        EXPECT_NEAR (db (std::abs (full[i])), db (std::abs (small[i])), 0.01) << frequencies[i] << " Hz";
        EXPECT_NEAR (0.0, std::arg (small[i] / full[i]), 1e-3) << frequencies[i] << " Hz";
    }
}

TEST (TriodeTangent, AMovedOperatingPointGivesANewTangent)
{
    auto c = analysedTriodeStage();
    const double before = c->modelA.linearisedTriodes.at (0).transconductance;
    countingRunner runner;
    c->setSpiceRunner (&runner);
    // The same stage again: no new measurement.
    c->rebuild();
    EXPECT_EQ (0, runner.operatingPointRuns);
    // A lower supply: less current, less transconductance, measured once more.
    c->storeParameter ("VHT", 200.0, true);
    c->parameterChanged ("SWITCH_NONE", 0);
    EXPECT_EQ (2, runner.operatingPointRuns);  // the stage's operating point and the triode's probes
    EXPECT_LT (c->modelA.linearisedTriodes.at (0).transconductance, before);
    EXPECT_TRUE (c->modelA.poleZeroDeckA.text.contains ("VHT VPP 0 200")) << c->modelA.poleZeroDeckA.text;
}

TEST (TriodeTangent, TwoTriodesAreLeftToThePairLinearisation)
{
    auto c = makeDefinedCircuit<double> ([] (circuit_definition& d) {
        d.acNetlist.text = "* Circuit name: two_triodes\n"
                           "VA InA 0 0 AC 1 0\n"
                           "VHT VPP 0 300\n"
                           "R1 InA g1 1000\n"
                           "R2 VPP OutA 100000\n"
                           "R3 VPP p2 100000\n"
                           "R4 cathode 0 1000\n"
                           "XV1a OutA g1 cathode 12AX7A_KR\n"
                           "XV1b p2 0 cathode 12AX7A_KR";
        d.reducedNetlist.text = d.acNetlist.text;
        d.addComponent ({ "V1a", 0.0, "12AX7A_KR", 0.0 });
        d.addComponent ({ "V1b", 0.0, "12AX7A_KR", 0.0 });
        setPins (d, circuitKind::tubeStage, { "InA" }, { "OutA" });
    });
    c->modelA.definition.metaValues.push_back ({ "gm.v1a", -1e-3 });
    c->modelA.definition.metaValues.push_back ({ "gm.v1b", -1e-3 });
    c->readSupplyVoltages();
    c->sampleRate = 48000.0;
    c->rebuild();
    // The one-triode tangent leaves them alone; each gets its slopes at its own operating point from the pass for
    // stages of several triodes.
    EXPECT_TRUE (c->modelA.linearisedTriodes.empty());
    EXPECT_EQ (c->modelA.triodeSlopes.size(), 2u);
}
} // namespace tubeforge
