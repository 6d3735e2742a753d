// The amplifier profiler's prerecorded route end to end: the test-tone file rendered through one factory amplifier
// is imported as the recording of a real amplifier, and the analysis matches the other factory amplifier to it (its
// gain and its response move toward the recording, and the A/B clip is written); damaged recordings are refused.

#include "circuits/digital/fft.h"
#include "framework/circuit.h"
#include "platform/datafolder.h"
#include "tests/support/registrysupport.h"
#include "tests/support/testsupport.h"
#include "tests/support/wavfixtures.h"
#include "tonematch/profiler/liveclipanalysis.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tonematch/profiler/tmx_profiler.h"
#include "tonematch/profiler/tmxprofilercircuits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tubeforge::tonematch
{
namespace
{
constexpr double rate = 48000.0;

juce::File dataFolder() { return test::cliBinary().getParentDirectory().getSiblingFile ("data"); }

// Runs the command-line tool; its output on failure.
juce::String runCli (const juce::StringArray& arguments)
{
    juce::StringArray command;
    command.add (test::cliBinary().getFullPathName());
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command))
        return "cannot start " + command.joinIntoString (" ");
    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? juce::String() : output;
}

// A factory amplifier rendered by the command-line tool, its controls passed as settings.
struct cliRig : modelledRig
{
    cliRig (const juce::File& folder, const juce::String& moduleName) : work (folder), module (moduleName) {}

    bool render (const clip& input, clip& output) override
    {
        const auto in = work.getChildFile ("rig_in.wav"), out = work.getChildFile ("rig_out.wav");
        if (writeMonoWav (in, input, rate, 24).failed())
            return false;
        juce::StringArray args { "render", "--data", dataFolder().getFullPathName(), "--module", module };
        for (const auto& [name, value] : changed)
            args.addArray ({ "--set", module + ":" + name + "=" + juce::String (value, 6) });
        args.addArray ({ in.getFullPathName(), out.getFullPathName() });
        lastError = runCli (args);
        if (lastError.isNotEmpty())
            return false;
        output = loadTemplate (out, rate, true);
        ++renders;
        return ! output.empty();
    }
    double getControl (const juce::String& name) override
    {
        const auto it = changed.find (name);
        return it != changed.end() ? it->second : name == "fGain" ? 0.5 : 0.5;
    }
    void setControl (const juce::String& name, double value) override
    {
        if (std::abs (value - getControl (name)) > 1e-9)
            changed[name] = value;
    }

    juce::File work;
    juce::String module;
    std::map<juce::String, double> changed;
    juce::String lastError;
    int renders = 0;
};

// Lends a rig the test keeps to the circuit's job, which owns (and ends with) the rig it is given.
struct lentRig : modelledRig
{
    explicit lentRig (modelledRig& r) : rig (r) {}
    bool render (const clip& input, clip& output) override { return rig.render (input, output); }
    double getControl (const juce::String& name) override { return rig.getControl (name); }
    void setControl (const juce::String& name, double value) override { rig.setControl (name, value); }
    modelledRig& rig;
};

// Third-octave levels (dB) from 100 Hz to 10 kHz of the long-term spectrum, their mean removed.
std::vector<double> thirdOctaveLevels (const clip& x)
{
    const int n = 8192;
    realFft<double> fft (n);
    std::vector<double> frame ((size_t) n), re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1), power ((size_t) n / 2 + 1, 0.0);
    for (size_t start = 0; start + n <= x.size(); start += n / 2)
    {
        for (int i = 0; i < n; ++i)
            frame[(size_t) i] = x[start + (size_t) i] * (0.5 - 0.5 * std::cos (2 * M_PI * i / n));
        fft.forward (frame.data(), re.data(), im.data());
        for (int k = 0; k <= n / 2; ++k)
            power[(size_t) k] += re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k];
    }
    std::vector<double> levels;
    for (int b = -10; b <= 10; ++b)
    {
        const double centre = 1000.0 * std::pow (2.0, b / 3.0);
        const int lo = (int) std::ceil (centre * std::pow (2.0, -1.0 / 6) * n / rate);
        const int hi = (int) std::floor (centre * std::pow (2.0, 1.0 / 6) * n / rate);
        double e = 1e-30;
        for (int k = lo; k <= hi; ++k)
            e += power[(size_t) k];
        levels.push_back (10.0 * std::log10 (e));
    }
    double mean = 0.0;
    for (double l : levels)
        mean += l / (double) levels.size();
    for (auto& l : levels)
        l -= mean;
    return levels;
}

// The RMS difference of two spectra's third-octave shapes, in dB.
double spectralDistance (const clip& a, const clip& b)
{
    const auto la = thirdOctaveLevels (a), lb = thirdOctaveLevels (b);
    double sum = 0.0;
    for (size_t i = 0; i < la.size(); ++i)
        sum += (la[i] - lb[i]) * (la[i] - lb[i]);
    return std::sqrt (sum / (double) la.size());
}

// The level spread of a recording against the reference's: 1 when both move alike.
double spreadRatio (clip reference, clip software)
{
    dynamicsPassState state;
    return dynamicsPassPrerecorded (state, reference, software, rate, 1, "Prerecording");
}

clip played (const clip& signal, float level)
{
    clip x = signal;
    peakNormalise (x);
    for (auto& v : x)
        v *= level;
    return x;
}

TEST (profilerRoute, aRecordedAmplifierIsMatchedByTheOtherAmplifier)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << test::cliBinary().getFullPathName();
    ASSERT_TRUE (dataFolder().getChildFile ("modules").isDirectory()) << dataFolder().getFullPathName();
    test::temporaryFolder work;

    // The guitar: a synthetic DI recording serves as the templates of the test-tone file and as the test signal.
    const auto di = work.file ("di.wav");
    ASSERT_EQ (runCli ({ "di", "--seconds", "12", di.getFullPathName() }), "");
    const auto guitar = loadTemplate (di, rate, true);
    ASSERT_GT (guitar.size(), 48000u * 10);

    // The real amplifier: the test-tone file played through the Korvane 8808, recorded.
    const auto tones = work.file ("tones.wav"), recordingFile = work.file ("korvane.wav");
    ASSERT_TRUE (saveTestToneFile (tones, { guitar, guitar }).wasOk());
    ASSERT_EQ (runCli ({ "render", "--data", dataFolder().getFullPathName(), "--module", "Korvane 8808",
                         tones.getFullPathName(), recordingFile.getFullPathName() }),
               "");
    clip recording;
    ASSERT_TRUE (importRecording (recordingFile, rate, recording).wasOk());
    // The same recording serves the live route: its markers survive the amplifier.
    liveClipResult live;
    ASSERT_TRUE (analyseLiveClip (recordingFile, rate, live).wasOk());
    EXPECT_GT (live.response.size(), guitar.size());

    // The profiler at the end of the Quill AC30's module, its primary gain engaged.
    auto circuit = std::unique_ptr<II_circuit> (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(),
                                                                   false, "tmx_profiler", 7,
                                                                   juce::ValueTree ("parameters"), nullptr, nullptr));
    ASSERT_NE (circuit, nullptr);
    auto& profiler = dynamic_cast<tmx_profiler<float>&> (*circuit);
    profiler.declareParameters();
    profiler.storeParameter ("CHANNEL", 1, true);
    profiler.storeParameter ("iPrimaryGainEngaged", 1, true);
    EXPECT_EQ ((int) profiler.getParameter ("IS_READY_TO_BEGIN"), 1);
    profiler.sampleRate = rate;
    profiler.rebuild();
    profiler.prepare();

    // Before: the Quill as it stands, playing the test signal at the level the Korvane got it (full scale).
    constexpr float level = 1.0f;
    auto quillRig = std::make_unique<cliRig> (work.path(), "Quill AC30");
    auto* quill = quillRig.get();
    clip before;
    ASSERT_TRUE (quill->render (played (guitar, level), before)) << quill->lastError;
    const double distanceBefore = spectralDistance (before, recording);
    const double spreadBefore = spreadRatio (recording, before);
    gainControls controls;
    controls.primary = "fGain";
    controls.master = "fMaster";
    controls.primaryWeight = 1.0;
    controls.masterWeight = 0.0; // the master only scales the level, which the passes normalise away
    ASSERT_TRUE (profiler.startImportAnalysis (recordingFile, guitar, controls, std::make_unique<lentRig> (*quill), level).wasOk());
    EXPECT_TRUE (profiler.startImportAnalysis (recordingFile, guitar, controls, std::make_unique<cliRig> (work.path(), "x"))
                     .failed()); // one job at a time
    // The audio keeps running while the worker analyses: the circuit processes on this thread meanwhile.
    int processed = 0;
    while (profiler.isAnalysing() && profiler.finishAnalysis (work.path()).getErrorMessage() == "The analysis runs.")
    {
        circuit->getInputPin (0)->zero = { 0.1f, 0.1f };
        circuit->getProcessFunction (true)();
        ++processed;
        const double progress = profiler.getParameter ("PROFILER_PROGRESS");
        ASSERT_TRUE (progress >= 0.0 && progress <= 1.0) << progress;
        juce::Thread::sleep (1);
    }
    EXPECT_GT (processed, 0);
    ASSERT_FALSE (profiler.isAnalysing());
    EXPECT_EQ ((int) profiler.getParameter ("TMX_IS_ENABLED_AND_RUNNING"), 1);

    // The gain moved toward the recording: at full scale the Quill compresses more than the Korvane did (its level
    // spread is the smaller), so its gain fell, and its dynamics came closer to the recording's.
    const double gainAfter = quill->getControl ("fGain");
    EXPECT_LT (spreadBefore, 0.9);
    EXPECT_LT (gainAfter, 0.45);
    clip after;
    ASSERT_TRUE (quill->render (played (guitar, level), after));
    const double spreadAfter = spreadRatio (recording, after);
    EXPECT_LT (std::abs (std::log (spreadAfter)), std::abs (std::log (spreadBefore)))
        << "spread ratio " << spreadBefore << " -> " << spreadAfter;

    // The response moved toward the recording: the Quill through the measured response.
    auto& convolver = profiler.getMatcher().filter->convolver;
    convolver.reset();
    clip matched = after;
    for (auto& v : matched)
        v = convolver.processSample (v, 0);
    convolver.reset();
    const double distanceAfter = spectralDistance (matched, recording);
    std::cout << "[ profiler ] gain 0.5 -> " << gainAfter << ", spread ratio " << spreadBefore << " -> " << spreadAfter
              << ", third-octave distance " << distanceBefore << " dB -> " << distanceAfter << " dB\n";
    EXPECT_GT (distanceBefore, 3.0);
    EXPECT_LT (distanceAfter, 0.35 * distanceBefore);
    EXPECT_LT (distanceAfter, 2.0);

    // The A/B clip: written in one piece, at the circuit's rate, peaking at 0.9.
    const auto ab = profiler.getDemoClip();
    ASSERT_TRUE (ab.existsAsFile());
    EXPECT_TRUE (ab.getFileName().startsWith ("tmx_profiler_"));
    const auto abSamples = loadTemplate (ab, rate, true);
    float peak = 0.0f;
    for (float v : abSamples)
        peak = std::max (peak, std::abs (v));
    EXPECT_NEAR (peak, 0.9f, 0.001f);
    EXPECT_GT (abSamples.size(), (size_t) (10 * rate));

    // The measured response travels with the module's state and comes back at the next rebuild.
    juce::MemoryBlock stored;
    ASSERT_TRUE (circuit->hasStoredData());
    circuit->saveStoredData (stored);
    ASSERT_GT (stored.getSize(), 0u);
    EXPECT_DOUBLE_EQ ((double) circuit->getParameterValue ("StoredIRSR"), rate);
    auto restored = std::unique_ptr<II_circuit> (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(),
                                                                    true, "tmx_profiler", 8,
                                                                    circuit->getParameters().createCopy(), nullptr,
                                                                    nullptr));
    restored->restoreStoredData (stored.getData(), stored.getSize());
    restored->sampleRate = rate;
    restored->rebuild();
    restored->prepare();
    EXPECT_TRUE (restored->hasStoredData());
    juce::MemoryBlock again;
    restored->saveStoredData (again);
    EXPECT_EQ (again, stored);
}

struct damagedCase
{
    const char* name;
    std::function<void (const juce::File&)> write;
};

class damagedRecordings : public testing::TestWithParam<damagedCase>
{
};

TEST_P (damagedRecordings, areRefusedWithAMessage)
{
    test::temporaryFolder folder;
    const auto file = folder.file ("recording.wav");
    GetParam().write (file);
    clip out { 1.0f };
    const auto r = importRecording (file, rate, out);
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().isNotEmpty());
    EXPECT_TRUE (out.empty());
}

void writeBytes (const juce::File& f, const juce::MemoryBlock& bytes) { f.replaceWithData (bytes.getData(), bytes.getSize()); }

INSTANTIATE_TEST_SUITE_P (
    profilerRoute, damagedRecordings,
    testing::Values (damagedCase { "missingFile", [] (const juce::File&) {} },
                     damagedCase { "emptyFile", [] (const juce::File& f) { f.create(); } },
                     damagedCase { "notAudio", [] (const juce::File& f) { f.replaceWithText ("not a recording"); } },
                     damagedCase { "headerClaimingFourGigabytes", [] (const juce::File& f) { writeBytes (f, test::lyingWav (1, 0xfffffff0u, 32)); } },
                     damagedCase { "noChannels", [] (const juce::File& f) { writeBytes (f, test::lyingWav (0, 32, 32)); } },
                     damagedCase { "silence", [] (const juce::File& f) { ASSERT_TRUE (writeMonoWav (f, clip (48000, 0.0f), rate, 16).wasOk()); } }),
    [] (const auto& info) { return test::readableName (info.param.name); });

TEST (profilerRoute, anUnknownRateRefusesTheImport)
{
    test::temporaryFolder folder;
    const auto file = folder.file ("r.wav");
    ASSERT_TRUE (writeMonoWav (file, clip (4800, 0.5f), rate, 16).wasOk());
    clip out;
    EXPECT_EQ (importRecording (file, 0.0, out).getErrorMessage(), "The target sample rate is unknown so the sequence can't start.");
}

TEST (profilerRoute, panelAnswersFollowTheChannelAndTheEngagedControls)
{
    auto circuit = std::unique_ptr<II_circuit> (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(),
                                                                   false, "tmx_profiler", 7,
                                                                   juce::ValueTree ("parameters"), nullptr, nullptr));
    circuit->declareParameters();
    EXPECT_EQ ((double) circuit->getParameterValue ("fZpeakHz"), 115.0);
    EXPECT_EQ ((int) circuit->getParameter ("IS_READY_TO_BEGIN"), 0);
    circuit->storeParameter ("iSecondaryGainEngaged", 1, true);
    circuit->storeParameter ("CHANNEL", 1, true);
    EXPECT_EQ ((int) circuit->getParameter ("IS_READY_TO_BEGIN"), 0);
    EXPECT_EQ ((int) circuit->getParameterByAlias ("ENABLE_GAIN_SECONDARY"), 0);
    EXPECT_EQ ((int) circuit->getParameter ("ENABLE_SEC_ENG_BUTTON"), 0);
    circuit->storeParameter ("CHANNEL", 2, true);
    EXPECT_EQ ((int) circuit->getParameter ("IS_READY_TO_BEGIN"), 1);
    EXPECT_EQ ((int) circuit->getParameterByAlias ("ENABLE_GAIN_SECONDARY"), 1);
    EXPECT_EQ ((int) circuit->getParameterByAlias ("ENABLE_MASTER"), 1);
    EXPECT_EQ ((int) circuit->getParameter ("iCanRefineStatic"), 0);
    EXPECT_EQ ((double) circuit->getParameter ("PROFILER_PROGRESS"), -1.0);
    EXPECT_EQ ((int) circuit->getParameter ("TMX_IS_ENABLED_AND_RUNNING"), 0);
    EXPECT_FALSE (circuit->hasStoredData());
    // Without a response (and without the generic cabinet's file: a data folder without templates) the circuit
    // passes its left input on.
    test::temporaryFolder emptyData;
    dataFolderLocation::setOverride (emptyData.path());
    circuit->sampleRate = rate;
    circuit->rebuild();
    circuit->prepare();
    dataFolderLocation::setOverride ({});
    circuit->getInputPin (0)->zero = { 0.25f, -0.5f };
    circuit->getProcessFunction (false)();
    EXPECT_EQ (circuit->getOutputPin (0)->value.left, 0.25f);
    EXPECT_EQ (circuit->getOutputPin (0)->value.right, 0.25f);
}

TEST (profilerRoute, aDamagedStoredResponseInstallsNothingHarmful)
{
    auto circuit = std::unique_ptr<II_circuit> (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(),
                                                                   false, "tmx_profiler", 7,
                                                                   juce::ValueTree ("parameters"), nullptr, nullptr));
    circuit->declareParameters();
    circuit->storeParameter ("StoredIRSR", 48000.0, true);
    const float bad[] = { std::nanf (""), 1.0f, INFINITY };
    circuit->restoreStoredData (bad, sizeof bad + 0); // every sample not finite is silenced
    circuit->sampleRate = rate;
    circuit->rebuild();
    circuit->prepare();
    for (int i = 0; i < 64; ++i)
    {
        circuit->getInputPin (0)->zero = { 1.0f, 1.0f };
        circuit->getProcessFunction (true)();
        ASSERT_TRUE (std::isfinite (circuit->getOutputPin (0)->value.left));
    }
    circuit->restoreStoredData (bad, 3); // fewer bytes than one sample: nothing to install
    circuit->rebuild();
}
} // namespace
} // namespace tubeforge::tonematch
