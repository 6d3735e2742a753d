// The chains of one block: the input's level, the mono sum, each module's turn on its bus, and the chains' mix.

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
} // namespace tubeforge
