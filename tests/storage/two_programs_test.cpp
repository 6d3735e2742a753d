// Two programs on one data folder (a plug-in in a host beside the stand-alone program): each is a process of its
// own here. What one of them reports as saved is there afterwards, whatever the other did meanwhile, and an edit
// started in one before the other renamed the preset keeps the new name.

#include "storage/archive.h"
#include "tests/storage/bank_fixture.h"

#include <atomic>
#include <set>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
constexpr const char* bigBank = "f1000000000000000000000000000001";
constexpr int maxSavesPerRun = 200;

// A bank as large as a user's collection, imported a few times (each import unpacks and syncs every file, some
// seconds), and a small one imported many times.
struct mergeCase
{
    const char* name;
    int presets;
    int runs;
    bool linkedDataFolder = false; // the other program runs on a data folder of its own whose presets are these
};

std::ostream& operator<< (std::ostream& os, const mergeCase& c) { return os << c.name; }

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    tree.writeToStream (out);
    return bytes;
}

juce::MemoryBlock dataFor (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String presetId (int i)
{
    return "a" + juce::String::toHexString (i).paddedLeft ('0', 31);
}

std::set<juce::String> presetIdsOf (const juce::String& bankId)
{
    bankentry bank;
    bank.id = bankId;
    std::vector<presetentry> presets;
    bank.listPresets (presets);
    std::set<juce::String> ids;
    for (auto& p : presets)
        ids.insert (p.id);
    return ids;
}

using twoPrograms = test::bankFixture;

class twoProgramsMerging : public test::bankFixture, public ::testing::WithParamInterface<mergeCase>
{
};

// One process imports "Merge" of a large bank; the other saves into that bank while the import runs. Every save it
// was told is done must be there afterwards, with what it saved.
TEST_P (twoProgramsMerging, EverySaveReportedDoneSurvivesAMergeImportOfTheOther)
{
    const int presetsInTheBigBank = GetParam().presets;
    const int runs = GetParam().runs;
    const auto bankFile = outside.file ("big.tbf4bank.sa");
    {
        jSimpleArchiveCreate writer (bankFile.getFullPathName());
        writer.add (juce::String (bigBank) + "/meta.vt", treeBytes (named ("bank", "Big")));
        for (int i = 0; i < presetsInTheBigBank; ++i)
        {
            const auto prefix = juce::String (bigBank) + "/" + presetId (i) + "/";
            writer.add (prefix + "meta.vt", treeBytes (named ("preset", "Imported " + juce::String (i))));
            writer.add (prefix + "preset.dat", dataFor ("imported preset " + juce::String (i)));
        }
        ASSERT_TRUE (writer.write().wasOk());
    }
    importBankFile (bankFile.getFullPathName());
    ASSERT_EQ (presetIdsOf (bigBank).size(), (size_t) presetsInTheBigBank);
    const auto otherFolder = outside.file ("other data folder");
    if (GetParam().linkedDataFolder)
        ASSERT_TRUE (otherFolder.createDirectory().wasOk()
                     && userBankFolder().createSymbolicLink (otherFolder.getChildFile ("presets"), true));

    int reportedDone = 0, refused = 0;
    std::map<juce::String, juce::String> saved; // preset id -> its data
    for (int run = 0; run < runs && ! HasFailure(); ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));
        int started[2];
        ASSERT_EQ (pipe (started), 0);
        const pid_t importer = fork();
        ASSERT_GE (importer, 0);
        if (importer == 0)
        {
            close (started[0]);
            if (GetParam().linkedDataFolder)
                dataFolderLocation::setOverride (otherFolder);
            const storageScope sl (presetStorageLock());
            const char ready = 1;
            (void) ! write (started[1], &ready, 1);
            notes.queueAnswer (0); // "Merge"
            importBankFile (bankFile.getFullPathName());
            _exit (0);
        }
        close (started[1]);
        char ready = 0;
        ASSERT_EQ (read (started[0], &ready, 1), 1) << "the importing process did not start";
        close (started[0]);

        // The import holds the data folder now; saves come while it works, until it is done.
        int status = 0;
        bool importing = true;
        for (int k = 0; importing && k < maxSavesPerRun; ++k)
        {
            const auto id = "b" + juce::String::toHexString (run * maxSavesPerRun + k).paddedLeft ('0', 31);
            const auto text = "saved in run " + juce::String (run) + ", save " + juce::String (k);
            if (savePresetFolder (bigBank, id, "Saved " + juce::String (k), dataFor (text), {}))
            {
                saved[id] = text;
                ++reportedDone;
            }
            else
                ++refused;
            const auto ended = waitpid (importer, &status, WNOHANG);
            ASSERT_GE (ended, 0);
            importing = ended == 0;
        }
        if (importing)
            ASSERT_EQ (waitpid (importer, &status, 0), importer);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

        const auto ids = presetIdsOf (bigBank);
        for (auto& [id, text] : saved)
        {
            EXPECT_EQ (ids.count (id), 1u) << "the save of " << id << " was reported done and is gone";
            juce::MemoryBlock data;
            loadPresetData (bigBank, id, data);
            EXPECT_EQ (data.toString(), text) << id;
        }
        EXPECT_EQ (ids.size(), (size_t) presetsInTheBigBank + saved.size());
    }
    std::cout << "[          ] " << reportedDone << " saves reported done, " << refused << " refused with a message"
              << std::endl;
    EXPECT_GT (reportedDone, 0);
    // A save that could not be done said so.
    EXPECT_GE (notes.texts().size(), (size_t) refused);
}

INSTANTIATE_TEST_SUITE_P (bankSizes, twoProgramsMerging,
                          ::testing::Values (mergeCase { "bankOf1500Presets", 1500, 2 },
                                             mergeCase { "bankOf100Presets", 100, 12 },
                                             mergeCase { "bankOf100PresetsFromADataFolderLinkedToTheSamePresets", 100,
                                                         12, true }),
                          [] (const ::testing::TestParamInfo<mergeCase>& info) { return std::string (info.param.name); });

// Where a write of this program may be under way while the other program starts and cleans up what cut-off
// writers left: the data folder itself (settings, the live preset), the gigs, a module's presets.
struct placeOfAWrite
{
    const char* name;
    const char* file; // below the data folder
};

std::ostream& operator<< (std::ostream& os, const placeOfAWrite& c) { return os << c.name; }

class twoProgramsCleaningUp : public test::bankFixture, public ::testing::WithParamInterface<placeOfAWrite>
{
};

// A save that is half written when the other program's start cleans up is not cut off by it: it is done, with every
// byte, and the clean-up took nothing of it.
TEST_P (twoProgramsCleaningUp, ASaveUnderWayWhenTheOtherStartsIsDoneWithEveryByte)
{
    const auto target = data.path().getChildFile (GetParam().file);
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    juce::MemoryBlock first (1 << 16), second (1 << 16);
    first.fillWith (11);
    second.fillWith (22);

    atomicFileWriter writer (target);
    ASSERT_TRUE (writer.stream().write (first.getData(), first.getSize()));
    writer.stream().flush();

    const pid_t other = fork();
    ASSERT_GE (other, 0);
    if (other == 0)
    {
        cleanUpPresetStorage(); // the other program's start
        _exit (0);
    }
    int status = 0;
    ASSERT_EQ (waitpid (other, &status, 0), other);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    ASSERT_TRUE (writer.stream().write (second.getData(), second.getSize()));
    const auto result = writer.commit();
    ASSERT_TRUE (result.wasOk()) << "the other program's clean-up broke the save: " << result.getErrorMessage();
    juce::MemoryBlock stored, expected (first);
    expected.append (second.getData(), second.getSize());
    ASSERT_TRUE (target.loadFileAsData (stored));
    EXPECT_TRUE (stored == expected) << stored.getSize() << " bytes stored of " << expected.getSize();
}

INSTANTIATE_TEST_SUITE_P (places, twoProgramsCleaningUp,
                          ::testing::Values (placeOfAWrite { "livePreset", "livepreset.dat" },
                                             placeOfAWrite { "gig", "presets/gigs/My gig.xml" },
                                             placeOfAWrite { "modulePreset", "module presets/Amp/Crunch.t4module" }),
                          [] (const ::testing::TestParamInfo<placeOfAWrite>& info) { return std::string (info.param.name); });

// Another program holds the data folder until it is told to let go, or for a while at most.
struct otherProgramAtWork
{
    explicit otherProgramAtWork (int holdSeconds)
    {
        int started[2];
        if (pipe (started) != 0 || pipe (release) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close (started[0]);
            close (release[1]);
            const storageScope sl (presetStorageLock());
            const char ready = 1;
            (void) ! write (started[1], &ready, 1);
            alarm ((unsigned) holdSeconds); // lets go at the latest then, if nobody says so
            char go = 0;
            (void) ! read (release[0], &go, 1);
            _exit (0);
        }
        close (started[1]);
        close (release[0]);
        char ready = 0;
        holding = pid > 0 && read (started[0], &ready, 1) == 1;
        close (started[0]);
    }
    ~otherProgramAtWork() { letGo(); }
    void letGo()
    {
        if (pid <= 0)
            return;
        const char go = 1;
        (void) ! write (release[1], &go, 1);
        close (release[1]);
        waitpid (pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
    int release[2] { -1, -1 };
    bool holding = false;
};

// The editor saves on the message thread, which cannot show a wait while it waits: there a save that finds another
// program at work gives up with a message at once instead of holding the editor for as long as the other works.
TEST_F (twoPrograms, ASaveInTheEditorWhileTheOtherWorksIsRefusedWithAMessageInsteadOfHoldingTheEditor)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread()) << "the tests run on the message thread";
    makeBank ("c3000000000000000000000000000003", "Bank");
    otherProgramAtWork other (30);
    ASSERT_TRUE (other.holding);
    EXPECT_FALSE (savePresetFolder ("c3000000000000000000000000000003", "p1", "Saved", dataFor ("mine"), {}))
        << "the save waited until the other program was done";
    ASSERT_EQ (notes.texts().size(), 1u) << notes.texts().joinIntoString ("\n");
    EXPECT_TRUE (notes.texts()[0].contains ("Another program is at work on the presets in "
                                            + data.path().getFullPathName()))
        << notes.texts()[0];
    EXPECT_EQ (presetIdsOf ("c3000000000000000000000000000003").count ("p1"), 0u);

    other.letGo();
    notes.clear();
    EXPECT_TRUE (savePresetFolder ("c3000000000000000000000000000003", "p1", "Saved", dataFor ("mine"), {}))
        << notes.texts().joinIntoString ("\n");
    EXPECT_EQ (presetIdsOf ("c3000000000000000000000000000003").count ("p1"), 1u);
}

// Every bank, its presets and their data as the preset manager shows them, "bank/preset: data".
std::vector<juce::String> wholeListing()
{
    std::vector<juce::String> seen;
    std::vector<bankentry> banks;
    listBanks (banks);
    for (auto& bank : banks)
    {
        std::vector<presetentry> presets;
        bank.listPresets (presets);
        seen.push_back (bank.id + " " + bank.meta["name"].toString());
        for (auto& preset : presets)
        {
            juce::MemoryBlock data;
            loadPresetData (bank.id, preset.id, data);
            seen.push_back (bank.id + "/" + preset.id + " " + preset.meta["name"].toString() + ": " + data.toString());
        }
    }
    return seen;
}

// The preset manager lists 52 banks and their presets in the editor while the other program is at work on them (it
// lets go after 30 s at the latest): the listing is whole and as it is after the other let go, nothing is told, and
// it is done while the other still works (it never waits for the other program; it took 1.5 s a storage call).
TEST_F (twoPrograms, TheListingsInTheEditorWhileTheOtherWorksAreWholeAndNeverWaitForIt)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread()) << "the tests run on the message thread";
    for (int b = 0; b < 52; ++b)
    {
        const auto bank = makeBank ("d" + juce::String::toHexString (b).paddedLeft ('0', 31), "Bank " + juce::String (b));
        for (int p = 0; p < 4; ++p)
            makePreset (bank, "p" + juce::String (p), "Preset " + juce::String (p), "data " + juce::String (b * 4 + p));
    }
    wholeListing(); // the order files are made as the first listing goes
    notes.clear();

    otherProgramAtWork other (30);
    ASSERT_TRUE (other.holding);
    const auto whileHeld = wholeListing();
    EXPECT_EQ (waitpid (other.pid, nullptr, WNOHANG), 0) << "the listing waited until the other program let go";
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
    other.letGo();
    const auto after = wholeListing();
    EXPECT_EQ (whileHeld.size(), 52u * 5u);
    EXPECT_TRUE (whileHeld == after) << "the listing while the other worked is not the whole state";
}

// After the program's start, a process of another user tries to lock this user's presets folder (the data folder
// readable by everyone, as a home folder often is). It cannot block this program's saves: the save is done, and a
// second program of this user is still kept off while this one works.
TEST_F (twoPrograms, AnotherUsersProcessCannotBlockTheSaves)
{
    ASSERT_EQ (geteuid(), 0u) << "the other user's process needs the tests to run as root";
    makeBank ("c7000000000000000000000000000007", "Bank");
    for (const auto& f : { data.path(), userBankFolder() })
        ASSERT_EQ (chmod (f.getFullPathName().toRawUTF8(), 0755), 0);
    cleanUpPresetStorage(); // the program's start
    int ready[2];
    ASSERT_EQ (pipe (ready), 0);
    const pid_t stranger = fork();
    ASSERT_GE (stranger, 0);
    if (stranger == 0)
    {
        close (ready[0]);
        bool held = setgid (65534) == 0 && setuid (65534) == 0;
        const int fd = held ? open (userBankFolder().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY) : -1;
        held = fd >= 0 && flock (fd, LOCK_EX) == 0;
        const char one = held ? 1 : 0;
        (void) ! write (ready[1], &one, 1);
        for (;;)
            pause();
    }
    close (ready[1]);
    char held = 0;
    ASSERT_EQ (read (ready[0], &held, 1), 1);
    close (ready[0]);

    EXPECT_TRUE (savePresetFolder ("c7000000000000000000000000000007", "p1", "Saved", dataFor ("mine"), {}))
        << (held ? "the other user's process holds the presets folder's lock: " : "")
        << notes.texts().joinIntoString ("\n");
    EXPECT_EQ (presetIdsOf ("c7000000000000000000000000000007").count ("p1"), 1u);
    {
        notes.clear();
        otherProgramAtWork other (30);
        ASSERT_TRUE (other.holding);
        EXPECT_FALSE (savePresetFolder ("c7000000000000000000000000000007", "p2", "Saved", dataFor ("mine"), {}))
            << "two programs of the user changed the presets at once";
    }
    kill (stranger, SIGKILL);
    waitpid (stranger, nullptr, 0);
}

// Off the message thread (the engine's own writes) a writer waits for the other program, and says it waits while
// it does; then its write is done.
TEST_F (twoPrograms, AWriterOffTheMessageThreadSaysItWaitsWhileItWaitsAndThenWrites)
{
    makeBank ("c4000000000000000000000000000004", "Bank");
    otherProgramAtWork other (50);
    ASSERT_TRUE (other.holding);
    std::atomic<bool> done { false }, savedOk { false };
    std::thread writer ([&] {
        savedOk = savePresetFolder ("c4000000000000000000000000000004", "p1", "Saved", dataFor ("mine"), {});
        done = true;
    });
    bool toldWhileWaiting = false;
    while (! done && ! toldWhileWaiting)
    {
        for (auto& text : notes.texts())
            toldWhileWaiting = toldWhileWaiting || text.startsWith ("Waiting for another program to finish its work");
        juce::Thread::sleep (20);
    }
    EXPECT_TRUE (toldWhileWaiting && ! done) << "the wait was told only after it, or never";
    other.letGo();
    writer.join();
    EXPECT_TRUE (savedOk) << notes.texts().joinIntoString ("\n");
    EXPECT_EQ (presetIdsOf ("c4000000000000000000000000000004").count ("p1"), 1u);
}

// An edit that began before the other process renamed the preset (the preset browser read the preset earlier) does
// not bring the old name back.
TEST_F (twoPrograms, ARenameInOneSurvivesAnEditStartedEarlierInTheOther)
{
    const auto bank = makeBank ("c1000000000000000000000000000001", "Bank");
    makePreset (bank, "p1", "Old name");
    bankentry b;
    presetentry p;
    ASSERT_TRUE (findPreset ("c1000000000000000000000000000001", "p1", b, p));

    const pid_t other = fork();
    ASSERT_GE (other, 0);
    if (other == 0)
    {
        bankentry ob;
        presetentry op;
        if (findPreset ("c1000000000000000000000000000001", "p1", ob, op))
        {
            renamePreset (ob, op, "New name");
            renameBank (ob, "New bank name");
        }
        _exit (0);
    }
    int status = 0;
    ASSERT_EQ (waitpid (other, &status, 0), other);

    setPresetDescription (b, p, "A description written later");
    bankentry after;
    presetentry afterPreset;
    ASSERT_TRUE (findPreset ("c1000000000000000000000000000001", "p1", after, afterPreset));
    EXPECT_EQ (afterPreset.meta["name"].toString(), "New name");
    EXPECT_EQ (afterPreset.meta["description"].toString(), "A description written later");
    EXPECT_EQ (p.meta["name"].toString(), "New name") << "the editing process knows the new name too";
}

// What the other program did to a preset (or its bank) this one read earlier, and what this one then changes of it.
struct staleEditCase
{
    const char* name;
    enum class other
    {
        deletesThePreset,
        movesThePreset,
        deletesTheBank
    } does;
    enum class edit
    {
        rename,
        describe,
        renameTheBank
    } then;
};

std::ostream& operator<< (std::ostream& os, const staleEditCase& c) { return os << c.name; }

class twoProgramsStaleEdit : public test::bankFixture, public ::testing::WithParamInterface<staleEditCase>
{
};

// An edit of a preset or bank the other program deleted or moved since it was read says so, and brings nothing back
// on disk.
TEST_P (twoProgramsStaleEdit, SaysWhatTheOtherProgramDidAndBringsNothingBack)
{
    const juce::String bankId ("c5000000000000000000000000000005"), otherId ("c6000000000000000000000000000006");
    const auto bankFolder = makeBank (bankId, "Bank");
    makeBank (otherId, "Other bank");
    makePreset (bankFolder, "p1", "Old name");
    bankentry b;
    presetentry p;
    ASSERT_TRUE (findPreset (bankId, "p1", b, p));

    using other = staleEditCase::other;
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        switch (GetParam().does)
        {
            case other::deletesThePreset: deletePresetFolder (bankId, "p1"); break;
            case other::movesThePreset: copyOrMovePreset (bankId, "p1", otherId, "p1", true); break;
            case other::deletesTheBank: deleteBankFolder (b); break;
        }
        _exit (0);
    }
    ASSERT_EQ (waitpid (child, nullptr, 0), child);
    const auto before = snapshot();

    using edit = staleEditCase::edit;
    switch (GetParam().then)
    {
        case edit::rename: renamePreset (b, p, "New name"); break;
        case edit::describe: setPresetDescription (b, p, "A description"); break;
        case edit::renameTheBank: renameBank (b, "New bank name"); break;
    }
    ASSERT_EQ (notes.texts().size(), 1u) << "the edit was dropped without a word";
    const auto told = notes.texts()[0];
    EXPECT_TRUE (told.contains (GetParam().then == edit::renameTheBank ? "\"Bank\"" : "\"Old name\"")) << told;
    EXPECT_TRUE (told.contains ("another program")) << told;
    EXPECT_TRUE (snapshot() == before) << "the edit changed the data folder";
}

INSTANTIATE_TEST_SUITE_P (
    edits, twoProgramsStaleEdit,
    ::testing::Values (
        staleEditCase { "renameOfADeletedPreset", staleEditCase::other::deletesThePreset, staleEditCase::edit::rename },
        staleEditCase { "descriptionOfAMovedPreset", staleEditCase::other::movesThePreset, staleEditCase::edit::describe },
        staleEditCase { "renameOfADeletedBank", staleEditCase::other::deletesTheBank, staleEditCase::edit::renameTheBank }),
    [] (const ::testing::TestParamInfo<staleEditCase>& info) { return std::string (info.param.name); });

// The open preset lists hear of what the other program changed, and not of what this one did itself.
TEST_F (twoPrograms, TheListsNoticeTheOtherProgramsChangesOnly)
{
    const auto bank = makeBank ("c2000000000000000000000000000002", "Bank");
    makePreset (bank, "p1", "Name");
    presetStorageChangedElsewhere(); // the lists show what is there now
    EXPECT_FALSE (presetStorageChangedElsewhere());

    bankentry b;
    presetentry p;
    ASSERT_TRUE (findPreset ("c2000000000000000000000000000002", "p1", b, p));
    renamePreset (b, p, "Renamed here");
    EXPECT_TRUE (savePresetFolder ("c2000000000000000000000000000002", "p2", "Saved here", juce::MemoryBlock (10), {}));
    EXPECT_FALSE (presetStorageChangedElsewhere()) << "this program's own changes";

    for (int change = 0; change < 3; ++change)
    {
        SCOPED_TRACE (change);
        const pid_t other = fork();
        ASSERT_GE (other, 0);
        if (other == 0)
        {
            bankentry ob;
            presetentry op;
            if (change == 0 && findPreset ("c2000000000000000000000000000002", "p1", ob, op))
                renamePreset (ob, op, "Renamed there");
            if (change == 1)
                savePresetFolder ("c2000000000000000000000000000002", "p3", "Saved there", juce::MemoryBlock (10), {});
            if (change == 2)
                deletePresetFolder ("c2000000000000000000000000000002", "p2");
            _exit (0);
        }
        ASSERT_EQ (waitpid (other, nullptr, 0), other);
        EXPECT_TRUE (presetStorageChangedElsewhere());
        EXPECT_FALSE (presetStorageChangedElsewhere());
    }
}
} // namespace
} // namespace tubeforge
