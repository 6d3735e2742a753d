// The tube-stage file's definitions at work: the standard stages' netlists, components and pins, pot parameters coded
// and read back, the reduced text, amplifier stages' defaults and tapers, the supply announced to VHT, and controls
// that no netlist line uses (no deck change, no simulation run).

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"
#include "tests/models/tubestagefixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge
{
using namespace test;

TEST (TubeStageFile, StandardStagesDefineTheirNetlistsComponentsAndPins)
{
    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    const char* const components[8] = {
        "VHT R3 R4 R1 R2 C21 META_OUTZ_RInA",
        "VHT R3 R4 R1 R2 C21 C1 META_OUTZ_RInA META_SWEEPLOAD_OutA META_SOURCEAT1KHZ",
        "VHT R3 R4 R1 R2 META_OUTZ_RInA",
        "VHT R3 R4 R1 R2 C1 META_OUTZ_RInA",
        "VHT R3 R4 C21 R1 C2 C1 META_OUTZ_RInA POSITION_RPOT_GAIN RPOT_GAIN",
        "VHT R3 R4 C21 R1 C2 META_OUTZ_RInA POSITION_RPOT_GAIN RPOT_GAIN",
        "VHT R3 R4 C1 R1 C2 META_OUTZ_RInA POSITION_RPOT_GAIN RPOT_GAIN",
        "VHT R3 R4 R1 C2 META_OUTZ_RIn POSITION_RPOT_GAIN RPOT_GAIN",
    };
    for (int i = 0; i < 8; ++i)
    {
        auto c = create (registry, fileOrder[i]);
        ASSERT_NE (nullptr, c) << fileOrder[i];
        const auto& d = c->modelA.definition;
        EXPECT_EQ (2, d.kind);
        EXPECT_TRUE (d.hasInA && d.hasOutA && d.hasTransferCurves);
        EXPECT_FALSE (d.hasInB || d.hasOutB || d.hasOutC || d.hasOutD || d.hasOutE || d.hasDirectInA || d.hasDirectInB);
        EXPECT_EQ (juce::String ("InA"), c->getInputPinName (0));
        EXPECT_EQ (juce::String ("VPP"), c->getInputPinName (1));
        EXPECT_EQ (juce::String (""), c->getInputPinName (2));
        EXPECT_EQ (juce::String ("OutA"), c->getOutputPinName (0));
        EXPECT_EQ (juce::String (""), c->getOutputPinName (1));

        juce::StringArray names;
        for (const auto& comp : d.components)
            names.add (comp.name);
        EXPECT_EQ (juce::String (components[i]) + " <gm.v1a> <VPPInZ> V1a", names.joinIntoString (" ")) << fileOrder[i];
        EXPECT_EQ (juce::String ("{VVPP/IR4}"), d.findComponent ("<VPPInZ>")->text);
        EXPECT_EQ (juce::String ("12AX7A_KR"), c->getParameter ("V1a").toString());

        // Texts: title line, a final line feed (so an empty last line), the reduced text without capacitors.
        for (const auto* t : { &d.acNetlist, &d.dcNetlist, &d.reducedNetlist })
        {
            EXPECT_EQ (juce::String ("* Circuit name: ") + fileOrder[i], t->lines[0]);
            EXPECT_EQ (juce::String (""), t->lines[t->lines.size() - 1]);
        }
        for (const auto& line : d.reducedNetlist.lines)
            EXPECT_FALSE (line.startsWith ("C")) << line;
        EXPECT_EQ (d.dcNetlist.lines[d.dcNetlist.lines.size() - 2], ".dc VDCINPUT 0 1 0.1");
        EXPECT_EQ (c->modelB.definition, d);

        std::unique_ptr<II_circuit> asFloat (createCircuitFrom (registry, false, fileOrder[i], 1, juce::ValueTree ("p"), nullptr, nullptr));
        auto* sf = dynamic_cast<spicecircuit<float>*> (asFloat.get());
        ASSERT_NE (nullptr, sf);
        EXPECT_EQ (sf->modelA.definition, d);
    }
    auto c3 = create (registry, "tubecircuit_standard_03");
    EXPECT_EQ (c3->modelA.definition.acNetlist.text, c3->modelA.definition.reducedNetlist.text);
    auto c2 = create (registry, "tubecircuit_standard_02");
    EXPECT_EQ (c2->modelA.definition.acNetlist.lines.size() - 2, c2->modelA.definition.reducedNetlist.lines.size());
    // The DC texts of 05, 07 and 08 carry no comment line, that of 06 does.
    EXPECT_FALSE (create (registry, "tubecircuit_standard_05")->modelA.definition.dcNetlist.text.contains (";tran"));
    EXPECT_TRUE (create (registry, "tubecircuit_standard_06")->modelA.definition.dcNetlist.text.contains (";tran"));
}

TEST (TubeStageFile, PotParametersAreCodedAndReadBack)
{
    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    auto c = create (registry, "tubecircuit_standard_05");
    EXPECT_DOUBLE_EQ (0.6, (double) c->getParameter ("POSITION_RPOT_GAIN"));
    EXPECT_DOUBLE_EQ (160000.0, (double) c->getParameter ("META_OUTZ_RInA"));
    const auto& d = c->modelA.definition;
    EXPECT_NEAR (240000.0, c->evaluateExpression ("RPOT_GAIN", d.components, nullptr, nullptr), 1e-6);
    EXPECT_NEAR (1500.0, c->evaluateExpression ("R3", d.components, nullptr, nullptr), 1e-9);
    EXPECT_NEAR (1e-10, c->evaluateExpression ("C2", d.components, nullptr, nullptr), 1e-20);
    // Nothing feeds InA: the source resistance reads as 1 ohm whatever the parameter holds.
    EXPECT_NEAR (1.0, c->evaluateExpression ("META_OUTZ_RInA", d.components, nullptr, nullptr), 1e-12);
}

TEST (TubeStageFile, ReducedTextDropsCapacitorLinesOnly)
{
    EXPECT_EQ (juce::String ("* t\nR1 a b 1\n;c\n"), reducedNetlistOf ("* t\nC1 a b 1\nR1 a b 1\n;c\nC2 x y 2\n"));
    EXPECT_EQ (juce::String (""), reducedNetlistOf (""));
    EXPECT_EQ (juce::String ("R1 a b 1"), reducedNetlistOf ("R1 a b 1"));
}

// Defaults off the E24 series are snapped to it (and so is every deck), pots read through their tapers, and a
// pot's two halves add up to its value plus 2 ohm.
TEST (TubeStageFile, AmplifierStageDefaultsSnapToTheSeriesAndPotsFollowTheirTapers)
{
    struct valueCase
    {
        const char* stage;
        const char* expression;
        double expected;
    };
    const valueCase cases[] = {
        { "amp_oberonii_ltp", "RPOT_VOLUME", 240000.0 },
        { "amp_8808_ltp", "C4", 1.3e-7 },
        { "amp_8808plus_ltp", "C7", 1.3e-7 },
        { "amp_8808_v1b", "R26", 1800.0 },
        { "amp_8808_v1b", "POSITION_RPOT_RYTHM", 0.15 },
        { "amp_8808_v2b", "R5", 1800.0 },
        { "amp_kelmar_m36_v1", "RPOT_GAIN", 510000.0 },
        { "amp_kelmar_m36_v1", "POSITION_RPOT_GAIN", 0.3 },
        { "amp_kelmar_m36_v2", "POSITION_RPOT_RYTHM", 0.15 },
        { "amp_kelmar_m36_v2", "VHT1", 300.0 },
        { "marigold_ltp", "R1", 82000.0 },
        { "marigold_ltp", "RPOT_PRESENCE", 51000.0 },
        { "marigold_ltp", "RPOT_DEPTH", 240000.0 },
        { "u80_merger_stage", "C1", 5.1e-6 },
        { "u80_merger_stage", "RPOT_VOLUME*POSITION_RPOT_VOLUME+1 + RPOT_VOLUME*(1-POSITION_RPOT_VOLUME)+1", 1000002.0 },
    };
    for (const auto& k : cases)
    {
        auto c = create (tubeStageRegistry(), k.stage);
        ASSERT_NE (nullptr, c) << k.stage;
        EXPECT_NEAR (k.expected, c->evaluateExpression (k.expression, c->modelA.definition.components, nullptr, nullptr),
                     std::abs (k.expected) * 1e-6)
            << k.stage << ": " << k.expression;
    }
    // The 12AT7 of the Utility 80 splitter is found whatever the case of its name.
    EXPECT_TRUE (libraryHasModel ("12at7_sj", "dc") && libraryHasModel ("12AT7_SJ", "pz"));
}

// Controls that no netlist line uses cost no simulation: moving them leaves every deck as it was, so the
// pole-zero pass finds nothing new to run.
TEST (TubeStageFile, DeadControlsLeaveEveryDeckUnchanged)
{
    struct deadControl
    {
        const char* stage;
        const char* parameter;
        const char* value;
    };
    const deadControl controls[] = {
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_PRESENCE", "0.2" },
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_RESONANCE", "0.3" },
        { "amp_kelmar_m36_ltp", "RPOT_PRESENCE", "47000" },
        { "u80_merger_stage", "R7", "1000" },
    };
    for (const auto& k : controls)
    {
        auto c = create (tubeStageRegistry(), k.stage);
        ASSERT_NE (nullptr, c);
        auto hashes = [&c] {
            std::vector<std::int64_t> h;
            const int modes[] = { deckAc | deckPoleZero, deckAc | deckPoleZero | deckInputB, deckOperatingPoint, deckDcSweep,
                                  deckOutputImpedance | deckAc };
            for (int mode : modes)
            {
                c->buildDeck (c->modelA, mode, 0, 1.0);
                h.push_back (c->modelA.builtDeckHash);
            }
            return h;
        };
        const auto before = hashes();
        c->storeParameter (k.parameter, juce::String (k.value).getDoubleValue(), true);
        EXPECT_EQ (before, hashes()) << k.stage << " " << k.parameter;
    }
}

// The supply a stage's VPP pin announces sets VHT (and VPP, VHT2); the M36 and OC22 V2 stages name their source
// VHT1, which keeps its own value (a preset or parameter map sets it) while the supply's sag still scales it.
TEST (TubeStageFile, Vht1KeepsItsValueWhenTheSupplyAnnouncesAVoltage)
{
    test::fakeSupply supply (400.0, 1.0);
    for (const char* name : { "amp_kelmar_m36_v1", "amp_kelmar_oc22_v1", "amp_kelmar_m36_v2", "amp_kelmar_oc22_v2" })
    {
        auto c = create (tubeStageRegistry(), name);
        ASSERT_NE (nullptr, c) << name;
        test::wire (supply, 0, *c, "VPP", "ht");
        c->readSupplyVoltages();
        const bool ownSource = c->modelA.definition.findComponent ("VHT1") != nullptr;
        c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
        const auto full = c->modelA.operatingPointDeck.lines.joinIntoString ("\n");
        c->buildDeck (c->modelA, deckOperatingPoint, 0, 0.9);
        const auto sagged = c->modelA.operatingPointDeck.lines.joinIntoString ("\n");
        if (ownSource)
        {
            EXPECT_DOUBLE_EQ (300.0, (double) c->getParameter ("VHT1")) << name;
            EXPECT_TRUE (full.contains ("VHT1 VPP 0 300\n")) << full;
            EXPECT_TRUE (sagged.contains ("VHT1 VPP 0 270\n")) << sagged;
        }
        else
        {
            EXPECT_DOUBLE_EQ (400.0, (double) c->getParameter ("VHT")) << name;
            EXPECT_TRUE (full.contains ("VHT VPP 0 400\n")) << full;
        }
    }
}

// Moving a control that no line uses runs no analysis; moving one that a line uses runs the pole-zero pass.
TEST (TubeStageFile, DeadControlsCostNoSimulationRun)
{
    struct liveControl
    {
        const char* stage;
        const char* parameter;
        double value;
        bool runs;
    };
    const liveControl controls[] = {
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_PRESENCE", 0.2, false },
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_RESONANCE", 0.4, false },
        { "marigold_ltp", "POSITION_RPOT_PRESENCE", 0.8, true },
        { "u80_merger_stage", "POSITION_RPOT_VOLUME", 0.8, true },
    };
    for (const auto& k : controls)
    {
        test::countingRunner runner;
        auto c = create (tubeStageRegistry(), k.stage);
        ASSERT_NE (nullptr, c);
        runNetlistUpdatePasses (*c, 48000.0);
        c->rebuild();
        c->prepare();
        c->setSpiceRunner (&runner);
        c->storeParameter (k.parameter, k.value, true);
        c->parameterChanged (k.parameter, k.value);
        const int runs = runner.poleZeroRuns + runner.dcRuns + runner.operatingPointRuns + runner.impedanceRuns;
        if (k.runs)
            EXPECT_GT (runner.poleZeroRuns, 0) << k.stage << " " << k.parameter;
        else
            EXPECT_EQ (0, runs) << k.stage << " " << k.parameter;
        c->setSpiceRunner (nullptr);
    }
}
} // namespace tubeforge
