// Several recordings chosen at once for the amplifier profiler's wizard over a live editor: a module preset per
// recording, a cancel during the second, and the same recording again refining the profile.
#include "tests/editor/profilerwizardworld.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
using namespace wizard;

// What a batch shows while it runs, sampled as the message loop turns.
struct batchWatch
{
    juce::StringArray names;  // the module's friendly names, in the order they appeared
    juce::StringArray demoTexts;
    bool questionSeen = false;
    void look (wizardWorld& z)
    {
        const auto n = z.friendlyName();
        if (names.isEmpty() || names[names.size() - 1] != n)
            names.add (n);
        if (z.dialog ("tmxprofiler_demo_software") != nullptr)
        {
            const bool first = demoTexts.isEmpty();
            demoTexts.addIfNotAlreadyThere (z.w.gui().ask ("RTGUI", "tmxprofiler_demo_software", "TEXT").toString());
            if (first)
                snapshot (z.w.window->content(), "profiler_wizard_batch_post_analysis");
        }
        questionSeen = questionSeen || z.dialog ("tmxprofiler_play_demo") != nullptr;
    }
};

TEST (profilerWizard, aBatchLeavesAModulePresetPerRecordingTheLastChosenFirstWithoutTheQuestion)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.presetFolder().deleteRecursively();
    std::vector<double> firstGains;
    std::mutex gainsLock;
    z.with ([&] (auto& p) {
        p.setRigFactory ([&] { return std::make_unique<watchedClipper> (&z.gain, &firstGains, &gainsLock); });
    });
    z.module->paramToCoreInternal ("MODULE_FRIENDLY_NAME", "Mine", false);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answers = z.takes ({ "clean take.wav", "crunch.ogg.wav", "lead.wav" });
    batchWatch seen;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    seen.look (z);
    ASSERT_TRUE (pumpUntil ([&] {
        seen.look (z);
        return z.analysing();
    })) << z.lastMessage();
    ASSERT_EQ (z.chooser.requests.size(), 1u);
    EXPECT_TRUE (z.chooser.requests[0].several) << "the import's chooser takes several files";
    EXPECT_TRUE (z.chooser.previews[0]);
    EXPECT_EQ (loadSettingText ("tmx2_import_folder", {}), z.recordings.path().getFullPathName());
    z.with ([&] (auto& p) { EXPECT_EQ (p.getSelectedFileCount(), 3); });

    const auto folder = z.presetFolder();
    ASSERT_TRUE (pumpUntil ([&] {
        seen.look (z);
        return ! z.analysing() && folder.getChildFile ("clean take.t4module").existsAsFile();
    }, 60000)) << z.lastMessage();
    pump (300);
    seen.look (z);

    // One preset per recording, named after its file without the extension.
    juce::StringArray presets;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        presets.add (f.getFileName());
    presets.sort (false);
    EXPECT_EQ (presets.joinIntoString ("|"), "clean take.t4module|crunch.ogg.t4module|lead.t4module");
    // The module took each recording's name while it was worked on, the last chosen first.
    EXPECT_EQ (seen.names.joinIntoString ("|"), "Mine|lead|crunch.ogg|clean take");
    EXPECT_EQ (seen.demoTexts.joinIntoString ("|"), "Post analysis...");
    EXPECT_FALSE (seen.questionSeen) << "a batch never offers the A/B clip";
    // Every recording started from the gain controls at their middle, although the one before moved them.
    {
        const std::lock_guard<std::mutex> l (gainsLock);
        EXPECT_EQ (firstGains, (std::vector<double> { 0.5, 0.5, 0.5 }));
    }
    EXPECT_NE (z.gain.load(), 0.5);
    // Each preset carries the response measured for its recording (raw floats, far more than a bare state).
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.t4module"))
        EXPECT_GT (f.getSize(), 8000) << f.getFileName();

    // The batch is over: normal processing with the last response, nothing pending, nothing to refine.
    EXPECT_EQ (z.mode(), 1);
    EXPECT_TRUE (z.matched());
    z.with ([&] (auto& p) {
        EXPECT_TRUE (p.getPendingFiles().isEmpty());
        EXPECT_EQ (p.getLastImportPath(), "");
    });
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 0);
    EXPECT_TRUE (pumpUntil ([&] { return z.w.gui().getNumRealtimeItems() == 0; }));
    z.presetFolder().deleteRecursively();
}

TEST (profilerWizard, cancelDuringTheSecondRecordingOfABatchEndsItWithTheFirstPresetSaved)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.presetFolder().deleteRecursively();
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answers = z.takes ({ "one.wav", "two.wav", "three.wav" });
    z.module->paramToCore ("iInitiateStaticTest", 1);
    const auto folder = z.presetFolder();
    // The second recording worked on is "two", once "three" is saved.
    ASSERT_TRUE (pumpUntil ([&] {
        return folder.getChildFile ("three.t4module").existsAsFile() && z.friendlyName() == "two" && z.analysing()
               && z.dialog (z.passDialog()) != nullptr;
    }, 30000)) << z.lastMessage();
    ASSERT_TRUE (z.press (z.passDialog(), "Cancel"));
    ASSERT_TRUE (pumpUntil ([&] { return ! z.analysing(); }));
    // Nothing more starts.
    pump (1500);
    EXPECT_FALSE (z.analysing());
    EXPECT_TRUE (folder.getChildFile ("three.t4module").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("two.t4module").exists());
    EXPECT_FALSE (folder.getChildFile ("one.t4module").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    z.with ([&] (auto& p) {
        EXPECT_TRUE (p.getPendingFiles().isEmpty());
        EXPECT_EQ (p.getSelectedFileCount(), 0);
    });
    // Normal processing, through the first recording's response.
    EXPECT_EQ (z.mode(), 1);
    EXPECT_TRUE (z.matched());
    EXPECT_EQ (z.w.gui().getNumRealtimeItems(), 0);
    EXPECT_EQ ((int) z.circuit()->getParameter ("PROFILER_PROGRESS"), -1);
    z.presetFolder().deleteRecursively();
}

TEST (profilerWizard, theSameRecordingAgainRefinesAndABatchLeavesNothingToRefine)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.presetFolder().deleteRecursively();
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    // Runs to the A/B question and skips it; the pass dialogs shown on the way. The analysis goes on one render at
    // a time, each once the test has looked at the pass it is in, so a busy machine cannot carry it through a pass
    // between two looks.
    juce::StringArray passes;
    const auto runAndSkip = [&] {
        passes.clear();
        z.gate.allowed = z.gate.started.load();
        ASSERT_TRUE (pumpUntil ([&] {
            if (z.passDialog().isNotEmpty())
                passes.addIfNotAlreadyThere (z.passDialog());
            if (z.dialog ("tmxprofiler_play_demo") != nullptr)
                return true;
            if (z.gate.waiting())
                z.gate.allowOneMore();
            return false;
        })) << z.lastMessage();
        z.gate.open();
        ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
        ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1 && z.dialog ("tmxprofiler_play_demo") == nullptr; }));
    };
    const auto importAndSkip = [&] (const juce::File& file) {
        z.module->paramToCore ("iInitiateStaticTest", file.getFullPathName());
        runAndSkip();
    };
    // A new recording names the module after itself, moves the gain and can be refined.
    importAndSkip (z.recording);
    EXPECT_EQ (z.friendlyName(), "amp");
    EXPECT_NE (z.gain.load(), 0.2);
    EXPECT_EQ (passes.joinIntoString ("|"),
               "tmxprofiler_warble_software|tmxprofiler_test_software|tmxprofiler_demo_software");
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 1);
    // The same recording again is a refinement: the gain as the player left it and the player's name for the module
    // stay, only the response is measured again.
    z.module->paramToCoreInternal ("MODULE_FRIENDLY_NAME", "Mine", false);
    z.gain = 0.3;
    importAndSkip (z.recording);
    EXPECT_EQ (z.friendlyName(), "Mine");
    EXPECT_EQ (z.gain.load(), 0.3);
    EXPECT_EQ (passes.joinIntoString ("|"), "tmxprofiler_test_software|tmxprofiler_demo_software");
    EXPECT_TRUE (z.matched());
    // So is the refine command.
    z.gain = 0.25;
    z.circuit()->parameterChanged ("iInitiateStaticTestRefine", 1);
    runAndSkip();
    EXPECT_EQ (z.gain.load(), 0.25);
    EXPECT_EQ (passes.joinIntoString ("|"), "tmxprofiler_test_software|tmxprofiler_demo_software");
    EXPECT_EQ (z.friendlyName(), "Mine");
    // The same path in other letter case is the same recording only where the file system ignores case.
    const auto other = z.recordings.file ("AMP.wav");
    if (! other.existsAsFile())
        ASSERT_TRUE (z.recording.copyFileTo (other));
    importAndSkip (other);
    const bool fresh = juce::File::areFileNamesCaseSensitive();
    EXPECT_EQ (z.friendlyName(), fresh ? "AMP" : "Mine");
    EXPECT_EQ (z.gain.load() != 0.25, fresh);
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 1);

    // A batch forgets the last single recording.
    z.chooser.answers = z.takes ({ "a.wav", "b.wav" });
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.presetFolder().getChildFile ("a.t4module").existsAsFile() && ! z.analysing(); },
                            40000)) << z.lastMessage();
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 0);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.circuit()->parameterChanged ("iInitiateStaticTestRefine", 1);
    pump (300);
    EXPECT_FALSE (z.analysing());
    EXPECT_EQ (z.lastMessage(), "There is no imported recording to refine.");
    EXPECT_EQ (z.mode(), 1);
    z.presetFolder().deleteRecursively();
}
} // namespace tubeforge::test
