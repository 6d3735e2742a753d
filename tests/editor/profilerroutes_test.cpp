// The amplifier profiler's routes through its wizard over a live editor: the factory profiler's panel buttons, its
// commands outside the chain lock, the gain question, the hardware route (test tones saved, their recording
// analysed), the test tones through another amplifier, and the analyses without the A/B demo. Snapshots go to
// build/gui-screenshots.
#include "tests/editor/profilerwizardworld.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
using namespace wizard;

// The factory amplifier that profiles itself has a push button for each way into a profile; IMPORT asks once for the
// recordings to match (several may be chosen, with the audition preview).
TEST (profilerWizard, theFactoryProfilersPanelButtonsAskForTheirFiles)
{
    editorWorld w;
    chooserStandIn chooser;
    auto* module = w.engine().insertModule (nullptr, getModuleUuidByName ("Quill Profiler 30"), 0, 1, {}, {}, -1, false);
    ASSERT_NE (module, nullptr);
    w.gui().rebuildModuleViews();
    pump (50);
    auto* panel = dynamic_cast<jModuleGUI*> (module->getGUI());
    ASSERT_NE (panel, nullptr);
    std::map<juce::String, jControlButton*> buttons;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        if (auto* b = dynamic_cast<jControlButton*> (&c); b != nullptr && b->getNumEntries() > 0)
            buttons[b->getMapName (0)] = b;
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (*panel);
    for (auto* name : { "iInitiateStaticTest", "iInitiateStaticTestRefine", "iInitiateLiveTest", "iConcludeLiveTest" })
        ASSERT_EQ (buttons.count (name), 1u) << name;

    w.click (*buttons["iInitiateStaticTest"]);
    ASSERT_TRUE (pumpUntil ([&] { return chooser.requests.size() == 1; })) << "the import button asked for nothing";
    EXPECT_EQ (chooser.requests[0].title, "Load audio file containing only the desired amp sound.");
    EXPECT_TRUE (chooser.requests[0].several);
    EXPECT_TRUE (chooser.previews[0]);
    pump (100);
    EXPECT_EQ (chooser.requests.size(), 1u) << "one press, one choice";
    snapshot (*panel, "profiler_factory_panel");
}

TEST (profilerWizard, aCommandOfTheModuleStartsItsWorkOutsideTheChainLock)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    // The rig is made while the command starts its job: another thread must be able to take the chain lock then.
    std::atomic<int> lockFree { -1 };
    z.with ([&] (auto& p) {
        p.setRigFactory ([&] {
            std::thread other ([&] {
                auto& lock = z.w.engine().getChainLock();
                const bool got = lock.tryEnter();
                if (got)
                    lock.exit();
                lockFree = got ? 1 : 0;
            });
            other.join();
            return std::make_unique<slowClipper> (&z.gain);
        });
    });
    z.module->paramToCore ("iInitiateStaticTest", z.recording.getFullPathName());
    EXPECT_EQ (lockFree.load(), -1) << "nothing starts inside the module's hand-over";
    ASSERT_TRUE (pumpUntil ([&] { return z.analysing(); })) << z.lastMessage();
    EXPECT_EQ (lockFree.load(), 1);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    EXPECT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
}

struct gainAnswerCase
{
    const char* name;
    const char* answer;
    bool imports;
};

class profilerGainQuestion : public ::testing::TestWithParam<gainAnswerCase>
{
};

TEST_P (profilerGainQuestion, isAskedWithoutAnEngagedGainControlAndItsAnswerDecides)
{
    const auto& c = GetParam();
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.chooser.answer = z.recording;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (z.waitForDialog ("iInitiateStaticTest_2"));
    auto& gui = z.w.gui();
    EXPECT_EQ (gui.ask ("RTGUI", "iInitiateStaticTest_2", "TEXT").toString(),
               juce::String (tonematch::tmx_profiler<float>::gainQuestion));
    EXPECT_EQ (z.circuit()->getParameter ("WIZARD_QUESTION").toString(),
               juce::String (tonematch::tmx_profiler<float>::gainQuestion));
    EXPECT_TRUE (z.chooser.requests.empty()) << "the question comes before the file";
    pump (100);
    snapshot (z.w.window->content(), juce::String ("profiler_wizard_gain_question_") + c.name);
    ASSERT_TRUE (z.press ("iInitiateStaticTest_2", c.answer));
    ASSERT_TRUE (pumpUntil ([&] { return z.dialog ("iInitiateStaticTest_2") == nullptr; }));
    pump (100);
    EXPECT_EQ (z.chooser.requests.size(), c.imports ? 1u : 0u);
    EXPECT_EQ (z.analysing() || z.passDialog().isNotEmpty(), c.imports);
    EXPECT_EQ (z.circuit()->getParameter ("WIZARD_QUESTION").toString(), "");
    if (c.imports)
        ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
}

INSTANTIATE_TEST_SUITE_P (answers, profilerGainQuestion,
                          ::testing::Values (gainAnswerCase { "continue", "Continue like this", true },
                                             gainAnswerCase { "cancel", "Cancel", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (profilerWizard, theHardwareRouteSavesTheTestTonesThenAnalysesTheirRecording)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    temporaryFolder take;
    // What the file is for comes first; then it goes where the player chose, as wav whatever the name typed.
    z.chooser.answer = take.file ("tones.aiff");
    notes.queueAnswer (0);
    z.module->paramToCore ("iInitiateLiveTest", 1);
    const auto tones = take.file ("tones.wav");
    ASSERT_TRUE (pumpUntil ([&] { return tones.existsAsFile(); }));
    ASSERT_EQ (notes.entries().size(), 1u);
    EXPECT_EQ (notes.entries()[0].text, juce::String (tonematch::tmx_profiler<float>::testToneInstruction));
    EXPECT_EQ (notes.entries()[0].buttons, juce::StringArray ({ "Ok" }));
    ASSERT_EQ (z.chooser.requests.size(), 1u);
    EXPECT_EQ (z.chooser.requests[0].title, "Save wave clip (*.wav)");
    EXPECT_EQ (z.chooser.requests[0].patterns, "*.wav");
    EXPECT_TRUE (z.chooser.requests[0].save);
    EXPECT_FALSE (z.chooser.previews[0]);
    EXPECT_EQ (loadSettingText ("tmx2_save_live_clip", {}), take.path().getFullPathName());
    std::vector<float> left, right;
    const int n = loadAudioFile (tones.getFullPathName(), left, right, rate, true, 0, false, true, false);
    EXPECT_EQ ((size_t) n, tonematch::buildTestToneSequence (tonematch::loadTestToneTemplates (false)).size());

    // The amplifier's recording of it, loaded through the live chooser with the audition preview.
    for (auto& v : left)
        v = 0.5f * std::tanh (8.0f * v);
    const auto recorded = take.file ("recorded.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (recorded, left, rate, 24).wasOk());
    z.chooser.answer = recorded;
    // "No" to the question about the controls chooses nothing; "Yes" goes on to the recording.
    notes.queueAnswer (1);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    pump (100);
    ASSERT_EQ (notes.entries().size(), 2u);
    EXPECT_EQ (notes.entries()[1].text, juce::String (tonematch::tmx_profiler<float>::liveControlsQuestion));
    EXPECT_FALSE (notes.entries()[1].text.contains ("TMX")) << "the question names a panel the player never sees";
    EXPECT_EQ (notes.entries()[1].buttons, juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (z.chooser.requests.size(), 1u);
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.chooser.requests.size() == 2; }));
    EXPECT_EQ (z.chooser.requests[1].title, "Load wave clip (*.wav)");
    EXPECT_EQ (z.chooser.requests[1].patterns, "*.wav;*.ogg;*.opus");
    EXPECT_FALSE (z.chooser.requests[1].save);
    EXPECT_TRUE (z.chooser.previews[1]);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo")) << z.lastMessage();
    EXPECT_EQ (loadSettingText ("tmx2_load_live_clip", {}), take.path().getFullPathName());
    const double peak = z.circuit()->getParameterValue ("fZpeakHz");
    EXPECT_TRUE (peak >= 35.0 && peak <= 200.0) << peak;
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
    EXPECT_TRUE (z.matched());
}

// The test tones played through another amplifier of the program (rendered by the command line through the Korvane
// 8808) and analysed: the analysis shows its passes with their progress, then its result.
TEST (profilerWizard, analysingTheTestTonesThroughAnotherAmplifierShowsProgressAndAResult)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    temporaryFolder take;
    z.chooser.answer = take.file ("tones.wav");
    notes.queueAnswer (0);
    z.module->paramToCore ("iInitiateLiveTest", 1);
    const auto tones = take.file ("tones.wav");
    ASSERT_TRUE (pumpUntil ([&] { return tones.existsAsFile(); }));
    const auto recorded = take.file ("through8808.wav");
    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { cliBinary().getFullPathName(), "render", "--data",
                                                   dataFolderLocation::get().getFullPathName(), "--module",
                                                   "Korvane 8808", tones.getFullPathName(),
                                                   recorded.getFullPathName() }));
    const auto output = render.readAllProcessOutput();
    ASSERT_TRUE (render.waitForProcessToFinish (60000));
    ASSERT_EQ (render.getExitCode(), 0u) << output;
    ASSERT_TRUE (recorded.existsAsFile()) << output;

    z.chooser.answer = recorded;
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    bool sawProgress = false;
    const bool ended = pumpUntil ([&] {
        const auto pass = z.passDialog();
        if (pass.isNotEmpty() && z.w.gui().ask ("RTGUI", pass, "PROGRESS_HEADER").toString().isNotEmpty())
            sawProgress = true;
        return z.dialog ("tmxprofiler_play_demo") != nullptr || (! z.analysing() && z.mode() == 1 && notes.entries().size() > 2);
    }, 60000);
    EXPECT_TRUE (ended) << "pass " << z.passDialog() << ", " << z.lastMessage();
    EXPECT_TRUE (sawProgress) << "no pass showed its progress";
    std::cout << "notes:";
    for (const auto& e : notes.entries())
        std::cout << " [" << e.text << "]";
    std::cout << "\nlast message: " << z.lastMessage() << "\n";
    EXPECT_NE (z.dialog ("tmxprofiler_play_demo"), nullptr) << "the A/B question did not come";
}

// With the A/B demo switched off (the options page's default) the analysis of the recorded test tones still ends
// with a word: what the module follows now and how loud it plays next to the recording.
TEST (profilerWizard, withoutTheDemoTheAnalysisEndsSayingWhatItDidAndHowLoudItPlays)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    setTmxComboDemo (false);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    temporaryFolder take;
    z.chooser.answer = take.file ("tones.wav");
    notes.queueAnswer (0);
    z.module->paramToCore ("iInitiateLiveTest", 1);
    const auto tones = take.file ("tones.wav");
    ASSERT_TRUE (pumpUntil ([&] { return tones.existsAsFile(); }));
    std::vector<float> left, right;
    loadAudioFile (tones.getFullPathName(), left, right, rate, true, 0, false, true, false);
    for (auto& v : left)
        v = 0.5f * std::tanh (8.0f * v);
    const auto recorded = take.file ("My amp.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (recorded, left, rate, 24).wasOk());
    z.chooser.answer = recorded;
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return notes.entries().size() >= 3 && ! z.analysing() && z.mode() == 1; }, 60000))
        << z.passDialog() << " " << z.lastMessage();
    EXPECT_EQ (z.dialog ("tmxprofiler_play_demo"), nullptr);
    const auto said = notes.entries().back().text;
    EXPECT_TRUE (said.startsWith ("Profiling done: this module now follows \"My amp\".")) << said;
    EXPECT_TRUE (said.contains ("Next to your amplifier's recording it plays")) << said;
    std::cout << said << "\n";
    EXPECT_TRUE (z.matched());
}

// An import of a recording that drives much harder than the model: the controls go up and the module plays louder;
// without the A/B demo the analysis ends telling by how much, and which way to turn the output to keep the level.
TEST (profilerWizard, anImportWithoutTheDemoTellsHowMuchLouderTheModulePlaysNow)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    setTmxComboDemo (false);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = z.recording;
    const double gainBefore = z.gain.load();
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return ! notes.entries().empty() && ! z.analysing() && z.mode() == 1; }, 60000))
        << z.passDialog() << " " << z.lastMessage();
    EXPECT_GT (z.gain.load(), gainBefore) << "the controls went up";
    const auto said = notes.entries().back().text;
    std::cout << said << "\n";
    EXPECT_TRUE (said.startsWith ("Profiling done: this module now follows \"amp\".")) << said;
    EXPECT_TRUE (said.contains (" dB louder than the module did before: turn the module's output down")) << said;
    EXPECT_TRUE (z.matched());
}
} // namespace tubeforge::test
