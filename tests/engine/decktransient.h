#pragma once
// A deck's transient run in ngspice batch mode: the deck (as `module-deck` printed it, its last line ".end") given a
// control block that writes the nodes, linearised to the deck's time step, and their samples read back; and the
// deck of a whole module driven by a signal.
#include "tests/engine/clitool.h"
#include "tests/support/testsupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace tubeforge::test
{
// One series of samples per probe ("v(n_out)"), in the probes' order.
inline std::vector<std::vector<double>> transientsOfDeck (juce::StringArray lines, const juce::StringArray& probes,
                                                          const temporaryFolder& folder, juce::String& log)
{
    const auto data = folder.file ("out.txt");
    const auto list = probes.joinIntoString (" ");
    lines.insert (lines.size() - 1, ".control");
    lines.insert (lines.size() - 1, "run");
    lines.insert (lines.size() - 1, "linearize " + list);
    lines.insert (lines.size() - 1, "wrdata " + data.getFullPathName() + " " + list);
    lines.insert (lines.size() - 1, ".endc");
    const auto file = folder.file ("deck.cir");
    file.replaceWithText (lines.joinIntoString ("\n") + "\n");
    int code = 0;
    log = runProgram ({ "/usr/bin/ngspice", "-b", file.getFullPathName() }, code);
    std::vector<std::vector<double>> y ((size_t) probes.size());
    for (const auto& r : juce::StringArray::fromLines (data.loadFileAsString()))
    {
        auto t = juce::StringArray::fromTokens (r.trim(), " \t", "");
        t.removeEmptyStrings();
        // wrdata writes a time and a value per probe.
        if (t.size() >= 2 * probes.size())
            for (int p = 0; p < probes.size(); ++p)
                y[(size_t) p].push_back (t[2 * p + 1].getDoubleValue());
    }
    return y;
}

inline std::vector<double> transientOfDeck (juce::StringArray lines, const juce::String& probe,
                                            const temporaryFolder& folder, juce::String& log)
{
    return transientsOfDeck (std::move (lines), juce::StringArray (probe), folder, log)[0];
}

// The lines `tubeforge-cli module-deck MODULE --input` prints for the signal (48 kHz, as the deck's input takes
// it: the engine's input gain already applied), with the further arguments given ("--output NODE"), its last line
// ".end"; empty with a message on failure.
inline juce::StringArray moduleDeckOn (const juce::String& module, const std::vector<double>& signal,
                                       const temporaryFolder& folder, juce::String& error,
                                       const juce::StringArray& further = {})
{
    const auto wav = folder.file ("input.wav");
    {
        std::vector<float> samples (signal.begin(), signal.end());
        const float* channels[] = { samples.data() };
        juce::AudioBuffer<float> buffer (const_cast<float**> (channels), 1, (int) samples.size());
        std::unique_ptr<juce::OutputStream> stream (wav.createOutputStream().release());
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (stream == nullptr ? nullptr : format.createWriterFor (stream.get(), 48000.0, 1, 32, {}, 0));
        if (writer == nullptr)
            return error = "cannot write " + wav.getFullPathName(), juce::StringArray();
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    juce::ChildProcess tool;
    juce::StringArray command { cliBinary().getFullPathName(), "module-deck", module, "--input", wav.getFullPathName() };
    command.addArray (further);
    if (! tool.start (command, juce::ChildProcess::wantStdOut))
        return error = "tubeforge-cli did not start", juce::StringArray();
    auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trimEnd());
    tool.waitForProcessToFinish (120000);
    if (tool.getExitCode() != 0 || lines[lines.size() - 1] != ".end")
        return error = "module-deck failed:\n" + lines.joinIntoString ("\n").getLastCharacters (3000), juce::StringArray();
    return lines;
}
} // namespace tubeforge::test
