// Anti-aliasing entry points: the post low-pass on output 0, and 2x, 4x or 8x oversampling between half-band up- and
// down-sampling. The thunks run on the audio thread: no allocation, no lock.

#include "framework/antialiassteps.h"
#include "framework/directkernel.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
constexpr int antiAliasOrder = 6;
constexpr double antiAliasRippleDb = 0.05;
constexpr double antiAliasRolloff = 0.0;
// Oversampling keeps the band up to 20 kHz flat (at most 0.46 of the module rate) and everything that would fold
// onto it 80 dB down (halfBandResampler); a post low-pass below that band follows the down-sampling.
constexpr double oversampledBandHz = 20000.0;
// A post low-pass never reaches half the circuit's rate, where the bilinear pre-warping has no finite value.
constexpr double highestCutoffFraction = 0.49;

inline jcCircuitCommon& circuitOf (void* object)
{
    return *static_cast<jcCircuitCommon*> (object);
}

// A circuit wired through the anti-aliasing slots whose post low-pass is left out (defined below).
void slotsOnlyThunkMono (void* object);
void slotsOnlyThunkStereo (void* object);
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
    // Every output after the first that feeds a node is filtered as output 0 is. The paths are made once (the nodes
    // are set when the module is loaded): a group of oversampled circuits keeps pointers to them.
    if (extraOutputPaths.empty())
        for (int j = 1; j < numPins; ++j)
            if (outputs[(size_t) j].node.isNotEmpty())
            {
                extraOutputPaths.push_back (std::make_unique<antiAliasPath>());
                extraOutputPaths.back()->value = &outputs[(size_t) j].value;
            }
    const int n = subSampleCount();
    const double moduleRate = sampleRate / n;
    postLowPassAfterDownsampling = false;
    if (bIsOversampled)
    {
        const double band = std::min (cutoff, oversampledBandHz);
        inputResampler.design (n, moduleRate, band, halfBandResampler::direction::up);
        outputResampler.design (n, moduleRate, band, halfBandResampler::direction::down);
        for (auto& p : extraInputPaths)
            p->resampler.design (n, moduleRate, band, halfBandResampler::direction::up);
        for (auto& p : extraOutputPaths)
            p->resampler.design (n, moduleRate, band, halfBandResampler::direction::down);
        postLowPassAfterDownsampling = iPostLp_kHz > 0 && cutoff < std::min (oversampledBandHz, 0.46 * moduleRate);
        if (! postLowPassAfterDownsampling)
            return;
    }
    // The even-order elliptic low-pass has its ripple's peaks at unity, so its band starts at the ripple's foot
    // (-0.05 dB); a circuit that asks for it passes DC unchanged instead, its ripple's peaks then 0.05 dB above.
    const auto design = [&] (ellipticLowPassFilter& filter) {
        designEllipticLowPass (filter, antiAliasOrder, moduleRate, cutoff, antiAliasRippleDb, antiAliasRolloff);
        if (bPostLpUnityAtDc)
        {
            filter.digital.normalGain = 1.0;
            filter.cascade.setLayout (filter.digital);
        }
    };
    for (auto* filter : { &stereoInputFilter, &monoInputFilter, &stereoOutputFilter, &monoOutputFilter })
        design (*filter);
    for (auto* paths : { &extraInputPaths, &extraOutputPaths })
        for (auto& p : *paths)
            for (auto* filter : { &p->mono, &p->stereo })
                design (*filter);
}

void jcCircuitCommon::clearSignalState()
{
    prepare();
    clearAntiAliasingState();
}

void jcCircuitCommon::clearAntiAliasingState() noexcept
{
    inputResampler.reset();
    outputResampler.reset();
    rawOutput = {};
    antiAliasSlot = {};
    for (auto* filter : { &stereoInputFilter, &monoInputFilter, &stereoOutputFilter, &monoOutputFilter })
        filter->reset();
    for (auto* paths : { &extraInputPaths, &extraOutputPaths })
        for (auto& p : *paths)
        {
            p->resampler.reset();
            p->mono.reset();
            p->stereo.reset();
            p->subSamples = {};
            p->slot = {};
        }
}

processFunction jcCircuitCommon::getProcessThunk (processFunction inner, bool mono)
{
    (mono ? innerMonoFunction : innerStereoFunction) = inner;
    // A circuit without an anti-aliased "In..." input has nothing to feed the filters from: it runs its plain
    // kernel.
    if (inner.isNull() || antiAliasSource == nullptr || filteredOutput == nullptr)
        return inner;
    if (bIsOversampled)
        return { static_cast<jcCircuitCommon*> (this), mono ? &oversampledThunkMono : &oversampledThunkStereo };
    if (iPostLp_kHz <= 0)
        return { static_cast<jcCircuitCommon*> (this), mono ? &slotsOnlyThunkMono : &slotsOnlyThunkStereo };
    return { static_cast<jcCircuitCommon*> (this), mono ? &antiAliasThunkMono : &antiAliasThunkStereo };
}

void jcCircuitCommon::takeAdaptersOutOfInnerKernels() noexcept
{
    innerMonoFunction = directKernel (innerMonoFunction);
    innerStereoFunction = directKernel (innerStereoFunction);
}

// A wrapped circuit's every filtered output: output 0 and each connected one after it.
template <bool Mono>
static void filterOutputs (jcCircuitCommon& c) noexcept
{
    filterFirstOutput<Mono> (c);
    for (auto& p : c.extraOutputPaths)
        filterPath<Mono> (*p);
}

// A wrapped circuit's step at the module's rate: its inputs taken into the slots, its kernel run, and its outputs
// filtered, or left as the kernel leaves them where its post low-pass is left out.
template <bool Mono, bool Filtered>
static void slotsStep (jcCircuitCommon& c) noexcept
{
    if constexpr (Mono)
    {
        c.antiAliasSlot.left = c.antiAliasSource->left;
        for (auto& p : c.extraInputPaths)
            p->slot.left = p->value->left;
        c.innerMonoFunction();
    }
    else
    {
        c.antiAliasSlot = *c.antiAliasSource;
        for (auto& p : c.extraInputPaths)
            p->slot = *p->value;
        c.innerStereoFunction();
    }
    if constexpr (Filtered)
        filterOutputs<Mono> (c);
}

void antiAliasThunkMono (void* object)
{
    slotsStep<true, true> (circuitOf (object));
}

void antiAliasThunkStereo (void* object)
{
    slotsStep<false, true> (circuitOf (object));
}

namespace
{
void slotsOnlyThunkMono (void* object)
{
    slotsStep<true, false> (circuitOf (object));
}

void slotsOnlyThunkStereo (void* object)
{
    slotsStep<false, false> (circuitOf (object));
}
} // namespace

// n-times oversampling: every anti-aliased input up-sampled, the kernel run once per sub-sample with the raw values
// of every filtered output kept, and those down-sampled into the outputs after the last run.
template <bool Mono>
static void oversampledStep (jcCircuitCommon& c) noexcept
{
    const int n = c.subSampleCount();
    jcCircuitCommon::subSampleArray first;
    upsampleFirstInput<Mono> (c, first);
    for (auto& p : c.extraInputPaths)
        upsamplePath<Mono> (*p);
    for (int k = 0; k < n; ++k)
    {
        takeSubSample<Mono> (first, k, c.antiAliasSlot);
        for (auto& p : c.extraInputPaths)
            takeSubSample<Mono> (p->subSamples, k, p->slot);
        (Mono ? c.innerMonoFunction : c.innerStereoFunction)();
        keepSubSample<Mono> (*c.filteredOutput, k, c.rawOutput);
        for (auto& p : c.extraOutputPaths)
            keepSubSample<Mono> (*p->value, k, p->subSamples);
    }
    downsampleFirstOutput<Mono> (c);
    for (auto& p : c.extraOutputPaths)
        downsamplePath<Mono> (c, *p);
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
