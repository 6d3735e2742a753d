#pragma once
// The drawing the schematic writer makes of a class, checked as the tweak page shows it: it reads cleanly and its
// frame fits the page; and how many of its wires cross.

#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tubeforge::test
{
// The tweak page shows a frame of this many pixels at the zoom its names read at within its 738 px.
inline constexpr int pageFrameWidth = 896;

template <typename Definition>
juce::String drawingThatFitsThePage (const Definition& d)
{
    const auto text = writeSchematic (d);
    const auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
    EXPECT_TRUE (check.faults.isEmpty()) << check.faults.joinIntoString ("\n");
    EXPECT_LE (check.width, pageFrameWidth);
    return text;
}

// The wires of a drawing that cross one another (a run across cutting a run down between their ends).
inline int crossingWires (const juce::String& text)
{
    std::vector<juce::Rectangle<int>> across, down;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("WIRE "))
        {
            const auto t = juce::StringArray::fromTokens (line, " ", "");
            const int x1 = t[1].getIntValue(), y1 = t[2].getIntValue(), x2 = t[3].getIntValue(), y2 = t[4].getIntValue();
            (y1 == y2 ? across : down).push_back ({ std::min (x1, x2), std::min (y1, y2), std::abs (x2 - x1), std::abs (y2 - y1) });
        }
    int crossings = 0;
    for (const auto& h : across)
        for (const auto& v : down)
            crossings += v.getX() > h.getX() && v.getX() < h.getRight() && h.getY() > v.getY() && h.getY() < v.getBottom() ? 1 : 0;
    return crossings;
}
} // namespace tubeforge::test
