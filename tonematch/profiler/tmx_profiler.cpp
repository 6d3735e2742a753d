// "tmx_profiler": the amplifier profiler circuit and its registry entry.
#include "tonematch/profiler/tmx_profiler.h"
#include "tonematch/matching/integratedloudness.h"

#include "framework/moduleinterface.h"
#include "platform/notifier.h"
#include "storage/options.h"
#include "storage/settings.h"
#include "storage/audiofileloading.h"
#include "tonematch/circuits/circuitfilerequest.h"
#include "tonematch/profiler/guitartestsignal.h"
#include "tonematch/profiler/liveclipanalysis.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tonematch/profiler/profilerparameters.h"
#include "tonematch/profiler/restoringrig.h"
#include "tonematch/circuits/storedresponse.h"
#include "tonematch/profiler/tmxprofilercircuits.h"

#include <utility>

namespace tubeforge::tonematch
{
template <typename T>
tmx_profiler<T>::tmx_profiler (const juce::String& typeName, int suid, juce::ValueTree parameters,
                               jSimpleArchive* archive, II_module* module)
    : fx::fxCircuit<T> (typeName, suid, std::move (parameters), archive, module),
      matcher (std::make_unique<frequencymatcher> ("amp_profiler"))
{
    // The panel drives the profiler before audio runs: alias changes reach it from the start.
    if (module != nullptr)
        module->bHoldsProfiler = true;
}

template <typename T>
tmx_profiler<T>::~tmx_profiler()
{
    poller.reset();
    job.reset();
    if (clipFolder != juce::File())
        clipFolder.deleteRecursively();
}

template <typename T>
void tmx_profiler<T>::declareParameters()
{
    declareProfilerParameters (*this);
}

namespace
{
// The rate at which the generic cabinet's level is set.
constexpr double cabinetReferenceRate = 48000.0;
} // namespace

template <typename T>
void tmx_profiler<T>::rebuild()
{
    const double rate = this->sampleRate;
    if (! (rate > 0.0))
        return;
    // The generic cabinet is read and transformed here; only its installation waits for the chain lock.
    irConvolver::prepared cab;
    prepareGenericCabinet (cab, rate);
    optionalScopedLock l (this->lock());
    genericCab.headLength = 256;
    if (cab.valid)
        genericCab.install (cab, true);
    else
        genericCab.clear();
    // A response restored from a preset is installed now, at the rate the module runs.
    if (storedIrData.getSize() > 0)
        installStoredResponse (*matcher, storedIrData, storedIrSampleRate, "TmxProfiler", "amp_profiler");
    storedIrData.reset();
    matcher->prepareFilter (rate);
}

template <typename T>
bool tmx_profiler<T>::prepareGenericCabinet (irConvolver::prepared& cab, double rate)
{
    auto cabinet = loadTemplate (profilerTemplate ("generic_cab.opus"), rate, false);
    if (cabinet.empty())
        return false;
    irConvolver::loadOptions options;
    options.sampleRate = rate;
    options.monoMix = true;
    options.normalizeRms = true;
    // Its level is set by the RMS of the response's first half, as read at 48 kHz. Read at another rate the
    // response has as many more samples of the same size, which sum to a louder filter: scaled by 48 kHz over
    // the rate, the cabinet plays as loud at every rate (at the module's upsampled quality, twice the rate, it
    // played 6 dB louder and drove the output into the limiter).
    const float gain = irConvolver::responseGain (cabinet.data(), nullptr, (int) cabinet.size(), options)
                       * (float) (cabinetReferenceRate / rate);
    for (auto& s : cabinet)
        s *= gain;
    options.normalizeRms = false;
    return irConvolver::prepare (cab, 256, cabinet.data(), nullptr, (int) cabinet.size(), options);
}

template <typename T>
void tmx_profiler<T>::clearSignalState()
{
    // What prepare resets, without telling the module's circuits the speaker again (that would analyse them anew
    // and install their filters with a glide).
    resetProcessing();
    this->clearAntiAliasingState();
    optionalScopedLock l (this->lock());
    outputLowPass.reset();
    ditherOffset = 1e-8;
}

template <typename T>
void tmx_profiler<T>::resetProcessing()
{
    const double rate = this->sampleRate;
    optionalScopedLock l (this->lock());
    // The low-pass after the measured response; a rate too low for a 17 kHz cut-off leaves it out.
    lowPassDesigned = rate > 17000.0 / 0.45;
    if (lowPassDesigned)
        designEllipticLowPass (outputLowPass, 6, rate, 17000.0, 0.01, 0.0);
    if (rate > 0.0)
        matcher->prepareFilter (rate);
    matcher->setEnabled (true);
    if (matcher->filter != nullptr)
        matcher->filter->convolver.reset();
    genericCab.reset();
    // Changes of what plays glide over 20 ms; after a reset the first sound plays at once.
    glideLength = std::max (1, (int) std::lround (0.02 * (rate > 0.0 ? rate : 48000.0)));
    glideLeft = 0;
    playingSound = -1;
    playingUnit = nullptr;
    lastPlayed = 0.0f;
}

template <typename T>
void tmx_profiler<T>::prepare()
{
    resetProcessing();
    if (this->module == nullptr)
        return;
    // The module's speaker-load circuits model the speaker this profiler measured (or its stored defaults), also
    // after a preset was loaded again.
    this->module->sendMetaToCircuits ("SpeakerImpedanceGen2",
                                      speakerImpedanceEqText (this->readDouble ("fZpeakHz"),
                                                              this->readDouble ("fZpeakDb"),
                                                              this->readDouble ("fZpeakQ")));
    // Outside a sequence the module plays as in normal operation.
    if (mode.load() == 1)
        setRouting (false, false, true);
}

template <typename T>
bool tmx_profiler<T>::filterActive() const noexcept
{
    return mode == 1 && matcher->isFilterActive();
}

template <typename T>
void tmx_profiler<T>::processMono()
{
    const int m = mode.load (std::memory_order_relaxed);
    hearInput (this->in (0).left);
    if (m == 12)
    {
        // The A/B clip at its own level; its end silences the circuit until the wizard goes on.
        int p = playbackPosition.load (std::memory_order_relaxed);
        float s = 0.0f;
        if (p < (int) demoPlaybackClip.size())
            s = demoPlaybackClip[(size_t) p++];
        playbackPosition.store (p, std::memory_order_relaxed);
        if (p >= (int) demoPlaybackClip.size())
        {
            mode.store (7, std::memory_order_relaxed);
            playbackEnded.store (true);
        }
        this->writeBoth (glide (s, soundClip, nullptr));
        return;
    }
    if (m == 7 || m == 8)
    {
        this->writeBoth (glide (0.0f, soundSilent, nullptr));
        return;
    }
    float x = this->in (0).left;
    int sound = soundStraight;
    if (filterActive())
    {
        // A learnt response new to the audio path first hears the recent input, so that it carries the sound on
        // rather than starting it from silence.
        if (playingUnit != matcher.get() || playingSound != soundLearnt)
            primeFromRecentInput (matcher->filter->convolver);
        const float y = matcher->filter->convolver.processSample (x, 0);
        ditherOffset = -ditherOffset;
        x = lowPassDesigned ? static_cast<float> (outputLowPass.process (0, (double) y + ditherOffset)) : y;
        sound = soundLearnt;
    }
    else if (mode == 1 && genericCab.isLoaded())
    {
        x = genericCab.processSample (x, 0);
        sound = soundCabinet;
    }
    this->writeBoth (glide (x, sound, sound == soundLearnt ? matcher.get() : nullptr));
}

template <typename T>
void tmx_profiler<T>::hearInput (float x) noexcept
{
    recentInput[(size_t) recentPosition] = x;
    if (++recentPosition == (int) recentInput.size())
        recentPosition = 0;
}

template <typename T>
void tmx_profiler<T>::primeFromRecentInput (irConvolver& convolver) noexcept
{
    // The input before this sample (its own goes through the convolver next).
    const int size = (int) recentInput.size();
    convolver.reset();
    const int count = std::clamp (convolver.getLength(), 0, size - 1);
    int at = (recentPosition - 1 - count + 2 * size) % size;
    for (int j = 0; j < count; ++j)
    {
        convolver.processSample (recentInput[(size_t) at], 0);
        if (++at == size)
            at = 0;
    }
}

template <typename T>
float tmx_profiler<T>::glide (float next, int sound, const frequencymatcher* unit) noexcept
{
    // What the circuit plays changed (it fell silent for an analysis, a learnt response took over, the A/B clip
    // began or ended): the new sound fades in over the last sample played, which fades out, so that the change
    // never steps.
    if (sound != playingSound || unit != playingUnit)
    {
        if (playingSound >= 0)
        {
            glideFrom = lastPlayed;
            glideLeft = glideLength;
        }
        playingSound = sound;
        playingUnit = unit;
    }
    if (glideLeft > 0)
    {
        const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) (glideLength - glideLeft + 1)
                                                / (float) glideLength);
        next = w * next + (1.0f - w) * glideFrom;
        --glideLeft;
    }
    lastPlayed = next;
    return next;
}

template <typename T>
void tmx_profiler<T>::processStereo()
{
    processMono();
}

template <typename T>
juce::var tmx_profiler<T>::getParameterByAlias (const juce::String& name)
{
    const int ch = readChannel();
    const bool upperChannel = ch == 2 || ch == 3;
    if (name == "ENABLE_GAIN_PRIMARY" || name == "ENABLE_MASTER")
        return 1;
    if (name == "ENABLE_GAIN_SECONDARY")
        return this->readInt ("iSecondaryGainEngaged") == 1 && upperChannel ? 1 : 0;
    if (name == "ENABLE_NOISEGATE")
        return this->readInt ("iNoisegateEngaged") == 1 && upperChannel ? 1 : 0;
    return fx::fxCircuit<T>::getParameterByAlias (name);
}

template <typename T>
bool tmx_profiler<T>::hasEngagedGainControls()
{
    const int ch = readChannel();
    return this->readInt ("iPrimaryGainEngaged") == 1 || this->readInt ("iMasterEngaged") == 1
           || (this->readInt ("iSecondaryGainEngaged") == 1 && (ch == 2 || ch == 3));
}

template <typename T>
juce::var tmx_profiler<T>::getParameter (const juce::String& name)
{
    const int ch = readChannel();
    if (name == "TMX_IS_ENABLED_AND_RUNNING")
        return filterActive() ? 1 : 0;
    if (name == "IS_READY_TO_BEGIN")
        return hasEngagedGainControls() ? 1 : 0;
    if (name == "ENABLE_SEC_ENG_BUTTON" || name == "ENABLE_NOISEGATE_BUTTON")
        return ch == 2 || ch == 3 ? 1 : 0;
    if (name == "iCanRefineStatic")
        return lastImportPath.isNotEmpty() ? 1 : 0;
    if (name == "WIZARD_QUESTION")
        return question;
    if (name == "PROFILER_PROGRESS")
        return job != nullptr ? (double) job->getProgress() : -1.0;
    // The commands rest empty: a panel's push button says 1 to start one, a caller may name the file instead.
    if (name == "iInitiateStaticTest" || name == "iInitiateStaticTestRefine" || name == "iInitiateLiveTest"
        || name == "iConcludeLiveTest")
        return juce::String();
    return fx::fxCircuit<T>::getParameter (name);
}

template <typename T>
bool tmx_profiler<T>::hasStoredData()
{
    return hasStoredResponse (*matcher);
}

template <typename T>
void tmx_profiler<T>::saveStoredData (juce::MemoryBlock& out)
{
    const double rate = saveStoredResponse (*matcher, out);
    if (rate > 0.0)
        this->storeParameter ("StoredIRSR", rate, true);
}

template <typename T>
void tmx_profiler<T>::restoreStoredData (const void* data, size_t size)
{
    keepStoredResponse (storedIrData, storedIrSampleRate, data, size, this->getParameterValue ("StoredIRSR"));
}

template <typename T>
juce::Result tmx_profiler<T>::canStart (const modelledRig* rig) const
{
    if (job != nullptr)
        return juce::Result::fail ("A profiling analysis is already running.");
    if (rig == nullptr)
        return juce::Result::fail ("The modelled amplifier could not be rendered.");
    return juce::Result::ok();
}

template <typename T>
juce::Result tmx_profiler<T>::startJob (std::unique_ptr<profilerAnalysis> analysis, std::unique_ptr<modelledRig> rig)
{
    restoreControls = std::make_shared<std::atomic<bool>> (false);
    refiningJob = analysis->isRefinement();
    analysis->playedBefore = whatPlaysNow();
    job = std::make_unique<profilerJob> (std::move (analysis),
                                         std::make_unique<restoringRig> (std::move (rig), restoreControls));
    passItem = {};
    passText = {};
    showPassDialog();
    startPolling();
    return juce::Result::ok();
}

template <typename T>
juce::Result tmx_profiler<T>::startImportAnalysis (const juce::File& recording, clip testSignal,
                                                   gainControls controls, std::unique_ptr<modelledRig> rig,
                                                   float testLevel)
{
    if (auto r = canStart (rig.get()); r.failed())
        return r;
    clip imported;
    if (auto r = importRecording (recording, this->sampleRate, imported); r.failed())
        return r;
    // The recording imported last, again, refines its profile (the file system decides whether letter case tells
    // two paths apart): the gain controls stay as they are and the module keeps its name; a new recording names the
    // module after itself. Only a single import can be refined later.
    const bool refine = lastImportPath.isNotEmpty() && juce::File (lastImportPath) == recording;
    if (selectedFileCount <= 1)
        lastImportPath = recording.getFullPathName();
    if (! refine && this->module != nullptr)
        this->module->paramToCoreInternal ("MODULE_FRIENDLY_NAME", recording.getFileNameWithoutExtension(), true);
    controls.channel = readChannel();
    analysedName = recording.getFileNameWithoutExtension();
    importedRecording = imported;
    auto analysis = std::make_unique<profilerAnalysis> (std::move (imported), std::move (testSignal),
                                                        this->sampleRate, std::move (controls), testLevel);
    if (refine)
        analysis->refineOnly();
    return startJob (std::move (analysis), std::move (rig));
}

template <typename T>
juce::Result tmx_profiler<T>::startLiveAnalysis (const juce::File& recording, clip testSignal, gainControls controls,
                                                 const rigFactory& rigAfterSpeaker, float testLevel)
{
    if (job != nullptr)
        return juce::Result::fail ("A profiling analysis is already running.");
    liveClipResult live;
    if (auto r = analyseLiveClip (recording, this->sampleRate, live); r.failed())
        return r;
    lastImportPath = {}; // a live test is never refined
    analysedName = recording.getFileNameWithoutExtension();
    this->storeParameter ("fZpeakHz", live.impedancePeakHz, true);
    // The module's speaker-load circuits follow the measured resonance.
    if (this->module != nullptr)
        this->module->sendMetaToCircuits ("SpeakerImpedanceGen2",
                                          speakerImpedanceEqText (live.impedancePeakHz, this->readDouble ("fZpeakDb"),
                                                                  this->readDouble ("fZpeakQ")));
    // The rig models the speaker just measured, as the module plays it from now on.
    auto rig = rigAfterSpeaker != nullptr ? rigAfterSpeaker() : nullptr;
    if (auto r = canStart (rig.get()); r.failed())
        return r;
    controls.channel = readChannel();
    importedRecording.clear();
    // The amplifier's demo at the level the file holds it, and what the amplifier played, for the rig to play too.
    clip recorded (live.response);
    for (auto& v : recorded)
        v /= live.readGain;
    recordedDemoLoudness = integratedLoudness (recorded, this->sampleRate);
    auto amplifierInput = testToneDemoInput (this->sampleRate);
    for (auto& v : amplifierInput)
        v *= testLevel;
    auto analysis = std::make_unique<profilerAnalysis> (live.response, std::move (testSignal), this->sampleRate,
                                                        std::move (controls), testLevel);
    analysis->useLiveClip (std::move (live.target), std::move (live.reference));
    analysis->amplifierInput = std::move (amplifierInput);
    hardwareDemo = std::move (live.response);
    return startJob (std::move (analysis), std::move (rig));
}

template <typename T>
juce::File tmx_profiler<T>::getTestSignalPath (bool forceRender)
{
    guitarChoice choice { this->readInt ("bUsesGuitarProfile") == 1, this->getParameterValue ("cGuitarProfile").toString() };
    const auto file = testSignalFile (choice, forceRender);
    if (! choice.usesProfile)
        this->storeParameter ("bUsesGuitarProfile", 0, true);
    this->storeParameter ("cGuitarProfile", choice.name, true);
    return file;
}

template <typename T>
juce::Result tmx_profiler<T>::startFromCommand (const juce::File& recording, bool live)
{
    if (makeRig == nullptr)
        return juce::Result::fail ("The modelled amplifier could not be rendered.");
    const auto signal = loadTemplate (getTestSignalPath (false), this->sampleRate, true);
    gainControls controls;
    controls.primaryWeight = this->readDouble ("fPrimaryGain");
    controls.secondaryWeight = this->readDouble ("fSecondaryGain");
    controls.masterWeight = this->readDouble ("fMaster");
    if (live)
        return startLiveAnalysis (recording, signal, controls, makeRig);
    auto rig = makeRig();
    // Every recording of a batch starts from the gain controls at their middle.
    if (selectedFileCount > 1 && rig != nullptr)
        for (const auto& control : { controls.primary, controls.secondary, controls.master })
            rig->setControl (control, 0.5);
    return startImportAnalysis (recording, signal, controls, std::move (rig));
}

namespace
{
// A command's value that names a recording or a destination itself (a panel button sends a number instead).
juce::String pathIn (const juce::var& value)
{
    if (! value.isString())
        return {};
    const auto text = value.toString();
    return juce::File::isAbsolutePath (text) ? text : juce::String();
}

bool isPassDialog (const juce::String& name)
{
    return name == "tmxprofiler_warble_software" || name == "tmxprofiler_test_software"
           || name == "tmxprofiler_demo_software";
}
} // namespace

template <typename T>
int tmx_profiler<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    // The speaker the module's power stage drives is the one this profiler measured, whatever module follows it in
    // the chain: a follower's speaker (or none) handed on by the engine is answered with this profiler's own.
    if (name.equalsIgnoreCase ("SpeakerImpedanceGen2") && this->module != nullptr && ! sendingSpeaker)
    {
        const auto own = speakerImpedanceEqText (this->readDouble ("fZpeakHz"), this->readDouble ("fZpeakDb"),
                                                 this->readDouble ("fZpeakQ"));
        if (value.toString() != own)
        {
            sendingSpeaker = true;
            this->module->sendMetaToCircuits ("SpeakerImpedanceGen2", own);
            sendingSpeaker = false;
        }
        return 0;
    }
    // The module hands its parameter changes over under the engine's chain lock: what they start (files read and
    // written, questions, choices) waits for the message thread, outside the lock, so the audio goes on.
    const bool fromModule = name == "iInitiateStaticTest" || name == "iInitiateStaticTestRefine"
                            || name == "iInitiateLiveTest" || name == "iConcludeLiveTest"
                            || name == "bUsesGuitarProfile" || name == "cGuitarProfile";
    if (fromModule && ! runningDeferred && this->module != nullptr
        && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        std::weak_ptr<int> alive = aliveToken;
        juce::MessageManager::callAsync ([this, alive, name, value] {
            if (alive.lock() == nullptr)
                return;
            runningDeferred = true;
            parameterChanged (name, value);
            runningDeferred = false;
        });
        return 0;
    }
    juce::Result r = juce::Result::ok();
    if (name == "bUsesGuitarProfile" || name == "cGuitarProfile")
    {
        saveSettingText ("TmxComboPersistentProfile", this->getParameterValue ("cGuitarProfile").toString());
        saveSettingText ("TmxComboPersistentProfileUse", this->readInt ("bUsesGuitarProfile") == 1 ? "true" : "false");
        getTestSignalPath (true);
    }
    else if (name == "iInitiateStaticTest")
    {
        if (hasEngagedGainControls())
            r = beginImport (pathIn (value));
        else
        {
            // The gain question first; its answer "Continue like this" goes on with the import.
            pendingImport = pathIn (value);
            question = gainQuestion;
            gainQuestionOpen = true;
            openWizardDialog ("iInitiateStaticTest_2", {}, gainQuestion, "Cancel", "Continue like this", {});
            return 0;
        }
    }
    else if (name == "iInitiateStaticTest_2")
    {
        const auto answer = value.toString();
        const auto path = std::exchange (pendingImport, juce::String());
        const bool wasOpen = std::exchange (gainQuestionOpen, false);
        question = {};
        if (! wasOpen || answer.isEmpty() || answer == "Cancel" || answer == "Done")
            return 0;
        r = beginImport (path);
    }
    else if (name == "tmxprofiler_import_file" || name == "tmxprofiler_live_clip")
    {
        // One path, or the array of a choice of several files.
        juce::StringArray paths;
        if (const auto* chosen = value.getArray())
        {
            for (const auto& v : *chosen)
                if (v.toString().isNotEmpty())
                    paths.add (v.toString());
        }
        else if (value.toString().isNotEmpty())
            paths.add (value.toString());
        if (paths.isEmpty())
            return 0; // the choice was cancelled
        const bool live = name == "tmxprofiler_live_clip";
        saveSettingText (live ? "tmx2_load_live_clip" : "tmx2_import_folder",
                         juce::File (paths[0]).getParentDirectory().getFullPathName());
        r = live ? beginLiveAnalysis (paths[0]) : importFiles (paths);
    }
    else if (name == "iInitiateStaticTestRefine")
    {
        if (lastImportPath.isEmpty())
            r = juce::Result::fail ("There is no imported recording to refine.");
        else
            r = importFiles (juce::StringArray (lastImportPath));
    }
    else if (name == "iInitiateLiveTest")
    {
        const auto path = pathIn (value);
        if (path.isNotEmpty())
            r = writeTestTones (path);
        else
        {
            // What to do with the file first, then where it goes.
            std::weak_ptr<int> alive = aliveToken;
            jNotifier::get().ask (testToneInstruction, jNotifier::programTitle, { "Ok" }, [this, alive] (int) {
                if (alive.lock() != nullptr)
                    askForFile (fileChoice ("tmxprofiler_test_tones_file", "Save wave clip (*.wav)",
                                            "tmx2_save_live_clip", "*.wav", true));
            });
        }
    }
    else if (name == "tmxprofiler_test_tones_file")
    {
        if (value.toString().isEmpty())
            return 0;
        r = writeTestTones (value.toString());
    }
    else if (name == "iConcludeLiveTest")
        r = beginLiveAnalysis (pathIn (value));
    else if (isPassDialog (name))
    {
        // "Next" is the dialog closing because the job moved on; anything else is the player's "Cancel".
        if (value.toString() != "Next" && job != nullptr)
            cancelAnalysis();
        return 0;
    }
    else if (name == "tmxprofiler_play_demo")
    {
        const auto answer = value.toString();
        if (! demoQuestionOpen)
            return 0;
        if (answer == "Play")
        {
            demoQuestionOpen = false;
            startPlayback();
        }
        else if (answer == "Save...")
        {
            demoQuestionOpen = false;
            if (! askForFile (fileChoice ("tmxprofiler_demo_clip_file", "Save A/B demo audio clip (*.wav)",
                                          "tmx2_democlip_folder", "*.wav", true)))
                endSequence();
        }
        else if (answer == "Skip" || answer == "Done")
        {
            demoQuestionOpen = false;
            setMode (8);
            endSequence();
        }
        return 0;
    }
    else if (name == "tmxprofiler_demo_clip_file")
    {
        if (value.toString().isNotEmpty())
            r = saveDemoClip (value.toString());
        setMode (8);
        endSequence();
    }
    else if (name == "tmx_profiler_demo_playback")
    {
        // "Done", or "Next" at the clip's end: silence, and the question again.
        if (mode.load() == 12 || mode.load() == 7)
        {
            setMode (8);
            showDemoQuestion();
        }
        return 0;
    }
    else if (name == "tmxprofiler_post_silence")
    {
        setMode (1);
        setRouting (false, false, true);
    }
    else if (name == "tmxprofiler_poll")
        pollWizard();
    else
        return fx::fxCircuit<T>::parameterChanged (name, value);
    lastMessage = r.failed() ? r.getErrorMessage() : juce::String();
    if (r.failed())
        reportFailure (r.getErrorMessage());
    return 0;
}

template <typename T>
void tmx_profiler<T>::reportFailure (const juce::String& message)
{
    // A recording without enough content is told in the wizard's own dialog while the editor is open.
    auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
    if (message == noContentText && realtimeItemHost::isInstalled (engine))
        openWizardDialog ("error_no_content", {}, noContentText, "Cancel", {}, {});
    else
        this->reportMessage (message);
}

template <typename T>
realtimeItemHost::fileRequest tmx_profiler<T>::fileChoice (const char* answer, const char* title,
                                                           const char* folderSetting, const char* patterns,
                                                           bool save) const
{
    return circuitFileRequest (answer, title, folderSetting, patterns, save);
}

template <typename T>
bool tmx_profiler<T>::askForFile (const realtimeItemHost::fileRequest& request)
{
    return askEditorForFile (this->module, this, request);
}

template <typename T>
juce::Result tmx_profiler<T>::beginImport (const juce::String& path)
{
    if (path.isEmpty())
    {
        if (job == nullptr)
        {
            auto request = fileChoice ("tmxprofiler_import_file", "Load audio file containing only the desired amp sound.",
                                       "tmx2_import_folder", "*.wav;*.ogg;*.opus", false);
            request.several = true;
            askForFile (request);
        }
        return juce::Result::ok();
    }
    return importFiles (juce::StringArray (path));
}

template <typename T>
juce::Result tmx_profiler<T>::importFiles (const juce::StringArray& paths)
{
    if (job != nullptr)
        return juce::Result::fail ("A profiling analysis is already running.");
    pendingFiles = paths;
    selectedFileCount = paths.size();
    pendingPresetName = {};
    if (selectedFileCount > 1)
        lastImportPath = {};
    auto r = importNextFile();
    if (r.failed())
        endBatch();
    return r;
}

template <typename T>
juce::Result tmx_profiler<T>::importNextFile()
{
    pendingPresetName = {};
    if (pendingFiles.isEmpty())
        return juce::Result::ok();
    // The chooser's order is worked through from its end.
    const auto path = pendingFiles[pendingFiles.size() - 1];
    pendingFiles.remove (pendingFiles.size() - 1);
    if (selectedFileCount > 1)
    {
        pendingPresetName = juce::File (path).getFileNameWithoutExtension();
        if (this->module != nullptr)
            for (auto* control : { "GAIN_PRIMARY", "GAIN_SECONDARY", "MASTER" })
                this->module->paramToCoreInternal (control, 0.5, false);
    }
    return startFromCommand (juce::File (path), false);
}

template <typename T>
void tmx_profiler<T>::finishBatchFile()
{
    // The recording's profile is installed: it becomes a module preset of its own, then the next recording runs.
    endSequence();
    if (const auto preset = std::exchange (pendingPresetName, juce::String()); preset.isNotEmpty())
        this->saveModulePreset (preset);
    if (pendingFiles.isEmpty())
    {
        endBatch();
        return;
    }
    const auto r = importNextFile();
    lastMessage = r.failed() ? r.getErrorMessage() : juce::String();
    if (r.failed())
    {
        endBatch();
        reportFailure (r.getErrorMessage());
    }
}

template <typename T>
void tmx_profiler<T>::endBatch()
{
    pendingFiles.clear();
    pendingPresetName = {};
    selectedFileCount = 0;
}

template <typename T>
juce::Result tmx_profiler<T>::beginLiveAnalysis (const juce::String& path)
{
    if (path.isEmpty())
    {
        if (job != nullptr)
            return juce::Result::ok();
        // The controls should mimic the amplifier's before its recording is analysed: "Yes" chooses the recording.
        std::weak_ptr<int> alive = aliveToken;
        jNotifier::get().ask (liveControlsQuestion, jNotifier::programTitle, { "Yes", "No" }, [this, alive] (int answer) {
            if (answer == 0 && alive.lock() != nullptr && job == nullptr)
                askForFile (fileChoice ("tmxprofiler_live_clip", "Load wave clip (*.wav)", "tmx2_load_live_clip",
                                        "*.wav;*.ogg;*.opus", false));
        });
        return juce::Result::ok();
    }
    return startFromCommand (juce::File (path), true);
}

template <typename T>
juce::Result tmx_profiler<T>::writeTestTones (const juce::String& path)
{
    const auto target = juce::File (path).withFileExtension ("wav");
    saveSettingText ("tmx2_save_live_clip", target.getParentDirectory().getFullPathName());
    return saveTestToneFile (target, loadTestToneTemplates (true));
}

template class tmx_profiler<float>;
template class tmx_profiler<double>;

namespace
{
constexpr fx::describeTexts profilerTexts { "tmx profiler", "Misc", "TMX profiler.", "150106" };
} // namespace

circuitRegistryEntry tmxProfilerEntry() { return fx::fxEntry<tmx_profiler, profilerTexts> ("tmx_profiler"); }
} // namespace tubeforge::tonematch
