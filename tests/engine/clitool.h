#pragma once
// Running the built tubeforge-cli from an engine test, and reading the WAV files it writes.

#include "platform/datafolder.h"
#include "tests/support/testsupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace tubeforge::test
{
// Runs tubeforge-cli with the arguments; its output, and its exit code in exitCode (-1 when it did not start).
inline juce::String runTool (const juce::StringArray& args, int& exitCode)
{
    juce::ChildProcess process;
    juce::StringArray command (cliBinary().getFullPathName());
    command.addArray (args);
    if (! process.start (command))
    {
        exitCode = -1;
        return {};
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    exitCode = (int) process.getExitCode();
    return output;
}

// The factory presets as the tool lists them ("bank/preset" without the bank), in its order.
inline juce::StringArray factoryPresetNames()
{
    int code = 0;
    juce::StringArray factory;
    for (const auto& line : juce::StringArray::fromLines (
             runTool ({ "presets", "--data", dataFolderLocation::factory().getFullPathName() }, code)))
        if (line.endsWith ("\tfactory"))
            factory.add (line.upToFirstOccurrenceOf ("\t", false, false).fromFirstOccurrenceOf ("/", false, false));
    return factory;
}

// Every channel of a WAV file, and its rate (an empty buffer when it cannot be read).
inline juce::AudioBuffer<float> readWavChannels (const juce::File& file, double* rate = nullptr)
{
    juce::AudioBuffer<float> audio;
    // JUCE's WAV reader does not take a null stream: a file the tool did not write is no file to read.
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return audio;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return audio;
    if (rate != nullptr)
        *rate = reader->sampleRate;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The first channel of a WAV file (empty when it cannot be read).
inline std::vector<float> readWav (const juce::File& file, double* rate = nullptr)
{
    const auto audio = readWavChannels (file, rate);
    if (audio.getNumChannels() == 0)
        return {};
    return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
}
} // namespace tubeforge::test
