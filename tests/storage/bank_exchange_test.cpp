// Export and import of presets and banks, including hostile import files.

#include "storage/archive.h"
#include "tests/storage/archive_builder.h"
#include "tests/storage/bank_fixture.h"

#include <juce_graphics/juce_graphics.h>

#include <unistd.h>

namespace tubeforge
{
namespace
{
using bankExchange = test::bankFixture;

constexpr const char* presetId = "0123456789abcdef0123456789abcdef";
constexpr const char* bankId = "fedcba9876543210fedcba9876543210";

// Sorts with case taken into account, so that a test can compare the names with a fixed list
// whatever order the archive stores them in.
juce::StringArray entryNames (const juce::File& archiveFile)
{
    jSimpleArchive archive;
    archive.open (archiveFile.getFullPathName());
    juce::StringArray names;
    for (auto& e : archive.getEntries())
        names.add (e.name);
    names.sort (false);
    return names;
}

TEST_F (bankExchange, PresetExportHoldsTheFolderBelowItsId)
{
    const auto bank = makeBank (bankId, "Bank");
    const auto preset = makePreset (bank, presetId, "Lead");
    preset.getChildFile ("c source code/a.c").create();
    preset.getChildFile (".SVN/entries").create();
    // Version control folders are left out at any depth and in any case. "sub" holds nothing else,
    // so it does not show up in the export at all.
    preset.getChildFile ("sub/.svn/x").create();

    const auto target = outside.file ("Lead.tbf4preset.sa");
    // The leading slash before the bank id is accepted; the later exports pass the same id without
    // it.
    exportPresetFile (juce::String ("/") + bankId, presetId, target.getFullPathName());
    const juce::String p (presetId);
    juce::StringArray expected;
    // Listed in sorted order, since the names read from the archive are sorted too. The build
    // number is in the exported file as well as in the preset folder.
    for (auto* name : { "/buildnumber.txt", "/c source code/a.c", "/meta.vt", "/preset.dat" })
        expected.add (p + name);
    EXPECT_EQ (entryNames (target), expected);
    EXPECT_EQ (preset.getChildFile ("buildnumber.txt").loadFileAsString(), "1");

    // Unchanged: the number stays; a newer file raises it.
    exportPresetFile (bankId, presetId, target.getFullPathName());
    EXPECT_EQ (preset.getChildFile ("buildnumber.txt").loadFileAsString(), "1");
    // A time one hour ahead is newer than all that was written so far, without having to wait. The
    // touched file is one the export leaves out, yet it still raises the number.
    preset.getChildFile ("sub/.svn/x").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));
    exportPresetFile (bankId, presetId, target.getFullPathName());
    EXPECT_EQ (preset.getChildFile ("buildnumber.txt").loadFileAsString(), "2");
}

TEST_F (bankExchange, ExportRefusals)
{
    const auto bank = makeBank (bankId, "Bank");
    makePreset (bank, presetId, "Lead");
    const auto target = outside.file ("x.sa");
    exportPresetFile ("f.SA", presetId, target.getFullPathName());
    exportBankFile ("f.sa", target.getFullPathName());
    exportPresetFile (bankId, "", target.getFullPathName()); // never the whole bank
    // Joined to the bank's path, an empty id would name the bank itself and ".." the folder above
    // it. Neither may produce a file.
    exportPresetFile (bankId, "..", target.getFullPathName());
    EXPECT_FALSE (target.exists());
    // Only the first two messages are fixed. The assertion also guards the indexing below.
    ASSERT_GE (notes.texts().size(), 2);
    EXPECT_EQ (notes.texts()[0], "Exporting from a Read-Only factory bank not permitted.");
    EXPECT_EQ (notes.texts()[1], "Exporting a Read-Only factory bank not permitted.");
}

TEST_F (bankExchange, PresetRoundTripAndKeepBoth)
{
    const auto bank = makeBank (bankId, "Bank");
    const auto preset = makePreset (bank, presetId, "Lead", "v1");
    const auto file = outside.file ("Lead.tbf4preset.sa");
    exportPresetFile (bankId, presetId, file.getFullPathName());

    // Into another bank: no question, "sort.txt" untouched.
    const auto other = makeBank ("00aa", "Other");
    // The same preset id in a different bank is no conflict, as only the target bank is searched
    // for it.
    importPresetFile ("00aa", file.getFullPathName());
    EXPECT_TRUE (notes.entries().empty());
    EXPECT_EQ (other.getChildFile (presetId).getChildFile ("preset.dat").loadFileAsString(), "v1");
    EXPECT_FALSE (other.getChildFile ("sort.txt").exists());

    // Back into the first bank after a change: "Keep both" moves the old one aside.
    preset.getChildFile ("preset.dat").replaceWithText ("v2");
    // Answers are button positions, here 1 for "Keep both". The answer has to be queued before the
    // import, because the question comes up during the call.
    notes.queueAnswer (1);
    importPresetFile (bankId, file.getFullPathName());
    ASSERT_EQ (notes.entries().size(), 1u);
    EXPECT_EQ (notes.entries()[0].text, "A preset with the same unique ID already exists. How do you wish to proceed?");
    EXPECT_EQ (notes.entries()[0].buttons, juce::StringArray ({ "Replace", "Keep both" }));
    // The imported preset takes over the original id and folder, while the changed one moves to a
    // new id with "(old)" added to its name.
    EXPECT_EQ (preset.getChildFile ("preset.dat").loadFileAsString(), "v1");
    auto folders = bank.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 2);
    // The order in which folders are found is not fixed, so the one moved aside is recognised as
    // the one without the original id.
    const auto aside = folders[0].getFileName() == presetId ? folders[1] : folders[0];
    EXPECT_TRUE (isPlainHexId (aside.getFileName()));
    EXPECT_EQ (aside.getChildFile ("preset.dat").loadFileAsString(), "v2");
    EXPECT_EQ (readTreeFile (aside.getChildFile ("meta.vt"))["name"].toString(), "Lead (old)");

    // "Replace" overwrites what the file holds and keeps the rest.
    preset.getChildFile ("extra.txt").replaceWithText ("mine");
    preset.getChildFile ("preset.dat").replaceWithText ("v3");
    notes.queueAnswer (0);
    importPresetFile (bankId, file.getFullPathName());
    EXPECT_EQ (preset.getChildFile ("preset.dat").loadFileAsString(), "v1");
    // A preset replace lays the file's contents over the existing folder; what the file does not
    // contain stays. A bank replace removes it, as the bank test shows.
    EXPECT_EQ (preset.getChildFile ("extra.txt").loadFileAsString(), "mine");
    EXPECT_EQ (bank.findChildFiles (juce::File::findDirectories, false).size(), 2);
}

TEST_F (bankExchange, BankReplaceAndMerge)
{
    const auto bank = makeBank (bankId, "Bank");
    makePreset (bank, "aa01", "One", "one");
    const auto file = outside.file ("Bank.tbf4bank.sa");
    exportBankFile (bankId, file.getFullPathName());
    // Made after the export, so the file does not know this preset. Its presence afterwards tells
    // a merge from a replace.
    makePreset (bank, "aa02", "Only here");

    // Position 0 means merge for a bank but replace for a preset, since the two questions have
    // different buttons.
    notes.queueAnswer (0); // Merge
    importBankFile (file.getFullPathName());
    ASSERT_EQ (notes.entries().size(), 1u);
    EXPECT_EQ (notes.entries()[0].buttons, juce::StringArray ({ "Merge", "Replace", "Keep both" }));
    EXPECT_TRUE (bank.getChildFile ("aa02").isDirectory());

    notes.queueAnswer (1); // Replace
    importBankFile (file.getFullPathName());
    // Replacing a bank drops presets the file lacks, while the folder that holds the user's banks
    // has to stay.
    EXPECT_FALSE (bank.getChildFile ("aa02").exists());
    EXPECT_EQ (bank.getChildFile ("aa01/preset.dat").loadFileAsString(), "one");
    EXPECT_TRUE (userBankFolder().isDirectory());
}

// A preset file the user keeps in a folder of their own and linked into a bank (a second name for the same bytes):
// a bank import that keeps the file (a merge, or keep both) keeps a copy of its own, so that the user's later edits
// of their file in place never reach into the bank's presets, and the user's file stays as it was.
struct sharedFileCase
{
    const char* name;
    // Answer 1, replace, is not among the cases: it would remove the linked preset, leaving no
    // kept file to look at.
    int answer;  // the import's question: 0 merge, 2 keep both
};

// The bank fixture is not parameterised itself, so the second base adds the access to the case
// values.
class bankImportSharedFile : public test::bankFixture, public ::testing::WithParamInterface<sharedFileCase>
{
};

TEST_P (bankImportSharedFile, keepsACopyOfItsOwnOfAFileTheUserLinkedIn)
{
    const auto bank = makeBank (bankId, "Bank");
    makePreset (bank, "aa01", "One", "one");
    const auto file = outside.file ("Bank.tbf4bank.sa");
    // Exported before the link is made, so the import file does not bring the "aa02" preset and
    // the import has to deal with the copy already in the bank.
    exportBankFile (bankId, file.getFullPathName());
    const auto mine = outside.file ("my presets/only here.dat");
    ASSERT_TRUE (mine.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (mine.replaceWithText ("only here"));
    const auto linkedIn = bank.getChildFile ("aa02/preset.dat");
    ASSERT_TRUE (linkedIn.getParentDirectory().createDirectory().wasOk());
    // A hard link gives one file two names, so a write in place through either shows up under
    // both. It only works within one file system, so the call fails if the two folders lie on
    // different ones.
    ASSERT_EQ (::link (mine.getFullPathName().toRawUTF8(), linkedIn.getFullPathName().toRawUTF8()), 0);

    notes.queueAnswer (GetParam().answer);
    importBankFile (file.getFullPathName());
    ASSERT_EQ (notes.entries().size(), 1u);

    // The bank that holds the preset the import did not bring: the bank itself after a merge, the old one kept
    // beside the import otherwise.
    juce::File kept;
    // Searched for by content, because the old bank has another folder name after "Keep both" and
    // the test cannot know it beforehand.
    for (const auto& b : userBankFolder().findChildFiles (juce::File::findDirectories, false))
        if (b.getChildFile ("aa02/preset.dat").existsAsFile())
            kept = b;
    ASSERT_NE (kept, juce::File()) << "the preset the import did not bring is gone";
    // After a merge the preset is still in the original bank folder. After "Keep both" that folder
    // belongs to the import and the preset is in the one set aside.
    EXPECT_EQ (kept == bank, GetParam().answer == 0);
    EXPECT_EQ (mine.loadFileAsString(), "only here");

    // The user edits their file in place.
    {
        // Opening this stream keeps the existing bytes and starts at their end, so the position
        // goes back to 0 to overwrite them. Replacing the file through a temporary one would give
        // it a new identity, break the link and prove nothing. Old and new text are both nine
        // characters, so no old bytes remain.
        juce::FileOutputStream edit (mine);
        ASSERT_TRUE (edit.openedOk());
        ASSERT_TRUE (edit.setPosition (0));
        edit.writeText ("EDITED!!!", false, false, nullptr);
    }
    ASSERT_EQ (mine.loadFileAsString(), "EDITED!!!");
    // Would read "EDITED!!!" if the import had kept the link or made a new one to the same file.
    EXPECT_EQ (kept.getChildFile ("aa02/preset.dat").loadFileAsString(), "only here");
}

// The case name becomes part of the test name, where only letters, digits and underscores are
// allowed, hence "keepBoth" without a space.
INSTANTIATE_TEST_SUITE_P (imports, bankImportSharedFile,
                          ::testing::Values (sharedFileCase { "merge", 0 }, sharedFileCase { "keepBoth", 2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// One import file that has to be refused: the label names the case in failure output, the entries
// make up the archive.
struct hostileCase
{
    const char* what;
    std::vector<test::rawEntry> entries;
};

TEST_F (bankExchange, HostileImportFilesAreRefusedWithoutTouchingAnything)
{
    const auto bank = makeBank (bankId, "Bank");
    makePreset (bank, presetId, "Lead");
    const std::string meta = "x";
    const std::vector<hostileCase> cases {
        { "parent folder as id", { { "../evil/meta.vt", meta } } },
        { "escape below a good id", { { "abcd/../../../evil.txt", meta } } },
        { "escape with backslashes", { { "abcd/..\\..\\evil.txt", meta } } },
        { "absolute path", { { "/tmp/evil/meta.vt", meta } } },
        { "drive letter", { { "C:/evil/meta.vt", meta } } },
        { "id that is no plain id", { { "my preset/meta.vt", meta } } },
        { "dot id", { { "./meta.vt", meta } } },
        { "entry outside the id", { { "abcd/meta.vt", meta }, { "sort.txt", "abcd\r\n" } } },
        { "second id", { { "abcd/meta.vt", meta }, { "ef01/meta.vt", meta } } },
        { "replace of the whole bank folder", { { "presets/meta.vt", meta } } },
        { "no unique id", { { "meta.vt", meta } } },
    };
    // Taken once, before the loop. Each case is compared with this same state, so a change that
    // slips through also fails the cases after it.
    const auto before = snapshot();
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case writes to the same file name and both importers read that one file, so bank
        // and preset import face identical input.
        const auto file = test::writeBytes (outside.file ("hostile.tbf4bank.sa"), test::buildArchive (1, c.entries));
        notes.clear();
        notes.queueAnswer (1); // "Replace", should anybody ask
        importBankFile (file.getFullPathName());
        importPresetFile (bankId, file.getFullPathName());
        EXPECT_EQ (snapshot(), before);
        // One message from each of the two imports. None may be a question, so the refusal has to
        // come before the user is asked about replacing.
        EXPECT_EQ (notes.entries().size(), 2u);
        for (auto& e : notes.entries())
            EXPECT_NE (e.what, jNotifier::kind::question);
    }
    // These look at the places the escaping names point to, outside the folders the snapshot
    // comparison is meant for.
    EXPECT_FALSE (outside.path().getParentDirectory().getChildFile ("evil.txt").exists());
    EXPECT_FALSE (juce::File ("/tmp/evil").exists());
}

TEST_F (bankExchange, ImportEdgeCases)
{
    // A well-formed preset file, so the silence below is down to the target bank and not to the
    // contents.
    const auto file = test::writeBytes (outside.file ("p.tbf4preset.sa"), test::buildArchive (1, { { "ab/meta.vt", "m" } }));
    // A packed bank and a bank that does not exist both end the import without a message.
    importPresetFile ("f.sa", file.getFullPathName());
    importPresetFile ("missingbank", file.getFullPathName());
    EXPECT_TRUE (notes.entries().empty());

    makeBank (bankId, "Bank");
    importPresetFile (bankId, outside.file ("nothing.sa").getFullPathName());
    EXPECT_TRUE (notes.texts().contains ("Could not open file:\n" + outside.file ("nothing.sa").getFullPathName()));
}

TEST_F (bankExchange, ScreenshotFromFolderAndPackedBank)
{
    const auto bank = makeBank (bankId, "Bank");
    makePreset (bank, presetId, "Lead");
    bankentry b;
    b.id = bankId;
    presetentry p;
    p.id = presetId;
    // Nothing has been stored yet; the result is an empty block and not an error.
    EXPECT_TRUE (loadPresetScreenshot (b, p).isEmpty());
    juce::MemoryBlock jpeg;
    {
        // The stream writes into the block and trims it to its final size when it goes out of
        // scope, so the block may only be used after these braces.
        juce::MemoryOutputStream out (jpeg, false);
        juce::JPEGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 20, 10, true), out);
    }
    ASSERT_TRUE (savePresetFolder (bankId, presetId, {}, juce::MemoryBlock ("d", 1), jpeg));
    const auto stored = loadPresetScreenshot (b, p);
    // The bytes come back exactly as saved. Decoding and encoding them again would already change
    // a JPEG.
    EXPECT_EQ (stored, jpeg);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (stored.getData(), stored.getSize()).getWidth(), 20);

    // This packed bank has the preset but no picture for it, so the lookup inside the archive must
    // come back empty as well.
    test::writeBytes (factoryBankFolder().getChildFile ("f.sa"), test::buildArchive (4, { { "x/meta.vt", "m" } }));
    b.id = "f.sa";
    b.isPacked = p.isPacked = true;
    p.id = "x";
    EXPECT_TRUE (loadPresetScreenshot (b, p).isEmpty());
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// Exports leave out what a cut-off write left behind, so imports never carry it on.
TEST_F (bankExchange, ExportsLeaveTemporaryFilesOut)
{
    const auto bank = makeBank (bankId, "Bank");
    const auto preset = makePreset (bank, presetId, "Lead");
    preset.getChildFile (".preset.dat.tmp-00000000deadbeef").replaceWithText (juce::String::repeatedString ("x", 1000));
    // Leftovers can appear on two levels: a file inside a preset, as above, and a whole folder
    // beside the presets, as here. The bank export meets both, the preset export only the first.
    makePreset (bank, temporarySiblingOf (preset).getFileName(), "Half a copy");

    const auto bankFile = outside.file ("Bank.tbf4bank.sa");
    exportBankFile (bankId, bankFile.getFullPathName());
    const auto presetFile = outside.file ("Lead.tbf4preset.sa");
    exportPresetFile (bankId, presetId, presetFile.getFullPathName());
    for (auto& file : { bankFile, presetFile })
    {
        const auto names = entryNames (file);
        // Without this, an archive that failed to open would have no names, and the loop below
        // would pass without checking a thing.
        ASSERT_FALSE (names.isEmpty());
        for (auto& name : names)
            EXPECT_FALSE (name.contains (".tmp-")) << name;
    }
}
} // namespace
} // namespace tubeforge
