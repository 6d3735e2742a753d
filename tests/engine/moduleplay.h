#pragma once
// Playing factory modules from the command line (`tubeforge-cli render --module NAME`) with test signals: sines,
// the example DI, levels in dB, and both channels of a rendered file.
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "tests/engine/clitool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tubeforge::test::play
{
inline constexpr double rate = 48000.0;
inline constexpr double pi = 3.14159265358979323846;

inline double dB (double x) { return 20.0 * std::log10 (std::max (x, 1e-12)); }

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

inline double peak (const std::vector<float>& x, size_t from = 0)
{
    double p = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

inline std::vector<float> sine (double hz, double amplitude, double seconds, double silenceAfter = 0.0)
{
    std::vector<float> x ((size_t) ((seconds + silenceAfter) * rate), 0.0f);
    for (size_t i = 0; i < (size_t) (seconds * rate); ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * pi * hz * (double) i / rate));
    return x;
}

// Both channels of a WAV file.
inline std::array<std::vector<float>, 2> readStereo (const juce::File& file)
{
    const auto audio = readWavChannels (file);
    if (audio.getNumChannels() == 0)
        return {};
    std::array<std::vector<float>, 2> channels;
    for (int c = 0; c < 2; ++c)
    {
        // A mono file stands for both channels, as JUCE's reader gives it.
        const auto* samples = audio.getReadPointer (std::min (c, audio.getNumChannels() - 1));
        channels[(size_t) c].assign (samples, samples + audio.getNumSamples());
    }
    return channels;
}

// Renders the signal (on every channel of the input file) through the rig (module names in chain order; the
// settings, "PARAM=VALUE" each, go to its first module) into a WAV of the given channels.
inline juce::File renderThrough (const temporaryFolder& tmp, const juce::StringArray& rig, const std::vector<float>& signal,
                                 const juce::StringArray& settings = {}, int channels = 1)
{
    static int serial = 0;
    const auto in = tmp.file ("in" + juce::String (++serial) + ".wav"), out = tmp.file ("out" + juce::String (serial) + ".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), rate,
                                                                              (unsigned) channels, 32, {}, 0));
        juce::AudioBuffer<float> buffer (channels, (int) signal.size());
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, signal.data(), (int) signal.size());
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    juce::StringArray args { "render", "--data", dataFolderLocation::factory().getFullPathName() };
    for (const auto& m : rig)
        args.addArray ({ "--module", m });
    for (const auto& s : settings)
        args.addArray ({ "--set", rig[0] + ":" + s });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    int code = -1;
    const auto report = runTool (args, code);
    EXPECT_EQ (0, code) << report;
    return out;
}

inline juce::File renderThrough (const temporaryFolder& tmp, const char* module, const std::vector<float>& signal,
                                 const juce::StringArray& settings = {}, int channels = 1)
{
    return renderThrough (tmp, juce::StringArray (module), signal, settings, channels);
}

inline std::vector<float> render (const juce::StringArray& rig, const std::vector<float>& signal,
                                  const juce::StringArray& settings = {})
{
    temporaryFolder tmp;
    return readWav (renderThrough (tmp, rig, signal, settings));
}

inline std::vector<float> render (const char* module, const std::vector<float>& signal, const juce::StringArray& settings = {})
{
    return render (juce::StringArray (module), signal, settings);
}

// Renders the signal through the rig of a state stream (a preset's "preset.dat"), with the settings
// ("MODULE:PARAM=VALUE" each) applied to it.
inline std::vector<float> renderState (const juce::MemoryBlock& state, const std::vector<float>& signal,
                                       const juce::StringArray& settings = {})
{
    temporaryFolder tmp;
    const auto stateFile = tmp.file ("preset.dat"), in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    EXPECT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), rate, 1, 32, {}, 0));
        const float* channels[] = { signal.data() };
        writer->writeFromFloatArrays (channels, 1, (int) signal.size());
    }
    juce::StringArray args { "render", "--data", dataFolderLocation::factory().getFullPathName(), "--state",
                             stateFile.getFullPathName() };
    for (const auto& s : settings)
        args.addArray ({ "--set", s });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    int code = -1;
    const auto report = runTool (args, code);
    EXPECT_EQ (0, code) << report;
    return readWav (out);
}

// The level of one frequency in a stretch (a single-bin DFT over whole periods).
inline double toneLevel (const std::vector<float>& y, size_t from, size_t to, double hz)
{
    const size_t period = (size_t) std::llround (rate / hz);
    if (period > 0 && rate / hz == (double) period)
        to = from + (to - from) / period * period;
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * pi * hz * (double) i / rate;
        re += (double) y[i] * std::cos (phase);
        im += (double) y[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) std::max<size_t> (to - from, 1);
}

// The example DI, as `tubeforge-cli di` writes it.
inline const std::vector<float>& exampleDi()
{
    static const std::vector<float> di = [] {
        temporaryFolder tmp;
        int code = -1;
        runTool ({ "di", tmp.file ("di.wav").getFullPathName() }, code);
        EXPECT_EQ (0, code);
        return readWav (tmp.file ("di.wav"));
    }();
    return di;
}

// A preset of the factory banks (described in content/presets, packed into the data folder's "presets_packed").
struct presetCase
{
    std::string bank;  // the bank's file name without ".sa"
    std::string id;
};

inline std::ostream& operator<< (std::ostream& s, const presetCase& c) { return s << c.bank << "/" << c.id; }

inline std::vector<presetCase> everyFactoryPreset()
{
    std::vector<presetCase> cases;
    auto files = sourceTree().getChildFile ("content/presets").findChildFiles (juce::File::findFiles, false, "*.xml");
    files.sort();
    for (const auto& file : files)
        if (auto xml = juce::parseXML (file))
            for (auto* preset : xml->getChildWithTagNameIterator ("preset"))
                cases.push_back ({ file.getFileNameWithoutExtension().toStdString(), preset->getStringAttribute ("id").toStdString() });
    return cases;
}

// The state stream of a factory preset, read from its packed bank (empty when it is missing).
inline juce::MemoryBlock presetState (const presetCase& c)
{
    juce::MemoryBlock state;
    const auto bankFile = dataFolderLocation::factory().getChildFile ("presets_packed").getChildFile (c.bank + ".sa");
    if (auto bank = openSimpleArchive (bankFile.getFullPathName()))
        bank->readMemoryBlock (juce::String (c.id) + "/preset.dat", state);
    return state;
}

} // namespace tubeforge::test::play
