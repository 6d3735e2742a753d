#include "engine/outputcontinuation.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
outputContinuation::outputContinuation()
{
    for (auto& r : ring)
        r.assign ((size_t) ringLength, 0.0f);
}

void outputContinuation::keep (const float* const* out, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    // Only the last ringLength samples of a longer block matter.
    const int skip = std::max (numSamples - ringLength, 0);
    for (int c = 0; c < 2; ++c)
    {
        const float* x = numChannels <= 0 ? nullptr : out[std::min (c, numChannels - 1)];
        float* r = ring[c].data();
        int w = writePosition;
        for (int i = skip; i < numSamples; ++i)
        {
            r[w] = x != nullptr ? x[i] : 0.0f;
            if (++w == ringLength)
                w = 0;
        }
    }
    writePosition = (writePosition + (numSamples - skip)) % ringLength;
}

float outputContinuation::at (int channel, int back) const noexcept
{
    return ring[channel][(size_t) ((loopEnd - back + 2 * ringLength) % ringLength)];
}

void outputContinuation::start (const float* last, double sampleRate, double fadeSeconds) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // A loop of 20 ms: long enough to hold a few periods of the lowest string, short enough to be the sound of now.
    loopLength = std::clamp ((int) std::lround (0.02 * rate), 64, ringLength / 4);
    seamLength = std::clamp ((int) std::lround (0.0025 * rate), 8, loopLength / 2);
    // The loop begins where the output was, through a fade as short as the seams.
    entryLength = seamLength;
    entry = 0;
    loopEnd = writePosition;
    position = 0;
    from[0] = last[0];
    from[1] = last[1];
    gain = 1.0f;
    // What plays on is kept as recent output too: the gain is gone before those writes reach the loop.
    gainStep = (float) std::max (1.0 / (std::max (fadeSeconds, 0.001) * rate),
                                 1.0 / (double) (ringLength - loopLength - 2 * seamLength));
    playing = true;
}

void outputContinuation::next (float& left, float& right) noexcept
{
    float v[2];
    const int fromSeam = position - (loopLength - seamLength);
    const float w = fromSeam >= 0 ? (float) (fromSeam + 1) / (float) seamLength : 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        // Through the seam the loop's end turns into what came before its start, which its start continues.
        float s = at (c, loopLength - position);
        if (fromSeam >= 0)
            s = (1.0f - w) * s + w * at (c, 2 * loopLength - position);
        if (entry < entryLength)
        {
            const float e = (float) (entry + 1) / (float) entryLength;
            s = (1.0f - e) * from[c] + e * s;
        }
        v[c] = s * gain;
    }
    entry = std::min (entry + 1, entryLength);
    gain = std::max (0.0f, gain - gainStep);
    if (++position == loopLength)
        position = 0;
    left = v[0];
    right = v[1];
}
} // namespace tubeforge
