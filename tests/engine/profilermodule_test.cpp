// The factory's profiling amplifier in an engine: a recording of another amplifier is imported into its profiler,
// which analyses it against the module's own amplifier (the engine's rig over the module) while audio keeps running;
// once the result is installed the module plays its measured response, its gain controls have moved, the A/B
// clip is written, and the level change it reports is the one the module plays: by loudness, on the signal it learnt
// from, played as loud as it learnt it and softer, and on a guitar DI.

#include "engine/modulerig.h"
#include "storage/audiofileloading.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/loudness.h"
#include "tonematch/profiler/liveclipanalysis.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tonematch/profiler/tmx_profiler.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace tubeforge::test
{
namespace
{
// The profiler of a module, whatever its precision; null when there is none.
template <typename Action>
bool withProfiler (jcModule& module, Action&& action)
{
    for (auto* c : module.getCircuits())
    {
        if (auto* p = dynamic_cast<tonematch::tmx_profiler<float>*> (c))
            return action (*p), true;
        if (auto* p = dynamic_cast<tonematch::tmx_profiler<double>*> (c))
            return action (*p), true;
    }
    return false;
}
} // namespace

TEST (profilingAmplifier, matchesItselfToARecordingOfAnotherAmplifierWhileAudioRuns)
{
    const auto& data = amplifierDataFolder();
    temporaryFolder tmp;
    // The recording: the profiler's test signal, at the level the profiler plays it, through the Korvane 8808.
    auto signal = tonematch::loadTemplate (data.getChildFile ("profiles/tmx2_templates/test.opus"), rate, true);
    ASSERT_GT (signal.size(), (size_t) rate);
    for (auto& v : signal)
        v *= tonematch::profilerAnalysis::defaultTestLevel;
    const auto in = tmp.file ("signal.wav"), recording = tmp.file ("recording.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (in, signal, rate, 24).wasOk());
    int code = -1;
    const auto report = runTool ({ "render", "--data", data.getFullPathName(), "--module", "Korvane 8808",
                                   in.getFullPathName(), recording.getFullPathName() },
                                 code);
    ASSERT_EQ (code, 0) << report;

    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->prepareToPlay (rate, block);
    // The profiling module alone, without the rig the processor starts with.
    engine->clearAllModules();
    auto* module = engine->insertModule (nullptr, getModuleUuidByName ("Quill Profiler 30"), 0, 0, {}, {}, -1, false);
    ASSERT_NE (module, nullptr);
    engine->getParamThread().drainQueue();
    const double gainBefore = (double) module->getParameterValue ("GAIN_PRIMARY");
    const double masterBefore = (double) module->getParameterValue ("MASTER");
    EXPECT_EQ ((int) module->getParameterValue ("TMX_IS_ENABLED_AND_RUNNING"), 0);
    // The module comes with both its gain and its master taking part in the matching.
    withProfiler (*module, [&] (auto& p) {
        EXPECT_EQ ((int) p.getParameterValue ("iPrimaryGainEngaged"), 1);
        EXPECT_EQ ((int) p.getParameterValue ("iMasterEngaged"), 1);
    });

    // The module's level before (the signal played through it as it came).
    const auto playThrough = [&] (const std::vector<float>& input) {
        juce::AudioBuffer<float> b (2, block);
        juce::MidiBuffer m;
        std::vector<float> out;
        for (size_t at = 0; at + (size_t) block <= input.size(); at += (size_t) block)
        {
            for (int c = 0; c < 2; ++c)
                b.copyFrom (c, 0, input.data() + at, block);
            processor->processBlock (b, m);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
        }
        return out;
    };
    // What a player plays through it: the signal it learns from as loud as it learns it, 20 and 30 dB softer (quiet
    // playing), and a guitar DI at its own level; the loudness each comes out at before the profile.
    struct probe
    {
        const char* name;
        std::vector<float> input;
        double before = 0.0;
    };
    const auto scaled = [&signal] (float gain) {
        auto x = signal;
        for (auto& v : x)
            v *= gain;
        return x;
    };
    std::vector<probe> probes { { "the learnt signal", signal },
                                { "the learnt signal 20 dB softer", scaled (0.1f) },
                                { "the learnt signal 30 dB softer", scaled (0.0316f) },
                                { "a guitar DI", {} } };
    {
        const auto di = tmp.file ("di.wav");
        int diCode = -1;
        runTool ({ "di", di.getFullPathName() }, diCode);
        ASSERT_EQ (diCode, 0);
        std::vector<float> unusedRight;
        ASSERT_GT (loadAudioFile (di.getFullPathName(), probes.back().input, unusedRight, rate, true, 0, false, true, false), 0);
    }
    const size_t settledAt = (size_t) rate / 2;
    const auto loudness = [&] (const std::vector<float>& input) {
        const auto out = playThrough (input);
        return integratedLoudness ({ std::vector<float> (out.begin() + (std::ptrdiff_t) std::min (settledAt, out.size()), out.end()) });
    };
    for (auto& p : probes)
        p.before = loudness (p.input);
    const auto playSignal = [&] { return playThrough (signal); };
    const auto before = playSignal();
    engine->markPresetModified (false, "saved");
    bool started = false;
    ASSERT_TRUE (withProfiler (*module, [&] (auto& p) {
        p.parameterChanged ("iInitiateStaticTest", recording.getFullPathName());
        // A module's command starts its work on the message thread, after the module has handed it over.
        for (int i = 0; i < 200 && ! p.isAnalysing() && p.getLastMessage().isEmpty(); ++i)
            pumpMessages (10);
        EXPECT_EQ (p.getLastMessage(), "");
        started = p.isAnalysing();
    }));
    ASSERT_TRUE (started);

    // Audio keeps coming while the analysis runs; the panel's poll installs the result once it is there.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int blocks = 0;
    bool analysing = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (3);
    while (analysing && std::chrono::steady_clock::now() < deadline)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        ++blocks;
        pumpMessages (1);
        withProfiler (*module, [&] (auto& p) {
            p.parameterChanged ("tmxprofiler_poll", 1);
            analysing = p.isAnalysing();
        });
    }
    ASSERT_FALSE (analysing) << "the analysis did not finish";
    EXPECT_GT (blocks, 10);
    juce::String said;
    withProfiler (*module, [&] (auto& p) {
        said = p.getResultText();
        EXPECT_EQ (p.getLastMessage(), "");
        EXPECT_TRUE (p.getDemoClip().existsAsFile());
        p.getDemoClip().deleteFile();
    });
    engine->getParamThread().drainQueue();
    EXPECT_EQ ((int) module->getParameterValue ("TMX_IS_ENABLED_AND_RUNNING"), 1);
    // The learnt profile is a change of the preset: loading another one over it asks first.
    EXPECT_TRUE (engine->isPresetModified());
    // The gain controls the analysis moved on its copy are the module's now.
    const double gainAfter = (double) module->getParameterValue ("GAIN_PRIMARY");
    const double masterAfter = (double) module->getParameterValue ("MASTER");
    std::cout << "GAIN_PRIMARY " << gainBefore << " -> " << gainAfter << ", MASTER " << masterBefore << " -> "
              << masterAfter << "\n";
    EXPECT_GT (std::abs (gainAfter - gainBefore) + std::abs (masterAfter - masterBefore), 1e-3);

    // The signal that was recorded, played through the module before and after: what the profiler said of the
    // module's level is what it does (the player turns the output by as much to keep the level).
    std::vector<float> recorded, unused;
    ASSERT_GT (loadAudioFile (recording.getFullPathName(), recorded, unused, rate, true, 0, false, true, false), 0);
    const auto played = playSignal();
    const auto rmsDb = [] (const std::vector<float>& x, size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return 10.0 * std::log10 (std::max (sum / (double) std::max<size_t> (x.size() - from, 1), 1e-20));
    };
    const size_t settled = (size_t) rate / 2;
    const double recordingDb = rmsDb (recorded, settled), playedDb = rmsDb (played, settled);
    std::cout << "the recording " << recordingDb << " dB rms, the module before " << rmsDb (before, settled)
              << " dB rms, the matched module " << playedDb << " dB rms; said: " << said << "\n";
    (void) playedDb;
    double saidDb = 0.0;
    if (! said.contains ("It plays at the level the module had before."))
    {
        const auto figure = said.fromFirstOccurrenceOf ("It plays ", false, false);
        ASSERT_TRUE (figure.contains (" dB louder than the module did before") || figure.contains (" dB quieter than the module did before"))
            << said;
        saidDb = figure.getDoubleValue() * (figure.contains (" dB louder") ? 1.0 : -1.0);
    }
    // The profile keeps the module's level (its response needs far less than the gain it may take for that).
    EXPECT_TRUE (said.contains ("It plays at the level the module had before.")) << said;
    // What the player hears moves by what it said, within 1 LU, however loud the player plays.
    for (const auto& p : probes)
    {
        const double change = loudness (p.input) - p.before;
        std::cout << p.name << ": " << p.before << " LUFS before, " << change << " LU change\n";
        EXPECT_NEAR (change, saidDb, 1.0) << p.name << "; said: " << said;
    }
}
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// The module's output, left channel, for the input played through the processor on both channels.
std::vector<float> playedThrough (jAudioProcessor& processor, const std::vector<float>& input)
{
    juce::AudioBuffer<float> b (2, block);
    juce::MidiBuffer m;
    std::vector<float> out;
    for (size_t at = 0; at + (size_t) block <= input.size(); at += (size_t) block)
    {
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, 0, input.data() + at, block);
        processor.processBlock (b, m);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
    }
    return out;
}

// The loudness of a test-tone recording's distortion demo, cut where the markers of `marked` (the recording itself, or
// the test tones it plays) say.
double demoLoudness (const std::vector<float>& recording, const std::vector<float>& marked)
{
    const auto markers = tonematch::findMarkers (marked, rate);
    EXPECT_TRUE (markers.found);
    tonematch::clip silence, demo;
    tonematch::cutLiveSegments (recording, markers, rate, silence, demo);
    return integratedLoudness ({ demo });
}
} // namespace

// A recording of the test tones through the amplifier, made at a level of the player's recording chain.
struct recordedTones
{
    const char* name;
    float recordingGain;
};

class profilingAmplifierFromTestTones : public ::testing::TestWithParam<recordedTones>
{
};

TEST_P (profilingAmplifierFromTestTones, saysHowLoudItPlaysNextToTheAmplifierItAnalysed)
{
    const auto& data = amplifierDataFolder();
    temporaryFolder tmp;
    // The test tones as the player saves them, played through the Korvane 8808 and recorded at the case's level.
    const auto tones = tmp.file ("tones.wav"), rendered = tmp.file ("rendered.wav"), recording = tmp.file ("recorded tones.wav");
    ASSERT_TRUE (tonematch::saveTestToneFile (tones, tonematch::loadTestToneTemplates (true)).wasOk());
    int code = -1;
    const auto report = runTool ({ "render", "--data", data.getFullPathName(), "--module", "Korvane 8808",
                                   tones.getFullPathName(), rendered.getFullPathName() },
                                 code);
    ASSERT_EQ (code, 0) << report;
    {
        std::vector<float> samples, unusedRight;
        ASSERT_GT (loadAudioFile (rendered.getFullPathName(), samples, unusedRight, rate, true, 0, false, true, false), 0);
        for (auto& v : samples)
            v *= GetParam().recordingGain;
        ASSERT_TRUE (tonematch::writeMonoWav (recording, samples, rate, 24).wasOk());
    }

    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->prepareToPlay (rate, block);
    // The profiling module alone, without the rig the processor starts with.
    engine->clearAllModules();
    auto* module = engine->insertModule (nullptr, getModuleUuidByName ("Quill Profiler 30"), 0, 0, {}, {}, -1, false);
    ASSERT_NE (module, nullptr);
    engine->getParamThread().drainQueue();
    bool started = false;
    ASSERT_TRUE (withProfiler (*module, [&] (auto& p) {
        p.parameterChanged ("iConcludeLiveTest", recording.getFullPathName());
        for (int i = 0; i < 200 && ! p.isAnalysing() && p.getLastMessage().isEmpty(); ++i)
            pumpMessages (10);
        EXPECT_EQ (p.getLastMessage(), "");
        started = p.isAnalysing();
    }));
    ASSERT_TRUE (started);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    bool analysing = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (3);
    while (analysing && std::chrono::steady_clock::now() < deadline)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        pumpMessages (1);
        withProfiler (*module, [&] (auto& p) {
            p.parameterChanged ("tmxprofiler_poll", 1);
            analysing = p.isAnalysing();
        });
    }
    ASSERT_FALSE (analysing) << "the analysis did not finish";
    juce::String said;
    withProfiler (*module, [&] (auto& p) {
        said = p.getResultText();
        p.getDemoClip().deleteFile();
    });
    engine->getParamThread().drainQueue();
    ASSERT_EQ ((int) module->getParameterValue ("TMX_IS_ENABLED_AND_RUNNING"), 1);

    // What it said next to the amplifier.
    const juce::String sentence = "Next to your amplifier's recording it plays ";
    ASSERT_TRUE (said.contains (sentence)) << said;
    const auto figure = said.fromFirstOccurrenceOf (sentence, false, false);
    double saidDb = 0.0;
    if (! figure.startsWith ("at the same level."))
    {
        ASSERT_TRUE (figure.contains (" dB louder.") || figure.contains (" dB quieter.")) << said;
        saidDb = figure.getDoubleValue() * (figure.contains (" dB louder.") ? 1.0 : -1.0);
    }
    // The module playing the test tones as the profiler plays them into it, against the amplifier's recording.
    std::vector<float> tonesIn, recorded, unused;
    ASSERT_GT (loadAudioFile (tones.getFullPathName(), tonesIn, unused, rate, true, 0, false, true, false), 0);
    ASSERT_GT (loadAudioFile (recording.getFullPathName(), recorded, unused, rate, true, 0, false, true, false), 0);
    for (auto& v : tonesIn)
        v *= tonematch::profilerAnalysis::defaultTestLevel;
    // The engine's pickup gain at 1, so that the module hears the tones as the profiler plays them into it, and its
    // output trimmed, so that its limiter keeps out of what the module plays.
    constexpr double trimDb = -18.0;
    engine->paramToCore ("pickup_rms", 0.707, true, true);
    engine->paramToCore ("outputadjustdb", trimDb, true, true);
    engine->getParamThread().drainQueue();
    playedThrough (*processor, std::vector<float> ((size_t) rate / 2, 0.0f));
    const double modelled = demoLoudness (playedThrough (*processor, tonesIn), tonesIn) - trimDb;
    const double amplifier = demoLoudness (recorded, recorded);
    std::cout << "the amplifier's demo " << amplifier << " LUFS, the model's " << modelled << " LUFS; said: " << said
              << "\n";
    EXPECT_NEAR (modelled - amplifier, saidDb, 1.0) << said;
}

// As recorded, the model plays within a dB of the amplifier (the profile keeps the module's level, which is the
// amplifier's here); recorded 9 dB lower, the model plays that much louder than the recording, and says so.
INSTANTIATE_TEST_SUITE_P (recordingLevels, profilingAmplifierFromTestTones,
                          ::testing::Values (recordedTones { "asRecorded", 1.0f },
                                             recordedTones { "recordedNineDecibelsLower", 0.355f }),
                          [] (const ::testing::TestParamInfo<recordedTones>& info) { return std::string (info.param.name); });
} // namespace tubeforge::test
