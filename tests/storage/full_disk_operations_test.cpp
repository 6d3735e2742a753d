// The user's bank and preset operations on a full disk: a file-size limit (RLIMIT_FSIZE) makes the kernel store only
// part of a write and refuse the rest, as a full file system does. One bank lies on another file system (a link to
// a folder of /dev/shm), so that a move there is a copy. Whatever the operation, the user's presets are byte for
// byte as before unless it completed, and every failure is told with the file it concerns.

#include "storage/archive.h"
#include "tests/storage/bank_fixture.h"
#include "tests/storage/filesizelimit.h"

#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
// Bank and preset ids double as folder names: a preset lies in bank id/preset id below the user
// bank folder, and the archives built in the fixture use the same layout.
constexpr const char* mainBank = "d1000000000000000000000000000001";
constexpr const char* otherBank = "d2000000000000000000000000000002";
constexpr const char* farBank = "d3000000000000000000000000000003";
constexpr const char* bigPreset = "e1000000000000000000000000000001";   // far larger than the disk's room
constexpr const char* smallPreset = "e2000000000000000000000000000002"; // smaller than the room
constexpr const char* importedPreset = "e3000000000000000000000000000003";

// Reproducible bytes that vary with position and seed, so that cut, shifted or mixed content
// differs from the original. With seed 1 the first bytes are 17 >> 3 = 2, 148 >> 3 = 18 and 279 >>
// 3 = 34; seed 2 begins with 34 >> 3 = 4.
juce::MemoryBlock patterned (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) ((i * 131 + (size_t) seed * 17) >> 3);
    return block;
}

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    tree.writeToStream (out);
    return bytes;
}

// One operation with the room it gets. The test body calls run under the limit and then decides by
// the messages: if any was told the presets must be unchanged, otherwise completed is called. That
// is why completed is left empty where mustFail is set.
struct fullDiskOperation
{
    const char* name;
    // The largest size in bytes that any single file may reach, not a total for all files
    // together.
    rlim_t room;
    bool mustFail; // the operation can't be done in the room there is
    std::function<void (recordingNotifier& notes, const juce::File& importFiles)> run;
    // For an operation that completed: what it must have done.
    std::function<void()> completed;
};

// Lets GoogleTest print a case by its name; the std::function members have no readable form.
std::ostream& operator<< (std::ostream& os, const fullDiskOperation& c) { return os << c.name; }

// Lists through a fresh entry that has only its id set, so the result comes from the listing
// itself and not from an entry that an operation has already filled.
std::vector<presetentry> presetsOf (const juce::String& bankId)
{
    bankentry bank;
    bank.id = bankId;
    std::vector<presetentry> presets;
    bank.listPresets (presets);
    return presets;
}

// The files that differ between two snapshots, with their sizes in the base64 text.
juce::String changedFiles (const std::map<juce::String, juce::String>& before,
                           const std::map<juce::String, juce::String>& after)
{
    // The first loop finds what was removed or changed, the second what was added, which the first
    // can't see. An empty result means that both snapshots are equal, and the test relies on that.
    juce::StringArray changed;
    for (auto& [name, bytes] : before)
        if (after.count (name) == 0)
            changed.add ("removed " + name);
        else if (after.at (name) != bytes)
            changed.add ("changed " + name + " (" + juce::String (bytes.length()) + " -> "
                         + juce::String (after.at (name).length()) + " characters)");
    for (auto& [name, bytes] : after)
        if (before.count (name) == 0)
            changed.add ("added " + name);
    return changed.joinIntoString ("; ");
}

// Builds three banks and two import files while there is still room. The limit is set later in the
// test body, so a failure in here is one of the setup and not of the operation under test.
class fullDiskOperations : public test::bankFixture, public ::testing::WithParamInterface<fullDiskOperation>
{
protected:
    fullDiskOperations()
    {
        makeBank (mainBank, "Main");
        makeBank (otherBank, "Other");
        // /dev/shm is shared by all processes, so the process id and a random part keep test runs
        // side by side out of each other's folders.
        far = juce::File ("/dev/shm").getChildFile ("tubeforge-far-" + juce::String (getpid()) + "-"
                                                    + juce::Uuid().toString());
        EXPECT_TRUE (far.createDirectory());
        // The link carries the bank's id as its name, so the far bank is reached below the user
        // bank folder like the others while its bytes lie on the other file system.
        EXPECT_TRUE (far.createSymbolicLink (userBankFolder().getChildFile (farBank), true));
        writeTreeFile (far.getChildFile ("meta.vt"), named ("bank", "Far"));
        // 200000 and 30000 bytes both exceed the 16384 bytes of room in the copying cases, so
        // neither file of the big preset can be written again there. The small preset's 1000 bytes
        // fit.
        EXPECT_TRUE (savePresetFolder (mainBank, bigPreset, "Big", patterned (200000, 1), patterned (30000, 2)));
        EXPECT_TRUE (savePresetFolder (mainBank, smallPreset, "Small", patterned (1000, 3), {}));
        presetsOf (mainBank); // the order file

        // Files to import: the main bank with one preset of its own, and the small preset anew.
        const auto importBank = outside.file ("merge.tbf4bank.sa");
        // The archive carries the id of the existing main bank, so the import meets a bank that is
        // already there and has to ask. The preset inside has an id that the bank does not hold
        // yet.
        jSimpleArchiveCreate bankFile (importBank.getFullPathName());
        bankFile.add (juce::String (mainBank) + "/meta.vt", treeBytes (named ("bank", "Main")));
        bankFile.add (juce::String (mainBank) + "/" + importedPreset + "/meta.vt", treeBytes (named ("preset", "New")));
        bankFile.add (juce::String (mainBank) + "/" + importedPreset + "/preset.dat", patterned (900, 4));
        EXPECT_TRUE (bankFile.write().wasOk());
        jSimpleArchiveCreate presetFile (outside.file ("keep.tbf4preset.sa").getFullPathName());
        // Here the clash is at the preset: same id as the small preset but another name and other
        // data, so it can be told afterwards which of the two was kept where.
        presetFile.add (juce::String (smallPreset) + "/meta.vt", treeBytes (named ("preset", "Small again")));
        presetFile.add (juce::String (smallPreset) + "/preset.dat", patterned (800, 5));
        EXPECT_TRUE (presetFile.write().wasOk());
    }
    // The bank folder holds only a link to this folder, so removing the link would leave the real
    // files behind in shared memory.
    ~fullDiskOperations() override { far.deleteRecursively(); }

    // Every file of every preset (order files aside), by its path below the user bank folder, with its bytes.
    std::map<juce::String, juce::String> presetFiles() const
    {
        std::map<juce::String, juce::String> files;
        for (auto* bankId : { mainBank, otherBank, farBank })
        {
            const auto bank = userBankFolder().getChildFile (bankId);
            // Starts from the path below the user bank folder for the far bank as well, so its
            // keys have the same form, bank id/relative path. The search is recursive and picks up
            // the banks' own meta.vt too.
            for (auto& f : bank.findChildFiles (juce::File::findFiles, true, "*"))
                if (f.getFileName() != "sort.txt")
                {
                    // Order files are left out because listing a bank may write them. The snapshot
                    // therefore says nothing about the order of the presets.
                    juce::MemoryBlock bytes;
                    f.loadFileAsData (bytes);
                    files[juce::String (bankId) + "/" + f.getRelativePathFrom (bank)] = bytes.toBase64Encoding();
                }
        }
        return files;
    }

    juce::File far;
};

TEST_P (fullDiskOperations, ThePresetsStayAsTheyWereUnlessItCompletedAndEveryFailureIsTold)
{
    struct stat here {}, there {};
    ASSERT_EQ (::stat (userBankFolder().getFullPathName().toRawUTF8(), &here), 0);
    ASSERT_EQ (::stat (far.getFullPathName().toRawUTF8(), &there), 0);
    // A rename can't cross file systems, which forces the move to copy and then delete. On one
    // file system it would need hardly any room, and the case that must fail would prove nothing.
    ASSERT_NE (here.st_dev, there.st_dev) << "/dev/shm is no file system of its own here";

    const auto before = presetFiles();
    // Drops whatever the setup has told, since any message left here would be taken for a failure
    // of the operation.
    notes.clear();
    {
        // Lives only for this block. The snapshots, the listings and the test's own output
        // afterwards need files that can grow again.
        test::fileSizeLimit limit (GetParam().room);
        ASSERT_TRUE (limit.active);
        GetParam().run (notes, outside.path());
    }
    juce::StringArray messages; // what the user was told, the import's question aside
    // The question that an import asks is part of its normal course. Counted as a message it would
    // turn a completed import into a failed one.
    for (auto& e : notes.entries())
        if (e.what != jNotifier::kind::question)
            messages.add (e.text);
    const auto told = messages.joinIntoString (" | ");
    // Failure is judged by the messages alone. An operation that fails silently is caught by
    // mustFail, or by completed when it does not find the expected result.
    const bool failed = ! messages.isEmpty();
    if (GetParam().mustFail)
    {
        EXPECT_TRUE (failed) << "the failure was not told";
    }
    if (failed)
    {
        // Either folder will do, because a file in the far bank can be named through the link or
        // by its real place in /dev/shm.
        EXPECT_TRUE (told.contains (userBankFolder().getFullPathName()) || told.contains (far.getFullPathName()))
            << "no file named: " << told;
        EXPECT_EQ (changedFiles (before, presetFiles()), "") << told;
    }
    else
    {
        GetParam().completed();
        // What the operation did not change is as it was.
        const auto after = presetFiles();
        // The big preset takes no part in the operations that can complete, so its data must be
        // the same bytes. Looking up the key first keeps a lost preset from ending in an exception
        // at the next line.
        const auto big = juce::String (mainBank) + "/" + bigPreset + "/preset.dat";
        ASSERT_EQ (after.count (big), 1u);
        EXPECT_TRUE (after.at (big) == before.at (big)) << "the big preset was written again";
    }

    // Nothing half made is listed, and nothing temporary stays behind.
    for (auto* bankId : { mainBank, otherBank, farBank })
        for (auto& p : presetsOf (bankId))
        {
            // A preset that is listed but has no data is the trace of a copy that was cut short,
            // so an empty block counts as a failure whether or not the operation told one.
            juce::MemoryBlock data;
            loadPresetData (bankId, p.id, data);
            EXPECT_GT (data.getSize(), 0u) << bankId << "/" << p.id;
        }
    // The far folder is searched by its real path as well, so the check does not depend on the
    // search following the link in the user bank folder.
    for (auto& place : { userBankFolder(), far })
        for (auto& f : place.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            EXPECT_FALSE (isTemporaryName (f.getFileName())) << "left on disk: " << f.getFullPathName();
}

// Two sizes of room are used. 16384 bytes lets small files through but stops the big preset's
// data, so an operation breaks off part of the way. 8 bytes is less than a single 32-character id,
// so even the small writes of reorder and rename fail. The last case saves other sizes and seeds
// over the big preset, so a partial overwrite would show in the snapshot.
INSTANTIATE_TEST_SUITE_P (
    everyOperation, fullDiskOperations,
    ::testing::Values (
        fullDiskOperation { "moveToABankOnAnotherFileSystem", 16384, true,
                            [] (recordingNotifier&, const juce::File&)
                            { copyOrMovePreset (mainBank, bigPreset, farBank, smallPreset, true); },
                            {} },
        fullDiskOperation { "copyToAnotherBank", 16384, true,
                            [] (recordingNotifier&, const juce::File&)
                            { copyOrMovePreset (mainBank, bigPreset, otherBank, smallPreset, false); },
                            {} },
        fullDiskOperation { "importMerge", 16384, false,
                            [] (recordingNotifier& notes, const juce::File& files)
                            {
                                // The answer has to be queued before the import starts, because
                                // the question comes up during the call. 0 picks the merge.
                                notes.queueAnswer (0);
                                importBankFile (files.getChildFile ("merge.tbf4bank.sa").getFullPathName());
                            },
                            []
                            {
                                std::set<juce::String> ids;
                                for (auto& p : presetsOf (mainBank))
                                    ids.insert (p.id);
                                // A merge adds and removes nothing: the two presets already there
                                // stay, though the archive does not contain them, and the new one
                                // joins them.
                                EXPECT_EQ (ids, (std::set<juce::String> { bigPreset, smallPreset, importedPreset }));
                            } },
        fullDiskOperation { "importKeepBoth", 16384, false,
                            [] (recordingNotifier& notes, const juce::File& files)
                            {
                                // The same question mechanism, with 1 to keep both presets.
                                notes.queueAnswer (1);
                                const auto file = files.getChildFile ("keep.tbf4preset.sa");
                                importPresetFile (mainBank, file.getFullPathName());
                            },
                            []
                            {
                                std::set<juce::String> names;
                                for (auto& p : presetsOf (mainBank))
                                    names.insert (p.meta["name"].toString());
                                // Names are compared because the ids clash: the preset that was
                                // there is renamed with "(old)", and the imported one keeps the
                                // name from its archive.
                                EXPECT_EQ (names, (std::set<juce::String> { "Big", "Small (old)", "Small again" }));
                            } },
        fullDiskOperation { "reorder", 8, true,
                            [] (recordingNotifier&, const juce::File&)
                            { copyOrMovePreset (mainBank, bigPreset, mainBank, bigPreset, true); },
                            {} },
        fullDiskOperation { "rename", 8, true,
                            [] (recordingNotifier&, const juce::File&)
                            {
                                bankentry bank;
                                presetentry preset;
                                // Fills bank and preset, which the rename needs. A failed
                                // assertion returns from this lambda only, and the test body goes
                                // on with its checks.
                                ASSERT_TRUE (findPreset (mainBank, smallPreset, bank, preset));
                                renamePreset (bank, preset, "A much longer name than the disk has room for");
                            },
                            {} },
        fullDiskOperation { "saveOverAPreset", 16384, true,
                            [] (recordingNotifier&, const juce::File&)
                            { savePresetFolder (mainBank, bigPreset, "Big", patterned (210000, 6), patterned (30000, 7)); },
                            {} }),
    [] (const ::testing::TestParamInfo<fullDiskOperation>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
