#pragma once
// Running the built tubeforge-cli from an engine test, and reading the WAV files it writes.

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

// The first channel of a WAV file (empty when it cannot be read).
inline std::vector<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}
} // namespace tubeforge::test
