// Anti-aliasing entry points: the post low-pass on output 0 and 2x oversampling between an up-sampling and a
// down-sampling elliptic low-pass. The thunks run on the audio thread: no allocation, no lock.

#include "framework/antialiassteps.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
constexpr int antiAliasOrder = 6;
constexpr double antiAliasRippleDb = 0.05;
constexpr double antiAliasRolloff = 0.0;
// Four times oversampling is for circuits that clip hard, whose harmonics reach far past the audio band: its filters
// are steeper, order 10 with the stop band from 1.32 times the cut-off (26.4 kHz for 20 kHz; selectivity
// xi = 5 exp (rolloff - 1) + 1), so that what lies above half the module rate is down by more than 60 dB before the
// down-sampling folds it back.
constexpr int steepOrder = 10;
constexpr double steepRolloff = -1.749;
// A post low-pass never reaches half the circuit's rate, where the bilinear pre-warping has no finite value.
constexpr double highestCutoffFraction = 0.49;

inline jcCircuitCommon& circuitOf (void* object)
{
    return *static_cast<jcCircuitCommon*> (object);
}
} // namespace

double jcCircuitCommon::antiAliasCutoff() const
{
    const double fs = sampleRate;
    if (! (fs > 0.0))
        return 0.0;
    double cutoff = 0.0;
    if (bIsOversampled)
        cutoff = std::min (fs / (2.0 * subSampleCount()), iPostLp_kHz > 0 ? iPostLp_kHz * 1000.0 : 20000.0);
    else if (iPostLp_kHz > 0)
        cutoff = std::min (fs / 2.0, iPostLp_kHz * 1000.0);
    return std::min (cutoff, highestCutoffFraction * fs);
}

void jcCircuitCommon::prepareAntiAliasing()
{
    if (antiAliasInputCount <= 0)
        return;
    const double cutoff = antiAliasCutoff();
    if (! (cutoff > 0.0))
        return;
    const bool steep = subSampleCount() == 4;
    const int order = steep ? steepOrder : antiAliasOrder;
    const double rolloff = steep ? steepRolloff : antiAliasRolloff;
    for (auto* filter : { &stereoInputFilter, &monoInputFilter, &stereoOutputFilter, &monoOutputFilter })
        designEllipticLowPass (*filter, order, sampleRate, cutoff, antiAliasRippleDb, rolloff);
    // Every output after the first that feeds a node is filtered as output 0 is. The paths are made once (the nodes
    // are set when the module is loaded): a group of oversampled circuits keeps pointers to them.
    if (extraOutputPaths.empty())
        for (int j = 1; j < numPins; ++j)
            if (outputs[(size_t) j].node.isNotEmpty())
            {
                extraOutputPaths.push_back (std::make_unique<antiAliasPath>());
                extraOutputPaths.back()->value = &outputs[(size_t) j].value;
            }
    for (auto* paths : { &extraInputPaths, &extraOutputPaths })
        for (auto& p : *paths)
            for (auto* filter : { &p->mono, &p->stereo })
                designEllipticLowPass (*filter, order, sampleRate, cutoff, antiAliasRippleDb, rolloff);
}

processFunction jcCircuitCommon::getProcessThunk (bool mono)
{
    const auto inner = getProcessFunction (mono);
    (mono ? innerMonoFunction : innerStereoFunction) = inner;
    // A circuit without an anti-aliased "In..." input has nothing to feed the filters from: it runs its plain
    // kernel.
    if (inner.isNull() || antiAliasSource == nullptr || filteredOutput == nullptr)
        return inner;
    if (bIsOversampled)
        return { static_cast<jcCircuitCommon*> (this), mono ? &oversampledThunkMono : &oversampledThunkStereo };
    return { static_cast<jcCircuitCommon*> (this), mono ? &antiAliasThunkMono : &antiAliasThunkStereo };
}

// A wrapped circuit's every filtered output: output 0 and each connected one after it.
template <bool Mono>
static void filterOutputs (jcCircuitCommon& c) noexcept
{
    filterFirstOutput<Mono> (c);
    for (auto& p : c.extraOutputPaths)
        filterPath<Mono> (*p);
}

void antiAliasThunkMono (void* object)
{
    auto& c = circuitOf (object);
    c.antiAliasSlot.left = c.antiAliasSource->left;
    for (auto& p : c.extraInputPaths)
        p->slot.left = p->value->left;
    c.innerMonoFunction();
    filterOutputs<true> (c);
}

void antiAliasThunkStereo (void* object)
{
    auto& c = circuitOf (object);
    c.antiAliasSlot = *c.antiAliasSource;
    for (auto& p : c.extraInputPaths)
        p->slot = *p->value;
    c.innerStereoFunction();
    filterOutputs<false> (c);
}

// n-times oversampling: every anti-aliased input up-sampled, the kernel run once per sub-sample with every filtered
// output filtered after each run; down-sampling keeps the last filtered value.
template <bool Mono>
static void oversampledStep (jcCircuitCommon& c) noexcept
{
    const int n = c.subSampleCount();
    jcCircuitCommon::subSampleArray first;
    upsampleFirstInput<Mono> (c, first, n);
    for (auto& p : c.extraInputPaths)
        upsamplePath<Mono> (*p, n);
    for (int k = 0; k < n; ++k)
    {
        c.antiAliasSlot.left = first[(size_t) k].left;
        if (! Mono)
            c.antiAliasSlot.right = first[(size_t) k].right;
        for (auto& p : c.extraInputPaths)
            p->slot = p->subSamples[(size_t) k];
        (Mono ? c.innerMonoFunction : c.innerStereoFunction)();
        filterOutputs<Mono> (c);
    }
}

void oversampledThunkMono (void* object)
{
    oversampledStep<true> (circuitOf (object));
}

void oversampledThunkStereo (void* object)
{
    oversampledStep<false> (circuitOf (object));
}

void callProcessMono (void* circuit)
{
    static_cast<II_circuit*> (circuit)->processMono();
}

void callProcessStereo (void* circuit)
{
    static_cast<II_circuit*> (circuit)->processStereo();
}
} // namespace tubeforge
