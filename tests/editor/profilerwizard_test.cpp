// The amplifier profiler's wizard over a live editor: a module holding the profiler is inserted into the engine,
// the modelled amplifier is a slow soft clipper, and the player's choices go through the editor's real-time dialogs
// (their buttons clicked with the mouse) and through a stand-in for the file chooser. Snapshots go to
// build/gui-screenshots.
#include "tests/editor/profilerwizardworld.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
using namespace wizard;

// The render gate sets the pace of this test: shut for the first pass, let on one render at a time
// until the response pass, then open for the rest. Each dialog is therefore checked while the
// analysis is held or still running, and the checks on mode, clip and buttons follow only when the
// question is up.
TEST (profilerWizard, anImportShowsThePassWithProgressThenTheQuestionAndSkipEndsInNormalProcessing)
{
    wizardWorld z;
    // The world's constructor returns early when the module could not be inserted, leaving the
    // pointer null. Stopping here keeps the lines below from going through it.
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = z.recording;
    z.gate.allowed = 0; // the analysis waits in its first render until the test has seen the first pass
    // The panel's button (said by its control to the module's panel) carries no file: the recording is chosen
    // first, with the audition preview.
    auto* panel = dynamic_cast<jModuleGUI*> (z.module->getGUI());
    ASSERT_NE (panel, nullptr);
    panel->say ("jControl", "iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.analysing(); }));
    ASSERT_EQ (z.chooser.requests.size(), 1u);
    EXPECT_EQ (z.chooser.requests[0].title, "Load audio file containing only the desired amp sound.");
    EXPECT_EQ (z.chooser.requests[0].patterns, "*.wav;*.ogg;*.opus");
    EXPECT_FALSE (z.chooser.requests[0].save);
    EXPECT_TRUE (z.chooser.previews[0]);
    EXPECT_EQ (loadSettingText ("tmx2_import_folder", {}), z.recordings.path().getFullPathName());

    // The pass dialog with the job's progress while the audio goes on.
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_warble_software"));
    auto& gui = z.w.gui();
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_warble_software", "TEXT").toString(), "Applying amp dynamics...");
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_HEADER").toString(), "Progress");
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_UNIT").toString(), "%");
    EXPECT_EQ ((double) gui.ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_TO"), 100.0);
    // 0.2 s is 9600 samples, played as 19 blocks of 512. The gate is still shut, so if a block
    // waited for the held render this call would not return.
    z.play (0.2);
    pump (100);
    snapshot (z.w.window->content(), "profiler_wizard_pass");
    // The later passes follow with their own dialogs and a rising progress: the analysis goes on one render at a
    // time until the response pass shows.
    ASSERT_TRUE (pumpUntil ([&] {
        if (z.dialog ("tmxprofiler_test_software") != nullptr)
            return true;
        // Example: the first render makes started 1 while allowed is 0, so it waits. Allowing one
        // more sets allowed to 1, which frees that render, and the next one (started 2) waits
        // again. Without the check, calls made between renders would do nothing useful.
        if (z.gate.waiting())
            z.gate.allowOneMore();
        // An analysis that ends early also ends the wait, so the assertion below reports it at
        // once instead of after ten minutes.
        return ! z.analysing();
    }, 600000));
    ASSERT_NE (z.dialog ("tmxprofiler_test_software"), nullptr) << "the analysis ended without its response pass";
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_test_software", "TEXT").toString(), "Applying amp response...");
    EXPECT_GE ((double) gui.ask ("RTGUI", "tmxprofiler_test_software", "PROGRESS_VALUE"), 50.0);
    // The lookup skips dialogs that are already closing, so the old pass dialog need not have left
    // the screen yet.
    EXPECT_EQ (z.dialog ("tmxprofiler_warble_software"), nullptr);

    // The remaining renders need no holding. Left shut, the gate would keep the analysis from ever
    // reaching the question.
    z.gate.open();
    // Either event ends this long wait. If the analysis stops before its question is on screen,
    // the next line still gives the dialog time to appear, and prints the last message if it does
    // not.
    ASSERT_TRUE (pumpUntil ([&] { return z.dialog ("tmxprofiler_play_demo") != nullptr || ! z.analysing(); }, 600000));
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"))
        << "pass dialog " << z.passDialog() << ", message " << z.lastMessage();
    EXPECT_FALSE (z.analysing());
    EXPECT_TRUE (z.matched() || z.mode() == 8);
    EXPECT_EQ (z.mode(), 8) << "the question keeps the module silent";
    EXPECT_TRUE (z.demoClip().existsAsFile());
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_play_demo", "TEXT").toString(),
               juce::String (tonematch::tmx_profiler<float>::playDemoQuestion));
    auto* question = z.dialog ("tmxprofiler_play_demo");
    ASSERT_NE (question->getButtonBar(), nullptr);
    ASSERT_EQ (question->getButtonBar()->getButtonCount(), 3);
    EXPECT_EQ (question->getButtonBar()->getLabel (0), "Skip");
    EXPECT_EQ (question->getButtonBar()->getLabel (1), "Save...");
    EXPECT_EQ (question->getButtonBar()->getLabel (2), "Play");
    pump (100);
    snapshot (z.w.window->content(), "profiler_wizard_question");

    // The clipper's drive is 1 + 20 * gain: 5 at the starting gain of 0.2, against 16 in the
    // recording, which a gain of 0.75 would give. Only the direction is checked, not how close the
    // match comes.
    EXPECT_GT (z.gain.load(), 0.2) << "the model's gain rose toward the harder amplifier";
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
    EXPECT_TRUE (z.matched());
    EXPECT_EQ (z.dialog ("tmxprofiler_play_demo"), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return gui.getNumRealtimeItems() == 0; }));
}

TEST (profilerWizard, cancelDuringThePassLeavesTheModuleAsItWas)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = z.recording;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    // Cancel once the gain has been moved by a pass.
    ASSERT_TRUE (pumpUntil ([&] { return z.gain.load() != 0.2 && z.dialog (z.passDialog()) != nullptr; }));
    // Guards the meaning of the test: the Cancel must arrive while the analysis runs, not after it
    // has ended by itself.
    ASSERT_TRUE (z.analysing());
    ASSERT_TRUE (z.press (z.passDialog(), "Cancel"));
    ASSERT_TRUE (pumpUntil ([&] { return ! z.analysing(); }));
    // An exact comparison, because the passes move this control through the rig and a cancel has
    // to put back the very value it had before, not one near it.
    EXPECT_EQ (z.gain.load(), 0.2);
    EXPECT_FALSE (z.matched());
    EXPECT_EQ (z.mode(), 1);
    EXPECT_FALSE (z.demoClip().existsAsFile());
    pump (300);
    EXPECT_EQ (z.w.gui().getNumRealtimeItems(), 0);
    EXPECT_EQ ((int) z.circuit()->getParameter ("PROFILER_PROGRESS"), -1);
}

TEST (profilerWizard, playShowsThePositionAndDoneOrTheClipsEndBringsTheQuestionBack)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    // A fatal failure inside this helper returns from the helper only. The test then goes on to
    // the press below, which returns false when there is no question dialog and so ends the test.
    z.runToQuestion();
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
    ASSERT_TRUE (z.waitForDialog ("tmx_profiler_demo_playback"));
    EXPECT_EQ (z.mode(), 12);
    auto& gui = z.w.gui();
    EXPECT_EQ (gui.ask ("RTGUI", "tmx_profiler_demo_playback", "TEXT").toString(),
               "A/B comparison between original and simulated amp");
    EXPECT_EQ (gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_HEADER").toString(), "Playback position");
    EXPECT_EQ (gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_UNIT").toString(), "s");
    size_t length = 0;
    z.with ([&] (auto& p) { length = p.getPlaybackLength(); });
    // A clip of a second or less would run out during the one second played below, and the
    // question would replace the position being checked.
    ASSERT_GT (length, 48000u);
    EXPECT_NEAR ((double) gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_TO"), (double) length / rate, 1e-9);
    // One second of the clip: the dialog shows about that position.
    z.play (1.0);
    ASSERT_TRUE (pumpUntil ([&] {
        return (double) gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_VALUE") > 0.9;
    }));
    // Playing rounds up to whole blocks: one second becomes 94 blocks, or 48128 samples, about
    // 1.003 s. The upper bound leaves room for that but not for a position that runs ahead of the
    // audio.
    EXPECT_LT ((double) gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_VALUE"), 1.2);
    pump (100);
    snapshot (z.w.window->content(), "profiler_wizard_playback");
    ASSERT_TRUE (z.press ("tmx_profiler_demo_playback", "Done"));
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    EXPECT_EQ (z.mode(), 8);

    // Played to its end, the clip brings the question back by itself.
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
    ASSERT_TRUE (z.waitForDialog ("tmx_profiler_demo_playback"));
    // The whole length is enough wherever the playback starts, and the extra 0.1 s (4800 samples,
    // over nine blocks) carries it past the last sample.
    z.play ((double) length / rate + 0.1);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    EXPECT_EQ (z.dialog ("tmx_profiler_demo_playback"), nullptr);
    EXPECT_EQ (z.mode(), 8);

    // A clip that yields no samples ends its playback at once.
    recordingNotifier notes;
    scopedNotifier installed (notes);
    // The file stays in place but holds no audio, so this is the case of an unreadable clip and
    // not of a missing one.
    ASSERT_TRUE (z.demoClip().replaceWithText (""));
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 12 || z.mode() == 7; }));
    z.with ([&] (auto& p) { EXPECT_EQ (p.getPlaybackLength(), 0u); });
    // The end of the playback is expected once audio runs: 2400 samples, rounded up to five
    // blocks.
    z.play (0.05);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    EXPECT_EQ (z.mode(), 8);
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    EXPECT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
}

TEST (profilerWizard, saveWritesTheClipWhereChosenAsWav)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.runToQuestion();
    // Path and bytes are taken before the save, because afterwards the file is gone from this
    // place and could not be compared.
    const auto clipFile = z.demoClip();
    ASSERT_TRUE (clipFile.existsAsFile());
    juce::MemoryBlock written;
    ASSERT_TRUE (clipFile.loadFileAsData (written));
    temporaryFolder target;
    // The wrong extension is deliberate: "my amp.mp3" must be replaced by "my amp.wav", not
    // written as chosen or given a second ending.
    z.chooser.answer = target.file ("my amp.mp3");
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Save..."));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
    // The first request was the import made on the way to the question, so the save is the second,
    // at index 1.
    ASSERT_EQ (z.chooser.requests.size(), 2u);
    const auto& r = z.chooser.requests[1];
    EXPECT_EQ (r.title, "Save A/B demo audio clip (*.wav)");
    EXPECT_EQ (r.patterns, "*.wav");
    EXPECT_TRUE (r.save);
    EXPECT_FALSE (z.chooser.previews[1]);
    const auto saved = target.file ("my amp.wav");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (target.file ("my amp.mp3").exists());
    juce::MemoryBlock copy;
    ASSERT_TRUE (saved.loadFileAsData (copy));
    EXPECT_EQ (copy, written);
    EXPECT_FALSE (clipFile.existsAsFile()) << "the clip moved";
    EXPECT_EQ (loadSettingText ("tmx2_democlip_folder", {}), target.path().getFullPathName());
    // The next save starts in that folder.
    EXPECT_EQ (z.dialog ("tmxprofiler_play_demo"), nullptr);
}

TEST (profilerWizard, closingTheEditorDuringTheQuestionOrThePlaybackReturnsToNormalProcessing)
{
    for (bool playing : { false, true })
    {
        // Each case needs a world of its own, since the editor is destroyed in it.
        wizardWorld z;
        ASSERT_NE (z.module, nullptr);
        z.runToQuestion();
        if (playing)
        {
            ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
            ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 12; }));
        }
        // Without this check a module already back in normal processing would pass the test
        // without the closing having done anything.
        EXPECT_NE (z.mode(), 1);
        z.w.editor.reset();
        EXPECT_TRUE (pumpUntil ([&] { return z.mode() == 1; })) << (playing ? "playing" : "question");
        // Closing the editor drops the question, not the match: the result stays in force as it
        // does after Skip.
        EXPECT_TRUE (z.matched());
    }
}

TEST (profilerWizard, aRecordingWithoutEnoughContentIsToldInTheWizardsDialog)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    // One loud click, then half a minute of noise below the gate of the recording (yet above its trim level).
    clip quiet ((size_t) (30.0 * rate));
    // The fixed seed gives the same noise, and so the same verdict on the recording, in every run.
    std::mt19937 g (9);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (auto& v : quiet)
        v = 0.03f * u (g);
    quiet[100] = 1.0f;
    const auto file = z.recordings.file ("quiet.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (file, quiet, rate, 24).wasOk());
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = file;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (z.waitForDialog ("error_no_content")) << z.lastMessage();
    EXPECT_EQ (z.w.gui().ask ("RTGUI", "error_no_content", "TEXT").toString(),
               "Difficulties reading audio file. Not enough samples above threshold volume.");
    EXPECT_FALSE (z.analysing());
    EXPECT_EQ (z.mode(), 1);
    // The refusal comes before a pass has left its mark on the amplifier's gain.
    EXPECT_EQ (z.gain.load(), 0.2);
    ASSERT_TRUE (z.press ("error_no_content", "Cancel"));
    EXPECT_TRUE (pumpUntil ([&] { return z.w.gui().getNumRealtimeItems() == 0; }));
    EXPECT_FALSE (z.matched());
}

TEST (profilerWizard, aCancelledChoiceStartsNothing)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = juce::File();
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.chooser.requests.size() == 1; }));
    recordingNotifier notes;
    scopedNotifier installed (notes);
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.chooser.requests.size() == 2; }));
    // Something that must not happen needs time to show itself, so messages are pumped on before
    // the checks.
    pump (100);
    EXPECT_FALSE (z.analysing());
    EXPECT_EQ (z.mode(), 1);
    EXPECT_EQ (z.w.gui().getNumRealtimeItems(), 0);
    EXPECT_FALSE (z.matched());
}

TEST (profilerWizard, realtimeItemsMayBeOpenedFromAnyThreadAndNothingIsShownWithoutAnEditor)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    std::thread other ([&] {
        z.with ([] (auto& p) {
            p.openWizardDialog ("tmxprofiler_warble_software", {}, "Applying amp dynamics...", "Cancel", {}, {});
            p.showWizardProgress ("tmxprofiler_warble_software", "Progress", 0.0, 100.0, "%");
        });
    });
    // The test's thread pumps no messages while it waits here, so a dialog call that waited for
    // the message thread would hang. The dialog can appear only in the wait that follows.
    other.join();
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_warble_software"));
    EXPECT_EQ (z.w.gui().ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_HEADER").toString(), "Progress");
    // Without the editor the wizard shows nothing and an import still runs to its end.
    z.w.editor.reset();
    EXPECT_FALSE (realtimeItemHost::isInstalled (&z.w.engine()));
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    // A path in place of the 1 names the recording directly, so no file has to be chosen.
    z.module->paramToCore ("iInitiateStaticTest", z.recording.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return z.analysing(); })) << z.lastMessage();
    ASSERT_TRUE (pumpUntil ([&] { return ! z.analysing(); }));
    // With nobody to answer the question, the module must not stay in the mode that waits for it,
    // as it does in the tests with an editor.
    EXPECT_EQ (z.mode(), 1);
    EXPECT_TRUE (z.matched());
}
} // namespace tubeforge::test
