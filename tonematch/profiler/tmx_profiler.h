#pragma once
// "tmx_profiler": the circuit that makes a module's amplifier model match a real amplifier. In normal operation it
// runs its input (the left channel, written to both) through the measured amplifier response (the matching filter
// of its own tone-matching unit "amp_profiler") and a 17 kHz elliptic low-pass once a response exists, and through
// the generic cabinet response of the data folder ("profiles/tmx2_templates/generic_cab.opus") before that (the
// input passes unchanged when that file is missing). The measured response is saved with the
// module's state (raw little-endian floats, its rate in "StoredIRSR") and installed again by the next rebuild.
//
// Profiling runs off the audio path: a profilerJob analyses an imported recording against the modelled rig on a
// worker while the audio keeps running, and the finished unit (filter, profiles) is swapped in under the circuit's
// lock, which is the engine's chain lock, in a moment. The answers the module panel polls (readiness, enable states,
// the job's progress) are read-only parameters.
//
// The wizard leads the player through a run with the open editor's real-time items (nothing is shown without an
// editor): the file choices, the gain question, a dialog with the job's progress ("Cancel" drops the job and puts the
// amplifier's controls back), and once the job is installed the offer to play or save the A/B clip. Playing it
// switches the circuit to the clip's playback; the question offering it keeps the module silent. A timer on the
// message thread follows the job and the playback; the audio thread only moves a position.
//
// The import's chooser takes several recordings at once: a batch runs them one after the other, the last chosen
// first, each from the gain controls at their middle ("GAIN_PRIMARY", "GAIN_SECONDARY", "MASTER" at 0.5), with the
// module's friendly name following the recording in work. A batch asks nothing about the A/B clip; each recording
// ends as a module preset named after its file (without extension), and a batch leaves nothing to refine. "Cancel"
// in a pass ends the whole batch. A single recording imported again ("iInitiateStaticTestRefine", or the same file
// chosen once more) refines its profile: the gain controls stay as they are and only the response is measured again.

#include "circuits/effects/fx/fxcircuit.h"
#include "framework/filterdesign.h"
#include "framework/realtimeitems.h"
#include "tonematch/profiler/profileranalysis.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tubeforge::tonematch
{
template <typename T>
class tmx_profiler : public fx::fxCircuit<T>
{
public:
    tmx_profiler (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                  II_module* module);
    ~tmx_profiler() override;

    void declareParameters() override;
    void rebuild() override;
    void prepare() override;
    // Also the output low-pass's history and the dither's sign.
    void clearSignalState() override;
    void processMono() override;
    void processStereo() override;

    // The panel's enable states: "ENABLE_GAIN_PRIMARY", "ENABLE_GAIN_SECONDARY", "ENABLE_NOISEGATE", "ENABLE_MASTER".
    juce::var getParameterByAlias (const juce::String& name) override;
    // Read-only state: "TMX_IS_ENABLED_AND_RUNNING", "IS_READY_TO_BEGIN", "ENABLE_SEC_ENG_BUTTON",
    // "ENABLE_NOISEGATE_BUTTON", "iCanRefineStatic", "PROFILER_PROGRESS" (0 .. 1 while a job runs, -1 otherwise),
    // "WIZARD_QUESTION" (the open question's text, or empty); the commands below, which rest empty;
    // then the stored parameters.
    juce::var getParameter (const juce::String& name) override;

    bool hasStoredData() override;
    void saveStoredData (juce::MemoryBlock& out) override;
    // Keeps a copy (any byte count; a remainder of fewer than four bytes is ignored) for the next rebuild.
    void restoreStoredData (const void* data, size_t size) override;

    // True when a gain control of the amplifier is engaged for matching.
    bool hasEngagedGainControls();

    // Starts the analysis of an imported recording on a worker; false (with the message) when the recording is
    // refused or a job already runs. The test signal is the rig's input; the rig renders the module's amplifier.
    juce::Result startImportAnalysis (const juce::File& recording, clip testSignal, gainControls controls,
                                      std::unique_ptr<modelledRig> rig,
                                      float testLevel = profilerAnalysis::defaultTestLevel);
    // What renders the module's amplifier offline for the wizard's commands (installed by the engine's side).
    using rigFactory = std::function<std::unique_ptr<modelledRig>()>;
    // The live route: analyses a recording of the test-tone file (markers, noise floor, distortion demo, speaker
    // resonance stored in "fZpeakHz"), then makes the rig (which then models the measured speaker) and starts the job
    // against it; false with the message when the clip is refused or no rig can be made.
    juce::Result startLiveAnalysis (const juce::File& recording, clip testSignal, gainControls controls,
                                    const rigFactory& rigAfterSpeaker,
                                    float testLevel = profilerAnalysis::defaultTestLevel);
    void setRigFactory (rigFactory factory) { makeRig = std::move (factory); }
    // The test signal chosen by "bUsesGuitarProfile" and "cGuitarProfile" (which it may clear).
    juce::File getTestSignalPath (bool forceRender);

    // The question asked before an import when no gain control is engaged ("WIZARD_QUESTION" while it is open).
    static constexpr const char* gainQuestion =
        "You have not set any of the GAIN, VOLUME or MASTER controls.\n\nTo increase the quality of the profile, "
        "please engage & set the controls to match the sound of the recording. The positions need only be "
        "approximate.";

    // The wizard's texts.
    static constexpr const char* playDemoQuestion =
        "An A/B demo clip was created for you to compare the original with the simulation. Do you wish to play it "
        "now? You may want to connect your monitors or headphones.\nThe most common differences is due gain. If you "
        "are not happy with the simulation, most likely you need only adjust the gain & volume of the simulation.";
    static constexpr const char* playbackText = "A/B comparison between original and simulated amp";
    static constexpr const char* noContentText =
        "Difficulties reading audio file. Not enough samples above threshold volume.";
    static constexpr const char* testToneInstruction =
        "An audio file containing various test tones will be saved. Please play this file (using your favourite DAW) "
        "through the amp to be tested. At the same time, record the output of the amp with a mic of your choice. When "
        "done, please import the recorded file to proceed with software amp modeling.";
    static constexpr const char* liveControlsQuestion =
        "When importing a recording that is based on the test tones created by this module, the best results are "
        "usually achieved when setting the Gain & Tone controls of this module's front panel as they were on the "
        "hardware amplifier.\n\nContinue with the controls at current settings?";

    // Commands: "iInitiateStaticTest" (without an engaged gain control it opens the gain question
    // "iInitiateStaticTest_2": "Continue like this" goes on, "Cancel" or "Done" do not; then the recording is chosen,
    // unless the command carried its path), "iInitiateStaticTestRefine", "iInitiateLiveTest" (where the test-tone
    // file goes, chosen or carried), "iConcludeLiveTest" (the recorded test-tone file, chosen or carried),
    // "tmxprofiler_poll" (what the wizard's timer does), "tmxprofiler_post_silence" (normal processing again),
    // "bUsesGuitarProfile" and "cGuitarProfile" (kept as settings; the variant is rendered at once); and the answers
    // of the wizard's dialogs and file choices.
    int parameterChanged (const juce::String& name, const juce::var& value) override;

    // The wizard's dialog items and their progress, through the open editor (nothing without one).
    void openWizardDialog (const juce::String& item, const juce::String& title, const juce::String& text,
                           const juce::String& button1, const juce::String& button2, const juce::String& button3);
    void showWizardProgress (const juce::String& item, const juce::String& header, double from, double to,
                             const juce::String& unit);
    // The processing mode: 1 normal, 7 and 8 silence, 12 the A/B clip's playback, others pass the input through.
    void setMode (int newMode);
    // The routing values of the owning module: its output muted, the profiler's input and the module's input taken
    // from outside the module.
    void setRouting (bool muteOutput, bool tmxInputExternal, bool moduleInputExternal);
    // Normal processing and routing again.
    void endSequence();
    // Shows the running job's progress, installs a finished job and moves the wizard on, follows the playback.
    void pollWizard();
    // The pass dialog shown for the running job (empty when none).
    const juce::String& getPassDialog() const noexcept { return passItem; }
    // The words the last finished analysis ended with: what the module now follows, how its level changed (the demo
    // signal through the rig before and after) and, on the hardware route, how loud the modelled amplifier plays the
    // test tones' demo next to the recorded one.
    const juce::String& getResultText() const noexcept { return resultText; }
    // The sentence comparing two levels (decibels of the model over the recording).
    static juce::String levelSentence (double modelOverRecordingDb);
    // The sentence telling how the module's level changed (decibels after over before).
    static juce::String changeSentence (double afterOverBeforeDb);
    bool isDemoQuestionOpen() const noexcept { return demoQuestionOpen; }
    int getPlaybackPosition() const noexcept { return playbackPosition.load(); }
    size_t getPlaybackLength() const noexcept { return demoPlaybackClip.size(); }

    // On the message thread: when the job has finished, installs its unit under the circuit's lock (a moment) and
    // writes the A/B clip into folder; returns the job's outcome, or a failure "The analysis runs." before.
    juce::Result finishAnalysis (const juce::File& demoFolder);
    bool isAnalysing() const noexcept { return job != nullptr; }

    frequencymatcher& getMatcher() noexcept { return *matcher; }
    juce::File getDemoClip() const { return demoClip; }
    juce::String getLastImportPath() const { return lastImportPath; }
    // The recordings of a batch still to run (the next one last), and how many the last choice held.
    const juce::StringArray& getPendingFiles() const noexcept { return pendingFiles; }
    int getSelectedFileCount() const noexcept { return selectedFileCount; }
    // The message of the last command that failed (also reported to the user).
    juce::String getLastMessage() const { return lastMessage; }

    std::unique_ptr<frequencymatcher> matcher;
    std::atomic<int> mode { 1 };

private:
    bool filterActive() const noexcept;
    // True while this profiler hands its own speaker to the module's circuits (which hand it back to it).
    bool sendingSpeaker = false;
    // The filters and convolvers designed for the rate, their histories cleared.
    void resetProcessing();
    int readChannel() { return this->readInt ("CHANNEL"); }

    struct wizardTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };

    juce::Result canStart (const modelledRig* rig) const;
    realtimeItemHost::fileRequest fileChoice (const char* answer, const char* title, const char* folderSetting,
                                              const char* patterns, bool save) const;
    bool askForFile (const realtimeItemHost::fileRequest& request);
    juce::Result beginImport (const juce::String& path);
    juce::Result importFiles (const juce::StringArray& paths);
    juce::Result importNextFile();
    void finishBatchFile();
    void endBatch();
    juce::Result beginLiveAnalysis (const juce::String& path);
    juce::Result writeTestTones (const juce::String& path);
    juce::Result saveDemoClip (const juce::String& path);
    void followJob();
    void reportFailure (const juce::String& message);
    void showPassDialog();
    void closePassDialog();
    void cancelAnalysis();
    void showDemoQuestion();
    void startPlayback();
    void startPolling();
    juce::Result startJob (std::unique_ptr<profilerAnalysis> analysis, std::unique_ptr<modelledRig> rig);
    juce::Result startFromCommand (const juce::File& recording, bool live);

    irConvolver genericCab;
    // The generic cabinet read and prepared for the rate; false when its template is missing.
    static bool prepareGenericCabinet (irConvolver::prepared& cab, double rate);
    // What the module plays after its amplifier now, as a routine an analysis runs on its own thread: a copy of the
    // learnt response in service, else the generic cabinet.
    std::function<void (clip&)> whatPlaysNow();
    // What the circuit plays (the audio thread's alone): which sound, the learnt unit when it is one, the last
    // sample played, and the glide from it when the sound changed.
    enum { soundSilent, soundClip, soundCabinet, soundLearnt, soundStraight };
    int playingSound = -1;
    const frequencymatcher* playingUnit = nullptr;
    float lastPlayed = 0.0f, glideFrom = 0.0f;
    int glideLength = 960, glideLeft = 0;
    float glide (float next, int sound, const frequencymatcher* unit) noexcept;
    // The recent input (the audio thread's alone), a ring whose next write is at recentPosition.
    std::vector<float> recentInput = std::vector<float> (16384, 0.0f);
    int recentPosition = 0;
    void hearInput (float x) noexcept;
    void primeFromRecentInput (irConvolver& convolver) noexcept;
    ellipticLowPassFilter outputLowPass { 1 };
    bool lowPassDesigned = false;
    double ditherOffset = 1e-8;
    std::unique_ptr<profilerJob> job;
    std::shared_ptr<std::atomic<bool>> restoreControls;
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
    std::unique_ptr<wizardTimer> poller;
    juce::String passItem, passText;
    bool gainQuestionOpen = false, demoQuestionOpen = false, playbackEndSeen = false, runningDeferred = false;
    bool refiningJob = false;
    bool outputMuted = false, tmxInputExternal = false, moduleInputExternal = true;
    clip demoPlaybackClip;
    std::atomic<int> playbackPosition { 0 };
    std::atomic<bool> playbackEnded { false };
    rigFactory makeRig;
    juce::String lastMessage, pendingImport, question;
    // What the last finished analysis did, told when no A/B question follows it (empty otherwise).
    juce::String resultText, analysedName;
    clip importedRecording, hardwareDemo;
    // The loudness of the live recording's demo as the file held it (LUFS; silentLoudness without one).
    double recordedDemoLoudness = -200.0;
    juce::String lastImportPath, pendingPresetName;
    juce::StringArray pendingFiles;
    int selectedFileCount = 0;
    juce::File demoClip, clipFolder;
    juce::MemoryBlock storedIrData;
    double storedIrSampleRate = 0.0;
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class tmx_profiler<float>;
extern template class tmx_profiler<double>;
} // namespace tubeforge::tonematch
