// Cabinets from the command line: a cabinet name the data folder does not hold is reported and plays the factory
// cabinet (never the amplifier unfiltered), and the "IR Cabinet" plays a user's own impulse file from the data
// folder's impulse folder exactly as an offline convolution with that file.
#include "engine/buffers.h"
#include "engine/module.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"
#include "storage/options.h"
#include "tests/engine/moduleplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test::play;

juce::String renderReport (const juce::File& data, const juce::StringArray& rig, const juce::StringArray& settings,
                           const juce::File& in, const juce::File& out, int& code)
{
    juce::StringArray args { "render", "--data", data.getFullPathName() };
    for (const auto& m : rig)
        args.addArray ({ "--module", m });
    for (const auto& s : settings)
        args.addArray ({ "--set", s });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    return test::runTool (args, code);
}

void writeMono (const juce::File& file, const std::vector<float>& x)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    const float* channels[] = { x.data() };
    writer->writeFromFloatArrays (channels, 1, (int) x.size());
}

// The command line renders nothing for a rig that does not play as stored, and says why.
TEST (cabinetName, unknownIsReported)
{
    test::temporaryFolder tmp;
    const auto in = tmp.file ("di.wav");
    writeMono (in, exampleDi());
    for (const juce::String name : { "My Own 4x12", "8808 2x12 Comb" })
    {
        int code = -1;
        const auto report = renderReport (dataFolderLocation::factory(), { "Korvane 8808", "Cabinet" },
                                          { "Cabinet:cab_name=" + name }, in, tmp.file ("unknown.wav"), code);
        EXPECT_NE (code, 0) << report;
        EXPECT_TRUE (report.contains ("cabinet " + name + " not found")) << report;
    }
}

// In the engine (the plug-in, the program), the rig plays on with the factory cabinet in its place.
TEST (cabinetName, unknownPlaysTheFactoryCabinet)
{
    test::useDataFolder (dataFolderLocation::factory());
    recordingNotifier notes;
    scopedNotifier installed (notes);
    const auto play = [] (const juce::String& name) {
        std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
        processor->prepareToPlay (rate, 256);
        auto* engine = processor->getEngine();
        auto* cabinet = engine->insertModule (nullptr, getModuleUuidByName ("Cabinet"), 0, 1, {}, {}, -1, false);
        EXPECT_NE (cabinet, nullptr);
        if (cabinet == nullptr)
            return std::vector<float>();
        if (name.isNotEmpty())
            cabinet->paramToCoreInternal ("cab_name", name, false);
        engine->getParamThread().drainQueue();
        cabinet->clearSignalState();
        std::vector<float> y;
        stereobuffer buffer;
        buffer.grow (256);
        juce::Random random (5);
        for (int b = 0; b < 100; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.left.data[i] = buffer.right.data[i] = (float) (0.1 * (random.nextDouble() * 2.0 - 1.0));
            cabinet->process (&buffer, nullptr, nullptr, nullptr, nullptr, 256, 1, true);
            y.insert (y.end(), buffer.left.data, buffer.left.data + 256);
        }
        return y;
    };
    const auto factory = play ({}), unknown = play ("My Own 4x12");
    ASSERT_EQ (factory.size(), unknown.size());
    std::vector<float> difference (factory.size());
    for (size_t i = 0; i < factory.size(); ++i)
        difference[i] = unknown[i] - factory[i];
    std::cout << "unknown cabinet: " << dB (rms (unknown)) << " dBFS, factory " << dB (rms (factory)) << " dBFS\n";
    EXPECT_GT (rms (factory), 1e-3);
    EXPECT_LT (rms (difference), 1e-6 * rms (factory)) << "the factory cabinet plays in its place";
    EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains ("cabinet My Own 4x12 not found")) << notes.texts().joinIntoString ("\n");
}

// A decaying, coloured response of 100 ms, the user's own file in the data folder's impulse folder.
std::vector<float> userResponse()
{
    std::vector<float> h ((size_t) (0.1 * rate));
    juce::Random random (7);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = (float) (0.5 * std::exp (-(double) i / 600.0) * (random.nextDouble() * 2.0 - 1.0));
    h[0] = 0.8f;
    return h;
}

TEST (irCabinet, playsAUsersFileAsAnOfflineConvolution)
{
    test::temporaryFolder tmp;
    const auto data = tmp.path().getChildFile ("data");
    dataFolderLocation::factory().copyDirectoryTo (data);
    const auto h = userResponse();
    writeMono (data.getChildFile ("impulses/My Cabinets/my own 1x12.wav"), h);

    // A burst of noise, then the tail.
    std::vector<float> x ((size_t) (0.5 * rate), 0.0f);
    juce::Random random (3);
    for (size_t i = 0; i < (size_t) (0.3 * rate); ++i)
        x[i] = (float) (0.1 * (random.nextDouble() * 2.0 - 1.0));
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    writeMono (in, x);
    int code = -1;
    const auto report = renderReport (data, { "IR Cabinet" }, { "IR Cabinet:cFileName=impulses/My Cabinets/my own 1x12.wav" },
                                      in, out, code);
    ASSERT_EQ (code, 0) << report;
    EXPECT_FALSE (report.contains ("not found")) << report;
    const auto y = test::readWav (out);
    ASSERT_EQ (y.size(), x.size());
    // What the module is given: the same rig with the module switched off (the engine's input and output stages).
    const auto off = tmp.file ("off.wav");
    renderReport (data, { "IR Cabinet" }, { "IR Cabinet:MODULE_ENABLE=0" }, in, off, code);
    ASSERT_EQ (code, 0);
    const auto given = test::readWav (off);
    ASSERT_EQ (given.size(), x.size());

    // The engine's rate normalisation of responses ("bIRnormalization") scales every response by 44.1 kHz / rate.
    const double gain = getIRnormalization() ? 44100.0 / rate : 1.0;
    std::vector<double> expected (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double s = 0.0;
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            s += (double) h[k] * given[n - k];
        expected[n] = gain * s;
    }
    double error = 0.0, level = 0.0, worst = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double e = (double) y[n] - expected[n];
        error += e * e;
        level += expected[n] * expected[n];
        worst = std::max (worst, std::abs (e));
    }
    const double apart = 10.0 * std::log10 (std::max (error, 1e-300) / level);
    std::cout << "IR Cabinet against the offline convolution: error " << apart << " dB, worst sample " << worst << "\n";
    EXPECT_LT (apart, -100.0) << "equal to float rounding";
    EXPECT_LT (worst, 1e-5);
}
} // namespace
} // namespace tubeforge
