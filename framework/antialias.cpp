// Anti-aliasing entry points: the post low-pass on output 0 and 2x oversampling between an up-sampling and a
// down-sampling elliptic low-pass. The thunks run on the audio thread: no allocation, no lock.

#include "framework/circuit.h"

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

inline float filterStep (ellipticLowPassFilter& filter, int channel, double x)
{
    return (float) filter.process (channel, x);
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

// The extra paths' steps: the inputs' slots take their upstream values, the outputs are filtered in place.
static void readExtraInputsMono (jcCircuitCommon& c)
{
    for (auto& p : c.extraInputPaths)
        p->slot.left = p->value->left;
}

static void readExtraInputsStereo (jcCircuitCommon& c)
{
    for (auto& p : c.extraInputPaths)
        p->slot = *p->value;
}

static void filterOutputsMono (jcCircuitCommon& c)
{
    c.filteredOutput->left = filterStep (c.monoOutputFilter, 0, c.filteredOutput->left);
    for (auto& p : c.extraOutputPaths)
        p->value->left = filterStep (p->mono, 0, p->value->left);
}

static void filterOutputsStereo (jcCircuitCommon& c)
{
    c.filteredOutput->left = filterStep (c.stereoOutputFilter, 0, c.filteredOutput->left);
    c.filteredOutput->right = filterStep (c.stereoOutputFilter, 1, c.filteredOutput->right);
    for (auto& p : c.extraOutputPaths)
    {
        p->value->left = filterStep (p->stereo, 0, p->value->left);
        p->value->right = filterStep (p->stereo, 1, p->value->right);
    }
}

void antiAliasThunkMono (void* object)
{
    auto& c = circuitOf (object);
    c.antiAliasSlot.left = c.antiAliasSource->left;
    readExtraInputsMono (c);
    c.innerMonoFunction();
    filterOutputsMono (c);
}

void antiAliasThunkStereo (void* object)
{
    auto& c = circuitOf (object);
    c.antiAliasSlot = *c.antiAliasSource;
    readExtraInputsStereo (c);
    c.innerStereoFunction();
    filterOutputsStereo (c);
}

// n-times oversampling: zero stuffing with gain n, then the anti-imaging low-pass, for the first input and every
// extra one; the kernel runs once per sub-sample and every filtered output is filtered after each run. Down-sampling
// keeps the last filtered value.
template <bool Mono>
static void oversampledStep (jcCircuitCommon& c) noexcept
{
    const int n = c.subSampleCount();
    const auto gain = (float) n;
    std::array<pinValue, jcCircuitCommon::maxOversampleFactor> main;
    auto& in = Mono ? c.monoInputFilter : c.stereoInputFilter;
    for (int k = 0; k < n; ++k)
    {
        main[(size_t) k].left = filterStep (in, 0, k == 0 ? gain * c.antiAliasSource->left : 0.0f);
        if (! Mono)
            main[(size_t) k].right = filterStep (in, 1, k == 0 ? gain * c.antiAliasSource->right : 0.0f);
    }
    for (auto& p : c.extraInputPaths)
    {
        auto& f = Mono ? p->mono : p->stereo;
        for (int k = 0; k < n; ++k)
        {
            p->subSamples[(size_t) k].left = filterStep (f, 0, k == 0 ? gain * p->value->left : 0.0f);
            if (! Mono)
                p->subSamples[(size_t) k].right = filterStep (f, 1, k == 0 ? gain * p->value->right : 0.0f);
        }
    }
    for (int k = 0; k < n; ++k)
    {
        c.antiAliasSlot.left = main[(size_t) k].left;
        if (! Mono)
            c.antiAliasSlot.right = main[(size_t) k].right;
        for (auto& p : c.extraInputPaths)
            p->slot = p->subSamples[(size_t) k];
        if (Mono)
        {
            c.innerMonoFunction();
            filterOutputsMono (c);
        }
        else
        {
            c.innerStereoFunction();
            filterOutputsStereo (c);
        }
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
