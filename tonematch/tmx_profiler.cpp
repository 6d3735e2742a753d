// "tmx_profiler": the amplifier profiler circuit and its registry entry.

#include "tonematch/tmx_profiler.h"

#include "framework/moduleinterface.h"
#include "storage/settings.h"
#include "tonematch/guitartestsignal.h"
#include "tonematch/liveclipanalysis.h"
#include "tonematch/profilerfiles.h"
#include "tonematch/storedresponse.h"
#include "tonematch/tmxprofilercircuits.h"

#include <utility>

namespace tubeforge::tonematch
{
// Plays the left input through the learnt response, or through a generic cabinet until there is
// one, and replaces that response with what a background job measures. Commands arrive in
// parameterChanged, which starts a job through startFromCommand; a later "tmxprofiler_poll" lets
// finishAnalysis install the result. The audio path and the installing code share matcher,
// genericCab and mode, so units are exchanged under the chain lock while slow loading and analysis
// stay outside it. A response restored from a preset waits in storedIrData until rebuild knows the
// sample rate.
template <typename T>
tmx_profiler<T>::tmx_profiler (const juce::String& typeName, int suid, juce::ValueTree parameters,
                               jSimpleArchive* archive, II_module* module)
    : fx::fxCircuit<T> (typeName, suid, std::move (parameters), archive, module),
      matcher (std::make_unique<frequencymatcher> ("amp_profiler"))
{
}

template <typename T>
tmx_profiler<T>::~tmx_profiler()
{
    // The job goes first, while every member still exists; left to the implicit destruction,
    // members declared after it would already be gone.
    job.reset();
}

template <typename T>
void tmx_profiler<T>::declareParameters()
{
    // These three describe the speaker resonance sent to the speaker-load circuits. A live test
    // overwrites the frequency only; height and Q keep their stored values.
    this->storeParameter ("fZpeakHz", 115.0, true);
    this->storeParameter ("fZpeakDb", 12.0, true);
    this->storeParameter ("fZpeakQ", 2.0, true);
    // With all flags at 0 hasEngagedGainControls is false, so a first static test opens the gain
    // question instead of starting.
    for (auto* name : { "iPrimaryGainEngaged", "iSecondaryGainEngaged", "iMasterEngaged", "iNoisegateEngaged",
                        "iBassEngaged", "iMidEngaged", "iTrebleEngaged" })
        this->storeParameter (name, 0, true);
    // The guitar choice starts from the saved settings, which parameterChanged writes back, so a
    // new instance begins with the last choice made. Only the exact text "true" switches the
    // profile on.
    this->storeParameter ("cGuitarProfile", loadSettingText ("TmxComboPersistentProfile", {}), true);
    this->storeParameter ("bUsesGuitarProfile",
                          loadSettingText ("TmxComboPersistentProfileUse", {}) == "true" ? 1 : 0, true);
}

template <typename T>
void tmx_profiler<T>::rebuild()
{
    const double rate = this->sampleRate;
    // Written as a negation so that a NaN rate is refused as well. Returning here keeps
    // storedIrData for a later rebuild that has a rate.
    if (! (rate > 0.0))
        return;
    // The generic cabinet is read and transformed here; only its installation waits for the chain lock.
    irconvolver::prepared cab;
    const auto cabinet = loadTemplate (profilerTemplate ("generic_cab.opus"), rate, false);
    if (! cabinet.empty())
    {
        irconvolver::loadOptions options;
        options.sampleRate = rate;
        options.monoMix = true;
        options.normalizeRms = true;
        irconvolver::prepare (cab, 256, cabinet.data(), nullptr, (int) cabinet.size(), options);
    }
    optionalScopedLock l (this->lock());
    // The same 256 that prepare was given above; the two have to agree for the prepared cabinet to
    // fit the convolver.
    genericCab.headLength = 256;
    // Without a usable template the cabinet of an earlier rebuild is dropped, and processMono then
    // passes the input unchanged.
    if (cab.valid)
        genericCab.install (cab, true);
    else
        genericCab.clear();
    // A response restored from a preset is installed now, at the rate the module runs.
    if (storedIrData.getSize() > 0)
        installStoredResponse (*matcher, storedIrData, storedIrSampleRate, "TmxProfiler", "amp_profiler");
    // The restored bytes are used once. If they stayed, the next rebuild would put the preset's
    // response back over one learnt since.
    storedIrData.reset();
    matcher->prepareFilter (rate);
}

template <typename T>
void tmx_profiler<T>::prepare()
{
    const double rate = this->sampleRate;
    // The filters are redesigned and their histories cleared under the lock, so the audio path
    // cannot run a half-designed filter.
    optionalScopedLock l (this->lock());
    // The low-pass after the measured response; a rate too low for a 17 kHz cut-off leaves it out.
    lowPassDesigned = rate > 17000.0 / 0.45;
    // The limit is 17000 / 0.45, about 37778 Hz: 44100 gets the low-pass, 32000 does not and
    // processMono then outputs the convolver's sample directly.
    if (lowPassDesigned)
        designEllipticLowPass (outputLowPass, 6, rate, 17000.0, 0.01, 0.0);
    if (rate > 0.0)
        matcher->prepareFilter (rate);
    matcher->setEnabled (true);
    // There is no filter object until a response exists, hence the test. The reset follows
    // prepareFilter so that it clears the filter now in service.
    if (matcher->filter != nullptr)
        matcher->filter->convolver.reset();
    genericCab.reset();
}

template <typename T>
bool tmx_profiler<T>::filterActive() const noexcept
{
    // In any mode other than 1 this is false, and the cabinet branch of processMono tests the mode
    // too, so the input then passes straight through.
    return mode == 1 && matcher->isFilterActive();
}

template <typename T>
void tmx_profiler<T>::processMono()
{
    // Only the left channel is read; writeBoth puts the result on both outputs.
    float x = this->in (0).left;
    if (filterActive())
    {
        // The filter pointer needs no test here because filterActive has just confirmed a response
        // in service.
        const float y = matcher->filter->convolver.processSample (x, 0);
        // The sign flips before each use, giving -1e-8, +1e-8, -1e-8 and so on. The offset cancels
        // over two samples, so it adds no DC, yet keeps the recursive low-pass from decaying into
        // denormal numbers during silence.
        ditherOffset = -ditherOffset;
        x = lowPassDesigned ? static_cast<float> (outputLowPass.process (0, (double) y + ditherOffset)) : y;
    }
    else if (mode == 1 && genericCab.isLoaded())
        x = genericCab.processSample (x, 0);
    this->writeBoth (x);
}

template <typename T>
void tmx_profiler<T>::processStereo()
{
    // A stereo input is treated as mono: the right channel is ignored.
    processMono();
}

template <typename T>
juce::var tmx_profiler<T>::getParameterByAlias (const juce::String& name)
{
    const int ch = readChannel();
    const bool upperChannel = ch == 2 || ch == 3;
    if (name == "ENABLE_GAIN_PRIMARY" || name == "ENABLE_MASTER")
        return 1;
    // The engaged flag alone is not enough: with iSecondaryGainEngaged at 1, channel 1 still
    // answers 0, while channels 2 and 3 answer 1.
    if (name == "ENABLE_GAIN_SECONDARY")
        return this->readInt ("iSecondaryGainEngaged") == 1 && upperChannel ? 1 : 0;
    if (name == "ENABLE_NOISEGATE")
        return this->readInt ("iNoisegateEngaged") == 1 && upperChannel ? 1 : 0;
    return fx::fxCircuit<T>::getParameterByAlias (name);
}

// The secondary gain counts only on channels 2 and 3, where its control is enabled. Engaged alone
// on channel 0 it gives false. The noise gate and tone flags play no part.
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
    // -1 tells "no job" apart from a job still at 0. A finished job keeps reporting its progress
    // until finishAnalysis drops it.
    if (name == "PROFILER_PROGRESS")
        return job != nullptr ? (double) job->getProgress() : -1.0;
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
    // The saved samples carry no rate of their own, so it travels as a parameter. When no positive
    // rate comes back, the parameter is left as it was.
    if (rate > 0.0)
        this->storeParameter ("StoredIRSR", rate, true);
}

template <typename T>
void tmx_profiler<T>::restoreStoredData (const void* data, size_t size)
{
    // StoredIRSR is read at this moment, so the parameters must be restored before the data. The
    // matcher stays untouched until rebuild.
    keepStoredResponse (storedIrData, storedIrSampleRate, data, size, this->getParameterValue ("StoredIRSR"));
}

template <typename T>
juce::Result tmx_profiler<T>::canStart (const modelledRig* rig) const
{
    // A finished job that has not been collected by finishAnalysis also blocks a new one.
    if (job != nullptr)
        return juce::Result::fail ("A profiling analysis is already running.");
    if (rig == nullptr)
        return juce::Result::fail ("The modelled amplifier could not be rendered.");
    return juce::Result::ok();
}

template <typename T>
juce::Result tmx_profiler<T>::startJob (std::unique_ptr<profilerAnalysis> analysis, std::unique_ptr<modelledRig> rig)
{
    // Takes ownership of both objects. Callers must have passed canStart, since this assignment
    // would destroy a job already held.
    job = std::make_unique<profilerJob> (std::move (analysis), std::move (rig));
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
    // Set only once the recording has been read, so a refused file leaves the previous one
    // available for refining.
    lastImportPath = recording.getFullPathName();
    // The channel in the caller's controls is overwritten; startFromCommand therefore leaves it
    // unset.
    controls.channel = readChannel();
    // Copied before the move below empties imported; finishAnalysis cuts the original's part of
    // the A/B clip from this copy.
    importedRecording = imported;
    return startJob (std::make_unique<profilerAnalysis> (std::move (imported), std::move (testSignal),
                                                         this->sampleRate, std::move (controls), testLevel),
                     std::move (rig));
}

template <typename T>
juce::Result tmx_profiler<T>::startLiveAnalysis (const juce::File& recording, clip testSignal, gainControls controls,
                                                 std::unique_ptr<modelledRig> rig, float testLevel)
{
    if (auto r = canStart (rig.get()); r.failed())
        return r;
    liveClipResult live;
    // A refused clip returns before any parameter or member changes.
    if (auto r = analyseLiveClip (recording, this->sampleRate, live); r.failed())
        return r;
    lastImportPath = {}; // a live test is never refined
    this->storeParameter ("fZpeakHz", live.impedancePeakHz, true);
    // The module's speaker-load circuits follow the measured resonance.
    if (this->module != nullptr)
        this->module->sendMetaToCircuits ("SpeakerImpedanceGen2",
                                          speakerImpedanceEqText (live.impedancePeakHz, this->readDouble ("fZpeakDb"),
                                                                  this->readDouble ("fZpeakQ")));
    controls.channel = readChannel();
    // A live run is compared with hardwareDemo, so the samples of an earlier import are no longer
    // needed.
    importedRecording.clear();
    // The response is read here and moved into hardwareDemo only afterwards; moving it earlier
    // would hand the analysis an empty clip.
    auto analysis = std::make_unique<profilerAnalysis> (live.response, std::move (testSignal), this->sampleRate,
                                                        std::move (controls), testLevel);
    analysis->useLiveClip (std::move (live.target), std::move (live.reference));
    hardwareDemo = std::move (live.response);
    return startJob (std::move (analysis), std::move (rig));
}

template <typename T>
juce::File tmx_profiler<T>::getTestSignalPath (bool forceRender)
{
    guitarChoice choice { this->readInt ("bUsesGuitarProfile") == 1, this->getParameterValue ("cGuitarProfile").toString() };
    const auto file = testSignalFile (choice, forceRender);
    // testSignalFile may clear the choice it is given. The flag is only ever lowered here, never
    // raised, while the name is written back either way.
    if (! choice.usesProfile)
        this->storeParameter ("bUsesGuitarProfile", 0, true);
    this->storeParameter ("cGuitarProfile", choice.name, true);
    return file;
}

template <typename T>
juce::Result tmx_profiler<T>::startFromCommand (const juce::File& recording, bool live)
{
    // A factory that returns no rig ends in the same message, through canStart.
    if (makeRig == nullptr)
        return juce::Result::fail ("The modelled amplifier could not be rendered.");
    const auto signal = loadTemplate (getTestSignalPath (false), this->sampleRate, true);
    gainControls controls;
    controls.primaryWeight = this->readDouble ("fPrimaryGain");
    controls.secondaryWeight = this->readDouble ("fSecondaryGain");
    controls.masterWeight = this->readDouble ("fMaster");
    return live ? startLiveAnalysis (recording, signal, controls, makeRig())
                : startImportAnalysis (recording, signal, controls, makeRig());
}

template <typename T>
int tmx_profiler<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    juce::Result r = juce::Result::ok();
    if (name == "bUsesGuitarProfile" || name == "cGuitarProfile")
    {
        saveSettingText ("TmxComboPersistentProfile", this->getParameterValue ("cGuitarProfile").toString());
        saveSettingText ("TmxComboPersistentProfileUse", this->readInt ("bUsesGuitarProfile") == 1 ? "true" : "false");
        // Passing true renders the chosen variant now; startFromCommand later asks for it with
        // false.
        getTestSignalPath (true);
    }
    else if (name == "iInitiateStaticTest" && value.isString())
    {
        if (hasEngagedGainControls())
            r = startFromCommand (juce::File (value.toString()), false);
        else
        {
            // The gain question: the panel asks it and answers through "iInitiateStaticTest_2".
            pendingImport = value.toString();
            // Nothing starts yet: the path waits in pendingImport and the text becomes visible as
            // "WIZARD_QUESTION". The early return leaves lastMessage alone.
            question = gainQuestion;
            return 0;
        }
    }
    else if (name == "iInitiateStaticTest_2")
    {
        const auto answer = value.toString();
        // Taking the path out makes an answer count once; a second answer finds it empty and does
        // nothing.
        const auto path = std::exchange (pendingImport, juce::String());
        question = {};
        if (answer.isEmpty() || answer == "Cancel" || answer == "Done" || path.isEmpty())
            return 0;
        r = startFromCommand (juce::File (path), false);
    }
    else if (name == "iInitiateStaticTestRefine")
    {
        // Empty before the first import and after a live test. Otherwise the same file runs
        // through the import again, without the gain question.
        if (lastImportPath.isEmpty())
            r = juce::Result::fail ("There is no imported recording to refine.");
        else
            r = startFromCommand (juce::File (lastImportPath), false);
    }
    else if (name == "iConcludeLiveTest" && value.isString())
        r = startFromCommand (juce::File (value.toString()), true);
    else if (name == "tmxprofiler_poll" && job != nullptr && job->isFinished())
        r = finishAnalysis (juce::File::getSpecialLocation (juce::File::tempDirectory));
    else
        return fx::fxCircuit<T>::parameterChanged (name, value);
    // A handled command that succeeds clears the message of an earlier failure.
    lastMessage = r.failed() ? r.getErrorMessage() : juce::String();
    if (r.failed())
        this->reportMessage (r.getErrorMessage());
    return 0;
}

template <typename T>
juce::Result tmx_profiler<T>::finishAnalysis (const juce::File& demoFolder)
{
    if (job == nullptr)
        return juce::Result::fail ("No profiling analysis runs.");
    // The result is null until the worker has finished, and the job is then kept for the next
    // poll.
    auto* done = job->result();
    if (done == nullptr)
        return juce::Result::fail ("The analysis runs.");
    auto outcome = job->outcome();
    if (outcome.wasOk())
    {
        // Declared outside the locked block on purpose: after the swap it holds the old unit,
        // which is freed only once the lock is released, so the audio thread does not wait for
        // that.
        auto fresh = std::move (done->matcher);
        {
            // The audio path sees either unit whole: the swap is all that happens under the chain lock.
            optionalScopedLock l (this->lock());
            std::swap (matcher, fresh);
            mode = 1;
        }
        // The A/B clip: the original recording, then the modelled amplifier through its new response.
        const double rate = this->sampleRate;
        auto excerpt = demoExcerpt (importedRecording, rate);
        const bool live = done->isHardwareRoute();
        const auto first = loadTemplate (profilerTemplate (live ? "say_source_amp.opus" : "say_original_recording.opus"),
                                         rate, false);
        const auto modelled = loadTemplate (profilerTemplate ("say_modeled_amp.opus"), rate, false);
        const auto ab = buildDemoClip (first, live ? hardwareDemo : excerpt, live, modelled, done->softwareDemo, rate);
        const auto target = demoFolder.getChildFile (demoClipName (done->passCount));
        // From here the outcome speaks for the clip. If writing fails, the new response is already
        // in service and demoClip keeps its former file.
        outcome = writeMonoWav (target, ab, rate, 16);
        if (outcome.wasOk())
            demoClip = target;
    }
    // Dropped last because done is read up to this point. A failed analysis also ends here, with
    // the matcher unchanged and the way free for a new job.
    job.reset();
    return outcome;
}

// The header declares these two as extern templates, so other units rely on the instantiations
// made here and would not link without them.
template class tmx_profiler<float>;
template class tmx_profiler<double>;

namespace
{
constexpr fx::describeTexts profilerTexts { "tmx profiler", "Misc", "TMX profiler.", "150106" };
} // namespace

circuitRegistryEntry tmxProfilerEntry() { return fx::fxEntry<tmx_profiler, profilerTexts> ("tmx_profiler"); }
} // namespace tubeforge::tonematch
