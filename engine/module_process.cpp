// jcModule: processing a block (with its sleep and wake on silence), resetting and clearing its signal state,
// re-initialising after a change, its step functions and the probes that measure circuit outputs offline.

#include "circuits/spice/simulator/simulator.h"
#include "engine/engine.h"
#include "engine/module.h"

#include "framework/directkernel.h"
#include "storage/options.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tubeforge
{
namespace
{
// The supply passes run at most this often in one update: from a module's own voltages they settle in a few rounds
// (each one brings the voltages some ten times closer), from a state they worked out in one.
constexpr int maxSupplyRounds = 12;

bool zeroExponent (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0;
}

// Busy counter and chain lock of the module's engine (or the module's own lock without engine).
struct moduleHold
{
    moduleHold (jcEngine* e, juce::CriticalSection& own) : engine (e), lock (e != nullptr ? e->getChainLock() : own)
    {
        if (engine != nullptr)
            engine->raiseBusyCounter();
        lock.enter();
    }
    ~moduleHold()
    {
        lock.exit();
        if (engine != nullptr)
            engine->lowerBusyCounter();
    }
    jcEngine* engine;
    juce::CriticalSection& lock;
};
} // namespace
void jcModule::envelopeOf (const float* l, const float* r, int n, int ch, float& envelope) const noexcept
{
    float e = envelope;
    const float k = m_fEnvelopeCoefficient;
    for (int i = 0; i < n; ++i)
    {
        float x = std::abs (l[i]);
        if (ch != 1 && r != nullptr)
            x = std::max (x, std::abs (r[i]));
        if (x > e)
            e = x;
        else
            e = e * k + x * (1.0f - k);
        if (zeroExponent (e))
            e = 0.0f;
    }
    envelope = e;
}

void jcModule::process (stereobuffer* block, stereobuffer* secondary, stereobuffer* third, stereobuffer* fourth,
                        stereobuffer* fifth, int numSamples, int numChannels, bool force)
{
    if (m_bRebuildNetwork)
        rebuildNetwork();
    if (m_bBroken || m_processingOrder.empty())
        return;
    publishInconsistency (numSamples);

    const int n = numSamples;
    const int ch = numChannels;
    float* left = block->left.data;
    float* right = ch == 1 ? nullptr : block->right.data;

    // With the external input cut off the circuits hear silence, but they still run: a profiler may be playing.
    const bool inputExternal = m_bModuleInputExternal.load (std::memory_order_relaxed);
    if (! inputExternal)
    {
        std::fill (left, left + n, 0.0f);
        if (right != nullptr)
            std::fill (right, right + n, 0.0f);
    }
    if (m_iInputCircuitCount > 1)
        m_iResampleMode = 0;

    // A module whose input and output have both fallen silent stops running its circuits (its output is silence)
    // until input arrives again. It falls asleep only at fixed points of its own sample clock and wakes at the very
    // sample where the input crosses the threshold, so what it plays never depends on how the host cuts its blocks
    // and never comes before its input. A module prepared, or changed while asleep, first lets its circuits settle
    // on silence (unheard, taking no time), so the input meets the same state whenever it comes.
    const bool maySleep = inputExternal && ! force && secondary == nullptr;
    if (m_bProcessNextBlock.exchange (false) && m_bAsleep)
        m_bSettlePending = true;
    if (! maySleep)
        m_bAsleep = m_bSettlePending = false;
    else if (m_bSettlePending)
        settleOnSilence (ch);
    stereobuffer* extras[4] { secondary, third, fourth, fifth };
    int i = 0;
    while (i < n)
    {
        if (m_bAsleep)
        {
            const int onset = findOnset (left + i, right != nullptr ? right + i : nullptr, n - i, ch);
            std::fill (left + i, left + i + onset, 0.0f);
            if (right != nullptr)
                std::fill (right + i, right + i + onset, 0.0f);
            advanceSleepClock (onset);
            i += onset;
            if (i < n)
                m_bAsleep = false;
            continue;
        }
        // Runs up to the next point where the module could fall asleep: one where the input has gone quiet.
        const int span = maySleep ? spanToQuietPoint (left + i, right != nullptr ? right + i : nullptr, n - i, ch) : n - i;
        processSpan (block, extras, i, span, ch);
        advanceSleepClock (span);
        i += span;
        if (maySleep && m_iSleepCountdown == sleepGrid && m_fInputEnvelope < m_fSilenceThreshold
            && m_fOutputEnvelope < m_fSilenceThreshold && ! circuitsHoldSound())
            m_bAsleep = true;
    }
}

bool jcModule::circuitsHoldSound() noexcept
{
    // An echo or a reverb tail still in a circuit's lines is sound the module has yet to play, however quiet its
    // input and output are meanwhile.
    for (int i = 0; i < m_iStepCount; ++i)
        if (auto* c = m_stepTable[(size_t) i].circuit; c != nullptr && c->holdsSound())
            return true;
    return false;
}

int jcModule::findOnset (const float* l, const float* r, int n, int ch) noexcept
{
    // The envelope as it runs while asleep; it is left as it was before the onset sample, which the span that
    // follows takes into account itself.
    for (int k = 0; k < n; ++k)
    {
        const float before = m_fInputEnvelope;
        envelopeOf (l + k, r != nullptr ? r + k : nullptr, 1, ch, m_fInputEnvelope);
        if (m_fInputEnvelope >= m_fSilenceThreshold)
        {
            m_fInputEnvelope = before;
            return k;
        }
    }
    return n;
}

int jcModule::spanToQuietPoint (const float* l, const float* r, int n, int ch) const noexcept
{
    float e = m_fInputEnvelope;
    int k = 0, countdown = m_iSleepCountdown;
    while (k < n)
    {
        const int step = std::min (countdown, n - k);
        envelopeOf (l + k, r != nullptr ? r + k : nullptr, step, ch, e);
        k += step;
        countdown -= step;
        if (countdown == 0)
        {
            if (e < m_fSilenceThreshold)
                return k;
            countdown = sleepGrid;
        }
    }
    return n;
}

void jcModule::advanceSleepClock (int samples) noexcept
{
    m_iSleepCountdown -= samples % sleepGrid;
    if (m_iSleepCountdown <= 0)
        m_iSleepCountdown += sleepGrid;
}

void jcModule::processSpan (stereobuffer* block, stereobuffer* const extras[4], int offset, int n, int ch)
{
    float* left = block->left.data + offset;
    float* right = ch == 1 ? nullptr : block->right.data + offset;
    envelopeOf (left, right, n, ch, m_fInputEnvelope);

    float* processing[2] { left, right };
    float* blockPointers[2] { left, right };
    int m = n;
    resampleInput (processing, m, ch);

    const int count = (int) m_processingOrder.size();
    if (m_iInputCircuitCount >= 1)
        m_processingOrder[(size_t) count - 1]->setBlockBuffers (processing[0], processing[1]);
    // An input or output without its own buffer (a caller that routes fewer buses than the network has, a circuit
    // outside the counted ends) shares the main block, so that no circuit keeps a cursor into a buffer of an
    // earlier call.
    for (int i = 0; i < m_iBlockCircuitCount; ++i)
        m_blockCircuits[(size_t) i]->setBlockBuffers (processing[0], processing[1]);
    const auto bus = [&] (stereobuffer* b, int channel) -> float* {
        if (b == nullptr)
            return processing[channel];
        return (channel == 0 ? b->left.data : b->right.data) + offset;
    };
    for (int k = 0; k < 4 && m_iInputCircuitCount >= k + 2; ++k)
        m_processingOrder[(size_t) (count - 2 - k)]->setBlockBuffers (bus (extras[k], 0),
                                                                        ch == 1 ? nullptr : bus (extras[k], 1));
    if (m_iOutputCircuitCount >= 1)
        m_processingOrder.front()->setBlockBuffers (processing[0], processing[1]);
    if (m_iOutputCircuitCount >= 2)
        m_processingOrder[1]->setBlockBuffers (bus (extras[0], 0), ch == 1 ? nullptr : bus (extras[0], 1));

    // A circuit that runs whole blocks splits the table (see runStepTable): the steps up to it run over the whole
    // block, collecting its input, then its runner, then the steps from it on, handing out its output.
    runStepTable (m_runTable.data(), m_iRunCount, m_blockRunnerRuns.data(), m_blockRunners.data(),
                  m_iBlockRunnerCount, m, ch == 1, &m_keptValues);

    resampleOutput (processing, blockPointers, m, n, ch);
    if (const float gain = m_fOutputGain.load (std::memory_order_relaxed); gain != 1.0f)
    {
        for (int i = 0; i < n; ++i)
            left[i] *= gain;
        if (right != nullptr)
            for (int i = 0; i < n; ++i)
                right[i] *= gain;
    }
    envelopeOf (left, right, n, ch, m_fOutputEnvelope);
    // A NaN or infinity that entered a kernel would stay in its histories and silence the module until its next
    // prepare: clear the histories that hold one and give silence for this span instead.
    if (! std::isfinite (m_fOutputEnvelope))
        recoverFromNonFiniteOutput (left, right, n);

    for (int i = 0; i < n; ++i)
        if (zeroExponent (left[i]))
            left[i] = 0.0f;
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            if (zeroExponent (right[i]))
                right[i] = 0.0f;
}

void jcModule::recoverFromNonFiniteOutput (float* left, float* right, int numSamples) noexcept
{
    // Only the circuits in the step table run, so only their states can hold such a value.
    for (int i = 0; i < m_iStepCount; ++i)
        m_stepTable[(size_t) i].resetNonFinite();
    std::fill (left, left + numSamples, 0.0f);
    if (right != nullptr)
        std::fill (right, right + numSamples, 0.0f);
    m_fOutputEnvelope = 0.0f;
}

int jcModule::fadeIn (stereobuffer* block, int numSamples, int channels, bool which)
{
    bool& pending = which ? m_bFadeAPending : m_bFadeBPending;
    float& gain = which ? m_fFadeAGain : m_fFadeBGain;
    if (! pending)
        return 0;
    const float step = 1000.0f / (100.0f * getEngineRate());
    for (int i = 0; i < numSamples; ++i)
    {
        gain += step;
        if (gain >= 1.0f)
        {
            pending = false;
            return i;
        }
        if (channels == 1)
            block->left.data[i] *= gain;
        else if (channels == 2)
        {
            block->left.data[i] *= gain;
            block->right.data[i] *= gain;
        }
    }
    return numSamples;
}

void jcModule::reset()
{
    deliveryHold owner (m_engine != nullptr ? &m_engine->getParamThread() : nullptr);
    moduleHold hold (m_bBeside ? nullptr : m_engine, chainLockOrOwn());
    reinitialise (1, true, true, false);
    resetResamplers();
    m_bFadeAPending = m_bFadeBPending = true;
    m_fFadeAGain = m_fFadeBGain = 0.0f;
    restUntilInput();
    m_fSilenceThreshold = 3.026972e-6f;
    m_fEnvelopeCoefficient = (float) std::pow (0.5, 10.0 / (double) getEngineRate());
    refreshGUI();
}

void jcModule::clearSignalState()
{
    const juce::ScopedLock sl (chainLockOrOwn());
    for (auto* c : m_circuits)
        c->clearSignalState();
    refreshAllStepFunctions();
    resetResamplers();
    // As just loaded: the module fades in again when it next plays.
    m_bFadeAPending = m_bFadeBPending = true;
    m_fFadeAGain = m_fFadeBGain = 0.0f;
    restUntilInput();
}

void jcModule::restUntilInput() noexcept
{
    // A prepared or cleared module is at rest: its circuits hold their prepared state, untouched, until input
    // arrives, as a module that fell asleep. Whether silence came first (a host that plays before the music starts)
    // or the input starts at once (an offline render), the first sample of input then meets the same state.
    m_fOutputEnvelope = m_fInputEnvelope = 0.0f;
    m_bAsleep = true;
    m_bSettlePending = true;
    m_iSleepCountdown = sleepGrid;
    m_bProcessNextBlock.store (false);
    m_settleBuffer.grow (sleepGrid);
}

void jcModule::settleOnSilence (int ch)
{
    // One stretch of the sleep clock's length, through the circuits alone: the envelopes and the clock are left as
    // they were, and the module sleeps on until input arrives.
    std::fill (m_settleBuffer.left.data, m_settleBuffer.left.data + sleepGrid, 0.0f);
    std::fill (m_settleBuffer.right.data, m_settleBuffer.right.data + sleepGrid, 0.0f);
    const float input = m_fInputEnvelope, output = m_fOutputEnvelope;
    stereobuffer* const none[4] {};
    processSpan (&m_settleBuffer, none, 0, sleepGrid, ch);
    m_fInputEnvelope = input;
    m_fOutputEnvelope = output;
    m_bAsleep = true;
    m_bSettlePending = false;
}

void jcModule::reinitialise (int, bool setRates, bool prepare, bool rebuild)
{
    // The update passes own the circuits' analyses: no parameter delivery analyses them meanwhile.
    deliveryHold owner (m_engine != nullptr ? &m_engine->getParamThread() : nullptr);
    moduleHold hold (m_bBeside ? nullptr : m_engine, chainLockOrOwn());
    if (rebuild)
        m_bRebuildNetwork = true;
    analyseSuppliesAndCurves();

    decideResampleMode (false);
    const double rate = getEngineRate();
    const double moduleRate = m_iResampleMode == 1 ? rate * 2.0 : m_iResampleMode == 2 ? rate * 0.5 : rate;
    // The upsampled quality also reads the tables of every stage outside a feedback loop (a loop takes no added half
    // sample) through their antiderivatives: stages fold what they make above half their rate back into the band.
    for (auto* c : m_circuits)
    {
        c->bAntiderivative = c->bAntiderivativeByNetwork || (m_iResampleMode == 1 && ! feedsItself (c));
        c->bModuleUpsampled = m_iResampleMode == 1;
    }
    if (setRates)
    {
        // The oversampling factor the network gives for this quality; a change regroups the oversampled circuits.
        for (auto* c : m_circuits)
        {
            const int factor = m_iResampleMode == 1 && c->iOversampleFactorUpsampled > 0 ? c->iOversampleFactorUpsampled
                                                                                          : c->iOversampleFactorByNetwork;
            if (factor != c->iOversampleFactor)
            {
                c->iOversampleFactor = factor;
                m_bRebuildNetwork = true;
            }
            // And its post low-pass, which decides whether its step runs through the anti-aliasing thunk.
            const int postLp = m_iResampleMode == 1 && c->iPostLpUpsampled_kHz >= 0 ? c->iPostLpUpsampled_kHz : c->iPostLpByNetwork_kHz;
            if (postLp != c->iPostLp_kHz)
            {
                c->iPostLp_kHz = postLp;
                m_bRebuildNetwork = true;
            }
        }
        for (auto* c : m_circuits)
            c->updatePass = 4;
        for (auto* c : m_circuits)
            c->sampleRate = moduleRate * c->subSampleCount();
        runAnalysisPass (&II_circuit::rebuild);
        for (auto* c : m_circuits)
            c->prepareAntiAliasing();
    }
    if (prepare)
    {
        for (auto* c : m_circuits)
            c->prepare();
        refreshAllStepFunctions();
    }
    publishInconsistency (0);
}

void jcModule::analyseSuppliesAndCurves()
{
    // Supply voltages and loads depend on each other: the passes that exchange them run again until what they
    // store stops changing (it is stored rounded, so it settles exactly), so that loading a state the passes worked
    // out leaves it as it was.
    std::vector<juce::ValueTree> before;
    m_iSupplyRounds = 0;
    for (int round = 0; round < maxSupplyRounds; ++round)
    {
        ++m_iSupplyRounds;
        before.clear();
        for (auto* c : m_circuits)
            before.push_back (c->getParameters().createCopy());
        giveWayIfAsked();
        for (auto* c : m_circuits)
            c->updatePass = 1;
        readSupplyVoltagesPass();
        for (auto* c : m_circuits)
            c->updatePass = 2;
        runInOrder ("supply loads in order", &II_circuit::computeSupplyLoad);
        bool settled = true;
        for (size_t i = 0; i < m_circuits.size() && settled; ++i)
            settled = before[i].isEquivalentTo (m_circuits[i]->getParameters());
        if (settled)
            break;
    }
    for (auto* c : m_circuits)
        c->updatePass = 3;
    // What the first query of the pass would work out (a supply's operating point on its new loads) is worked out
    // now, in order: the stages then read settled answers and may run side by side.
    runInOrder ("impedances settled in order", &II_circuit::settleOutputMeta);
    runAnalysisPass (&II_circuit::buildTransferCurves);
}

void jcModule::reanalyseForEdit()
{
    // A value changed in the editor: the circuits are analysed again at the rate they play at. When every circuit
    // puts its results into service under its install lock, the module plays on meanwhile (each install holds the
    // chain lock for a moment only) and new designs glide or crossfade in; otherwise the full update runs, which
    // holds the chain, and the output fades out until it is done.
    bool live = m_engine != nullptr && ! m_circuits.empty();
    for (auto* c : m_circuits)
        live = live && c->analysesWhilePlaying() && c->sampleRate > 0.0;
    if (! live)
    {
        reinitialise (1, true, true, true);
        return;
    }
    deliveryHold owner (&m_engine->getParamThread());
    m_bAnalysingWhilePlaying = true;
    for (auto* c : m_circuits)
        c->bAnalysingWhilePlaying = true;
    struct endLive
    {
        jcModule& m;
        ~endLive()
        {
            for (auto* c : m.m_circuits)
                c->bAnalysingWhilePlaying = false;
            m.m_bAnalysingWhilePlaying = false;
        }
    } ending { *this };
    analyseSuppliesAndCurves();
    for (auto* c : m_circuits)
        c->updatePass = 4;
    runAnalysisPass (&II_circuit::rebuild);
    refreshAllStepFunctions();
    {
        // The network is ordered again here, not by the next block on the audio thread.
        const juce::ScopedLock sl (m_engine->getChainLock());
        m_bRebuildNetwork = true;
        rebuildNetwork();
    }
    publishInconsistency (0);
}

namespace
{
// Thrown between two circuits' analyses when a settling module gives way.
struct settlingGaveWay
{
};
} // namespace

void jcModule::giveWayIfAsked()
{
    if (m_giveWay != nullptr && (*m_giveWay)())
        throw settlingGaveWay {};
}

bool jcModule::settleAnalyses (const std::function<bool()>& giveWay)
{
    bool live = m_engine != nullptr && ! m_circuits.empty();
    for (auto* c : m_circuits)
        live = live && c->analysesWhilePlaying() && c->sampleRate > 0.0;
    if (! live)
        return true;
    struct asking
    {
        jcModule& m;
        ~asking() { m.m_giveWay = nullptr; }
    } scope { *this };
    m_giveWay = giveWay ? &giveWay : nullptr;
    try
    {
        reanalyseForEdit();
        return true;
    }
    catch (const settlingGaveWay&)
    {
        // Every circuit analysed so far put its results into service as it does in any pass; the kernels and the
        // order are brought up to what they hold now.
        refreshAllStepFunctions();
        const juce::ScopedLock sl (m_engine->getChainLock());
        m_bRebuildNetwork = true;
        rebuildNetwork();
        return false;
    }
}

bool jcModule::feedsItself (II_circuit* circuit) const
{
    // Upstream from the circuit's inputs, through every circuit of the module but the supplies (whose sag answers
    // the stages' current, not their signal), until it is met again.
    std::vector<II_circuit*> pending { circuit }, seen;
    while (! pending.empty())
    {
        auto* c = pending.back();
        pending.pop_back();
        for (int i = 0; i < jcCircuitCommon::numPins; ++i)
        {
            II_circuit* source = nullptr;
            juce::String output;
            if (! c->getInputSource (i, source, output) || source == nullptr
                || source->getTypeName().startsWithIgnoreCase ("powersupply"))
                continue;
            if (source == circuit)
                return true;
            if (std::find (seen.begin(), seen.end(), source) == seen.end())
            {
                seen.push_back (source);
                pending.push_back (source);
            }
        }
    }
    return false;
}

namespace
{
// The largest gain around a loop from the circuit's output back to its inputs: the product of the pass gains of
// the circuits on the way (the supplies left out, as above). A network too tangled to walk counts as a loop that
// does not lose.
double loopGainOf (II_circuit* circuit)
{
    double best = 0.0;
    int steps = 0;
    constexpr int stepLimit = 20000;
    std::vector<II_circuit*> path;
    const std::function<void (II_circuit*, double)> walk = [&] (II_circuit* c, double gain) {
        for (int i = 0; i < jcCircuitCommon::numPins && steps < stepLimit; ++i)
        {
            II_circuit* source = nullptr;
            juce::String output;
            if (! c->getInputSource (i, source, output) || source == nullptr
                || source->getTypeName().startsWithIgnoreCase ("powersupply"))
                continue;
            ++steps;
            if (source == circuit)
            {
                best = std::max (best, gain);
                continue;
            }
            if (std::find (path.begin(), path.end(), source) != path.end())
                continue;
            path.push_back (source);
            walk (source, gain * source->passGain());
            path.pop_back();
        }
    };
    walk (circuit, 1.0);
    return steps >= stepLimit ? 1.0 : best;
}
} // namespace

double jcModule::ringSeconds (double decibels)
{
    if (! m_bEnabled.load())
        return 0.0;
    const juce::ScopedLock chain (chainLockOrOwn());
    double total = 0.0;
    for (auto* c : m_circuits)
    {
        const double once = c->ringSeconds (decibels);
        if (! (once > 0.0))
            continue;
        if (! feedsItself (c))
        {
            total += once;
            continue;
        }
        const double g = loopGainOf (c);
        if (! (g < 0.999))
            return std::numeric_limits<double>::infinity();
        total += g > 0.0 ? once * (1.0 + std::ceil (decibels / (-20.0 * std::log10 (g)))) : once;
    }
    return total;
}

void jcModule::refreshAllStepFunctions()
{
    // What a circuit runs per sample may follow its preparation (a switch read there, a table made there): a network
    // ordered before the circuits were prepared takes their functions as they are now.
    for (auto* c : m_circuits)
        refreshStepFunctions (c);
}

void jcModule::refreshStepFunctions (II_circuit* circuit)
{
    // The kernels are chosen outside the circuit's install lock (the chain lock, or the lock of an analysis pass
    // while the module holds the chain lock), as choosing reads the circuit's parameters, for a circuit that runs in
    // the network; under the lock they are only stored. A caller that already holds the lock keeps it.
    auto* common = dynamic_cast<jcCircuitCommon*> (circuit);
    auto& lock = common != nullptr && common->circuitLock != nullptr
                     ? *common->circuitLock
                     : (chainLockOrOwn());
    auto runs = [this, circuit] {
        for (int i = 0; i < m_iStepCount; ++i)
            if (m_stepTable[(size_t) i].circuit == circuit)
                return true;
        return false;
    };
    {
        const juce::ScopedLock sl (lock);
        if (! runs())
            return;
    }
    const auto mono = circuit->getProcessFunction (true);
    const auto stereo = circuit->getProcessFunction (false);
    const auto reset = circuit->getNonFiniteReset();
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < m_iStepCount; ++i)
        if (m_stepTable[(size_t) i].circuit == circuit)
        {
            // The loop, the thunks and the groups call the kernels themselves, not an adapter in front of them.
            circuit->monoStepFunction = directKernel (circuit->adoptStepFunction (mono, true));
            circuit->stereoStepFunction = directKernel (circuit->adoptStepFunction (stereo, false));
            if (common != nullptr)
                common->takeAdaptersOutOfInnerKernels();
            // A group member keeps the group's entry; adopting its functions renews the kernels the group runs.
            for (int g = 0; g < m_iGroupCount; ++g)
                if (m_oversampledGroups[(size_t) g].contains (circuit))
                {
                    m_stepTable[(size_t) i].resetNonFinite = reset;
                    reviewGroupRunners();
                    makeRunTable();
                    return;
                }
            m_stepTable[(size_t) i].mono = circuit->monoStepFunction;
            m_stepTable[(size_t) i].stereo = circuit->stereoStepFunction;
            m_stepTable[(size_t) i].resetNonFinite = reset;
            reviewGroupRunners();
            makeRunTable();
            return;
        }
}

//======================================================================================================================
// Probes: offline measurement of circuit outputs

void jcModule::setProbeSweep (int circuitIndex, int output, double amplitude, int length, double startHz,
                              double sampleRate)
{
    for (int i = 0; i < (int) m_circuits.size(); ++i)
        m_circuits[(size_t) i]->selectProbeOutput (i == circuitIndex ? output : -1);
    for (int i = 0; i < (int) m_circuits.size(); ++i)
    {
        auto* c = m_circuits[(size_t) i];
        for (int j = 0; j < jcCircuitCommon::numPins && c->getOutputPinNode (j).isNotEmpty(); ++j)
        {
            if (i == circuitIndex && j == output)
                c->setProbeSweep (j, amplitude, length, startHz, sampleRate);
            else
                c->setProbeSweep (j, 0.0, 0, 0.0, 0.0);
        }
    }
}

void jcModule::setProbePlayback (int circuitIndex, int output, const aligneddoublebuffer* samples, double gain)
{
    for (int i = 0; i < (int) m_circuits.size(); ++i)
        m_circuits[(size_t) i]->selectProbeOutput (i == circuitIndex ? output : -1);
    for (int i = 0; i < (int) m_circuits.size(); ++i)
    {
        auto* c = m_circuits[(size_t) i];
        for (int j = 0; j < jcCircuitCommon::numPins && c->getOutputPinNode (j).isNotEmpty(); ++j)
        {
            if (i == circuitIndex && j == output && samples != nullptr)
                c->setProbePlayback (j, samples->data, samples->size, gain);
            else
                c->setProbeSweep (j, 0.0, 0, 0.0, 0.0);
        }
    }
}

void jcModule::addProbeRecorder (int circuitIndex, int outputPin, probeRecordBuffer* buffer)
{
    if (circuitIndex < 0 || circuitIndex >= (int) m_circuits.size() || buffer == nullptr)
        return;
    m_probeRecorders.push_back ({ buffer, circuitIndex, outputPin, false, m_circuits[(size_t) circuitIndex] });
}

void jcModule::runProbe (int numSamples, bool playback)
{
    rebuildNetwork();
    for (auto& r : m_probeRecorders)
        r.active = std::find (m_processingOrder.begin(), m_processingOrder.end(), r.circuit) != m_processingOrder.end();
    if (m_processingOrder.empty() || numSamples <= 0)
        return;
    m_probeSilence.release();
    m_probeSilence.grow (numSamples);
    m_processingOrder.front()->setBlockBuffers (m_probeSilence.data, nullptr);
    m_processingOrder.back()->setBlockBuffers (m_probeSilence.data, nullptr);
    for (int s = 0; s < numSamples; ++s)
    {
        for (int i = (int) m_processingOrder.size(); --i >= 0;)
        {
            if (playback)
                m_processingOrder[(size_t) i]->stepWithProbePlayback();
            else
                m_processingOrder[(size_t) i]->stepWithProbeSweep();
        }
        for (auto& r : m_probeRecorders)
        {
            const double v = r.circuit->getOutputPin (r.outputPin)->value.left;
            if (! r.active)
                continue;
            auto& b = *r.buffer;
            b.filling[(size_t) b.filled++] = v;
            if (b.filled >= b.chunkLength)
            {
                const juce::ScopedLock sl (b.lock);
                b.published.grow (b.chunkLength);
                std::memcpy (b.published.data, b.filling.data(), sizeof (double) * (size_t) b.chunkLength);
                ++b.completedChunks;
                b.filled = 0;
            }
        }
    }
}

} // namespace tubeforge
