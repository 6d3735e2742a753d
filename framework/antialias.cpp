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

void antiAliasThunkMono (void* object)
{
    auto& c = circuitOf (object);
    c.antiAliasSlot.left = c.antiAliasSource->left;
    c.innerMonoFunction();
    c.filteredOutput->left = filterStep (c.monoOutputFilter, 0, c.filteredOutput->left);
}

void antiAliasThunkStereo (void* object)
{
    auto& c = circuitOf (object);
    c.antiAliasSlot = *c.antiAliasSource;
    c.innerStereoFunction();
    c.filteredOutput->left = filterStep (c.stereoOutputFilter, 0, c.filteredOutput->left);
    c.filteredOutput->right = filterStep (c.stereoOutputFilter, 1, c.filteredOutput->right);
}

void oversampledThunkMono (void* object)
{
    auto& c = circuitOf (object);
    // Zero stuffing with gain 2, then the anti-imaging low-pass.
    const float u = 2.0f * c.antiAliasSource->left;
    const float a = filterStep (c.monoInputFilter, 0, u);
    const float b = filterStep (c.monoInputFilter, 0, 0.0);

    c.antiAliasSlot.left = a;
    c.innerMonoFunction();
    c.filteredOutput->left = filterStep (c.monoOutputFilter, 0, c.filteredOutput->left);

    // Down-sampling keeps the second filtered value.
    c.antiAliasSlot.left = b;
    c.innerMonoFunction();
    c.filteredOutput->left = filterStep (c.monoOutputFilter, 0, c.filteredOutput->left);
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

    c.antiAliasSlot = { aLeft, aRight };
    c.innerStereoFunction();
    c.filteredOutput->left = filterStep (c.stereoOutputFilter, 0, c.filteredOutput->left);
    c.filteredOutput->right = filterStep (c.stereoOutputFilter, 1, c.filteredOutput->right);

    c.antiAliasSlot = { bLeft, bRight };
    c.innerStereoFunction();
    c.filteredOutput->left = filterStep (c.stereoOutputFilter, 0, c.filteredOutput->left);
    c.filteredOutput->right = filterStep (c.stereoOutputFilter, 1, c.filteredOutput->right);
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
