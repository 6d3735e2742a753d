// The mixer and about dialogs over a window standing in for the editor, with an engine of their own: the mixer
// panels route their controls to the engine's parameters, the input mixer restores the routing it found, and the
// about box shows its panel from the about folder.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "engine/engine.h"
#include "gui/controls/control.h"
#include "gui/kinds/aboutdialog.h"
#include "gui/kinds/comboboxtext.h"
#include "gui/kinds/mixerdialog.h"
#include "gui/kinds/mixerpanel.h"
#include "gui/kinds/tuner.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
struct mixerFixture : public ::testing::Test
{
    factoryDataFolder data;
    std::unique_ptr<jcEngine> engine { createEngine (nullptr) };
    testWindow window { 900, 700 };
};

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
    auto* list = dynamic_cast<jControlComboBoxText*> (panel.findControl (input ? "INPUT_SOURCE_PROFILES"
                                                                               : "OUTPUT_SOURCE_PROFILES"));
    ASSERT_NE (list, nullptr);
    ASSERT_GE (list->getCombo().getNumItems(), 2);
    EXPECT_EQ (list->getCombo().getItemText (0), mixerio_panel::reuseProfileText);
    EXPECT_EQ (list->getCombo().getItemText (1), mixerio_panel::recordProfileText);
    pumpMessages (50);
    snapshot (window.content(), input ? "mixerDialog_input" : "mixerDialog_output");
    dialog->sayAndClose ({});
    pumpMessages (20);
}

INSTANTIATE_TEST_SUITE_P (sides, mixerDialog, ::testing::Values (true, false),
                          [] (const auto& info) { return std::string (info.param ? "input" : "output"); });

// The input mixer starts the engine's tuner, and its panel shows it: the strings of the engine's tuning, polled
// from the engine while the mixer is open.
TEST_F (mixerFixture, theInputMixerShowsTheTunerWithTheStringsOfTheTuning)
{
    ASSERT_TRUE (data.isReady());
    auto* dialog = new mixerio_forced (&window.content(), *engine, true);
    std::vector<jControl*> controls;
    dialog->getPanel().getControls (controls);
    jControlTunerUI* tuner = nullptr;
    for (auto* c : controls)
        if (auto* t = dynamic_cast<jControlTunerUI*> (c))
            tuner = t;
    ASSERT_NE (tuner, nullptr) << "no tuner on the input mixer";
    EXPECT_TRUE (tuner->isShowing());
    EXPECT_GT (tuner->getWidth(), 300);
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
    mixerio_panel panel (*engine, false);
    panel.say ("jControl", "outputadjustdb", -6.0, {});
    EXPECT_DOUBLE_EQ ((double) engine->getParameterValue ("outputadjustdb"), -6.0);
    EXPECT_EQ ((double) panel.ask ("jControl", "outputadjustdb"), -6.0) << "the panel reads back the engine's value";
}

TEST_F (mixerFixture, theInputMixerRestoresTheRoutingItFoundWhenItCloses)
{
    ASSERT_TRUE (data.isReady());
    engine->paramToCore ("global_streaming_routing", 1, true, true);
    {
        mixerio_panel panel (*engine, true);
        panel.say ("jControl", "TMX_BYPASS_PRESET", 0, {});
        EXPECT_EQ ((int) engine->getParameterValue ("global_streaming_routing"), 3);
        EXPECT_EQ ((int) panel.ask ("jControl", "TMX_BYPASS_PRESET"), 0);
    }
    EXPECT_EQ ((int) engine->getParameterValue ("global_streaming_routing"), 1);
}

TEST_F (mixerFixture, savingAUserProfileWithoutANameAsksForOne)
{
    ASSERT_TRUE (data.isReady());
    recordingNotifier notes;
    scopedNotifier installed (notes);
    mixerio_panel panel (*engine, true);
    panel.say ("jControl", "user_profile_save", 1, {});
    EXPECT_TRUE (notes.texts().contains ("Please type a name in the drop down box."))
        << notes.texts().joinIntoString ("|");
}

TEST_F (mixerFixture, aboutBoxShowsThePanelOfTheAboutFolder)
{
    ASSERT_TRUE (data.isReady());
    auto archive = openSimpleArchive (dataFolderLocation::factory().getChildFile ("gui/about").getFullPathName());
    ASSERT_NE (archive, nullptr) << "the about folder is read without a parent";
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
    auto* about = new jAbout (&window.content(), nullptr, "about_tubeforge.xml");
    EXPECT_EQ (about->getTitleBar()->getTitle(), "About this program...");
    EXPECT_EQ (about->getPanel().getNumChildComponents(), 0);
    about->sayAndClose ({});
    pumpMessages (20);
}
} // namespace
} // namespace tubeforge::test
