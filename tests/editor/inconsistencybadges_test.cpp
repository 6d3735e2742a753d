// The inconsistency badges of a module panel: when each shows, what its bubble says, and that the panel's timer
// feeds them from what the module's processing side published.

#include "tests/editor/editorfixture.h"

#include "engine/engine.h"
#include "gui/editor/inconsistencybadges.h"

#include <cmath>
#include <limits>

namespace tubeforge::test
{
namespace
{
// Feeds pairs of ratios, the current one first and the accumulated one second, to two badges on a
// bare component and reads back their visibility and bubble texts. Each case runs once for either
// badge, with the other held at a ratio that shows nothing. The last test takes the whole path
// instead: a block played through the processor makes the module publish its ratios, and the panel
// passes them to its badges while messages are pumped.
struct badgeCase
{
    const char* name;
    double ratio;
    bool shown;
    // Compared as text, so the digits count. The figures grow by about 6 for each doubling: 128.5
    // is a little over 7 doublings of 1, which gives about 42.
    const char* decibels; // the figure the bubble's title gives, or null when it is empty
};

std::ostream& operator<< (std::ostream& os, const badgeCase& c) { return os << c.name; }

class inconsistencyBadge : public ::testing::TestWithParam<badgeCase>
{
};

TEST_P (inconsistencyBadge, showsAboveTheThresholdWithTheRatioInDecibels)
{
    const auto& c = GetParam();
    juce::Component panel;
    panel.setSize (400, 100);
    inconsistencyBadges badges (panel);
    // Both rounds use the same badges. The second sets the current ratio back to 1.0, so a badge
    // shown in the first round has to hide again.
    for (const bool accumulated : { false, true })
    {
        badges.update (accumulated ? 1.0 : c.ratio, accumulated ? c.ratio : 1.0);
        auto& badge = accumulated ? badges.heldBadge() : badges.currentBadge();
        auto& other = accumulated ? badges.currentBadge() : badges.heldBadge();
        EXPECT_EQ (badge.isVisible(), c.shown) << accumulated;
        EXPECT_FALSE (other.isVisible()) << accumulated;
        if (c.decibels == nullptr)
        {
            EXPECT_TRUE (badge.tipformat.isEmpty()) << accumulated;
            continue;
        }
        // The caret parts the bubble's title from its body.
        const auto title = badge.tipformat.upToFirstOccurrenceOf ("^", false, false);
        EXPECT_TRUE (title.startsWith ("Maximum inconsistency error for some circuit in this module is: "
                                       + juce::String (c.decibels) + "dB"))
            << title;
        // Only the accumulated badge warns that its value may be old, since it can outlast the
        // error that caused it.
        EXPECT_EQ (title.contains ("accumulated value may be old"), accumulated);
        EXPECT_EQ (badge.tipformat.fromFirstOccurrenceOf ("^", false, false),
                   "...which means the error is to large to ignore. Please contact the developer.");
    }
}

// The threshold itself doesn't count as above: 128.0 stays hidden and 128.5 shows. Comparisons
// with NaN are false, so that ratio shows nothing.
INSTANTIATE_TEST_SUITE_P (modulePanel, inconsistencyBadge,
                          ::testing::Values (badgeCase { "none", 1.0, false, nullptr },
                                             badgeCase { "atTheThreshold", 128.0, false, nullptr },
                                             badgeCase { "justAbove", 128.5, true, "42.033" },
                                             badgeCase { "large", 1.0e4, true, "79.725" },
                                             badgeCase { "notANumber", std::numeric_limits<double>::quiet_NaN(),
                                                         false, nullptr }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (modulePanel, aBadgeHidesAgainWhenTheRatioFallsBackAndSitsEitherSideOfTheCentre)
{
    juce::Component panel;
    panel.setSize (400, 100);
    inconsistencyBadges badges (panel);
    // The panel is 400 wide, so its centre is at 200: the current badge ends there at the latest
    // and the accumulated one starts there.
    EXPECT_LE (badges.currentBadge().getRight(), 200);
    EXPECT_EQ (badges.heldBadge().getX(), 200);
    EXPECT_EQ (badges.currentBadge().getY(), 0);
    badges.update (300.0, 300.0);
    EXPECT_TRUE (badges.currentBadge().isVisible());
    // A marker that would be overwritten if the next update built the text again.
    badges.currentBadge().tipformat = "kept";
    badges.update (300.0, 300.0); // the same ratio changes nothing
    EXPECT_EQ (badges.currentBadge().tipformat, "kept");
    // 2.0 is under the threshold of 128, so this badge hides and loses its text, while the other
    // keeps its 300.0.
    badges.update (2.0, 300.0);
    EXPECT_FALSE (badges.currentBadge().isVisible());
    EXPECT_TRUE (badges.currentBadge().tipformat.isEmpty());
    EXPECT_TRUE (badges.heldBadge().isVisible());
}

TEST (modulePanel, aBlockPublishesTheModulesRatiosAndTheHiddenBadgesFollowThem)
{
    editorWorld w;
    auto* panel = w.panelAt (0);
    ASSERT_NE (panel, nullptr);
    auto* module = panel->getModule();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    block.clear();
    w.processor->processBlock (block, midi);
    // The factory preset's circuits agree with their simulations: nothing to show.
    EXPECT_GE (module->getPublishedInconsistencyError(), 1.0);
    EXPECT_LE (module->getPublishedInconsistencyError(), inconsistencyBadges::threshold);
    EXPECT_LE (module->getPublishedHeldInconsistencyError(), inconsistencyBadges::threshold);
    // Leaves the panel's timer time to run. Without it the badges would be hidden merely because
    // nothing had updated them yet.
    pump (250);
    EXPECT_FALSE (panel->getBadges().currentBadge().isVisible());
    EXPECT_FALSE (panel->getBadges().heldBadge().isVisible());
}
} // namespace
} // namespace tubeforge::test
