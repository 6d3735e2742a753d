// What the program tells while it starts, before its editor exists, reaches the screen: the editor that opens shows
// it over itself.

#include "gui/dialogs/messagedialogs.h"
#include "platform/notifier.h"
#include "tests/editor/editorfixture.h"

#include <cstdlib>

namespace tubeforge::test
{
namespace
{
juce::String openText (juce::Component& root)
{
    if (auto* m = findOpen<dovivovaMessageDialog> (root))
        return m->getMessage();
    if (auto* q = findOpen<dovivovaQuestionDialog> (root))
        return q->getMessage();
    return {};
}

// The file that names the data folder has one stray byte: the program starts on the user's own data folder (the
// banks of the folder it named look gone), and the editor, once open, says which file was passed over and which folder
// is used instead.
TEST (editorOpening, showsTheDamagedDataFolderSettingToldBeforeItOpened)
{
    temporaryFolder config;
    const auto setting = config.file ("tubeforge4/datafolder");
    ASSERT_TRUE (config.file ("mine").createDirectory() && setting.getParentDirectory().createDirectory());
    juce::MemoryBlock text;
    text.append (config.file ("mine").getFullPathName().toRawUTF8(),
                 config.file ("mine").getFullPathName().getNumBytesAsUTF8());
    text.append ("\xff\n", 2);
    ASSERT_TRUE (setting.replaceWithData (text.getData(), text.getSize()));
    const auto oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto oldData = juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_DATA_DIR", {});
    setenv ("XDG_CONFIG_HOME", config.path().getFullPathName().toRawUTF8(), 1);
    unsetenv ("TUBEFORGE_DATA_DIR");

    // As a program with an editor starts: what is told is held until an editor shows it.
    jNotifier::holdMessagesUntilShown (true);
    const auto used = dataFolderLocation::get();
    setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
    if (oldData.isNotEmpty())
        setenv ("TUBEFORGE_DATA_DIR", oldData.toRawUTF8(), 1);
    EXPECT_EQ (used, dataFolderLocation::user());

    editorWorld world;
    ASSERT_NE (world.editor, nullptr);
    const bool shown = pumpUntil ([&] { return openText (world.gui()).isNotEmpty(); }, 10000);
    jNotifier::holdMessagesUntilShown (false);
    ASSERT_TRUE (shown) << "nothing was shown over the editor";
    const auto told = openText (world.gui());
    EXPECT_TRUE (told.contains (setting.getFullPathName())) << told;
    EXPECT_TRUE (told.contains (used.getFullPathName())) << told;

    // On screen: the dialog is what lies at its place, and it changes what the editor shows there.
    jpseudomodaldialog* dialog = findOpen<dovivovaMessageDialog> (world.gui());
    if (dialog == nullptr)
        dialog = findOpen<dovivovaQuestionDialog> (world.gui());
    ASSERT_NE (dialog, nullptr);
    const auto centre = world.centreOf (*dialog);
    auto* under = world.window->content().getComponentAt (centre);
    EXPECT_TRUE (under == dialog || dialog->isParentOf (under)) << "the dialog is hidden behind something";
    const auto withDialog = snapshot (world.window->content(), "editorOpeningDamagedSetting");
    auto* overlay = dialog->getParentComponent();
    overlay->setVisible (false);
    const auto without = world.window->content().createComponentSnapshot (world.window->content().getLocalBounds());
    overlay->setVisible (true);
    const auto area = world.window->content().getLocalArea (dialog, dialog->getLocalBounds());
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            differing += storedPixel (withDialog, x, y) != storedPixel (without, x, y) ? 1 : 0;
    EXPECT_GT (differing, area.getWidth() * area.getHeight() / 4 / 4) << "the dialog hardly shows";
}
} // namespace
} // namespace tubeforge::test
