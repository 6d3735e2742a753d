// The rack editor on a processor with the default preset, driven by scripted mouse events under a virtual X server:
// the panels of the rack, a knob, the module picker and the drop overlay, the module menu, notifications and the
// circuits' real-time items. Snapshots go to build/gui-screenshots.

#include "tests/editor/editorfixture.h"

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
jModuleGUI* panelWithControl (editorWorld& w, const juce::String& name)
{
    for (int i = 0; i < w.gui().getNumModulesShown(); ++i)
        if (auto* p = w.panelAt (i); p != nullptr && p->findControl (name, true) != nullptr)
            return p;
    return nullptr;
}

moduleselect* openPicker (editorWorld& w)
{
    w.gui().getTitleBar()->say ("jControl", "modulepicker");
    return dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
}

moduleunit* tileNamed (moduleselect& picker, const juce::String& name)
{
    for (auto* t : picker.getShownTiles())
        if (t->getModuleName() == name)
            return t;
    return nullptr;
}

void clickTile (editorWorld& w, moduleselect& picker, moduleunit& tile)
{
    picker.getViewport()->setViewPosition (0, tile.getY());
    w.window->mouseMove (w.centreOf (tile));
    w.click (tile);
}

moduleselectoverlay* openOverlay (editorWorld& w)
{
    for (auto* c : w.gui().getContent()->getChildren())
        for (auto* inner : c->getChildren())
            if (auto* o = dynamic_cast<moduleselectoverlay*> (inner))
                return o;
    return nullptr;
}

TEST (rackEditor, opensOnTheDefaultPresetWithOnePanelPerModuleStackedFromTheTop)
{
    editorWorld w;
    ASSERT_NE (w.editor, nullptr);
    EXPECT_EQ (w.gui().getShownChain(), 0);
    EXPECT_EQ (w.gui().getShownSubChain(), 1);
    const int n = w.gui().getNumModulesShown();
    ASSERT_GT (n, 0) << "the default preset puts its modules into chain A's amps";
    int y = 0;
    for (int i = 0; i < n; ++i)
    {
        auto* panel = w.panelAt (i);
        ASSERT_NE (panel, nullptr) << i;
        EXPECT_TRUE (panel->isShowing()) << i;
        const auto placed = panel->getBoundsInParent();
        EXPECT_EQ (placed.getY(), y) << i;
        EXPECT_LE (placed.getRight(), jEngineGUI::logicalWidth - 10) << "the rack's width holds the whole unit";
        y += placed.getHeight();
    }
    EXPECT_EQ (w.gui().getWidth(), jEngineGUI::logicalWidth);
    EXPECT_TRUE (w.engine().hasEditor());
    snapshot (w.window->content(), "editor_default_preset");
}

TEST (rackEditor, closingTheEditorDetachesThePanelsFromTheirModules)
{
    editorWorld w;
    auto* module = w.engine().getModuleAt (0, 1, 0);
    ASSERT_NE (module, nullptr);
    ASSERT_NE (module->getGUI(), nullptr);
    w.editor.reset();
    EXPECT_EQ (module->getGUI(), nullptr);
    EXPECT_FALSE (w.engine().hasEditor());
}

TEST (rackEditor, aKnobTurnedWithTheMouseChangesTheModulesParameter)
{
    editorWorld w;
    auto* panel = panelWithControl (w, "fGain");
    ASSERT_NE (panel, nullptr) << "no module of the default preset has a gain knob";
    auto* knob = panel->findControl ("fGain", true);
    auto* module = panel->getModule();
    const double before = (double) module->getParameterValue ("fGain");

    const auto centre = w.centreOf (*knob);
    w.window->mouseMove (centre);
    w.window->mouseDown (centre);
    // The knob follows the held button on its drag timer.
    w.window->mouseDown (centre.translated (0, -30));
    pump (60);
    w.window->mouseUp (centre.translated (0, -30));

    EXPECT_TRUE (pumpUntil ([&] { return std::abs ((double) module->getParameterValue ("fGain") - before) > 1e-3; }))
        << "fGain stayed at " << before;
    EXPECT_TRUE (w.engine().isPresetModified());
    snapshot (w.window->content(), "editor_knob_turned");
}

TEST (rackEditor, aClickOnTheEmptyBoardOpensThePickerWhoseTileInsertsThePedal)
{
    editorWorld w;
    w.gui().showChain (0, 0);
    ASSERT_EQ (w.gui().getNumModulesShown(), 0);
    auto* board = w.gui().getShownBackground();
    ASSERT_NE (board, nullptr);
    w.window->click (w.where (*board, { 400, 250 }));
    auto* picker = dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
    ASSERT_NE (picker, nullptr) << "a click on the empty board opens the picker";
    auto* tile = tileNamed (*picker, "Tallow Overdrive");
    ASSERT_NE (tile, nullptr);
    for (auto* t : picker->getShownTiles())
        EXPECT_TRUE (findModuleByName (t->getModuleName()).categories.contains ("Pedals", true)) << t->getModuleName();
    snapshot (w.window->content(), "editor_module_picker");

    clickTile (w, *picker, *tile);
    ASSERT_TRUE (pumpUntil ([&] { return w.engine().getNumModules (0, 0) == 1; }));
    EXPECT_EQ (w.engine().getModuleAt (0, 0, 0)->getName(), "Tallow Overdrive");
    ASSERT_NE (w.panelAt (0), nullptr);
    EXPECT_TRUE (w.panelAt (0)->isShowing());
    EXPECT_TRUE (pumpUntil ([&] { return w.gui().getTitleBar()->getOpenPicker() == nullptr; }));
    snapshot (w.window->content(), "editor_pedal_board");
}

// The drop overlay: a module picked for a sub-chain that has modules is placed by a click.
struct dropCase
{
    const char* name;
    const char* module;
    int expectedAdded; // 0: the click lands where nothing accepts the module
};

class dropOverlay : public ::testing::TestWithParam<dropCase>
{
};

TEST_P (dropOverlay, aClickOverTheFirstPanelPlacesTheModuleThereOrChangesNothing)
{
    const auto c = GetParam();
    editorWorld w;
    const int before = w.gui().getNumModulesShown();
    ASSERT_GT (before, 0);
    auto* first = w.engine().getModuleAt (0, 1, 0);
    auto* picker = openPicker (w);
    ASSERT_NE (picker, nullptr);
    // A pedal has no tile among the amps: the overlay is opened for it directly, as the picker would.
    if (auto* tile = tileNamed (*picker, c.module))
        clickTile (w, *picker, *tile);
    else
    {
        picker->sayAndClose ("Done");
        w.gui().say ("Select a module", c.module);
    }
    pump (50);
    auto* overlay = openOverlay (w);
    ASSERT_NE (overlay, nullptr) << "no drop overlay opened";
    const auto target = w.centreOf (*w.panelAt (0)).translated (0, -5);
    w.window->mouseMove (target.translated (3, 3));
    w.window->mouseMove (target);
    EXPECT_EQ (overlay->getTargetIndex(), 0);
    snapshot (w.window->content(), juce::String ("editor_drop_") + c.name);
    w.window->click (target);
    pump (50);
    EXPECT_EQ (openOverlay (w), nullptr);
    EXPECT_EQ (w.gui().getNumModulesShown(), before + c.expectedAdded);
    if (c.expectedAdded > 0)
    {
        EXPECT_EQ (w.engine().getModuleAt (0, 1, 0)->getName(), c.module);
        EXPECT_EQ (w.engine().getModuleAt (0, 1, 1), first);
    }
    else
        EXPECT_EQ (w.engine().getModuleAt (0, 1, 0), first);
}

INSTANTIATE_TEST_SUITE_P (rackEditor, dropOverlay,
                          ::testing::Values (dropCase { "rackModuleBeforeTheFirst", "Tubeforge Preamp", 1 },
                                             dropCase { "pedalOverTheRackIsRefused", "Tallow Overdrive", 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (rackEditor, moveThisModulePlacesItWhereTheOverlayIsClicked)
{
    editorWorld w;
    ASSERT_EQ (w.gui().getNumModulesShown(), 2);
    auto* first = w.engine().getModuleAt (0, 1, 0);
    auto* second = w.engine().getModuleAt (0, 1, 1);
    w.panelAt (1)->menuChoice (3);
    pump (50);
    auto* overlay = openOverlay (w);
    ASSERT_NE (overlay, nullptr);
    const auto target = w.centreOf (*w.panelAt (0));
    w.window->mouseMove (target.translated (2, 2));
    w.window->mouseMove (target);
    EXPECT_EQ (overlay->getTargetIndex(), 0);
    w.window->click (target);
    pump (50);
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 0), second);
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 1), first);
    ASSERT_NE (w.panelAt (0), nullptr);
    EXPECT_EQ (w.panelAt (0)->getBoundsInParent().getY(), 0) << "the rack is laid out again";
}

TEST (rackEditor, replaceThisModuleOpensThePickerWhoseTileTakesTheModulesPlace)
{
    editorWorld w;
    ASSERT_EQ (w.gui().getNumModulesShown(), 2);
    auto* replaced = w.engine().getModuleAt (0, 1, 0);
    auto* cabinet = w.engine().getModuleAt (0, 1, 1);
    w.panelAt (0)->menuChoice (6);
    auto* picker = dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
    ASSERT_NE (picker, nullptr) << "no picker in replace mode";
    auto* tile = tileNamed (*picker, "Tubeforge Preamp");
    ASSERT_NE (tile, nullptr);
    clickTile (w, *picker, *tile);
    EXPECT_EQ (w.gui().getNumModulesShown(), 2);
    EXPECT_NE (w.engine().getModuleAt (0, 1, 0), replaced);
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 0)->getName(), "Tubeforge Preamp");
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 1), cabinet);
    ASSERT_NE (w.panelAt (0), nullptr);
    EXPECT_TRUE (w.panelAt (0)->isShowing());
}

TEST (rackEditor, aPointerNearTheRacksLowerEdgeScrollsItFasterTheCloserItIs)
{
    editorWorld w;
    auto* viewport = w.gui().getShownViewport();
    ASSERT_NE (viewport, nullptr);
    auto* content = w.gui().getContent();
    auto atViewport = [&] (int y) { return content->getLocalPoint (viewport, juce::Point<int> (100, y)); };
    int sub = -1, index = -1;
    viewport->setViewPosition (0, 0);
    w.gui().findModuleAt (atViewport (viewport->getHeight() - 1), sub, index, true);
    EXPECT_EQ (viewport->getViewPositionY(), 19) << "20 - 1/5 = 19.8, squared over 20";
    viewport->setViewPosition (0, 0);
    w.gui().findModuleAt (atViewport (viewport->getHeight() - 50), sub, index, true);
    EXPECT_EQ (viewport->getViewPositionY(), 5);
    viewport->setViewPosition (0, 0);
    w.gui().findModuleAt (atViewport (viewport->getHeight() - 100), sub, index, true);
    EXPECT_EQ (viewport->getViewPositionY(), 0);
    w.gui().findModuleAt (atViewport (viewport->getHeight() - 1), sub, index, false);
    EXPECT_EQ (viewport->getViewPositionY(), 0) << "no scrolling unless asked";
}

TEST (rackEditor, aRightClickOnAPanelOpensTheModuleMenuOnce)
{
    editorWorld w;
    auto* panel = w.panelAt (0);
    ASSERT_NE (panel, nullptr);
    const auto p = w.centreOf (*panel).withX (w.where (*panel, { 8, 0 }).x);
    w.window->mouseDown (p, juce::ModifierKeys::rightButtonModifier);
    w.window->mouseUp (p);
    EXPECT_TRUE (jModuleGUI::isMenuOpen());
    pump (100);
    snapshot (w.window->content(), "editor_module_menu");
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (pumpUntil ([] { return ! jModuleGUI::isMenuOpen(); }));

    juce::StringArray texts;
    const auto menu = panel->buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        texts.add (it.getItem().text);
    for (auto* expected : { "Options specific for this module", "Delete this module", "Move this module...",
                            "Replace this module...", "Reset", "Fold up GUI", "Bypass module", "Run in stereo" })
        EXPECT_TRUE (texts.contains (expected)) << expected;
}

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

TEST (rackEditor, anAmplifierInsertedIntoARackWithoutCabinetBringsTheCabinet)
{
    editorWorld w;
    while (w.engine().getNumModules (0, 1) > 0)
        w.engine().deleteModule (w.engine().getModuleAt (0, 1, 0), false);
    w.gui().rebuildModuleViews();
    w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), -1);
    ASSERT_EQ (w.engine().getNumModules (0, 1), 2);
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 0)->getName(), "Tubeforge Preamp");
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 1)->getName(), "Cabinet");
    // A second amplifier finds the cabinet there.
    w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), 0);
    EXPECT_EQ (w.engine().getNumModules (0, 1), 3);
}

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

// The program draws in its own style without help from the tests: an editor installs the look and feel, and its
// scroll bars are the theme's, not the framework's blue.
TEST (rackEditor, anEditorDrawsEverythingInTheProgramsStyle)
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    editorWorld w;
    EXPECT_NE (dynamic_cast<lookAndFeelTubeforge*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    std::function<juce::ScrollBar* (juce::Component&)> findBar = [&] (juce::Component& c) -> juce::ScrollBar*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && bar->isShowing())
                return bar;
            if (auto* inner = findBar (*child))
                return inner;
        }
        return nullptr;
    };
    auto* bar = findBar (w.gui());
    ASSERT_NE (bar, nullptr) << "the rack shows a scroll bar";
    const auto image = snapshot (*bar, "editor_scrollbar");
    int blue = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            blue += c.getBlue() > c.getRed() + 40 && c.getBlue() > c.getGreen() + 20;
        }
    EXPECT_EQ (blue, 0) << "of " << image.getWidth() * image.getHeight() << " pixels";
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

TEST (rackEditor, switchingPresetsWithTheEditorOpenRebuildsTheRackAndTheStateRoundTrips)
{
    editorWorld w;
    juce::MemoryBlock first, second, back;
    // Presets without a power supply: an amplifier's stages store the supply voltage its loads give them, which a
    // reload recomputes from the stored value and moves in its last digits.
    w.engine().clearEverythingRelatedToPreset();
    w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), 0);  // brings the cabinet along
    w.processor->getEngine()->getParamThread().drainQueue();
    ASSERT_EQ (w.gui().getNumModulesShown(), 2);
    w.processor->getStateInformation (first);
    w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), 0);
    ASSERT_EQ (w.gui().getNumModulesShown(), 3);
    // What the loads hand to the parameter thread (a cabinet's speaker impedance for the amplifier) is delivered
    // before each state is taken.
    w.processor->getEngine()->getParamThread().drainQueue();
    w.processor->getStateInformation (second);

    w.processor->setStateInformation (first.getData(), (int) first.getSize());
    ASSERT_EQ (w.gui().getNumModulesShown(), 2);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE (w.panelAt (i), nullptr) << i;
        EXPECT_TRUE (w.panelAt (i)->isShowing()) << i;
    }
    w.processor->setStateInformation (second.getData(), (int) second.getSize());
    EXPECT_EQ (w.gui().getNumModulesShown(), 3);
    w.processor->getEngine()->getParamThread().drainQueue();
    w.processor->getStateInformation (back);
    EXPECT_EQ (back, second);
    snapshot (w.window->content(), "editor_after_preset_switch");
}

TEST (rackEditor, aSwitchedOffSubChainShowsItsPanelsHalfTransparent)
{
    editorWorld w;
    ASSERT_TRUE (w.engine().paramToCore ("bEnableAmpsA", 0, true, true));
    w.gui().rebuildModuleViews();
    ASSERT_NE (w.panelAt (0), nullptr);
    EXPECT_NEAR (w.panelAt (0)->getAlpha(), 0.5f, 0.01f);
    snapshot (w.window->content(), "editor_amps_switched_off");
    ASSERT_TRUE (w.engine().paramToCore ("bEnableAmpsA", 1, true, true));
    w.gui().rebuildModuleViews();
    EXPECT_EQ (w.panelAt (0)->getAlpha(), 1.0f);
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

// The pedal board's view is floor from the title bar down to the editor's bottom edge: no black band below it.
TEST (rackEditor, thePedalBoardsFloorReachesTheBottomOfTheEditor)
{
    editorWorld w;
    w.gui().showChain (0, 0);
    pump (100);
    const auto image = snapshot (w.gui(), "editor_pedal_board_floor");
    const int from = image.getHeight() * 2 / 3;
    int black = 0, all = 0;
    for (int y = from; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 4)
        {
            const auto c = image.getPixelAt (x, y);
            black += c.getBrightness() < 0.04f ? 1 : 0;
            ++all;
        }
    EXPECT_LT (black, all / 10) << black << " of " << all << " pixels of the lower third are black";
}

TEST (rackEditor, switchingViewsWithTheTitleBarShowsThatSubChain)
{
    editorWorld w;
    auto* bar = w.gui().getTitleBar();
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ ((int) bar->ask ("jControl", "amps_a"), 1);
    bar->say ("jControl", "effects_b");
    EXPECT_EQ (w.gui().getShownChain(), 1);
    EXPECT_EQ (w.gui().getShownSubChain(), 2);
    EXPECT_EQ ((int) bar->ask ("jControl", "effects_b"), 1);
    EXPECT_EQ ((int) bar->ask ("jControl", "amps_a"), 0);
    bar->say ("jControl", "amps_a");
    ASSERT_NE (w.panelAt (0), nullptr);
    EXPECT_TRUE (w.panelAt (0)->isShowing());
}

TEST (rackEditor, notificationsShowAsDialogsOverTheEditorWhileItIsOpen)
{
    editorWorld w;
    auto* notifier = dynamic_cast<dialogNotifier*> (&jNotifier::get());
    ASSERT_NE (notifier, nullptr);
    std::thread other ([&] {
        w.engine().notifyUser ("first");
        w.engine().notifyUser ("second");
    });
    other.join();
    EXPECT_TRUE (pumpUntil ([&] { return notifier->isShowing() && notifier->pendingCount() == 1; }));
    snapshot (w.window->content(), "editor_notification");
    w.editor.reset();
    EXPECT_EQ (dynamic_cast<dialogNotifier*> (&jNotifier::get()), nullptr);
}

TEST (rackEditor, aRealtimeItemIsShownAskedAndDroppedWhenItsCircuitFinishes)
{
    editorWorld w;
    auto& gui = w.gui();
    std::thread audio ([&] {
        gui.openRealtimeItem (nullptr, "progress", {}, "Listening...", "Cancel", {}, {});
        gui.setRealtimeItem ("progress", "Captured", 3.0, 0.0, 10.0, "s");
    });
    audio.join();
    EXPECT_EQ (gui.ask ("RTGUI", "progress", "TEXT").toString(), "Listening...");
    EXPECT_EQ ((double) gui.ask ("RTGUI", "progress", "PROGRESS_VALUE"), 3.0);
    EXPECT_EQ ((double) gui.ask ("RTGUI", "progress", "PROGRESS_TO"), 10.0);
    EXPECT_TRUE (gui.ask ("RTGUI", "progress", "NO_SUCH_FIELD").isVoid());
    pump (50);
    snapshot (w.window->content(), "editor_realtime_item");
    gui.postRealtimeMessage ("progress", "Next");
    EXPECT_TRUE (pumpUntil ([&] { return gui.getNumRealtimeItems() == 0; }));
    EXPECT_TRUE (gui.ask ("RTGUI", "progress", "TEXT").isVoid());
}

TEST (rackEditor, reopeningARealtimeItemKeepsItsDialogUnlessItsButtonsChange)
{
    editorWorld w;
    auto& gui = w.gui();
    const auto dialogs = [&] {
        std::vector<rtgui_generic*> found;
        std::function<void (juce::Component&)> scan = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* d = dynamic_cast<rtgui_generic*> (child); d != nullptr && ! d->isClosing())
                    found.push_back (d);
                scan (*child);
            }
        };
        scan (w.window->content());
        return found;
    };
    gui.openRealtimeItem (nullptr, "pass", {}, "First pass", "Cancel", {}, {});
    ASSERT_TRUE (pumpUntil ([&] { return dialogs().size() == 1; }));
    juce::Component::SafePointer<rtgui_generic> first (dialogs().front());
    // New texts, same buttons: the open dialog shows them.
    gui.openRealtimeItem (nullptr, "pass", {}, "Second pass", "Cancel", {}, {});
    pump (100);
    ASSERT_EQ (dialogs().size(), 1u);
    EXPECT_EQ (dialogs().front(), first.getComponent());
    EXPECT_EQ (gui.ask ("RTGUI", "pass", "TEXT").toString(), "Second pass");
    // Other buttons: a new dialog takes its place, and the old one goes without answering the item.
    gui.openRealtimeItem (nullptr, "pass", {}, "Done now", "Skip", "Play", {});
    ASSERT_TRUE (pumpUntil ([&] { return first == nullptr && dialogs().size() == 1; }));
    EXPECT_EQ (gui.getNumRealtimeItems(), 1);
    ASSERT_NE (dialogs().front()->getButtonBar(), nullptr);
    EXPECT_EQ (dialogs().front()->getButtonBar()->getButtonCount(), 2);
    gui.postRealtimeMessage ("pass", "Next");
    EXPECT_TRUE (pumpUntil ([&] { return gui.getNumRealtimeItems() == 0; }));
}

TEST (rackEditor, theAnswerOfARealtimeItemWhoseModuleIsGoneIsDropped)
{
    editorWorld w;
    auto* module = w.engine().getModuleAt (0, 1, 0);
    ASSERT_NE (module, nullptr);
    ASSERT_FALSE (module->getCircuits().empty());
    auto* circuit = module->getCircuits().front();
    w.gui().openRealtimeItem (circuit, "capture", {}, "Play a chord", "Cancel", {}, {});
    pump (50);
    w.engine().deleteModule (module, true);
    // The circuit is gone: the answer must not reach it (a delivery would call into freed memory).
    w.gui().postRealtimeMessage ("capture", "Next");
    EXPECT_TRUE (pumpUntil ([&] { return w.gui().getNumRealtimeItems() == 0; }));
}

struct heightCase
{
    const char* name;
    bool forced;
    int forcedHeight, userArea, expected;
};

class editorHeight : public ::testing::TestWithParam<heightCase>
{
};

TEST_P (editorHeight, followsTheRule)
{
    const auto c = GetParam();
    EXPECT_EQ (jEngineGUI::chooseHeight (c.forced, c.forcedHeight, c.userArea), c.expected);
}

INSTANTIATE_TEST_SUITE_P (rackEditor, editorHeight,
                          ::testing::Values (heightCase { "forcedSmallIsRaisedTo100", true, 50, 900, 100 },
                                             heightCase { "forcedHugeIsCutTo10000", true, 20000, 900, 10000 },
                                             heightCase { "smallDisplayGives690", false, 0, 800, 690 },
                                             heightCase { "mediumDisplayLeaves200", false, 0, 1080, 880 },
                                             heightCase { "largeDisplayIsCutTo1024", false, 0, 1440, 1024 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (rackEditor, aZoomScalesTheInnerLayoutAndNotTheHostsFactor)
{
    editorDataFolder();
    EXPECT_EQ (jEngineGUI::effectiveZoom (1.005), 1.0);
    EXPECT_EQ (jEngineGUI::effectiveZoom (-2.0), 1.0);
    ASSERT_TRUE (setOptionsAttribute ("fGUIzoom", 1.5).wasOk());
    ASSERT_TRUE (setOptionsAttribute ("bForceGUIheight", true).wasOk());
    ASSERT_TRUE (setOptionsAttribute ("iForceGUIheight", 900).wasOk());
    {
        editorWorld w;
        EXPECT_EQ (w.gui().getWidth(), 1137);
        EXPECT_EQ (w.gui().getHeight(), 900);
        EXPECT_EQ (w.gui().getLogicalHeight(), 600);
        EXPECT_TRUE (w.gui().getTransform().isIdentity());
        EXPECT_FALSE (w.gui().getContent()->getTransform().isIdentity());
        snapshot (w.window->content(), "editor_zoom_1_5");
    }
    optionsFile().deleteFile();
}

// The host may resize the editor: its proportions stay, and the rack inside grows with it to fill it.
TEST (rackEditor, aHostResizesTheEditorInItsProportionsAndTheRackFillsIt)
{
    editorWorld w;
    auto& editor = w.gui();
    const auto first = editor.getBounds();
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // A host offering a wider, flatter window gets one of the editor's own proportions.
    auto wanted = juce::Rectangle<int> (0, 0, first.getWidth() * 5 / 4, first.getHeight());
    constrainer->checkBounds (wanted, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                              false, false, true, true);
    EXPECT_NEAR ((double) wanted.getWidth() / wanted.getHeight(), (double) first.getWidth() / first.getHeight(), 0.01);
    EXPECT_GT (wanted.getWidth(), first.getWidth());

    w.window->content().setSize (wanted.getWidth(), wanted.getHeight());
    editor.setSize (wanted.getWidth(), wanted.getHeight());
    pump (100);
    const auto inner = editor.getContent()->getBoundsInParent();
    EXPECT_NEAR (inner.getWidth(), editor.getWidth(), 2) << "the rack does not grow with the editor";
    EXPECT_NEAR (inner.getHeight(), editor.getHeight(), 2);
    snapshot (editor, "editor_resized_larger");
}
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
// Every factory module has a picture on its picker tile: its own thumbnail or, without one, its front drawn small
// from the faceplate or pedal its panel file names.
TEST (modulePicker, everyFactoryModuleHasAThumbnail)
{
    editorWorld w;
    int modules = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (dataFolderLocation::get().getChildFile ("modules"), false, "*.sa"))
    {
        jSimpleArchive archive;
        archive.open (entry.getFile().getFullPathName());
        const auto own = panelxml::readImage (&archive, "select_micro_thumb.png");
        const auto face = moduleunit::faceThumbnail (archive, 120, 84);
        EXPECT_TRUE (own.isValid() || face.isValid()) << entry.getFile().getFileName();
        if (face.isValid())
        {
            EXPECT_LE (face.getWidth(), 120) << entry.getFile().getFileName();
            EXPECT_LE (face.getHeight(), 84) << entry.getFile().getFileName();
        }
        ++modules;
    }
    EXPECT_GE (modules, 12);
}
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// Every factory module carries thumbnails of its own: the picker tile's, and the one the drop overlay carries under
// the pointer for each kind of place its panels allow (a rack unit, a pedal).
TEST (modulePicker, everyFactoryModuleCarriesItsOwnThumbnails)
{
    editorWorld w;
    int modules = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (dataFolderLocation::get().getChildFile ("modules"), false, "*.sa"))
    {
        SCOPED_TRACE (entry.getFile().getFileName());
        jSimpleArchive archive;
        archive.open (entry.getFile().getFullPathName());
        const auto tile = panelxml::readImage (&archive, "select_micro_thumb.png");
        ASSERT_TRUE (tile.isValid());
        EXPECT_LE (tile.getWidth(), 120);
        EXPECT_LE (tile.getHeight(), 50);
        if (archive.contains ("gui_rack.xml"))
        {
            EXPECT_TRUE (panelxml::readImage (&archive, "rack_thumb.png").isValid());
        }
        if (archive.contains ("gui_pedal.xml"))
        {
            EXPECT_TRUE (panelxml::readImage (&archive, "pedal_thumb.png").isValid());
        }
        ++modules;
    }
    EXPECT_GE (modules, 20);
}

// A description longer than the tile's three lines can still be read whole: the tile's tooltip holds all of it.
TEST (modulePicker, everyTileOffersItsWholeDescription)
{
    editorWorld w;
    w.gui().getTitleBar()->say ("jControl", "modulepicker");
    pump (100);
    auto* picker = dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
    ASSERT_NE (picker, nullptr);
    int described = 0;
    for (auto* tile : picker->getShownTiles())
    {
        if (tile->getDescription().isEmpty())
            continue;
        ++described;
        EXPECT_TRUE (tile->getTooltip().contains (tile->getDescription())) << tile->getModuleName();
    }
    EXPECT_GE (described, 3);
    picker->sayAndClose ({});
    pump (50);
}

// The studio effects: the picker of the effects rack shows the effect modules with their thumbnails (a tile's left
// part is the module's picture, not a blank plate), and the reverb picked there plays in the effects rack.
TEST (rackEditor, theEffectsPickerShowsThumbnailedTilesAndItsReverbGoesIntoTheEffectsRack)
{
    editorWorld w;
    w.gui().showChain (0, 2);
    ASSERT_EQ (w.gui().getNumModulesShown(), 0);
    auto* picker = openPicker (w);
    ASSERT_NE (picker, nullptr);
    juce::StringArray names;
    for (auto* t : picker->getShownTiles())
        names.add (t->getModuleName());
    for (const auto* effect : { "Ambience Reverb", "Echo Delay", "Stereo Chorus", "Pitch Shifter", "Exciter",
                                "Stereo Panner", "Compressor", "Limiter", "Noise Gate", "Plug-in host" })
        EXPECT_TRUE (names.contains (effect)) << effect;
    auto* tile = tileNamed (*picker, "Ambience Reverb");
    ASSERT_NE (tile, nullptr);
    picker->getViewport()->setViewPosition (0, tile->getY());
    pump (20);
    // The tile's thumbnail is decoded off the message thread once the tile is painted.
    ASSERT_TRUE (pumpUntil ([&] { return tile->thumbnailSettled(); }));
    pump (20);
    const auto image = snapshot (w.window->content(), "editor_module_picker_effects");
    // The thumbnail's place on the tile holds many colours (a faceplate), not a flat plate.
    const auto area = w.where (*tile, { 10, 10 });
    std::set<juce::uint32> colours;
    for (int y = area.y; y < area.y + 50; y += 2)
        for (int x = area.x; x < area.x + 120; x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 40u);

    clickTile (w, *picker, *tile);
    ASSERT_TRUE (pumpUntil ([&] { return w.engine().getNumModules (0, 2) == 1; }));
    EXPECT_EQ (w.engine().getModuleAt (0, 2, 0)->getName(), "Ambience Reverb");
    ASSERT_NE (w.panelAt (0), nullptr);
    EXPECT_TRUE (w.panelAt (0)->isShowing());
    EXPECT_TRUE (pumpUntil ([&] { return w.gui().getTitleBar()->getOpenPicker() == nullptr; }));
    snapshot (w.window->content(), "editor_effects_rack_reverb");
}

// The effects picker's "Plug-in host" puts a module hosting another plug-in into the effects rack: its panel is the
// hosted plug-in's, with the plug-in menu (list, scan, do-not-use list).
TEST (rackEditor, thePluginHostTileInsertsAHostedPluginModuleWithItsPanel)
{
    editorWorld w;
    w.gui().showChain (0, 2);
    auto* picker = openPicker (w);
    ASSERT_NE (picker, nullptr);
    auto* tile = tileNamed (*picker, "Plug-in host");
    ASSERT_NE (tile, nullptr);
    clickTile (w, *picker, *tile);
    ASSERT_TRUE (pumpUntil ([&] { return w.engine().getNumModules (0, 2) == 1; }));
    auto* module = w.engine().getModuleAt (0, 2, 0);
    EXPECT_NE (dynamic_cast<jcModule3rdParty*> (module), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dynamic_cast<jModuleGUI3rdParty*> (module->getGUI()) != nullptr; }));
    auto* panel = dynamic_cast<jModuleGUI3rdParty*> (module->getGUI());
    EXPECT_GE (panel->buildPluginMenu().getNumItems(), 2) << "the plug-in menu";
    for (const auto* key : { "LOAD", "GUI" })
    {
        auto* button = panel->findChildWithID (key);
        ASSERT_NE (button, nullptr) << key;
        EXPECT_TRUE (button->isShowing()) << key;
    }
    snapshot (w.window->content(), "editor_effects_rack_plugin_host");
}

// Where a module would go, the drop overlay adds its amber glow to the editor: the marker's middle is lit while the
// marker blinks on, and the module's own rack thumbnail follows the pointer.
TEST (rackEditor, theDropOverlayGlowsWhereTheModuleWouldGo)
{
    editorWorld w;
    w.gui().say ("Select a module", "Ambience Reverb");
    pump (50);
    auto* overlay = openOverlay (w);
    ASSERT_NE (overlay, nullptr);
    const auto target = w.centreOf (*w.panelAt (1)).translated (0, -5);
    w.window->mouseMove (target.translated (3, 3));
    w.window->mouseMove (target);
    const auto marker = overlay->getMarker();
    ASSERT_GT (marker.getWidth(), 0);
    const auto lit = snapshot (w.window->content(), "editor_drop_glow");
    overlay->setVisible (false);
    const auto plain = w.window->content().createComponentSnapshot (w.window->content().getLocalBounds(), true, 1.0f);
    overlay->setVisible (true);
    const auto centre = w.window->content().getLocalPoint (overlay, marker.getCentre());
    // Just beside the 2-pixel line, where only the glow can light the rack.
    const auto at = centre.translated (marker.getWidth() / 4, 4);
    const auto before = plain.getPixelAt (at.x, at.y), after = lit.getPixelAt (at.x, at.y);
    EXPECT_GT (after.getRed() + after.getGreen(), before.getRed() + before.getGreen() + 40)
        << "no glow at " << at.toString();
    EXPECT_GE (after.getRed(), after.getBlue()) << "an amber glow";
    overlay->sayAndClose ("Cancel");
    pump (20);
}
} // namespace
} // namespace tubeforge::test
