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

//======================================================================================================================
// Tuner

void jcEngine::setTunerActive (bool active)
{
    const juce::ScopedLock sl (m_chainLock);
    m_bTunerActive = active;
}

void jcEngine::findNearestNote (double k, int& note, float& cents) const
{
    if (std::abs (k - 50.0) < 0.3)
    {
        note = 96;
        cents = 0.0f;
        return;
    }
    if (std::abs (k - 60.0) < 0.3)
    {
        note = 97;
        cents = 0.0f;
        return;
    }
    int j = -1;
    for (int i = 0; i < 98; ++i)
        if (m_tunerNotes[(size_t) i].frequency >= k)
        {
            j = i;
            break;
        }
    if (j < 0)
        return; // above every note: the previous note and cents stay
    if (j == 0)
        note = 0;
    else
        note = std::abs ((float) m_tunerNotes[(size_t) j - 1].frequency - (float) k)
                       > std::abs ((float) m_tunerNotes[(size_t) j].frequency - (float) k)
                   ? j
                   : j - 1;
    const double o = m_tunerNotes[(size_t) note].frequency;
    if (o == k)
        cents = 0.0f;
    else
    {
        const double c = 1200.0 * std::log (std::max (k, o) / std::min (k, o)) / std::log (2.0);
        cents = (float) (k < o ? -c : c);
    }
}

void jcEngine::processTuner (float* left, float* right, int n, int channels)
{
    if (! m_bTunerActive || left == nullptr || m_tunerFrame.size < 16384)
        return;
    const double rate = m_fSampleRate;
    for (int i = 0; i < n; ++i)
    {
        const float u = channels != 1 && right != nullptr ? left[i] + right[i] : left[i];
        const float a = (float) m_tunerLowPass.process (0, u);
        const float b = (float) m_tunerHighPass.process (0, a);
        m_tunerFrame.data[m_iTunerFill++] = b;
        if (m_iTunerFill >= 16384)
        {
            analyseTunerFrame();
            m_iTunerFill = 0;
        }
        const float e = m_tunerBandPass.processBiquadDirect (b, 0);
        const float p = m_fTunerPrevious;
        if (e > 0.0f && p < 0.0f && e - p > 0.0f)
        {
            const double t = m_dTunerCounter + (-p) / (e - p);
            if (m_dTunerLastCrossing >= 0.0)
            {
                const double J = rate / std::max (1.0, t - m_dTunerLastCrossing);
                const double K = 0.1 * J + 0.9 * m_fTunerFrequency;
                if (K < 35.0 || K > 800.0)
                    m_tunerHistory.clear();
                else
                {
                    const double F = m_fTunerFrequency;
                    if (m_tunerHistory.size() < m_tunerHistory.capacity())
                        m_tunerHistory.push_back (1.0 - std::abs (J - F) / std::max (F, J));
                    const double limit = 0.2 * K;
                    if ((double) m_tunerHistory.size() > limit)
                    {
                        const auto remove = (size_t) ((double) m_tunerHistory.size() - limit);
                        m_tunerHistory.erase (m_tunerHistory.begin(), m_tunerHistory.begin() + (long) remove);
                    }
                    m_fTunerFrequency = (float) K;
                    findNearestNote (K, m_iTunerNote, m_fTunerCents);
                }
            }
            m_dTunerLastCrossing = t;
        }
        m_fTunerPrevious = e;
        m_dTunerCounter += 1.0;
    }
}

void jcEngine::analyseTunerFrame()
{
    float* frame = m_tunerFrame.data;
    for (int j = 0; j < 16384; ++j)
        frame[j] *= m_tunerWindow.data[j];
    float* X = m_tunerSpectrum.data;
    m_tunerFft.forwardPacked (frame, X);
    // Magnitudes: X[m] = Re, X[8192 + m] = Im for 1 <= m < 8192.
    int bound = 8192, attempt = 0, first = 0, best = 0;
    for (;;)
    {
        float wmax = 0.0f;
        best = 0;
        for (int m = 1; m < bound; ++m)
        {
            const float w = std::sqrt (X[m] * X[m] + X[8192 + m] * X[8192 + m]) / (float) m;
            X[m] = w;
            X[8192 + m] = 0.0f;
            if (w > wmax)
            {
                wmax = w;
                best = m;
            }
        }
        if (attempt == 0)
            first = best;
        if (wmax > 16.0f * std::abs (X[best / 2]))
            break;
        if (attempt == 3)
        {
            best = first;
            break;
        }
        ++attempt;
        bound = (int) (0.75 * best);
        if (bound <= 1)
        {
            best = attempt == 3 ? first : 0;
            break;
        }
    }
    const double f = best * (double) m_fSampleRate / 16384.0;
    if (f > 35.0 && std::abs (f - m_tunerBandPass.frequencyHz) > 1e-9)
    {
        m_tunerBandPass.setFrequency (f);
    }
}

//======================================================================================================================
// Preparation

void jcEngine::buildTunerNotes()
{
    static const char* names[] = { "C ", "C# ", "D ", "D# ", "E ", "F ", "F# ", "G ", "G# ", "A ", "A# ", "B " };
    for (int o = 0; o < 8; ++o)
        for (int k = 0; k < 12; ++k)
        {
            const int n = 12 * o + k;
            m_tunerNotes[(size_t) n].frequency = 0.03125 * m_dAReference * std::pow (1.0594630943592953, n + 3);
            m_tunerNotes[(size_t) n].name = juce::String (names[k]) + juce::String (o);
        }
    m_tunerNotes[96] = { 50.0, "50Hz" };
    m_tunerNotes[97] = { 60.0, "60Hz" };
}

bool jcEngine::prepare()
{
    // The modules' resets analyse under the engine's locks: deliveries wait until they are done.
    deliveryHold owner (&getParamThread());
    lockedEngine hold (*this);
    m_auditionClip.reset();
    const double rate = m_fSampleRate;
    if (rate > 0.0)
    {
        designChebyshevLowPass (m_tunerLowPass, 4, rate, 600.0, 0.25);
        designChebyshevHighPass (m_tunerHighPass, 4, rate, 30.0, 0.25);
    }
    m_tunerBandPass.setup (rate, "bp", 80.0, 0.0, 5.0, 0.0);
    m_tunerFrame.grow (16384);
    m_tunerSpectrum.grow (16392);
    if (m_tunerWindow.size < 16384)
    {
        m_tunerWindow.grow (16384);
        for (int j = 0; j < 16384; ++j)
            m_tunerWindow.data[j] = (float) ((1.0 - std::cos (j * 6.283 / 16383.0)) * 0.5);
    }
    m_iTunerFill = 0;
    m_dTunerCounter = m_dTunerLastCrossing = 0.0;
    m_fTunerPrevious = 0.0f;
    m_fTunerFrequency = 80.0f;
    m_fTunerCents = 0.0f;
    m_iTunerNote = 0;
    m_tunerHistory.clear();
    m_tunerHistory.reserve (256);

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
