// Long-tailed pairs drawn as an engineer draws them: the two triodes side by side at one height (the second one
// mirrored, its grid to the right), the tail standing in one column below them, between the two, and the drawing
// reading cleanly within the tweak page's width.

#include "circuits/models/netlistclasses.h"
#include "tests/tools/pagedrawing.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace tubeforge
{
namespace
{
struct pairCase
{
    const char* type;
    const char* left;
    const char* right;
    std::vector<const char*> tail;  // from the cathodes down to ground
};

struct drawnPart
{
    juce::String symbol, orientation;
    juce::Rectangle<int> body;
};

std::map<juce::String, drawnPart> partsOf (const juce::String& text)
{
    std::map<juce::String, drawnPart> parts;
    drawnPart held;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto t = juce::StringArray::fromTokens (line, " ", "");
        if (t[0] == "SYMBOL")
        {
            int w = 48, h = 32;
            std::vector<juce::Point<int>> pins;
            schematicSymbolShape (t[1], w, h, pins);
            const int x = t[2].getIntValue(), y = t[3].getIntValue();
            held = { t[1], t[4], t[4] == "M0" ? juce::Rectangle<int> (x - w, y, w, h) : (t[4] == "R270" ? juce::Rectangle<int> (x, y - w, h, w) : juce::Rectangle<int> (x, y, w, h)) };
        }
        else if (t[0] == "SYMATTR" && t[1] == "InstName")
            parts[t[2]] = held;
    }
    return parts;
}

class longTailedPair : public ::testing::TestWithParam<pairCase>
{
};

TEST_P (longTailedPair, standsAsTwoTriodesSideBySideOverTheirTail)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass (GetParam().type);
    ASSERT_NE (cls, nullptr);
    const auto& d = cls->data->definition;
    const auto text = test::drawingThatFitsThePage (d);
    const auto parts = partsOf (text);
    ASSERT_EQ (parts.count (GetParam().left), 1u);
    ASSERT_EQ (parts.count (GetParam().right), 1u);
    const auto& a = parts.at (GetParam().left);
    const auto& b = parts.at (GetParam().right);
    EXPECT_EQ (a.symbol, "triode");
    EXPECT_EQ (a.orientation, "R0");
    EXPECT_EQ (b.orientation, "M0") << "the second triode has its grid to the right";
    EXPECT_EQ (a.body.getY(), b.body.getY()) << "side by side at one height";
    EXPECT_LT (a.body.getRight(), b.body.getX());
    // The tail: one column below the triodes, between their cathodes, each part below the one before.
    int above = a.body.getBottom(), column = -1;
    for (const auto* name : GetParam().tail)
    {
        ASSERT_EQ (parts.count (name), 1u) << name;
        const auto& t = parts.at (name);
        EXPECT_EQ (t.orientation, "R0") << name << " stands";
        // Its ends (16 px in from the left of a standing part) on the column's line.
        const int line = t.body.getX() + 16;
        EXPECT_GT (line, a.body.getX() + 64) << name;
        EXPECT_LT (line, b.body.getX() + 32) << name;
        if (column >= 0)
            EXPECT_EQ (line, column) << name;
        column = line;
        EXPECT_GT (t.body.getY(), above) << name;
        above = t.body.getBottom();
    }
}

INSTANTIATE_TEST_SUITE_P (factoryPairs, longTailedPair,
                          ::testing::Values (pairCase { "amp_8808_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "amp_8808plus_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "amp_kelmar_m36_ltp", "U1", "U2", { "R6" } },
                                             pairCase { "amp_f_ltp", "U6", "U7", { "R15", "R19" } },
                                             pairCase { "amp_oberonii_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "amp_4410_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "marigold_ltp", "U1", "U2", { "R20", "R18", "R17" } },
                                             pairCase { "u80_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "jcm_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "sundowner_ltp", "U1", "U2", { "R6", "R7", "RPOT_PRESENCE" } },
                                             pairCase { "amp_harrow_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "amp_ashgrove_dual_ltp", "U1", "U2", { "R6", "R7", "R3" } },
                                             pairCase { "amp_h_ltp_v2", "U6", "U7", { "R15", "R18", "R19" } },
                                             pairCase { "amp_h_ltp", "U6", "U7", { "R15", "R18", "R19" } }),
                          [] (const auto& info) { return std::string (info.param.type); });
// The 8808's pair feeds its tail back through a network of its own (the coupling capacitors down to the presence
// pot, the resonance pot across the capacitor beside them, the resistor from the second input): it reads as a corner
// of the drawing where no two wires cross.
TEST (pairFeedbackCorner, the8808sFeedbackNetworkReadsWithNoCrossingWires)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass ("amp_8808_ltp");
    ASSERT_NE (cls, nullptr);
    const auto text = test::drawingThatFitsThePage (cls->data->definition);
    const auto parts = partsOf (text);
    juce::Rectangle<int> corner;
    for (const auto* name : { "C3", "C4", "C5", "RPOT_RESONANCE", "RPOT_PRESENCE", "R4" })
    {
        ASSERT_EQ (parts.count (name), 1u) << name;
        corner = corner.isEmpty() ? parts.at (name).body : corner.getUnion (parts.at (name).body);
    }
    std::vector<juce::Rectangle<int>> across, down;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("WIRE "))
        {
            const auto t = juce::StringArray::fromTokens (line, " ", "");
            const int x1 = t[1].getIntValue(), y1 = t[2].getIntValue(), x2 = t[3].getIntValue(), y2 = t[4].getIntValue();
            const juce::Rectangle<int> run (std::min (x1, x2), std::min (y1, y2), std::abs (x2 - x1), std::abs (y2 - y1));
            (y1 == y2 ? across : down).push_back (run);
        }
    int crossings = 0;
    for (const auto& h : across)
        for (const auto& v : down)
            if (v.getX() > h.getX() && v.getX() < h.getRight() && h.getY() > v.getY() && h.getY() < v.getBottom()
                && corner.expanded (16).contains (v.getX(), h.getY()))
                ++crossings;
    EXPECT_EQ (crossings, 0) << "the corner " << corner.toString() << " has crossing wires";
}
} // namespace
} // namespace tubeforge
