#pragma once
// Input and output pins. An input pin reads its source output's value in place, through a pointer.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
class II_circuit;
struct outputPin;

// A pin value: left and right, float in both circuit precisions. A mono kernel uses left.
struct pinValue
{
    float left = 0.0f;
    float right = 0.0f;
};

struct inputPin
{
    // What the pin reads: its own zero while unconnected, the source output's value when connected, or the
    // owner's anti-alias slot when routed through anti-aliasing. Always valid.
    pinValue* value;
    pinValue zero;
    juce::String name;  // empty: the circuit does not use the pin
    juce::String node;  // empty: none
    II_circuit* owner = nullptr;
    int index = 0;
    outputPin* source = nullptr;  // null while unconnected

    inputPin() : value (&zero) {}
    inputPin (const inputPin&) = delete;
    inputPin& operator= (const inputPin&) = delete;

    bool isNamed() const noexcept { return name.isNotEmpty(); }
    // The owner of the source pin, null while unconnected.
    II_circuit* getSourceCircuit() const noexcept;
};

struct outputPin
{
    pinValue value;
    juce::String name;
    juce::String node;
    std::vector<inputPin*> listeners;  // in connection order; only ever appended
    II_circuit* owner = nullptr;
    int index = 0;

    // Probe generators (sine sweep or sample playback written into this pin).
    int sweepLength = 0;
    int probePosition = 0;
    double probeGain = 0.0;
    bool probeEnabled = false;
    double sweepIncrement = 0.0;  // radians per sample
    double sweepSpan = 0.0;
    double sweepRatio = 0.0;
    double sweepStartHz = 0.0;
    double sweepPhase = 0.0;
    double sweepSampleRate = 0.0;
    const double* playbackSamples = nullptr;  // not owned
    int playbackLength = 0;

    outputPin() = default;
    outputPin (const outputPin&) = delete;
    outputPin& operator= (const outputPin&) = delete;

    bool isNamed() const noexcept { return name.isNotEmpty(); }
    void addListener (inputPin* pin) { listeners.push_back (pin); }

    // An exponential sine sweep from startHz towards half the rate over length samples, repeating.
    void setSweep (double amplitude, int length, double startHz, double sampleRate);
    void stepSweep() noexcept;
    // Plays samples[0..count) times gain once, then writes 0. The caller keeps the samples alive.
    void setPlayback (const double* samples, int count, double gain);
    void stepPlayback() noexcept;

private:
    void restartSweep() noexcept;
};
} // namespace tubeforge
