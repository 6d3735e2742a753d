// Module preset files (".t4module").

#include "storage/modulepreset.h"
#include "storage/staterecord.h"
#include "tests/storage/bank_fixture.h"
#include "tests/storage/state_fakeengine.h"

namespace tubeforge
{
namespace
{
using modulePresets = test::bankFixture;
using test::fakeEngine;

// Returns a copy of the block with four bytes overwritten, lowest byte first: 0x11618924 becomes
// 24 89 61 11. The block is taken by value, so the caller's record can be reused for the next
// case. The offset plus 4 must not exceed the size of the block.
juce::MemoryBlock withWord (juce::MemoryBlock b, size_t offset, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (b.getData());
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (juce::uint8) (value >> (8 * i));
    return b;
}

// The sub-chain holds amp, cab, amp, cab. The file is saved from index 0 and loaded into index 2,
// so the checks can tell a replacement in place from an append or a hit on the wrong amp.
TEST_F (modulePresets, SaveAndLoadKeepThePlaceAndTheSettings)
{
    fakeEngine e;
    auto* source = e.add (0, 1, fakeEngine::ampUuid, juce::ValueTree ("module").setProperty ("fGain", 0.8, nullptr));
    // These three differ from the target's values, which shows whose settings the loaded module
    // ends up with: the channel count follows the file, while folded and enabled do not.
    source->folded = true;
    source->enabled = false;
    source->channels = 2;
    source->optional = juce::MemoryBlock ("circuitdata", 11);
    e.add (0, 1, fakeEngine::cabUuid);
    auto* target = e.add (0, 1, fakeEngine::ampUuid);
    e.add (0, 1, fakeEngine::cabUuid);

    const auto file = modulePresetFile ("Amp", "Clean");
    ASSERT_TRUE (e.saveModulePreset (source, file));
    // Saving also names the module in the rig, because getState writes the friendly name into the
    // module's own state before copying it.
    EXPECT_EQ (source->state["MODULE_FRIENDLY_NAME"].toString(), "Clean");

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    parsedStateRecord r;
    ASSERT_EQ (readSingleStateRecord (bytes.getData(), bytes.getSize(), r), singleRecordError::none);
    // The file is one record: a header of 156 bytes, the payload, then the 11 bytes of
    // "circuitdata".
    EXPECT_EQ (bytes.getSize(), 156 + r.payload.getSize() + 11);
    EXPECT_EQ (r.kind.toString(), fakeEngine::ampUuid);
    // Place and fold state belong to the rig and not to the module, so the file must not carry
    // them.
    EXPECT_FALSE (r.tree.hasProperty ("iChain"));
    EXPECT_FALSE (r.tree.hasProperty ("bFoldedUp"));

    ASSERT_TRUE (e.loadModulePreset (target, file));
    ASSERT_EQ (e.getNumModules (0, 1), 4);
    // Replacing through insertModule destroys the old module, so target must not be used after the
    // load. The new module is looked up by its place.
    auto* loaded = e.chains[0][1][2].get();
    EXPECT_EQ (loaded->uuid, fakeEngine::ampUuid);
    EXPECT_EQ (loaded->state["MODULE_FRIENDLY_NAME"].toString(), "Clean");
    EXPECT_EQ ((double) loaded->state["fGain"], 0.8);
    EXPECT_EQ (loaded->optional.toString(), "circuitdata");
    EXPECT_EQ (loaded->channels, 2);
    EXPECT_FALSE (loaded->folded);
    EXPECT_TRUE (loaded->enabled);
    EXPECT_EQ (e.chains[0][1][3]->uuid, fakeEngine::cabUuid);
    EXPECT_EQ (e.busy, 0);
}

TEST_F (modulePresets, EmptyRecordGivesTheModuleDefaults)
{
    fakeEngine e;
    // The fGain given here must be gone after the load, which shows that an empty record means
    // defaults and not "keep what is there".
    auto* target = e.add (1, 2, fakeEngine::ampUuid, juce::ValueTree ("module").setProperty ("fGain", 0.8, nullptr));
    staterecord h;
    h.magic = staterecord::magicNumber;
    h.setKind (juce::Uuid (fakeEngine::ampUuid));
    // Just the 156 header bytes, with no payload and no optional data behind them.
    juce::MemoryBlock bytes (156, true);
    h.toBytes (static_cast<juce::uint8*> (bytes.getData()));
    const auto file = outside.file ("empty.t4module");
    file.replaceWithData (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (e.loadModulePreset (target, file));
    EXPECT_FALSE (e.chains[1][2][0]->state.hasProperty ("fGain"));
}

TEST_F (modulePresets, BadFilesChangeNothing)
{
    fakeEngine e;
    auto* module = e.add (0, 0, fakeEngine::ampUuid);
    auto* other = e.add (0, 0, fakeEngine::cabUuid);
    const auto good = outside.file ("good.t4module");
    ASSERT_TRUE (e.saveModulePreset (module, good));
    juce::MemoryBlock record;
    good.loadFileAsData (record);
    juce::MemoryBlock withOptional;
    {
        // The optional data ends the file, so cutting one byte off this record damages the
        // optional part and leaves the payload whole.
        other->optional = juce::MemoryBlock ("abcd", 4);
        const auto f = outside.file ("other.t4module");
        e.saveModulePreset (other, f);
        f.loadFileAsData (withOptional);
    }
    juce::MemoryBlock presetDat;
    e.getPresetFromEngine (presetDat, stateSave::preset);

    struct badCase
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* message;
        // The module to load into. The cut optional case needs the module its file was saved from,
        // or the Uuid would not match.
        presetModule* into;
    };
    // Offset 0 holds the magic number, offset 4 the payload length and offset 156 the first
    // payload word. The first record has no optional data, so its last byte belongs to the
    // payload. The huge length also guards the size sum: 0xfffffff0 + 156 would wrap to 140 in 32
    // bits and seem to fit the file.
    const std::vector<badCase> cases {
        { "empty file", {}, "Could not read module preset file.", module },
        { "short header", juce::MemoryBlock (record.getData(), 155), "Corrupt module preset file.", module },
        { "bad magic", withWord (record, 0, 0x11618924), "Incorrect module preset version.", module },
        { "payload cut", juce::MemoryBlock (record.getData(), record.getSize() - 1), "Bad payload in module preset.",
          module },
        { "payload length huge", withWord (record, 4, 0xfffffff0u), "Bad payload in module preset.", module },
        { "payload no tree", withWord (record, 156, 0),
          "Bad payload in module preset.", module },
        { "optional cut", juce::MemoryBlock (withOptional.getData(), withOptional.getSize() - 1),
          "Bad optional payload in module preset.", other },
        { "another module's file", withOptional, "UUID does not match this particular module.", module },
        { "a preset.dat", presetDat, "UUID does not match this particular module.", module },
    };
    // Taken after the saves above, since saving writes a friendly name into the modules' state and
    // would otherwise count as a change.
    const auto before = e.describe();
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = outside.file ("bad.t4module");
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        // Cleared for each case, so the comparison below demands exactly one notification and not
        // a pile from earlier rows.
        notes.clear();
        EXPECT_FALSE (e.loadModulePreset (c.into, file));
        EXPECT_EQ (notes.texts(), juce::StringArray (c.message));
        EXPECT_EQ (e.describe(), before);
    }
    notes.clear();
    EXPECT_FALSE (e.loadModulePreset (module, outside.file ("missing.t4module")));
    EXPECT_EQ (notes.texts(), juce::StringArray ("Could not read module preset file."));
}

TEST_F (modulePresets, NamesAreCheckedAndFailedWritesKeepTheOldFile)
{
    // Each bad name is tried both as the preset and as the module folder, since either could lead
    // out of the preset folder. Both slash directions are refused, and a refusal is an empty
    // juce::File.
    for (auto* bad : { "", ".", "..", "a/../b", "x/y", "..\\x" })
    {
        EXPECT_EQ (modulePresetFile ("Amp", bad), juce::File()) << bad;
        EXPECT_EQ (modulePresetFile (bad, "Clean"), juce::File()) << bad;
    }
    EXPECT_EQ (modulePresetFile ("Amp", "Clean"), data.file ("module presets/Amp/Clean.t4module"));

    fakeEngine e;
    auto* module = e.add (0, 0, fakeEngine::ampUuid);
    const auto file = outside.file ("keep.t4module");
    ASSERT_TRUE (e.saveModulePreset (module, file));
    juce::MemoryBlock old;
    file.loadFileAsData (old);

    // A folder in the way of the temporary file's rename: the save fails and says so.
    const auto blocked = outside.file ("blocked.t4module");
    // Puts a folder with something in it where the file should go, so the finished temporary file
    // can't take its place.
    blockWithFolder (blocked);
    notes.clear();
    EXPECT_FALSE (e.saveModulePreset (module, blocked));
    EXPECT_EQ (notes.texts().size(), 1);
    // The failed save must not clear the obstacle away either: the content of the folder is still
    // there.
    EXPECT_TRUE (blocked.getChildFile ("blocker").existsAsFile());
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, old);
}
} // namespace
} // namespace tubeforge
