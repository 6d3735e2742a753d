// An amplifier loaded into a cabinet plays from the first block on. The load publishes the cabinet's speaker
// impedance, which the parameter thread hands on to the amplifier's power stage while the audio already runs; that
// hand-over takes the chain lock for a moment and never makes the engine busy (busy blocks are silent). Saving and
// loading an amplifier gives its state back unchanged.
#include "platform/notifier.h"
#include "tests/engine/amplifierrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tubeforge
{
namespace
{
struct loadCase
{
    const char* amplifier;
    const char* caseName;
};

class amplifierLoad : public ::testing::TestWithParam<loadCase>
{
};

double rmsOf (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        sum += (double) b.getSample (0, i) * b.getSample (0, i);
    return std::sqrt (sum / b.getNumSamples());
}

// A prepared processor with the amplifier (by UUID) into the cabinet in chain A; null when either does not load.
std::unique_ptr<jAudioProcessor> amplifierIntoCabinet (const juce::String& amplifier, const juce::String& cabinet)
{
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, test::rate, test::block);
    processor->prepareToPlay (test::rate, test::block);
    if (engine->insertModule (nullptr, amplifier, 0, 0, {}, {}, -1, false) == nullptr
        || engine->insertModule (nullptr, cabinet, 0, 0, {}, {}, -1, false) == nullptr)
        return nullptr;
    return processor;
}

// Several loads, each followed at once by 400 blocks of 64 samples (0.53 s of a 220 Hz sine) played back to back,
// faster than real time, while the parameter thread delivers what the load published. The first block already
// carries the note: the amplifier's coupling filters start from rest and the cabinet's convolution has no latency,
// so nothing in the design is silent after a load. Meanwhile the engine is never seen busy.
TEST_P (amplifierLoad, playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive)
{
    test::amplifierDataFolder();
    const auto amplifier = getModuleUuidByName (GetParam().amplifier), cabinet = getModuleUuidByName ("Cabinet");
    ASSERT_TRUE (amplifier.isNotEmpty()) << GetParam().amplifier;
    ASSERT_TRUE (cabinet.isNotEmpty());
    // Every stage's filters fit its circuit as it loads: no analysis of the amplifier reports a mismatch or failure.
    recordingNotifier notifications;
    scopedNotifier installed (notifications);
    for (int round = 0; round < 6; ++round)
    {
        auto processor = amplifierIntoCabinet (amplifier, cabinet);
        ASSERT_NE (nullptr, processor);
        auto* engine = processor->getEngine();

        juce::AudioBuffer<float> buffer (2, test::block);
        juce::MidiBuffer midi;
        int busySeen = 0, silentBlocks = 0, firstSilent = -1;
        long sample = 0;
        for (int b = 0; b < 400; ++b)
        {
            for (int i = 0; i < test::block; ++i, ++sample)
            {
                const auto x = (float) (0.1 * std::sin (2.0 * test::pi * 220.0 * (double) sample / test::rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            busySeen += engine->getBusyCount() > 0 ? 1 : 0;
            processor->processBlock (buffer, midi);
            if (rmsOf (buffer) < 1e-4)
            {
                ++silentBlocks;
                if (firstSilent < 0)
                    firstSilent = b;
            }
        }
        processor->releaseResources();
        EXPECT_EQ (0, busySeen) << "round " << round;
        EXPECT_EQ (0, silentBlocks) << "round " << round << ", first silent block " << firstSilent;
    }
    EXPECT_TRUE (notifications.texts().isEmpty()) << notifications.texts().joinIntoString ("\n");
}

// The factory default preset, which a fresh plug-in instance and `tubeforge-cli render` start with, is a whole
// amplifier (a full amp of the catalogue) into the cabinet.
TEST (factoryDefaultPreset, isAFullAmplifierIntoTheCabinet)
{
    test::amplifierDataFolder();
    juce::MemoryBlock preset;
    ASSERT_TRUE (dataFolderLocation::defaultPreset().loadFileAsData (preset)) << dataFolderLocation::defaultPreset().getFullPathName();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->prepareToPlay (test::rate, test::block);
    ASSERT_TRUE (engine->setPresetToEngine (preset, false));
    // The modules of the first chain in signal order, whichever of its sub-chains (stomps, amplifiers, effects)
    // holds them.
    std::vector<jcModule*> modules;
    for (int sub = 0; sub < jcEngine::numSubChains; ++sub)
        for (int i = 0; i < engine->getNumModules (0, sub); ++i)
            modules.push_back (engine->getModuleAt (0, sub, i));
    ASSERT_EQ (2u, modules.size());
    const auto amplifier = modules[0]->getModuleUuid();
    EXPECT_TRUE (moduleHasCategory (amplifier, "Full amps")) << getModuleNameByUuid (amplifier);
    EXPECT_EQ (juce::String ("Cabinet"), modules[1]->getName());
}

const loadCase loadCases[] = {
    { "Korvane 8808", "korvane8808" },
    { "Quill AC30", "quillAc30" },
    // Its splitter's second output once alerted that its impedance could not be measured.
    { "Ember TC30", "emberTc30" },
    { "Utility 80", "utility80" },
    { "Sundowner", "sundowner" },
    { "Korvane Parlour 40", "korvaneParlour40" },
    { "Korvane Ironhill II", "korvaneIronhill2" },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiersIntoTheCabinet, amplifierLoad, ::testing::ValuesIn (loadCases),
                          [] (const ::testing::TestParamInfo<loadCase>& info) { return std::string (info.param.caseName); });

// Saving and loading an amplifier is idempotent: its stages store the supply voltages ("VPP", "VHT", "VHT2") and
// its supply the loads ("RLOAD...") that the update passes work out from each other, and loading a state the
// passes worked out gives them back as they were, so a preset does not drift with every save and load.
class amplifierReload : public ::testing::TestWithParam<loadCase>
{
};

// Where two states first differ, with some of their text around it.
std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    size_t i = 0;
    while (i < a.getSize() && i < b.getSize() && a[i] == b[i])
        ++i;
    auto around = [i] (const juce::MemoryBlock& m) {
        const size_t from = i > 80 ? i - 80 : 0;
        const size_t to = std::min (m.getSize(), i + 40);
        std::string text;
        for (size_t k = from; k < to; ++k)
            text += (m[k] >= 32 && m[k] < 127) ? (char) m[k] : '.';
        return text;
    };
    return "at byte " + std::to_string (i) + " of " + std::to_string (a.getSize()) + " and " + std::to_string (b.getSize())
         + ":\n  " + around (a) + "\n  " + around (b);
}

TEST_P (amplifierReload, theStateTakenAfterLoadingAStateEqualsIt)
{
    test::amplifierDataFolder();
    const auto amplifier = getModuleUuidByName (GetParam().amplifier), cabinet = getModuleUuidByName ("Cabinet");
    ASSERT_TRUE (amplifier.isNotEmpty()) << GetParam().amplifier;
    ASSERT_TRUE (cabinet.isNotEmpty());
    auto processor = amplifierIntoCabinet (amplifier, cabinet);
    ASSERT_NE (nullptr, processor);
    auto* engine = processor->getEngine();
    engine->getParamThread().deliverQueued();

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    juce::MemoryBlock previous = saved;
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        processor->setStateInformation (previous.getData(), (int) previous.getSize());
        engine->getParamThread().deliverQueued();
        juce::MemoryBlock again;
        processor->getStateInformation (again);
        EXPECT_TRUE (again == previous) << "cycle " << cycle << ", " << firstDifference (previous, again);
        previous = again;
    }
    EXPECT_TRUE (previous == saved) << firstDifference (saved, previous);
    processor->releaseResources();
}

const loadCase reloadCases[] = {
    { "Korvane 8808", "korvane8808" },
    { "Quill AC30", "quillAc30" },
    { "Ashgrove Dual", "ashgroveDual" },
    { "Kelmar M36", "kelmarM36" },
    { "Ember TC30", "emberTc30" },
    { "Utility 80", "utility80" },
    { "Sundowner", "sundowner" },
    { "Korvane Parlour 40", "korvaneParlour40" },
    { "Korvane Ironhill II", "korvaneIronhill2" },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiersIntoTheCabinet, amplifierReload, ::testing::ValuesIn (reloadCases),
                          [] (const ::testing::TestParamInfo<loadCase>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
