// Hostile modules installed in the data folder, shown in the full editor's module picker: a panel file nested two
// megabytes deep, one with a processing instruction, one declaring entities, a thumbnail and a panel background that
// claim 20000 x 20000 pixels. The picker lists every one of them with a tile and tells nothing; each one picked from
// it shows its panel in the rack, and the user is told once what was refused, naming the file (nothing for the
// thumbnail, which only the picker shows); the program stays up and its memory stays under a bound.

#include "storage/catalogue.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/boundedcost.h"
#include "tests/support/testpictures.h"
#include "tools/cli/archivetool.h"

#include "gui/editor/modulepicker.h"
#include "gui/editor/titlebar.h"
#include "platform/notifier.h"

#include <gtest/gtest.h>


#include <map>

namespace tubeforge::test
{
namespace
{
// The peak memory while the picker shows them (the editor itself takes a few hundred megabytes; one picture of the
// size the hostile ones claim would take 1.6 GB).
constexpr long peakMegabytes = 1200;

struct hostileModule
{
    std::string name;
    std::map<std::string, std::string> files;  // over the plain module's files
    const char* told;                           // what the one message says when it is picked; "" for none
};

std::vector<hostileModule> hostileModules()
{
    std::string deep;
    for (int i = 0; i < 700000; ++i)
        deep += "<g>";
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const auto huge = blackPngBytes (20000, 20000);
    return {
        { "Nested Panel", { { "gui_rack.xml", head + "<jControlPanel cx=\"300\" cy=\"90\">" + deep } },
          "The panel file \"gui_rack.xml\" is not valid XML: its elements are nested more than 256 deep." },
        { "Instruction Panel",
          { { "gui_rack.xml", "<jControlPanel cx=\"300\" cy=\"90\"><?tubeforge spin?>text</jControlPanel>" } },
          "The panel file \"gui_rack.xml\" is not valid XML: it holds a processing instruction after its start." },
        { "Entity Panel",
          { { "gui_rack.xml", R"(<!DOCTYPE p [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
                                  "<jControlPanel cx=\"300\" cy=\"90\">&b;&b;</jControlPanel>" } },
          "The panel file \"gui_rack.xml\" is not valid XML: it declares a document type or entities." },
        { "Huge Thumbnail", { { "select_micro_thumb.png", huge } }, "" },
        { "Huge Background",
          { { "gui_rack.xml", head + R"(<jControlPanel cx="300" cy="90" background="wall.png"/>)" },
            { "wall.png", huge } },
          "The picture \"wall.png\" of the panel file \"gui_rack.xml\" was refused: it is 20000 x 20000 pixels, more "
          "than a picture may have." },
    };
}

TEST (hostilePicker, theEditorsPickerShowsHostileModulesWithoutHarm)
{
    const auto data = editorDataFolder();
    temporaryFolder sources;
    const auto modules = hostileModules();
    int index = 0;
    for (const auto& m : modules)
    {
        const auto uuid = juce::String::toHexString (0x7e57fa00 + index).paddedLeft ('0', 32);
        std::map<std::string, std::string> files {
            { "meta.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><module name=\"Hostile " + m.name + "\" UUID=\""
                              + uuid.toStdString() + "\" description=\"A module.\" categories=\"Pedals|Effects\"/>" },
            { "gui_rack.xml", R"(<jControlPanel cx="300" cy="90" col="ff203040"/>)" },
            { "circuitnetwork.xml",
              R"(<circuitnetwork><circuit stockname="moduleinput" SUID="1"><nodemap MODULEINPUT="in"/></circuit>)"
              R"(<circuit stockname="moduleoutput" SUID="2"><nodemap MODULEOUTPUT="in"/></circuit></circuitnetwork>)" } };
        for (const auto& [name, bytes] : m.files)
            files[name] = bytes;
        const auto folder = sources.file ("module" + juce::String (index));
        folder.createDirectory();
        for (const auto& [name, bytes] : files)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
        const auto packed = packFolder (folder, data.getChildFile ("modules/hostile" + juce::String (index) + ".sa"));
        ASSERT_TRUE (packed.wasOk()) << packed.getErrorMessage();
        ++index;
    }
    resetModuleCatalogueForTesting();
    scanModuleCatalogue();

    editorWorld w;
    // What the editor's notifier would show as dialogs (a dialog open over the editor would also take the clicks).
    recordingNotifier notes;
    scopedNotifier told (notes);
    w.gui().showChain (0, 2);
    ASSERT_EQ (w.gui().getNumModulesShown(), 0);
    auto* board = w.gui().getShownBackground();
    ASSERT_NE (board, nullptr);
    w.window->click (w.where (*board, { 400, 250 }));
    auto* picker = dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
    ASSERT_NE (picker, nullptr);
    auto tileOf = [&] (const hostileModule& m) -> moduleunit* {
        for (auto* t : picker->getShownTiles())
            if (t->getModuleName() == juce::String ("Hostile ") + m.name)
                return t;
        return nullptr;
    };
    for (const auto& m : modules)
    {
        auto* tile = tileOf (m);
        ASSERT_NE (tile, nullptr) << m.name << " has no tile";
        picker->getViewport()->setViewPosition (0, tile->getY());
        pump (20);
        // Its thumbnail, decoded off the message thread, has arrived (or was refused) before the picture is taken.
        EXPECT_TRUE (pumpUntil ([&] { return tile->thumbnailSettled(); })) << m.name;
        snapshot (*tile, "hostilepicker_" + juce::String (m.name).removeCharacters (" "));
    }
    snapshot (w.window->content(), "hostilepicker_editor");
    EXPECT_LT (peakResidentKilobytes() / 1024, peakMegabytes);
    // The picker's tiles tell nothing: a tile whose face is refused shows the module's initials.
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
    // The editor is still up and shows the picker.
    picker->getViewport()->setViewPosition (0, 0);
    pump (20);
    EXPECT_TRUE (w.gui().isShowing());

    // Each one picked from the picker onto the empty rack: its panel shows there (the plain one when its
    // panel file is refused), and the user is told once.
    for (const auto& m : modules)
    {
        if (picker == nullptr)
        {
            w.gui().getTitleBar()->say ("jControl", "modulepicker");
            picker = dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
            ASSERT_NE (picker, nullptr) << m.name;
        }
        auto* tile = tileOf (m);
        ASSERT_NE (tile, nullptr) << m.name;
        notes.clear();
        picker->getViewport()->setViewPosition (0, tile->getY());
        w.window->mouseMove (w.centreOf (*tile));
        w.click (*tile);
        ASSERT_TRUE (pumpUntil ([&] { return w.engine().getNumModules (0, 2) == 1; })) << m.name;
        ASSERT_TRUE (pumpUntil ([&] { return w.gui().getTitleBar()->getOpenPicker() == nullptr; })) << m.name;
        picker = nullptr;
        ASSERT_NE (w.panelAt (0), nullptr) << m.name;
        EXPECT_TRUE (w.panelAt (0)->isShowing()) << m.name;
        EXPECT_EQ (w.panelAt (0)->isPlain(), juce::String (m.told).contains ("is not valid XML")) << m.name;
        pump (50);
        snapshot (w.window->content(), "hostilepicker_rack_" + juce::String (m.name).removeCharacters (" "));
        const auto texts = notes.texts();
        if (juce::String (m.told).isEmpty())
            EXPECT_TRUE (texts.isEmpty()) << m.name << ": " << texts.joinIntoString ("\n");
        else
        {
            EXPECT_EQ (texts.size(), 1) << m.name << ": " << texts.joinIntoString ("\n");
            EXPECT_EQ (texts[0], juce::String (m.told)) << m.name;
        }
        EXPECT_LT (peakResidentKilobytes() / 1024, peakMegabytes) << m.name;
        w.engine().deleteModule (w.engine().getModuleAt (0, 2, 0), true);
        ASSERT_TRUE (pumpUntil ([&] { return w.gui().getNumModulesShown() == 0; })) << m.name;
    }
    EXPECT_TRUE (w.gui().isShowing());
}
} // namespace
} // namespace tubeforge::test
