#pragma once
// Fixtures of the convolution circuit tests: a data folder of their own, WAV writing, a recording module double,
// a runner over the three circuits and a direct reference convolution.

#include "tools/cli/offlinerunner.h"
#include "circuits/effects/convolution/convolution_circuits.h"
#include "circuits/irloader/standardimpulseloader.h"
#include "platform/datafolder.h"
#include "tests/support/registrysupport.h"
#include "tests/support/testsupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>
#include <vector>

namespace tubeforge::test
{
// The convolution circuits of these tests read through the program's loader, as in the program.
inline const bool impulseLoaderInstalled = (installStandardImpulseLoader(), true);

// The process-wide data folder points at a fresh temporary folder for the scope.
class scopedDataFolder
{
public:
    scopedDataFolder() { dataFolderLocation::setOverride (folder.path()); }
    ~scopedDataFolder() { dataFolderLocation::setOverride ({}); }
    juce::File file (const juce::String& relative) const { return folder.path().getChildFile (relative); }
    const juce::File& path() const { return folder.path(); }

private:
    temporaryFolder folder;
};

// Writes a 32-bit float WAV file of one channel (right empty) or two.
inline void writeWav (const juce::File& file, const std::vector<float>& left, double rate,
                      const std::vector<float>& right = {})
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    const int channels = right.empty() ? 1 : 2;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, 32, {}, 0));
    stream.release();
    const float* data[] = { left.data(), right.empty() ? nullptr : right.data() };
    writer->writeFromFloatArrays (data, channels, (int) left.size());
}

// A decaying noise burst of length samples (reproducible).
inline std::vector<float> decayingNoise (int length, unsigned seed = 7, double decaySamples = 400.0)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = u (rng) * (float) std::exp (-i / decaySamples);
    return v;
}

// Direct linear convolution in double.
inline std::vector<double> directConvolution (const std::vector<double>& x, const std::vector<double>& h, size_t length)
{
    std::vector<double> y (length, 0.0);
    for (size_t n = 0; n < length; ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            if (n - k < x.size())
                y[n] += h[k] * x[n - k];
    return y;
}

// The registry of the three convolution circuits.
inline const circuitRegistry& convolutionRegistry()
{
    return test::registryOf<&registerConvolutionCircuits>();
}

// A module that records what its circuits tell it.
class recordingModule : public II_module
{
public:
    void reinitialise (int, bool, bool, bool) override {}
    void refreshGUI() override {}
    juce::CriticalSection* getEngineLock() override { return &chainLock; }
    II_engine* getEngine() override { return nullptr; }
    juce::String getName() override { return "test"; }
    void showMessage (const juce::String&) override {}
    void setMeta (const juce::String& name, const juce::var& value) override
    {
        const juce::ScopedLock sl (chainLock);
        metaNames.add (name);
        metaValues.add (value.toString());
    }
    void subscribeMeta (const juce::String&) override {}
    void requestMeta() override {}
    void sendMetaToCircuits (const juce::String&, const juce::var&) override {}
    void refreshCircuitStepFunctions (II_circuit*) override { ++refreshes; }
    bool paramToCoreInternal (const juce::String&, const juce::var&, bool) override { return false; }
    float getSampleRate() override { return 48000.0f; }
    int getChannelsInUse() override { return 2; }
    void setChannelsInUse (int) override {}
    void toggleTrueBypass() override {}

    juce::CriticalSection chainLock;
    juce::StringArray metaNames, metaValues;
    int refreshes = 0;
};

// Runs a circuit offline on a mono signal (both channels) and returns output 0's left and right.
struct runResult
{
    std::vector<float> left, right;
};
inline runResult runOffline (offlineRunner& runner, const std::vector<float>& input, bool prepare = true,
                             const std::vector<float>& inputRight = {})
{
    if (prepare)
        runner.prepare();
    std::vector<std::vector<float>> l, r;
    runner.process (input.data(), inputRight.empty() ? input.data() : inputRight.data(), (int) input.size(), l, r);
    return { l[0], r[0] };
}

inline std::vector<float> impulse (int length)
{
    std::vector<float> v ((size_t) length, 0.0f);
    v[0] = 1.0f;
    return v;
}
} // namespace tubeforge::test
