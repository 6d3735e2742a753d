/*
 * Drives an output pin as a signal source, writing the same value to both channels on each step: a
 * repeating exponential sine sweep, or a buffer played once and then zeros. Both modes share the
 * gain and position, so setting one up replaces the other.
 */
#include "framework/pins.h"

#include <cmath>
#include <limits>

namespace tubeforge
{
II_circuit* inputPin::getSourceCircuit() const noexcept
{
    return source != nullptr ? source->owner : nullptr;
}

void outputPin::restartSweep() noexcept
{
    sweepIncrement = sweepStartHz * 2.0 * juce::MathConstants<double>::pi / sweepSampleRate;
    sweepPhase = 0.0;
    probePosition = 0;
    // Multiplying by the ratio sweepLength times would bring the increment to pi, half the sample
    // rate: 24 Hz at 48000 spans 1000, so length 3 gives ratio 10.
    sweepSpan = juce::MathConstants<double>::pi / sweepIncrement;
    sweepRatio = std::pow (sweepSpan, 1.0 / (double) sweepLength);
}

void outputPin::setSweep (double amplitude, int length, double startHz, double sampleRate)
{
    probeGain = amplitude;
    sweepLength = length;
    sweepStartHz = startHz;
    sweepSampleRate = sampleRate;
    playbackSamples = nullptr;
    playbackLength = 0;
    probeEnabled = amplitude > 0.0 && length > 0;
    if (probeEnabled)
        restartSweep();
}

void outputPin::stepSweep() noexcept
{
    const auto v = (float) (probeGain * std::sin (sweepPhase));
    value.left = v;
    value.right = v;
    const int next = probePosition + 1;
    if (next == sweepLength && probeEnabled)
    {
        restartSweep();
        return;
    }
    probePosition = next;
    sweepPhase += sweepIncrement;
    sweepIncrement *= sweepRatio;
}

void outputPin::setPlayback (const double* samples, int count, double gain)
{
    // Only the pointer is kept, so the samples must outlive playback; null plays zeros.
    playbackSamples = samples;
    playbackLength = samples != nullptr ? juce::jmax (0, count) : 0;
    probeGain = gain;
    probeEnabled = true;
    probePosition = 0;
}

void outputPin::stepPlayback() noexcept
{
    float v = 0.0f;
    if (playbackSamples != nullptr && probePosition < playbackLength)
        v = (float) (probeGain * playbackSamples[probePosition]);
    value.left = v;
    value.right = v;
    // Stopping at the largest int avoids signed overflow during endless silence.
    if (probePosition < std::numeric_limits<int>::max())
        ++probePosition;
}
} // namespace tubeforge
