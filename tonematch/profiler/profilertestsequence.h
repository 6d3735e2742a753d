#pragma once
// The start of the amplifier profiler's test sequence: the state the playback passes (dynamics, response, demo
// recording) work on, and `start`, which stops whatever ran, checks that a sequence can run (a sample rate, and live
// audio unless a recording of the amplifier is loaded), then routes the module for the sequence, loads the test
// signal, gives the tone-matching unit fresh source, target and reference profiles and resets the positions,
// recordings, compensators and gain-pass spectra.
//
// The state belongs to the profiler circuit that owns the sequence; the circuit hands in its test signal and its
// speaker-impedance message as hooks.

#include "framework/circuit.h"
#include "tonematch/profiler/clipbuffer.h"
#include "tonematch/matching/frequencymatcher.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tubeforge::tonematch
{
// The spectra a gain pass builds: its sample buffers, one magnitude frame per analysed block, a name and counters.
struct gainPassSpectrum
{
    std::array<clip, 7> buffers;
    std::vector<std::vector<float>> frames;
    juce::String name;
    int frameLength = 0, frameCount = 0, framesDone = 0;
};

class profilerTestSequence
{
public:
    struct hooks
    {
        // The test signal's file (render: make a guitar variant again).
        std::function<juce::File (bool render)> testSignalPath;
        // The speaker-impedance equaliser to the module's circuits (skip: nothing is sent).
        std::function<void (bool skip)> applySpeakerImpedance;
    };

    // owner: the profiler circuit (its rate, free running, profiling module); module: its module, or null.
    profilerTestSequence (II_circuit& owner, II_module* module, frequencymatcher& matcher, hooks hooks);

    // Starts a sequence (rerun: the same recording again, which keeps the compensators and the speaker setting);
    // false after the message why it cannot start. The module's busy counter and chain lock are held while the state
    // changes; the test signal is read before.
    bool start (bool rerun);

    // Stores the flags and sets "MODULE_OUTPUT_GAIN" (0.0 muted, else 1.0), "TMX_INPUT_EXTERNAL" and
    // "MODULE_INPUT_EXTERNAL" (int 0 or 1) on the module, in this order (nothing without a module).
    void setRouting (bool muteOutput, bool externalTmxInput, bool externalModuleInput);

    static constexpr const char* noRateMessage = "The target sample rate is unknown so the sequence can't start.";
    static constexpr const char* noStreamMessage =
        "To initiate a test sequence, the audio must stream through Tubeforge. Please enable the sound card or the DAW "
        "routing through Tubeforge.";
    static constexpr const char* noSignalMessage = "The test signal could not be loaded, so the sequence can't start.";

    clip prerecordedSignal; // a loaded recording of the amplifier: the sequence runs without live audio
    clip irSignal, demoSignal, dynamicsSignal;
    clip gainResponse, dynamicsRecording, sourceDemoRecording, modelledDemoRecording;
    int signalPlayPosition = 0, irLoopPosition = 0, gainPassCount = 1;
    bool compensationDone = false, firstGainPass = true, sequenceStarted = false;
    double primaryCompensation = 1.0, secondaryCompensation = 1.0, masterCompensation = 1.0;
    double lastGainRatio = 1.0;
    float previousGainLevel = -1.0f;
    std::unique_ptr<gainPassSpectrum> referenceSpectrum, responseSpectrum;
    bool outputMuted = false, tmxInputExternal = false, moduleInputExternal = true;

private:
    void setModuleValue (const char* name, const juce::var& value);
    void refuse (const juce::String& message);

    II_circuit& circuit;
    II_module* module;
    frequencymatcher& matcher;
    hooks hook;
};
} // namespace tubeforge::tonematch
