// Every schematic the build draws reads as a drawing: no part over another, no name over a part or another name, no
// wire across a part or out of the frame, no name out of the frame, small nets joined by wires, and a drawing of a
// small class no wider than the tweak page shows at the zoom its names read at; tone stacks and long-tailed pairs
// drawn as an engineer draws them, not in rows.

#include "circuits/models/netlistclasses.h"
#include "platform/datafolder.h"
#include "tools/schematics/placedschematic.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace tubeforge
{
namespace
{
using test::readableName;
juce::File drawnSchematics()
{
    return dataFolderLocation::factory().getChildFile ("gui/circuits");
}

struct drawnCase
{
    juce::String name;
    std::string caseName;
};

std::vector<drawnCase> everyDrawnSchematic()
{
    std::vector<drawnCase> out;
    for (const auto& f : drawnSchematics().findChildFiles (juce::File::findFiles, false, "*.asc"))
        out.push_back ({ f.getFileNameWithoutExtension(), {} });
    std::sort (out.begin(), out.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
    std::set<std::string> taken;
    for (auto& c : out)
    {
        c.caseName = readableName (c.name);
        while (! taken.insert (c.caseName).second)
            c.caseName += "_";
    }
    return out;
}

schematicLegibility legibilityOf (const juce::String& name, const juce::String& text)
{
    const auto* cls = findNetlistClass (name);
    return checkSchematicLegibility (text, [cls] (const juce::String& net)
                                     { return cls != nullptr && cls->data != nullptr && isSchematicRail (cls->data->definition, net); });
}

class drawnSchematic : public ::testing::TestWithParam<drawnCase>
{
};

TEST_P (drawnSchematic, readsAsADrawing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto text = drawnSchematics().getChildFile (GetParam().name + ".asc").loadFileAsString();
    ASSERT_TRUE (text.startsWith ("Version 4"));
    const auto r = legibilityOf (GetParam().name, text);
    EXPECT_TRUE (r.faults.isEmpty()) << r.faults.joinIntoString ("\n");
    // A tone stack and a long-tailed pair are drawn as an engineer draws them, never in rows.
    if (const auto* cls = findNetlistClass (GetParam().name); cls != nullptr && cls->data != nullptr)
    {
        const auto& d = cls->data->definition;
        bool toneStack = false;
        for (const auto& row : netlistFamilyOrder ("tonestack"))
            toneStack = toneStack || row.name == GetParam().name;
        if (toneStack || hasLongTailedPair (d))
            EXPECT_NE (text.replace ("\r\n", "\n"), writeRowSchematic (d)) << (toneStack ? "a tone stack" : "a long-tailed pair") << " drawn in rows";
    }
}

INSTANTIATE_TEST_SUITE_P (everyFile, drawnSchematic, ::testing::ValuesIn (everyDrawnSchematic()),
                          [] (const auto& info) { return info.param.caseName; });

TEST (drawnSchematics, theBuildDrewEveryCircuit)
{
    EXPECT_GE (everyDrawnSchematic().size(), 300u) << drawnSchematics().getFullPathName();
}

// The check itself sees each kind of fault.
TEST (legibilityCheck, seesOverlappingPartsCollidingNamesWiresAcrossPartsAndNetsJoinedOnlyByLabels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto rail = [] (const juce::String& n) { return n == "HT"; };
    const juce::String clean = "Version 4\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\nSYMBOL res 200 0 R0\nSYMATTR InstName R2\n"
                               "WIRE 16 96 216 96\nFLAG 16 0 HT\nFLAG 216 0 HT\n";
    EXPECT_TRUE (checkSchematicLegibility (clean, rail).faults.isEmpty())
        << checkSchematicLegibility (clean, rail).faults.joinIntoString ("\n");
    const juce::String stacked = "Version 4\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\nSYMBOL res 10 10 R0\nSYMATTR InstName R2\n";
    EXPECT_TRUE (checkSchematicLegibility (stacked, rail).faults.joinIntoString ("\n").contains ("parts overlap"));
    const juce::String crowded = "Version 4\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\nSYMBOL res 60 0 R0\nSYMATTR InstName R2\n";
    EXPECT_TRUE (checkSchematicLegibility (crowded, rail).faults.joinIntoString ("\n").contains ("label over a part"));
    const juce::String labelled = "Version 4\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\nSYMBOL res 200 0 R0\nSYMATTR InstName R2\n"
                                  "FLAG 16 96 N001\nFLAG 216 96 N001\n";
    EXPECT_TRUE (checkSchematicLegibility (labelled, rail).faults.joinIntoString ("\n").contains ("not joined by wires"));
    const juce::String crossing = "Version 4\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\nWIRE -40 48 60 48\n";
    EXPECT_TRUE (checkSchematicLegibility (crossing, rail).faults.joinIntoString ("\n").contains ("wire across a part"));
    const juce::String outOfFrame = "Version 4\nRECTANGLE Normal -8 -8 240 200\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\n"
                                    "WIRE 16 96 16 128\nWIRE 16 128 400 128\n";
    EXPECT_TRUE (checkSchematicLegibility (outOfFrame, rail).faults.joinIntoString ("\n").contains ("wire out of the frame"));
    const juce::String nameOutOfFrame = "Version 4\nRECTANGLE Normal -8 -8 240 200\nSYMBOL exposed_float 0 100 R0\n"
                                        "SYMATTR InstName POSITION_OF_A_LONG_NAMED_VALUE\n";
    EXPECT_TRUE (checkSchematicLegibility (nameOutOfFrame, rail).faults.joinIntoString ("\n").contains ("name out of the frame"));
    // Wider than the tweak page shows at the zoom its names read at.
    const juce::String widerThanThePage = "Version 4\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\nSYMBOL res 1000 0 R0\n"
                                          "SYMATTR InstName R2\nWIRE 16 96 1016 96\n";
    EXPECT_TRUE (checkSchematicLegibility (widerThanThePage, rail).faults.joinIntoString ("\n").contains ("px wide"));
    juce::String wide = "Version 4\nSYMBOL res 0 0 R0\nSYMATTR InstName R1\nSYMBOL res 1800 0 R0\nSYMATTR InstName R2\n"
                        "WIRE 16 96 1816 96\n";
    EXPECT_TRUE (checkSchematicLegibility (wide, rail).faults.joinIntoString ("\n").contains ("px wide"));
}
} // namespace
} // namespace tubeforge
