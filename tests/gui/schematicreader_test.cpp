// The schematic reader: part kinds, anchors, names and descriptions from the line format, the placement of each
// part's rectangle by its orientation, the panel's extents, and the refusal of texts that are too large or too far
// out; and every schematic the build ships reads without a fault.

#include "factorydatafolder.h"

#include "circuits/models/netlistclasses.h"
#include "gui/tweak/schematicpart.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Vector symbols measured as the generated ones are ("res" 16 x 80 here, as in the edge cases of the layout).
juce::Rectangle<float> fixedMeasure (const schematicpart& p)
{
    if (p.kind == partKind::resistor)
        return { 0, 0, 16, 80 };
    if (p.kind == partKind::ground)
        return { 0, 0, 32, 24 };
    if (p.kind == partKind::exposedFloat)
        return { 0, 0, 48, 32 };
    return {};
}

std::vector<schematicpart> laidOut (const juce::String& text, juce::Point<int>* size = nullptr)
{
    auto read = readSchematic (text);
    EXPECT_TRUE (read.error.isEmpty()) << read.error;
    const auto s = layoutSchematic (read.parts, fixedMeasure);
    if (size != nullptr)
        *size = s;
    return read.parts;
}

TEST (schematicReader, aGroundFlagIsAGroundPartNamedGndThatHangsBelowItsPoint)
{
    const auto parts = laidOut ("FLAG 16 32 0\n");
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0].kind, partKind::ground);
    EXPECT_EQ (parts[0].name, "Gnd");
    EXPECT_EQ (parts[0].orientation, orientation::groundPin);
    EXPECT_EQ (parts[0].bounds, juce::Rectangle<float> (parts[0].x - 16, parts[0].y, 32, 24));
}

TEST (schematicReader, anInputPinFlagGetsASquareCentredOnItsPointAndAPlainLabelNone)
{
    const auto parts = laidOut ("FLAG 16 32 In\nIOPIN 16 32 In\nFLAG 64 32 N001\n");
    ASSERT_EQ (parts.size(), 2u);
    EXPECT_EQ (parts[0].kind, partKind::netFlag);
    EXPECT_EQ (parts[0].name, "In");
    EXPECT_EQ (parts[0].orientation, orientation::inputPin);
    EXPECT_EQ (parts[0].bounds, juce::Rectangle<float> (parts[0].x - 16, parts[0].y - 16, 32, 32));
    EXPECT_EQ (parts[1].orientation, orientation::other);
    EXPECT_TRUE (parts[1].bounds.isEmpty());
}

struct orientationCase
{
    const char* name;
    const char* orientation;
    float left, top, width, height;  // relative to the anchor
};

class schematicOrientation : public ::testing::TestWithParam<orientationCase>
{
};

TEST_P (schematicOrientation, placesTheResistorsRectangleAroundItsAnchor)
{
    const auto& c = GetParam();
    const auto parts = laidOut (juce::String ("SYMBOL res 96 48 ") + c.orientation + "\nSYMATTR InstName R4\n");
    ASSERT_EQ (parts.size(), 1u);
    const auto& p = parts[0];
    EXPECT_EQ (p.name, "R4");
    EXPECT_EQ (p.bounds, juce::Rectangle<float> (p.x + c.left, p.y + c.top, c.width, c.height));
}

const orientationCase orientationCases[] = {
    { "r0", "R0", 0, 0, 16, 80 },      { "r90", "R90", -80, 0, 80, 16 },  { "r180", "R180", -16, -80, 16, 80 },
    { "r270", "R270", 0, -16, 80, 16 }, { "m0", "M0", -16, 0, 16, 80 },   { "m90", "M90", 0, 0, 80, 16 },
    { "m180", "M180", 0, -80, 16, 80 }, { "m270", "M270", -80, -16, 80, 16 },
};

INSTANTIATE_TEST_SUITE_P (table, schematicOrientation, ::testing::ValuesIn (orientationCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (schematicReader, anUnknownOrientationLeavesTheRectangleEmpty)
{
    const auto parts = laidOut ("SYMBOL res 96 48 R45\n");
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0].orientation, orientation::other);
    EXPECT_TRUE (parts[0].bounds.isEmpty());
}

TEST (schematicReader, valueBoxesStandUprightWhateverTheLineSays)
{
    const auto parts = laidOut ("SYMBOL exposed_float 10 10 M90\nSYMATTR InstName fHz\n");
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0].kind, partKind::exposedFloat);
    EXPECT_EQ (parts[0].orientation, orientation::r0);
}

TEST (schematicReader, aFrameAloneGivesThePanelItsSizeEvenWithWiresOutsideIt)
{
    juce::Point<int> size;
    const auto parts = laidOut ("WIRE -500 -500 900 900\nRECTANGLE Normal 0 0 200 100\nWIRE 0 0 400 400\n", &size);
    ASSERT_EQ (parts.size(), 3u);
    EXPECT_EQ (size, juce::Point<int> (206, 106));
    EXPECT_EQ (parts[1].x, 3.0f);
}

TEST (schematicReader, withoutFrameTheExtentsHoldTheOriginAndEveryPointPlusAMargin)
{
    juce::Point<int> size;
    const auto parts = laidOut ("WIRE 16 32 160 96\nSYMBOL res 200 50 R0\n", &size);
    EXPECT_EQ (size, juce::Point<int> (206, 102));
    EXPECT_EQ (parts[0].x, 19.0f);
    EXPECT_EQ (parts[0].y, 35.0f);
}

TEST (schematicReader, aModelDescriptionBreaksLinesAtBarsAndBackslashN)
{
    const auto parts = laidOut ("SYMBOL triode 0 0 R0\nSYMATTR SpiceModel 12AX7 high|gain\\nvalve\n");
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0].description, "12AX7 high\ngain\nvalve");
    const auto valued = laidOut ("SYMBOL cap 0 0 R0\nSYMATTR Value2 film  cap\n");
    EXPECT_EQ (valued[0].description, "film  cap");
}

TEST (schematicReader, twoBlanksBetweenTokensShiftTheLaterOnes)
{
    const auto parts = laidOut ("SYMBOL res  96 48 R0\n");
    ASSERT_EQ (parts.size(), 1u);
    // Token 2 is empty (0), the anchor's y is 96 and the orientation "48" is no orientation.
    EXPECT_EQ (parts[0].orientation, orientation::other);
}

TEST (schematicReader, otherKeywordsAndUnknownSymbolsAreSkippedWithTheirAttributes)
{
    const auto parts = laidOut ("TEXT 0 0 Left 2 hello\nSYMBOL mystery 0 0 R0\nSYMATTR InstName X1\nSYMBOL cap 0 0 R0\n"
                                "SYMATTR InstName C1\nsymbol res 0 0 R0\n");
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0].kind, partKind::capacitor);
    EXPECT_EQ (parts[0].name, "C1");
}

TEST (schematicReader, hugeOrFarOutTextsAreRefusedWhole)
{
    juce::String big;
    for (int i = 0; i < maxSchematicParts + 10; ++i)
        big << "WIRE 0 0 1 1\n";
    auto many = readSchematic (big);
    EXPECT_TRUE (many.parts.empty());
    EXPECT_TRUE (many.error.contains ("parts"));
    auto far = readSchematic ("WIRE 0 0 99999999999999999999 1\n");
    EXPECT_TRUE (far.parts.empty());
    EXPECT_TRUE (far.error.contains ("coordinate"));
    auto large = readSchematic (juce::String::repeatedString ("x", maxSchematicBytes + 1));
    EXPECT_TRUE (large.error.contains ("larger"));
    auto binary = readSchematic (juce::String::repeatedString ("\x01\x02 SYMBOL \t\r", 1000));
    EXPECT_TRUE (binary.error.isEmpty());
}

TEST (schematicReader, mangledSchematicsReadAndLayOutWithoutFaultAndWithinTheLimits)
{
    const auto shipped = dataFolderLocation::factory().getChildFile ("gui/circuits/amp_8808_v1a.asc").loadFileAsString();
    ASSERT_TRUE (shipped.isNotEmpty());
    juce::Random random (1234);
    const juce::String pieces[] = { " ", "\n", "-", "9999", "SYMBOL", "FLAG", "IOPIN", "SYMATTR", "InstName", "R0",
                                    "M270", "RECTANGLE", "WIRE", "\r", "\t", "|", "\\n", "0", "In", "Out" };
    for (int round = 0; round < 300; ++round)
    {
        auto text = shipped;
        for (int edit = 0; edit < 20; ++edit)
        {
            const int at = random.nextInt (text.length() + 1);
            if (random.nextBool())
                text = text.substring (0, at) + pieces[random.nextInt ((int) std::size (pieces))] + text.substring (at);
            else
                text = text.substring (0, at) + text.substring (at + random.nextInt (8));
        }
        auto read = readSchematic (text);
        const auto size = layoutSchematic (read.parts, fixedMeasure);
        EXPECT_LE (read.parts.size(), (size_t) maxSchematicParts);
        EXPECT_LE (size.x, (int) (2 * maxSchematicCoordinate + 6));
        EXPECT_LE (size.y, (int) (2 * maxSchematicCoordinate + 6));
        EXPECT_GE (size.x, 0);
    }
}

TEST (shippedSchematics, everyNetlistClassHasOneAndItReadsWithoutFault)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    const auto folder = dataFolderLocation::factory().getChildFile ("gui/circuits");
    ASSERT_TRUE (folder.isDirectory());
    int classes = 0;
    for (const auto& family : netlistFamilies())
        for (const auto& row : netlistFamilyOrder (family))
            if (findNetlistClass (row.name) != nullptr)
            {
                ++classes;
                const auto file = folder.getChildFile (row.name + ".asc");
                ASSERT_TRUE (file.existsAsFile()) << row.name;
                const auto read = readSchematic (file.loadFileAsString());
                EXPECT_TRUE (read.error.isEmpty()) << row.name << ": " << read.error;
                EXPECT_FALSE (read.parts.empty()) << row.name;
            }
    EXPECT_GT (classes, 100);
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.asc"))
        EXPECT_TRUE (readSchematic (f.loadFileAsString()).error.isEmpty()) << f.getFileName();
}
} // namespace
} // namespace tubeforge::test
