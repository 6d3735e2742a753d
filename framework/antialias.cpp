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
        cutoff = std::min (fs / 4.0, iPostLp_kHz > 0 ? iPostLp_kHz * 1000.0 : 20000.0);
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
    for (auto* filter : { &stereoInputFilter, &monoInputFilter, &stereoOutputFilter, &monoOutputFilter })
        designEllipticLowPass (*filter, antiAliasOrder, sampleRate, cutoff, antiAliasRippleDb, antiAliasRolloff);
    // Every output after the first that feeds a node is filtered as output 0 is.
    extraOutputPaths.clear();
    for (int j = 1; j < numPins; ++j)
        if (outputs[(size_t) j].node.isNotEmpty())
        {
            extraOutputPaths.push_back (std::make_unique<antiAliasPath>());
            extraOutputPaths.back()->value = &outputs[(size_t) j].value;
        }
    for (auto* paths : { &extraInputPaths, &extraOutputPaths })
        for (auto& p : *paths)
            for (auto* filter : { &p->mono, &p->stereo })
                designEllipticLowPass (*filter, antiAliasOrder, sampleRate, cutoff, antiAliasRippleDb, antiAliasRolloff);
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

// Zero stuffing with gain 2, then the anti-imaging low-pass: the first value goes to the slot now, the second is
// kept for the second kernel run.
static void upsampleExtraInputsMono (jcCircuitCommon& c)
{
    for (auto& p : c.extraInputPaths)
    {
        p->slot.left = filterStep (p->mono, 0, 2.0f * p->value->left);
        p->pending.left = filterStep (p->mono, 0, 0.0);
    }
}

static void upsampleExtraInputsStereo (jcCircuitCommon& c)
{
    for (auto& p : c.extraInputPaths)
    {
        const pinValue u { 2.0f * p->value->left, 2.0f * p->value->right };
        p->slot = { filterStep (p->stereo, 0, u.left), filterStep (p->stereo, 1, u.right) };
        p->pending = { filterStep (p->stereo, 0, 0.0), filterStep (p->stereo, 1, 0.0) };
    }
}

static void takePendingInputs (jcCircuitCommon& c)
{
    for (auto& p : c.extraInputPaths)
        p->slot = p->pending;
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

void oversampledThunkMono (void* object)
{
    auto& c = circuitOf (object);
    // Zero stuffing with gain 2, then the anti-imaging low-pass.
    const float u = 2.0f * c.antiAliasSource->left;
    const float a = filterStep (c.monoInputFilter, 0, u);
    const float b = filterStep (c.monoInputFilter, 0, 0.0);
    upsampleExtraInputsMono (c);

    c.antiAliasSlot.left = a;
    c.innerMonoFunction();
    filterOutputsMono (c);

    // Down-sampling keeps the second filtered value.
    c.antiAliasSlot.left = b;
    takePendingInputs (c);
    c.innerMonoFunction();
    filterOutputsMono (c);
}

void oversampledThunkStereo (void* object)
{
    auto& c = circuitOf (object);
    const float uLeft = 2.0f * c.antiAliasSource->left;
    const float uRight = 2.0f * c.antiAliasSource->right;
    const float aLeft = filterStep (c.stereoInputFilter, 0, uLeft);
    const float aRight = filterStep (c.stereoInputFilter, 1, uRight);
    const float bLeft = filterStep (c.stereoInputFilter, 0, 0.0);
    const float bRight = filterStep (c.stereoInputFilter, 1, 0.0);
    upsampleExtraInputsStereo (c);

    c.antiAliasSlot = { aLeft, aRight };
    c.innerStereoFunction();
    filterOutputsStereo (c);

    c.antiAliasSlot = { bLeft, bRight };
    takePendingInputs (c);
    c.innerStereoFunction();
    filterOutputsStereo (c);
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
