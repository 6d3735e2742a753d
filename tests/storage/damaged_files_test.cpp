// Damaged files of the data folder, read the way the preset browser and the engine read them: order files, meta
// files and preset data that are not UTF-8, cut short, empty or random bytes. Nothing may crash, the user is told
// which file is damaged, and every preset of the folder stays listed.

#include "storage/staterecord.h"
#include "tests/storage/bank_fixture.h"
#include "tests/storage/state_fakeengine.h"

#include <functional>
#include <set>

namespace tubeforge
{
namespace
{
constexpr const char* bankA = "a0000000000000000000000000000001";
constexpr const char* bankB = "b0000000000000000000000000000002";

juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return bytes;
}

enum class damage
{
    notUtf8,
    truncated,
    zeroLength,
    randomBytes
};

const char* nameOf (damage d)
{
    switch (d)
    {
        case damage::notUtf8: return "notUtf8";
        case damage::truncated: return "truncated";
        case damage::zeroLength: return "zeroLength";
        case damage::randomBytes: return "randomBytes";
    }
    return "";
}

// The file's bytes after the damage. notUtf8 puts bytes that no UTF-8 text holds in the middle of the file and a
// lone lead byte of a four-byte sequence at its very end (a reader that trusts it walks past the end).
juce::MemoryBlock damaged (const juce::MemoryBlock& good, damage d)
{
    switch (d)
    {
        case damage::notUtf8:
        {
            juce::MemoryBlock bytes (good);
            const size_t middle = bytes.getSize() / 2;
            const char bad[] = { (char) 0xff, (char) 0xc3, (char) 0x28, (char) 0xa0 };
            bytes.insert (bad, sizeof (bad), middle);
            bytes.append ("\xf4", 1);
            return bytes;
        }
        case damage::truncated: return juce::MemoryBlock (good.getData(), good.getSize() / 2);
        case damage::zeroLength: return {};
        case damage::randomBytes:
        {
            juce::Random random (4242);
            juce::MemoryBlock bytes (300);
            for (size_t i = 0; i < bytes.getSize(); ++i)
                bytes[i] = (char) random.nextInt (256);
            return bytes;
        }
    }
    return good;
}

struct damagedFileCase
{
    const char* file; // which file of the data folder
    damage how;
    // Whether the damage can be told from a sound file at all.
    bool visible;
};

std::ostream& operator<< (std::ostream& os, const damagedFileCase& c) { return os << c.file << "_" << nameOf (c.how); }

class damagedFiles : public test::bankFixture, public ::testing::WithParamInterface<damagedFileCase>
{
protected:
    damagedFiles()
    {
        const auto a = makeBank (bankA, "Bank A");
        const auto b = makeBank (bankB, "Bank B");
        for (auto* id : { "a1", "a2", "a3" })
            EXPECT_TRUE (savePresetFolder (bankA, id, juce::String ("Preset ") + id, streamFor (id), {}));
        EXPECT_TRUE (savePresetFolder (bankB, "b1", "Preset b1", streamFor ("b1"), {}));
        std::vector<bankentry> banks;
        listBanks (banks); // writes both order files
        for (auto& bank : banks)
        {
            std::vector<presetentry> presets;
            bank.listPresets (presets);
        }
        juce::ignoreUnused (a, b);
    }

    static juce::MemoryBlock streamFor (const juce::String& id)
    {
        juce::MemoryBlock stream;
        {
            juce::MemoryOutputStream out (stream, false);
            juce::MemoryBlock impulse (4000);
            impulse.fillWith (7);
            writeStateRecord (out, juce::ValueTree ("preset").setProperty ("written_as", id, nullptr), {},
                              globalsRecordKind());
            writeStateRecord (out, juce::ValueTree ("profiler").setProperty ("written_as", id, nullptr), impulse,
                              profilerRecordKind());
        }
        sealStateStream (stream);
        return stream;
    }

    static juce::File fileFor (const juce::String& which)
    {
        const auto a = userBankFolder().getChildFile (bankA);
        if (which == "bankOrder")
            return userBankFolder().getChildFile ("sort.txt");
        if (which == "presetOrder")
            return a.getChildFile ("sort.txt");
        if (which == "bankMeta")
            return a.getChildFile ("meta.vt");
        if (which == "presetMeta")
            return a.getChildFile ("a2").getChildFile ("meta.vt");
        return a.getChildFile ("a2").getChildFile ("preset.dat");
    }

    // Every bank and preset id as listed, "bank/preset".
    static std::set<juce::String> everythingListed()
    {
        std::set<juce::String> listed;
        std::vector<bankentry> banks;
        listBanks (banks);
        for (auto& bank : banks)
        {
            listed.insert (bank.id);
            std::vector<presetentry> presets;
            bank.listPresets (presets);
            for (auto& preset : presets)
                listed.insert (bank.id + "/" + preset.id);
        }
        return listed;
    }

    bool toldAbout (const juce::File& file) const
    {
        for (auto& text : notes.texts())
            if (text.contains (file.getFullPathName()))
                return true;
        return false;
    }
};

TEST_P (damagedFiles, TheUserIsToldAndEveryPresetStaysListed)
{
    const auto file = fileFor (GetParam().file);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto bytes = damaged (fileBytes (file), GetParam().how);
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
        out.write (bytes.getData(), bytes.getSize());
    }
    ASSERT_EQ (file.getSize(), (juce::int64) bytes.getSize());
    notes.clear();

    const std::set<juce::String> all { bankA, bankB, juce::String (bankA) + "/a1", juce::String (bankA) + "/a2",
                                       juce::String (bankA) + "/a3", juce::String (bankB) + "/b1" };
    EXPECT_EQ (everythingListed(), all);

    // The damaged preset loads as the user loads it, and says which one it is.
    test::fakeEngine engine;
    engine.sendMessagesWithoutEditor();
    engine.loadPreset (bankA, "a2");
    engine.loadPreset (bankA, "a1");
    EXPECT_EQ (engine.getStateTree()["preset_uuid"].toString(), "a1") << "the other presets still load";

    if (GetParam().visible)
    {
        EXPECT_TRUE (toldAbout (file)) << "no message names " << file.getFullPathName() << "; told: "
                                       << notes.texts().joinIntoString (" | ");
    }
    // The meta files and the preset data, which the user made, are never overwritten by reading them.
    if (! juce::String (GetParam().file).endsWith ("Order"))
    {
        EXPECT_EQ (fileBytes (file), bytes);
    }

    // Listing again tells nothing new: the user hears of a damaged file once.
    notes.clear();
    everythingListed();
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString (" | ");
}

std::vector<damagedFileCase> everyDamage()
{
    std::vector<damagedFileCase> cases;
    for (auto* file : { "bankOrder", "presetOrder", "bankMeta", "presetMeta", "presetData" })
        for (auto how : { damage::notUtf8, damage::truncated, damage::zeroLength, damage::randomBytes })
        {
            // Order files cut short or emptied are orders of fewer presets; preset data is no text, bytes that are
            // not UTF-8 inside its sample data are samples, and random bytes in its place are told as a preset of
            // another version ("Incorrect preset version.").
            const bool order = juce::String (file).endsWith ("Order");
            const bool data = juce::String (file) == "presetData";
            const bool visible = order ? how == damage::notUtf8 || how == damage::randomBytes
                                       : ! (data && (how == damage::notUtf8 || how == damage::randomBytes));
            cases.push_back ({ file, how, visible });
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (everyTextAndMetaFile, damagedFiles, ::testing::ValuesIn (everyDamage()),
                          [] (const ::testing::TestParamInfo<damagedFileCase>& info)
                          { return std::string (info.param.file) + "_" + nameOf (info.param.how); });

// The name of a preset whose data is damaged is in the message, so the user knows which one to mend or delete.
TEST_F (damagedFiles, ADamagedPresetNamesItself)
{
    const auto file = fileFor ("presetData");
    const auto cut = damaged (fileBytes (file), damage::truncated);
    ASSERT_TRUE (file.replaceWithData (cut.getData(), cut.getSize()));
    notes.clear();
    test::fakeEngine engine;
    engine.sendMessagesWithoutEditor();
    engine.loadPreset (bankA, "a2");
    ASSERT_EQ (notes.texts().size(), 1) << notes.texts().joinIntoString (" | ");
    EXPECT_TRUE (notes.texts()[0].contains ("\"Preset a2\"")) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].startsWith ("The preset data is damaged and was not loaded.")) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].contains (file.getFullPathName())) << notes.texts()[0];
}
} // namespace
} // namespace tubeforge
