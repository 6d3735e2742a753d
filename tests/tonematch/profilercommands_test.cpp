// The profiler's commands: an import and a live test run as jobs while the circuit keeps processing, the finished
// job installed by the poll, refinement, the guitar choice kept as settings, refusals with their messages.

#include "framework/circuit.h"
#include "platform/datafolder.h"
#include "storage/settings.h"
#include "tests/framework/fakes.h"
#include "tests/support/registrysupport.h"
#include "tests/support/testsupport.h"
#include "tests/tonematch/noisesignals.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tonematch/profiler/tmx_profiler.h"
#include "tonematch/profiler/tmxprofilercircuits.h"
#include "tests/support/signalsteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tubeforge::tonematch
{
using test::largestStep;
namespace
{
constexpr double rate = 48000.0;
using test::noisesignals::plucks;

// A soft clipper whose drive follows its gain control.
struct clipperRig : modelledRig
{
    explicit clipperRig (double* g) : gain (g) {}
    bool render (const clip& in, clip& out) override
    {
        out.resize (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = (float) std::tanh ((1.0 + 20.0 * *gain) * in[i]);
        return true;
    }
    double getControl (const juce::String& name) override { return name == "GAIN_PRIMARY" ? *gain : 0.5; }
    void setControl (const juce::String& name, double v) override
    {
        if (name == "GAIN_PRIMARY")
            *gain = v;
    }
    double* gain;
};

struct profilerBench
{
    explicit profilerBench (II_module* module = nullptr, double storedPeakHz = 0.0)
        : circuit (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(), true, "tmx_profiler", 9,
                                      juce::ValueTree ("parameters"), nullptr, module)),
          profiler (dynamic_cast<tmx_profiler<double>&> (*circuit))
    {
        dataFolderLocation::setOverride (data.path());
        const auto stock = data.file ("profiles/tmx2_templates/test.wav");
        EXPECT_TRUE (writeMonoWav (stock, plucks (8, 1), rate, 24).wasOk());
        EXPECT_TRUE (stock.moveFileTo (stock.withFileExtension ("opus")));
        // A small generic cabinet: a decaying response of 64 samples.
        clip cab (64);
        for (size_t i = 0; i < cab.size(); ++i)
            cab[i] = std::exp (-(float) i / 8.0f);
        const auto cabinet = data.file ("profiles/tmx2_templates/generic_cab.wav");
        EXPECT_TRUE (writeMonoWav (cabinet, cab, rate, 24).wasOk());
        EXPECT_TRUE (cabinet.moveFileTo (cabinet.withFileExtension ("opus")));
        circuit->declareParameters();
        if (storedPeakHz > 0.0)
            circuit->storeParameter ("fZpeakHz", storedPeakHz, true); // as a saved preset brings it back
        circuit->storeParameter ("CHANNEL", 1, true);
        circuit->storeParameter ("fPrimaryGain", 1.0, true);
        circuit->storeParameter ("fMaster", 0.0, true);
        circuit->sampleRate = rate;
        circuit->rebuild();
        circuit->prepare();
        profiler.setRigFactory ([this] { return std::make_unique<clipperRig> (&gain); });
    }
    ~profilerBench() { dataFolderLocation::setOverride ({}); }

    void command (const char* name, const juce::var& value)
    {
        circuit->storeParameter (name, value, true);
        circuit->parameterChanged (name, value);
    }

    // Processes audio until the job has finished, then polls it in.
    void runJob()
    {
        for (int i = 0; i < 20000 && profiler.isAnalysing(); ++i)
        {
            circuit->getInputPin (0)->zero = { 0.1f, 0.1f };
            circuit->getProcessFunction (true)();
            command ("tmxprofiler_poll", 1);
            juce::Thread::sleep (1);
        }
    }

    // A recording of an amplifier that drives much harder than the model at its present gain ("amp.wav").
    juce::File hardRecording()
    {
        auto recording = plucks (12, 2);
        for (auto& v : recording)
            v = std::tanh (16.0f * v);
        const auto file = data.file ("amp.wav");
        EXPECT_TRUE (writeMonoWav (file, recording, rate, 24).wasOk());
        return file;
    }

    test::temporaryFolder data;
    double gain = 0.2;
    std::unique_ptr<II_circuit> circuit;
    tmx_profiler<double>& profiler;
};

TEST (profilerCommands, anImportRunsAsAJobAndIsInstalledByThePoll)
{
    profilerBench b;
    // The amplifier that was recorded drives much harder than the model at its present gain.
    const auto file = b.hardRecording();
    ASSERT_TRUE (file.existsAsFile());

    // No gain control engaged: the question comes first; "Cancel" imports nothing, "Continue like this" does.
    b.command ("iInitiateStaticTest", file.getFullPathName());
    EXPECT_FALSE (b.profiler.isAnalysing());
    EXPECT_EQ (b.circuit->getParameter ("WIZARD_QUESTION").toString(), tmx_profiler<double>::gainQuestion);
    b.command ("iInitiateStaticTest_2", "Cancel");
    EXPECT_FALSE (b.profiler.isAnalysing());
    EXPECT_EQ (b.circuit->getParameter ("WIZARD_QUESTION").toString(), "");
    b.command ("iInitiateStaticTest_2", "Continue like this"); // nothing is pending any more
    EXPECT_FALSE (b.profiler.isAnalysing());
    b.command ("iInitiateStaticTest", file.getFullPathName());
    b.command ("iInitiateStaticTest_2", "Continue like this");
    ASSERT_TRUE (b.profiler.isAnalysing()) << b.profiler.getLastMessage();
    b.runJob();
    ASSERT_FALSE (b.profiler.isAnalysing());
    b.gain = 0.2;

    // With the primary gain engaged the import of another recording starts at once.
    const auto other = b.data.file ("amp2.wav");
    ASSERT_TRUE (file.copyFileTo (other));
    b.command ("iPrimaryGainEngaged", 1);
    b.command ("iInitiateStaticTest", other.getFullPathName());
    ASSERT_TRUE (b.profiler.isAnalysing()) << b.profiler.getLastMessage();
    b.runJob();
    ASSERT_FALSE (b.profiler.isAnalysing());
    EXPECT_EQ (b.profiler.getLastMessage(), "");
    EXPECT_EQ ((int) b.circuit->getParameter ("TMX_IS_ENABLED_AND_RUNNING"), 1);
    EXPECT_EQ ((int) b.circuit->getParameter ("iCanRefineStatic"), 1);
    EXPECT_GT (b.gain, 0.2); // the model's gain rose toward the harder amplifier
    EXPECT_TRUE (b.profiler.getDemoClip().existsAsFile());

    // A refinement measures the response again and leaves the gain where it is.
    const double before = b.gain;
    b.command ("iInitiateStaticTestRefine", 1);
    ASSERT_TRUE (b.profiler.isAnalysing());
    b.runJob();
    EXPECT_EQ (b.gain, before);
    EXPECT_EQ (b.profiler.getLastMessage(), "");
    EXPECT_EQ ((int) b.circuit->getParameter ("TMX_IS_ENABLED_AND_RUNNING"), 1);
}

TEST (profilerCommands, theGenericCabinetPlaysUntilAResponseExists)
{
    profilerBench b;
    std::vector<float> out;
    for (int i = 0; i < 4; ++i)
    {
        b.circuit->getInputPin (0)->zero = { i == 0 ? 1.0f : 0.0f, 0.0f };
        b.circuit->getProcessFunction (false)();
        out.push_back (b.circuit->getOutputPin (0)->value.left);
        EXPECT_EQ (b.circuit->getOutputPin (0)->value.right, out.back());
    }
    EXPECT_GT (out[0], 0.0f);
    EXPECT_NEAR (out[1] / out[0], std::exp (-1.0f / 8.0f), 1e-4); // the cabinet's decay, not a pass-through
}

// A tone plays on through the profiler while it learns an amplifier from a recording, and on after the learnt
// response takes over from the generic cabinet (and again after a refinement replaces that response): for the first
// 20 ms after each change the sound steps from one sample to the next no further than it does steadily before and
// after it (within a tenth: the response's own low-pass settles meanwhile).
TEST (profilerCommands, aLearntResponseTakesOverWhileATonePlaysWithoutAClick)
{
    profilerBench b;
    const auto file = b.hardRecording();
    ASSERT_TRUE (file.existsAsFile());
    std::vector<float> out;
    double phase = 0.0;
    const auto play = [&] (int samples) {
        for (int i = 0; i < samples; ++i)
        {
            const auto x = (float) (0.3 * std::sin (phase));
            phase += 2.0 * M_PI * 110.0 / rate;
            b.circuit->getInputPin (0)->zero = { x, x };
            b.circuit->getProcessFunction (false)();
            out.push_back ((float) b.circuit->getOutputPin (0)->value.left);
        }
    };
    // Plays in steps of a millisecond until the job's result is in service; where it took over.
    const auto playThroughTheJob = [&] {
        for (int i = 0; i < 20000 && b.profiler.isAnalysing(); ++i)
        {
            play (48);
            b.command ("tmxprofiler_poll", 1);
            juce::Thread::sleep (1);
        }
        EXPECT_FALSE (b.profiler.isAnalysing());
        const size_t at = out.size();
        play (48000);
        return at;
    };
    play (48000);
    b.command ("iPrimaryGainEngaged", 1);
    b.command ("iInitiateStaticTest", file.getFullPathName());
    ASSERT_TRUE (b.profiler.isAnalysing()) << b.profiler.getLastMessage();
    const size_t learnt = playThroughTheJob();
    ASSERT_EQ ((int) b.circuit->getParameter ("TMX_IS_ENABLED_AND_RUNNING"), 1);
    b.command ("iInitiateStaticTestRefine", 1);
    ASSERT_TRUE (b.profiler.isAnalysing()) << b.profiler.getLastMessage();
    const size_t refined = playThroughTheJob();
    for (const auto [at, what] : { std::pair { learnt, "the learnt response" }, std::pair { refined, "the refined one" } })
    {
        const double first = largestStep (out, at, at + 960);
        const double before = largestStep (out, at - 24000, at), after = largestStep (out, at + 24000, at + 48000);
        std::cout << what << ": largest step " << first << " in its first 20 ms, " << before << " before, " << after
                  << " after\n";
        EXPECT_LE (first, 1.1 * std::max (before, after)) << what << " took over with a click";
    }
}

TEST (profilerCommands, aLiveTestFindsItsMarkersAndStoresTheResonance)
{
    profilerBench b;
    auto tones = buildTestToneSequence ({ plucks (3, 3), plucks (4, 4) });
    for (auto& v : tones)
        v = 0.5f * std::tanh (8.0f * v);
    const auto file = b.data.file ("take.wav");
    ASSERT_TRUE (writeMonoWav (file, tones, rate, 24).wasOk());
    b.command ("iConcludeLiveTest", file.getFullPathName());
    ASSERT_TRUE (b.profiler.isAnalysing()) << b.profiler.getLastMessage();
    b.runJob();
    EXPECT_EQ ((int) b.circuit->getParameter ("TMX_IS_ENABLED_AND_RUNNING"), 1);
    EXPECT_EQ ((int) b.circuit->getParameter ("iCanRefineStatic"), 0);
    const double peak = b.circuit->getParameterValue ("fZpeakHz");
    EXPECT_TRUE (peak >= 35.0 && peak <= 200.0) << peak;

    const auto noise = b.data.file ("noise.wav");
    ASSERT_TRUE (writeMonoWav (noise, plucks (20, 5), rate, 24).wasOk());
    b.command ("iConcludeLiveTest", noise.getFullPathName());
    EXPECT_FALSE (b.profiler.isAnalysing());
    EXPECT_EQ (b.profiler.getLastMessage(), "Could not find required markers in the audio file. Can't continue.");
    b.command ("iConcludeLiveTest", b.data.file ("missing.wav").getFullPathName());
    EXPECT_TRUE (b.profiler.getLastMessage().startsWith ("Could not load file "));
}

// What the profiler tells its module.
struct listeningModule : test::fakeModule
{
    void sendMetaToCircuits (const juce::String& name, const juce::var& value) override
    {
        heard.add (name + " = " + value.toString());
    }
    bool paramToCoreInternal (const juce::String& name, const juce::var& value, bool) override
    {
        heard.add (name + " = " + value.toString());
        return true;
    }
    juce::StringArray heard;
};

// A profiler built again from a saved preset (its stored resonance) gives its module's speaker-load circuits that
// resonance and the routing of normal operation, as it did before the preset was saved.
TEST (profilerCommands, preparingGivesTheModuleTheStoredResonanceAndNormalRouting)
{
    listeningModule module;
    profilerBench b (&module, 87.5);
    EXPECT_EQ (module.heard.joinIntoString ("\n"),
               juce::StringArray ({ "SpeakerImpedanceGen2 = t=eq f=87.5 db=12.0 q=2.0, t=hs f=1600 q=0.5 db=10.0",
                                    "MODULE_OUTPUT_GAIN = 1.0", "TMX_INPUT_EXTERNAL = 0", "MODULE_INPUT_EXTERNAL = 1" })
                   .joinIntoString ("\n"));
    // During a sequence the wizard's routing stays; the speaker still follows.
    module.heard.clear();
    b.profiler.setMode (7);
    b.circuit->prepare();
    ASSERT_EQ (module.heard.size(), 1);
    EXPECT_TRUE (module.heard[0].startsWith ("SpeakerImpedanceGen2 = t=eq f=87.5 "));
}

TEST (profilerCommands, theGuitarChoiceIsKeptForEveryProfiler)
{
    profilerBench b;
    b.command ("cGuitarProfile", "<none>");
    b.command ("bUsesGuitarProfile", 1);
    EXPECT_EQ (loadSettingText ("TmxComboPersistentProfileUse", {}), "true");
    EXPECT_EQ (b.circuit->getParameterValue ("cGuitarProfile").toString(), ""); // "<none>" names no profile
    EXPECT_EQ (b.profiler.getTestSignalPath (false).getFileName(), "test.opus");
    auto another = std::unique_ptr<II_circuit> (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(),
                                                                   false, "tmx_profiler", 10,
                                                                   juce::ValueTree ("parameters"), nullptr, nullptr));
    another->declareParameters();
    EXPECT_EQ ((int) another->getParameterValue ("bUsesGuitarProfile"), 1);
    b.command ("bUsesGuitarProfile", 0);
    EXPECT_EQ (loadSettingText ("TmxComboPersistentProfileUse", {}), "false");
}
} // namespace
} // namespace tubeforge::tonematch
