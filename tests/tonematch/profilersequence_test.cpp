// The start of the profiler's test sequence: the routing it leaves, its refusals (no rate, no audio stream, no test
// signal), the fresh profiles and buffers, the compensators (kept by a rerun), and the pre-recorded mode.

#include "tests/framework/fakes.h"
#include "tests/support/testsupport.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tonematch/profiler/profilertestsequence.h"

#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::tonematch
{
namespace
{
// Runs the start of the test sequence against fakes that log what it does to the module, the
// engine and the notifier. Each test builds a world, changes the preconditions or leaves stale
// state in the sequence, calls start, and then reads the logs and the sequence's fields. The order
// of the module's settings matters: a start first mutes and reroutes, and only when nothing is
// refused does it open the output again. A live start needs a rate, a stream and a readable
// signal, while a loaded recording does without the stream.
constexpr double rate = 48000.0;

// A module that records every value set on it ("name=value (kind)").
class recordingModule : public test::fakeModule
{
public:
    using fakeModule::fakeModule;
    // Logs the value and does not call the base class. The kind and the gui mark are part of the
    // text, so a right number of the wrong type, or an unexpected interface update, fails the
    // comparison.
    bool paramToCoreInternal (const juce::String& name, const juce::var& value, bool updateGui) override
    {
        set.add (name + "=" + value.toString() + (value.isDouble() ? " (double)" : value.isInt() ? " (int)" : " (?)")
                 + (updateGui ? " gui" : ""));
        return true;
    }
    juce::StringArray set;
};

// A sequence over a circuit of a module of an engine, with a test signal of 0.5 s silence, 1 s of a 0.25 tone and
// 0.5 s silence.
struct sequenceWorld
{
    // The body runs after all members exist, so the file is written once its folder is there. The
    // tone fills samples 24000 to 71999 of 96000, and the world starts with the rate and stream a
    // live start needs.
    sequenceWorld()
    {
        clip x ((size_t) (2 * rate), 0.0f);
        for (size_t i = (size_t) (0.5 * rate); i < (size_t) (1.5 * rate); ++i)
            x[i] = 0.25f * (float) std::sin (0.05 * (double) i);
        EXPECT_TRUE (writeMonoWav (signalFile, x, rate, 24).wasOk());
        circuit.sampleRate = rate;
        engine.prepared = true;
    }

    // The lambdas capture only this, because they are made while sequence is being initialised,
    // before renders and impedance are constructed. They must not be called until the whole world
    // exists.
    profilerTestSequence::hooks hooks()
    {
        return { [this] (bool render) {
                     renders.push_back (render);
                     return signalFile;
                 },
                 [this] (bool skip) { impedance.push_back (skip); } };
    }

    // Members are built in this order and destroyed in reverse: the engine comes before the module
    // that points to it, and the circuit and matcher before the sequence that uses them.
    test::temporaryFolder folder;
    juce::File signalFile = folder.file ("test.wav");
    recordingNotifier notifications;
    scopedNotifier installed { notifications };
    test::fakeEngine engine;
    recordingModule module { &engine };
    test::passCircuit<float> circuit { "tmx_profiler", 1, juce::ValueTree ("p"), nullptr, &module };
    frequencymatcher matcher { "amp_profiler" };
    profilerTestSequence sequence { circuit, &module, matcher, hooks() };
    std::vector<bool> renders, impedance;
};

// What a start sets first, whatever follows; after a refusal this is the whole log.
const juce::StringArray stopped { "MODULE_OUTPUT_GAIN=0.0 (double)", "TMX_INPUT_EXTERNAL=1 (int)",
                                  "MODULE_INPUT_EXTERNAL=1 (int)" };
// Follows the stopped settings once a start is accepted. It differs only in the output gain, which
// goes from 0 to 1.
const juce::StringArray started { "MODULE_OUTPUT_GAIN=1.0 (double)", "TMX_INPUT_EXTERNAL=1 (int)",
                                  "MODULE_INPUT_EXTERNAL=1 (int)" };
// Set last, and only by a first start; a rerun leaves them out.
const juce::StringArray compensators { "PRIMARY_COMPENSATOR=1.0 (double)", "SECONDARY_COMPENSATOR=1.0 (double)",
                                       "MASTER_COMPENSATOR=1.0 (double)" };

// Appends the lists in the order given, so an expected log can be put together from the phases of
// a start.
juce::StringArray joined (std::initializer_list<juce::StringArray> parts)
{
    juce::StringArray all;
    for (const auto& p : parts)
        all.addArray (p);
    return all;
}

struct refusal
{
    const char* label;
    double rate;
    bool prepared;
    bool signal;
    const char* message;
};

void PrintTo (const refusal& r, std::ostream* os) { *os << r.label; }

class sequenceRefusal : public ::testing::TestWithParam<refusal>
{
};

TEST_P (sequenceRefusal, stopsWhatRanTellsWhyAndChangesNothingElse)
{
    sequenceWorld w;
    const auto& r = GetParam();
    w.circuit.sampleRate = r.rate;
    w.engine.prepared = r.prepared;
    // The file still exists but cannot be decoded, so the refusal comes from its content and not
    // from a missing path.
    if (! r.signal)
        w.signalFile.replaceWithText ("not audio");
    // Values that differ from those a successful start sets (1.0 and 1), so a refusal that reset
    // them would be noticed.
    w.sequence.primaryCompensation = 0.7;
    w.sequence.gainPassCount = 3;
    EXPECT_FALSE (w.sequence.start (false));
    ASSERT_FALSE (w.notifications.entries().empty());
    EXPECT_EQ (w.notifications.entries().back().text, r.message);
    EXPECT_EQ (w.notifications.entries().back().title, "Tubeforge 4");
    EXPECT_EQ (w.module.set.joinIntoString (", "), stopped.joinIntoString (", "));
    EXPECT_TRUE (w.sequence.outputMuted && w.sequence.tmxInputExternal && w.sequence.moduleInputExternal);
    EXPECT_FALSE (w.sequence.sequenceStarted);
    EXPECT_EQ (w.engine.removed.size(), 1u);
    EXPECT_TRUE (w.engine.freeRunning.empty());
    ASSERT_EQ (w.engine.profiling.size(), 1u);
    // The engine is told of a null profiling module, so a refused start leaves none registered.
    EXPECT_EQ (w.engine.profiling[0], nullptr);
    EXPECT_EQ (w.matcher.source, nullptr);
    EXPECT_EQ (w.matcher.reference, nullptr);
    EXPECT_EQ (w.sequence.primaryCompensation, 0.7);
    EXPECT_EQ (w.sequence.gainPassCount, 3);
    EXPECT_TRUE (w.sequence.irSignal.empty());
    // The speaker hook is not reached by a refused start. The render hook is left unchecked here,
    // since the missing signal can only be noticed by asking for the file.
    EXPECT_TRUE (w.impedance.empty());
}

// Each row breaks one precondition and keeps the other two, so the message shows which check
// refused.
INSTANTIATE_TEST_SUITE_P (
    table, sequenceRefusal,
    ::testing::Values (refusal { "no sample rate", 0.0, true, true, profilerTestSequence::noRateMessage },
                       refusal { "no audio stream", rate, false, true, profilerTestSequence::noStreamMessage },
                       refusal { "no test signal", rate, true, false, profilerTestSequence::noSignalMessage }),
    [] (const auto& info) { return test::readableName (info.param.label); });

TEST (sequenceStart, routesTheModuleAndPreparesEverythingThePassesUse)
{
    sequenceWorld w;
    // From here to the play positions, leftovers of an earlier run are planted; each differs from
    // what the fresh start must leave behind.
    w.sequence.primaryCompensation = 0.5;
    w.sequence.compensationDone = true;
    w.sequence.lastGainRatio = 2.0;
    w.sequence.firstGainPass = false;
    w.sequence.previousGainLevel = 0.3f;
    w.sequence.referenceSpectrum = std::make_unique<gainPassSpectrum>();
    w.sequence.responseSpectrum = std::make_unique<gainPassSpectrum>();
    w.sequence.signalPlayPosition = w.sequence.irLoopPosition = 77;
    ASSERT_TRUE (w.sequence.start (false));
    EXPECT_TRUE (w.notifications.entries().empty());
    // The exact order is compared: mute and reroute, then unmute, then the compensators.
    EXPECT_EQ (w.module.set.joinIntoString (", "), joined ({ stopped, started, compensators }).joinIntoString (", "));
    EXPECT_TRUE (w.sequence.sequenceStarted);
    EXPECT_FALSE (w.sequence.outputMuted);
    EXPECT_EQ (w.renders, std::vector<bool> { false });
    EXPECT_EQ (w.impedance, std::vector<bool> { false });

    // Fresh profiles read the unit's own settings element; the target's gate is -36 dB.
    ASSERT_NE (w.matcher.source, nullptr);
    ASSERT_NE (w.matcher.target, nullptr);
    ASSERT_NE (w.matcher.reference, nullptr);
    EXPECT_EQ (w.matcher.source->settingsName, "amp_profiler");
    EXPECT_EQ (w.matcher.target->settingsName, "amp_profiler");
    EXPECT_NEAR (w.matcher.source->chunkGate, std::exp (-120.0 / 8.656), 1e-15);
    EXPECT_NEAR (w.matcher.target->chunkGate, std::exp (-36.0 / 8.656), 1e-15);
    EXPECT_EQ (w.matcher.reference->recordSeconds, 3.0);
    EXPECT_EQ (w.matcher.source->recordSeconds, 10.0);
    EXPECT_EQ (w.matcher.source->sampleRate, rate);

    // The three signals come from one file at a peak of 1; only the demo is trimmed to its tone plus 200 ms.
    EXPECT_EQ (w.sequence.irSignal.size(), (size_t) (2 * rate));
    EXPECT_EQ (w.sequence.dynamicsSignal, w.sequence.irSignal);
    float peak = 0.0f;
    for (float v : w.sequence.irSignal)
        peak = std::max (peak, std::abs (v));
    EXPECT_FLOAT_EQ (peak, 1.0f);
    // One second of tone with 200 ms on either side makes 1.4 s, or 67200 samples; 480 samples of
    // slack allow for where the trimming finds the edges.
    EXPECT_NEAR ((double) w.sequence.demoSignal.size(), 1.4 * rate, 0.01 * rate);
    // The recording buffers must match their signals in length, and this one must also start
    // silent.
    EXPECT_EQ (w.sequence.gainResponse, clip (w.sequence.dynamicsSignal.size(), 0.0f));
    EXPECT_EQ (w.sequence.dynamicsRecording.size(), w.sequence.dynamicsSignal.size());
    EXPECT_EQ (w.sequence.sourceDemoRecording, clip (w.sequence.demoSignal.size(), 0.0f));
    EXPECT_EQ (w.sequence.modelledDemoRecording.size(), w.sequence.demoSignal.size());

    EXPECT_EQ (w.sequence.signalPlayPosition, 0);
    EXPECT_EQ (w.sequence.irLoopPosition, 0);
    EXPECT_EQ (w.sequence.gainPassCount, 1);
    EXPECT_EQ (w.sequence.primaryCompensation, 1.0);
    EXPECT_FALSE (w.sequence.compensationDone);
    EXPECT_EQ (w.sequence.lastGainRatio, 1.0);
    EXPECT_TRUE (w.sequence.firstGainPass);
    EXPECT_EQ (w.sequence.previousGainLevel, -1.0f);
    EXPECT_EQ (w.sequence.referenceSpectrum, nullptr);
    EXPECT_EQ (w.sequence.responseSpectrum, nullptr);
    // Live audio drives a live sequence: no free running; the module is the engine's profiling module.
    EXPECT_TRUE (w.engine.freeRunning.empty());
    // The first entry comes from the stop that opens each start, the second from the accepted
    // start, which registers the module.
    ASSERT_EQ (w.engine.profiling.size(), 2u);
    EXPECT_EQ (w.engine.profiling.back(), &w.module);
}

TEST (sequenceStart, aRerunKeepsTheCompensatorsAndTheSpeakerSetting)
{
    sequenceWorld w;
    ASSERT_TRUE (w.sequence.start (false));
    // Compensation found by earlier passes must survive a rerun, whereas the pass count and the
    // last gain ratio set below must go back to 1.
    w.sequence.primaryCompensation = 0.8;
    w.sequence.masterCompensation = 1.3;
    w.sequence.compensationDone = true;
    w.sequence.gainPassCount = 4;
    w.sequence.lastGainRatio = 0.5;
    // Keeps the first run's profile alive, so that a different pointer afterwards really means a
    // new profile.
    const auto oldSource = w.matcher.source;
    // Drops the first start's log, so that the comparison covers the rerun alone.
    w.module.set.clear();
    ASSERT_TRUE (w.sequence.start (true));
    EXPECT_EQ (w.module.set.joinIntoString (", "), joined ({ stopped, started }).joinIntoString (", "));
    // One entry for each start: the rerun flag reaches the hook as its skip argument. The extra
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ (w.impedance, (std::vector<bool> { false, true }));
    EXPECT_EQ (w.sequence.primaryCompensation, 0.8);
    EXPECT_EQ (w.sequence.masterCompensation, 1.3);
    EXPECT_TRUE (w.sequence.compensationDone);
    EXPECT_EQ (w.sequence.gainPassCount, 1);
    EXPECT_EQ (w.sequence.lastGainRatio, 1.0);
    EXPECT_NE (w.matcher.source, oldSource);
}

TEST (sequenceStart, aLoadedRecordingRunsWithoutAudioFreeRunningOnItsOwnProfiles)
{
    sequenceWorld w;
    // Without the recording loaded below, this would be refused for want of a stream.
    w.engine.prepared = false;
    w.sequence.prerecordedSignal = clip (1000, 0.1f);
    ASSERT_TRUE (w.sequence.start (false));
    EXPECT_TRUE (w.sequence.sequenceStarted);
    ASSERT_EQ (w.engine.freeRunning.size(), 1u);
    EXPECT_EQ (w.engine.freeRunning[0], &w.module);
    EXPECT_EQ (w.matcher.source->settingsName, "prerecorded_profile");
    EXPECT_EQ (w.matcher.target->settingsName, "prerecorded_profile");
    // Only source and target switch to the prerecorded settings; the reference keeps the unit's
    // own. The target's gate also rises, from -36 dB to -25 dB, about 0.0557.
    EXPECT_EQ (w.matcher.reference->settingsName, "amp_profiler");
    EXPECT_NEAR (w.matcher.target->chunkGate, std::exp (-25.0 / 8.656), 1e-15);
}

TEST (sequenceStart, withoutAModuleStillNeedsAStreamUnlessARecordingIsLoaded)
{
    sequenceWorld w;
    test::passCircuit<float> loose ("tmx_profiler");
    loose.sampleRate = rate;
    frequencymatcher unit ("amp_profiler");
    // The hooks point into w, which is declared first and so outlives this sequence. With no
    // module there is no way to w's prepared engine, so the live start is refused although the
    // rate is set.
    profilerTestSequence alone (loose, nullptr, unit, w.hooks());
    EXPECT_FALSE (alone.start (false));
    EXPECT_EQ (w.notifications.entries().back().text, profilerTestSequence::noStreamMessage);
    alone.prerecordedSignal = clip (100, 0.2f);
    EXPECT_TRUE (alone.start (false));
    EXPECT_NE (unit.source, nullptr);
}
} // namespace
} // namespace tubeforge::tonematch
