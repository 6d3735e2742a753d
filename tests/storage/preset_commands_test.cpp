// The engine's preset commands against a fake engine and a data folder of its own.

#include "storage/settings.h"
#include "storage/staterecord.h"
#include "tests/storage/bank_fixture.h"
#include "tests/storage/filesizelimit.h"
#include "tests/storage/state_fakeengine.h"

namespace tubeforge
{
namespace
{
using presetCommands = test::bankFixture;
using test::fakeEngine;

// The constructor of fakeEngine has already run one reset, so the engine is dirtied first and then
// reset again. The checks therefore cover a reset that has something to undo.
TEST_F (presetCommands, DefaultStateHoldsTheTable)
{
    fakeEngine e;
    // Moves chain_mix away from its default of 0.5; without this the 0.5 expected below would hold
    // even if the reset did nothing.
    e.paramToCore ("chain_mix", 0.9, true, false);
    e.resetGlobalParameters();
    const auto tree = e.getStateTree();
    ASSERT_EQ (tree.getNumProperties(), 37);
    const auto& table = globalDefaults();
    for (int i = 0; i < 37; ++i)
    {
        // Order counts as well as content: property i of the tree has to be entry i of the table.
        EXPECT_EQ (tree.getPropertyName (i).toString(), table[(size_t) i].key);
        EXPECT_EQ ((double) tree.getProperty (table[(size_t) i].key), table[(size_t) i].value) << table[(size_t) i].key;
        // The cast to double above would hide a change of type, so integer entries are checked to
        // be stored as int.
        EXPECT_EQ (tree.getProperty (table[(size_t) i].key).isInt(), table[(size_t) i].isInteger);
    }
    EXPECT_EQ ((double) e.values["chain_mix"], 0.5);
    EXPECT_EQ (e.getCurrentPresetName(), "New preset^Not yet saved to Preset Manager");
    EXPECT_EQ (e.getPresetChangeCounter(), 1);
    EXPECT_FALSE (e.isPresetModified());
    // Two of each: one from the constructor of fakeEngine, one from the explicit call above.
    EXPECT_EQ (e.engineResets, 2);
    EXPECT_EQ (e.signalResets, 2);
    EXPECT_EQ (e.getCurrentPresetAndBankName(), "");
}

TEST_F (presetCommands, PickupDefaultFollowsTheSetting)
{
    EXPECT_EQ (defaultPickupRms(), 0.3535);
    // The setting is stored as text and read back as a number. The next call sees it in the same
    // run, without any restart or reset.
    ASSERT_TRUE (saveSettingText ("default_pickup_rms", "0.25").wasOk());
    EXPECT_EQ (defaultPickupRms(), 0.25);
}

TEST_F (presetCommands, ModifiedMarker)
{
    fakeEngine e;
    // The marker " *" goes behind the name but in front of the "^" that parts the name from its
    // description.
    e.markPresetModified (true, "test");
    EXPECT_EQ (e.getCurrentPresetName(), "New preset *^Not yet saved to Preset Manager");
    // A juce::ValueTree is a handle to shared data, so setting properties on the returned tree
    // changes the engine's own state. The ids are written here directly, hence the explicit
    // refresh of the origin before the name is read.
    e.getStateTree().setProperty ("bank_uuid", "b", nullptr).setProperty ("preset_uuid", "p", nullptr);
    e.refreshPresetOrigin();
    EXPECT_FALSE (e.isPresetKnown());
    EXPECT_TRUE (e.getCurrentPresetName().startsWith ("Unknown name *^No preset with that UUID exists"));
}

TEST_F (presetCommands, SaveAsSaveLoadAndStep)
{
    const auto bank = makeBank ("b1", "My bank");
    fakeEngine e;
    e.add (0, 1, fakeEngine::ampUuid);
    e.paramToCore ("chain_mix", 0.3, true, false);

    const auto id = e.savePresetAs ("b1", "Crunch", true);
    ASSERT_TRUE (isPlainHexId (id));
    const auto folder = bank.getChildFile (id);
    EXPECT_TRUE (folder.getChildFile ("screenshot.jpg").existsAsFile());
    EXPECT_EQ (e.getCurrentPresetName(), "Crunch^The preset originates from the bank:\nMy bank");
    EXPECT_EQ (e.getCurrentPresetAndBankName(), "\"Crunch\" (Bank: \"My bank\")");
    EXPECT_EQ (e.autosaves, 1);
    // Back at zero means that each raise of the busy counter during the save was matched by a
    // lowering.
    EXPECT_EQ (e.busy, 0);

    // A save without an editor writes no screenshot and clears the marker.
    e.editor = false;
    e.paramToCore ("chain_mix", 0.4, true, false);
    EXPECT_TRUE (e.isPresetModified());
    EXPECT_TRUE (e.savePreset());
    EXPECT_FALSE (e.isPresetModified());
    // The first save did write a screenshot, so the old picture has to be removed, not just left
    // unwritten.
    EXPECT_FALSE (folder.getChildFile ("screenshot.jpg").exists());
    EXPECT_EQ (readTreeFile (folder.getChildFile ("meta.vt"))["name"].toString(), "Crunch");

    // Loading a copy under other ids stores the copy's ids.
    folder.copyDirectoryTo (bank.getChildFile ("c0ffee"));
    // Emptied so that the single module counted after the load can only have come from the file.
    e.chains[0][1].clear();
    ASSERT_TRUE (e.loadPreset ("b1", "c0ffee"));
    EXPECT_EQ (e.getStateTree()["preset_uuid"].toString(), "c0ffee");
    EXPECT_EQ (e.getNumModules (0, 1), 1);
    EXPECT_EQ ((double) e.values["chain_mix"], 0.4);

    // Stepping follows the bank's order and stops at its ends.
    bank.getChildFile ("sort.txt").replaceWithText (id + "\r\nc0ffee\r\n");
    // The preset loaded above, c0ffee, is the second of two entries, so a step of 1 already runs
    // into the end of the bank.
    e.reloadCurrentPreset (1);
    EXPECT_EQ (e.getStateTree()["preset_uuid"].toString(), "c0ffee");
    // A step past the bank's end keeps what plays: nothing is loaded again, the player's turn stays.
    e.paramToCore ("chain_mix", 0.6, true, false);
    // The stored c0ffee has chain_mix 0.4 while 0.6 is now playing, so a hidden reload would show
    // as 0.4 and as a further signal path reset.
    const auto resetsAtTheEnd = e.signalResets;
    e.reloadCurrentPreset (1);
    EXPECT_EQ ((double) e.values["chain_mix"], 0.6);
    EXPECT_EQ (e.signalResets, resetsAtTheEnd);
    EXPECT_EQ (e.getStateTree()["preset_uuid"].toString(), "c0ffee");
    // From the second entry a step of -5 is cut short at the first one, which is id.
    e.reloadCurrentPreset (-5);
    EXPECT_EQ (e.getStateTree()["preset_uuid"].toString(), id);
}

TEST_F (presetCommands, FailedSaveKeepsTheMarker)
{
    const auto bank = makeBank ("b1", "Bank");
    fakeEngine e;
    e.editor = false;
    const auto id = e.savePresetAs ("b1", "Lead", true);
    ASSERT_TRUE (id.isNotEmpty());
    const auto dat = bank.getChildFile (id).getChildFile ("preset.dat");
    juce::MemoryBlock saved;
    dat.loadFileAsData (saved);

    e.paramToCore ("noisegate", 0.2, true, false);
    {
        // The inner braces bound the life of the limit, so that the reading and the second save-as
        // below run without it.
        test::fileSizeLimit full (16); // the disk is full: preset.dat can't be replaced now
        ASSERT_TRUE (full.active);
        // The return value is true even though the write fails. The failure shows in the
        // notification, the kept marker and the unchanged file.
        EXPECT_TRUE (e.savePreset());
    }
    juce::MemoryBlock after;
    dat.loadFileAsData (after);
    EXPECT_EQ (after, saved);
    EXPECT_TRUE (e.isPresetModified());
    EXPECT_EQ (notes.texts().size(), 1);

    // Save-as into a bank that exists nowhere saves nothing and keeps the origin.
    const auto name = e.getCurrentPresetName();
    // An empty id is how savePresetAs reports failure; on success it returns the id of the new
    // preset folder.
    EXPECT_EQ (e.savePresetAs ("nowhere", "X", true), "");
    EXPECT_EQ (e.getCurrentPresetName(), name);
    EXPECT_EQ (e.getStateTree()["bank_uuid"].toString(), "b1");
}

// What a crash left in the banks (a half-made preset folder, a half-written file) is gone once the program starts.
TEST_F (presetCommands, StartingCleansUpWhatACrashLeftInTheBanks)
{
    const auto bank = makeBank ("b1", "Bank");
    const auto preset = makePreset (bank, "p1", "Lead");
    // The folder gets its name from temporarySiblingOf, because the cleaning has to recognise
    // leftovers by the names that storage itself gives to unfinished work.
    const auto halfFolder = makePreset (bank, temporarySiblingOf (bank.getChildFile ("p2")).getFileName(), "Half");
    const auto halfFile = temporarySiblingOf (preset.getChildFile ("preset.dat"));
    halfFile.replaceWithText ("half");
    // Both leftovers must really exist first, or their absence later would prove nothing.
    ASSERT_TRUE (halfFolder.isDirectory() && halfFile.existsAsFile());

    // Constructing the engine is what sets off the cleaning, so the leftovers have to be in place
    // before this line.
    fakeEngine e;
    EXPECT_FALSE (halfFolder.exists());
    EXPECT_FALSE (halfFile.exists());
    EXPECT_TRUE (preset.getChildFile ("preset.dat").existsAsFile());
}

// Each failure is judged by its return value and its exact notification; the rig itself must stay
// as it was.
TEST_F (presetCommands, LoadFailures)
{
    const auto bank = makeBank ("b1", "Bank");
    fakeEngine e;
    e.add (0, 0, fakeEngine::ampUuid);
    const auto before = e.describe();

    EXPECT_FALSE (e.loadPreset ("b1", "missing"));
    EXPECT_EQ (notes.texts(), juce::StringArray ("Error loading preset. File probably not found."));

    makePreset (bank, "bad", "Bad", "this is no state stream at all, but it is long enough to hold a header of "
                                    "one hundred and fifty-six bytes so that the reader looks at its magic number "
                                    "and refuses it");
    notes.clear();
    // A file that is found but refused still returns true, unlike the missing one above. The rig
    // and the stored ids stay untouched, so the refused preset does not become the origin.
    EXPECT_TRUE (e.loadPreset ("b1", "bad"));
    EXPECT_EQ (notes.texts(), juce::StringArray ("Incorrect preset version."));
    EXPECT_EQ (e.describe(), before);
    EXPECT_EQ (e.getStateTree()["preset_uuid"].toString(), "");

    // Saving over a preset that is gone.
    e.getStateTree().setProperty ("bank_uuid", "b1", nullptr).setProperty ("preset_uuid", "gone", nullptr);
    notes.clear();
    EXPECT_FALSE (e.savePreset());
    EXPECT_EQ (notes.texts(), juce::StringArray ("The original preset no longer exist in the bank. It may have been "
                                                 "moved or deleted. Please create as a new preset."));
    EXPECT_EQ (e.reloadCurrentPreset (1), 1);
}
} // namespace
} // namespace tubeforge
