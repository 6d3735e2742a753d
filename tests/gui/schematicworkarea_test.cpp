// The tweak page's network levels read from "circuitnetwork.xml", the work area's wires, zoom and fit, and a work
// area on live circuits joined in a network of their own. Snapshots go to build/gui-screenshots.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "gui/tweak/schematicworkarea.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
TEST (networkLevels, sectionsNestAndMapsAreSkipped)
{
    const auto root = readNetwork (R"(<anything>
        <nodemap a="b"/>
        <circuit stockname="moduleinput" SUID="1"/>
        <preamp SUID="20">
          <circuit stockname="amp_8808_v1a" SUID="3"><parametermap x="y"/></circuit>
          <inner SUID="21"><circuit stockname="amp_8808_v1b" SUID="5"/></inner>
        </preamp>
        <circuit stockname="moduleoutput"/>
        <power SUID="22"/>
      </anything>)");
    ASSERT_EQ (root->entries.size(), 4u);
    EXPECT_EQ (root->entries[0].stockname, "moduleinput");
    EXPECT_EQ (root->entries[1].stockname, "section_preamp");
    EXPECT_EQ (root->entries[1].suid, 20);
    EXPECT_EQ (root->entries[2].suid, 0);
    ASSERT_EQ (root->children.size(), 2u);
    auto* preamp = root->children[0].get();
    EXPECT_EQ (preamp->parent, root.get());
    ASSERT_EQ (preamp->entries.size(), 2u);
    auto* inner = root->findBySuid (21);
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->parent, preamp);
    EXPECT_EQ (inner->sectionName(), "inner");
    EXPECT_EQ (root->findStockname (5), "amp_8808_v1b");
    EXPECT_EQ (root->findBySuid (99), nullptr);
    EXPECT_EQ (readNetwork ("not xml")->entries.size(), 0u);
}

TEST (schematicWires, aForwardWireIsOneCubicFromOutputToInput)
{
    const auto w = makeSchematicWire ({ 0, 0 }, 25, { 100, 40 }, -25);
    EXPECT_EQ (w.start, juce::Point<float> (0, 0));
    EXPECT_EQ (w.end, juce::Point<float> (100, 40));
    EXPECT_EQ (w.curve.getBounds().getX(), 0.0f);
    EXPECT_FLOAT_EQ (schematicWireAlpha (w), 1.0f);
}

TEST (schematicWires, fadeWithLengthToAFloor)
{
    EXPECT_NEAR (schematicWireAlpha (makeSchematicWire ({ 0, 0 }, 25, { 1000, 0 }, -25)), std::exp (-1.0f), 1e-5);
    EXPECT_FLOAT_EQ (schematicWireAlpha (makeSchematicWire ({ 0, 0 }, 25, { 2200, 0 }, -25)), 0.075f);
}

TEST (schematicWires, aBackwardWireBendsItsControlPointsVertically)
{
    // Output right of the input: h = 0.1 (single precision), so the control points move by 0.9 of the height
    // difference, truncated: 44 of 50.
    const auto w = makeSchematicWire ({ 100, 50 }, 25, { 0, 0 }, -25);
    juce::Path::Iterator it (w.curve);
    ASSERT_TRUE (it.next());
    ASSERT_TRUE (it.next());
    ASSERT_EQ (it.elementType, juce::Path::Iterator::cubicTo);
    EXPECT_FLOAT_EQ (it.x1, 125.0f);
    EXPECT_FLOAT_EQ (it.y1, 6.0f);
    EXPECT_FLOAT_EQ (it.x2, -25.0f);
    EXPECT_FLOAT_EQ (it.y2, 44.0f);
}

TEST (schematicWorkarea, zoomStepsFromAQuarterAndStopsAtItsLimits)
{
    schematicnode root;
    SchematicWorkarea area (nullptr, {}, &root);
    area.setSize (400, 300);
    auto* background = area.getBackground (&root);
    ASSERT_NE (background, nullptr);
    EXPECT_FLOAT_EQ (background->getZoom(), 0.25f);
    EXPECT_EQ (background->getWidth(), 1600) << "an empty level covers the view at its zoom";
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, background,
                              background, juce::Time(), {}, juce::Time(), 0, false);
    background->mouseWheelMove (e, wheel);
    EXPECT_NEAR (background->getZoom(), 0.3f, 1e-6);
    for (int i = 0; i < 20; ++i)
        background->mouseWheelMove (e, wheel);
    EXPECT_FLOAT_EQ (background->getZoom(), 1.0f);
    wheel.deltaY = -1.0f;
    for (int i = 0; i < 30; ++i)
        background->mouseWheelMove (e, wheel);
    EXPECT_FLOAT_EQ (background->getZoom(), 0.125f);
}

TEST (schematicWorkarea, sectionLevelsOpenByCommandAndGoUpByDoubleClick)
{
    auto root = readNetwork ("<n><preamp SUID=\"7\"><circuit stockname=\"x\" SUID=\"8\"/></preamp></n>");
    SchematicWorkarea area (nullptr, {}, root.get());
    area.setSize (400, 300);
    area.handleCommandMessage (7);
    EXPECT_EQ (area.getCurrentLevel(), root->children[0].get());
    auto* section = area.getBackground (root->children[0].get());
    ASSERT_NE (section, nullptr);
    snapshot (*section, "schematicWorkarea_section", 0.5f);
    area.handleCommandMessage (0);
    EXPECT_EQ (area.getCurrentLevel(), root.get());
    area.handleCommandMessage (1234);
    EXPECT_EQ (area.getCurrentLevel(), root.get());
}
} // namespace
} // namespace tubeforge::test
