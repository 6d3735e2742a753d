// A module whose input has gone quiet stops running its circuits, but never while its own lines still hold sound: a
// soft note's echo at every delay time, and a reverb's tail, arrive as loud as when the module runs throughout.
#include "engine/buffers.h"
#include "engine/module.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"
#include "tests/support/testsupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <ostream>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double pi = 3.14159265358979323846;

// One factory module in an engine of its own, played block by block straight through the module, with its silence
// skip in use (as the engine plays it) or not.
struct soloModule
{
    soloModule (const char* name, const std::vector<std::pair<const char*, juce::var>>& settings,
                const juce::File& data = dataFolderLocation::factory())
    {
        test::useDataFolder (data);
        processor.reset (createPluginFilter());
        processor->prepareToPlay (rate, block);
        auto* engine = processor->getEngine();
        module = engine->insertModule (nullptr, getModuleUuidByName (name), 0, 0, {}, {}, -1, false);
        if (module == nullptr)
            return;
        for (const auto& [parameter, value] : settings)
            module->paramToCoreInternal (parameter, value, false);
        engine->getParamThread().drainQueue();
        // As a rig loads with its settings: the delay starts at its set time rather than gliding to it.
        module->clearSignalState();
    }

    std::vector<float> play (const std::vector<float>& x, bool skip)
    {
        std::vector<float> y (x.size(), 0.0f);
        stereobuffer buffer;
        buffer.grow (block);
        for (size_t at = 0; at + block <= x.size(); at += block)
        {
            std::copy (x.begin() + (long) at, x.begin() + (long) at + block, buffer.left.data);
            std::copy (x.begin() + (long) at, x.begin() + (long) at + block, buffer.right.data);
            module->process (&buffer, nullptr, nullptr, nullptr, nullptr, block, 2, ! skip);
            std::copy (buffer.left.data, buffer.left.data + block, y.begin() + (long) at);
        }
        return y;
    }

    std::unique_ptr<jAudioProcessor> processor;
    jcModule* module = nullptr;
};

// A 20 ms note of 440 Hz at -40 dBFS, then silence.
std::vector<float> softNote (double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate), 0.0f);
    for (size_t i = 0; i < (size_t) (0.02 * rate); ++i)
        x[i] = (float) (0.01 * std::sin (2.0 * pi * 440.0 * (double) i / rate));
    return x;
}

double rmsOf (const std::vector<float>& y, double from, double to)
{
    const auto a = (size_t) (from * rate), b = std::min (y.size(), (size_t) (to * rate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += (double) y[i] * y[i];
    return b > a ? std::sqrt (sum / (double) (b - a)) : 0.0;
}

double dB (double x) { return 20.0 * std::log10 (std::max (x, 1e-15)); }

struct tailCase
{
    const char* module;
    const char* parameter;
    double value;
    double from, to;  // the stretch of the tail, seconds after the note's start
};

std::ostream& operator<< (std::ostream& s, const tailCase& c) { return s << c.module << " " << c.parameter << " " << c.value; }

class quietTail : public ::testing::TestWithParam<tailCase>
{
};

TEST_P (quietTail, arrivesAsLoudAsWithTheModuleRunningThroughout)
{
    const auto& c = GetParam();
    const auto note = softNote (c.to + 0.1);
    soloModule skipping (c.module, { { c.parameter, c.value } });
    soloModule running (c.module, { { c.parameter, c.value } });
    ASSERT_NE (skipping.module, nullptr);
    ASSERT_NE (running.module, nullptr);
    const auto heard = skipping.play (note, true);
    const auto reference = running.play (note, false);
    const double expected = rmsOf (reference, c.from, c.to), got = rmsOf (heard, c.from, c.to);
    std::cout << c << ": tail " << dB (got) << " dBFS, running throughout " << dB (expected) << " dBFS\n";
    ASSERT_GT (dB (expected), -100.0) << "the tail is there to be heard";
    EXPECT_NEAR (dB (got), dB (expected), 0.1);
}

std::vector<tailCase> tailCases()
{
    std::vector<tailCase> cases;
    // The first echo's window, for delay times across the control's range.
    for (double ms : { 20.0, 100.0, 380.0, 800.0, 1200.0, 1540.0, 1550.0, 1800.0, 2000.0 })
        cases.push_back ({ "Echo Delay", "fTime", ms, ms * 0.001 - 0.005, ms * 0.001 + 0.03 });
    // The repeats after the first.
    cases.push_back ({ "Echo Delay", "fTime", 900.0, 1.79, 1.83 });
    for (double ms : { 100.0, 400.0, 1000.0, 2000.0 })
        cases.push_back ({ "Ambience Reverb", "fSize", ms, 0.05, 0.05 + 2.0 * ms * 0.001 + 0.5 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (softNote, quietTail, ::testing::ValuesIn (tailCases()),
                          [] (const ::testing::TestParamInfo<tailCase>& info) {
                              return juce::String (info.param.module).removeCharacters (" ").toStdString() + "_"
                                     + info.param.parameter + "_" + std::to_string ((int) info.param.value);
                          });

// A user's response of a far wall in the IR Cabinet (its first reflection 1.7 s late, then a long decay) plays a soft
// note's reflection however late it comes.
TEST (quietTail, longResponseRingsOut)
{
    test::temporaryFolder tmp;
    const auto data = tmp.path().getChildFile ("data");
    dataFolderLocation::factory().copyDirectoryTo (data);
    const auto file = data.getChildFile ("impulses/Rooms/long room.wav");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    {
        std::vector<float> h ((size_t) (3.0 * rate));
        juce::Random random (11);
        h[0] = 0.5f;
        for (size_t i = (size_t) (1.7 * rate); i < h.size(); ++i)
            h[i] = (float) (0.3 * std::exp (-((double) i / rate - 1.7) / 0.5) * (random.nextDouble() * 2.0 - 1.0));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        const float* channels[] = { h.data() };
        writer->writeFromFloatArrays (channels, 1, (int) h.size());
    }
    const std::vector<std::pair<const char*, juce::var>> settings { { "cFileName", "impulses/Rooms/long room.wav" } };
    soloModule skipping ("IR Cabinet", settings, data), running ("IR Cabinet", settings, data);
    ASSERT_NE (skipping.module, nullptr);
    const auto note = softNote (3.0);
    const auto heard = skipping.play (note, true), reference = running.play (note, false);
    const double expected = rmsOf (reference, 1.7, 2.5), got = rmsOf (heard, 1.7, 2.5);
    std::cout << "long room: tail " << dB (got) << " dBFS, running throughout " << dB (expected) << " dBFS\n";
    ASSERT_GT (dB (expected), -100.0);
    EXPECT_NEAR (dB (got), dB (expected), 0.1);
    test::useDataFolder (dataFolderLocation::factory());
}

// A module with nothing held still falls asleep: its output is silence, however long the silence lasts.
TEST (quietTail, idleModuleSleepsAfterItsTail)
{
    soloModule delay ("Echo Delay", { { "fTime", 100.0 } });
    ASSERT_NE (delay.module, nullptr);
    const auto y = delay.play (softNote (6.0), true);
    // The repeats decay by the feedback each time; long after, the module plays exact silence.
    EXPECT_EQ (rmsOf (y, 5.0, 6.0), 0.0);
}
} // namespace
} // namespace tubeforge
