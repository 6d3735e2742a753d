// Tone stacks drawn as a guitarist reads them: every class of the tone-stack family is drawn as a ladder (or one
// folded to the page) that passes the legibility check, with its pot chain upright (the treble pot above the bass pot
// above the middle pot, ground at the bottom) and the input at the left of the pots; none in rows.

#include "circuits/models/netlistclasses.h"
#include "tests/tools/pagedrawing.h"
#include "tools/schematics/ladderschematic.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>
#include <set>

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
    ASSERT_FALSE (text.isEmpty()) << "drawn in rows: " << faults.joinIntoString ("\n");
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

// The whole family reads as ladders (or folded ones): none is drawn in rows.
TEST (toneStackLadders, theWholeFamilyIsDrawnAsLadders)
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
    EXPECT_TRUE (inRows.isEmpty()) << "drawn in rows: " << inRows.joinIntoString (", ") << "\n" << why.joinIntoString ("\n");
}

// A tone network around a tube (between its plate and grid) is drawn around the tube's stage: the tube upright, its
// plate load hanging straight above the plate from the supply's label, its cathode resistor standing straight below
// the cathode on ground, the supply as its source symbol; every part in view and named once, the drawing no wider
// than a screen and reading cleanly.
class toneStackAroundATube : public ::testing::TestWithParam<const char*>
{
};

TEST_P (toneStackAroundATube, drawsTheTubeAsAStageBesideItsNetwork)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass (GetParam());
    ASSERT_NE (cls, nullptr);
    const auto& d = cls->data->definition;
    const auto text = writeSchematic (d);
    EXPECT_NE (text, writeRowSchematic (d)) << "drawn in rows";
    const auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
    EXPECT_TRUE (check.faults.isEmpty()) << check.faults.joinIntoString ("\n");
    EXPECT_LE (check.width, 1600);
    std::map<juce::String, juce::Point<int>> pins;
    const auto parts = drawnParts (text, pins);
    for (const auto& name : schematicComponentNames (d))
        EXPECT_EQ (parts.count (name), 1u) << name;
    ASSERT_EQ (parts.count ("V1a"), 1u);
    ASSERT_EQ (parts.count ("R4"), 1u);
    ASSERT_EQ (parts.count ("R3"), 1u);
    ASSERT_EQ (parts.count ("VHT"), 1u);
    const auto& tube = parts.at ("V1a");
    EXPECT_EQ (tube.symbol, "triode");
    EXPECT_EQ (tube.orientation, "R0");
    // The triode's plate and cathode pins stand 64 px right of its anchor; a standing resistor's ends 16 px right.
    EXPECT_EQ (parts.at ("R4").x + 16, tube.x + 64) << "the plate load straight above the plate";
    EXPECT_EQ (parts.at ("R4").orientation, "R0");
    EXPECT_LT (parts.at ("R4").y, tube.y);
    EXPECT_EQ (parts.at ("R3").x + 16, tube.x + 64) << "the cathode resistor straight below the cathode";
    EXPECT_EQ (parts.at ("R3").orientation, "R0");
    EXPECT_GT (parts.at ("R3").y, tube.y + 96);
    EXPECT_EQ (parts.at ("VHT").symbol, "fixed_voltage");
    EXPECT_EQ (parts.at ("VHT").orientation, "R0");
}

INSTANTIATE_TEST_SUITE_P (formerlyInRows, toneStackAroundATube, ::testing::Values ("tonestack_oberonii", "tonestack_4410"),
                          [] (const auto& info) { return std::string (info.param); });

// A ladder wider than the tweak page folds to its width (a frame of 896 px opens at the readable zoom within the
// page's 738 px): the pot chain still stands upright in one column in its order, every part is named once, and the
// drawing reads cleanly.
struct wideLadderCase
{
    const char* name;
    std::vector<const char*> chain;  // the pots of its chain, top down
};

class wideLadder : public ::testing::TestWithParam<wideLadderCase>
{
};

TEST_P (wideLadder, foldsToTheTweakPagesWidthWithItsPotChainUpright)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass (GetParam().name);
    ASSERT_NE (cls, nullptr);
    const auto& d = cls->data->definition;
    const auto text = test::drawingThatFitsThePage (d);
    std::map<juce::String, juce::Point<int>> pins;
    const auto parts = drawnParts (text, pins);
    for (const auto& name : schematicComponentNames (d))
        EXPECT_EQ (parts.count (name), 1u) << name;
    // The pots of the chain: upright, in one column (their ends on one line), each below the one before.
    std::vector<drawnPart> chain;
    for (const auto* name : GetParam().chain)
    {
        ASSERT_EQ (parts.count (name), 1u) << name;
        chain.push_back (parts.at (name));
        EXPECT_NE (chain.back().orientation, "R270") << name << " stands";
    }
    auto endX = [] (const drawnPart& p) { return p.orientation == "M0" ? p.x - 16 : p.x + 16; };
    for (size_t k = 1; k < chain.size(); ++k)
    {
        EXPECT_EQ (endX (chain[k]), endX (chain[0])) << GetParam().chain[k];
        EXPECT_GT (chain[k].y, chain[k - 1].y) << GetParam().chain[k];
    }
}

INSTANTIATE_TEST_SUITE_P (onceWiderThanThePage, wideLadder,
                          ::testing::Values (wideLadderCase { "tonestack_8808", { "RPOT_TREBLE", "RPOT_BASS", "RPOT_MID" } },
                                             wideLadderCase { "tonestack_passive_irh_w_volume", { "RPOT_TREBLE", "RPOT_BASS" } },
                                             wideLadderCase { "amp_kelmar_m36_tonestack", { "RPOT_TREBLE", "RPOT_BASS", "RPOT_MID" } },
                                             wideLadderCase { "tonestack_passive_quill", { "RPOT_TREBLE", "RPOT_BASS" } },
                                             wideLadderCase { "tonestack_passive_u80_bass", { "RPOT_TREBLE", "RPOT_BASS" } },
                                             wideLadderCase { "tonestack_passive_u80_guitar", { "RPOT_TREBLE", "RPOT_BASS", "RPOT_MID" } },
                                             wideLadderCase { "p40_b", { "RPOT_B" } }, wideLadderCase { "p40_e", { "RPOT_GAIN" } },
                                             wideLadderCase { "p40_g", { "RPOT_TREBLE", "RPOT_BASS", "RPOT_MID" } },
                                             wideLadderCase { "amp_kelmar_oc22_tonestack", { "RPOT_TREBLE", "RPOT_BASS", "RPOT_MID" } },
                                             wideLadderCase { "tonestack_8808plus_clean", { "RPOT_TREBLE", "RPOT_BASS", "RPOT_MID" } },
                                             wideLadderCase { "tonestack_passive_irh_1st", { "RPOT_TREBLE", "RPOT_BASS", "RPOT_MID" } },
                                             wideLadderCase { "amp_h_tonestack", { "RPOT_TREBLE_CH1", "RPOT_BASS_CH1", "RPOT_MID_CH1" } },
                                             wideLadderCase { "tonestack_passive_ashgrove_dual", { "RPOT_ORANGE_TREBLE", "RPOT_ORANGE_BASS", "RPOT_ORANGE_MID" } },
                                             wideLadderCase { "tonestack_clean_4410", { "RPOT_ULTRA_GAIN" } },
                                             wideLadderCase { "tonestack_clean_oberonii", { "RPOT_ULTRA_GAIN" } },
                                             wideLadderCase { "ashgrove_gain_a", { "RPOT_RED" } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Stacks whose rows ran wires out to the drawing's edge and back are drawn within the page instead, every part and
// every net in view.
class stackOnceInRows : public ::testing::TestWithParam<const char*>
{
};

TEST_P (stackOnceInRows, isDrawnWithinThePageRatherThanInRows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass (GetParam());
    ASSERT_NE (cls, nullptr);
    const auto& d = cls->data->definition;
    const auto text = test::drawingThatFitsThePage (d);
    EXPECT_NE (text, writeRowSchematic (d));
    std::map<juce::String, juce::Point<int>> pins;
    const auto parts = drawnParts (text, pins);
    for (const auto& name : schematicComponentNames (d))
        EXPECT_EQ (parts.count (name), 1u) << name;
}

INSTANTIATE_TEST_SUITE_P (formerly, stackOnceInRows,
                          ::testing::Values ("tonestack_passive_ashgrove_dual", "tonestack_clean_4410", "tonestack_clean_oberonii",
                                             "tonestack_passive_irh_1st", "amp_h_tonestack"),
                          [] (const auto& info) { return std::string (info.param); });

// A stack of more than 25 parts that no way of folding fits to the page is still drawn folded, every net in view,
// when that is no wider than a screen, rather than in rows.
TEST (toneStackLadders, theFourChannelMarigoldStackIsDrawnFoldedRatherThanInRows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass ("marigold_tonestack");
    ASSERT_NE (cls, nullptr);
    const auto& d = cls->data->definition;
    const auto text = writeSchematic (d);
    EXPECT_NE (text, writeRowSchematic (d));
    const auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
    EXPECT_TRUE (check.faults.isEmpty()) << check.faults.joinIntoString ("\n");
    EXPECT_GT (check.parts, 25);
    EXPECT_LE (check.width, 1024);
    std::map<juce::String, juce::Point<int>> pins;
    const auto parts = drawnParts (text, pins);
    for (const auto& name : schematicComponentNames (d))
        EXPECT_EQ (parts.count (name), 1u) << name;
}

// Of the ways to fold the four-channel Marigold stack wider than the page, the one easiest to follow is kept: about
// half the crossing wires of the narrowest (95).
TEST (toneStackLadders, theFourChannelMarigoldStackIsFoldedWithFewCrossingWires)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* cls = findNetlistClass ("marigold_tonestack");
    ASSERT_NE (cls, nullptr);
    const auto text = writeSchematic (cls->data->definition);
    const int crossings = test::crossingWires (text);
    EXPECT_LE (crossings, 60);
    std::cout << "marigold_tonestack: " << crossings << " crossing wires\n";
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

// A bank of parts between the same two nodes reads as one rung: lying parts stacked in one gap, a row apart and
// centred on one another; parts to ground standing side by side on one row.
TEST (toneStackLadders, aBankOfParallelPartsReadsAsOneRung)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::map<juce::String, juce::Point<int>> pins;
    const auto lying = drawnParts (writeSchematic (findNetlistClass ("amp_kelmar_m36_tonestack")->data->definition), pins);
    const auto centre = [&lying] (const char* name) { return lying.at (name).x + (lying.at (name).symbol == "cap" ? 32 : 48); };
    std::set<int> rows;
    for (const auto* name : { "R2", "R4", "C4" })
    {
        ASSERT_EQ (lying.count (name), 1u) << name;
        EXPECT_EQ (lying.at (name).orientation, "R270") << name;
        EXPECT_EQ (centre (name), centre ("R2")) << name;
        rows.insert (lying.at (name).y);
    }
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (*rows.rbegin() - *rows.begin(), 128);

    const auto upright = drawnParts (writeSchematic (findNetlistClass ("tonestack_passive_irh_w_volume")->data->definition), pins);
    ASSERT_EQ (upright.count ("R2"), 1u);
    ASSERT_EQ (upright.count ("C5"), 1u);
    EXPECT_EQ (upright.at ("R2").orientation, "R0");
    EXPECT_EQ (upright.at ("C5").orientation, "R0");
    EXPECT_NE (upright.at ("R2").x, upright.at ("C5").x);
    EXPECT_LT (std::abs (upright.at ("R2").x - upright.at ("C5").x), 200);
    EXPECT_EQ (upright.at ("R2").y + 48, upright.at ("C5").y + 32);
}
} // namespace
} // namespace tubeforge
