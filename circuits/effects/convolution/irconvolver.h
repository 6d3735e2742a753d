#pragma once
// Stereo impulse-response convolver with no latency.
//
// Each channel adds a head and a tail: the head runs the first firLength taps as a direct FIR over the input
// history; the tail, a flipconvolver::Convolver whose partition size equals firLength, runs the rest, and its
// latency of one partition puts it exactly behind the head. Its owners hold it by value, set headLength, load a
// response and call processSample once per sample and channel.
//
// Samples, taps and arithmetic are single precision, for the float and the double owners alike.
//
// Loading in two steps keeps the audio path free of allocation and of long waits: prepare() reads the response and
// does everything that allocates or transforms, on the loading thread and without any lock the audio path takes;
// install() then swaps the prepared response in under the owner's lock, in time independent of the response length
// apart from one copy of the FIR history, and hands the replaced response back inside the prepared object, to be
// freed after the lock is released. setImpulse() does both in one call.

#include "circuits/effects/convolution/flipconvolver.h"

namespace tubeforge
{
class irConvolver
{
public:
    // -61 dB in the program's decibels (exp (-61 / 8.656)): the RMS that normalisation gives a response's first half.
    static constexpr double normalizedRms = 0.0008698977035938525;

    // The options of a load.
    struct loadOptions
    {
        double sampleRate = 44100.0;  // the rate of the response's samples
        bool monoMix = false;         // both channels run (left + right) / 2
        int blockSize = 0;            // the tail's block size when headLength is 0; otherwise unused
        bool normalizeRms = false;    // scale so that the RMS of the first half is normalizedRms
        bool rateNormalization = false; // scale by 44100 / sampleRate (the global impulse-response option)
    };

    // A response ready to be installed: the taps, the transformed tails and fresh running state for both channels.
    struct prepared
    {
        bool valid = false;
        int firLength = 0;
        int length = 0;
        bool hasTail = false;
        float gain = 1.0f;
        flipconvolver::Buffer<float> taps[2];
        flipconvolver::Buffer<float> history[2];
        flipconvolver::Convolver tail[2];
    };

    irConvolver() = default;
    irConvolver (const irConvolver&) = delete;
    irConvolver& operator= (const irConvolver&) = delete;

    // The FIR length the owner asks for, set before every load: a power of two for a tail exactly behind the head,
    // 0 for no head (the whole response in the tail, delayed by its partition), negative for no tail (all FIR).
    int headLength = 256;

    // Builds a response from length samples of left and, for two channels, right (null for one channel). False, with
    // `out` invalid, when left is null or length is not above 0. Allocates; call it off the audio path.
    static bool prepare (prepared& out, int headLength, const float* left, const float* right, int length,
                         const loadOptions& options);

    // Swaps a valid prepared response in. reallocate restarts the running state from silence; without it the
    // history carries on, so that a response of the same layout replaces the old one without a gap (the head at
    // once, the tail from its next completed block). The old response is left in `response` (no longer valid).
    // Never allocates; the owner holds the lock of its audio path around it. Does nothing for an invalid response.
    void install (prepared& response, bool reallocate) noexcept;

    // prepare and install in one call. False (after clear) when the input is unusable.
    bool setImpulse (const float* left, const float* right, int length, const loadOptions& options, bool reallocate);

    // Silences the running state of both channels; the response stays.
    void reset() noexcept;
    // Pass-through, not loaded.
    void clear();
    bool isLoaded() const noexcept { return loaded; }

    int getFirLength() const noexcept { return firLength; }
    // The loaded response's length in samples (head and tail): the input history that decides its output.
    int getLength() const noexcept { return length; }
    bool getHasTail() const noexcept { return hasTail; }
    // The linear gain applied to the last loaded response (normalisations).
    float getGain() const noexcept { return gain; }

    // One sample of channel 0 (left) or 1 (right). Never allocates or locks.
    float processSample (float x, int channel) noexcept;

    // The gain that normalisation and the rate option give a response (1 when neither applies).
    static float responseGain (const float* left, const float* right, int length, const loadOptions& options) noexcept;

private:
    struct channelState
    {
        // The history holds every input sample twice, at position and position + firLength, so that the last
        // firLength samples are always one contiguous run: history[position + 1 .. position + firLength].
        flipconvolver::Buffer<float> history;
        flipconvolver::Buffer<float> taps; // reversed: taps[i] = response[firLength - 1 - i] x gain
        flipconvolver::Convolver tail;
        int position = 0;
    };

    channelState channels[2];
    int firLength = 0;
    int length = 0;
    bool hasTail = false;
    bool loaded = false;
    float gain = 1.0f;
};
} // namespace tubeforge
