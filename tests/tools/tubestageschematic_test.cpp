// Single-tube stages drawn as an engineer draws them: the plate load hangs from its supply straight above the tube,
// the cathode's parts stand on ground below it, and no wire of the stage crosses another.

#include "circuits/models/netlistclasses.h"
#include "tests/tools/pagedrawing.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>

namespace tubeforge
{
namespace
{
struct placedPart
{
    juce::String symbol;
    int x = 0, y = 0;
};

// The parts of a schematic text by name, with their symbols' anchors.
std::map<juce::String, placedPart> placedParts (const juce::String& text)
{
    std::map<juce::String, placedPart> parts;
    placedPart held;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto t = juce::StringArray::fromTokens (line, " ", "");
        if (t[0] == "SYMBOL")
            held = { t[1], t[2].getIntValue(), t[3].getIntValue() };
        else if (t[0] == "SYMATTR" && t[1] == "InstName")
            parts[t[2]] = held;
    }
    return parts;
}

// A stage: its class, its tube, the plate load and the cathode resistor.
struct tubeStage
{
    const char* name;
    const char* tube;
    const char* plateLoad;
    const char* cathodeResistor;
};

class singleTubeStage : public ::testing::TestWithParam<tubeStage>
{
};
} // namespace

TEST_P (singleTubeStage, hangsItsPlateLoadAboveTheTubeAndStandsItsCathodeOnGroundBelow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& stage = GetParam();
    const auto* cls = findNetlistClass (stage.name);
    ASSERT_NE (cls, nullptr);
    const auto text = writeSchematic (cls->data->definition);
    const auto parts = placedParts (text);
    ASSERT_EQ (parts.count (stage.tube), 1u) << text;
    ASSERT_EQ (parts.count (stage.plateLoad), 1u) << text;
    ASSERT_EQ (parts.count (stage.cathodeResistor), 1u) << text;
    const auto& tube = parts.at (stage.tube);
    const auto& load = parts.at (stage.plateLoad);
    const auto& cathode = parts.at (stage.cathodeResistor);
    // The triode's anchor is its top left, 96 px square, its plate at 64 px from its left.
    EXPECT_LT (load.y + 96, tube.y) << "the plate load does not hang above the tube";
    EXPECT_GE (load.x, tube.x - 64) << "the plate load stands far left of the tube";
    EXPECT_LE (load.x, tube.x + 96) << "the plate load stands far right of the tube";
    EXPECT_GT (cathode.y, tube.y + 96) << "the cathode resistor does not stand below the tube";
    EXPECT_GE (cathode.x, tube.x - 64) << "the cathode resistor stands far left of the tube";
    EXPECT_LE (cathode.x, tube.x + 96) << "the cathode resistor stands far right of the tube";
    EXPECT_EQ (test::crossingWires (text), 0) << text;
}

// The Ember TC30's first stage (a coupling network before the grid), its second (a gain pot there) and the Ashgrove
// Dual's first (a grid resistor alone).
INSTANTIATE_TEST_SUITE_P (factoryStages, singleTubeStage,
                          ::testing::Values (tubeStage { "tubecircuit_standard_02", "V1a", "R4", "R3" },
                                             tubeStage { "tubecircuit_standard_09", "V1a", "R4", "R3" },
                                             tubeStage { "tubecircuit_standard_01", "V1a", "R4", "R3" }),
                          [] (const ::testing::TestParamInfo<tubeStage>& info) { return std::string (info.param.name); });
} // namespace tubeforge
