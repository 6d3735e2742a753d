// scripts/install and scripts/uninstall as a user runs them: into a prefix that is then moved, and into a prefix
// named relative to the folder they run in. Uninstalling removes every file the installation put there and the
// caches the installer made, wherever the prefix lies now, keeps files of other programs, says what it removed, and
// fails with a message when there is nothing of the installation to remove.

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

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

// A prefix as a user's may be before the install: what each case puts there, and what another program does after
// the install (before the uninstall).
struct prefixCase
{
    const char* name;
    std::vector<const char*> foldersBefore; // empty folders of other programs
    std::vector<const char*> filesBefore;   // files of other programs
    int installs = 1;
    bool anotherProgramAddsToTheCaches = false;
};

std::ostream& operator<< (std::ostream& os, const prefixCase& c) { return os << c.name; }

class uninstallation : public ::testing::TestWithParam<prefixCase>
{
};

// Uninstalling leaves the prefix as it was before the install: every folder the installations made goes, and no
// other; a desktop or icon cache the installer made goes, one another program has added to since stays (listing
// that program's files, not ours); nothing is reported but what was removed.
TEST_P (uninstallation, leavesThePrefixAsItFoundIt)
{
    temporaryFolder folder;
    const auto prefix = folder.file ("prefix");
    for (const auto* f : GetParam().foldersBefore)
        ASSERT_TRUE (prefix.getChildFile (f).createDirectory()) << f;
    for (const auto* f : GetParam().filesBefore)
        ASSERT_TRUE (prefix.getChildFile (f).getParentDirectory().createDirectory()
                     && prefix.getChildFile (f).replaceWithText ("another program's\n"))
            << f;
    const auto before = prefix.isDirectory() ? everythingIn (prefix) : juce::StringArray();

    scriptRun installed;
    for (int i = 0; i < GetParam().installs; ++i)
    {
        installed = runScript ("install", prefix.getFullPathName(), folder.path());
        ASSERT_EQ (installed.code, 0) << installed.output;
    }
    ASSERT_TRUE (prefix.getChildFile ("share/applications/mimeinfo.cache").existsAsFile())
        << "the installer made no desktop cache";
    auto expected = before;
    if (GetParam().anotherProgramAddsToTheCaches)
    {
        const auto desktop = prefix.getChildFile ("share/applications/other.desktop");
        ASSERT_TRUE (desktop.replaceWithText ("[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                                              "MimeType=audio/x-other;\n"));
        const auto icon = prefix.getChildFile ("share/icons/hicolor/scalable/apps/other.svg");
        ASSERT_TRUE (icon.getParentDirectory().createDirectory());
        ASSERT_TRUE (icon.replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"));
        int code = -1;
        runProgram ({ "update-desktop-database", desktop.getParentDirectory().getFullPathName() }, code);
        ASSERT_EQ (code, 0);
        runProgram ({ "gtk-update-icon-cache", "-q", "-t", "-f", prefix.getChildFile ("share/icons/hicolor").getFullPathName() },
                    code);
        ASSERT_EQ (code, 0);
        for (const char* f : { "share", "share/applications", "share/applications/other.desktop",
                               "share/applications/mimeinfo.cache", "share/icons", "share/icons/hicolor",
                               "share/icons/hicolor/icon-theme.cache", "share/icons/hicolor/scalable",
                               "share/icons/hicolor/scalable/apps", "share/icons/hicolor/scalable/apps/other.svg" })
            expected.addIfNotAlreadyThere (f);
    }
    expected.sort (false);

    const auto removed = runScript ("uninstall", prefix.getFullPathName(), folder.path());
    EXPECT_EQ (removed.code, 0) << removed.output;
    const auto count = installed.output.fromLastOccurrenceOf ("installed ", false, false).upToFirstOccurrenceOf (" files", false, false);
    EXPECT_EQ (removed.output.trim(), "removed Tubeforge 4 from " + prefix.getFullPathName() + " (" + count + " files)")
        << "said besides what was removed";
    EXPECT_EQ (everythingIn (prefix).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    if (GetParam().anotherProgramAddsToTheCaches)
    {
        const auto cache = prefix.getChildFile ("share/applications/mimeinfo.cache").loadFileAsString();
        EXPECT_TRUE (cache.contains ("audio/x-other=other.desktop")) << cache;
        juce::MemoryBlock icons;
        prefix.getChildFile ("share/icons/hicolor/icon-theme.cache").loadFileAsData (icons);
        const std::string bytes (static_cast<const char*> (icons.getData()), icons.getSize());
        EXPECT_NE (bytes.find ("other"), std::string::npos) << "the icon cache lost the other program's icon";
        EXPECT_EQ (bytes.find ("tubeforge4"), std::string::npos) << "the icon cache still lists ours";
    }
}

INSTANTIATE_TEST_SUITE_P (
    prefixes, uninstallation,
    ::testing::Values (prefixCase { "anEmptyPrefix", {}, {} },
                       prefixCase { "aPrefixWithEmptyFoldersOfItsOwn", { "lib/lv2", "share/icons/hicolor", "share/doc" },
                                    { "share/man/man1/other.1" } },
                       prefixCase { "installedTwice", { "share/icons" }, { "bin/another-tool" }, 2 },
                       prefixCase { "aCacheAnotherProgramAddedToAfterTheInstall", {}, { "bin/another-tool" }, 1, true }),
    [] (const ::testing::TestParamInfo<prefixCase>& info) { return std::string (info.param.name); });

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
