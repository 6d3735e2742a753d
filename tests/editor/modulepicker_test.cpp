// The module picker and the drop overlay of the rack editor: where a picked module goes, the tiles' thumbnails
// and descriptions, the effects picker and the plug-in host tile, the overlay's glow. Snapshots go to
// build/gui-screenshots.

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
