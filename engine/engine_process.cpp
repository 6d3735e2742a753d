// One audio block through the engine (the entry of every block: offline, busy, held and running), the tuner, and the
// engine's preparation. The chains of a block are in engine_chains.cpp, the global units in engine_globalunits.cpp,
// a block the engine cannot run in engine_hold.cpp, the audition clip in engine_audition.cpp.

#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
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
    else
    {
        m_bPlaysLive.store (true, std::memory_order_relaxed);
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
    if (locked && m_iBusyCounter == 0 && m_bTakeoverPending)
    {
        // A rig built beside took over since the last block: it cross-fades in from the old rig's recent sound
        // (already playing on when a block fell within the hold).
        m_bTakeoverPending = false;
        if (! m_bPlayingOn)
            m_continuation.start (m_fHeld, (double) m_fSampleRate, loadFadeSeconds);
        m_fRunGain = 0.0f;
        m_bLoadCrossfade = true;
        m_iTakeoverFades.fetch_add (1, std::memory_order_relaxed);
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

bool jcEngine::prepare()
{
    // The modules' resets analyse under the engine's locks: deliveries wait until they are done.
    deliveryHold owner (&getParamThread());
    lockedEngine hold (*this);
    m_bPlaysLive.store (false, std::memory_order_relaxed);
    preparePath();
    for (auto& list : m_subChains)
        for (auto* m : list)
            m->reset();
    return true;
}

void jcEngine::preparePath()
{
    const juce::ScopedLock sl (m_chainLock);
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
}

void jcEngine::releaseResources()
{
    lockedEngine hold (*this);
    m_bPlaysLive.store (false, std::memory_order_relaxed);
    for (auto& list : m_processingLists)
        for (auto* m : list)
            m->releaseResources();
}
} // namespace tubeforge
