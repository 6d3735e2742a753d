// A rig restored from a saved state plays the very samples the rig it was saved from plays: for every factory preset
// the data folder holds (the default preset and every preset of its banks, packed or in folders) and for every
// module of the catalogue as it comes when inserted, the state is saved, restored into a fresh processor, and both
// render the same guitar phrase, compared sample by sample.
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// Plucked notes with decaying harmonics, loud enough to drive the amplifiers, then a quiet tail.
juce::AudioBuffer<float> guitarPhrase()
{
    juce::AudioBuffer<float> audio (2, (int) (rate * 0.6));
    audio.clear();
    const double notes[] = { 82.41, 146.83, 246.94 };
    for (int n = 0; n < 3; ++n)
        for (int i = (int) (n * 0.15 * rate); i < audio.getNumSamples(); ++i)
        {
            const double t = (i - n * 0.15 * rate) / rate;
            double x = 0.0;
            for (int h = 1; h <= 5; ++h)
                x += std::sin (2.0 * 3.14159265358979323846 * notes[n] * h * t) / h;
            const auto v = (float) (0.3 * x * std::exp (-6.0 * t));
            audio.addSample (0, i, v);
            audio.addSample (1, i, v);
        }
    return audio;
}

std::unique_ptr<jAudioProcessor> preparedProcessor()
{
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, rate, block);
    // Rendered as a host bounces a session: every block runs the rig (a live block may fade out while another
    // thread holds the engine, which would compare timing, not the state).
    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, block);
    return processor;
}

juce::AudioBuffer<float> render (jAudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    processor.getEngine()->getParamThread().deliverQueued();
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int offset = 0; offset < output.getNumSamples(); offset += block)
    {
        const int n = std::min (block, output.getNumSamples() - offset);
        juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, offset, n);
        processor.processBlock (part, midi);
    }
    return output;
}

// Saves the processor's state, restores it into a fresh processor and plays the phrase through both.
void expectTheRestoredRigPlaysTheSame (jAudioProcessor& original)
{
    original.getEngine()->getParamThread().deliverQueued();
    juce::MemoryBlock state;
    original.getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    auto restored = preparedProcessor();
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto input = guitarPhrase();
    const auto expected = render (original, input);
    const auto played = render (*restored, input);
    double largest = 0.0, energy = 0.0;
    int first = -1;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const double d = std::abs ((double) expected.getSample (c, i) - played.getSample (c, i));
            if (d > 0.0 && first < 0)
                first = i;
            largest = std::max (largest, d);
            energy += (double) expected.getSample (c, i) * expected.getSample (c, i);
        }
    EXPECT_GT (energy, 0.0) << "the rig is silent";
    EXPECT_EQ (largest, 0.0) << "first different sample " << first;
}

struct factoryPreset
{
    juce::String name;
    juce::MemoryBlock data;
};

// The default preset and every "preset.dat" of the factory banks, packed (".sa") or in folders.
std::vector<factoryPreset> factoryPresets (const juce::File& data)
{
    std::vector<factoryPreset> presets;
    juce::MemoryBlock bytes;
    if (data.getChildFile ("default_preset.dat").loadFileAsData (bytes))
        presets.push_back ({ "default_preset.dat", bytes });
    for (auto* place : { "presets_packed", "presets" })
    {
        const auto folder = data.getChildFile (place);
        for (auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        {
            const auto name = file.getRelativePathFrom (data);
            if (file.getFileName() == "preset.dat" && file.loadFileAsData (bytes))
                presets.push_back ({ name, bytes });
            else if (file.hasFileExtension ("sa"))
                if (auto archive = openSimpleArchive (file.getFullPathName()))
                    for (auto& entry : archive->getEntries())
                        if (entry.name.endsWith ("/preset.dat") && archive->readMemoryBlock (entry.name, bytes))
                            presets.push_back ({ name + ":" + entry.name, bytes });
        }
    }
    return presets;
}

TEST (restoredState, everyFactoryPresetPlaysBitIdenticallyAfterSaveAndRestore)
{
    const auto data = dataFolderLocation::factory();
    test::useDataFolder (data);
    scanModuleCatalogue(); // when the factory folder was in effect already
    const auto presets = factoryPresets (data);
    ASSERT_FALSE (presets.empty()) << "no factory preset in " << data.getFullPathName();
    for (auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        auto original = preparedProcessor();
        ASSERT_TRUE (original->getEngine()->setPresetToEngine (preset.data, false));
        expectTheRestoredRigPlaysTheSame (*original);
    }
}

// A module as inserted (built from its own default settings through every round of its supply passes) and the
// same module restored from the state saved from it.
TEST (restoredState, everyCatalogueModuleAsInsertedPlaysBitIdenticallyAfterSaveAndRestore)
{
    test::useDataFolder (dataFolderLocation::factory());
    scanModuleCatalogue();
    ASSERT_GT (getModuleCount(), 0);
    for (int i = 0; i < getModuleCount(); ++i)
    {
        const auto module = *getModuleAt (i);
        SCOPED_TRACE (module.name);
        auto original = preparedProcessor();
        ASSERT_NE (original->getEngine()->insertModule (nullptr, module.uuid, 0, module.hasGuiPedal ? 0 : 1, {}, {},
                                                        -1, false),
                   nullptr);
        expectTheRestoredRigPlaysTheSame (*original);
    }
}
} // namespace
} // namespace tubeforge
