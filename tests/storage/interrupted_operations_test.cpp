// Bank and preset operations that are cut off: a child process runs one operation in a loop and is killed
// (SIGKILL) at random moments; afterwards every listed bank and preset must load whole, nothing may be listed twice,
// no temporary file may be listed or exported, and every preset must be wholly one of the versions written. And two
// processes saving and loading one bank at once: every load is a whole preset.

#include "storage/archive.h"
#include "storage/settings.h"
#include "storage/staterecord.h"
#include "tests/storage/bank_fixture.h"

#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
constexpr const char* mainBank = "b1000000000000000000000000000001";
constexpr const char* otherBank = "b2000000000000000000000000000002";
constexpr const char* importedBank = "c3000000000000000000000000000003";
constexpr int moverVersion = 7;

// A preset of one version: its state stream (a globals tree naming the version and an impulse of a length of its
// own filled with it, sealed), its name and its screenshot all say the version, so a mix of two saves shows.
size_t impulseBytes (int version)
{
    return 65536 + 4096 * (size_t) version;
}

juce::MemoryBlock streamFor (int version)
{
    juce::MemoryBlock stream;
    {
        juce::MemoryOutputStream out (stream, false);
        writeStateRecord (out, juce::ValueTree ("preset").setProperty ("version_written", version, nullptr), {},
                          globalsRecordKind());
        juce::MemoryBlock impulse (impulseBytes (version));
        impulse.fillWith ((juce::uint8) version);
        writeStateRecord (out, juce::ValueTree ("profiler").setProperty ("version_written", version, nullptr),
                          impulse, profilerRecordKind());
    }
    sealStateStream (stream);
    return stream;
}

juce::String nameFor (int version)
{
    return "Preset " + juce::String (version);
}

juce::MemoryBlock shotFor (int version)
{
    juce::MemoryBlock shot (20000);
    shot.fillWith ((juce::uint8) (100 + version));
    return shot;
}

// The version a stream holds, or a text saying why it is no whole stream of one version.
juce::String versionOfStream (const juce::MemoryBlock& data, int& version)
{
    const auto parsed = parseStateStream (data.getData(), data.getSize());
    if (! parsed.ok())
        return "refused: " + parsed.detail;
    if (parsed.records.size() != 2)
        return "holds " + juce::String (parsed.records.size()) + " records";
    version = parsed.records[0].tree["version_written"];
    const auto& impulse = parsed.records[1].optional;
    if ((int) parsed.records[1].tree["version_written"] != version || impulse.getSize() != impulseBytes (version)
        || impulse[0] != (char) version || impulse[impulse.getSize() - 1] != (char) version)
        return "mixes versions";
    return {};
}

bool save (const juce::String& bankId, const juce::String& presetId, int version)
{
    return savePresetFolder (bankId, presetId, nameFor (version), streamFor (version), shotFor (version));
}

std::vector<presetentry> presetsOf (const juce::String& bankId)
{
    bankentry bank;
    bank.id = bankId;
    std::vector<presetentry> presets;
    bank.listPresets (presets);
    return presets;
}

juce::File exportTarget()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("tubeforge-interrupted-" + juce::String (getpid()) + ".tbf4bank.sa");
}

class interruptedOperations : public test::bankFixture
{
protected:
    interruptedOperations()
    {
        for (auto* id : { mainBank, otherBank })
            makeBank (id, juce::String (id) == mainBank ? "Main" : "Other");
    }

    // Runs the operation in a child process again and again, kills it at random moments `kills` times, and checks
    // the data folder after every kill.
    // Returns how many kills left work in progress behind (temporary files or folders), that is fell inside an
    // operation.
    int killRepeatedly (const char* what, int kills, const std::function<void (int round)>& operation,
                        const std::function<void()>& extraCheck = {})
    {
        int interrupted = 0;
        // How long one round takes here, so that the kills spread over whole rounds.
        const auto start = juce::Time::getHighResolutionTicks();
        operation (0);
        operation (1);
        const auto roundMicroseconds = juce::jlimit (
            200, 300000,
            (int) (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 5.0e5));
        checkEverything();

        juce::Random random (0x5eed + kills);
        for (int k = 0; k < kills; ++k)
        {
            SCOPED_TRACE (juce::String (what) + ", kill " + juce::String (k + 1));
            const pid_t child = fork();
            EXPECT_GE (child, 0);
            if (child < 0)
                return interrupted;
            if (child == 0)
            {
                // Each child starts where the last one stopped counting, so that the versions keep alternating.
                for (int round = k;; ++round)
                    operation (round);
            }
            // Most kills fall inside the first rounds, some after many.
            const int delayMicroseconds = random.nextInt (roundMicroseconds * (k % 4 == 0 ? 6 : 2)) + 100;
            usleep ((useconds_t) delayMicroseconds);
            kill (child, SIGKILL);
            int status = 0;
            waitpid (child, &status, 0);
            EXPECT_TRUE (WIFSIGNALED (status)) << "the operation loop ended by itself";
            interrupted += temporariesOnDisk() ? 1 : 0;
            checkEverything();
            if (extraCheck)
                extraCheck();
            if (HasFatalFailure() || HasFailure())
                break;
        }
        std::cout << "[          ] " << what << ": " << interrupted << " of " << kills
                  << " kills cut an operation off" << std::endl;
        return interrupted;
    }

    static bool temporariesOnDisk()
    {
        for (auto& f : userBankFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            if (isTemporaryName (f.getFileName()))
                return true;
        return false;
    }

    // Every listed bank and preset loads whole, none is listed twice, nothing temporary is listed or exported, and
    // after the listing no temporary file is left on disk.
    void checkEverything()
    {
        std::vector<bankentry> banks;
        listBanks (banks);
        std::set<juce::String> bankIds;
        for (auto& bank : banks)
        {
            SCOPED_TRACE (bank.id);
            EXPECT_TRUE (bankIds.insert (bank.id.toLowerCase()).second) << "bank listed twice";
            EXPECT_FALSE (isTemporaryName (bank.id));
            EXPECT_TRUE (bank.meta.hasType ("bank"));
            std::vector<presetentry> presets;
            bank.listPresets (presets);
            std::set<juce::String> presetIds;
            for (auto& preset : presets)
            {
                SCOPED_TRACE (preset.id);
                EXPECT_TRUE (presetIds.insert (preset.id.toLowerCase()).second) << "preset listed twice";
                EXPECT_FALSE (isTemporaryName (preset.id));
                juce::MemoryBlock data;
                loadPresetData (bank.id, preset.id, data);
                int version = 0;
                const auto problem = versionOfStream (data, version);
                ASSERT_TRUE (problem.isEmpty()) << problem << " (" << data.getSize() << " bytes)";
                EXPECT_EQ (preset.meta["name"].toString(), nameFor (version));
                EXPECT_EQ (loadPresetScreenshot (bank, preset), shotFor (version));
            }
        }
        for (auto& bank : banks)
        {
            const auto target = exportTarget();
            exportBankFile (bank.id, target.getFullPathName());
            jSimpleArchive archive;
            archive.open (target.getFullPathName());
            EXPECT_TRUE (archive.isValid());
            for (auto& entry : archive.getEntries())
                for (auto& part : juce::StringArray::fromTokens (entry.name, "/", ""))
                    EXPECT_FALSE (isTemporaryName (part)) << "exported " << entry.name;
            target.deleteFile();
        }
        for (auto& f : userBankFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            EXPECT_FALSE (isTemporaryName (f.getFileName())) << "left on disk: " << f.getFullPathName();
    }

    // The versions of the presets of a bank.
    std::set<int> versionsIn (const juce::String& bankId)
    {
        std::set<int> versions;
        for (auto& p : presetsOf (bankId))
        {
            juce::MemoryBlock data;
            loadPresetData (bankId, p.id, data);
            int version = 0;
            if (versionOfStream (data, version).isEmpty())
                versions.insert (version);
        }
        return versions;
    }

    // An export of a bank whose three presets are all of one version.
    juce::File bankFileOfVersion (int version)
    {
        const auto folder = makeBank (importedBank, "Imported");
        for (auto* id : { "a1", "a2", "a3" })
            EXPECT_TRUE (save (importedBank, id, version));
        const auto file = outside.file ("v" + juce::String (version) + ".tbf4bank.sa");
        exportBankFile (importedBank, file.getFullPathName());
        folder.deleteRecursively();
        return file;
    }

    static constexpr int kills = 25;
};

TEST_F (interruptedOperations, saveAsOverAnExistingPreset)
{
    ASSERT_TRUE (save (mainBank, "p1", 1));
    EXPECT_GT (killRepeatedly ("save as", kills, [] (int round) { save (mainBank, "p1", 1 + round % 2); }), 0);
    ASSERT_EQ (presetsOf (mainBank).size(), 1u);
}

TEST_F (interruptedOperations, copyAndDeleteOfPresets)
{
    ASSERT_TRUE (save (mainBank, "p1", 1));
    EXPECT_GT (killRepeatedly ("copy and delete", kills,
                    [] (int)
                    {
                        copyOrMovePreset (mainBank, "p1", otherBank, "p1", false);
                        for (auto& p : presetsOf (otherBank))
                            deletePresetFolder (otherBank, p.id);
                    }),
               0);
    EXPECT_EQ (presetsOf (mainBank).size(), 1u);
}

TEST_F (interruptedOperations, moveBetweenBanks)
{
    ASSERT_TRUE (save (mainBank, "p1", 1));
    ASSERT_TRUE (save (mainBank, "mover", moverVersion));
    const auto moverCount = [this]
    {
        int count = 0;
        for (auto* bankId : { mainBank, otherBank })
            for (auto& p : presetsOf (bankId))
                count += p.meta["name"].toString() == nameFor (moverVersion) ? 1 : 0;
        EXPECT_EQ (count, 1) << "the moved preset is listed " << count << " times";
    };
    killRepeatedly ("move", kills,
                    [] (int)
                    {
                        for (auto* from : { mainBank, otherBank })
                            for (auto& p : presetsOf (from))
                                if (p.meta["name"].toString() == nameFor (moverVersion))
                                    copyOrMovePreset (from, p.id, juce::String (from) == mainBank ? otherBank : mainBank,
                                                      "p1", true);
                    },
                    moverCount);
}

// The other bank lies on another file system (its folder a link into one), so a move is a copy and a removal: cut
// off between the two, it finishes or undoes itself at the next start, and the preset is in one bank only.
TEST_F (interruptedOperations, moveBetweenBanksOnTwoFileSystems)
{
    const juce::File elsewhere ("/dev/shm/tubeforge-move-" + juce::String (getpid()));
    ASSERT_TRUE (elsewhere.createDirectory().wasOk()) << "no tmpfs at /dev/shm";
    const auto otherFolder = userBankFolder().getChildFile (otherBank);
    ASSERT_TRUE (otherFolder.copyDirectoryTo (elsewhere.getChildFile (otherBank)));
    ASSERT_TRUE (otherFolder.deleteRecursively());
    ASSERT_TRUE (elsewhere.getChildFile (otherBank).createSymbolicLink (otherFolder, true));
    ASSERT_TRUE (save (mainBank, "p1", 1));
    ASSERT_TRUE (save (mainBank, "mover", moverVersion));
    const auto moverCount = [this]
    {
        int count = 0;
        for (auto* bankId : { mainBank, otherBank })
            for (auto& p : presetsOf (bankId))
                count += p.meta["name"].toString() == nameFor (moverVersion) ? 1 : 0;
        EXPECT_EQ (count, 1) << "the moved preset is listed " << count << " times";
    };
    // The next start comes first: what a cut-off move left is settled there.
    const auto nextStartThenCount = [&]
    {
        cleanUpPresetStorage();
        moverCount();
    };
    killRepeatedly ("move across file systems", kills,
                    [] (int)
                    {
                        for (auto* from : { mainBank, otherBank })
                            for (auto& p : presetsOf (from))
                                if (p.meta["name"].toString() == nameFor (moverVersion))
                                    copyOrMovePreset (from, p.id, juce::String (from) == mainBank ? otherBank : mainBank,
                                                      "p1", true);
                    },
                    nextStartThenCount);
    elsewhere.deleteRecursively();
}

// The moment a kill only now and then lands in: a move across file systems cut off after its copy arrived whole in the
// other bank and before the original went (the move's record in the user bank folder: the source bank, the preset,
// the target bank and the preset's id there, a line each). The next start finishes it: the preset is listed once, in
// the bank it was moved to.
TEST_F (interruptedOperations, aMoveCutOffAfterItsCopyArrivedFinishesAtTheNextStart)
{
    ASSERT_TRUE (save (mainBank, "mover", moverVersion));
    const juce::String newId = "c3000000000000000000000000000003";
    const auto source = userBankFolder().getChildFile (mainBank).getChildFile ("mover");
    ASSERT_TRUE (source.isDirectory());
    ASSERT_TRUE (source.copyDirectoryTo (userBankFolder().getChildFile (otherBank).getChildFile (newId)));
    ASSERT_TRUE (userBankFolder().getChildFile (".move-" + newId)
                     .replaceWithText (juce::StringArray { mainBank, "mover", otherBank, newId }.joinIntoString ("\n")));

    cleanUpPresetStorage();
    std::map<juce::String, int> listed;
    for (auto* bankId : { mainBank, otherBank })
        for (auto& p : presetsOf (bankId))
            listed[bankId] += p.meta["name"].toString() == nameFor (moverVersion) ? 1 : 0;
    EXPECT_EQ (listed[mainBank], 0) << "the original is still listed where it was moved from";
    EXPECT_EQ (listed[otherBank], 1);
    EXPECT_FALSE (source.exists());
    EXPECT_FALSE (userBankFolder().getChildFile (".move-" + newId).exists());
}

TEST_F (interruptedOperations, bankCreateAndDelete)
{
    EXPECT_GT (killRepeatedly ("bank create and delete", kills,
                    [] (int)
                    {
                        const auto id = createBank ("Short-lived");
                        for (auto* preset : { "q1", "q2" })
                            save (id, preset, 3);
                        bankentry bank;
                        bank.id = id;
                        deleteBankFolder (bank);
                    }),
               0);
}

TEST_F (interruptedOperations, importReplaceAndMergeOfABank)
{
    const juce::File files[] { bankFileOfVersion (1), bankFileOfVersion (2) };
    ASSERT_TRUE (files[0].existsAsFile() && files[1].existsAsFile());
    importBankFile (files[0].getFullPathName());
    ASSERT_EQ (versionsIn (importedBank), std::set<int> { 1 });

    // The bank is replaced or merged whole: all its presets stay of one version.
    const auto oneVersion = [this] { EXPECT_EQ (versionsIn (importedBank).size(), 1u); };
    for (int answer : { 1, 0 })
    {
        SCOPED_TRACE (answer == 1 ? "replace" : "merge");
        EXPECT_GT (killRepeatedly (answer == 1 ? "import replace" : "import merge", kills,
                        [this, &files, answer] (int round)
                        {
                            notes.queueAnswer (answer);
                            importBankFile (files[round % 2].getFullPathName());
                        },
                        oneVersion),
                   0);
        EXPECT_EQ (presetsOf (importedBank).size(), 3u);
    }
}

TEST_F (interruptedOperations, twoProcessesSavingAndLoadingOneBank)
{
    ASSERT_TRUE (save (mainBank, "p1", 1));
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        for (int round = 0;; ++round)
        {
            save (mainBank, "p1", 1 + round % 2);
            juce::Thread::sleep (2); // lets the other process in between saves
        }
    }

    // Loads go on until both versions were seen many times (or 20 seconds pass on a very busy machine).
    int loads = 0;
    std::map<int, int> seen;
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while ((seen[1] < 10 || seen[2] < 10) && juce::Time::getMillisecondCounter() < end && ! HasFailure())
    {
        // The preset data alone, as the engine loads it.
        juce::MemoryBlock data;
        loadPresetData (mainBank, "p1", data);
        int version = 0;
        const auto problem = versionOfStream (data, version);
        EXPECT_TRUE (problem.isEmpty()) << "load " << loads << ": " << problem << " (" << data.getSize() << " bytes)";
        ++seen[version];

        // The whole preset under the storage lock, which holds off the other process: name, data and picture agree.
        {
            const storageScope sl (presetStorageLock());
            bankentry bank;
            presetentry preset;
            ASSERT_TRUE (findPreset (mainBank, "p1", bank, preset));
            loadPresetData (mainBank, "p1", data);
            EXPECT_TRUE (versionOfStream (data, version).isEmpty());
            EXPECT_EQ (preset.meta["name"].toString(), nameFor (version));
            EXPECT_EQ (loadPresetScreenshot (bank, preset), shotFor (version));
        }
        ++loads;
        juce::Thread::sleep (1); // a person clicking through presets, not a loop that holds the lock all the time
    }
    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);
    EXPECT_GE (seen[1], 10);
    EXPECT_GE (seen[2], 10) << "the other process's saves were seen " << seen[2] << " times in " << loads << " loads";
    EXPECT_EQ (seen.size(), 2u);
    checkEverything();
}

// "Keep both" names the kept bank in the same step that moves it: whenever the import is cut off, the bank of the
// imported id is there, and exactly one bank is named as the import names it (the others carry " (old)").
TEST_F (interruptedOperations, importKeepBothOfABank)
{
    const auto file = bankFileOfVersion (1);
    ASSERT_TRUE (file.existsAsFile());
    importBankFile (file.getFullPathName());
    ASSERT_EQ (versionsIn (importedBank), std::set<int> { 1 });
    const auto namedOnce = []
    {
        std::vector<bankentry> banks;
        listBanks (banks);
        int unmarked = 0;
        bool there = false;
        for (auto& b : banks)
        {
            there = there || b.id == importedBank;
            unmarked += b.meta["name"].toString() == "Imported" ? 1 : 0;
        }
        EXPECT_TRUE (there) << "the bank of the imported id is gone";
        EXPECT_EQ (unmarked, 1) << "banks named \"Imported\"";
    };
    EXPECT_GT (killRepeatedly ("import keep both", 3 * kills,
                    [this, &file] (int)
                    {
                        notes.queueAnswer (2); // "Keep both"
                        importBankFile (file.getFullPathName());
                        // The kept banks go again, so that the folder stays small.
                        std::vector<bankentry> banks;
                        listBanks (banks);
                        for (auto& b : banks)
                            if (b.meta["name"].toString().endsWith (" (old)"))
                                deleteBankFolder (b);
                    },
                    namedOnce),
               0);
}

// Writes outside the bank folders cut off: exports beside their targets, the settings in the data folder, gigs and
// module presets. After the next start (and the next export to the same file) no temporary file is left anywhere.
TEST_F (interruptedOperations, temporaryFilesOutsideTheBanksAreGoneAfterTheNextStart)
{
    ASSERT_TRUE (save (mainBank, "p1", 1));
    const auto bankTarget = outside.file ("main.tbf4bank.sa");
    const auto presetTarget = outside.file ("p1.tbf4preset.sa");
    const auto gigs = userBankFolder().getChildFile ("gigs");
    const auto modulePresets = dataFolder().getChildFile ("module presets").getChildFile ("Amp");
    ASSERT_TRUE (gigs.createDirectory().wasOk() && modulePresets.createDirectory().wasOk());
    juce::MemoryBlock big (1 << 21);
    big.fillWith (42);

    int left = 0;
    const auto nothingLeft = [&]
    {
        for (auto& place : { outside.path(), dataFolder(), gigs, modulePresets })
            for (auto& f : place.findChildFiles (juce::File::findFiles, false, "*"))
                left += isTemporaryName (f.getFileName()) ? 1 : 0;
        // The next start of the program, and the next exports to the same files.
        cleanUpPresetStorage();
        exportBankFile (mainBank, bankTarget.getFullPathName());
        exportPresetFile (mainBank, "p1", presetTarget.getFullPathName());
        for (auto& place : { outside.path(), dataFolder(), gigs, modulePresets })
            for (auto& f : place.findChildFiles (juce::File::findFiles, false, "*"))
                EXPECT_FALSE (isTemporaryName (f.getFileName())) << "left: " << f.getFullPathName();
    };
    killRepeatedly ("writes outside the banks", kills,
                    [&] (int round)
                    {
                        exportBankFile (mainBank, bankTarget.getFullPathName());
                        exportPresetFile (mainBank, "p1", presetTarget.getFullPathName());
                        saveSettingText ("some_setting", juce::String::repeatedString ("x", 1 << 20) + juce::String (round));
                        writeFileAtomically (gigs.getChildFile ("My gig.xml"), big);
                        writeFileAtomically (modulePresets.getChildFile ("Crunch.t4module"), big);
                    },
                    nothingLeft);
    std::cout << "[          ] " << left << " temporary files were left by the kills" << std::endl;
    EXPECT_GT (left, 0) << "no kill cut a write off";
}
} // namespace
} // namespace tubeforge
