#pragma once
// A module alone in a fresh engine of the amplifiers' data folder, playing a sine into both inputs in blocks of 512
// samples at 48 kHz: what the aliasing tests measure.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/modulationspread.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge::test
{
// Plays `blocks` blocks of 512 samples of a sine at hz into both inputs, from sample `sample` on (which it advances),
// and adds the left output to `recorded`.
inline void playBlocks (jAudioProcessor& processor, double hz, double amplitude, int blocks, long& sample,
                        std::vector<float>& recorded)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i, ++sample)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * pi * hz * (double) sample / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        recorded.insert (recorded.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
}

// `quality`: the module's resample preference as its quality menu sets it (-1 the factory default, 0 never
// resample, 1 upsample). `outputDb`: the engine's output adjustment (0 its default). `spread`, when given, takes what
// the module's modulation is meant to spread the tone over, as the module stands after playing.
inline std::vector<float> playSine (const juce::String& amplifier, double hz, double amplitude, int quality = -1,
                                    double outputDb = 0.0, wantedSpread* spread = nullptr, int blocks = 80)
{
    amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, rate, 512);
    processor->prepareToPlay (rate, 512);
    if (outputDb != 0.0)
        engine->paramToCore ("outputadjustdb", outputDb, true, true);
    auto* module = engine->insertModule (nullptr, getModuleUuidByName (amplifier), 0, 0, {}, {}, -1, false);
    if (module == nullptr)
        return {};
    if (quality != -1)
        module->setPreferedResampling (quality);
    engine->getParamThread().deliverQueued();
    std::vector<float> recorded;
    long sample = 0;
    playBlocks (*processor, hz, amplitude, blocks, sample, recorded);
    if (spread != nullptr)
        *spread = wantedSpreadOf (*module);
    processor->releaseResources();
    return recorded;
}
} // namespace tubeforge::test
