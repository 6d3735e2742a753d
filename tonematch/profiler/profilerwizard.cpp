// The amplifier profiler's wizard on the open editor: its dialogs and their progress, the processing mode and the
// module's routing through a sequence, the poll that follows a running job, the pass dialogs, the A/B question and
// the clip's playback and its saving.
#include "tonematch/profiler/tmx_profiler.h"

#include "framework/moduleinterface.h"
#include "storage/audiofileloading.h"
#include "storage/options.h"
#include "storage/settings.h"
#include "tonematch/profiler/profilerfiles.h"

namespace tubeforge::tonematch
{
// Carries a profiling sequence through the editor's dialogs, from a running job to normal
// processing again. A timer drives pollWizard, which hands an existing job to followJob; that
// shows the current pass or, at the end, takes over the result and goes on to the next recording
// of a batch or to the A/B question. Question and playback alternate through parameterChanged,
// where the dialogs' answers arrive. The mode is shared with the audio thread, which plays the
// clip and flags its end. Failure, cancel and a closed editor all lead to endSequence.
template <typename T>
juce::Result tmx_profiler<T>::saveDemoClip (const juce::String& path)
{
    const auto target = juce::File (path).withFileExtension ("wav");
    // The folder is remembered before the write, so it is kept even when saving fails.
    saveSettingText ("tmx2_democlip_folder", target.getParentDirectory().getFullPathName());
    auto r = saveDemoClipAs (demoClip, target);
    // The clip moves to where the player wanted it.
    if (r.wasOk() && demoClip != target)
        demoClip.deleteFile();
    return r;
}

// The button texts are also the answers: parameterChanged gets the item's name and compares the
// value with words such as "Play" or "Save...", so a label changed here must change there too.
template <typename T>
void tmx_profiler<T>::openWizardDialog (const juce::String& item, const juce::String& title, const juce::String& text,
                                        const juce::String& button1, const juce::String& button2,
                                        const juce::String& button3)
{
    auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
    realtimeItemHost::with (engine, [&] (realtimeItemHost& host) {
        host.openRealtimeItem (this, item, title, text, button1, button2, button3);
    });
}

// The start value goes in twice, as the first position and as the lower end of the range. Later
// updates pass only a new position, with zeros and no unit for the rest.
template <typename T>
void tmx_profiler<T>::showWizardProgress (const juce::String& item, const juce::String& header, double from,
                                          double to, const juce::String& unit)
{
    auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
    realtimeItemHost::with (engine, [&] (realtimeItemHost& host) { host.setRealtimeItem (item, header, from, from, to, unit); });
}

// processMono picks its sound by this number: 1 is normal processing, 7 and 8 are silence, 12
// plays the A/B clip. The lock is released before the steps are refreshed.
template <typename T>
void tmx_profiler<T>::setMode (int newMode)
{
    {
        optionalScopedLock l (this->lock());
        mode.store (newMode);
    }
    this->refreshSteps();
}

template <typename T>
void tmx_profiler<T>::setRouting (bool muteOutput, bool tmxExternal, bool moduleExternal)
{
    // The three flags are kept even when there is no module to send them to.
    outputMuted = muteOutput;
    tmxInputExternal = tmxExternal;
    moduleInputExternal = moduleExternal;
    if (this->module == nullptr)
        return;
    this->module->paramToCoreInternal ("MODULE_OUTPUT_GAIN", muteOutput ? 0.0 : 1.0, false);
    this->module->paramToCoreInternal ("TMX_INPUT_EXTERNAL", tmxExternal, false);
    this->module->paramToCoreInternal ("MODULE_INPUT_EXTERNAL", moduleExternal, false);
}

// The one way back to normal playing: mode 1, output open and the module on its external input,
// the same routing prepare sets outside a sequence.
template <typename T>
void tmx_profiler<T>::endSequence()
{
    demoQuestionOpen = false;
    setMode (1);
    setRouting (false, false, true);
}

template <typename T>
void tmx_profiler<T>::startPolling()
{
    // Without a message manager no timer can run; the "tmxprofiler_poll" parameter then does the
    // same work one step at a time.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    if (poller == nullptr)
    {
        poller = std::make_unique<wizardTimer>();
        // The callback holds a bare pointer to this profiler, which is why the destructor drops
        // the poller before anything else.
        poller->tick = [this] { pollWizard(); };
    }
    if (! poller->isTimerRunning())
        poller->startTimer (50);
}

template <typename T>
void tmx_profiler<T>::pollWizard()
{
    if (job != nullptr)
        followJob();
    // At the clip's last sample processMono has already changed the mode from 12 to 7, so the mode
    // alone would miss the end. The second test gives one more pass to report it.
    const bool playing = mode.load() == 12 || (playbackEnded.load() && ! playbackEndSeen);
    if (playing)
    {
        const double rate = this->sampleRate > 0.0 ? this->sampleRate : 48000.0;
        auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
        // The position counts samples: 96000 of them at 48 kHz show as 2 seconds.
        const double seconds = playbackPosition.load() / rate;
        const bool host = realtimeItemHost::with (engine, [&] (realtimeItemHost& h) {
            h.setRealtimeItem ("tmx_profiler_demo_playback", "Playback position", seconds, 0.0, 0.0, {});
        });
        if (playbackEnded.load() && ! playbackEndSeen)
        {
            // Marked before the message goes out, so that one ending is answered once and not
            // again at each tick.
            playbackEndSeen = true;
            // The end closes the playback dialog, whose answer brings the question back.
            if (host)
                realtimeItemHost::with (engine, [] (realtimeItemHost& h) {
                    h.postRealtimeMessage ("tmx_profiler_demo_playback", "Next");
                });
            else
                parameterChanged ("tmx_profiler_demo_playback", "Next");
        }
    }
    // The question and the playback keep the module silent: an editor that closes meanwhile takes their dialogs
    // with it, and normal processing returns.
    if ((demoQuestionOpen || mode.load() == 12 || mode.load() == 7) && job == nullptr)
    {
        // Only a wizard without a job gets here: an analysis that is still running goes on when
        // the editor closes.
        auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
        if (! realtimeItemHost::isInstalled (engine))
            endSequence();
    }
    // The job is tested afresh because followJob may just have started a batch's next recording.
    // After a clip's end the timer may stop here too; showDemoQuestion starts it again if the
    // question returns.
    if (job == nullptr && ! demoQuestionOpen && mode.load() != 12 && poller != nullptr)
        poller->stopTimer();
}

template <typename T>
void tmx_profiler<T>::followJob()
{
    if (! job->isFinished())
    {
        showPassDialog();
        return;
    }
    // A folder of this circuit's own in the temporary folder: two profilers never overwrite each other's clip.
    if (clipFolder == juce::File())
    {
        // Made once, at the first finished job, and used for later ones; the destructor deletes it
        // with its contents.
        clipFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tubeforge_ab_clips", {}, false);
        clipFolder.createDirectory();
    }
    const auto r = finishAnalysis (clipFolder);
    closePassDialog();
    lastMessage = r.failed() ? r.getErrorMessage() : juce::String();
    if (r.failed())
    {
        // The batch is dropped first: one failed recording also ends those still waiting behind
        // it.
        endBatch();
        reportFailure (r.getErrorMessage());
        endSequence();
        return;
    }
    // This is the number of files chosen, not of those left, so the last of three recordings still
    // counts as part of a batch and brings up no A/B question.
    if (selectedFileCount > 1)
        finishBatchFile();
    else
        showDemoQuestion();
}

template <typename T>
void tmx_profiler<T>::showPassDialog()
{
    if (job == nullptr)
        return;
    // The dialog follows the wording of the job's step, so a step renamed in the analysis must be
    // renamed in the tests below. A step that matches none keeps the default item and text.
    const auto step = job->getStep();
    const float progress = job->getProgress();
    juce::String item = "tmxprofiler_warble_software", text = "Applying amp dynamics...";
    // A refinement has no dynamics pass: its recording is read under the response pass's dialog.
    if (refiningJob)
    {
        item = "tmxprofiler_test_software";
        text = "Applying amp response...";
    }
    if (step.startsWith ("Tweaking amp dynamics"))
        text = step;
    else if (step.startsWith ("Analysing the modelled") || step.startsWith ("Building"))
    {
        item = "tmxprofiler_test_software";
        text = "Applying amp response...";
    }
    else if (step.startsWith ("Recording") || step == "Done")
    {
        item = "tmxprofiler_demo_software";
        text = selectedFileCount > 1 ? "Post analysis..." : "Post analysis (2/2)";
    }
    // A new job starts with an empty passItem, so its first call always opens a dialog. After that
    // a changed item closes the old dialog and opens the next, while a changed text alone opens
    // the same item again.
    if (item != passItem)
    {
        closePassDialog();
        openWizardDialog (item, {}, text, "Cancel", {}, {});
        showWizardProgress (item, "Progress", 0.0, 100.0, "%");
    }
    else if (text != passText)
        openWizardDialog (item, {}, text, "Cancel", {}, {});
    passItem = item;
    passText = text;
    auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
    realtimeItemHost::with (engine, [&] (realtimeItemHost& h) {
        // The job reports a fraction, the dialog shows percent: 0.25 becomes 25, and anything
        // above 1 stays at 100.
        h.setRealtimeItem (item, "Progress", 100.0 * juce::jlimit (0.0f, 1.0f, progress), 0.0, 0.0, {});
    });
}

template <typename T>
void tmx_profiler<T>::closePassDialog()
{
    if (passItem.isEmpty())
        return;
    auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
    // The name is cleared before the message goes out. "Next" matters: parameterChanged takes any
    // other answer from a pass dialog as the player's cancel and would end a running job.
    const auto item = std::exchange (passItem, juce::String());
    passText = {};
    realtimeItemHost::with (engine, [&] (realtimeItemHost& h) { h.postRealtimeMessage (item, "Next"); });
}

template <typename T>
void tmx_profiler<T>::cancelAnalysis()
{
    // The job's unit never reaches the circuit, and the rig puts the controls back as it goes.
    if (restoreControls != nullptr)
        restoreControls->store (true);
    // The flag above must be set before this line, since restoringRig reads it in its destructor;
    // set later, the controls would stay where the analysis moved them.
    job.reset();
    // Forgotten without posting "Next", unlike in closePassDialog.
    passItem = {};
    passText = {};
    lastMessage = {};
    // A cancel ends a whole batch; the recordings finished before keep their presets.
    endBatch();
    endSequence();
}

template <typename T>
void tmx_profiler<T>::showDemoQuestion()
{
    auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
    // A clip that was saved elsewhere has been moved away, so it no longer exists here and the
    // question is not asked again.
    if (! getTmxComboDemo() || ! demoClip.existsAsFile() || ! realtimeItemHost::isInstalled (engine))
    {
        // Without the A/B question the analysis still ends with a word on what it did.
        if (resultText.isNotEmpty() && realtimeItemHost::isInstalled (engine))
            this->reportMessage (std::exchange (resultText, juce::String()));
        endSequence();
        return;
    }
    // Set before the dialog opens, because parameterChanged ignores an answer while no question is
    // open.
    demoQuestionOpen = true;
    setMode (8);
    setRouting (true, false, false);
    openWizardDialog ("tmxprofiler_play_demo", {}, playDemoQuestion, "Skip", "Save...", "Play");
    startPolling();
}

template <typename T>
void tmx_profiler<T>::startPlayback()
{
    const double rate = this->sampleRate;
    std::vector<float> left, right;
    // The file is read outside the lock, so that only the swap below can hold up the audio. With
    // no sample rate yet the clip stays empty.
    if (rate > 0.0)
        loadAudioFile (demoClip.getFullPathName(), left, right, rate, true, 60000, false, true, true);
    {
        optionalScopedLock l (this->lock());
        demoPlaybackClip = std::move (left);
        // Rewound together with the swap: processMono indexes the clip with this position, and an
        // old one would start the new clip midway or end it at once.
        playbackPosition.store (0);
        playbackEnded.store (false);
    }
    playbackEndSeen = false;
    openWizardDialog ("tmx_profiler_demo_playback", {}, playbackText, "Done", {}, {});
    // The bar's range is the clip's length in seconds, for example 480000 samples at 48 kHz give
    // 10.
    showWizardProgress ("tmx_profiler_demo_playback", "Playback position", 0.0,
                        rate > 0.0 ? (double) demoPlaybackClip.size() / rate : 0.0, "s");
    // An empty clip ends at its first sample.
    setMode (12);
    // The question had muted the module's output; this opens it again for the clip.
    setRouting (false, false, false);
    startPolling();
}

#define TF_WIZARD_MEMBERS(T)                                                                                             \
    template void tmx_profiler<T>::openWizardDialog (const juce::String&, const juce::String&, const juce::String&,    \
                                                     const juce::String&, const juce::String&, const juce::String&); \
    template void tmx_profiler<T>::showWizardProgress (const juce::String&, const juce::String&, double, double,      \
                                                       const juce::String&);                                          \
    template void tmx_profiler<T>::setMode (int);                                                                      \
    template void tmx_profiler<T>::setRouting (bool, bool, bool);                                                     \
    template void tmx_profiler<T>::endSequence();                                                                      \
    template void tmx_profiler<T>::startPolling();                                                                     \
    template void tmx_profiler<T>::pollWizard();                                                                       \
    template void tmx_profiler<T>::followJob();                                                                        \
    template void tmx_profiler<T>::showPassDialog();                                                                   \
    template void tmx_profiler<T>::closePassDialog();                                                                  \
    template void tmx_profiler<T>::cancelAnalysis();                                                                   \
    template void tmx_profiler<T>::showDemoQuestion();                                                                 \
    template void tmx_profiler<T>::startPlayback();                                                                    \
    template juce::Result tmx_profiler<T>::saveDemoClip (const juce::String&);
// Both sample types are needed, matching the two class instantiations in tmx_profiler.cpp.
TF_WIZARD_MEMBERS (float)
TF_WIZARD_MEMBERS (double)
#undef TF_WIZARD_MEMBERS
} // namespace tubeforge::tonematch
