// The audition clip: a sound file of the data folder played into the output beside the rig.

#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
void jcEngine::playAuditionClip (float* left, float* right, int n)
{
    auto& clip = *m_auditionClip;
    if (clip.position >= clip.getLength())
    {
        replaceAuditionClip (nullptr);
        return;
    }
    for (int i = 0; i < n && clip.position < clip.getLength(); ++i)
    {
        const float s = clip.samples.data[clip.position++] * m_fAuditionGain;
        if (left != nullptr)
            left[i] += s;
        if (right != nullptr)
            right[i] += s;
    }
}

void jcEngine::replaceAuditionClip (std::unique_ptr<auditionclip> clip)
{
    const juce::ScopedLock sl (m_chainLock);
    if (clip.get() != m_auditionClip.get())
        m_auditionClip = std::move (clip);
}

void jcEngine::audition (const juce::String& folder, const juce::String& name)
{
    bool stop = name.isEmpty();
    {
        const juce::ScopedLock sl (m_chainLock);
        stop = stop || (m_auditionClip != nullptr && m_auditionClip->getName().equalsIgnoreCase (name));
    }
    if (stop)
    {
        replaceAuditionClip (nullptr);
        return;
    }
    if (! isProcessorPrepared() || m_fSampleRate <= 0.0f)
        return;
    // Loaded outside every engine lock, swapped in under the chain lock.
    auto clip = std::make_unique<auditionclip> (folder, name, m_fSampleRate);
    replaceAuditionClip (std::move (clip));
}
} // namespace tubeforge
