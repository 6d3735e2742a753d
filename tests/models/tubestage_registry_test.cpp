// The tube-stage file: its 96 names in order, the registry entries of the built classes, and the definitions of
// the standard stages 01 to 08.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge
{
namespace
{
const char* const fileOrder[] = {
    "tubecircuit_standard_01", "tubecircuit_standard_02", "tubecircuit_standard_03", "tubecircuit_standard_04",
    "tubecircuit_standard_05", "tubecircuit_standard_06", "tubecircuit_standard_07", "tubecircuit_standard_08",
    "tubecircuit_standard_09", "tubecircuit_standard_10", "tubecircuit_standard_11", "tubecircuit_standard_12",
    "tubecircuit_standard_13", "tubecircuit_standard_14", "tubecircuit_standard_15", "tubecircuit_standard_16",
    "tubecircuit_standard_17", "tubecircuit_standard_18", "tubecircuit_standard_19", "tubecircuit_standard_20",
    "tubecircuit_standard_21", "tubecircuit_standard_22", "tubecircuit_standard_23", "tubecircuit_standard_24",
    "tubecircuit_standard_25", "tubecircuit_standard_26", "tubecircuit_standard_27", "tubecircuit_standard_28",
    "tubecircuit_standard_29", "tubecircuit_standard_30", "tubecircuit_standard_31", "tubecircuit_standard_32",
    "tubecircuit_standard_33", "tubecircuit_standard_34", "tubecircuit_standard_35", "amp_oberonii_ltp",
    "amp_4410_ltp", "amp_8808_ltp", "amp_8808plus_ltp", "amp_8808_v1b", "amp_8808_v1a", "amp_8808_v2a",
    "amp_8808_v2b", "amp_8808_v5b", "amp_8808_v5a", "amp_8808_v3b", "amp_8808_v3a", "amp_kelmar_m36_v1",
    "amp_kelmar_m36_v2", "amp_kelmar_m36_driver", "amp_kelmar_m36_driver_2", "amp_kelmar_m36_ltp",
    "amp_kelmar_oc22_v1", "amp_kelmar_oc22_v2", "marigold_2", "marigold_3", "marigold_4", "marigold_5", "marigold_6",
    "marigold_ltp", "amp_8808plus_clean", "u80_merger_stage", "u80_ltp", "jcm_a", "jcm_b", "jcm_c", "jcm_d", "jcm_e",
    "jcm_f", "jcm_ltp", "tube_tremolo", "p40_a", "p40_b", "p40_c", "p40_d", "p40_e", "p40_f", "p40_g", "p40_h",
    "p40_i", "amp_h1", "amp_h2", "amp_h3", "amp_h4", "amp_h5", "amp_h6", "amp_h7", "amp_h_ltp", "amp_h_ltp_v2",
    "amp_c25b", "amp_f_ltp", "amp_ashgrove_dual_ltp", "amp_ashgrove_dual_driver", "sundowner_ltp", "amp_harrow_ltp",
    "kx2000_tube1",
};
constexpr int tubeStageClassCount = 96;
static_assert (sizeof (fileOrder) / sizeof (fileOrder[0]) == tubeStageClassCount);

// The index of a name in the family's order list, -1 when it is not listed.
int tubeStageClassIndex (const juce::String& name)
{
    const auto order = netlistFamilyOrder ("tubestage");
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].name == name)
            return (int) i;
    return -1;
}

// The index of the class whose info texts the entry of that index shows.
int tubeStageInfoIndex (int index)
{
    const auto& row = netlistFamilyOrder ("tubestage")[(size_t) index];
    return row.infoFrom.isEmpty() ? index : tubeStageClassIndex (row.infoFrom);
}

std::unique_ptr<spicecircuit<double>> create (const circuitRegistry& registry, const char* name)
{
    std::unique_ptr<II_circuit> c (createCircuitFrom (registry, true, name, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    if (dynamic_cast<spicecircuit<double>*> (c.get()) == nullptr)
        return nullptr;
    return std::unique_ptr<spicecircuit<double>> (static_cast<spicecircuit<double>*> (c.release()));
}
} // namespace

TEST (TubeStageFile, NinetySixNamesInFileOrderAndTheBuiltClassesRegisteredInThatOrder)
{
    const auto order = netlistFamilyOrder ("tubestage");
    ASSERT_EQ ((size_t) tubeStageClassCount, order.size());
    for (int i = 0; i < tubeStageClassCount; ++i)
        EXPECT_EQ (juce::String (fileOrder[i]), order[(size_t) i].name) << i;
    EXPECT_EQ (tubeStageClassIndex ("amp_oberonii_ltp"), tubeStageInfoIndex (tubeStageClassIndex ("amp_8808_ltp")));
    for (const char* n : { "amp_h3", "amp_h4", "amp_h5" })
        EXPECT_EQ (tubeStageClassIndex ("amp_h7"), tubeStageInfoIndex (tubeStageClassIndex (n))) << n;
    EXPECT_EQ (5, tubeStageInfoIndex (5));

    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    int next = 0;
    for (const auto& entry : registry)
    {
        const int at = tubeStageClassIndex (entry.name);
        ASSERT_GE (at, next) << entry.name.toStdString();
        next = at + 1;
    }
    ASSERT_GE (registry.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (juce::String (fileOrder[i]), registry[(size_t) i].name);

    const auto& e = registry[0];
    EXPECT_EQ (juce::String ("tubecircuit_standard_01 tube input simple cathode follower"), e.searchText);
    EXPECT_EQ (juce::String ("Standard tube circuit 01"), e.description);
    EXPECT_EQ (juce::StringArray ("Tube stages"), e.categories);
    EXPECT_EQ (juce::String ("140618"), e.version);
    EXPECT_EQ (juce::String ("Standard tube circuit 08 (with gainpot, bright)"), registry[7].description);
}

TEST (TubeStageFile, StandardStagesDefineTheirNetlistsComponentsAndPins)
{
    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    const char* const components[8] = {
        "VHT R3 R4 R1 R2 C21 META_OUTZ_RInA",
        "VHT R3 R4 R1 R2 C21 C1 META_OUTZ_RInA",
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
} // namespace tubeforge
