// A block the engine cannot run (busy, or its chain lock taken): the output fades out from where it was, or plays
// on from its own recent sound, and the block that runs next fades back in.

#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
void jcEngine::fadeOutHeld (float** out, int numSamples)
{
    const float step = fadeStep();
    for (int j = 0; j < 2; ++j)
    {
        if (! m_bHolding)
            m_fHeldStep[j] = std::abs (m_fHeld[j]) * step;
        float held = m_fHeld[j];
        const float s = m_fHeldStep[j];
        if (out[j] != nullptr)
            for (int i = 0; i < numSamples; ++i)
            {
                held = held > 0.0f ? std::max (0.0f, held - s) : std::min (0.0f, held + s);
                out[j][i] = held;
            }
        else
            for (int i = 0; i < numSamples; ++i)
                held = held > 0.0f ? std::max (0.0f, held - s) : std::min (0.0f, held + s);
        m_fHeld[j] = m_fFadeFrom[j] = held;
    }
    m_bHolding = true;
    m_fRunGain = 0.0f;
    m_iHeldBlocks.fetch_add (1, std::memory_order_relaxed);
}

void jcEngine::playOnFromRecentOutput (float** out, int numSamples, double fadeSeconds)
{
    // The first block in a row that misses the lock starts the continuation from the last samples played (also
    // when a fade back from an earlier one is still under way); the blocks after it carry it on.
    if (! m_bPlayingOn)
        m_continuation.start (m_fHeld, (double) m_fSampleRate, fadeSeconds);
    m_bPlayingOn = true;
    float frame[2] { m_fHeld[0], m_fHeld[1] };
    for (int i = 0; i < numSamples; ++i)
    {
        m_continuation.next (frame[0], frame[1]);
        for (int j = 0; j < 2; ++j)
            if (out[j] != nullptr)
                out[j][i] = frame[j];
    }
    // What played is the recent output a later continuation starts from. A hold that follows fades out from here;
    // the next block that runs cross-fades from the continuation.
    m_continuation.keep (out, 2, numSamples);
    for (int j = 0; j < 2; ++j)
        m_fHeld[j] = m_fFadeFrom[j] = frame[j];
    m_fRunGain = 0.0f;
    m_bHolding = false;
    m_iHeldBlocks.fetch_add (1, std::memory_order_relaxed);
}

void jcEngine::fadeInAfterHold (float** out, int numChannels, int numSamples)
{
    m_bHolding = false;
    if (numSamples <= 0)
        return;
    if (m_fRunGain < 1.0f)
    {
        // After a load the new rig comes in along a raised cosine: its gain moves slowest where either side is
        // loudest, so the cross-fade adds no step of its own to the signal's.
        const bool afterLoad = m_bLoadCrossfade && m_fSampleRate > 0.0f;
        const float step = afterLoad ? (float) (1.0 / (m_dLoadCrossfadeSeconds * m_fSampleRate)) : fadeStep();
        float g = m_fRunGain;
        for (int i = 0; i < numSamples; ++i)
        {
            g = std::min (1.0f, g + step);
            const float w = afterLoad ? 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * g) : g;
            float from[2] { m_fFadeFrom[0], m_fFadeFrom[1] };
            if (m_continuation.isPlaying())
                m_continuation.next (from[0], from[1]);
            for (int j = 0; j < numChannels; ++j)
                if (out[j] != nullptr)
                    out[j][i] = out[j][i] * w + from[j] * (1.0f - w);
        }
        m_fRunGain = g;
    }
    if (m_fRunGain >= 1.0f)
    {
        m_continuation.stop();
        m_bLoadCrossfade = false;
        m_dLoadCrossfadeSeconds = loadCrossfadeSeconds;
    }
    for (int j = 0; j < 2; ++j)
        m_fHeld[j] = j < numChannels && out[j] != nullptr ? out[j][numSamples - 1] : 0.0f;
}
} // namespace tubeforge
