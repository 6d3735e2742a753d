#pragma once
// The analysis of the amplifier profiler's prerecorded route, without any dialog: the recording of the real amplifier
// becomes the target spectrum, the modelled rig plays the test signal again and again while its gain controls are
// moved until its dynamics match the recording's (at most two measuring passes), then its response to the test
// signal becomes the source spectrum, the matching filter is built, and the rig plays the demo signal through the
// filter for the A/B clip.
//
// The analysis runs on a worker (profilerJob) and never touches the audio path: it builds its own tone-matching
// unit, which the circuit swaps in under its lock once the job has finished. The rig is whatever can render the
// modelled amplifier offline (the engine's module, or a command-line render in the tests).

#include "tonematch/profiler/clipbuffer.h"
#include "tonematch/profiler/dynamicsanalysis.h"
#include "tonematch/matching/frequencymatcher.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tubeforge::tonematch
{
// The modelled amplifier as the profiler drives it.
class modelledRig
{
public:
    virtual ~modelledRig() = default;
    // The rig's output for input at its sample rate, with its controls as they stand; false when it cannot render.
    virtual bool render (const clip& input, clip& output) = 0;
    // A gain control's position (0 .. 1); 0.5 when the rig has no such control.
    virtual double getControl (const juce::String& name) = 0;
    virtual void setControl (const juce::String& name, double value) = 0;
    // The analysis that drove the rig succeeded and its job is let go (the circuit installs the result then): a rig
    // that models a real module hands the control positions it ended with to that module.
    virtual void commit() {}
};

// Which controls the gain adjustment moves and by which share: the amplifier channel (0 and 1: primary gain and
// master; 2 and 3: primary, secondary and master) and the weights of the controls.
struct gainControls
{
    int channel = 1;
    double primaryWeight = 1.0, secondaryWeight = 1.0, masterWeight = 1.0;
    juce::String primary = "GAIN_PRIMARY", secondary = "GAIN_SECONDARY", master = "MASTER";
};

struct gainAdjustment
{
    double achievedRatio = 1.0; // the product of the controls' new positions over the old ones
    bool limitReached = false;  // the controls moved cannot move further in this direction
};

// Multiplies the three controls by fp, fs and fm (each held to 0.005 .. 1).
gainAdjustment applyGainFactors (modelledRig& rig, const gainControls& controls, double fp, double fs, double fm);
// Spreads a gain step over the controls of the channel by their weights (every control of channels 2 and 3 gets the
// cube root of the combined factor); no control moves on other channels.
gainAdjustment applyGainStep (modelledRig& rig, const gainControls& controls, double gainStep);

// "1st", "2nd", "3rd", "4th", "11th".
juce::String ordinal (int n);
// What the wizard shows after a gain adjustment: the pass about to run and the adjustment in dB, one decimal.
juce::String gainPassText (int passCount, double achievedRatio);

class profilerAnalysis
{
public:
    // testLevel: the level the test signal plays into the rig (the profiler's own 0.125 by default; a recording made
    // by playing the full-scale test-tone file through the amplifier is matched best at 1).
    profilerAnalysis (clip recording, clip testSignal, double sampleRate, gainControls controls,
                      float testLevel = defaultTestLevel);

    // The live route: the target (the amplifier's distortion demo) and the reference (the noise floor) come analysed
    // from a recorded test-tone file, the recording is the amplifier's demo, and the dynamics passes compare trough
    // ratios (without a pass limit) instead of level spreads.
    void useLiveClip (std::unique_ptr<frequencyprofile> target, std::unique_ptr<frequencyprofile> reference);
    bool isHardwareRoute() const noexcept { return liveTarget != nullptr || hardwareRoute; }
    // A refinement of an earlier run: the gain controls stay where they are (no dynamics pass), only the response is
    // measured again.
    void refineOnly() noexcept { refining = true; }
    bool isRefinement() const noexcept { return refining; }

    // Runs every step; a failure (no content, a rig that cannot render, a cancel) comes back with its message.
    juce::Result run (modelledRig& rig);

    // 0 .. 1 while running; read from any thread.
    float getProgress() const noexcept { return progress.load(); }
    juce::String getStep() const;
    void cancel() noexcept { cancelled.store (true); }

    // Runs a clip, in place, through what the module plays after its amplifier now (the response it follows or the
    // generic cabinet), off the audio path. Set before run; without it the rig's output is taken as it comes.
    std::function<void (clip&)> playedBefore;

    // What the real amplifier played on the hardware route (the test tones' demo, at the level the rig hears it);
    // once the result is built the rig plays it through the result into modelOnAmplifierInput.
    clip amplifierInput;

    // The level the result plays at is the module's before, on the demo signal by integrated loudness, as far as a
    // gain of the response within this many dB either way keeps it.
    static constexpr double keptLevelRangeDb = 24.0;

    // Results, valid after run succeeded.
    std::unique_ptr<frequencymatcher> matcher; // "amp_profiler" with its source, target and enabled filter
    std::vector<double> gainSteps;             // the ratio every dynamics pass asked for
    std::vector<juce::String> passTexts;
    double totalGainRatio = 1.0;               // the product of the ratios achieved
    clip softwareDemo;                         // the modelled rig through the filter, playing the demo signal
    clip demoBefore;                           // the rig playing the demo signal as it stood before the analysis
                                               // (through what the module played then, when playedBefore is set)
    double levelChangeDb = 0.0;                // the demo's loudness through the result over its loudness before (LU)
    double responseGainDb = 0.0;               // the gain given to the response to keep that level
    clip modelOnAmplifierInput;                // the result playing amplifierInput (empty without it)
    clip recording;                            // the imported recording (normalised by the first pass)
    int passCount = 1;

    // The gates of the recording's (target) and the rig's (source) spectra, their capture length.
    static constexpr double targetGateDb = -25.0, sourceGateDb = -120.0;
    static constexpr double captureSeconds = 10.0;
    // A step smaller than this (in the system's decibels) ends the gain loop.
    static constexpr double convergedDb = 0.5;
    static constexpr float defaultTestLevel = 0.125f;
    const float testLevel;

private:
    bool feedTarget();
    bool measureDynamics (modelledRig& rig);
    bool recordResponse (modelledRig& rig);
    // Scales the new response so that the demo plays as loud as before, and measures what it plays then.
    void keepLevel();
    // The demo signal at the test level, trimmed of its quiet ends (what the A/B clip and the level comparison play).
    clip demoSignal() const;
    void setStep (const juce::String& text, float at);

    clip testSignal;
    double sampleRate;
    gainControls controls;
    dynamicsPassState dynamics;
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancelled { false };
    std::unique_ptr<frequencyprofile> liveTarget, liveReference;
    bool hardwareRoute = false, refining = false;
    juce::CriticalSection stepLock;
    juce::String step;
};

// One analysis on its own thread.
class profilerJob
{
public:
    profilerJob (std::unique_ptr<profilerAnalysis> analysis, std::unique_ptr<modelledRig> rig);
    // Cancels and joins; a job that had finished successfully first commits its rig (modelledRig::commit).
    ~profilerJob();

    bool isFinished() const noexcept { return finished.load(); }
    float getProgress() const noexcept { return analysis->getProgress(); }
    juce::String getStep() const { return analysis->getStep(); }
    // The analysis and its outcome once finished (null before).
    profilerAnalysis* result() noexcept { return isFinished() ? analysis.get() : nullptr; }
    juce::Result outcome() const;
    void wait();

private:
    std::unique_ptr<profilerAnalysis> analysis;
    std::unique_ptr<modelledRig> rig;
    std::atomic<bool> finished { false };
    juce::Result status { juce::Result::ok() };
    std::thread worker;
};
} // namespace tubeforge::tonematch
