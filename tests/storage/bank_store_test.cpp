// Bank and preset folders: ids, listings, order files, reading, saving and editing.

#include "storage/archive.h"
#include "tests/storage/archive_builder.h"
#include "tests/storage/bank_fixture.h"
#include "tests/storage/filesizelimit.h"

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
using bankStore = test::bankFixture;

juce::StringArray idsOf (const std::vector<bankentry>& v)
{
    juce::StringArray ids;
    for (auto& e : v)
        ids.add (e.id);
    return ids;
}

juce::StringArray idsOf (const std::vector<presetentry>& v)
{
    juce::StringArray ids;
    for (auto& e : v)
        ids.add (e.id);
    return ids;
}

std::string treeString (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

const char* const hostileIds[] = { "", ".", "..", "a/../b", "../x", "/..", "\\..", "x/y", "..\\x", "/" };

TEST_F (bankStore, UnsafeIdsAreRefusedAndTouchNothing)
{
    const auto bank = makeBank ("b1", "Bank");
    makePreset (bank, "p1", "Preset");
    outside.file ("keep.txt").replaceWithText ("keep");
    const auto before = snapshot();

    for (auto* id : hostileIds)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (childForId (userBankFolder(), id), juce::File());
        deletePresetFolder ("b1", id);
        deletePresetFolder (id, "p1");
        EXPECT_FALSE (savePresetFolder ("b1", id, "x", juce::MemoryBlock ("d", 1), {}));
        EXPECT_FALSE (savePresetFolder (id, "p9", "x", juce::MemoryBlock ("d", 1), {}));
        bankentry b;
        b.id = id;
        deleteBankFolder (b);
        juce::MemoryBlock data;
        loadPresetData ("b1", id, data);
        loadPresetData (id, "p1", data);
        EXPECT_EQ (data.getSize(), 0u);
        presetentry p;
        EXPECT_FALSE (findPreset ("b1", id, b, p));
        copyOrMovePreset ("b1", "p1", id, "p1", true);
        copyOrMovePreset ("b1", id, "b1", "p1", false);
    }
    EXPECT_EQ (snapshot(), before);
    EXPECT_TRUE (outside.file ("keep.txt").existsAsFile());
    EXPECT_FALSE (notes.texts().isEmpty());
}

TEST_F (bankStore, LeadingSeparatorsAreStripped)
{
    const auto bank = makeBank ("b1", "Bank");
    makePreset (bank, "p1", "Preset", "abc");
    juce::MemoryBlock data;
    loadPresetData ("/b1", "\\p1", data);
    EXPECT_EQ (data.toString(), "abc");
    bankentry b;
    presetentry p;
    EXPECT_TRUE (findPreset ("//b1", "p1", b, p));
    EXPECT_EQ (b.meta["name"].toString(), "Bank");
}

TEST_F (bankStore, BankOrderFileRepairsItself)
{
    makeBank ("aaa", "A");
    makeBank ("bbb", "B");
    makeBank ("GIGS", "not a bank");
    juce::File (userBankFolder().getChildFile ("nometa")).createDirectory();
    const auto order = userBankFolder().getChildFile ("sort.txt");
    order.replaceWithText ("BBB\r\n\r\n   \nbbb\rgone\n");

    std::vector<bankentry> banks;
    listBanks (banks);
    EXPECT_EQ (idsOf (banks), juce::StringArray ({ "bbb", "aaa" }));
    EXPECT_EQ (order.loadFileAsString(), "bbb\r\naaa\r\n");

    // Same order and count: left as it is, even with ids in other letter case.
    order.replaceWithText ("BBB\r\nAAA\r\n");
    banks.clear();
    listBanks (banks);
    EXPECT_EQ (order.loadFileAsString(), "BBB\r\nAAA\r\n");
}

TEST_F (bankStore, NoBanksAndNoOrderFileWritesNothing)
{
    std::vector<bankentry> banks;
    listBanks (banks);
    EXPECT_TRUE (banks.empty());
    EXPECT_FALSE (userBankFolder().getChildFile ("sort.txt").exists());
}

TEST_F (bankStore, UnnamedPresetsOfAFolderBankStandFirst)
{
    const auto bank = makeBank ("b1", "Bank");
    for (auto* id : { "p1", "p2", "p3", "p4" })
        makePreset (bank, id, id);
    bank.getChildFile ("sort.txt").replaceWithText ("p2\r\np1\r\n");

    std::vector<presetentry> presets;
    bankentry b;
    b.id = "b1";
    b.listPresets (presets);
    EXPECT_EQ (idsOf (presets), juce::StringArray ({ "p4", "p3", "p2", "p1" }));
    EXPECT_EQ (bank.getChildFile ("sort.txt").loadFileAsString(), "p4\r\np3\r\np2\r\np1\r\n");

    EXPECT_EQ (presetIdAtOffset ("b1", "p1", 1), "p1");
    EXPECT_EQ (presetIdAtOffset ("b1", "p4", -1), "p4");
    EXPECT_EQ (presetIdAtOffset ("b1", "P3", 1), "p2");
    EXPECT_EQ (presetIdAtOffset ("b1", "nope", 1), "");
}

TEST_F (bankStore, PackedBanksAreListedAndRead)
{
    std::vector<test::rawEntry> entries {
        { "meta.vt", treeString (named ("bank", "Factory")) },
        { "sort.txt", "y\r\n" },
        { "x/meta.vt", treeString (named ("preset", "X")) },
        { "x/preset.dat", "xdata" },
        { "y/meta.vt", treeString (named ("preset", "Y")) },
        { "z/only/data.txt", "no meta" },
    };
    test::writeBytes (factoryBankFolder().getChildFile ("fact.sa"), test::buildArchive (4, entries));

    std::vector<bankentry> banks;
    listBanks (banks);
    ASSERT_EQ (banks.size(), 1u);
    EXPECT_EQ (banks[0].id, "fact.sa");
    EXPECT_TRUE (banks[0].isPacked);

    std::vector<presetentry> presets;
    banks[0].listPresets (presets);
    EXPECT_EQ (idsOf (presets), juce::StringArray ({ "y", "x" }));
    EXPECT_TRUE (presets[0].isPacked);
    EXPECT_TRUE (isFactoryBankId ("FACT.SA"));

    juce::MemoryBlock data;
    loadPresetData ("fact.sa", "x", data);
    EXPECT_EQ (data.toString(), "xdata");
    bankentry b;
    presetentry p;
    ASSERT_TRUE (findPreset ("fact.sa", "y", b, p));
    EXPECT_EQ (p.meta["name"].toString(), "Y");
    EXPECT_EQ (b.meta["name"].toString(), "Factory");
}

TEST_F (bankStore, SavePresetFolderWritesAndKeepsWhatItShould)
{
    const auto bank = makeBank ("b1", "Bank");
    juce::MemoryBlock shot ("jpeg bytes", 10);
    ASSERT_TRUE (savePresetFolder ("b1", "p1", "First", juce::MemoryBlock ("one", 3), shot));
    const auto folder = bank.getChildFile ("p1");
    EXPECT_EQ (folder.getChildFile ("preset.dat").loadFileAsString(), "one");
    EXPECT_TRUE (folder.getChildFile ("screenshot.jpg").existsAsFile());

    auto meta = readTreeFile (folder.getChildFile ("meta.vt"));
    meta.setProperty ("description", "kept", nullptr);
    writeTreeFile (folder.getChildFile ("meta.vt"), meta);

    // An empty name keeps meta.vt; no screenshot removes the old one.
    ASSERT_TRUE (savePresetFolder ("b1", "p1", {}, juce::MemoryBlock ("two", 3), {}));
    EXPECT_EQ (readTreeFile (folder.getChildFile ("meta.vt"))["description"].toString(), "kept");
    EXPECT_FALSE (folder.getChildFile ("screenshot.jpg").exists());
    EXPECT_EQ (folder.getChildFile ("preset.dat").loadFileAsString(), "two");

    EXPECT_FALSE (savePresetFolder ("nowhere", "p1", "x", juce::MemoryBlock ("x", 1), {}));
    EXPECT_FALSE (savePresetFolder ("f.SA", "p1", "x", juce::MemoryBlock ("x", 1), {}));
    EXPECT_EQ (notes.texts(), juce::StringArray ({ "Could not deduce file path of preset!",
                                                   "Cannot save to a Read-Only factory bank." }));
}

TEST_F (bankStore, FailedWriteKeepsTheOldFiles)
{
    const auto bank = makeBank ("b1", "Bank");
    const auto folder = makePreset (bank, "p1", "Old name", "old");
    folder.getChildFile ("screenshot.jpg").replaceWithText ("old picture");
    const auto before = snapshot();

    // A full disk: the new preset.dat does not fit. Name, data and picture stay the old ones, and nothing is left.
    {
        test::fileSizeLimit full (64);
        ASSERT_TRUE (full.active);
        EXPECT_FALSE (savePresetFolder ("b1", "p1", "New name", juce::MemoryBlock (std::string (200, 'n').data(), 200),
                                        juce::MemoryBlock ("new picture", 11)));
    }
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].contains (folder.getFullPathName())) << notes.texts()[0];
    EXPECT_EQ (snapshot(), before);

    // A new preset that can't be written leaves no folder.
    {
        test::fileSizeLimit full (64);
        EXPECT_FALSE (savePresetFolder ("b1", "p3", "P3", juce::MemoryBlock (std::string (200, 'n').data(), 200), {}));
    }
    EXPECT_EQ (snapshot(), before);
}

TEST_F (bankStore, EditingBanksAndPresets)
{
    const auto id = createBank ("Empty bank");
    ASSERT_TRUE (isPlainHexId (id));
    std::vector<bankentry> banks;
    listBanks (banks);
    ASSERT_EQ (banks.size(), 1u);
    EXPECT_EQ (banks[0].meta["name"].toString(), "Empty bank");

    banks[0].meta.setProperty ("colour", "red", nullptr);
    renameBank (banks[0], "Renamed");
    const auto meta = readTreeFile (userBankFolder().getChildFile (id).getChildFile ("meta.vt"));
    EXPECT_EQ (meta["name"].toString(), "Renamed");
    EXPECT_EQ (meta["colour"].toString(), "red");

    bankentry packed;
    packed.id = "f.sa";
    packed.isPacked = true;
    packed.meta = named ("bank", "Factory");
    renameBank (packed, "X");
    EXPECT_EQ (packed.meta["name"].toString(), "Factory");
    EXPECT_EQ (notes.texts(), juce::StringArray ("Read-Only factory banks cannot be renamed."));

    const auto bank = userBankFolder().getChildFile (id);
    makePreset (bank, "p1", "One");
    makePreset (bank, "p2", "Two");
    std::vector<presetentry> presets;
    banks[0].listPresets (presets);
    ASSERT_EQ (presets.size(), 2u);
    setPresetDescription (banks[0], presets[0], "desc");
    EXPECT_EQ (getMetaDescription (banks[0], presets[0]), "desc");
    EXPECT_EQ (readTreeFile (bank.getChildFile (presets[0].id).getChildFile ("meta.vt"))["description"].toString(),
               "desc");
}

TEST_F (bankStore, CopyMoveAndDelete)
{
    const auto a = makeBank ("aa", "A");
    const auto b = makeBank ("bb", "B");
    makePreset (a, "p1", "One", "one");
    makePreset (a, "p2", "Two", "two");
    makePreset (b, "q1", "Q");
    b.getChildFile ("sort.txt").replaceWithText ("q1\r\n");

    // Move within a bank: only the order changes.
    a.getChildFile ("sort.txt").replaceWithText ("p1\r\np2\r\n");
    copyOrMovePreset ("aa", "p2", "aa", "p1", true);
    EXPECT_EQ (a.getChildFile ("sort.txt").loadFileAsString(), "p2\r\np1\r\n");
    copyOrMovePreset ("aa", "p2", "aa", "p2", true);
    EXPECT_EQ (a.getChildFile ("sort.txt").loadFileAsString(), "p1\r\np2\r\n");

    // Move to another bank: a new id before the target, the source gone.
    copyOrMovePreset ("aa", "p1", "bb", "q1", true);
    EXPECT_FALSE (a.getChildFile ("p1").exists());
    const auto order = readSortFile (b.getChildFile ("sort.txt"));
    ASSERT_EQ (order.size(), 2);
    EXPECT_EQ (order[1], "q1");
    EXPECT_EQ (b.getChildFile (order[0]).getChildFile ("preset.dat").loadFileAsString(), "one");

    // Delete clears read-only files; an empty preset id deletes nothing.
    b.getChildFile ("q1").getChildFile ("preset.dat").setReadOnly (true);
    deletePresetFolder ("bb", "");
    EXPECT_TRUE (b.getChildFile ("q1").exists());
    deletePresetFolder ("bb", "q1");
    EXPECT_FALSE (b.getChildFile ("q1").exists());
    EXPECT_TRUE (b.isDirectory());

    bankentry bank;
    bank.id = "aa";
    deleteBankFolder (bank);
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (userBankFolder().isDirectory());
}

// A preset or bank folder may hold links (the user's data folder links the read-only factory files into itself):
// deleting or moving it removes the links and leaves the files they lead to, and their permissions, as they were.
TEST_F (bankStore, RemovingAFolderOfLinksLeavesWhatTheyLeadTo)
{
    const auto shared = outside.file ("factory/sample.dat");
    shared.getParentDirectory().createDirectory();
    shared.replaceWithText ("factory");
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (chmod (shared.getParentDirectory().getFullPathName().toRawUTF8(), 0555), 0);
    const auto link = [&] (const juce::File& at, const juce::File& to) {
        ASSERT_EQ (symlink (to.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
    };
    const auto bank = makeBank ("aa", "A");
    const auto target = makeBank ("bb", "B");
    for (auto* id : { "p1", "p2", "p3" })
    {
        const auto preset = makePreset (bank, id, id);
        link (preset.getChildFile ("sample.dat"), shared);
        link (preset.getChildFile ("folder"), shared.getParentDirectory());
        preset.getChildFile ("preset.dat").setReadOnly (true);
    }
    const auto modeOf = [] (const juce::File& f) {
        struct stat st {};
        ::stat (f.getFullPathName().toRawUTF8(), &st);
        return st.st_mode & 07777;
    };

    deletePresetFolder ("aa", "p1");
    copyOrMovePreset ("aa", "p2", "bb", "", true);
    bankentry whole;
    whole.id = "aa";
    deleteBankFolder (whole);
    EXPECT_FALSE (bank.exists());
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (shared.loadFileAsString(), "factory");
    EXPECT_EQ (modeOf (shared), 0444u);
    EXPECT_EQ (modeOf (shared.getParentDirectory()), 0555u);
    chmod (shared.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
TEST_F (bankStore, ListingEdgeCases)
{
    // The same id in both places: both listed; the order file names only one of them, so it is rewritten each time.
    makeBank ("dup", "User");
    makeBank ("DUP", "Factory", true);
    const auto order = userBankFolder().getChildFile ("sort.txt");
    std::vector<bankentry> banks;
    listBanks (banks);
    EXPECT_EQ (banks.size(), 2u);
    EXPECT_EQ (order.loadFileAsString(), "dup\r\nDUP\r\n");

    // A preset whose meta.vt is no tree is listed with an invalid tree.
    const auto bank = makeBank ("b1", "Bank");
    bank.getChildFile ("p1").createDirectory();
    bank.getChildFile ("p1/meta.vt").replaceWithText ("not a tree");
    std::vector<presetentry> presets;
    bankentry b;
    b.id = "b1";
    b.listPresets (presets);
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_FALSE (presets[0].meta.isValid());
}

TEST_F (bankStore, CopyEdgeCases)
{
    const auto a = makeBank ("aa", "A");
    makePreset (a, "p1", "One", "one");

    // Nothing to drop on: nothing happens.
    copyOrMovePreset ("aa", "p1", "aa", "", false);
    EXPECT_EQ (a.findChildFiles (juce::File::findDirectories, false).size(), 1);

    // A copy within the bank: same name, new id, placed before the preset dropped on.
    copyOrMovePreset ("aa", "p1", "aa", "p1", false);
    std::vector<presetentry> presets;
    bankentry b;
    b.id = "aa";
    b.listPresets (presets);
    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[0].meta["name"].toString(), "One");
    EXPECT_EQ (presets[1].meta["name"].toString(), "One");
    EXPECT_TRUE (isPlainHexId (presets[1].id)); // the order file named only the copy

    // Missing source: the message, and no folder appears.
    copyOrMovePreset ("aa", "missing", "aa", "p1", false);
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].startsWith ("Error when copying preset"));
    EXPECT_TRUE (notes.texts()[0].contains ("missing does not exist")) << notes.texts()[0];
    EXPECT_EQ (a.findChildFiles (juce::File::findDirectories, false).size(), 2);

    // Deleting a bank that is already gone says nothing.
    notes.clear();
    bankentry gone;
    gone.id = "nothere";
    deleteBankFolder (gone);
    EXPECT_TRUE (notes.texts().isEmpty());
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// Work in progress that a crash left behind (temporary names) is never listed, and the listing removes it.
TEST_F (bankStore, TemporaryNamesAreNeverListedAndListingsRemoveThem)
{
    const auto bank = makeBank ("b1", "Bank");
    makePreset (bank, "p1", "One");
    const auto halfCopied = makePreset (bank, temporarySiblingOf (bank.getChildFile ("p2")).getFileName(), "One");
    const auto halfBank = makeBank (temporarySiblingOf (userBankFolder().getChildFile ("b2")).getFileName(), "Half");
    const auto halfFile = bank.getChildFile ("p1").getChildFile (".preset.dat.tmp-0123456789abcdef");
    halfFile.replaceWithText ("half");
    ASSERT_TRUE (isTemporaryName (halfCopied.getFileName()) && isTemporaryName (halfBank.getFileName()));

    std::vector<bankentry> banks;
    listBanks (banks);
    ASSERT_EQ (banks.size(), 1u);
    EXPECT_EQ (banks[0].id, "b1");
    std::vector<presetentry> presets;
    banks[0].listPresets (presets);
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].id, "p1");
    EXPECT_FALSE (halfCopied.exists());
    EXPECT_FALSE (halfBank.exists());
    EXPECT_FALSE (halfFile.exists());
    EXPECT_EQ (readSortFile (bank.getChildFile ("sort.txt")), juce::StringArray ("p1"));
}

// Names up to the file system's limit save, copy and delete: temporary names stay within the limit. Failures say
// why.
TEST_F (bankStore, NamesAtTheLengthLimitWorkAndFailuresNameTheirReason)
{
    const auto longId = juce::String::repeatedString ("\xc3\xa9", 127) + "x"; // 255 bytes of UTF-8
    ASSERT_EQ (longId.getNumBytesAsUTF8(), 255u);
    const auto temporary = temporarySiblingOf (userBankFolder().getChildFile (longId));
    EXPECT_LE (temporary.getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE (isTemporaryName (temporary.getFileName()));

    const auto bank = makeBank (longId, "Long");
    makeBank ("b2", "Other");
    ASSERT_TRUE (savePresetFolder (longId, longId, "Long one", juce::MemoryBlock ("data", 4), {}))
        << notes.texts().joinIntoString ("|");
    ASSERT_TRUE (savePresetFolder (longId, longId, "Long two", juce::MemoryBlock ("more", 4), {}))
        << notes.texts().joinIntoString ("|");
    juce::MemoryBlock data;
    loadPresetData (longId, longId, data);
    EXPECT_EQ (data.toString(), "more");
    EXPECT_TRUE (writeFileAtomically (bank.getChildFile (longId).getChildFile (longId), data).wasOk());
    copyOrMovePreset (longId, longId, "b2", "x", false);
    deletePresetFolder (longId, longId);
    EXPECT_FALSE (bank.getChildFile (longId).exists());
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("|");

    // A name over the limit is refused with its reason, and a write that can't start says why.
    const auto tooLong = longId + "y";
    EXPECT_FALSE (savePresetFolder (longId, tooLong, "x", juce::MemoryBlock ("d", 1), {}));
    outside.file ("missing folder").replaceWithText ("a file where the folder should be");
    const auto failed = writeFileAtomically (outside.file ("missing folder").getChildFile ("f"), data);
    ASSERT_TRUE (failed.failed());
    EXPECT_FALSE (failed.getErrorMessage().endsWith (": .")) << failed.getErrorMessage();
    EXPECT_TRUE (failed.getErrorMessage().contains ("folder could not be created")) << failed.getErrorMessage();
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].contains ("longer than 255 bytes")) << notes.texts()[0];
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// A file replaced again and again by another writer is read whole every time: as many bytes as the file that was
// opened holds, never the length of the next one.
TEST (readWholeFile, takesTheFileItOpenedWhileAnotherWriterReplacesIt)
{
    test::temporaryFolder folder;
    const auto file = folder.file ("preset.dat");
    juce::MemoryBlock versions[2];
    for (int v = 0; v < 2; ++v)
    {
        versions[v].setSize (100000 + 60000 * (size_t) v);
        versions[v].fillWith ((juce::uint8) ('a' + v));
    }
    ASSERT_TRUE (writeFileAtomically (file, versions[0]).wasOk());

    std::atomic<bool> stop { false };
    std::thread writer ([&]
                        {
                            for (int round = 1; ! stop; ++round)
                                writeFileAtomically (file, versions[round % 2]);
                        });
    int reads = 0, whole = 0;
    for (const auto end = juce::Time::getMillisecondCounter() + 500; juce::Time::getMillisecondCounter() < end; ++reads)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (readWholeFile (file, bytes));
        whole += bytes == versions[0] || bytes == versions[1] ? 1 : 0;
    }
    stop = true;
    writer.join();
    EXPECT_EQ (whole, reads);
    EXPECT_GT (reads, 10);
}
} // namespace
} // namespace tubeforge
