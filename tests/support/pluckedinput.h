#pragma once
// A plucked-string-like input (110 Hz, plucked again every half second and dying away), loud enough to drive an
// amplifier: the block of a buffer that starts `start` samples into it, on every channel.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace tubeforge::test
{
inline void fillPluckedString (juce::AudioBuffer<float>& buffer, long start, double rate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) (start + i) / rate;
        const float v = (float) (0.2 * std::sin (2.0 * 3.14159265358979323846 * 110.0 * t)
                                 * std::exp (-3.0 * std::fmod (t, 0.5)));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, v);
    }
}
} // namespace tubeforge::test
