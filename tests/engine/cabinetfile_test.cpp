// Cabinets from the command line: a cabinet name the data folder does not hold is reported and plays the factory
// cabinet (never the amplifier unfiltered), and the "IR Cabinet" plays a user's own impulse file from the data
// folder's impulse folder exactly as an offline convolution with that file, as loud as the Cabinet whatever level the
// file was recorded at, a stereo file as stereo, and a broken file keeps the response that played before.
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

    // The file is played at the loudness of every other (its level is the loudness tests' concern): the
    // convolution's gain is the one that fits best.
    std::vector<double> expected (x.size(), 0.0);
    double cross = 0.0, power = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        double s = 0.0;
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            s += (double) h[k] * given[n - k];
        expected[n] = s;
        cross += s * y[n];
        power += s * s;
    }
    ASSERT_GT (power, 0.0);
    for (auto& e : expected)
        e *= cross / power;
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

// The level of the Korvane 8808 at its defaults into the cabinet, in dB rms, over the example DI.
double cabinetLevel (const juce::File& data, const juce::StringArray& settings, const juce::String& cabinet)
{
    test::temporaryFolder tmp;
    const auto in = tmp.file ("di.wav"), out = tmp.file ("out.wav");
    writeMono (in, exampleDi());
    int code = -1;
    const auto report = renderReport (data, { "Korvane 8808", cabinet }, settings, in, out, code);
    EXPECT_EQ (code, 0) << report;
    return dB (rms (test::readWav (out)));
}

struct loudnessCase
{
    const char* name;
    double fileLevelDb; // the peak of the user's recording of the Cabinet, dBFS; NaN for the IR Cabinet's own file
};

std::ostream& operator<< (std::ostream& os, const loudnessCase& c) { return os << c.name; }

class irCabinetLoudness : public ::testing::TestWithParam<loudnessCase>
{
};

// A player who swaps the Cabinet for the IR Cabinet hears the same loudness: with its own file, and with a
// recording of the Cabinet itself (its response to an impulse) saved at any level.
TEST_P (irCabinetLoudness, isTheCabinetsWithinOneDecibel)
{
    test::temporaryFolder tmp;
    const auto data = tmp.path().getChildFile ("data");
    dataFolderLocation::factory().copyDirectoryTo (data);
    juce::StringArray settings;
    if (! std::isnan (GetParam().fileLevelDb))
    {
        std::vector<float> impulse ((size_t) (0.5 * rate), 0.0f);
        impulse[0] = 1.0f;
        const auto in = tmp.file ("impulse.wav"), out = tmp.file ("recorded.wav");
        writeMono (in, impulse);
        int code = -1;
        const auto report = renderReport (data, { "Cabinet" }, {}, in, out, code);
        ASSERT_EQ (code, 0) << report;
        auto recording = test::readWav (out);
        const double scale = std::pow (10.0, GetParam().fileLevelDb / 20.0) / peak (recording);
        for (auto& v : recording)
            v = (float) (v * scale);
        writeMono (data.getChildFile ("impulses/My Cabinets/the cabinet.wav"), recording);
        settings.add ("IR Cabinet:cFileName=impulses/My Cabinets/the cabinet.wav");
    }
    const double cabinet = cabinetLevel (data, {}, "Cabinet");
    const double file = cabinetLevel (data, settings, "IR Cabinet");
    std::cout << GetParam().name << ": Cabinet " << cabinet << " dB, IR Cabinet " << file << " dB\n";
    EXPECT_NEAR (file, cabinet, 1.0);
}

INSTANTIATE_TEST_SUITE_P (
    files, irCabinetLoudness,
    ::testing::Values (loudnessCase { "itsOwnFile", std::nan ("") }, loudnessCase { "theCabinetRecordedAtFullScale", 0.0 },
                       loudnessCase { "theCabinetRecordedQuietly", -30.0 }),
    [] (const ::testing::TestParamInfo<loudnessCase>& info) { return std::string (info.param.name); });

// A stereo file plays each channel through its own response: here the right one is the left delayed by 5 ms.
TEST (irCabinet, playsAStereoFileAsStereo)
{
    test::temporaryFolder tmp;
    const auto data = tmp.path().getChildFile ("data");
    dataFolderLocation::factory().copyDirectoryTo (data);
    const auto h = userResponse();
    constexpr size_t delay = 240;
    {
        const auto file = data.getChildFile ("impulses/My Cabinets/wide.wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::AudioBuffer<float> both (2, (int) (h.size() + delay));
        both.clear();
        both.copyFrom (0, 0, h.data(), (int) h.size());
        both.copyFrom (1, (int) delay, h.data(), (int) h.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (both, 0, both.getNumSamples()));
    }
    std::vector<float> x ((size_t) (0.5 * rate), 0.0f);
    juce::Random random (5);
    for (size_t i = 0; i < (size_t) (0.3 * rate); ++i)
        x[i] = (float) (0.1 * (random.nextDouble() * 2.0 - 1.0));
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    {
        juce::AudioBuffer<float> both (2, (int) x.size());
        both.copyFrom (0, 0, x.data(), (int) x.size());
        both.copyFrom (1, 0, x.data(), (int) x.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (both, 0, both.getNumSamples()));
    }
    int code = -1;
    const auto report = renderReport (data, { "IR Cabinet" }, { "IR Cabinet:cFileName=impulses/My Cabinets/wide.wav" },
                                      in, out, code);
    ASSERT_EQ (code, 0) << report;
    const auto y = readStereo (out);
    ASSERT_EQ (y[1].size(), x.size());
    double error = 0.0, level = 0.0, apartLevel = 0.0;
    for (size_t n = delay; n < x.size(); ++n)
    {
        error += std::pow ((double) y[1][n] - y[0][n - delay], 2.0);
        apartLevel += std::pow ((double) y[1][n] - y[0][n], 2.0);
        level += (double) y[0][n - delay] * y[0][n - delay];
    }
    ASSERT_GT (level, 0.0);
    EXPECT_LT (10.0 * std::log10 (std::max (error, 1e-300) / level), -60.0) << "the right channel is not its own response";
    EXPECT_GT (10.0 * std::log10 (apartLevel / level), -3.0) << "both channels play the same";
}

// A file that turns out broken when a player picks it (here: a WAV header over noise) is said, naming the file, and
// the response that played before plays on: the player never hears the amplifier without a cabinet.
TEST (irCabinet, aBrokenFileIsSaidAndTheLastGoodResponsePlaysOn)
{
    test::temporaryFolder tmp;
    const auto data = tmp.path().getChildFile ("data");
    dataFolderLocation::factory().copyDirectoryTo (data);
    writeMono (data.getChildFile ("impulses/My Cabinets/good.wav"), userResponse());
    const auto broken = data.getChildFile ("impulses/My Cabinets/broken.wav");
    {
        juce::MemoryBlock bytes;
        data.getChildFile ("impulses/My Cabinets/good.wav").loadFileAsData (bytes);
        bytes.setSize (60);
        for (int i = 0; i < 4000; ++i)
            bytes.append ("\xff\x13", 2);
        static_cast<char*> (bytes.getData())[20] = 77; // a format tag no reader knows
        ASSERT_TRUE (broken.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    test::useDataFolder (data);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    const auto play = [] (const juce::StringArray& files) {
        std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
        processor->prepareToPlay (rate, 256);
        auto* engine = processor->getEngine();
        auto* cabinet = engine->insertModule (nullptr, getModuleUuidByName ("IR Cabinet"), 0, 1, {}, {}, -1, false);
        EXPECT_NE (cabinet, nullptr);
        if (cabinet == nullptr)
            return std::vector<float>();
        for (const auto& f : files)
        {
            cabinet->paramToCoreInternal ("cFileName", f, false);
            engine->getParamThread().drainQueue();
        }
        cabinet->clearSignalState();
        std::vector<float> y;
        stereobuffer buffer;
        buffer.grow (256);
        juce::Random random (5);
        for (int b = 0; b < 60; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.left.data[i] = buffer.right.data[i] = (float) (0.1 * (random.nextDouble() * 2.0 - 1.0));
            cabinet->process (&buffer, nullptr, nullptr, nullptr, nullptr, 256, 1, true);
            y.insert (y.end(), buffer.left.data, buffer.left.data + 256);
        }
        return y;
    };
    const auto good = play ({ "impulses/My Cabinets/good.wav" });
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
    const auto after = play ({ "impulses/My Cabinets/good.wav", "impulses/My Cabinets/broken.wav" });
    ASSERT_EQ (good.size(), after.size());
    std::vector<float> difference (good.size());
    for (size_t i = 0; i < good.size(); ++i)
        difference[i] = after[i] - good[i];
    EXPECT_GT (rms (good), 1e-3);
    EXPECT_LT (rms (difference), 1e-6 * rms (good)) << "the good response does not play on";
    EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains ("broken.wav")) << notes.texts().joinIntoString ("\n");
}
} // namespace
} // namespace tubeforge
