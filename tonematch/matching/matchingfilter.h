#pragma once
// The correction of tone matching: the ratio of a target spectrum to a source spectrum, shaped (damping of extreme
// boosts, clipping at the band edges, smoothing, normalisation), turned into a minimum-phase impulse response through
// the real cepstrum, trimmed to its part above -64 dB and faded, and loaded into a zero-latency stereo convolver.
// It also holds a response restored from a preset or carried across a change of sample rate (with the copy at its
// own higher rate when it was made by downsampling).

#include "circuits/digital/fft.h"
#include "circuits/effects/convolution/irconvolver.h"
#include "tonematch/matching/tmxsettings.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tubeforge::tonematch
{
class frequencyprofile;

class matchingFilter
{
public:
    // ir (irLength samples at irRate) may be null.
    matchingFilter (double irRate, const float* ir, int irLength, double sampleRate, const juce::String& targetPath,
                    const juce::String& matcherName);
    ~matchingFilter();
    matchingFilter (const matchingFilter&) = delete;
    matchingFilter& operator= (const matchingFilter&) = delete;

    void setChunkSize (int n);
    // Builds the curve and the response from two profiles of one rate and size and loads the convolver (under
    // audioLock, when given). Nothing changes without both profiles.
    void computeFromProfiles (const frequencyprofile* source, const frequencyprofile* target, float amount,
                              float smoothing, double sampleRate, juce::CriticalSection* audioLock);
    void computeImpulse();
    void storeImpulseResampled (double irRate, const float* ir, int irLength, double sampleRate);
    // Loads the convolver from `impulse` (nothing loads when it is empty) and clears irPending.
    void loadConvolver();
    // Multiplies the response (at both rates) by gain and loads the convolver again: only for a filter no audio path
    // runs yet.
    void scaleResponse (float gain);

    // The largest boost the curve may keep over its level at 30 Hz .. 1 kHz, whatever the settings: +36 dB.
    static constexpr double maxBoost = 63.1;

    double sampleRate = 0.0;
    int chunkSize = 0;
    std::unique_ptr<realFft<double>> fft;
    std::vector<double> curve, displayCurve;
    std::vector<double> logSpectrum, polarSpectrum, cepstrum, impulseWork;
    std::vector<float> impulse, fullRateImpulse;
    double fullRate = -1.0;
    int curveId = 0;
    irConvolver convolver;
    bool irPending = false;
    juce::String targetPath;
    juce::String matcherName;
    responseSettings options;

private:
    irConvolver::loadOptions convolverOptions() const;
    int bin (double hz) const noexcept;
    void setImpulseFrom (double irRate, const float* ir, int irLength, double rate);
};
} // namespace tubeforge::tonematch
