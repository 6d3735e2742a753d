// One audio block through the engine, its global units and their preparation.

#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
namespace
{
float blockPeak (const float* l, const float* r, int n)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        peak = std::max (peak, std::abs (l[i]));
        if (r != nullptr)
            peak = std::max (peak, std::abs (r[i]));
    }
    return peak;
}

// The highest magnitude of x[0..n) before it is scaled by g in place.
float scaleAndPeak (float* x, int n, float g)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        peak = std::max (peak, std::abs (x[i]));
        x[i] *= g;
    }
    return peak;
}

// The bus adapted to w channels: averaged down or duplicated up.
void adaptChannels (stereobuffer& t, int w, int n)
{
    if (w == 1 && t.channels == 2)
        averageChannels (t.left.data, t.right.data, t.left.data, n);
    else if (w == 2 && t.channels == 1)
        duplicateChannel (t.left.data, t.left.data, t.right.data, n);
    t.channels = w;
}
} // namespace

void jcEngine::process (float** in, float** out, int numSamples)
{
    // Values below the normal range cost many cycles each in the recursive filters of long decays; they are
    // inaudible, so the audio thread flushes them to zero.
    const juce::ScopedNoDenormals noDenormals;
    const auto now = juce::Time::getHighResolutionTicks();
    m_cpuThisStart = now;
    if (m_cpuLastStart != 0)
    {
        const double span = (double) (now - m_cpuLastStart);
        const double used = (double) (m_cpuLastEnd - m_cpuLastStart);
        if (span > 0.0 && used > 0.0)
        {
            // The history is drained by the "cpuusage" reading; it never grows past its reserved room here. While
            // the reading holds its lock this block's value is left out rather than waited for.
            const juce::ScopedTryLock sl (m_cpuMeterLock);
            if (sl.isLocked() && m_cpuLoadHistory.size() < m_cpuLoadHistory.capacity())
                m_cpuLoadHistory.push_back ((float) (used / span));
        }
    }
    m_cpuLastStart = m_cpuThisStart;

    // The audio thread never waits for a lock that another thread may hold. While the engine is busy, the block
    // cannot run the chains: the output fades out from where it was (never the dry input, never a step), and the
    // next block that runs fades back in. When another thread holds the chain lock only for a moment (a result put
    // into service while the module plays, its thread held off the processor meanwhile), the output plays on from
    // its own recent sound instead of falling silent, and the next block that runs cross-fades back.
    // An installer holds the lock for a moment only: the block tries again, without yielding its core, for at most
    // a quarter of its own duration (an installer on another core finishes meanwhile; one that cannot run while
    // this thread spins costs the block nothing more than that quarter).
    bool locked = m_chainLock.tryEnter();
    if (m_bRendersOffline.load (std::memory_order_relaxed))
    {
        // Rendered offline nothing plays live: the block waits until the engine is free, so that every render of
        // the same session gives the same samples.
        bool waitedForLoad = false;
        while (! locked || m_iBusyCounter > 0)
        {
            waitedForLoad = waitedForLoad || m_iLoadHolds.load (std::memory_order_relaxed) > 0;
            if (locked)
                m_chainLock.exit();
            juce::Thread::sleep (1);
            locked = m_chainLock.tryEnter();
        }
        if (waitedForLoad)
        {
            // A state or preset loaded meanwhile: the new rig cross-fades in from what the old one played, as live,
            // rather than starting with a step.
            m_continuation.start (m_fHeld, (double) m_fSampleRate, loadFadeSeconds);
            m_fRunGain = 0.0f;
            m_bLoadCrossfade = true;
        }
    }
    if (m_iBusyCounter > 0 && m_iLoadHolds.load (std::memory_order_relaxed) > 0)
    {
        // A state or preset loads: what the rig played plays on, fading slowly, until the new rig runs.
        if (locked)
            m_chainLock.exit();
        playOnFromRecentOutput (out, numSamples, loadFadeSeconds);
        m_bLoadCrossfade = true;
        m_cpuLastEnd = juce::Time::getHighResolutionTicks();
        return;
    }
    if (! locked && m_iBusyCounter == 0)
    {
        const double rate = m_fSampleRate > 0.0f ? (double) m_fSampleRate : 44100.0;
        const auto budget = (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond()
                                           * std::min (0.25 * numSamples / rate, 0.001));
        const auto until = now + budget;
        while (! locked && m_iBusyCounter == 0 && juce::Time::getHighResolutionTicks() < until)
            locked = m_chainLock.tryEnter();
    }
    if (! locked && m_iBusyCounter == 0)
    {
        playOnFromRecentOutput (out, numSamples);
        m_cpuLastEnd = juce::Time::getHighResolutionTicks();
        return;
    }
    m_bPlayingOn = false;
    if (! locked || m_iBusyCounter > 0)
    {
        m_continuation.stop();
        fadeOutHeld (out, numSamples);
        if (locked)
        {
            // The clip keeps playing while the engine is busy.
            if (m_auditionClip != nullptr)
                playAuditionClip (out[0], out[1], numSamples);
            m_chainLock.exit();
        }
        // The recent output a later continuation plays on from is what played, the fade included: a gap in it
        // would be a step when the loop reaches it.
        m_continuation.keep (out, 2, numSamples);
        m_cpuLastEnd = juce::Time::getHighResolutionTicks();
        return;
    }
    struct leaveChainLock
    {
        juce::CriticalSection& lock;
        ~leaveChainLock() { lock.exit(); }
    } chain { m_chainLock };
    for (auto& b : m_workBuffers)
        b.grow (numSamples);

    int numChannels = 0;
    for (int j = 0; j < 2; ++j)
        if (in[j] != nullptr)
        {
            m_workBuffers[j].write (in[j], numSamples);
            numChannels = j + 1;
        }
    // A block with only a right channel: the left work buffer would keep the previous block. Silence it.
    if (in[0] == nullptr && in[1] != nullptr)
        std::memset (m_workBuffers[0].data, 0, sizeof (float) * (size_t) numSamples);
    {
        float* channels[2] { m_workBuffers[0].data, m_workBuffers[1].data };
        m_inputGuard.process (channels, numChannels, numSamples, outputGuard::absurd);
    }

    processChains (numSamples, numChannels);
    if (m_auditionClip != nullptr)
    {
        if (numChannels == 1 || numChannels == 2)
            playAuditionClip (m_workBuffers[0].data, numChannels == 2 ? m_workBuffers[1].data : nullptr, numSamples);
        else
            replaceAuditionClip (nullptr);
    }

    for (int j = 0; j < numChannels; ++j)
        if (out[j] != nullptr)
            std::memcpy (out[j], m_workBuffers[j].data, sizeof (float) * (size_t) numSamples);
    fadeInAfterHold (out, numChannels, numSamples);
    m_outputGuard.process (out, numChannels, numSamples);
    m_continuation.keep (out, numChannels, numSamples);
    m_cpuLastEnd = juce::Time::getHighResolutionTicks();
}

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
        const float step = afterLoad ? (float) (1.0 / (loadCrossfadeSeconds * m_fSampleRate)) : fadeStep();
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
    }
    for (int j = 0; j < 2; ++j)
        m_fHeld[j] = j < numChannels && out[j] != nullptr ? out[j][numSamples - 1] : 0.0f;
}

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

void jcEngine::learnLevel (int& samples, float& peak, const char* name, int n, int nch)
{
    if (samples <= 0 || m_profilingModule != nullptr)
        return;
    peak = std::max (peak, blockPeak (m_workBuffers[0].data, nch >= 2 ? m_workBuffers[1].data : nullptr, nch >= 1 ? n : 0));
    if (peak > 1e-5f)
    {
        const double current = (double) getParameterValue (name);
        double v = (-3.0 - gainToDecibels (peak)) * 0.1 + current * 0.9;
        v = std::min (v, 32.0);
        paramToCore (name, v, true, true);
    }
    samples = std::max (0, samples - n);
}

int jcEngine::processChains (int n, int nch)
{
    float* L = m_workBuffers[0].data;
    float* R = m_workBuffers[1].data;
    const bool hasL = nch >= 1, hasR = nch >= 2;

    if (n != m_iLastBlockSize)
    {
        m_iLastBlockSize = n;
        const int k = n / 64 + 1;
        float r = 1.0f;
        if (k > 0)
            for (int i = 0; i < k; ++i)
                r *= 0.99f;
        m_fLimiterRelease = r;
    }

    if (hasR && m_bMonoize && n > 0)
        sumToMono (L, R, n);

    learnLevel (m_iInputLearnSamples, m_fInputLearnPeak, "inputadjustdb", n, nch);

    {
        float peak = 0.0f, g = 0.0f;
        if (m_inputGainRamp.step == 0.0f && n > 0)
        {
            // A gain at rest: the same products and peak as the ramp's, without a step per sample.
            g = m_inputGainRamp.current;
            if (hasL)
                peak = std::max (peak, scaleAndPeak (L, n, g));
            if (hasR)
                peak = std::max (peak, scaleAndPeak (R, n, g));
        }
        else
            for (int i = 0; i < n; ++i)
            {
                g = m_inputGainRamp.next();
                if (hasL)
                {
                    peak = std::max (peak, std::abs (L[i]));
                    L[i] *= g;
                }
                if (hasR)
                {
                    peak = std::max (peak, std::abs (R[i]));
                    R[i] *= g;
                }
            }
        m_fRawInputLevel = 0.1f * peak + 0.9f * m_fRawInputLevel;
        m_fInputLevel = 0.1f * g * peak + 0.9f * m_fInputLevel;
    }

    m_chainBusA.left.attach (L, n);
    m_chainBusA.right.attach (R, n);
    m_chainBusA.channels = nch;
    m_chainBusB.channels = nch;
    m_chainBusB.grow (n);
    m_splitBus.grow (n);
    m_chainInputBus.grow (n);
    for (auto& b : m_branchBuses)
    {
        b.grow (n);
        b.channels = 0;
    }
    m_splitBus.channels = 0;
    m_chainInputBus.channels = 0;

    bool runChains = true;
    if (m_profilingModule == nullptr)
    {
        if (m_bTunerActive)
            m_tuner.process (L, hasR ? R : nullptr, hasL ? n : 0, nch);
        if (m_iRoutingMode == 1)
            runChains = false;
        else if (m_iRoutingMode == 3)
        {
            processInputMatching (m_chainBusA, n);
            if (m_chainBusA.channels > 0)
                for (int i = 0; i < n; ++i)
                    L[i] *= m_fAuditionGain;
            if (m_chainBusA.channels >= 2)
                for (int i = 0; i < n; ++i)
                    R[i] *= m_fAuditionGain;
            runChains = false;
        }
        else
        {
            if (m_bGateEnabled)
                processNoiseGate (n);
            processInputMatching (m_chainBusA, n);
        }
    }

    if (runChains)
    {
        if (m_bUsesChainInput)
        {
            m_chainInputBus.channels = m_chainBusA.channels;
            if (m_chainBusA.channels == 1)
                duplicateChannel (L, m_chainInputBus.left.data, m_chainInputBus.right.data, n);
            else if (m_chainBusA.channels == 2)
            {
                for (int i = 0; i < n; ++i)
                    m_chainInputBus.left.data[i] = (L[i] + R[i]) * 0.5f;
                m_chainInputBus.right.write (m_chainInputBus.left.data, n);
            }
        }
        if (! m_processingLists[1].empty())
        {
            m_chainBusB.channels = m_chainBusA.channels;
            m_chainBusB.left.write (L, n);
            if (m_chainBusA.channels == 2)
                m_chainBusB.right.write (R, n);
        }
        const bool outputMatchingOn = m_outputMatcher->isFilterActive() || m_bOutputCaptureRunning;
        for (auto* m : m_processingLists[0])
            moduleTurn (m, m_chainBusA, n, nch, outputMatchingOn);
        for (auto* m : m_processingLists[1])
            moduleTurn (m, m_chainBusB, n, nch, outputMatchingOn);
        chainMix (n);
        if (m_profilingModule == nullptr)
        {
            processOutputMatching (m_chainBusA, n);
            if (m_bOutputFilterBankOn)
                processOutputFilterBank (n);
            m_compressor.processBlock (L, R, n, m_chainBusA.channels);
        }
    }

    if (m_chainBusA.channels == 1 && nch == 2)
        std::memcpy (R, L, sizeof (float) * (size_t) n);

    learnLevel (m_iOutputLearnSamples, m_fOutputLearnPeak, "outputadjustdb", n, nch);

    if (m_outputGainRamp.step == 0.0f)
    {
        const float g = m_outputGainRamp.current;
        for (int i = 0; hasL && i < n; ++i)
            L[i] *= g;
        for (int i = 0; hasR && i < n; ++i)
            R[i] *= g;
    }
    else
        for (int i = 0; i < n; ++i)
        {
            const float g = m_outputGainRamp.next();
            if (hasL)
                L[i] *= g;
            if (hasR)
                R[i] *= g;
        }
    const float peak = hasL ? blockPeak (L, nch > 1 ? R : nullptr, n) : 0.0f;
    m_fOutputLevel = 0.1f * peak + 0.9f * m_fOutputLevel;
    if (m_profilingModule == nullptr && hasL)
    {
        // What no limiter should meet (a sample that is not a number, a level no setting can give) is mended and
        // reported first.
        float* channels[2] { L, nch > 1 ? R : nullptr };
        m_outputGuard.process (channels, nch > 1 ? 2 : 1, n, outputGuard::absurd);
        processLimiter (peak, n, nch);
    }
    if (m_iRoutingMode == 2 && m_profilingModule == nullptr)
    {
        if (hasL)
            std::memset (L, 0, sizeof (float) * (size_t) n);
        if (hasR)
            std::memset (R, 0, sizeof (float) * (size_t) n);
    }
    return 1;
}

void jcEngine::sumToMono (float* L, float* R, int n)
{
    // The mono sum takes the channels that carry the signal. Each channel's level is its peak, held and falling by
    // monoLevelFallDecibelsPerSecond; a channel counts while its level is within monoChannelDistanceDecibels of the
    // louder one's. A mono track's DI on one channel of the pair (the other silent, left unconnected by the host, or
    // an unused interface input with its noise floor, hum or a stray LSB on it) plays at its own level; a stereo
    // source, or the DI on both, is averaged as ever. While both are below monoSignalFloorDecibels (nothing plays)
    // the choice holds. The first choice since the engine was prepared applies at once; a later change glides over
    // the engine's fade time. All of it sample by sample, so a render is the same at every block size.
    const float step = fadeStep();
    const float fall = m_fMonoLevelFall;
    const auto floor = (float) decibelsToGain (monoSignalFloorDecibels);
    const auto distance = (float) decibelsToGain (-monoChannelDistanceDecibels);
    float level[2] { m_fMonoLevel[0], m_fMonoLevel[1] };
    float w = m_fMonoRightWeight, target = m_fMonoRightTarget;
    bool chosen = m_bMonoChosen;
    for (int i = 0; i < n; ++i)
    {
        level[0] = std::max (std::abs (L[i]), level[0] * fall);
        level[1] = std::max (std::abs (R[i]), level[1] * fall);
        const float louder = std::max (level[0], level[1]);
        if (louder >= floor)
        {
            const bool left = level[0] >= louder * distance, right = level[1] >= louder * distance;
            target = left == right ? 0.5f : (right ? 1.0f : 0.0f);
            if (! chosen)
                w = target;
            chosen = true;
        }
        if (w != target)
            w = w < target ? std::min (target, w + step) : std::max (target, w - step);
        if (w == 0.5f)
            L[i] = R[i] = (L[i] + R[i]) * 0.5f;
        else
            L[i] = R[i] = L[i] * (1.0f - w) + R[i] * w;
    }
    m_fMonoLevel[0] = level[0];
    m_fMonoLevel[1] = level[1];
    m_fMonoRightWeight = w;
    m_fMonoRightTarget = target;
    m_bMonoChosen = chosen;
}

void jcEngine::moduleTurn (jcModule* module, stereobuffer& bus, int n, int nch, bool outputMatchingOn)
{
    const bool active = module->isActive (outputMatchingOn);
    if (! ((active && m_profilingModule == nullptr) || module == m_profilingModule))
        return;
    const int w = nch == 1 ? 1 : module->getChannelsInUse();
    const int kind = module->getOwnRoutingKind();
    const int routing = kind == 1 ? 1 : module->getRoutingKind();
    switch (routing)
    {
        case 1:
            adaptChannels (bus, w, n);
            module->process (&bus, &m_chainInputBus, nullptr, nullptr, nullptr, n, w, false);
            break;
        case 2:
            m_splitBus.copyFrom (bus, n);
            m_branchBuses[0].copyFrom (m_splitBus, n);
            adaptChannels (m_branchBuses[0], w, n);
            module->process (&m_branchBuses[0], nullptr, nullptr, nullptr, nullptr, n, w, false);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        {
            auto& branch = m_branchBuses[(size_t) (routing - 2)];
            branch.copyFrom (m_splitBus, n);
            adaptChannels (branch, w, n);
            module->process (&branch, nullptr, nullptr, nullptr, nullptr, n, w, false);
            break;
        }
        case 7:
        {
            const int mode = nch == 1 ? 1 : 2;
            module->ensureNetwork();
            const int inputs = std::min (module->getInputCircuitCount(), 5);
            for (int k = 0; k < inputs; ++k)
                adaptChannels (m_branchBuses[(size_t) k], mode, n);
            for (auto& b : m_branchBuses)
                b.channels = mode;
            module->process (&m_branchBuses[0], &m_branchBuses[1], &m_branchBuses[2], &m_branchBuses[3],
                             &m_branchBuses[4], n, mode, false);
            bus.left.write (m_branchBuses[0].left.data, n);
            if (m_branchBuses[0].channels > 1)
                bus.right.write (m_branchBuses[0].right.data, n);
            bus.channels = m_branchBuses[0].channels;
            break;
        }
        default:
            adaptChannels (bus, w, n);
            module->process (&bus, nullptr, nullptr, nullptr, nullptr, n, w, false);
            break;
    }
}

void jcEngine::chainMix (int n)
{
    auto& a = m_chainBusA;
    auto& b = m_chainBusB;
    const bool emptyA = m_processingLists[0].empty(), emptyB = m_processingLists[1].empty();
    if (emptyA)
    {
        if (! emptyB)
        {
            a.channels = b.channels;
            a.left.write (b.left.data, n);
            if (b.channels > 1)
                a.right.write (b.right.data, n);
        }
        return;
    }
    if (emptyB)
        return;
    const bool panning = std::abs ((double) m_fPanA - 0.5) > 0.01 || std::abs ((double) m_fPanB - 0.5) > 0.01;
    if (panning)
    {
        b.right.write (b.left.data, n);
        b.channels = 2;
        a.right.write (a.left.data, n);
        a.channels = 2;
    }
    else if (a.channels == 2 && b.channels == 1)
    {
        b.right.write (b.left.data, n);
        b.channels = 2;
    }
    else if (b.channels == 2 && a.channels == 1)
    {
        a.right.write (a.left.data, n);
        a.channels = 2;
    }
    if (a.channels == 2)
    {
        m_chainDelayA.processStereo (a.left.data, a.right.data, n);
    }
    else
        m_chainDelayA.processMono (a.left.data, n);
    if (b.channels == 2)
        m_chainDelayB.processStereo (b.left.data, b.right.data, n);
    else
        m_chainDelayB.processMono (b.left.data, n);

    const float panA[2] { m_fPanGainAL, m_fPanGainAR };
    const float panB[2] { m_fPanGainBL, m_fPanGainBR };
    const double invert = m_bChainBInvert ? -1.0 : 1.0;
    for (int k = 0; k < a.channels && k < 2; ++k)
    {
        float* ca = k == 0 ? a.left.data : a.right.data;
        float* cb = k == 0 ? b.left.data : b.right.data;
        const float ga = panA[k] * m_fChainLevelA;
        const float gb = (float) (invert * panB[k] * m_fChainLevelB);
        for (int i = 0; i < n; ++i)
            ca[i] = ca[i] * ga + cb[i] * gb;
    }
}

void jcEngine::processNoiseGate (int n)
{
    for (int k = 0; k < m_chainBusA.channels && k < 2; ++k)
    {
        float* x = k == 0 ? m_chainBusA.left.data : m_chainBusA.right.data;
        for (int i = 0; i < n; ++i)
        {
            const float d1 = m_gateDetector1.processFirstOrder (x[i], k);
            const float d2 = m_gateDetector2.processFirstOrder (d1, k);
            const float change = std::abs (d2 - m_fGatePrevious[k]) - m_fGateThreshold;
            m_fGatePrevious[k] = d2;
            m_dGateEnvelope[k] = std::min (1.0, std::max (m_dGateFloor, m_dGateEnvelope[k] * m_dGateDecay
                                                                           + std::max (0.0, (double) change)));
            x[i] = (float) (x[i] * m_dGateEnvelope[k]);
        }
    }
}


void jcEngine::processOutputFilterBank (int n)
{
    for (int k = 0; k < m_chainBusA.channels && k < 2; ++k)
    {
        float* x = k == 0 ? m_chainBusA.left.data : m_chainBusA.right.data;
        auto& f = m_outputFilterBank;
        for (int i = 0; i < n; ++i)
        {
            float s = f[0].processFirstOrder (x[i], k);
            s = f[6].processBiquadDirect (s, k);
            s = f[1].processFirstOrder (s, k);
            s = f[5].processFirstOrder (s, k);
            s = f[2].processBiquadDirect (s, k);
            s = f[3].processBiquadDirect (s, k);
            x[i] = f[4].processBiquadDirect (s, k);
        }
    }
}

void jcEngine::processLimiter (float peak, int n, int nch)
{
    // The limiter works sample by sample, so that what it does never depends on how the host cuts its blocks (a
    // render at any block size sounds the same), and no sample leaves above 0.75 (engine/outputlimiter.h). The
    // limiting amount (a meter) follows the block.
    float* L = m_workBuffers[0].data;
    float* R = nch > 1 ? m_workBuffers[1].data : nullptr;
    m_fLimitingAmount = peak > 0.75f ? 1.0f : m_fLimitingAmount * m_fLimiterRelease;
    m_outputLimiter.process (L, R, n);
    m_fLimiterEnvelope = m_outputLimiter.getEnvelope();
    m_fLimiterGain = m_outputLimiter.getGain();
}

//======================================================================================================================
// Tuner

void jcEngine::setTunerActive (bool active)
{
    const juce::ScopedLock sl (m_chainLock);
    m_bTunerActive = active;
}

//======================================================================================================================
// Preparation

void jcEngine::buildTunerNotes() { m_tuner.buildNotes (m_dAReference); }

void jcEngine::setNoiseGate (double amount, double sampleRate)
{
    const juce::ScopedLock sl (m_chainLock);
    if (sampleRate <= 0.0)
    {
        m_bGateEnabled = false;
        return;
    }
    m_bGateEnabled = amount >= 0.005;
    m_fGateThreshold = (float) std::exp (((amount - 1.0) * 64.0 - 92.0) / 8.656);
    static const double points[5][2] { { 1.0, -80.0 }, { 0.44, -24.0 }, { 0.24, -12.0 }, { 0.045, -6.0 }, { 0.0, 0.0 } };
    double f;
    if (amount >= 1.0)
        f = -80.0;
    else if (amount <= 0.0)
        f = 0.0;
    else
    {
        int k = 0;
        while (k < 5 && amount < points[k][0])
            ++k;
        const double w = (amount - points[k][0]) / (points[k - 1][0] - points[k][0]);
        f = points[k - 1][1] * w + (1.0 - w) * points[k][1];
    }
    m_dGateFloor = std::exp ((float) f / 8.656f);
    m_dGateDecay = std::pow (0.5, (2.0 * amount + 1.0) * 15.0 / m_fSampleRate);
    m_gateDetector1.setup (sampleRate, "ls", 200.0, 24.0, 0.5, 0.0);
    m_gateDetector1.setOutputGainDb (-16.0 * amount);
    m_gateDetector2.setup (sampleRate, "lp", 2000.0, 0.0, 0.5, 0.0);
}

void jcEngine::setupEqualisers()
{
    const double rate = m_fSampleRate;
    auto& in = m_inputEqualiser;
    in[0].setLowShelf (rate, 80, m_fInEqLow * 0.66, 0.5);
    in[1].setLowShelf (rate, 300, m_fInEqLow * 0.33, 0.5);
    in[4].setHighShelf (rate, 5000, m_fInEqHigh * 0.5, 0.5);
    in[5].setHighShelf (rate, 2000, m_fInEqHigh * 0.5, 0.5);
    in[2].setPeaking (rate, 1200, m_fInEqMid * 0.5, 0.2);
    in[6].setLowPass (rate, m_fInEqLpfHz, 0.7);
    auto& out = m_outputEqualiser;
    out[0].setLowShelf (rate, 50, m_fOutEqLow, 0.5);
    out[1].setLowShelf (rate, 250, m_fOutEqLow * 0.33, 0.5);
    out[4].setHighShelf (rate, 5500, m_fOutEqHigh * 0.5, 0.5);
    out[5].setHighShelf (rate, 2500, m_fOutEqHigh * 0.5, 0.5);
    out[2].setPeaking (rate, 600, m_fOutEqMid * 0.5, 0.2);
}

void jcEngine::setupOutputFilterBank()
{
    const double rate = m_fSampleRate;
    auto value = [this] (const char* name) { return (double) getParameterValue (name); };
    auto& f = m_outputFilterBank;
    f[0].setup (rate, "hp", value ("outputfilter_0_hz"), 0.0, 0.5, 0.0);
    f[1].setup (rate, "lsm", value ("outputfilter_1_hz"), value ("outputfilter_1_db"), 0.5, 0.0);
    f[2].setPeaking (rate, value ("outputfilter_2_hz"), value ("outputfilter_2_db"), 0.33);
    f[3].setPeaking (rate, value ("outputfilter_3_hz"), value ("outputfilter_3_db"), 0.33);
    f[4].setPeaking (rate, value ("outputfilter_4_hz"), value ("outputfilter_4_db"), 0.33);
    f[5].setup (rate, "hsm", value ("outputfilter_5_hz"), value ("outputfilter_5_db"), 0.5, 0.0);
    f[6].setLowPass (rate, value ("outputfilter_6_hz"), (double) 0.7f);
    m_bOutputFilterBankOn = (int) getParameterValue ("outputfilter_enable") == 1;
}

bool jcEngine::prepare()
{
    // The modules' resets analyse under the engine's locks: deliveries wait until they are done.
    deliveryHold owner (&getParamThread());
    lockedEngine hold (*this);
    m_auditionClip.reset();
    const double rate = m_fSampleRate;
    m_tuner.prepare (rate);

    m_fGatePrevious[0] = m_fGatePrevious[1] = 0.0f;
    m_dGateEnvelope[0] = m_dGateEnvelope[1] = 1.0;
    m_outputLimiter.prepare (rate);
    m_fMonoLevel[0] = m_fMonoLevel[1] = 0.0f;
    m_fMonoRightWeight = m_fMonoRightTarget = 0.5f;
    m_bMonoChosen = false;
    m_fMonoLevelFall = rate > 0.0 ? (float) std::pow (10.0, -monoLevelFallDecibelsPerSecond / 20.0 / rate) : 0.999f;
    const auto gate = getStateTree().getProperty ("noisegate", 0.02);
    setNoiseGate ((double) gate, rate);

    m_outputMatcher->prepareFilter (rate);
    m_inputMatcher->prepareFilter (rate);
    for (auto& list : m_subChains)
        for (auto* m : list)
            m->reset();
    for (auto& b : m_workBuffers)
        b.grow (2048);
    m_inputGainRamp.jump();
    m_outputGainRamp.jump();
    setupEqualisers();
    setupOutputFilterBank();
    if (rate > 0.0)
    {
        m_chainDelayA.prepare (rate, 50, (double) getParameterValue ("chain_a_delay_ms"));
        m_chainDelayB.prepare (rate, 50, (double) getParameterValue ("chain_b_delay_ms"));
    }
    const bool enable = (int) getParameterValue ("compression_enable") == 1;
    m_compressor.prepare ((float) rate, enable, (float) (double) getParameterValue ("compression_threshold"),
                          (float) (double) getParameterValue ("compression_gain_db"),
                          (float) (double) getParameterValue ("compression_amount"),
                          (float) (double) getParameterValue ("compression_bass_hz"),
                          (float) (double) getParameterValue ("compression_attack_ms"));
    // The stereo buses get their room now, so ordinary blocks never allocate on the audio thread.
    for (auto* bus : { &m_chainBusB, &m_splitBus, &m_chainInputBus })
        bus->grow (2048);
    for (auto& b : m_branchBuses)
        b.grow (2048);
    return true;
}

void jcEngine::releaseResources()
{
    lockedEngine hold (*this);
    for (auto& list : m_processingLists)
        for (auto* m : list)
            m->releaseResources();
}
} // namespace tubeforge
