// The file choice of a panel's file selector over a folder of a scratch data folder: each selected file is told in
// its three forms while the dialog stays open, folders tell nothing. Snapshots go to build/gui-screenshots.

#include "gui/tweak/fileselectordialog.h"
#include "platform/datafolder.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Keeps what the dialog tells, in order: keys[i] and values[i] belong to the same call.
struct recordingListener : genericlistener
{
    juce::StringArray keys;
    std::vector<juce::StringArray> values;
    void say (const juce::String& key, const juce::var& a, const juce::var& b, const juce::var& c) override
    {
        keys.add (key);
        values.push_back ({ a.toString(), b.toString(), c.toString() });
    }
};

// Makes a small data folder and points the program to it for as long as the object lives. The
// destructor clears the override before deleting the files, so the location does not name a folder
// that is gone.
struct scratchDataFolder
{
    juce::TemporaryFile folder;
    scratchDataFolder()
    {
        folder.getFile().getChildFile ("impulses/room").createDirectory();
        folder.getFile().getChildFile ("impulses/room/a.wav").replaceWithText ("RIFF");
        folder.getFile().getChildFile ("impulses/b.txt").replaceWithText ("text");
        dataFolderLocation::setOverride (folder.getFile());
    }
    ~scratchDataFolder()
    {
        dataFolderLocation::setOverride ({});
        folder.getFile().deleteRecursively();
    }
};

// One row of the table. When told is false, relative and folderPath are not looked at.
struct selectionCase
{
    const char* name;
    const char* folder;
    const char* selected; // below the data folder
    bool told;
    const char* relative;
    const char* folderPath;
};

class fileSelectorDialog : public ::testing::TestWithParam<selectionCase>
{
};

TEST_P (fileSelectorDialog, tellsTheSelectedFileInItsThreeForms)
{
    const auto& c = GetParam();
    // Declared before the window and the dialog, so the override is in place when the dialog reads
    // its folder and stays until both are gone.
    scratchDataFolder data;
    testWindow window (800, 600);
    recordingListener listener;
    // The test does not delete the dialog. It goes by itself after the default button, and the
    // safe pointer shows when.
    juce::Component::SafePointer<jcontrolfileselector_expanded> dialog (
        new jcontrolfileselector_expanded (c.folder, "*.wav", &window.content(), &listener));
    dialog->setVisible (true);
    pumpMessages (100);
    const auto file = data.folder.getFile().getChildFile (c.selected);
    // The tree fills as the scan thread reads the folders; select until the file is found in it.
    for (int attempt = 0; attempt < 100 && dialog->getFileTree().getSelectedFile (0) != file; ++attempt)
    {
        dialog->getFileTree().setSelectedFile (file);
        pumpMessages (50);
    }
    ASSERT_EQ (dialog->getFileTree().getSelectedFile (0), file);
    if (c.told)
    {
        // Exactly one "file" is expected, however many rounds the selection took.
        ASSERT_EQ (listener.keys, juce::StringArray ("file"));
        juce::StringArray expected;
        expected.add (c.relative);
        expected.add (file.getFullPathName());
        expected.add (c.folderPath);
        // The three forms are the path below the chosen folder, the full path, and the path that
        // starts with the folder as it was given. For "/impulses/" the first is "room/a.wav" and
        // the last "/impulses/room/a.wav"; for "impulses" the last has no leading slash.
        EXPECT_EQ (listener.values[0], expected);
        EXPECT_NE (dialog.getComponent(), nullptr);
    }
    else
        EXPECT_TRUE (listener.keys.isEmpty());
    snapshot (window.content(), juce::String ("fileSelectorDialog_") + c.name);
    dialog->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (dialog.getComponent(), nullptr);
    // The last key is compared because a told file has put "file" before it; for the folder case
    // "Done" is the only one.
    EXPECT_EQ (listener.keys[listener.keys.size() - 1], "Done");
}

const selectionCase selectionCases[] = {
    { "slashedFolder", "/impulses/", "impulses/room/a.wav", true, "room/a.wav", "/impulses/room/a.wav" },
    { "plainFolder", "impulses", "impulses/room/a.wav", true, "room/a.wav", "impulses/room/a.wav" },
    { "wholeDataFolder", "", "impulses/room/a.wav", true, "impulses/room/a.wav", "/impulses/room/a.wav" },
    { "aFolderTellsNothing", "impulses", "impulses/room", false, "", "" },
};

INSTANTIATE_TEST_SUITE_P (table, fileSelectorDialog, ::testing::ValuesIn (selectionCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
