// Hostile modules installed in the data folder, shown in the full editor's module picker: a panel file nested two
// megabytes deep, one with a processing instruction, one declaring entities, a thumbnail and a panel background that
// claim 20000 x 20000 pixels. The picker lists every one of them with a tile, the program stays up and its memory
// stays under a bound.

#include "storage/catalogue.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/boundedcost.h"
#include "tests/support/testpictures.h"
#include "tools/cli/archivetool.h"

#include "gui/editor/modulepicker.h"
#include "gui/editor/titlebar.h"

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
};

std::vector<hostileModule> hostileModules()
{
    std::string deep;
    for (int i = 0; i < 700000; ++i)
        deep += "<g>";
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const auto huge = blackPngBytes (20000, 20000);
    return {
        { "Nested Panel", { { "gui_rack.xml", head + "<jControlPanel cx=\"300\" cy=\"90\">" + deep } } },
        { "Instruction Panel",
          { { "gui_rack.xml", "<jControlPanel cx=\"300\" cy=\"90\"><?tubeforge spin?>text</jControlPanel>" } } },
        { "Entity Panel",
          { { "gui_rack.xml", R"(<!DOCTYPE p [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
                                  "<jControlPanel cx=\"300\" cy=\"90\">&b;&b;</jControlPanel>" } } },
        { "Huge Thumbnail", { { "select_micro_thumb.png", huge } } },
        { "Huge Background",
          { { "gui_rack.xml", head + R"(<jControlPanel cx="300" cy="90" background="wall.png"/>)" },
            { "wall.png", huge } } },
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
                              + uuid.toStdString() + "\" description=\"A module.\" categories=\"Pedals\"/>" },
            { "gui_rack.xml", R"(<jControlPanel cx="300" cy="90" col="ff203040"/>)" },
            { "circuitnetwork.xml",
              R"(<circuitnetwork><circuit stockname="moduleinput" SUID="1"/></circuitnetwork>)" } };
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
    w.gui().showChain (0, 0);
    auto* board = w.gui().getShownBackground();
    ASSERT_NE (board, nullptr);
    w.window->click (w.where (*board, { 400, 250 }));
    auto* picker = dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
    ASSERT_NE (picker, nullptr);
    for (const auto& m : modules)
    {
        moduleunit* tile = nullptr;
        for (auto* t : picker->getShownTiles())
            if (t->getModuleName() == juce::String ("Hostile ") + m.name)
                tile = t;
        ASSERT_NE (tile, nullptr) << m.name << " has no tile";
        picker->getViewport()->setViewPosition (0, tile->getY());
        pump (20);
        snapshot (*tile, "hostilepicker_" + juce::String (m.name).removeCharacters (" "));
    }
    snapshot (w.window->content(), "hostilepicker_editor");
    EXPECT_LT (peakResidentKilobytes() / 1024, peakMegabytes);
    // The editor is still up and shows the picker.
    picker->getViewport()->setViewPosition (0, 0);
    pump (20);
    EXPECT_TRUE (w.gui().isShowing());
}
} // namespace
} // namespace tubeforge::test
