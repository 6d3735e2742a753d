// The mixer and about dialogs over a window standing in for the editor, with an engine of their own: the mixer
// panels route their controls to the engine's parameters, the input mixer restores the routing it found, and the
// about box shows its panel from the about folder.

#include "factorydatafolder.h"
#include "controltestsupport.h"
#include "guitestsupport.h"

#include "engine/engine.h"
#include "gui/controls/control.h"
#include "gui/controls/fileselector.h"
#include "gui/kinds/aboutdialog.h"
#include "gui/kinds/comboboxtext.h"
#include "gui/kinds/mixerdialog.h"
#include "gui/kinds/mixerpanel.h"
#include "gui/kinds/tuner.h"
#include "gui/presets/presetmanager.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// The tests here drive real mixer and about dialogs through the calls a user's action ends in: say
// sets a control, ask reads one, and the result is looked up in the engine, the window's children
// or a snapshot. They share one fixture, whose members are built in the order written and
// destroyed in reverse, so the window goes before the engine and the engine before the data
// folder. A dialog is made with new and held by a bare pointer; sayAndClose, then pumping
// messages, ends it, and the pointer must not be used afterwards.
struct mixerFixture : public ::testing::Test
{
    factoryDataFolder data;
    std::unique_ptr<jcEngine> engine { createEngine (nullptr) };
    testWindow window { 900, 700 };
};

// The parameter picks the side: true is the input mixer, false the output mixer. Deriving from the
// fixture as well gives each parameterised run its own engine and window.
class mixerDialog : public mixerFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P (mixerDialog, buildsItsPanelFromTheGuiFolderWithTheProfileChoices)
{
    ASSERT_TRUE (data.isReady());
    const bool input = GetParam();
    auto* dialog = new mixerio_forced (&window.content(), *engine, input);
    auto& panel = dialog->getPanel();
    EXPECT_TRUE (panel.getLoadProblems().isEmpty()) << panel.getLoadProblems().joinIntoString ("\n");
    EXPECT_GT (panel.getWidth(), 0);
    EXPECT_EQ (dialog->getWidth(), panel.getWidth()) << "the dialog is fitted to its panel";
    // The cast gives null both when the panel has no control of that name and when the control is
    // of another kind, so the pointer is asserted before use.
    auto* list = dynamic_cast<jControlComboBoxText*> (panel.findControl (input ? "INPUT_SOURCE_PROFILES"
                                                                               : "OUTPUT_SOURCE_PROFILES"));
    ASSERT_NE (list, nullptr);
    // At least two, not exactly two: only the fixed entries at 0 and 1 are read below, and further
    // entries may follow them.
    ASSERT_GE (list->getCombo().getNumItems(), 2);
    EXPECT_EQ (list->getCombo().getItemText (0), mixerio_panel::reuseProfileText);
    EXPECT_EQ (list->getCombo().getItemText (1), mixerio_panel::recordProfileText);
    pumpMessages (50);
    snapshot (window.content(), input ? "mixerDialog_input" : "mixerDialog_output");
    dialog->sayAndClose ({});
    pumpMessages (20);
}

// Instantiates each TEST_P of mixerDialog, the one further down included, once per side. The
// lambda's text becomes part of the test's name, so it must be unique and keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (sides, mixerDialog, ::testing::Values (true, false),
                          [] (const auto& info) { return std::string (info.param ? "input" : "output"); });

// The input mixer starts the engine's tuner, and its panel shows it: the strings of the engine's tuning, polled
// from the engine while the mixer is open.
TEST_F (mixerFixture, theInputMixerShowsTheTunerWithTheStringsOfTheTuning)
{
    ASSERT_TRUE (data.isReady());
    auto* dialog = new mixerio_forced (&window.content(), *engine, true);
    // The tuner is found by its type, not by a name, so all controls are collected first. With
    // several tuners the last would be taken.
    std::vector<jControl*> controls;
    dialog->getPanel().getControls (controls);
    jControlTunerUI* tuner = nullptr;
    for (auto* c : controls)
        if (auto* t = dynamic_cast<jControlTunerUI*> (c))
            tuner = t;
    ASSERT_NE (tuner, nullptr) << "no tuner on the input mixer";
    EXPECT_TRUE (tuner->isShowing());
    EXPECT_GT (tuner->getWidth(), 300);
    // Polled by hand so that the strings are read at this point, without waiting for a timer.
    tuner->pollOnce();
    EXPECT_EQ (tuner->getStrings().size(), 6u) << "the six strings of the standard tuning";
    pumpMessages (50);
    snapshot (window.content(), "mixerDialog_input_tuner");
    dialog->sayAndClose ({});
    pumpMessages (20);
}

TEST_F (mixerFixture, aKnobOfTheMixerSetsTheEngineParameterItIsBoundTo)
{
    ASSERT_TRUE (data.isReady());
    // A panel alone is enough here: it works on the engine without a dialog or a window around it.
    mixerio_panel panel (*engine, false);
    panel.say ("jControl", "outputadjustdb", -6.0, {});
    EXPECT_DOUBLE_EQ ((double) engine->getParameterValue ("outputadjustdb"), -6.0);
    // Exact comparison is sound because -6 has an exact binary form, so the trip through the
    // engine has no rounding to allow for.
    EXPECT_EQ ((double) panel.ask ("jControl", "outputadjustdb"), -6.0) << "the panel reads back the engine's value";
}

TEST_F (mixerFixture, theInputMixerRestoresTheRoutingItFoundWhenItCloses)
{
    ASSERT_TRUE (data.isReady());
    // Set before the panel is built, because the panel keeps the routing it finds. The 1 differs
    // from the 3 the panel sets below, so a routing left unrestored would show.
    engine->paramToCore ("global_streaming_routing", 1, true, true);
    {
        // The inner block ends the panel's life before the last check. No close call is made, so
        // it is the panel's destruction that has to put the routing back.
        mixerio_panel panel (*engine, true);
        // The control's value is not the engine's: 0 on the control is routing 3 in the engine,
        // and asking the control translates it back to 0.
        panel.say ("jControl", "TMX_BYPASS_PRESET", 0, {});
        EXPECT_EQ ((int) engine->getParameterValue ("global_streaming_routing"), 3);
        EXPECT_EQ ((int) panel.ask ("jControl", "TMX_BYPASS_PRESET"), 0);
    }
    EXPECT_EQ ((int) engine->getParameterValue ("global_streaming_routing"), 1);
}

TEST_F (mixerFixture, savingAUserProfileWithoutANameAsksForOne)
{
    ASSERT_TRUE (data.isReady());
    // The recorder is declared before the scope that installs it and before the panel, so it
    // outlives both and can take messages until the panel is gone.
    recordingNotifier notes;
    scopedNotifier installed (notes);
    mixerio_panel panel (*engine, true);
    panel.say ("jControl", "user_profile_save", 1, {});
    EXPECT_TRUE (notes.texts().contains ("Please type a name in the drop down box."))
        << notes.texts().joinIntoString ("|");
}

// How much of an area changed between two snapshots.
double changedShare (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    // Pixels are compared exactly, so the slightest difference in colour counts as a change. The
    // right and bottom edges are exclusive: an area at y 10 with height 5 covers rows 10 to 14.
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += storedPixel (before, x, y) != storedPixel (after, x, y);
    // The divisor is at least 1, so an empty area gives 0 instead of dividing by zero. With 12000
    // changed pixels in an area of 200 by 100 the share is 0.6.
    return (double) changed / (double) std::max (1, area.getWidth() * area.getHeight());
}

// "Reuse the most recent profile" on either mixer, once a profile has been recorded, opens the profile browser of
// its side over the editor; so does a file selector in profile mode.
TEST_P (mixerDialog, reusingTheRecentProfileOpensTheProfileBrowserOverTheEditor)
{
    ASSERT_TRUE (data.isReady());
    installProfileBrowserOpeners();
    const bool input = GetParam();
    engine->setSampleRate (48000.0f);
    // Each side has its own parameter for this, and it is set before the dialog is built. The
    // assertion below confirms that the panel then offers a recent profile for that side.
    engine->paramToCore (input ? "pickupprofilenow" : "profilenow", 0, true, true); // a recent recording
    auto* dialog = new mixerio_forced (&window.content(), *engine, input);
    auto& panel = dialog->getPanel();
    ASSERT_TRUE (input ? panel.inputQuickProfileAvailable() : panel.outputQuickProfileAvailable());
    panel.fillProfileLists();
    pumpMessages (50);
    // Taken after pumping, so that painting still pending from the mixer's opening is not counted
    // as a change made by the browser.
    const auto before = snapshot (window.content(), input ? "profileBrowser_inputBefore" : "profileBrowser_outputBefore");
    panel.say ("jControl", input ? "INPUT_TMX_SETUP" : "OUTPUT_TMX_SETUP", 1, {});
    pumpMessages (50);
    auto* browser = findChild<presetmanagerTMX> (window.content());
    ASSERT_NE (browser, nullptr) << "no profile browser opened";
    const auto after = snapshot (window.content(), input ? "profileBrowser_fromInputMixer" : "profileBrowser_fromOutputMixer");
    // The browser's bounds are in its parent's coordinates; they serve as picture coordinates as
    // long as that parent is the window's content, which the snapshot shows. More than half of the
    // area must differ, so a browser that exists but paints nothing fails.
    EXPECT_GT (changedShare (before, after, browser->getBoundsInParent()), 0.5) << "the browser is not drawn";
    // The browser is closed before the mixer that opened it, with messages pumped after each.
    browser->sayAndClose ({});
    pumpMessages (20);
    dialog->sayAndClose ({});
    pumpMessages (20);
}

TEST_F (mixerFixture, aFileSelectorInProfileModeOpensTheProfileBrowserAndTakesItsChoice)
{
    ASSERT_TRUE (data.isReady());
    installProfileBrowserOpeners();
    recordingPanel panel;
    panel.setSize (200, 120);
    auto* selector = addControl<jControlFileSelector> (panel, "TMX_PROFILE");
    selector->setChoice ("profiles/output", "*", true, true, -1);
    // The selector sits in a panel outside the window, so it is told where its browser belongs:
    // the search below looks in the window's content.
    selector->setMessageTarget (&window.content());
    selector->setBounds (0, 0, 120, 22);
    const auto before = snapshot (window.content(), "profileBrowser_selectorBefore");
    selector->mouseDown (eventOn (*selector, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    pumpMessages (50);
    EXPECT_TRUE (selector->hasOpenChoice());
    auto* browser = findChild<presetmanagerTMX> (window.content());
    ASSERT_NE (browser, nullptr) << "no profile browser opened";
    const auto after = snapshot (window.content(), "profileBrowser_fromFileSelector");
    EXPECT_GT (changedShare (before, after, browser->getBoundsInParent()), 0.5);
    // The browser's choice becomes the selector's value, and the browser closes.
    selector->say ("file", "a.tmxprofile", "/x/profiles/output/a.tmxprofile", "profiles/output/a.tmxprofile");
    ASSERT_EQ (panel.saidValues ("TMX_PROFILE").size(), 1u);
    pumpMessages (50);
    // Looked up afresh after pumping, since the earlier pointer may refer to a deleted browser by
    // now.
    EXPECT_EQ (findChild<presetmanagerTMX> (window.content()), nullptr);
}

TEST_F (mixerFixture, aboutBoxShowsThePanelOfTheAboutFolder)
{
    ASSERT_TRUE (data.isReady());
    auto archive = openSimpleArchive (dataFolderLocation::factory().getChildFile ("gui/about").getFullPathName());
    ASSERT_NE (archive, nullptr) << "the about folder is read without a parent";
    // The archive is moved into the about box, so the local pointer is null from here on.
    auto* about = new jAbout (&window.content(), std::move (archive), "about_tubeforge.xml");
    EXPECT_EQ (about->getTitleBar()->getTitle(), "About this program...");
    EXPECT_TRUE (about->getPanel().getLoadProblems().isEmpty());
    EXPECT_GT (about->getPanel().getWidth(), 0);
    EXPECT_EQ (about->getWidth(), about->getPanel().getWidth());
    pumpMessages (20);
    snapshot (window.content(), "aboutDialog");
    about->sayAndClose ({});
    pumpMessages (20);
}

TEST_F (mixerFixture, aboutBoxWithoutItsFolderStillOpensWithItsTitle)
{
    // With a null archive there is nothing to read the panel from: the box must still come up,
    // with its title and a panel that exists but has no children.
    auto* about = new jAbout (&window.content(), nullptr, "about_tubeforge.xml");
    EXPECT_EQ (about->getTitleBar()->getTitle(), "About this program...");
    EXPECT_EQ (about->getPanel().getNumChildComponents(), 0);
    about->sayAndClose ({});
    pumpMessages (20);
}
} // namespace
} // namespace tubeforge::test
