// The Ashgrove Dual's switched two-channel tone stack drawn as its two channels behind their switch: the input
// network both channels share along the top, the channel switch at its right (its lever, its name, both channels'
// names at its contacts), below it each channel's stack in a band of its own with its pots upright in one column, and
// hardly a wire crossing another.

#include "circuits/models/netlistclasses.h"
#include "tests/tools/pagedrawing.h"
#include "tools/schematics/ladderschematic.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>

namespace tubeforge
{
namespace
{
const char* const stack = "tonestack_passive_ashgrove_dual";

struct drawn
{
    std::map<juce::String, juce::Rectangle<int>> parts;  // by name: the anchor's point (a 1 px box)
    std::map<juce::String, std::vector<juce::Point<int>>> flags;
    std::vector<juce::Line<int>> levers;
};

drawn read (const juce::String& text)
{
    drawn out;
    juce::Point<int> held;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto t = juce::StringArray::fromTokens (line, " ", "");
        if (t[0] == "SYMBOL")
            held = { t[2].getIntValue(), t[3].getIntValue() };
        else if (t[0] == "SYMATTR" && t[1] == "InstName")
            out.parts[t[2]] = { held.x, held.y, 1, 1 };
        else if (t[0] == "FLAG")
            out.flags[t[3]].push_back ({ t[1].getIntValue(), t[2].getIntValue() });
        else if (t[0] == "LINE")
            out.levers.push_back ({ t[2].getIntValue(), t[3].getIntValue(), t[4].getIntValue(), t[5].getIntValue() });
    }
    return out;
}

// The rows the named parts span: from the highest anchor to the lowest.
juce::Range<int> rowsOf (const drawn& d, const juce::StringArray& names)
{
    juce::Range<int> r;
    bool first = true;
    for (const auto& n : names)
        if (const auto it = d.parts.find (n); it != d.parts.end())
        {
            r = first ? juce::Range<int> (it->second.getY(), it->second.getY() + 1) : r.getUnionWith (it->second.getY());
            first = false;
        }
    return r;
}

TEST (switchedToneStack, drawsItsChannelsInBandsOfTheirOwnBehindTheirSwitch)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass (stack);
    ASSERT_NE (cls, nullptr);
    const auto& d = cls->data->definition;
    const auto text = test::drawingThatFitsThePage (d);
    EXPECT_EQ (text, writeLadderSchematic (d));
    const auto shown = read (text);
    for (const auto& name : schematicComponentNames (d))
        EXPECT_EQ (shown.parts.count (name), 1u) << name;
    const int crossings = test::crossingWires (text);
    EXPECT_LE (crossings, 4);
    std::cout << stack << ": " << crossings << " crossing wires\n";

    // The shared input network on top, then the orange channel's stack, then the red one's, no band reaching into
    // another.
    const auto shared = rowsOf (shown, { "R3", "C1", "R2" });
    const auto orange = rowsOf (shown, { "R5", "C4", "C5", "C6", "RPOT_ORANGE_TREBLE", "RPOT_ORANGE_BASS", "RPOT_ORANGE_MID",
                                         "RPOT_ORANGE_VOLUME", "R22", "R23", "R26", "R27", "C11", "C12", "R1" });
    const auto red = rowsOf (shown, { "R11", "C7", "C8", "C9", "R18", "C10", "RPOT_RED_TREBLE", "RPOT_RED_BASS", "RPOT_RED_MID",
                                      "RPOT_RED_PRESENCE", "RPOT_RED_VOLUME" });
    EXPECT_LT (shared.getEnd(), orange.getStart()) << "the shared network above the orange channel";
    EXPECT_LT (orange.getEnd() + 96, red.getStart()) << "the orange channel's parts above the red one's";
    // Each channel's tone pots upright in one column, in their order.
    for (const char* channel : { "ORANGE", "RED" })
    {
        const auto treble = shown.parts.at (juce::String ("RPOT_") + channel + "_TREBLE");
        const auto bass = shown.parts.at (juce::String ("RPOT_") + channel + "_BASS");
        const auto mid = shown.parts.at (juce::String ("RPOT_") + channel + "_MID");
        EXPECT_LT (treble.getY(), bass.getY()) << channel;
        EXPECT_LT (bass.getY(), mid.getY()) << channel;
        EXPECT_LE (std::abs (treble.getX() - bass.getX()), 32) << channel;
        EXPECT_LE (std::abs (bass.getX() - mid.getX()), 32) << channel;
        // Its name at its contact of the switch (beside the shared network) and at its own input.
        ASSERT_EQ (shown.flags.count (channel), 1u) << channel;
        ASSERT_EQ (shown.flags.at (channel).size(), 2u) << channel;
    }
    // The switch stands at the right of the shared network, named, its lever from the shared network's end.
    ASSERT_EQ (shown.flags.count ("SWITCH_USE_RED"), 1u);
    ASSERT_EQ (shown.levers.size(), 1u);
    const auto lever = shown.levers[0];
    EXPECT_GT (lever.getStartX(), shown.parts.at ("C1").getX());
    EXPECT_LT (lever.getStartY(), orange.getStart());
    const auto& contacts = shown.flags;
    auto contactOf = [&contacts] (const char* channel)
    {
        const auto& list = contacts.at (channel);
        return list[0].y < list[1].y ? list[0] : list[1];
    };
    EXPECT_LT (contactOf ("ORANGE").y, contactOf ("RED").y);
    // Written as the build writes it, the lever rests on the channel the class starts at (the red one); with no start
    // given, on the first.
    const auto atStart = read (writeSchematic (d, cls->data->switchStarts)).levers;
    ASSERT_EQ (atStart.size(), 1u);
    EXPECT_EQ (atStart[0].getEndY(), contactOf ("RED").y);
    EXPECT_EQ (lever.getEndY(), contactOf ("ORANGE").y);
    // The module's pins: one input, one output.
    EXPECT_EQ (shown.flags.at ("InA").size(), 1u);
    EXPECT_EQ (shown.flags.at ("OutA").size(), 1u);
}
} // namespace
} // namespace tubeforge
