// What a host reads back and hears of the processor's own controls: the bypass glides between the rig and the dry
// input over its 4 ms, no shorter and no longer, both ways; a program the host chooses is the program it reads
// back, and the host hears of every parameter's new value, which it reads as the rig's control.
#include "hosts/plugin/factoryprograms.h"
#include "hosts/plugin/processor.h"
#include "tests/engine/amplifierrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <vector>

namespace tubeforge::test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A steady tone through a processor with the factory default preset; the bypass switched on and off again.
TEST (pluginBypass, glidesOverItsFourMillisecondsEachWay)
{
    amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->startWithDefaultPreset();
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    constexpr int on = 20, off = 40, blocks = 60;
    std::vector<float> dry, played;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = (float) (0.2 * std::sin (2.0 * 3.14159265358979323846 * 220.0 * (b * blockSize + i) / sampleRate));
            dry.push_back (x);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        if (b >= on && b < off)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
        played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    processor->releaseResources();

    // Switched on: from the switch, the output is the dry tone exactly once the glide is over.
    int lastApart = -1;
    for (int i = on * blockSize; i < off * blockSize; ++i)
        if (played[(size_t) i] != dry[(size_t) i])
            lastApart = i;
    const double glideOn = (lastApart + 1 - on * blockSize) / sampleRate;
    // Switched off: the rig's share rises from the switch; the glide is over where the output no longer holds any of
    // the dry tone, which a render without the bypass (the rig played on meanwhile) gives sample for sample after.
    std::unique_ptr<jAudioProcessor> reference (createPluginFilter());
    reference->startWithDefaultPreset();
    reference->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    reference->prepareToPlay (sampleRate, blockSize);
    std::vector<float> rig;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, dry[(size_t) (b * blockSize + i)]);
        reference->processBlock (buffer, midi);
        rig.insert (rig.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    reference->releaseResources();
    lastApart = -1;
    for (int i = off * blockSize; i < blocks * blockSize; ++i)
        if (played[(size_t) i] != rig[(size_t) i])
            lastApart = i;
    const double glideOff = (lastApart + 1 - off * blockSize) / sampleRate;
    std::cout << "bypass on glides over " << glideOn * 1000.0 << " ms, off over " << glideOff * 1000.0 << " ms\n";
    EXPECT_NEAR (glideOn, 0.004, 0.0002);
    EXPECT_NEAR (glideOff, 0.004, 0.0002);
}

// Every parameter's value as a host's listener last heard it.
struct heardValues : juce::AudioProcessorParameter::Listener
{
    std::map<int, float> values;
    int reports = 0;
    void parameterValueChanged (int index, float value) override
    {
        values[index] = value;
        ++reports;
    }
    void parameterGestureChanged (int, bool) override {}
};

TEST (hostPrograms, aChosenProgramReadsBackAndTheHostHearsItsParameters)
{
    amplifierDataFolder();
    const auto& programs = factoryPrograms();
    ASSERT_GE (programs.size(), 30u);
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->startWithDefaultPreset();
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    heardValues heard;
    for (auto* parameter : processor->getParameters())
        parameter->addListener (&heard);
    for (int program : { 3, 17, 29, 1 })
    {
        heard.values.clear();
        heard.reports = 0;
        processor->setCurrentProgram (program);
        EXPECT_EQ (processor->getCurrentProgram(), program) << programs[(size_t) program].name;
        EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), programs[(size_t) program].name);
        // The host hears of every parameter, at the value it then reads.
        EXPECT_EQ (heard.values.size(), processor->getParameters().size()) << programs[(size_t) program].name;
        for (const auto& [index, value] : heard.values)
            EXPECT_FLOAT_EQ (value, processor->getParameters()[index]->getValue())
                << programs[(size_t) program].name << ", " << processor->getParameters()[index]->getName (100);
    }
    for (auto* parameter : processor->getParameters())
        parameter->removeListener (&heard);
    processor->releaseResources();
}
} // namespace
} // namespace tubeforge::test
