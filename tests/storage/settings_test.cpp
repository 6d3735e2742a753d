// Data folder start-up, the GUI archive choice and single-value settings files.

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/settings.h"
#include "tests/storage/archive_builder.h"
#include "tests/storage/settings_fixture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace tubeforge
{
namespace
{
class DataFolderTest : public test::dataFolderTest
{
protected:
    // Gives the path of a setting's file, "s" becoming s.txt in the data folder, so tests can
    // plant or read the raw bytes without going through the storage functions.
    juce::File settingFile (const juce::String& name) { return tmp.file (name + ".txt"); }
};

TEST_F (DataFolderTest, GuiFolderWinsOverTheGuiArchive)
{
    // The folder and the archive hold different text under the same name, so the text read back
    // tells which of the two was opened.
    test::writeBytes (tmp.file ("gui/tubeforge 4/panel.xml"), "<folder/>");
    test::writeBytes (tmp.file ("gui/tubeforge 4.sa"), test::buildArchive (4, { test::rawEntry { "panel.xml", "<packed/>" } }));
    EXPECT_TRUE (initDataFolder()) << notes.texts().joinIntoString ("\n");
    ASSERT_NE (guiArchive(), nullptr);
    EXPECT_TRUE (guiArchive()->isFolder());
    EXPECT_EQ (guiArchive()->readText ("panel.xml"), "<folder/>");
    EXPECT_TRUE (notes.entries().empty());

    // Once found, later calls change nothing and say nothing.
    auto* first = guiArchive();
    // With the folder gone, a second search would choose the archive. The unchanged pointer shows
    // that the first choice is kept until resetDataFolderForTesting.
    tmp.file ("gui/tubeforge 4").deleteRecursively();
    initDataFolder();
    EXPECT_EQ (guiArchive(), first);
    EXPECT_TRUE (notes.entries().empty());
}

TEST_F (DataFolderTest, PackedGuiArchiveIsUsedWithoutAFolder)
{
    test::writeBytes (tmp.file ("gui/tubeforge 4.sa"), test::buildArchive (4, { test::rawEntry { "panel.xml", "<packed/>", true } }));
    EXPECT_TRUE (initDataFolder());
    ASSERT_NE (guiArchive(), nullptr);
    EXPECT_FALSE (guiArchive()->isFolder());
    EXPECT_EQ (guiArchive()->readText ("panel.xml"), "<packed/>");
}

// Three start-ups in one test. The reset before the second and third drops what the one before
// remembered, and the cleared notes let each part count its own messages.
TEST_F (DataFolderTest, MissingPiecesAreToldToTheUser)
{
    EXPECT_FALSE (initDataFolder()); // no GUI data at all
    EXPECT_EQ (guiArchive(), nullptr);
    ASSERT_EQ (notes.texts().size(), 1);
    // It says where it looked: the data folder's GUI folder and archive.
    EXPECT_TRUE (notes.texts()[0].startsWith ("GUI data could not be found. Please reinstall!\n")) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].contains (tmp.file ("gui/tubeforge 4").getFullPathName() + " (or tubeforge 4.sa)"))
        << notes.texts()[0];
    EXPECT_EQ (notes.entries()[0].title, "Tubeforge 4");

    // A damaged GUI archive: the archive's own notice, then the GUI notice.
    resetDataFolderForTesting();
    notes.clear();
    test::writeBytes (tmp.file ("gui/tubeforge 4.sa"), "junk that is no archive");
    EXPECT_FALSE (initDataFolder());
    ASSERT_EQ (notes.texts().size(), 2);
    EXPECT_TRUE (notes.texts()[0].startsWith ("The packed archive "));
    EXPECT_TRUE (notes.texts()[1].startsWith ("GUI data could not be found. Please reinstall!\n")) << notes.texts()[1];

    // No data folder: its own notice, and a later call tries again.
    resetDataFolderForTesting();
    notes.clear();
    auto missing = tmp.file ("nowhere");
    dataFolderLocation::setOverride (missing);
    EXPECT_FALSE (initDataFolder());
    EXPECT_EQ (notes.texts(), juce::StringArray ("The Tubeforge 4 installation folder can't be found, and that's not a good "
                                                 "thing. Please reinstall.\nCould not find: " + missing.getFullPathName()));
    dataFolderLocation::setOverride (tmp.path());
    test::writeBytes (tmp.file ("gui/tubeforge 4/x"), "x");
    // There is no reset between the failed call and this one, so a missing data folder must not be
    // remembered as a final answer.
    EXPECT_TRUE (initDataFolder());
}

// Shows where the default ends: it applies to a missing or empty file, while text that can't be
// understood gives false or 0 instead.
TEST_F (DataFolderTest, SettingsFilesHoldOneValue)
{
    struct caseRow
    {
        const char* stored; // nullptr: no file
        bool asBool;        // with default true
        double asDouble;    // with default 7
        const char* asText; // with default "dflt"
    };
    // Only the word true, in either case, reads as true, so "1" and "yes" are false. Text that is
    // no number reads as 0 and not as the default 7. Spaces and line ends around a number do no
    // harm to the double, but the text comes back with them.
    const caseRow rows[] = {
        { nullptr, true, 7, "dflt" },  { "", true, 7, "dflt" },       { "TRUE", true, 0, "TRUE" },
        { "true", true, 0, "true" },   { "false", false, 0, "false" }, { "1", false, 1, "1" },
        { "yes", false, 0, "yes" },    { "abc", false, 0, "abc" },     { "0.3535", false, 0.3535, "0.3535" },
        { " 2.5\n", false, 2.5, " 2.5\n" },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.stored == nullptr ? "no file" : row.stored);
        // Deleted first, or the row without a file would read what an earlier row or run of the
        // loop had stored.
        settingFile ("s").deleteFile();
        if (row.stored != nullptr)
            test::writeBytes (settingFile ("s"), row.stored);
        EXPECT_EQ (loadSettingBool ("s", true), row.asBool);
        EXPECT_DOUBLE_EQ (loadSettingDouble ("s", 7), row.asDouble);
        EXPECT_EQ (loadSettingText ("s", "dflt"), row.asText);
    }
}

TEST_F (DataFolderTest, DamagedTextInASettingsFileIsReadSafely)
{
    // The byte c3 opens a two-byte character, but "(" can't continue it; f0 opens a four-byte one
    // and the file ends. Each broken lead byte becomes one replacement character (ef bf bd), and
    // the "(" between them survives.
    test::writeBytes (settingFile ("s"), "ab\xc3(\xf0");
    EXPECT_EQ (loadSettingText ("s", "d"), juce::String (juce::CharPointer_UTF8 ("ab\xef\xbf\xbd(\xef\xbf\xbd")));
    EXPECT_FALSE (loadSettingBool ("s", true));
}

TEST_F (DataFolderTest, SavingReplacesTheFileWholeOrNotAtAll)
{
    ASSERT_TRUE (saveSettingBool ("showsplash", false).wasOk());
    // Read as raw bytes, because loading through the settings functions could hide an added line
    // end or byte order mark.
    EXPECT_EQ (test::readBytes (settingFile ("showsplash")), "false");
    ASSERT_TRUE (saveSettingText ("tmx2_import_folder", juce::CharPointer_UTF8 ("/m\xc3\xbcsic")).wasOk());
    EXPECT_EQ (test::readBytes (settingFile ("tmx2_import_folder")), "/m\xc3\xbcsic");
    // Saving an empty text works as a way back to the default, since an empty file reads like a
    // missing one.
    ASSERT_TRUE (saveSettingText ("tmx2_import_folder", "").wasOk());
    EXPECT_EQ (loadSettingText ("tmx2_import_folder", "default"), "default");

    // A folder in the way makes the save fail and say so; the value read stays the default.
    tmp.file ("blocked.txt").createDirectory();
    EXPECT_TRUE (saveSettingText ("blocked", "x").failed());
    EXPECT_EQ (loadSettingText ("blocked", "d"), "d");

    // Names that are no plain file names never touch a file.
    for (auto* name : { "", ".", "..", "a/../b", "../escape", "a\\b" })
    {
        auto r = saveSettingText (name, "x");
        EXPECT_TRUE (r.failed()) << name;
        EXPECT_EQ (loadSettingText (name, "d"), "d");
    }
    // Unchecked, "../escape" would have ended up beside the temporary folder, so that is where to
    // look.
    EXPECT_FALSE (tmp.path().getParentDirectory().getChildFile ("escape.txt").exists());
    // Only the settings files remain: no temporary files left behind.
    EXPECT_EQ (tmp.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
}

TEST_F (DataFolderTest, ConcurrentSavesAndLoadsNeverSeeHalfAValue)
{
    // Two letters and two lengths: a cut value, a mixture or a new start with an old tail all
    // differ from both texts.
    const juce::String a = juce::String::repeatedString ("a", 5000), b = juce::String::repeatedString ("b", 7000);
    // Saved before the writer starts, so the reader never meets a missing file. The default ""
    // matches neither text and would count as torn.
    ASSERT_TRUE (saveSettingText ("race", a).wasOk());
    std::atomic<bool> torn { false };
    std::thread writer ([&] {
        for (int i = 0; i < 200; ++i)
            saveSettingText ("race", i % 2 ? a : b);
    });
    for (int i = 0; i < 200; ++i)
    {
        auto v = loadSettingText ("race", "");
        if (v != a && v != b)
            torn = true;
    }
    writer.join();
    EXPECT_FALSE (torn);
}

// Each thread fills a vector of its own, so no lock is needed; the main thread reads the other
// vector only after the join.
TEST (UniqueIds, DistinctAcrossThreads)
{
    std::vector<int> first, second;
    std::thread t ([&] { for (int i = 0; i < 1000; ++i) first.push_back (nextUniqueId()); });
    for (int i = 0; i < 1000; ++i)
        second.push_back (nextUniqueId());
    t.join();
    std::set<int> all (first.begin(), first.end());
    all.insert (second.begin(), second.end());
    // A set drops duplicates, so 2000 entries mean that none of the 2 x 1000 ids was given out
    // twice.
    EXPECT_EQ (all.size(), 2000u);
    // The set is sorted and its last entry is the highest id so far; a later id must be higher
    // still.
    EXPECT_GT (nextUniqueId(), *all.rbegin());
}
} // namespace
} // namespace tubeforge
