// The tweak page's network levels read from "circuitnetwork.xml", the work area's wires, zoom and fit, and a work
// area on live circuits joined in a network of their own. Snapshots go to build/gui-screenshots.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "circuits/registry/registerall.h"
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

// A wire between two panels with a third between them goes around it at right angles, from pin to pin.
TEST (schematicWires, aWireAroundABlockKeepsClearOfItAndRunsAtRightAngles)
{
    const juce::Rectangle<float> from (0, 100, 200, 100), to (600, 100, 200, 100), between (300, 50, 200, 200);
    const std::vector<juce::Rectangle<float>> blocks { from, to, between };
    const auto w = routeSchematicWire ({ 190, 150 }, 25, from, { 610, 150 }, -25, to, blocks, 0);
    ASSERT_FALSE (w.curve.isEmpty());
    EXPECT_TRUE (w.routed);
    EXPECT_EQ (w.start, juce::Point<float> (190, 150));
    EXPECT_EQ (w.end, juce::Point<float> (610, 150));
    juce::Point<float> last;
    int corners = 0;
    for (juce::Path::Iterator it (w.curve); it.next();)
    {
        const juce::Point<float> p (it.x1, it.y1);
        if (it.elementType == juce::Path::Iterator::lineTo)
        {
            EXPECT_TRUE (p.x == last.x || p.y == last.y) << "at right angles";
            EXPECT_FALSE (between.intersects (juce::Rectangle<float> (last, p).expanded (0.5f))) << "clear of the block";
            ++corners;
        }
        last = p;
    }
    EXPECT_GE (corners, 4);
    EXPECT_FLOAT_EQ (schematicWireAlpha (w), 0.8f);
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
// Panels go where their circuits are stored; without any stored place they lie in rows in the module's order, and
// circuits without a place among placed ones lie in a row below them.
TEST (schematicWorkarea, panelsLieAtTheirPlacesAndTheRestInRowsBelow)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    registerAllCircuits();
    std::vector<std::unique_ptr<II_circuit>> owned;
    for (int i = 1; i <= 4; ++i)
        owned.emplace_back (createFloatCircuit ("simplegain", i, juce::ValueTree ("parameters"), nullptr, nullptr));
    auto list = [&owned] {
        std::vector<II_circuit*> circuits;
        for (auto& c : owned)
            circuits.push_back (c.get());
        return circuits;
    };
    {
        schematicnode root;
        SchematicWorkarea area (nullptr, list(), &root);
        const auto& panels = area.getPanels();
        ASSERT_EQ (panels.size(), 4u);
        EXPECT_EQ (panels[0].second->getPosition(), juce::Point<int> (0, 0));
        for (size_t i = 1; i < panels.size(); ++i)
        {
            EXPECT_EQ (panels[i].second->getY(), 0) << i;
            EXPECT_GT (panels[i].second->getX(), panels[i - 1].second->getRight()) << i;
        }
    }
    owned[2]->setPosition ({ 2000.0f, 900.0f });
    {
        schematicnode root;
        SchematicWorkarea area (nullptr, list(), &root);
        area.setSize (400, 300);
        const auto& panels = area.getPanels();
        auto* placed = panels[2].second;
        EXPECT_EQ (placed->getPosition(), juce::Point<int> (2000, 900));
        int x = -1;
        for (const size_t i : { 0u, 1u, 3u })
        {
            EXPECT_GT (panels[i].second->getY(), placed->getBottom()) << i;
            EXPECT_GT (panels[i].second->getX(), x) << i;
            x = panels[i].second->getRight();
        }
        auto* background = area.getBackground (&root);
        EXPECT_GE (background->getWidth(), placed->getRight()) << "the level covers every panel";
        EXPECT_GE (background->getHeight(), panels[3].second->getBottom());
    }
}
} // namespace
} // namespace tubeforge::test
