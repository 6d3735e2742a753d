// scripts/install and scripts/uninstall as a user runs them: into a prefix that is then moved, and into a prefix
// named relative to the folder they run in. Uninstalling removes every file the installation put there and the
// caches the installer made, wherever the prefix lies now, keeps files of other programs, says what it removed, and
// fails with a message when there is nothing of the installation to remove.

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tubeforge::test
{
namespace
{
struct scriptRun
{
    int code = -1;
    juce::String output;
};

// The script run from `where`, installing the build tree as it is built.
scriptRun runScript (const char* script, const juce::String& prefix, const juce::File& where)
{
    setenv ("TUBEFORGE_BUILD_DIR", TUBEFORGE_TEST_BUILD_DIR, 1);
    setenv ("TUBEFORGE_SKIP_BUILD", "1", 1);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    where.setAsCurrentWorkingDirectory();
    scriptRun r;
    r.output = runProgram ({ "bash", sourceTree().getChildFile ("scripts").getChildFile (script).getFullPathName(), prefix },
                           r.code);
    previous.setAsCurrentWorkingDirectory();
    unsetenv ("TUBEFORGE_SKIP_BUILD");
    unsetenv ("TUBEFORGE_BUILD_DIR");
    return r;
}

// Every file and folder below `folder`, relative to it.
juce::StringArray everythingIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Files of other programs in the prefix, which an uninstall keeps.
void addForeignFiles (const juce::File& prefix)
{
    prefix.getChildFile ("bin/another-tool").create();
    prefix.getChildFile ("share/applications/another.desktop").create();
}

const juce::StringArray foreign { "bin", "bin/another-tool", "share", "share/applications",
                                  "share/applications/another.desktop" };

TEST (installScripts, uninstallAMovedInstallationFromWhereItLiesNow)
{
    temporaryFolder folder;
    const auto first = folder.file ("first prefix"), moved = folder.file ("moved prefix");
    addForeignFiles (first);
    const auto installed = runScript ("install", first.getFullPathName(), folder.path());
    ASSERT_EQ (installed.code, 0) << installed.output;
    EXPECT_TRUE (first.getChildFile ("lib/lv2/tubeforge4.lv2/manifest.ttl").existsAsFile());
    for (const char* page : { "tubeforge-cli.1", "tubeforge-standalone.1" })
        EXPECT_TRUE (first.getChildFile ("share/man/man1").getChildFile (page).existsAsFile()) << page;
    // The closing lines say how a DAW finds the plug-ins of this prefix.
    EXPECT_TRUE (installed.output.contains ("LV2_PATH")) << installed.output;
    EXPECT_TRUE (installed.output.contains (first.getFullPathName() + "/lib/vst3")) << installed.output;
    ASSERT_TRUE (first.moveFileTo (moved));

    const auto removed = runScript ("uninstall", moved.getFullPathName(), folder.path());
    EXPECT_EQ (removed.code, 0) << removed.output;
    EXPECT_TRUE (removed.output.contains ("removed Tubeforge 4 from " + moved.getFullPathName())) << removed.output;
    auto expected = foreign;
    expected.sort (false);
    EXPECT_EQ (everythingIn (moved).joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // Nothing is left to remove: said, and a failure.
    const auto again = runScript ("uninstall", moved.getFullPathName(), folder.path());
    EXPECT_NE (again.code, 0) << again.output;
    EXPECT_TRUE (again.output.contains ("no installation in " + moved.getFullPathName())) << again.output;
}

TEST (installScripts, uninstallAnInstallationIntoARelativePrefix)
{
    temporaryFolder folder;
    ASSERT_TRUE (folder.file ("work").createDirectory());
    const auto installed = runScript ("install", "relative/prefix", folder.file ("work"));
    ASSERT_EQ (installed.code, 0) << installed.output;
    const auto prefix = folder.file ("work/relative/prefix");
    ASSERT_TRUE (prefix.getChildFile ("bin/tubeforge-cli").existsAsFile()) << everythingIn (folder.path()).joinIntoString ("\n");
    ASSERT_GT (everythingIn (prefix).size(), 100);

    // From another folder, named relative to that one.
    const auto removed = runScript ("uninstall", "../work/relative/prefix", folder.file ("work").getChildFile ("../work"));
    EXPECT_EQ (removed.code, 0) << removed.output;
    EXPECT_EQ (everythingIn (prefix).joinIntoString ("\n"), "") << "left after uninstalling";
}

TEST (installScripts, anInstallationWhoseFilesAreGoneIsNotReportedAsRemoved)
{
    temporaryFolder folder;
    // A manifest whose files were all removed by hand already.
    const auto prefix = folder.file ("prefix");
    const auto manifest = prefix.getChildFile ("share/doc/tubeforge4/install_manifest.txt");
    ASSERT_TRUE (manifest.getParentDirectory().createDirectory());
    ASSERT_TRUE (manifest.replaceWithText ("bin/tubeforge-cli\nlib/lv2/tubeforge4.lv2/manifest.ttl\n"));
    const auto removed = runScript ("uninstall", prefix.getFullPathName(), folder.path());
    EXPECT_NE (removed.code, 0) << removed.output;
    EXPECT_TRUE (removed.output.contains ("nothing of the installation")) << removed.output;
}

// Every planted bug of scripts/mutate still finds the text it replaces, so that a planted-bug run on this tree
// plants every bug instead of stopping on an entry the code has moved away from.
TEST (plantedBugTable, everyEntryStillFindsItsTextExactlyOnce)
{
    int code = -1;
    const auto output = runProgram ({ "python3", sourceTree().getChildFile ("scripts/mutate").getFullPathName(),
                                      "--check" },
                                    code);
    EXPECT_EQ (code, 0) << output;
    EXPECT_TRUE (output.contains (" 0 no longer fit the code")) << output;
}
} // namespace
} // namespace tubeforge::test
