// The rack editor on a processor with the default preset, driven by scripted mouse events under a virtual X server:
// the panels of the rack, a knob, the module picker and the drop overlay, the module menu, notifications and the
// circuits' real-time items. Snapshots go to build/gui-screenshots.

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
// The editor starts on chain 0, sub chain 1, the amps of chain A. The panels must stack without
// gaps or overlaps: y adds up the heights so far, and each panel has to begin exactly there.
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

// The modules belong to the engine and outlive the editor. Each holds a pointer to its panel,
// which has to be cleared when the editor goes, or the module would later reach a destroyed
// component.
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
    // Taken before the mouse moves, because the test asks for a change and not for a particular
    // value: how far 30 pixels turn the knob is left open.
    const double before = (double) module->getParameterValue ("fGain");

    const auto centre = w.centreOf (*knob);
    w.window->mouseMove (centre);
    w.window->mouseDown (centre);
    // The knob follows the held button on its drag timer.
    w.window->mouseDown (centre.translated (0, -30));
    // Timers fire from the message loop, so it has to run while the button is still held;
    // releasing at once would end the drag before the knob had moved.
    pump (60);
    w.window->mouseUp (centre.translated (0, -30));

    // Polls because the new value need not have reached the module by the time the button is
    // released.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs ((double) module->getParameterValue ("fGain") - before) > 1e-3; }))
        << "fGain stayed at " << before;
    EXPECT_TRUE (w.engine().isPresetModified());
    snapshot (w.window->content(), "editor_knob_turned");
}

TEST (rackEditor, aClickOnTheEmptyBoardOpensThePickerWhoseTileInsertsThePedal)
{
    editorWorld w;
    // Sub chain 0 of chain A is the pedal board, which the default preset leaves empty. The click
    // below needs that, since it has to land on the background and not on a panel.
    w.gui().showChain (0, 0);
    ASSERT_EQ (w.gui().getNumModulesShown(), 0);
    auto* board = w.gui().getShownBackground();
    ASSERT_NE (board, nullptr);
    w.window->click (w.where (*board, { 400, 250 }));
    auto* picker = dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
    ASSERT_NE (picker, nullptr) << "a click on the empty board opens the picker";
    auto* tile = tileNamed (*picker, "Tallow Overdrive");
    ASSERT_NE (tile, nullptr);
    // Opened from the pedal board, the picker may offer nothing but modules of the "Pedals"
    // category.
    for (auto* t : picker->getShownTiles())
        EXPECT_TRUE (findModuleByName (t->getModuleName()).categories.contains ("Pedals", true)) << t->getModuleName();
    snapshot (w.window->content(), "editor_module_picker");

    clickTile (w, *picker, *tile);
    // Insertion is waited for rather than expected at once. It is an ASSERT because the next line
    // dereferences the new module.
    ASSERT_TRUE (pumpUntil ([&] { return w.engine().getNumModules (0, 0) == 1; }));
    EXPECT_EQ (w.engine().getModuleAt (0, 0, 0)->getName(), "Tallow Overdrive");
    ASSERT_NE (w.panelAt (0), nullptr);
    EXPECT_TRUE (w.panelAt (0)->isShowing());
    EXPECT_TRUE (pumpUntil ([&] { return w.gui().getTitleBar()->getOpenPicker() == nullptr; }));
    snapshot (w.window->content(), "editor_pedal_board");
}

// Modules are compared by address, which shows that the same two objects changed places and were
// not recreated with their settings lost.
TEST (rackEditor, moveThisModulePlacesItWhereTheOverlayIsClicked)
{
    editorWorld w;
    ASSERT_EQ (w.gui().getNumModulesShown(), 2);
    auto* first = w.engine().getModuleAt (0, 1, 0);
    auto* second = w.engine().getModuleAt (0, 1, 1);
    // Choice 3 is the menu's move entry. It does not move anything yet but puts up an overlay on
    // which the destination is clicked.
    w.panelAt (1)->menuChoice (3);
    pump (50);
    auto* overlay = openOverlay (w);
    ASSERT_NE (overlay, nullptr);
    const auto target = w.centreOf (*w.panelAt (0));
    // Two different positions, so that the second call is a real movement over the target and the
    // overlay updates its index before the click.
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

// Choice 6 opens the same picker in replace mode, where a tile takes over the slot instead of
// adding one: the count stays at 2 and the cabinet in slot 1 must be the same object as before.
TEST (rackEditor, replaceThisModuleOpensThePickerWhoseTileTakesTheModulesPlace)
{
    editorWorld w;
    ASSERT_EQ (w.gui().getNumModulesShown(), 2);
    // Kept for comparing addresses later; it must not be dereferenced after the replacement, when
    // the old module may be gone.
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
    // findModuleAt() takes points in the content's coordinates, while the distances in this test
    // are measured from the viewport's lower edge.
    auto atViewport = [&] (int y) { return content->getLocalPoint (viewport, juce::Point<int> (100, y)); };
    int sub = -1, index = -1;
    viewport->setViewPosition (0, 0);
    w.gui().findModuleAt (atViewport (viewport->getHeight() - 1), sub, index, true);
    EXPECT_EQ (viewport->getViewPositionY(), 19) << "20 - 1/5 = 19.8, squared over 20";
    viewport->setViewPosition (0, 0);
    // The step is (20 - d / 5) squared over 20 for a distance d from the edge: 50 pixels give 10 *
    // 10 / 20 = 5, and at 100 the bracket reaches zero, so nothing moves. The position is set back
    // to 0 before each scrolling call because the steps would add up.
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
    // Takes the height from the panel's centre but moves to 8 pixels from its left edge.
    const auto p = w.centreOf (*panel).withX (w.where (*panel, { 8, 0 }).x);
    w.window->mouseDown (p, juce::ModifierKeys::rightButtonModifier);
    w.window->mouseUp (p);
    EXPECT_TRUE (jModuleGUI::isMenuOpen());
    pump (100);
    snapshot (w.window->content(), "editor_module_menu");
    // Returns true if a menu was there to be dismissed, so it also confirms that the right click
    // really opened one. The flag is polled afterwards because the menu closes through the message
    // loop.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (pumpUntil ([] { return ! jModuleGUI::isMenuOpen(); }));

    juce::StringArray texts;
    // Builds the menu anew to read its texts, independently of the one just closed. The iterator
    // is told to descend into submenus, so an entry counts at whatever level it sits.
    const auto menu = panel->buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        texts.add (it.getItem().text);
    for (auto* expected : { "Options specific for this module", "Delete this module", "Move this module...",
                            "Replace this module...", "Reset", "Fold up GUI", "Bypass module", "Run in stereo" })
        EXPECT_TRUE (texts.contains (expected)) << expected;
}

TEST (rackEditor, anAmplifierInsertedIntoARackWithoutCabinetBringsTheCabinet)
{
    editorWorld w;
    // Deletes slot 0 until the rack is empty, since the remaining modules move up. This bypasses
    // the editor, so its views have to be rebuilt before the insertion.
    while (w.engine().getNumModules (0, 1) > 0)
        w.engine().deleteModule (w.engine().getModuleAt (0, 1, 0), false);
    w.gui().rebuildModuleViews();
    w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), -1);
    ASSERT_EQ (w.engine().getNumModules (0, 1), 2);
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 0)->getName(), "Tubeforge Preamp");
    EXPECT_EQ (w.engine().getModuleAt (0, 1, 1)->getName(), "Cabinet");
    // A second amplifier finds the cabinet there.
    w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), 0);
    // One more than before, not two: the amplifier brings a cabinet along when the rack has none.
    EXPECT_EQ (w.engine().getNumModules (0, 1), 3);
}

// The program draws in its own style without help from the tests: an editor installs the look and feel, and its
// scroll bars are the theme's, not the framework's blue.
TEST (rackEditor, anEditorDrawsEverythingInTheProgramsStyle)
{
    // Puts the framework's own style back first. Otherwise a style installed by an earlier test
    // could satisfy the check even if this editor installed nothing.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    editorWorld w;
    EXPECT_NE (dynamic_cast<lookAndFeelTubeforge*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // Searches depth first for the first visible scroll bar. It is a std::function because a
    // lambda held in an auto variable could not call itself by name.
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
            // Counts pixels in which blue clearly dominates: red 40, green 60, blue 90 counts,
            // while 60, 60, 90 does not, as blue would have to exceed 100. Greys and warm colours
            // stay out.
            blue += c.getBlue() > c.getRed() + 40 && c.getBlue() > c.getGreen() + 20;
        }
    EXPECT_EQ (blue, 0) << "of " << image.getWidth() * image.getHeight() << " pixels";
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
    // The first state has the amplifier and its cabinet, the second a further amplifier. The
    // different counts, 2 and 3, show which of them the rack is displaying after a load.
    w.processor->getStateInformation (first);
    w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), 0);
    ASSERT_EQ (w.gui().getNumModulesShown(), 3);
    // What the loads hand to the parameter thread (a cabinet's speaker impedance for the amplifier) is delivered
    // before each state is taken.
    w.processor->getEngine()->getParamThread().drainQueue();
    w.processor->getStateInformation (second);

    // The editor stays open while its modules are replaced, so the rack must drop the old panels
    // and show new ones for what was loaded.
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
    // Compares the saved states byte for byte, so a parameter lost, added or altered by loading
    // makes the test fail.
    EXPECT_EQ (back, second);
    snapshot (w.window->content(), "editor_after_preset_switch");
}

TEST (rackEditor, aSwitchedOffSubChainShowsItsPanelsHalfTransparent)
{
    editorWorld w;
    ASSERT_TRUE (w.engine().paramToCore ("bEnableAmpsA", 0, true, true));
    // The switch is set in the engine, so the views are rebuilt to take it up.
    w.gui().rebuildModuleViews();
    ASSERT_NE (w.panelAt (0), nullptr);
    // A tolerance is needed because JUCE keeps a component's transparency in 8 bits, which cannot
    // hold exactly one half. Full opacity can be held exactly and is compared so below.
    EXPECT_NEAR (w.panelAt (0)->getAlpha(), 0.5f, 0.01f);
    snapshot (w.window->content(), "editor_amps_switched_off");
    ASSERT_TRUE (w.engine().paramToCore ("bEnableAmpsA", 1, true, true));
    w.gui().rebuildModuleViews();
    EXPECT_EQ (w.panelAt (0)->getAlpha(), 1.0f);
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
    // Samples every second row and every fourth column, which is enough to find a band and much
    // quicker than reading each pixel.
    for (int y = from; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 4)
        {
            const auto c = image.getPixelAt (x, y);
            // Brightness is the largest colour channel over 255, so below 0.04 means that no
            // channel exceeds 10. Dark floor texture may fall under this too, which is why up to a
            // tenth of the samples is tolerated.
            black += c.getBrightness() < 0.04f ? 1 : 0;
            ++all;
        }
    EXPECT_LT (black, all / 10) << black << " of " << all << " pixels of the lower third are black";
}

// The bar's views are addressed by name: saying one switches to it, and asking gives 1 for the
// view shown and 0 for another. "effects_b" stands for chain 1, sub chain 2.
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

// One row of the height rule: the three arguments of chooseHeight() and the result. The name
// becomes the suffix of the test's name, so it must be unique and made of letters and digits.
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

// A forced height is kept within 100 to 10000 and ignores the display. Otherwise 200 is taken off
// the display's usable height and the result kept within 690 to 1024: 800 leaves 600, raised to
// 690; 1080 leaves 880; 1440 leaves 1240, cut to 1024.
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
    // Zooms very close to 1 count as exactly 1, and so do negative ones.
    EXPECT_EQ (jEngineGUI::effectiveZoom (1.005), 1.0);
    EXPECT_EQ (jEngineGUI::effectiveZoom (-2.0), 1.0);
    // The options have to be stored before the editor is created below, which takes its zoom and
    // height from them.
    ASSERT_TRUE (setOptionsAttribute ("fGUIzoom", 1.5).wasOk());
    ASSERT_TRUE (setOptionsAttribute ("bForceGUIheight", true).wasOk());
    ASSERT_TRUE (setOptionsAttribute ("iForceGUIheight", 900).wasOk());
    {
        editorWorld w;
        EXPECT_EQ (w.gui().getWidth(), 1137);
        EXPECT_EQ (w.gui().getHeight(), 900);
        // The forced height is the outer one: 900 on screen at a zoom of 1.5 leaves 600 for the
        // layout inside. The width goes the other way, 758 * 1.5 = 1137.
        EXPECT_EQ (w.gui().getLogicalHeight(), 600);
        // The zoom sits in the content's transform. The editor's own stays untouched because a
        // host's scale factor is applied there, and the two would overwrite each other.
        EXPECT_TRUE (w.gui().getTransform().isIdentity());
        EXPECT_FALSE (w.gui().getContent()->getTransform().isIdentity());
        snapshot (w.window->content(), "editor_zoom_1_5");
    }
    // Removes the options after the editor is gone, so the zoom and forced height do not carry
    // over into later tests.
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
    // The constrainer corrects the rectangle in place. The last four flags are top, left, bottom
    // and right, so this is a drag of the lower right corner. The proportions must come back while
    // the editor still ends up wider than before.
    constrainer->checkBounds (wanted, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                              false, false, true, true);
    EXPECT_NEAR ((double) wanted.getWidth() / wanted.getHeight(), (double) first.getWidth() / first.getHeight(), 0.01);
    EXPECT_GT (wanted.getWidth(), first.getWidth());

    // The surrounding component is enlarged first so that the bigger editor fits into it.
    w.window->content().setSize (wanted.getWidth(), wanted.getHeight());
    editor.setSize (wanted.getWidth(), wanted.getHeight());
    pump (100);
    // getBoundsInParent() includes the content's transform, so these are the sizes as drawn and
    // can be compared with the editor's. Rounding of the scaled size accounts for the 2 pixels
    // allowed.
    const auto inner = editor.getContent()->getBoundsInParent();
    EXPECT_NEAR (inner.getWidth(), editor.getWidth(), 2) << "the rack does not grow with the editor";
    EXPECT_NEAR (inner.getHeight(), editor.getHeight(), 2);
    snapshot (editor, "editor_resized_larger");
}
} // namespace
} // namespace tubeforge::test
