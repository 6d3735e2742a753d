#pragma once
// Operations on the mono clips of the amplifier profiler (recordings, test signals, the A/B clip): peak and RMS
// normalisation, trimming to the audible span, mixing with linear fades and the marker bursts of the test-tone file.

#include <vector>

namespace tubeforge::tonematch
{
using clip = std::vector<float>;

// -36 dB by the system's decibels: where a clip's audible part begins.
constexpr float clipTrimThreshold = 0.015623726f;

// Scales the clip so that its largest magnitude becomes 1.0; returns the gain (1 for an all-zero clip, unchanged).
float peakNormalise (clip& samples) noexcept;

// Narrows the clip to the span from |pre| samples before its first sample above threshold to |post| samples after
// its last one (clamped to the clip). An empty clip stays empty.
void trimToThreshold (clip& samples, float threshold, int pre, int post);

// Scales samples start .. end - 1 (end -1: to the end) to the RMS exp(targetDb / 8.656); returns the gain, 0 for a
// silent span (left unchanged).
float normalizeRms (clip& samples, float targetDb, int start = 0, int end = -1) noexcept;

// Adds count samples of src (from srcOffset) into dst from dstOffset, rising linearly over fadeIn samples and falling
// to 0 over the last fadeOut; dst grows (with zeros) when it is too short.
void mixWithFades (clip& dst, const float* src, int count, int srcOffset, int dstOffset, int fadeIn, int fadeOut);

// One marker burst: two seconds of silence at sampleRate with one second of a Hann-weighted tone of peak 0.03125
// centred in it.
clip makeMarkerTone (double frequencyHz, double sampleRate);
} // namespace tubeforge::tonematch
