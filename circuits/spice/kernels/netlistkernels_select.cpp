/*
 * Picks the per-sample kernel for a circuit and, separately, repairs a circuit's running state
 * when a value in it is no longer finite. Selection turns the circuit's kind and options into a
 * kernel name, then looks that name up in the list of the wanted precision. The names spelled here
 * must therefore match the registered ones letter for letter: an empty or unknown name ends in the
 * bypass kernel, with no error raised. The repair works on one kernelState, clears the groups of
 * values it finds bad, and returns whether it cleared anything.
 */
#include "circuits/spice/kernels/netlistkernels_select.h"

#include "circuits/spice/kernels/kerneltable.h"
#include "circuits/spice/tables/circuitdefinition.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tubeforge
{
namespace
{
// Both lists form one static array, so the first call builds both, whichever precision it asks
// for, and C++ makes other threads wait meanwhile. Nothing here alters them afterwards, which
// keeps the c_str() pointers handed out below valid.
const kerneltable::list& tableOf (bool doublePrecision)
{
    static const kerneltable::list tables[2] = {
        [] {
            kerneltable::list t;
            kerneltable::appendStageKernels<float> (t);
            kerneltable::appendOtherKernels<float> (t);
            return t;
        }(),
        [] {
            kerneltable::list t;
            kerneltable::appendStageKernels<double> (t);
            kerneltable::appendOtherKernels<double> (t);
            return t;
        }(),
    };
    return tables[doublePrecision ? 1 : 0];
}

} // namespace

// Calling this early moves the building of the lists, with its memory allocation, out of the first
// kernel selection.
void prepareNetlistKernels()
{
    tableOf (false);
    tableOf (true);
}

namespace
{
// The topology named by the seven flags InA to OutE; null when they form none.
const char* topologyName (const kernelChoiceInputs& k)
{
    // Each flag has a bit of its own, so a case matches one exact set of flags: InA, OutA and OutC
    // give 1 + 4 + 16 = 21, which is a2c. One flag more leads to another case or to null. The
    // direct inputs count only for the set with OutE.
    const int bits = (k.usesInA ? 1 : 0) | (k.usesInB ? 2 : 0) | (k.usesOutA ? 4 : 0) | (k.usesOutB ? 8 : 0)
                     | (k.usesOutC ? 16 : 0) | (k.usesOutD ? 32 : 0) | (k.usesOutE ? 64 : 0);
    switch (bits)
    {
        case 1 | 4: return "a2a";
        case 1 | 2 | 4: return "ab2a";
        case 1 | 2 | 4 | 16: return "ab2c";
        case 1 | 4 | 16: return "a2c";
        case 1 | 4 | 8: return "a2ab";
        case 1 | 2 | 4 | 8: return "ab2ab";
        case 1 | 2 | 4 | 8 | 16 | 32: return "ab2cd";
        case 1 | 4 | 8 | 16 | 32: return "a2cd";
        case 1 | 4 | 8 | 32: return "a2ad";
        case 1 | 2 | 4 | 8 | 64: return (k.usesDirectInA || k.usesDirectInB) ? "ab2eDirect" : "ab2e";
        default: return nullptr;
    }
}

netlistKernel bypass (bool doublePrecision, bool mono)
{
    return findNetlistKernel (mono ? "bypassMono" : "bypassStereo", doublePrecision);
}

// Writes the name of the kernel for these inputs into name (at least 64 characters).
void chooseName (const kernelChoiceInputs& k, bool doublePrecision, bool mono, char* name, size_t size)
{
    const char* form = mono ? "Mono" : "Stereo";
    // The sagged curve must be ready as well as wanted; until then the stage gets the name of its
    // unsagged kernel.
    const bool sag = k.sagCurveReady && k.saggy;
    const bool slew = k.slewA || k.slewB;
    const char* topology = topologyName (k);
    // Paths that return without writing leave the name empty, which selectNetlistKernel takes as
    // no choice.
    name[0] = 0;
    switch (static_cast<circuitKind> (k.kind))
    {
        case circuitKind::linear:
        case circuitKind::linearTubeBias:
            // Linear kernels are named for these four topologies alone; a2c, for example, leaves
            // the name empty.
            if (topology != nullptr
                && (! std::strcmp (topology, "a2a") || ! std::strcmp (topology, "a2ab") || ! std::strcmp (topology, "ab2a")
                    || ! std::strcmp (topology, "ab2ab")))
                std::snprintf (name, size, "linearKernel_%s_%s", topology, form);
            return;
        case circuitKind::tubeStage:
        case circuitKind::diode:
        case circuitKind::transistorStage:
        {
            if (topology == nullptr)
                return;
            // acOnly outranks sag and slew, and it drops the antiderivative suffix too. A mono a2a
            // stage with sag and antiderivative, but no slew or other option, becomes
            // tubeKernel_a2a_Mono_Sag_Adaa.
            const char* option = k.acOnly ? "AcOnly" : (sag ? (slew ? "SagSlew" : "Sag") : (slew ? "Slew" : "Plain"));
            const char* antiderivative = k.antiderivative && ! k.acOnly ? "_Adaa" : "";
            if (! std::strcmp (topology, "a2a"))
            {
                // The order of these tests settles which option wins when several are set: the
                // loop form needs a stage without slew, sag or antiderivative, and a plate load
                // goes before a cathode shift. With slew on, none of the three suffixes is used.
                // Among the tube kernels, only the a2a names carry Mono or Stereo.
                if (k.acOnly)
                    std::snprintf (name, size, "linearKernel_a2a_%s", form);
                else if (k.bypassLoop && ! slew && ! sag && ! k.antiderivative)
                    std::snprintf (name, size, "tubeKernel_a2a_%s_Loop", form);
                else if (k.plateLoad && ! slew)
                    std::snprintf (name, size, "tubeKernel_a2a_%s_%s%s_Load", form, option, antiderivative);
                else if (k.cathodeShift && ! slew)
                    std::snprintf (name, size, "tubeKernel_a2a_%s_%s%s_Cathode", form, option, antiderivative);
                else
                    std::snprintf (name, size, "tubeKernel_a2a_%s_%s%s", form, option, antiderivative);
            }
            else if (! std::strcmp (topology, "ab2c") && k.cathodeShift && ! k.acOnly && ! slew)
                std::snprintf (name, size, "tubeKernel_ab2c_%s%s_Cathode", option, antiderivative);
            else if (! std::strcmp (topology, "a2c") && k.coupledLoop && ! k.acOnly && ! slew && ! sag)
                std::snprintf (name, size, "tubeKernel_a2c_CoupledLoop%s", antiderivative);
            else if (! std::strcmp (topology, "ab2a") && k.acOnly && doublePrecision)
                std::snprintf (name, size, "linearKernel_ab2a_Mono");
            else
                std::snprintf (name, size, "tubeKernel_%s_%s%s", topology, option, antiderivative);
            return;
        }
        case circuitKind::softClip:
            // Slew outranks the feedback clip, and the antiderivative matters only together with
            // that clip: without it the name ends in Plain.
            std::snprintf (name, size, "softClipKernel_%s_%s", form,
                           slew ? "Slew"
                                : (k.feedbackClip && ! k.acOnly ? (k.antiderivative ? "Feedback_Adaa" : "Feedback") : "Plain"));
            return;
        case circuitKind::opAmp:
            // The topology string is not used here; input B alone decides between ab2a and a2a.
            // With acOnly and no input B, the mono linear kernel is named whatever the mono
            // argument says.
            if (k.acOnly)
                std::snprintf (name, size, k.usesInB ? "opampKernel_ab2a_AcOnly" : "linearKernel_a2a_Mono");
            else
                std::snprintf (name, size, "opampKernel_%s_%s%s", k.usesInB ? "ab2a" : "a2a", slew ? "Slew" : "Plain",
                               k.antiderivative ? "_Adaa" : "");
            return;
        case circuitKind::powerStage:
            // The number becomes part of the name, and names exist for 0 to 3 only. Algorithm 2
            // with extended filters, sag and antiderivative gives
            // powerKernel_alg2_Filters4_Sag_Adaa.
            if (k.impedanceAlgorithm < 0 || k.impedanceAlgorithm > 3)
                return;
            // The cathode's rise is read on the plain curves only (not through their antiderivatives).
            std::snprintf (name, size, "powerKernel_alg%d_%s_%s%s", k.impedanceAlgorithm,
                           k.speakerFiltersExtended ? "Filters4" : "Filters2",
                           k.acOnly ? "AcOnly" : (sag ? "Sag" : "Plain"),
                           k.acOnly ? "" : (k.antiderivative ? "_Adaa" : (k.pairCathode ? "_Cathode" : "")));
            return;
        case circuitKind::diodeSwitch: std::snprintf (name, size, "diodeSwitchKernel"); return;
        case circuitKind::allPassSweep:
            // A sweep without its record (a definition loaded as another kind) has nothing to run.
            if (k.hasAllPassSweep)
                std::snprintf (name, size, "allpassKernel_%s_%s", k.oscillatorType == 1 ? "Sine" : "Triangle", form);
            return;
        default: return;
    }
}

} // namespace

// Scans the list in order comparing strings, so the first of two equal names would win. When
// nothing matches, the result is empty and callers must test its function.
netlistKernel findNetlistKernel (const char* name, bool doublePrecision)
{
    for (const auto& e : tableOf (doublePrecision))
        if (e.name == name)
            return { e.name.c_str(), e.function };
    return {};
}

int netlistKernelCount (bool doublePrecision) { return static_cast<int> (tableOf (doublePrecision).size()); }

// Indices follow the order of registration, stage kernels first, and run from 0 to
// netlistKernelCount - 1 for the same precision.
netlistKernel netlistKernelAt (int index, bool doublePrecision)
{
    const auto& t = tableOf (doublePrecision);
    if (index < 0 || index >= static_cast<int> (t.size()))
        return {};
    return { t[(size_t) index].name.c_str(), t[(size_t) index].function };
}

netlistKernel selectNetlistKernel (const kernelChoiceInputs& inputs, bool doublePrecision, bool mono)
{
    char name[96];
    chooseName (inputs, doublePrecision, mono, name, sizeof name);
    if (name[0] != 0)
        if (const auto k = findNetlistKernel (name, doublePrecision); k.function != nullptr)
            return k;
    return bypass (doublePrecision, mono);
}

//======================================================================================================================
// Recovery from values that are not finite.

namespace
{
template <typename V>
bool finite (V v)
{
    return std::isfinite (v);
}

// Clears the listed values when one of them is not finite.
template <typename V, size_t N>
bool clearIfNotFinite (V (&values)[N])
{
    for (auto v : values)
        if (! finite (v))
        {
            for (auto& w : values)
                w = V (0);
            return true;
        }
    return false;
}

// A recursive filter feeds its output back, so a NaN in its history would return with every
// sample. Both histories are examined, and a single bad value resets the filter for both channels.
template <typename V>
bool clearFilterHistory (genfilter<V>& f)
{
    bool bad = false;
    for (auto* h : { &f.inputHistory, &f.outputHistory })
        for (auto& row : *h)
            for (auto v : row)
                bad = bad || ! finite (v);
    if (bad)
        f.reset();
    return bad;
}

template <typename T>
bool clearSlew (slewlimiter<T>& s)
{
    bool cleared = clearIfNotFinite (s.state);
    // The call stands left of the || on purpose: the other way round, a cleared state would
    // short-circuit it and leave this filter unchecked. resetNonFiniteState keeps the same order
    // throughout.
    cleared = clearFilterHistory (s.couplingFilter) || cleared;
    cleared = clearFilterHistory (s.lowPass) || cleared;
    return cleared;
}

// Looks at the active and the crossfade state, since either may carry the bad value, and clears
// both at the first one found. The filter's design is kept.
bool clearPath (pathFilter& f)
{
    for (const auto* set : { &f.activeState, &f.crossfadeState })
        for (const auto* values : { &set->older, &set->newer })
            for (const auto& channel : *values)
                for (const double v : channel)
                    if (! finite (v))
                    {
                        clearPathHistory (f);
                        return true;
                    }
    return false;
}
} // namespace

// Both model pointers and the output pins must be set before this runs, as they are used without a
// null test.
template <typename T>
bool resetNonFiniteState (kernelState<T>& c)
{
    bool cleared = false;
    for (auto* m : { c.kernelModelA, c.kernelModelB })
    {
        for (auto& f : m->pathFilters)
            cleared = clearPath (f) || cleared;
        cleared = clearSlew (m->slewA) || cleared;
        cleared = clearSlew (m->slewB) || cleared;
        // Each channel's companion sources are judged on their own, so a bad value in one channel
        // leaves the other channel's network running.
        cleared = clearIfNotFinite (m->plateLoad.state[0]) || cleared;
        cleared = clearIfNotFinite (m->plateLoad.state[1]) || cleared;
        if (! finite (m->cathodeRise))
        {
            m->clearCathode();
            cleared = true;
        }
    }
    for (auto& f : c.speakerFilters)
        cleared = clearFilterHistory (f) || cleared;
    cleared = clearFilterHistory (c.postLowPass) || cleared;
    cleared = clearFilterHistory (c.diodeSwitchSmoother) || cleared;
    if (! finite (c.diodeSwitchMix))
    {
        c.diodeSwitchMix = T (0);
        cleared = true;
    }
    // Flux and previous value are zeroed as a pair, even if only one of them is bad.
    if (! finite (c.transformer.flux) || ! finite (c.transformer.previousValue))
    {
        c.transformer.flux = c.transformer.previousValue = T (0);
        cleared = true;
    }
    // The sweep exists only in circuits that have one, hence the null test. Its stages feed one
    // another, so one bad value clears every stage of both channels.
    if (auto* s = c.allPassSweepState.get())
    {
        bool bad = false;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < allpass_sweep<T>::maxStages; ++i)
                bad = bad || ! finite (s->stageX[ch][i]) || ! finite (s->stageY[ch][i]) || ! finite (s->feedback[ch][i]);
        if (bad)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < allpass_sweep<T>::maxStages; ++i)
                    s->stageX[ch][i] = s->stageY[ch][i] = s->feedback[ch][i] = T (0);
            cleared = true;
        }
    }
    // Only output pins are handled, because they hold their value themselves, while an input pin
    // merely points to one. A bad left or right clears both sides.
    for (int k = 0; k < kernelState<T>::pinCount; ++k)
        if (auto& pin = c.outputPins[k]; ! finite (pin.value.left) || ! finite (pin.value.right))
        {
            pin.value = {};
            cleared = true;
        }
    return cleared;
}

// Hides the precision behind a void pointer. The lambda must cast back to the very type stored,
// kernelState<T>*, and the state must outlive the returned object, which keeps only its address.
template <typename T>
resetFunction netlistResetFunction (kernelState<T>& state)
{
    return { static_cast<void*> (&state),
             [] (void* object) { return resetNonFiniteState (*static_cast<kernelState<T>*> (object)); } };
}

// The template bodies live in this source file, so other files can link only to the precisions
// instantiated here.
template bool resetNonFiniteState<float> (kernelState<float>&);
template bool resetNonFiniteState<double> (kernelState<double>&);
template resetFunction netlistResetFunction<float> (kernelState<float>&);
template resetFunction netlistResetFunction<double> (kernelState<double>&);
} // namespace tubeforge
