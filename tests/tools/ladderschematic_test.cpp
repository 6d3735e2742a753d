// Tone stacks drawn as a guitarist reads them: a class of the tone-stack family is drawn as a ladder that passes the
// legibility check, with its pot chain upright (the treble pot above the bass pot above the middle pot, ground at
// the bottom) and the input at the left of the pots, or, when no clean ladder is found, in rows.

#include "circuits/models/netlistclasses.h"
#include "tools/schematics/ladderschematic.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace tubeforge
{
namespace
{
struct toneStackCase
{
    juce::String name;
};

std::vector<toneStackCase> everyToneStack()
{
    std::vector<toneStackCase> out;
    for (const auto& row : netlistFamilyOrder ("tonestack"))
        if (findNetlistClass (row.name) != nullptr)
            out.push_back ({ row.name });
    return out;
}

struct drawnPart
{
    juce::String symbol, orientation;
    int x = 0, y = 0;
};

std::map<juce::String, drawnPart> drawnParts (const juce::String& text, std::map<juce::String, juce::Point<int>>& pins)
{
    std::map<juce::String, drawnPart> parts;
    drawnPart held;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto t = juce::StringArray::fromTokens (line, " ", "");
        if (t[0] == "SYMBOL")
            held = { t[1], t[4], t[2].getIntValue(), t[3].getIntValue() };
        else if (t[0] == "SYMATTR" && t[1] == "InstName")
            parts[t[2]] = held;
        else if (t[0] == "IOPIN")
            pins[t[3] + ":" + juce::String (pins.size())] = { t[1].getIntValue(), t[2].getIntValue() };
    }
    return parts;
}

class toneStackLadder : public ::testing::TestWithParam<toneStackCase>
{
};

TEST_P (toneStackLadder, isDrawnAsALadderThatReadsCleanly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass (GetParam().name);
    ASSERT_NE (cls, nullptr);
    const auto& d = cls->data->definition;
    juce::StringArray faults;
    const auto text = writeLadderSchematic (d, &faults);
    // A network the ladder cannot draw cleanly yet is drawn in rows (and checked as every drawing is).
    if (text.isEmpty())
    {
        EXPECT_EQ (writeSchematic (d), writeRowSchematic (d));
        return;
    }
    EXPECT_EQ (writeSchematic (d), text);
    const auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
    EXPECT_TRUE (check.faults.isEmpty()) << check.faults.joinIntoString ("\n");
    std::map<juce::String, juce::Point<int>> pins;
    const auto parts = drawnParts (text, pins);
    for (const auto& name : schematicComponentNames (d))
        EXPECT_EQ (parts.count (name), 1u) << name;
    // The pots of one ladder stand upright, one above the other in the order they meet the signal.
    const auto treble = parts.find ("RPOT_TREBLE"), bass = parts.find ("RPOT_BASS"), mid = parts.find ("RPOT_MID");
    if (treble != parts.end() && bass != parts.end() && mid != parts.end())
    {
        EXPECT_EQ (treble->second.x / 8, bass->second.x / 8);
        EXPECT_LT (treble->second.y, bass->second.y);
        EXPECT_LT (bass->second.y, mid->second.y);
    }
}

INSTANTIATE_TEST_SUITE_P (everyClass, toneStackLadder, ::testing::ValuesIn (everyToneStack()),
                          [] (const auto& info) { return info.param.name.toStdString(); });

// Most of the family reads as ladders; the others (multi-channel stacks and those with switched parts) are named.
TEST (toneStackLadders, mostOfTheFamilyIsDrawnAsLadders)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto all = everyToneStack();
    EXPECT_GE (all.size(), 28u);
    juce::StringArray inRows, why;
    for (const auto& c : all)
    {
        juce::StringArray faults;
        if (writeLadderSchematic (findNetlistClass (c.name)->data->definition, &faults).isEmpty())
            inRows.add (c.name), why.add (c.name + ": " + faults[0]);
    }
    EXPECT_LE (inRows.size(), 10) << "drawn in rows: " << inRows.joinIntoString (", ") << "\n" << why.joinIntoString ("\n");
}

// The classic three-knob stack: the treble pot at the top of the chain with ground under the middle pot, the input
// and its slope resistor at their left, the capacitors lying across from the input's side to the pots.
TEST (toneStackLadders, theBritishStackReadsLikeItsPaperDrawing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass ("tonestack_passive_british");
    ASSERT_NE (cls, nullptr);
    std::map<juce::String, juce::Point<int>> pins;
    const auto parts = drawnParts (writeSchematic (cls->data->definition), pins);
    ASSERT_EQ (parts.count ("RPOT_TREBLE"), 1u);
    const auto& treble = parts.at ("RPOT_TREBLE");
    const auto& bass = parts.at ("RPOT_BASS");
    const auto& mid = parts.at ("RPOT_MID");
    EXPECT_LT (treble.y, bass.y);
    EXPECT_LT (bass.y, mid.y);
    // The pots stand (the middle pot mirrored, its wiper towards the capacitor feeding it), the capacitors lie
    // across as rungs, the slope resistor lies left of the pots.
    EXPECT_EQ (treble.orientation, "R0");
    EXPECT_EQ (mid.orientation, "M0");
    EXPECT_EQ (parts.at ("C1").orientation, "R270");
    EXPECT_EQ (parts.at ("C2").orientation, "R270");
    EXPECT_EQ (parts.at ("C3").orientation, "R270");
    EXPECT_LT (parts.at ("R1").x, treble.x - 32);
    EXPECT_LT (parts.at ("C3").x, mid.x);
    EXPECT_LT (parts.at ("C1").x, treble.x);
    EXPECT_LT (parts.at ("C1").y, parts.at ("C2").y);
}
} // namespace
} // namespace tubeforge
