#pragma once
// The drawing the schematic writer makes of a class, checked as the tweak page shows it: it reads cleanly and its
// frame fits the page.

#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>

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
} // namespace tubeforge::test
