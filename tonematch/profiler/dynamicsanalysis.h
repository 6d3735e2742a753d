#pragma once
// How strongly a recording's level moves from moment to moment, per frequency bin: the recording is cut into
// non-overlapping chunks, every chunk loud enough (its peak at least a quarter of the recording's peak) is windowed
// and transformed, and the chunk magnitudes are reduced to per-bin statistics: the mean magnitude, the mean absolute
// deviation of the chunk levels in dB (levelSpread) and the mean factor by which the quieter chunks fall below the
// mean (troughRatio), both smoothed across bins.
//
// The profiler's amp-dynamics passes compare the analysis of its reference (the real amplifier) with that of the
// modelled rig's recording and turn the comparison into the gain ratio the modelled amplifier's controls should move
// by: above 1 the model is more dynamic than the reference and its gain must rise.

#include "circuits/digital/fft.h"
#include "tonematch/profiler/clipbuffer.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tubeforge::tonematch
{
class dynamicsanalysis
{
public:
    dynamicsanalysis (int chunkSize, const juce::String& label, float sampleRate, bool isReference, float topHz);

    // Analyses the chunk of fftSize samples from position (nothing when it does not fit).
    void addChunk (const float* recording, int length, int position);
    // Reduces the chunk spectra to the statistics; called once, after the last chunk.
    void finish();

    // Normalises the recording to a peak of 1 in place and analyses every chunk that starts below length - g.
    void analyse (clip& recording);

    // The mean of a statistic over the bins from 30 % of the range up.
    static double upperMean (const std::vector<float>& statistic) noexcept;

    std::vector<float> troughRatio, levelSpread, meanMagnitude;
    std::vector<float> chunkBuffer, window, re, im;
    std::vector<std::vector<float>> chunkSpectra;
    int fftSize = 0;
    std::unique_ptr<realFft<float>> fft;
    juce::String label;
    float sampleRate = 0.0f;
    float topFrequency = 0.0f;
    int bins = 0;
    bool isReference = false;
    int analysedChunks = 0, quietChunks = 0;
};

// The chunk length of the passes at a sample rate: the smallest power of two at least floor(7000 fs / 88200) - 1
// (4096 at 44.1 and 48 kHz, 8192 at 88.2 and 96 kHz).
int dynamicsChunkLength (double sampleRate) noexcept;

// The state the passes of one profiling sequence share; a new sequence starts from a fresh one.
struct dynamicsPassState
{
    std::unique_ptr<dynamicsanalysis> referenceDynamics, softwareDynamics;
    bool coarseDynamicsStep = true;
    float lastDynamicsRatio = -1.0f;
    int passCount = 1;
};

// The pass against a prerecorded clip of the amplifier: the ratio of the software's level spread up to 6 kHz to
// the reference's (its square root once the coarse step is over). 1.0 on channel 0 and from the third pass on, and
// whenever the comparison has no finite positive result. The reference is analysed (and normalised) on the first
// pass only; the software recording on every pass.
double dynamicsPassPrerecorded (dynamicsPassState& state, clip& reference, clip& software, double sampleRate,
                                int channel, const juce::String& label);

// The pass against a live recording of the amplifier: P = the software's trough ratio up to 1 kHz over the
// reference's; P^6 while coarse, P^3 after the first result that crosses 1 against the previous one.
double dynamicsPassHardware (dynamicsPassState& state, clip& reference, clip& software, double sampleRate,
                             const juce::String& label);
} // namespace tubeforge::tonematch
