#pragma once
// irslotconvolver: the impulse response of the cabinet circuit, built from up to eight slots. Each slot holds one
// cabinet recording (main, horn or port) convolved with the microphone's response, delayed by the time sound takes
// to reach the microphone, and scaled by its gain and normalisation. The slots are summed into one mono response,
// capped at a maximum length, and played by an irconvolver.
//
// Threads: filling slots, summing and preparing the convolver's response run on the loading thread under the slot
// set's own mutex (never taken by the audio thread); only installSum, which swaps the prepared response into the
// convolver, runs under the circuit lock. Tickets make a slower sum lose against a later one.

#include "circuits/effects/convolution/convolution_support.h"
#include "circuits/effects/convolution/irconvolver.h"

#include <array>
#include <mutex>

namespace tubeforge
{
struct ir_slot
{
    std::vector<float> samples; // at the running sample rate; empty when the slot holds nothing
    int offset = 0;             // delay in samples at which the slot enters the sum
    float gain = 1.0f;          // linear
    float normalisation = 1.0f; // brings the slot to its reference level
};

class irslotconvolver
{
public:
    static constexpr int numSlots = 8;
    static constexpr int headLength = 256;
    static constexpr int tailBlock = 1024;
    // The longest summed response a maximum length may ask for.
    static constexpr float longestMs = 60000.0f;

    // A summed response prepared for the convolver (empty when the sum is).
    struct summed
    {
        irConvolver::prepared response;
        bool empty = true;
        std::uint64_t ticket = 0;
    };

    // Fills a slot record from a decoded recording and microphone response (first channel each; either may be null,
    // meaning it could not be read). No recording: the slot is empty. No microphone: the recording alone. gainDb of
    // the lowest float is silence.
    static ir_slot makeSlot (const impulseAudio* recording, const impulseAudio* microphone, float runningRate,
                             float mikeInches, float gainDb);

    // The sample delay for a microphone distance in inches at a rate (truncated toward zero).
    static int offsetFor (float mikeInches, float runningRate) noexcept;
    // exp (dB / 8.656) in float; 0 for the lowest float and for results that are not finite.
    static float gainFor (float gainDb) noexcept;

    // Replaces every slot, the running rate and the maximum length at once.
    void replaceSlots (std::array<ir_slot, numSlots>&& slots, float runningRate, float maxLengthMs);
    void loadSlot (const impulseAudio* recording, const impulseAudio* microphone, int slot, float mikeInches,
                   float gainDb);
    void clearSlot (int slot);

    // Slot gains and the maximum length; setters answer whether the value changed.
    bool setSlotGain (int slot, float gain);
    float getSlotGain (int slot);
    void setMaxLengthMs (float ms);
    float getMaxLengthMs();
    float getRunningRate();
    void setRunningRate (float rate);
    int getSlotLength (int slot);

    // Sums the slots and prepares the convolver's response: head 256, mono, tail block 1024, no RMS normalisation,
    // the global rate normalisation. Allocates and transforms; no circuit lock needed.
    summed buildSum();
    // The summed samples only (for tests).
    std::vector<float> sumSamples();

    // Under the circuit lock: installs a sum newer than the last one installed (an empty sum clears the convolver).
    // False when it was stale.
    bool installSum (summed& sum, bool reallocate);

    // buildSum, then installSum under lock (null: none). Answers whether the convolver is loaded afterwards.
    bool sumSlots (bool reallocate, juce::CriticalSection* lock);

    irConvolver convolver; // the audio thread's; changed only under the circuit lock

private:
    std::vector<float> sumLocked() const;

    std::mutex mutex; // guards everything below
    std::array<ir_slot, numSlots> slots;
    float runningRate = 44100.0f;
    float maxLengthMs = 500.0f;
    installOrder order;
};
} // namespace tubeforge
