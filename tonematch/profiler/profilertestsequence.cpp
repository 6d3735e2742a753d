// The start of the profiler's test sequence.

#include "tonematch/profiler/profilertestsequence.h"

#include "framework/moduleinterface.h"
#include "platform/notifier.h"
#include "storage/engineinterface.h"
#include "tonematch/profiler/profilerfiles.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::tonematch
{
namespace
{
// The engine's busy counter (the audio outputs silence meanwhile) and its chain lock, as long as it lives; nothing
// for a circuit outside an engine.
class sequenceHold
{
public:
    // The busy counter goes up before the lock is awaited, so it is already raised while another
    // thread still holds the chain. Either step is skipped when the module or engine does not
    // offer it.
    explicit sequenceHold (II_module* module)
    {
        auto* engine = module != nullptr ? module->getEngine() : nullptr;
        busy = dynamic_cast<presetEngine*> (engine);
        if (busy != nullptr)
            busy->raiseBusyCounter();
        lock = module != nullptr ? module->getEngineLock() : nullptr;
        if (lock != nullptr)
            lock->enter();
    }
    // Releases in reverse order, so the counter drops only after the chain lock is free.
    ~sequenceHold()
    {
        if (lock != nullptr)
            lock->exit();
        if (busy != nullptr)
            busy->lowerBusyCounter();
    }
    // A copy would leave the lock and lower the counter a second time.
    sequenceHold (const sequenceHold&) = delete;
    sequenceHold& operator= (const sequenceHold&) = delete;

private:
    presetEngine* busy = nullptr;
    juce::CriticalSection* lock = nullptr;
};

clip zeroed (size_t n) { return clip (n, 0.0f); }
} // namespace

// The circuit and the matching unit are kept by reference and the module by pointer, so all of
// them must outlive this object.
profilerTestSequence::profilerTestSequence (II_circuit& owner, II_module* ownerModule, frequencymatcher& unit,
                                            hooks hooks)
    : circuit (owner), module (ownerModule), matcher (unit), hook (std::move (hooks))
{
}

void profilerTestSequence::setModuleValue (const char* name, const juce::var& value)
{
    if (module != nullptr)
        module->paramToCoreInternal (name, value, false);
}

void profilerTestSequence::setRouting (bool muteOutput, bool externalTmxInput, bool externalModuleInput)
{
    outputMuted = muteOutput;
    tmxInputExternal = externalTmxInput;
    moduleInputExternal = externalModuleInput;
    setModuleValue ("MODULE_OUTPUT_GAIN", muteOutput ? 0.0 : 1.0);
    setModuleValue ("TMX_INPUT_EXTERNAL", externalTmxInput ? 1 : 0);
    setModuleValue ("MODULE_INPUT_EXTERNAL", externalModuleInput ? 1 : 0);
}

void profilerTestSequence::refuse (const juce::String& message)
{
    jNotifier::showAlert (message, jNotifier::programTitle);
}

// Runs in three stages: load the signal without the hold, stop the old sequence and check the
// conditions under it, then rebuild the state. Profiling is switched on last, when everything it
// works on is ready.
bool profilerTestSequence::start (bool rerun)
{
    const double rate = circuit.sampleRate;
    const bool prerecorded = ! prerecordedSignal.empty();
    // The test signal is read before the audio is held (file access); a missing or silent file refuses the start
    // below, after the running sequence has been stopped.
    clip signal;
    if (rate > 0.0 && hook.testSignalPath != nullptr)
    {
        signal = loadTemplate (hook.testSignalPath (false), rate, true);
        // A silent signal is emptied so that it meets the same refusal as a file that did not
        // load.
        if (std::none_of (signal.begin(), signal.end(), [] (float v) { return v != 0.0f; }))
            signal.clear();
        peakNormalise (signal);
    }

    // Held to the end of the function, so each return below releases it through the destructor.
    sequenceHold hold (module);
    setRouting (true, true, true);
    circuit.stopFreeRunning();
    circuit.setProfilingModule (false);
    // Stays false through the refusals below and turns true only once all the checks have passed.
    sequenceStarted = false;

    if (! (rate > 0.0))
        return refuse (noRateMessage), false;
    auto* engine = module != nullptr ? module->getEngine() : nullptr;
    // A loaded recording needs no prepared engine, since the circuit then runs freely instead of
    // following live audio.
    if (! prerecorded && (engine == nullptr || ! engine->isProcessorPrepared()))
        return refuse (noStreamMessage), false;
    if (signal.empty())
        return refuse (noSignalMessage), false;

    sequenceStarted = true;
    setRouting (false, true, true);
    // The rerun flag is passed as the hook's skip argument, so a repeat leaves the speaker setting
    // alone.
    if (hook.applySpeakerImpedance != nullptr)
        hook.applySpeakerImpedance (rerun);

    const juce::String profileName = prerecorded ? "prerecorded_profile" : "";
    matcher.resetSourceProfile (rate, 10.0, -120.0, profileName);
    matcher.resetTargetProfile (rate, 10.0, prerecorded ? -25.0 : -36.0, profileName);
    matcher.resetReferenceProfile (rate, 3.0, {});

    irSignal = signal;
    demoSignal = signal;
    // The move comes last because it empties the local signal; the two copies above must be taken
    // first.
    dynamicsSignal = std::move (signal);
    const int margin = (int) (rate / 5.0);
    trimToThreshold (demoSignal, clipTrimThreshold, margin, margin);

    // Sized after the trim, so each recording has exactly the length of the signal it belongs to.
    // The demo buffers are therefore usually shorter than the dynamics ones.
    gainResponse = zeroed (dynamicsSignal.size());
    dynamicsRecording = zeroed (dynamicsSignal.size());
    sourceDemoRecording = zeroed (demoSignal.size());
    modelledDemoRecording = zeroed (demoSignal.size());
    signalPlayPosition = 0;
    irLoopPosition = 0;
    gainPassCount = 1;
    if (! rerun)
    {
        // The module receives the same 1.0 values as the members, so both sides begin a new
        // recording in agreement. A rerun keeps the compensators found earlier, together with
        // compensationDone.
        primaryCompensation = secondaryCompensation = masterCompensation = 1.0;
        compensationDone = false;
        setModuleValue ("PRIMARY_COMPENSATOR", primaryCompensation);
        setModuleValue ("SECONDARY_COMPENSATOR", secondaryCompensation);
        setModuleValue ("MASTER_COMPENSATOR", masterCompensation);
    }
    lastGainRatio = 1.0;
    referenceSpectrum.reset();
    responseSpectrum.reset();
    firstGainPass = true;
    previousGainLevel = -1.0f;
    // Free running starts only now, after the buffers and positions have been reset.
    if (prerecorded)
        circuit.startFreeRunning();
    circuit.setProfilingModule (true);
    return true;
}
} // namespace tubeforge::tonematch
