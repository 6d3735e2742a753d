// The built VST3 plug-in, hosted through JUCE's VST3PluginFormat: automation parameter, state chunk, audio.
// Fails when the plug-in has not been built (a full build builds it).

#include "tests/engine/builtplugin.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

namespace tubeforge::test
{
namespace
{
TEST (builtPlugin, hostsAsVst3WithAutomationStateAndAudio)
{
    ASSERT_TRUE (builtVst3().exists()) << "the VST3 is not built at " << builtVst3().getFullPathName();
    // The hosted copy of the engine finds the test modules through the environment.
    setenv ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName().toRawUTF8(), 1);

    // A state with the gain module whose "fGain" is bound to automation index 0 ("Amp gain"), range 0..1.
    juce::MemoryBlock state;
    {
        engineWorld w;
        auto* m = w.insert (gainUuid, 0, 1);
        m->addAutomationMapping ("fGain", 0, continuousRange (0.0f, 1.0f, -1.0f));
        w.processor->getStateInformation (state);
    }

    juce::String error;
    auto plugin = loadBuiltPlugin (error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "Tubeforge 4");
    auto params = plugin->getParameters();
    ASSERT_GE (params.size(), 26);
    // A fresh instance holds the factory default preset: a parameter its rig binds is named after the control it
    // drives (the 8808's gain knob), one it leaves unbound keeps its automation name.
    EXPECT_EQ (params[0]->getName (100), "Gain");
    EXPECT_EQ (params[25]->getName (100), "Misc 5");

    const auto wrapped = wrapComponentState (state);
    plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    params[0]->setValue (0.8f);
    EXPECT_NEAR (params[0]->getValue(), 0.8f, 1e-4f);
    EXPECT_EQ (params[0]->getText (params[0]->getValue(), 100), "Pos 0.80");

    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    const auto saved = unwrapComponentState (chunk);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.2f);
        plugin->processBlock (buffer, midi);
    }
    // The stored pickup level 0.707 gives the input stage a gain of 1; the module: 0.8 x 0.5.
    EXPECT_NEAR (buffer.getSample (0, 511), 0.2f * 0.4f, 1e-5f);
    plugin->releaseResources();
    plugin.reset();

    // The saved chunk restores the bound value in a fresh engine.
    engineWorld again;
    again.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    auto* restored = again.engine->getModuleAt (0, 1, 0);
    ASSERT_NE (restored, nullptr);
    EXPECT_NEAR ((double) restored->getParameterValue ("fGain"), 0.8, 1e-5);
    EXPECT_NEAR (again.engine->getAutomationValue (0), 0.8f, 1e-5f) << "a loaded binding reads its knob";
}

// A fresh instance with no host state plays the factory default preset: sample for sample what `tubeforge-cli render`
// gives through that preset, and nothing like the empty rig's copy of the input.
TEST (builtPlugin, aFreshInstanceWithoutStateStartsWithTheFactoryDefaultPreset)
{
    if (std::getenv ("TUBEFORGE_TEST_IN_CHILD") == nullptr)
    {
        juce::String output;
        EXPECT_TRUE (passesInAFreshProcess ("builtPlugin.aFreshInstanceWithoutStateStartsWithTheFactoryDefaultPreset", output))
            << output;
        return;
    }
    ASSERT_TRUE (builtVst3().exists()) << "the VST3 is not built at " << builtVst3().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const auto factory = dataFolderLocation::factory();
    ASSERT_TRUE (factory.getChildFile ("default_preset.dat").existsAsFile()) << factory.getFullPathName();
    const auto data = pluginDataFolder(); // its modules, and the factory default preset as the fallback
    setenv ("TUBEFORGE_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);

    // A decaying 196 Hz note, the same on both channels: 16 blocks of 512 samples at 48 kHz.
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 16, length = block * blocks;
    juce::AudioBuffer<float> input (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto x = (float) (0.3 * std::exp (-3.0 * i / rate) * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * i / rate));
        input.setSample (0, i, x);
        input.setSample (1, i, x);
    }
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (in.createOutputStream().release(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, length));
    }
    int code = 0;
    const auto report = runTool ({ "render", "--data", data.getFullPathName(), "--block", juce::String (block),
                                   in.getFullPathName(), out.getFullPathName() },
                                 code);
    ASSERT_EQ (code, 0) << report;
    const auto rendered = readWav (out);
    ASSERT_EQ ((int) rendered.size(), length);

    juce::String error;
    auto plugin = loadBuiltPlugin (error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setPlayConfigDetails (2, 2, rate, block);
    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> played;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, b * block, block);
        plugin->processBlock (buffer, midi);
        played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    plugin->releaseResources();

    double signal = 0.0, difference = 0.0, fromInput = 0.0;
    for (int i = 0; i < length; ++i)
    {
        signal += (double) rendered[(size_t) i] * rendered[(size_t) i];
        difference += std::pow ((double) played[(size_t) i] - rendered[(size_t) i], 2.0);
        fromInput += std::pow ((double) played[(size_t) i] - input.getSample (0, i), 2.0);
    }
    ASSERT_GT (signal, 0.0);
    EXPECT_EQ (difference, 0.0) << "the plug-in does not play the default preset (relative difference "
                                 << std::sqrt (difference / signal) << ")";
    EXPECT_GT (std::sqrt (fromInput / signal), 0.1) << "the plug-in passes its input through";
}
} // namespace
} // namespace tubeforge::test
