// "tmx_profiler_v2": the tone-matching master filter and its registry entry.

#include "tonematch/circuits/masterfilter.h"

#include "framework/moduleinterface.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "tonematch/circuits/circuitfilerequest.h"
#include "tonematch/circuits/storedresponse.h"
#include "tonematch/matching/tmxprofilefile.h"
#include "tonematch/profiler/tmxprofilercircuits.h"

#include <cmath>

namespace tubeforge::tonematch
{
namespace
{
// The panel's dB of a spectrum value: 8.656 ln(v), -192 below 2.3272909988047985e-10.
float panelDb (double v) noexcept
{
    // The limit is where the formula itself reaches -192, so the curve has no step there and the
    // logarithm of zero is not taken.
    return v < 2.3272909988047985e-10 ? -192.0f : (float) (8.656 * std::log (v));
}

// An empty block tells the panel that there is nothing to draw. The fetches answer a void value
// instead when the curve is unchanged.
juce::MemoryBlock emptyBlock() { return {}; }

// The answers of the file choosers, as parameterChanged names.
constexpr const char* loadSourceAnswer = "tmx2_load_source_file";
constexpr const char* loadTargetAnswer = "tmx2_load_target_file";
constexpr const char* saveSourceAnswer = "tmx2_save_source_file";
constexpr const char* saveTargetAnswer = "tmx2_save_target_file";
constexpr const char* noRateText = "Unknown sample rate. Please make sure audio is running.";
} // namespace

template <typename T>
tmx_profiler_v2<T>::tmx_profiler_v2 (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                     jSimpleArchive* archive, II_module* module)
    : fx::fxCircuit<T> (typeName, suid, std::move (parameters), archive, module),
      matcher (std::make_unique<frequencymatcher> ("tmx2_rack"))
{
    // The last ids start at fresh values, so that the first fetch sees a difference and sends the
    // curve instead of answering "unchanged".
    lastSourceId = nextUniqueId();
    lastTargetId = nextUniqueId();
    lastTransformId = nextUniqueId();
    // The panel drives the filter before audio runs: alias changes reach it from the start.
    if (module != nullptr)
        module->bHoldsProfiler = true;
}

template <typename T>
tmx_profiler_v2<T>::~tmx_profiler_v2() = default;

template <typename T>
void tmx_profiler_v2<T>::declareParameters()
{
    this->storeParameter ("iMode", 1, true);
    // These defaults give buildFilter an amount of 1 and a smoothing of 0, and a gain factor of
    // exp (0) = 1.
    this->declare ("fSmoothingLin01", 0.0);
    this->declare ("fAmountLin01", 1.0);
    this->declare ("fGainWhenEnabledDb", 0.0);
}

template <typename T>
void tmx_profiler_v2<T>::readGain()
{
    const double db = this->readDouble ("fGainWhenEnabledDb");
    // The inverse of the dB formula above: 6 gives about 2.0 and -6 about 0.5. The lowest float or
    // anything below it, an infinity and NaN give 0, which silences the transformed signal.
    gainWhenEnabled = static_cast<T> (db <= -3.4028234663852886e38 || ! std::isfinite (db) ? 0.0
                                                                                            : std::exp (db / 8.656));
}

// Modes 0 and 2 capture the source and the target, mode 1 plays the transform. Entering a mode
// does its work once and needs a known rate; force repeats the work in the same mode and skips the
// rate check. Call it without holding the chain lock or matcher->lock, or the long filter build
// would run under them.
template <typename T>
void tmx_profiler_v2<T>::setMode (int newMode, bool force, bool keepTransform)
{
    const double rate = this->sampleRate;
    std::unique_ptr<frequencymatcher> built;
    if (newMode == 1 && ((mode != 1 && rate > 0.0) || force))
    {
        // The transform is built beside the running filter, which keeps playing meanwhile; only the exchange of
        // the results waits for the chain lock.
        built = std::make_unique<frequencymatcher> ("tmx2_rack");
        {
            // Moving the profiles out lets the analysis and the build run without this lock. Until
            // they are put back, a capture step finds no profile and records nothing.
            const juce::ScopedLock sl (matcher->lock);
            built->source = std::move (matcher->source);
            built->target = std::move (matcher->target);
        }
        // Either profile may be null here, since each can be cleared on its own.
        for (auto* p : { built->source.get(), built->target.get() })
            if (p != nullptr)
                p->analyze (false, 1.0, false);
        const float smoothing = (float) juce::jlimit (0.0, 1.0, this->readDouble ("fSmoothingLin01"));
        const float amount = (float) juce::jlimit (0.0, 1.0, this->readDouble ("fAmountLin01"));
        built->buildFilter (amount, smoothing, rate, nullptr, false, false);
    }
    // A capture mode starts on a fresh profile (the audio path appends to it only under the unit's lock, so the
    // profile is exchanged before the chain lock is taken).
    if ((newMode == 0 || newMode == 2) && ((mode != newMode && rate > 0.0) || force))
    {
        if (newMode == 0)
            matcher->resetSourceProfile (rate, captureSeconds, captureGateDb, {});
        else
            matcher->resetTargetProfile (rate, captureSeconds, captureGateDb, {});
    }
    // The chain lock is taken before matcher->lock, here and where profiles are cleared. Keep that
    // order: two threads taking the pair in opposite orders can block each other for good.
    optionalScopedLock l (this->lock());
    if (built != nullptr)
    {
        {
            const juce::ScopedLock sl (matcher->lock);
            matcher->source = std::move (built->source);
            matcher->target = std::move (built->target);
            matcher->filter = std::move (built->filter);
            if (matcher->filter != nullptr)
                matcher->filter->convolver.reset();
        }
        matcher->setEnabled (true);
        // Moving the smoothing or amount control keeps the transform sounding. Every other way to
        // a new filter switches it off until iIsTransformEnabled is set again.
        if (! keepTransform)
            transformEnabled = false;
    }
    // getProcessFunction chooses the step by mode, so the steps are refreshed after the
    // assignment.
    mode = newMode;
    this->storeParameter ("iMode", newMode, true);
    this->refreshSteps();
}

// Takes the panel's switches, the buttons and the file choosers' answers. The names are tested one
// after another and a void value counts as 0. For a chooser's answer the value is a path, and its
// branch reads the string and not v.
template <typename T>
int tmx_profiler_v2<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    const int v = value.isVoid() ? 0 : static_cast<int> (value);
    if (name == "fGainWhenEnabledDb")
    {
        readGain();
        return 0;
    }
    if (name == "iForceTubeforgeMonoize")
        this->sayEngine ("monoize", v == 1);
    if (name == "iModeSource" || name == "iModeTarget")
    {
        // Without a known rate no capture starts. This unforced setMode builds nothing either,
        // because the rate is not positive; it just puts iMode back to 1.
        if (v == 1 && this->sampleRate < 0.0)
        {
            setMode (1, false, false);
            this->reportMessage (noRateText);
            return 0;
        }
        // A new target is no longer the reference the module was named after.
        if (v == 1 && name == "iModeTarget")
            setFriendlyName ({});
        // Switching a capture on selects mode 0 or 2, and switching it off goes to mode 1, which
        // builds the filter from what was captured. For example, iModeTarget 1 gives mode 2 and
        // iModeTarget 0 gives mode 1.
        setMode (v == 1 ? (name == "iModeSource" ? 0 : 2) : 1, false, false);
    }
    // During a capture nothing is rebuilt: setMode reads both values anyway when the capture ends.
    if ((name == "fSmoothingLin01" || name == "fAmountLin01") && mode == 1)
        setMode (1, true, true);
    if (name == "iMode")
        setMode (v, false, false);
    if (name == "iIsTransformEnabled")
    {
        const juce::ScopedLock sl (matcher->lock);
        // The switch stays off while no impulse response is loaded, whatever the panel asks for.
        transformEnabled = v == 1 && matcher->filter != nullptr && matcher->filter->convolver.isLoaded();
    }
    if (name == "iClearSource" || name == "iClearTarget" || name == "iClearTransform")
    {
        optionalScopedLock l (this->lock());
        const juce::ScopedLock sl (matcher->lock);
        // The inverted tests let iClearTransform pass both: iClearSource drops the source,
        // iClearTarget the target, and iClearTransform both profiles and the filter. Clearing one
        // profile alone leaves the current filter playing.
        if (name != "iClearTarget")
            matcher->source.reset();
        if (name != "iClearSource")
            matcher->target.reset();
        if (name == "iClearTransform")
        {
            matcher->filter.reset();
            transformEnabled = false;
        }
    }
    // The module is named after its target file, so the name goes with the target; iClearSource
    // keeps it.
    if (name == "iClearTarget" || name == "iClearTransform")
        setFriendlyName ({});
    if (name == "iLoadSource" || name == "iLoadTarget")
        chooseProfileToLoad (name == "iLoadSource");
    if (name == "iSaveSource" || name == "iSaveTarget")
        chooseProfileFileToSave (name == "iSaveSource");
    if (name == loadSourceAnswer || name == loadTargetAnswer)
        takeProfileToLoad (value.toString(), name == loadSourceAnswer);
    if (name == saveSourceAnswer || name == saveTargetAnswer)
        takeProfileFileToSave (value.toString(), name == saveSourceAnswer);
    return 0;
}

template <typename T>
void tmx_profiler_v2<T>::setFriendlyName (const juce::String& text)
{
    if (this->module != nullptr)
        this->module->paramToCoreInternal ("MODULE_FRIENDLY_NAME", text, true);
}

// Asks the editor for a file and leaves the loading to takeProfileToLoad, which parameterChanged
// calls with the chosen path. The answer's name carries which of the two profiles was meant.
template <typename T>
void tmx_profiler_v2<T>::chooseProfileToLoad (bool toSource)
{
    if (this->sampleRate < 0.0)
    {
        this->reportMessage (noRateText);
        return;
    }
    askEditorForFile (this->module, this,
                      circuitFileRequest (toSource ? loadSourceAnswer : loadTargetAnswer,
                                          "Load a pre-recorded TMX profile, or an audio file (*.wav *.ogg *.opus)...",
                                          "tmx2_userprofile_import_folder", "*.wav;*.ogg;*.opus;*.tmxprofile", false));
}

template <typename T>
void tmx_profiler_v2<T>::takeProfileToLoad (const juce::String& path, bool toSource)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return; // cancelled
    const juce::File file (path);
    if (! file.existsAsFile())
        return;
    // The folder is remembered before loading, so the next chooser opens there even if the load is
    // refused.
    saveSettingText ("tmx2_userprofile_import_folder", file.getParentDirectory().getFullPathName());
    if (loadProfileFile (file, toSource) && ! toSource)
        setFriendlyName (file.getFileNameWithoutExtension());
}

template <typename T>
void tmx_profiler_v2<T>::chooseProfileFileToSave (bool fromSource)
{
    {
        // The lock covers just this check and is released before the editor is asked. With no
        // analysed profile no chooser opens.
        const juce::ScopedLock sl (matcher->lock);
        auto* p = (fromSource ? matcher->source : matcher->target).get();
        if (p == nullptr || ! p->analysed)
            return;
    }
    askEditorForFile (this->module, this,
                      circuitFileRequest (fromSource ? saveSourceAnswer : saveTargetAnswer, "Save PROFILE...",
                                          "tmx2_userprofile_folder", "*.tmxprofile", true));
}

template <typename T>
void tmx_profiler_v2<T>::takeProfileFileToSave (const juce::String& path, bool fromSource)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return; // cancelled
    // The extension is replaced and not appended: "lead.wav" is saved as "lead.tmxprofile".
    const auto file = juce::File (path).withFileExtension ("tmxprofile");
    saveSettingText ("tmx2_userprofile_folder", file.getParentDirectory().getFullPathName());
    if (auto r = saveProfileTo (file, fromSource); r.failed())
        this->reportMessage (r.getErrorMessage());
}

// Brings the filter back after a restore. Stored impulse bytes take precedence over preparing the
// present filter, and they are used once: they are released afterwards even when their rate was
// not positive, so a later call takes the other branch.
template <typename T>
void tmx_profiler_v2<T>::rebuild()
{
    readGain();
    optionalScopedLock l (this->lock());
    if (storedImpulse.getSize() > 0)
    {
        if (storedImpulseRate > 0.0)
            installStoredResponse (*matcher, storedImpulse, storedImpulseRate, "TmxProfiler_v2", "tmx2_rack");
        storedImpulse.reset();
    }
    else if (this->sampleRate > 0.0)
        matcher->prepareFilter (this->sampleRate);
}

template <typename T>
void tmx_profiler_v2<T>::prepare()
{
    readGain();
    optionalScopedLock l (this->lock());
    if (this->sampleRate > 0.0)
        matcher->prepareFilter (this->sampleRate);
    if (matcher->filter != nullptr)
        matcher->filter->convolver.reset();
    matcher->setEnabled (true);
}

// Picks the audio step for the current mode. The capture steps are lambdas without captures, so
// that they convert to plain function pointers and receive the circuit as their argument. Mode 1
// uses the base class's choice, and an unknown mode has no step.
template <typename T>
processFunction tmx_profiler_v2<T>::getProcessFunction (bool mono)
{
    auto call = [this] (void (*f) (void*)) { return this->step (f); };
    switch (mode)
    {
        case 0:
            return mono ? call ([] (void* c) { static_cast<tmx_profiler_v2*> (c)->captureSourceMono(); })
                        : call ([] (void* c) { static_cast<tmx_profiler_v2*> (c)->captureSourceStereo(); });
        case 2:
            return mono ? call ([] (void* c) { static_cast<tmx_profiler_v2*> (c)->captureTargetMono(); })
                        : call ([] (void* c) { static_cast<tmx_profiler_v2*> (c)->captureTargetStereo(); });
        case 1:
            return fx::fxCircuit<T>::getProcessFunction (mono);
        default:
            return {};
    }
}

template <typename T>
void tmx_profiler_v2<T>::processMono()
{
    float x = this->in (0).left;
    if (transformEnabled)
    {
        if (auto* f = matcher->filter.get(); f != nullptr && f->convolver.isLoaded())
            x = f->convolver.processSample (x, 0);
        // The gain belongs to the enabled transform and applies even if no filter is loaded; with
        // the transform off the input passes at its own level.
        x = static_cast<float> (x * gainWhenEnabled);
    }
    this->writeBoth (x);
}

template <typename T>
void tmx_profiler_v2<T>::processStereo()
{
    auto v = this->in (0);
    if (transformEnabled)
    {
        if (auto* f = matcher->filter.get(); f != nullptr && f->convolver.isLoaded())
        {
            v.left = f->convolver.processSample (v.left, 0);
            v.right = f->convolver.processSample (v.right, 1);
        }
        v.left = static_cast<float> (v.left * gainWhenEnabled);
        v.right = static_cast<float> (v.right * gainWhenEnabled);
    }
    this->out() = v;
}

// Records one sample into the source or target profile and passes the input on. The panel clears
// and reads the same profiles, hence matcher->lock around the append.
template <typename T>
void tmx_profiler_v2<T>::capture (bool target, bool mono) noexcept
{
    const auto in = this->in (0);
    // A profile has one channel, so stereo is averaged: 0.5 and 0.1 are recorded as 0.3. The
    // output keeps both sides.
    const double x = mono ? (double) in.left : ((double) in.left + (double) in.right) * 0.5;
    {
        const juce::ScopedLock sl (matcher->lock);
        // A profile cleared during a capture records nothing; the signal still passes.
        if (auto* profile = (target ? matcher->target : matcher->source).get())
            profile->addSample (x);
    }
    this->out() = mono ? pinValue { in.left, in.left } : in;
}

// The recorded share of the wanted length, from the full chunks plus the partly filled one. With
// 10 s at 48 kHz and chunks of 4096, 58 chunks and 2432 samples make 240000 of 480000, about 0.5.
// The result is not held to 1, which getParameter relies on to end a capture.
template <typename T>
double tmx_profiler_v2<T>::progressOf (const frequencyprofile& p) noexcept
{
    if (p.chunkSize <= 0)
        return 0.0;
    const double whole = std::trunc (p.recordSeconds * p.sampleRate / p.chunkSize * p.chunkSize);
    return whole > 0.0 ? (p.writePosition + (double) p.chunkSize * (double) p.chunks.size()) / whole : 0.0;
}

// Answers the spectrum in dB when the profile's id differs from lastId, a void value when it was
// already sent, and an empty block when there is nothing to show. The caller holds matcher->lock,
// as p may be replaced otherwise.
template <typename T>
juce::var tmx_profiler_v2<T>::fetchProfile (frequencyprofile* p, int& lastId) const
{
    if (p == nullptr)
        return emptyBlock();
    if (p->id == lastId)
        return p->sampleRate == 0.0 ? juce::var (emptyBlock()) : juce::var();
    if (! p->analysed)
        return emptyBlock();
    juce::MemoryBlock block (sizeof (float) * (size_t) (p->chunkSize / 2));
    auto* out = static_cast<float*> (block.getData());
    // The bins of a profile taken at another rate lie at other frequencies, so such a profile is
    // sent as a flat line of zeros. A rate of 0 counts as matching.
    const bool sameRate = p->sampleRate == 0.0 || p->sampleRate == this->sampleRate;
    for (int i = 0; i < p->chunkSize / 2; ++i)
        out[i] = sameRate && (size_t) i < p->spectrum.size() ? panelDb (p->spectrum[(size_t) i]) : 0.0f;
    // The id is noted only once a curve is really sent, so a profile still being captured is
    // offered again after its analysis.
    lastId = p->id;
    return block;
}

// Does for the filter's curve what fetchProfile does for a spectrum, with curveId marking a
// change.
template <typename T>
juce::var tmx_profiler_v2<T>::fetchTransform()
{
    auto* f = matcher->filter.get();
    if (f == nullptr)
        return emptyBlock();
    juce::MemoryBlock block;
    bool converted = false;
    if (f->curveId != lastTransformId)
    {
        const int n = f->chunkSize;
        // A curve shorter than half a chunk would be read past its end, so it counts as none.
        if (n < 1 || (int) f->displayCurve.size() < n / 2)
            return emptyBlock();
        block.setSize (sizeof (float) * (size_t) (n / 2));
        auto* out = static_cast<float*> (block.getData());
        const bool sameRate = f->sampleRate == this->sampleRate;
        for (int i = 0; i < n / 2; ++i)
            out[i] = sameRate || f->sampleRate == 0.0 ? panelDb (f->displayCurve[(size_t) i]) : 0.0f;
        lastTransformId = f->curveId;
        converted = true;
    }
    // With a rate of 0 an unchanged curve is answered by an empty block and not by a void value.
    if (f->sampleRate == 0.0)
        return block;
    return converted ? juce::var (block) : juce::var();
}

// Answers the panel's queries. Reading fProfilingProgress can also end a capture, so a panel
// polling it drives the mode change.
template <typename T>
juce::var tmx_profiler_v2<T>::getParameter (const juce::String& name)
{
    if (name == "iForceTubeforgeMonoize")
        return this->askEngine ("monoize");
    if (name == "iModeSource")
        return mode == 0 ? 1 : 0;
    if (name == "iModeTarget")
        return mode == 2 ? 1 : 0;
    if (name == "isProfilingMode")
        return mode == 0 || mode == 2 ? 1 : 0;
    if (name == "iIsTransformEnabled")
        return transformEnabled ? 1 : 0;
    if (name == "fProfilingProgress")
    {
        if (mode == 1)
            return 0.0;
        if (mode != 0 && mode != 2)
            return {};
        double p = 0.0;
        {
            const juce::ScopedLock sl (matcher->lock);
            if (auto* profile = (mode == 0 ? matcher->source : matcher->target).get())
                p = progressOf (*profile);
        }
        // The capture runs a tenth past its length, so 10 s end after about 11 s, and the panel
        // sees at most 1.0. setMode builds the filter within this call and takes matcher->lock
        // itself, which is why the lock above has its own scope.
        if (p >= 1.1)
            setMode (1, false, false);
        return std::min (p, 1.0);
    }
    const juce::ScopedLock sl (matcher->lock);
    auto analysed = [] (const std::shared_ptr<frequencyprofile>& p) { return p != nullptr && p->analysed; };
    if (name == "iHasBothProfiles")
        return analysed (matcher->source) && analysed (matcher->target) ? 1 : 0;
    if (name == "iHasSourceProfile")
        return analysed (matcher->source) ? 1 : 0;
    if (name == "iHasTargetProfile")
        return analysed (matcher->target) ? 1 : 0;
    if (name == "iHasTransform")
        return matcher->filter != nullptr && matcher->filter->convolver.isLoaded() ? 1 : 0;
    // 0 means the level is accepted, 1 that it is too quiet or the profile is gone, and 2 that no
    // capture is running.
    if (name == "iProfilingVolumeRejected")
    {
        if (mode != 0 && mode != 2)
            return 2;
        auto* p = (mode == 0 ? matcher->source : matcher->target).get();
        if (p == nullptr)
            return 1;
        // Once enough chunks are held a quiet passage no longer matters: 10 s at 48 kHz in chunks
        // of 4096 are 117.19 chunks, so from the 118th on the answer is 0.
        if (p->chunkSize > 0 && (double) p->chunks.size() > p->recordSeconds * p->sampleRate / p->chunkSize)
            return 0;
        return p->lastChunkQuiet ? 1 : 0;
    }
    if (name == "FETCH_SOURCE")
        return fetchProfile (matcher->source.get(), lastSourceId);
    if (name == "FETCH_TARGET")
        return fetchProfile (matcher->target.get(), lastTargetId);
    if (name == "FETCH_TRANSFORM")
        return fetchTransform();
    return fx::fxCircuit<T>::getParameter (name);
}

// Installs a new profile that carries the file's path and lets setMode analyse it and build the
// filter.
template <typename T>
bool tmx_profiler_v2<T>::loadProfileFile (const juce::File& file, bool toSource)
{
    if (this->sampleRate < 0.0)
    {
        this->reportMessage (noRateText);
        return false;
    }
    if (! file.existsAsFile())
        return false;
    auto p = std::make_unique<frequencyprofile> ("tmx2_rack", this->sampleRate);
    p->filePath = file.getFullPathName();
    {
        const juce::ScopedLock sl (matcher->lock);
        (toSource ? matcher->source : matcher->target) = std::move (p);
    }
    // Forced, because the circuit is often in mode 1 already and would otherwise build nothing for
    // the new profile.
    setMode (1, true, false);
    return true;
}

template <typename T>
juce::Result tmx_profiler_v2<T>::saveProfileTo (const juce::File& file, bool fromSource)
{
    const auto target = file.withFileExtension ("tmxprofile");
    if (auto r = checkPathId (target.getFileName()); r.failed())
        return r;
    juce::MemoryBlock bytes;
    {
        const juce::ScopedLock sl (matcher->lock);
        auto* p = (fromSource ? matcher->source : matcher->target).get();
        // Checked again here, since the profile may have been cleared while the chooser was open.
        if (p == nullptr || ! p->analysed)
            return juce::Result::fail ("There is no analysed profile to save.");
        // The bytes are made under the lock and written after its release, so that a slow disk
        // does not hold up a capture step waiting for it.
        bytes = writeTmxProfile (p->sampleRate, p->spectrum);
    }
    return writeFileAtomically (target, bytes);
}

template <typename T>
bool tmx_profiler_v2<T>::hasStoredData()
{
    return hasStoredResponse (*matcher);
}

template <typename T>
void tmx_profiler_v2<T>::saveStoredData (juce::MemoryBlock& out)
{
    const double rate = saveStoredResponse (*matcher, out);
    // The rate is stored as a parameter beside the bytes, and only when it is positive;
    // restoreStoredData reads it back.
    if (rate > 0.0)
        this->storeParameter ("StoredIRSR", rate, true);
}

template <typename T>
void tmx_profiler_v2<T>::restoreStoredData (const void* data, size_t size)
{
    // The bytes are only kept here and installed by rebuild. StoredIRSR must already be restored
    // when this runs, as its value is read now.
    keepStoredResponse (storedImpulse, storedImpulseRate, data, size, this->getParameterValue ("StoredIRSR"));
}

template class tmx_profiler_v2<float>;
template class tmx_profiler_v2<double>;

namespace
{
constexpr fx::describeTexts masterFilterTexts { "tmx eq matching master filter", "Misc", "TMX eq matching", "150503" };
} // namespace

circuitRegistryEntry tmxMasterFilterEntry()
{
    return fx::fxEntry<tmx_profiler_v2, masterFilterTexts> ("tmx_profiler_v2");
}
} // namespace tubeforge::tonematch
