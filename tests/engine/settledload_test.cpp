// A factory amplifier's first load starts from the supply voltages and loads its packed default state holds (the
// build loads each module once and keeps what its supply passes worked out): it plays and saves exactly as the same
// module packed without them, whose first load works them out from its circuits' own values round by round, and as
// one whose stored values are all a tenth off (they are where the passes start, never taken as found).

#include "circuits/spice/netlist/runcache.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "storage/archive.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/loudsine.h"

namespace tubeforge::test
{
namespace
{
struct settledCase
{
    const char* module;
    const char* folder;
};

const settledCase settledCases[] = {
    { "Korvane 8808", "korvane_8808" },   { "Quill AC30", "quill_ac30" },       { "Ashgrove Dual", "ashgrove_dual" },
    { "Kelmar M36", "kelmar_m36" },       { "Ember TC30", "ember_tc30" },       { "Utility 80", "utility_80" },
    { "Sundowner", "sundowner" },         { "Korvane Parlour 40", "parlour_40" }, { "Korvane Ironhill II", "ironhill_2" },
};

struct played
{
    std::vector<float> rendered;
    juce::MemoryBlock saved;
};

// The module inserted (from `archive` when given, else from the catalogue) into a fresh processor, a loud sine
// rendered, its treble pot turned to a quarter and the sine rendered again; what came out and the state saved after
// the load.
played loadAndPlay (const juce::String& uuid, std::unique_ptr<jSimpleArchive> archive)
{
    played result;
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (rate, 512);
    auto* engine = processor->getEngine();
    auto* module = engine->insertModule (archive.release(), uuid, 0, 0, {}, {}, -1, false);
    EXPECT_NE (module, nullptr);
    if (module == nullptr)
        return result;
    engine->getParamThread().drainQueue();
    processor->getStateInformation (result.saved);
    auto render = [&] { renderLoudSine (*processor, rate, result.rendered); };
    render();
    module->setParameterByAlias ("fTreble", 0.25, false);
    engine->getParamThread().drainQueue();
    render();
    return result;
}

// The archive at `file` opened, or null.
std::unique_ptr<jSimpleArchive> openedArchive (const juce::File& file)
{
    auto archive = std::make_unique<jSimpleArchive>();
    archive->open (file.getFullPathName());
    return archive->isValid() ? std::move (archive) : nullptr;
}

// A copy of the packed archive whose default state holds every supply value (a stage's "VPP", "VHT" and "VHT2", a
// supply's "RLOAD..." loads) a tenth above what it holds.
bool writeWithSupplyValuesOff (const juce::File& packed, const juce::File& target, int& valuesMoved)
{
    valuesMoved = 0;
    auto archive = openedArchive (packed);
    if (archive == nullptr)
        return false;
    jSimpleArchiveCreate copy (target.getFullPathName());
    for (const auto& entry : archive->getEntries())
    {
        juce::MemoryBlock data;
        if (! archive->readMemoryBlock (entry.name, data))
            return false;
        if (entry.name == "default_preset.vt")
        {
            auto state = archive->readValueTree (entry.name);
            for (auto circuit : state)
                for (int i = 0; i < circuit.getNumProperties(); ++i)
                {
                    const auto name = circuit.getPropertyName (i).toString();
                    if (name == "VPP" || name == "VHT" || name == "VHT2" || name.startsWith ("RLOAD"))
                    {
                        circuit.setProperty (name, 1.1 * (double) circuit.getProperty (name), nullptr);
                        ++valuesMoved;
                    }
                }
            juce::MemoryOutputStream stream;
            state.writeToStream (stream);
            data = stream.getMemoryBlock();
        }
        copy.add (entry.name, data);
    }
    return copy.write().wasOk();
}

class SettledFirstLoad : public ::testing::TestWithParam<settledCase>
{
};

TEST_P (SettledFirstLoad, playsAndSavesAsOneWorkedOutFromTheCircuitsOwnValues)
{
    const auto& c = GetParam();
    useDataFolder (dataFolderLocation::factory());
    const auto uuid = getModuleUuidByName (c.module);
    ASSERT_TRUE (uuid.isNotEmpty()) << c.module;
    const auto packed = juce::File (findModuleByUuid (uuid).path);
    temporaryFolder scratch;
    const auto unsettled = scratch.path().getChildFile ("unsettled.sa");
    int code = -1;
    const auto log = runTool ({ "pack-module", sourceTree().getChildFile ("content/modules").getChildFile (c.folder).getFullPathName(),
                                unsettled.getFullPathName(), "--unsettled" }, code);
    ASSERT_EQ (0, code) << log;
    const auto off = scratch.path().getChildFile ("off.sa");
    int valuesMoved = 0;
    ASSERT_TRUE (writeWithSupplyValuesOff (packed, off, valuesMoved));
    EXPECT_GT (valuesMoved, 4) << "the packed module holds its supply values";

    // Every run afresh, so that each load works out all it plays from the simulator.
    spice_run_cache::shared().setEnabled (false);
    const auto asPacked = loadAndPlay (uuid, nullptr);
    const auto fromOwnValues = loadAndPlay (uuid, openedArchive (unsettled));
    const auto fromValuesOff = loadAndPlay (uuid, openedArchive (off));
    spice_run_cache::shared().setEnabled (true);

    expectPlayedTheSine (asPacked.rendered);
    EXPECT_EQ (0u, differingSamples (asPacked.rendered, fromOwnValues.rendered));
    EXPECT_EQ (0u, differingSamples (asPacked.rendered, fromValuesOff.rendered));
    EXPECT_TRUE (asPacked.saved == fromOwnValues.saved) << "the same state saved";
    EXPECT_TRUE (asPacked.saved == fromValuesOff.saved) << "the same state saved";
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, SettledFirstLoad, ::testing::ValuesIn (settledCases),
                          [] (const auto& info) { return juce::String (info.param.module).removeCharacters (" ").toStdString(); });
} // namespace
} // namespace tubeforge::test
