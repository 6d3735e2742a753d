// The tweak page's overview of an amplifier whose clean path runs through a path aligner (the Korvane Parlour 40): the
// aligner plays as a wire, given the timing of the oversampled path it meets, so the overview draws it as the wire it
// is: the arrow from the stage before it runs straight through its place into the stage after it, its type named
// above the line, and no stage's box stands there. Snapshots go to build/gui-screenshots.

#include "tests/editor/tweakpagesupport.h"

#include "gui/tweak/amplifieroverview.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::test
{
namespace
{
// Whether a colour lies on the blend from `from` to `to` (antialiased text or line over the background), to within a
// few levels a channel; `share` is how far along.
bool onBlend (juce::Colour c, juce::Colour from, juce::Colour to, float& share)
{
    const float span = (float) to.getRed() - (float) from.getRed();
    share = ((float) c.getRed() - (float) from.getRed()) / span;
    auto near = [share] (juce::uint8 value, juce::uint8 a, juce::uint8 b) {
        return std::abs ((float) value - ((float) a + share * ((float) b - (float) a))) <= 4.0f;
    };
    return share >= -0.02f && share <= 1.02f && near (c.getGreen(), from.getGreen(), to.getGreen())
           && near (c.getBlue(), from.getBlue(), to.getBlue());
}

TEST (tweakPageOverview, showsThePathAlignerAsAWireBetweenTheStagesItJoins)
{
    editorWorld w;
    auto* amp = moduleShown (w, "Korvane Parlour 40");
    ASSERT_NE (amp, nullptr);
    auto* page = dynamic_cast<TweakUI*> (amp->openTweakPage());
    pump (100);
    ASSERT_NE (page, nullptr);
    auto* overview = page->getOverview();
    ASSERT_NE (overview, nullptr);
    const auto& blocks = overview->getBlocks();
    size_t at = blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].type == "pathaligner")
            at = i;
    ASSERT_LT (at, blocks.size()) << "the overview has no place for the path aligner";
    ASSERT_TRUE (blocks[at].onPath);
    ASSERT_GT (at, 0u);
    ASSERT_LT (at + 1, blocks.size());
    const auto& before = blocks[at - 1];
    const auto& aligner = blocks[at];
    const auto& after = blocks[at + 1];
    EXPECT_EQ (before.role, "Phase inverter");
    EXPECT_EQ (after.role, "Preamp 2");

    const auto image = snapshot (*overview, "tweakPage_overview_parlour40");
    const juce::Colour background (amplifierOverview::backgroundColour), wire (amplifierOverview::wireColour);
    // The wire runs unbroken along the centre line through the aligner's place, and on through the gap to each
    // stage beside it in its row (up to the arrow's head at the one after it).
    const int y = aligner.bounds.getCentreY();
    int from = aligner.bounds.getX(), to = aligner.bounds.getRight();
    if (before.bounds.getCentreY() == y)
        from = before.bounds.getRight() + 1;
    if (after.bounds.getCentreY() == y)
        to = after.bounds.getX() - 8;
    int broken = 0;
    for (int x = from; x < to; ++x)
        broken += image.getPixelAt (x, y) != wire ? 1 : 0;
    EXPECT_EQ (broken, 0) << "pixels off the wire along the line through the aligner, x " << from << " to " << to;
    // Within its place there is nothing but the background, the wire and its name in the wire's colour (no box, no
    // outline, no stage's fill behind a stage's label) ...
    int foreign = 0, named = 0;
    for (int py = aligner.bounds.getY(); py < aligner.bounds.getBottom(); ++py)
        for (int px = aligner.bounds.getX(); px < aligner.bounds.getRight(); ++px)
        {
            float share = 0.0f;
            const auto c = image.getPixelAt (px, py);
            if (! onBlend (c, background, wire, share))
                ++foreign;
            else if (share > 0.5f && py < y - 2)
                ++named;
        }
    EXPECT_EQ (foreign, 0) << "pixels of another colour where the aligner stands";
    // ... and its name, above the line.
    EXPECT_GT (named, 20) << "the aligner's type is not named above its wire";
    page->sayAndClose ("Done");
    pump (50);
}
} // namespace
} // namespace tubeforge::test
