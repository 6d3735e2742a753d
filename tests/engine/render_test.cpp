// `tubeforge-cli render` end to end: the test gain module scales the input, and the state it saved renders the same
// output again. Skipped when the tool has not been built.

#include "tests/engine/enginefixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tubeforge::test
{
namespace
{
juce::String runTool (const juce::StringArray& args, int& exitCode)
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

std::vector<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

TEST (renderTool, gainModuleScalesTheInputAndItsSavedStateRendersTheSame)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto data = testDataFolder().getFullPathName();
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav"), again = tmp.file ("again.wav"),
               state = tmp.file ("preset.dat");
    int code = 0;
    runTool ({ "di", "--seconds", "0.5", in.getFullPathName() }, code);
    ASSERT_EQ (code, 0);
    const auto report = runTool ({ "render", "--data", data, "--module", "Test Gain", "--set", "Test Gain:fGain=1.2",
                                   "--set", "global:pickup_rms=0.707", "--save-state", state.getFullPathName(),
                                   in.getFullPathName(), out.getFullPathName() },
                                 code);
    ASSERT_EQ (code, 0) << report;
    EXPECT_TRUE (report.contains ("real-time factor")) << report;
    const auto input = readWav (in), output = readWav (out);
    ASSERT_EQ (input.size(), output.size());
    ASSERT_FALSE (input.empty());
    for (size_t i = 0; i < input.size(); i += 97)
        EXPECT_NEAR (output[i], input[i] * 0.6f, 1e-6f) << "sample " << i; // fGain 1.2, transformation x * 0.5

    runTool ({ "render", "--data", data, "--state", state.getFullPathName(), in.getFullPathName(),
               again.getFullPathName() },
             code);
    ASSERT_EQ (code, 0);
    EXPECT_EQ (readWav (again), output);

    runTool ({ "render", "--data", data, "--module", "No Such Module", in.getFullPathName(), again.getFullPathName() },
             code);
    EXPECT_EQ (code, 1);
    runTool ({ "render", "--state", state.getFullPathName(), "--module", "Test Gain", in.getFullPathName(),
               again.getFullPathName() },
             code);
    EXPECT_EQ (code, 2) << "a state and modules exclude each other";
}
} // namespace
} // namespace tubeforge::test
