// The preset manager as a window of the editor: the title bar opens one at a time, a description is stored only
// by Return, and Escape closes it after a click anywhere inside it.
#include "tests/gui/presetmanagerworld.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
// Tests the manager's life inside the window: opening, storing a description and closing. The
// world opens a manager of its own, which the first test closes before it calls openPresetManager
// itself. The Escape test takes its cases from a table of places to click, clicks there, sends the
// key to the window's peer and compares pictures taken before and after. Safe pointers let the
// tests ask about a manager that may have been deleted.
TEST (presetManager, theTitleBarOpensOneManagerAtATime)
{
    managerWorld w;
    w.dialog->sayAndClose ({});
    pumpMessages (20);
    juce::Component::SafePointer<presetmanagerPRESETS> first (openPresetManager (&w.window->content(), w.engine.get()));
    // A second call while the first manager is open returns that same component instead of
    // stacking another on top.
    EXPECT_EQ (openPresetManager (&w.window->content(), w.engine.get()), first.getComponent());
    first->sayAndClose ({});
    pumpMessages (20);
    // After closing, opening has to work again; a leftover record of the first manager would
    // prevent it.
    juce::Component::SafePointer<presetmanagerPRESETS> second (openPresetManager (&w.window->content(), w.engine.get()));
    EXPECT_NE (second.getComponent(), nullptr);
    second->sayAndClose ({});
}

TEST (presetManager, aDescriptionIsStoredOnlyByReturn)
{
    managerWorld w;
    w.unfold (w.rhythm);
    w.row (w.rhythm, "Clean")->say ("jControl", "unfold");
    pumpMessages (50);
    auto* info = dynamic_cast<preset_metainfo_PRESET*> (w.panel (w.rhythm)->getMetaPanel());
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getHeight(), 60) << "no screenshot: 22 + 30 + 8";
    bankentry bank;
    presetentry preset;
    // Fills both entries through its arguments; they are needed to read the description.
    ASSERT_TRUE (findPreset (w.rhythm, w.ids["Clean"], bank, preset));
    info->getDescriptionEditor().setText ("Glassy, for arpeggios.", true);
    // Leaving the field is simulated by calling the handler, so the typed text is there but not
    // confirmed.
    info->getDescriptionEditor().focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (getMetaDescription (bank, preset), "");
    info->textEditorReturnKeyPressed (info->getDescriptionEditor());
    // Looked up again after Return, so that the check starts from the entries as they are found
    // now.
    ASSERT_TRUE (findPreset (w.rhythm, w.ids["Clean"], bank, preset));
    EXPECT_EQ (getMetaDescription (bank, preset), "Glassy, for arpeggios.");
    // The search finds a preset by its description.
    w.list().say ("searchfilter", "arpeggio");
    // "arpeggio" is only a part of the stored "arpeggios.", so a partial word is enough for a hit.
    EXPECT_NE (w.row (w.rhythm, "Clean"), nullptr);
    EXPECT_EQ (w.row (w.rhythm, "Crunch"), nullptr);
}

// Where a player clicks inside the open manager before pressing Escape: a component and a point of it.
struct escapeCase
{
    // Also goes into the names of the two pictures, so each case keeps its own pair.
    const char* name;
    // A function, because the components exist only once the test has built its world. The point
    // is in the component's own coordinates.
    std::function<std::pair<juce::Component*, juce::Point<int>> (managerWorld&)> clicked;
};

class presetManagerEscape : public ::testing::TestWithParam<escapeCase>
{
};

TEST_P (presetManagerEscape, closesTheManagerAfterAClickInsideIt)
{
    managerWorld w;
    // The cases that click a preset row need "Crunch" to be listed.
    w.unfold (w.rhythm);
    const auto [target, point] = GetParam().clicked (w);
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->isShowing());
    w.window->click (w.inWindow (*target, point));
    pumpMessages (50);
    ASSERT_NE (w.dialog.getComponent(), nullptr) << "the click itself closed the manager";
    const auto open = snapshot (w.window->content(), juce::String ("presetmanager_escape_before_") + GetParam().name);
    ASSERT_NE (w.window->peer(), nullptr);
    // The key enters through the peer, as a real key press does, and JUCE passes it on from the
    // component that has the focus. That makes the place of the click matter.
    w.window->peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (50);
    // Deleted, closing or hidden all count as closed. The null test comes first because the other
    // two use the pointer.
    EXPECT_TRUE (w.dialog == nullptr || w.dialog->isClosing() || ! w.dialog->isShowing())
        << "Escape left the manager open";
    // Nothing of the manager is left on the window.
    const auto after = snapshot (w.window->content(), juce::String ("presetmanager_escape_after_") + GetParam().name);
    // The manager covered the centre before, so the same pixel has to look different once it is
    // gone.
    const auto centre = after.getBounds().getCentre();
    EXPECT_NE (storedPixel (open, centre.x, centre.y), storedPixel (after, centre.x, centre.y));
}

INSTANTIATE_TEST_SUITE_P (
    presetManager, presetManagerEscape,
    ::testing::Values (
        escapeCase { "heading",
                     [] (managerWorld& w) { return std::pair<juce::Component*, juce::Point<int>> (
                                                w.dialog.getComponent(), { w.dialog->getWidth() / 2, 12 }); } },
        escapeCase { "emptyListArea",
                     [] (managerWorld& w) {
                         auto* view = w.dialog->getPanel()->getViewport();
                         return std::pair<juce::Component*, juce::Point<int>> (view, { view->getWidth() / 2,
                                                                                       view->getHeight() - 20 });
                     } },
        escapeCase { "presetRow",
                     [] (managerWorld& w) {
                         // A missing row gives a null component and the point 0, 0, so the test
                         // fails at its own null check instead of crashing here.
                         auto* row = w.row (w.rhythm, "Crunch");
                         return std::pair<juce::Component*, juce::Point<int>> (
                             row, { row != nullptr ? row->getWidth() / 4 : 0, row != nullptr ? row->getHeight() / 2 : 0 });
                     } },
        escapeCase { "presetRowsLoadButton",
                     [] (managerWorld& w) {
                         auto* row = w.row (w.rhythm, "Crunch");
                         return std::pair<juce::Component*, juce::Point<int>> (
                             row, row != nullptr ? row->getLocalBounds().getCentre() : juce::Point<int>());
                     } },
        escapeCase { "searchField",
                     [] (managerWorld& w) {
                         auto* strip = w.list().getSearchStrip();
                         return std::pair<juce::Component*, juce::Point<int>> (
                             &strip->getField(), strip->getField().getLocalBounds().getCentre());
                     } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace tubeforge::test
