// A module's panel in the rack editor on a processor with the default preset, under a virtual X server: its menu's
// choices run after the handler has returned, only a parameter change marks the preset modified, its timers run while
// another thread holds the chain lock, a unit folds (under a red veil while output tone matching runs, its name in
// its strip), and a module preset is saved under its final name. Snapshots go to build/gui-screenshots.

#include "tests/editor/editorfixture.h"
#include "tests/editor/rackediting.h"

#include "engine/engine.h"
#include "gui/controls/control.h"
#include "gui/dialogs/dialognotifier.h"
#include "engine/module3rdparty.h"
#include "gui/editor/hostedpluginpanel.h"
#include "gui/editor/modulepicker.h"
#include "gui/editor/moduleselectoverlay.h"
#include "gui/editor/titlebar.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/look/palette.h"
#include "gui/panel/builderrules.h"
#include "gui/presets/rtgui.h"
#include "storage/options.h"

#include <atomic>
#include <set>
#include <thread>

namespace tubeforge::test
{
namespace
{
// Menu choices that delete or replace the panel's module run after the menu's handler, never inside it.
struct postedCase
{
    const char* name;
    int menuId;
    int countChange;
};

class postedMenuChoice : public ::testing::TestWithParam<postedCase>
{
};

TEST_P (postedMenuChoice, runsAfterTheHandlerHasReturned)
{
    const auto c = GetParam();
    editorWorld w;
    const int before = w.gui().getNumModulesShown();
    auto* module = w.engine().getModuleAt (0, 1, 0);
    juce::Component::SafePointer<jModuleGUI> panel (w.panelAt (0));
    ASSERT_NE (panel, nullptr);
    panel->menuChoice (c.menuId);
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 0), module) << "the module changed inside the handler";
    EXPECT_NE (panel, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return panel == nullptr; })) << "the panel outlived its module";
    EXPECT_EQ (w.gui().getNumModulesShown(), before + c.countChange);
    if (c.countChange == 0)
    {
        ASSERT_NE (w.panelAt (0), nullptr) << "the fresh module got no panel";
        EXPECT_TRUE (w.panelAt (0)->isShowing());
    }
}

INSTANTIATE_TEST_SUITE_P (modulePanelMenu, postedMenuChoice,
                          ::testing::Values (postedCase { "reset", 32, 0 }, postedCase { "delete", 1, -1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (modulePanel, onlyAParameterChangeMarksThePresetModified)
{
    editorWorld w;
    auto* panel = panelWithControl (w, "fGain");
    ASSERT_NE (panel, nullptr);
    w.engine().markPresetModified (false, "test");
    panel->say ("remove midi mapping", "fGain");
    panel->say ("Done");
    EXPECT_FALSE (w.engine().isPresetModified());
    EXPECT_EQ ((int) panel->ask ("jControl", "MIDI_Mapping_Enabled"), 1);
    panel->say ("jControl", "fGain", 0.25);
    EXPECT_TRUE (w.engine().isPresetModified());
    EXPECT_TRUE (pumpUntil ([&] { return std::abs ((double) panel->getModule()->getParameterValue ("fGain") - 0.25) < 1e-6; }));
}

TEST (modulePanel, itsTimersRunWhileAnotherThreadHoldsTheChainLock)
{
    editorWorld w;
    auto* module = panelWithControl (w, "fGain")->getModule();
    w.editor.reset();
    // The panel alone in a window: its controls poll, repaint and blink while the chain lock is held elsewhere.
    testWindow window (900, 200);
    jModuleGUI panel (module, module->getArchive(), 1, &window.content(), false);
    window.content().addAndMakeVisible (panel);
    pump (100);
    std::atomic<bool> held { false }, release { false };
    std::thread audio ([&] {
        const juce::ScopedLock sl (w.engine().getChainLock());
        held = true;
        // Let go after 10 s at the latest, so a message thread that waits shows as a failure, not a hang.
        for (int ms = 0; ms < 10000 && ! release; ++ms)
            juce::Thread::sleep (1);
    });
    while (! held)
        juce::Thread::sleep (1);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    panel.repollControls();
    panel.repaint();
    pump (400);
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    release = true;
    audio.join();
    // A message thread that waited for the lock would take the whole 10 s; 400 ms of messages take far less than half
    // of that even on a machine busy with the whole suite.
    EXPECT_LT (elapsed, 5000.0);
}

TEST (modulePanel, aUnitThatAsksForItFoldsUnderARedVeilWhileOutputToneMatchingRuns)
{
    editorWorld w;
    auto* module = w.engine().getModuleAt (0, 1, 0);
    ASSERT_NE (module, nullptr);
    jModuleGUI panel (module, module->getArchive(), 1, w.gui().getContent(), true);
    const int full = panel.getHeight();
    ASSERT_GT (full, jModuleGUI::foldedHeight);
    // The engine of this build never runs output tone matching: its timer keeps the panel as it is.
    pump (250);
    EXPECT_FALSE (panel.isDisabledForToneMatching());
    panel.followToneMatching (true);
    EXPECT_TRUE (panel.isDisabledForToneMatching());
    EXPECT_EQ (panel.getHeight(), jModuleGUI::foldedHeight);
    const auto veiled = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_GT (veiled.getPixelAt (2, 12).getRed(), veiled.getPixelAt (2, 12).getBlue());
    panel.followToneMatching (false);
    EXPECT_EQ (panel.getHeight(), full);
}

TEST (modulePanel, aFoldedUnitShowsItsNameInItsStrip)
{
    editorWorld w;
    auto* module = w.engine().getModuleAt (0, 1, 0);
    ASSERT_NE (module, nullptr);
    module->setFoldedUp (true);
    jModuleGUI panel (module, module->getArchive(), 1, w.gui().getContent(), true);
    ASSERT_EQ (panel.getHeight(), jModuleGUI::foldedHeight);
    const auto image = snapshot (panel, "folded_rack_unit");
    // The accent-coloured name in a dark label at the strip's centre.
    const auto accent = palette::accentColour();
    int lettering = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = image.getWidth() / 2 - 80; x < image.getWidth() / 2 + 80; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            lettering += std::abs (c.getRed() - accent.getRed()) + std::abs (c.getGreen() - accent.getGreen())
                             + std::abs (c.getBlue() - accent.getBlue())
                         < 90;
        }
    EXPECT_GT (lettering, 40) << "no name on the folded strip of " << module->getName();
    module->setFoldedUp (false);
}

TEST (modulePanel, aModulePresetIsSavedUnderItsFinalNameAndReplacedOnlyWhenTheUserAgrees)
{
    editorWorld w;
    auto* panel = panelWithControl (w, "fGain");
    ASSERT_NE (panel, nullptr);
    const auto folder = panel->presetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.isAChildOf (editorDataFolder()));
    const auto final = folder.getChildFile ("crunch.t4module");
    final.deleteFile();

    recordingNotifier notifier;
    scopedNotifier installed (notifier);
    panel->saveModulePresetAs (folder.getChildFile ("crunch"));
    ASSERT_TRUE (final.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("crunch").exists());
    EXPECT_TRUE (notifier.entries().empty());
    juce::MemoryBlock first;
    ASSERT_TRUE (final.loadFileAsData (first));

    // The same name again, over a file that holds something else: the question names the final file; declining
    // keeps that file, agreeing replaces it with the module's preset.
    ASSERT_TRUE (final.replaceWithText ("old"));
    panel->saveModulePresetAs (folder.getChildFile ("crunch"));
    ASSERT_EQ (notifier.entries().size(), 1u);
    EXPECT_TRUE (notifier.entries()[0].text.contains ("crunch.t4module"));
    EXPECT_EQ (final.loadFileAsString(), "old");
    notifier.queueAnswer (0);
    panel->saveModulePresetAs (folder.getChildFile ("crunch.t4module"));
    EXPECT_EQ (notifier.entries().size(), 2u);
    juce::MemoryBlock replaced;
    ASSERT_TRUE (final.loadFileAsData (replaced));
    EXPECT_EQ (replaced, first);
    juce::StringArray left;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        left.add (f.getFileName());
    EXPECT_EQ (left, juce::StringArray ("crunch.t4module"));
}
} // namespace
} // namespace tubeforge::test
