#pragma once
// What the convolution circuits share: filter-spec texts, the clamped table look-up, band-limited resampling, FFT
// convolution of two recordings, and the ordering of responses that are prepared outside the circuit lock and
// installed under it.

#include "circuits/digital/genfilter.h"
#include "circuits/effects/convolution/impulseloader.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace convolution
{
// The smallest power of two that is at least n (1 for n = 1); n itself for n of 0 or below.
int nextPowerOfTwo (int n) noexcept;

// Removes every leading "\" and "/".
juce::String trimLeadingSlashes (const juce::String& text);
// Removes every leading and trailing "\" and "/".
juce::String trimSlashes (const juce::String& text);

// The longest recording the loaders read, in seconds at the file's own rate (counted at 192 kHz at most): a corrupt
// header or a huge file cannot make them allocate or convolve without bound.
constexpr double maxRecordingSeconds = 10.0;
} // namespace convolution

// Filter-spec texts: tokens separated by ","; each token sets one filter by the keys "t=" (type), "f=" (Hz, default
// 1000), "db=" (gain, default 0) and "q=" (default 0.5), found anywhere in the token, ignoring case.
struct filterSpec
{
    juce::String type;
    double frequencyHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.5;
};
filterSpec parseFilterSpecToken (const juce::String& token);

// Sets the filter from one token at sampleRate (output gain 0 dB) and designs it.
template <typename T>
void applyFilterSpecToken (genfilter<T>& filter, const juce::String& token, double sampleRate);

// Post filter i from token i (i = 0, 1); a missing token sets "none" (1000 Hz, Q 0.5, 0 dB, 44100 Hz).
template <typename T>
void applyPostFilterList (genfilter<T> (&postFilters)[2], const juce::String& text, double sampleRate);

// Copies another filter's settings and coefficients, keeping this filter's running history.
template <typename T>
void copyFilterDesign (genfilter<T>& target, const genfilter<T>& source) noexcept;

// Piecewise-linear look-up over count (x, y) pairs (x strictly ascending or strictly descending), clamped at both
// ends.
double interpolateTable (const double* points, int count, double x) noexcept;

// Radius on the recording's position grid (centre 50, 50) -> recording distance in inches.
extern const double microphonePositionTable[10];

// Resamples with the 6-point polynomial interpolator (edge samples repeat). Going down in rate, the source is first
// band-limited to 0.45 times the new rate by a zero-phase windowed-sinc low-pass, so nothing above the new Nyquist
// frequency folds back. scaleByRatio multiplies by sourceRate / destinationRate. Equal rates copy. An empty source
// gives an empty result.
std::vector<float> resampleAudioBuffer (const std::vector<float>& source, double sourceRate, double destinationRate,
                                        bool scaleByRatio);

// Zero-phase windowed-sinc low-pass in place; cutoff as a fraction of the sample rate (0 < cutoff < 0.5).
void bandLimit (std::vector<float>& samples, double cutoff);

// The linear convolution of a and b by FFT, one sample longer than it fills (length |a| + |b|, the last sample 0).
// An empty input gives zeros of the other's length.
std::vector<float> convolveRecordings (const std::vector<float>& a, const std::vector<float>& b);

// Orders responses that are prepared outside the circuit lock: each preparation takes a ticket when it reads its
// inputs; under the lock, only a ticket newer than the last one installed may install, so a slow load never
// overwrites the result of a later one.
class installOrder
{
public:
    std::uint64_t take() noexcept { return issued.fetch_add (1, std::memory_order_relaxed) + 1; }
    // Under the circuit lock.
    bool admit (std::uint64_t ticket) noexcept
    {
        if (ticket <= installed)
            return false;
        installed = ticket;
        return true;
    }

private:
    std::atomic<std::uint64_t> issued { 0 };
    std::uint64_t installed = 0;
};
} // namespace tubeforge
