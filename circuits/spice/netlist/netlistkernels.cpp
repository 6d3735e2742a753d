/*
 * Builds a circuit's kernel name from its configuration and resolves that name to a function that
 * processes one sample. The kernels are templates with pin layout, curve set, slew limiting and
 * channel count fixed at compile time, so a change to one of these settings in the circuit takes
 * effect once the kernel is chosen again. The name is looked up first among the registered
 * kernels, then in the built-in table, and an unknown name ends in a pass-through. Filters, slew
 * chains and the diode mix live in the circuit, so running a kernel twice for one sample would
 * advance them twice.
 */
#include "circuits/spice/netlist/netlistkernels.h"

#include "circuits/spice/netlist/spicecircuit.h"

#include <map>

namespace tubeforge
{
namespace
{
// The order carries meaning: processTubeStage takes every value from topoMix on as having an input
// B, and topologyName uses the value as an array index. A new layout has to go in on the right
// side of topoMix and into the name list at the same position.
enum topology
{
    topoNone,
    topoSingle,
    topoSingleToC,
    topoSplit,
    topoSplitToD,
    topoSplitToCD,
    topoMix,
    topoMixToC,
    topoPair,
    topoPairSum,
    topoPairToCD
};
// With curveAcOnly the kernels skip the transfer tables, curveNominal reads one set of values, and
// curveSagged blends two sets by a factor read from an input pin.
enum curveKind
{
    curveAcOnly,
    curveNominal,
    curveSagged
};

// The entries stand in the order of the topology enum. They become parts of kernel names both when
// the table is filled and when a name is requested, so the two sides agree on the spelling.
const char* topologyName (int t)
{
    static const char* const names[] = { "", "Single", "SingleToC", "Split", "SplitToD", "SplitToCD",
                                         "Mix", "MixToC", "Pair", "PairSum", "PairToCD" };
    return names[t];
}

int topologyOf (const circuit_definition& d)
{
    // One bit per pin: inputs A and B give 1 and 2, outputs A to E give 4, 8, 16, 32 and 64. A
    // circuit with both inputs and outputs A, B and E gives 1 + 2 + 4 + 8 + 64 = 79, which is
    // topoPairSum.
    const int bits = (d.hasInA ? 1 : 0) | (d.hasInB ? 2 : 0) | (d.hasOutA ? 4 : 0) | (d.hasOutB ? 8 : 0)
                     | (d.hasOutC ? 16 : 0) | (d.hasOutD ? 32 : 0) | (d.hasOutE ? 64 : 0);
    switch (bits)
    {
        case 1 | 4: return topoSingle;
        case 1 | 4 | 16: return topoSingleToC;
        case 1 | 4 | 8: return topoSplit;
        case 1 | 4 | 8 | 32: return topoSplitToD;
        case 1 | 4 | 8 | 16 | 32: return topoSplitToCD;
        case 1 | 2 | 4: return topoMix;
        case 1 | 2 | 4 | 16: return topoMixToC;
        case 1 | 2 | 4 | 8: return topoPair;
        case 1 | 2 | 4 | 8 | 64: return topoPairSum;
        case 1 | 2 | 4 | 8 | 16 | 32: return topoPairToCD;
        // The match is exact, so one extra or absent pin is enough to land here, and
        // netlistKernelName then falls back to a bypass for linear circuits and tube stages.
        default: return topoNone;
    }
}

// The cast is unchecked. The object must be a spicecircuit of the same T as the kernel, which
// holds when the kernel came from chooseNetlistKernel for that very circuit.
template <typename T>
spicecircuit<T>& circuitOf (void* o)
{
    return *static_cast<spicecircuit<T>*> (o);
}

// An input holds a pointer to a value kept elsewhere, while an output holds its own value. The
// pointer is followed without a test, so each input pin a kernel reads must be connected.
inline const pinValue& in (jcCircuitCommon& c, int i) { return *c.inputs[(size_t) i].value; }
inline void out (jcCircuitCommon& c, int i, float v) { c.outputs[(size_t) i].value.left = c.outputs[(size_t) i].value.right = v; }

// ch selects the history inside the filter. Two signals that share a filter within one sample need
// different channels, or their histories would mix.
template <typename T>
inline double path (spicemodel<T>& m, int p, double x, int ch = 0)
{
    return m.pathFilters[(size_t) p].process (x, ch);
}

// A transfer table at x: the nominal set, or the blend f nominal + (1 - f) sagged over one segment look-up.
template <typename T, int Curve>
inline T lookup (const alut<T, 256>& table, T x, T f)
{
    if constexpr (Curve == curveSagged)
    {
        // One segment index serves both sets, so the search runs once. With f = 0.75 the result is
        // 0.75 of the primary value plus 0.25 of the alternate one; f = 1 leaves the primary value
        // alone.
        const int i = table.findSegment (x);
        return f * table.primaryValue (i, x) + (T (1) - f) * table.alternateValue (i, x);
    }
    else
        return table.value (x);
}

// The input-B rounding of the pair kernels: values far below the spacing near 0.0001 become 0.
template <typename T>
inline T roundInputB (T b)
{
    // volatile keeps the compiler from cancelling the addition against the subtraction and forces
    // the sum to the precision of T. In float the spacing near 0.0001 is about 7.3e-12, so b =
    // 1e-12 is lost in the sum and comes back as 0, whereas in double it survives.
    const volatile T sum = b + T (0.0001);
    return sum - T (0.0001);
}

//======================================================================================================================
// Pass-through

template <typename T>
void processBypass (void* o)
{
    auto& c = circuitOf<T> (o);
    // Copies the whole pin value, so left and right stay separate.
    c.outputs[0].value = in (c, 0);
}

template <typename T>
void processBypassMono (void* o)
{
    auto& c = circuitOf<T> (o);
    // Left goes to both sides; the right input is not read.
    out (c, 0, in (c, 0).left);
}

//======================================================================================================================
// Linear kernels

template <typename T, int Topo, bool Stereo>
void processLinear (void* o)
{
    // Each output is the sum of one filter path per input. In mono the single pass reads the left
    // side and uses history channel 0; in stereo the second pass does the same for the right side
    // with channel 1.
    auto& c = circuitOf<T> (o);
    auto& m = c.modelA;
    const int channels = Stereo ? 2 : 1;
    for (int ch = 0; ch < channels; ++ch)
    {
        const double a = ch == 0 ? in (c, 0).left : in (c, 0).right;
        double b = 0.0;
        if constexpr (Topo == topoMix || Topo == topoPair)
            b = ch == 0 ? in (c, 1).left : in (c, 1).right;
        double yA = path (m, pathFilterInA_OutA, a, ch);
        if constexpr (Topo == topoMix || Topo == topoPair)
            yA += path (m, pathFilterInB_OutA, b, ch);
        double yB = 0.0;
        if constexpr (Topo == topoSplit)
            yB = path (m, pathFilterInA_OutB, a, ch);
        // The full pair has four paths: A and B each feed both outputs through filters of their
        // own.
        if constexpr (Topo == topoPair)
            yB = path (m, pathFilterInA_OutB, a, ch) + path (m, pathFilterInB_OutB, b, ch);
        // In mono the one result goes to both sides of the pin, so later readers of either side
        // see the same signal. In stereo each pass writes its own side and leaves the other alone.
        auto write = [&] (int pin, double v) {
            auto& value = c.outputs[(size_t) pin].value;
            if (! Stereo)
                value.left = value.right = static_cast<float> (v);
            else if (ch == 0)
                value.left = static_cast<float> (v);
            else
                value.right = static_cast<float> (v);
        };
        write (0, yA);
        if constexpr (Topo == topoSplit || Topo == topoPair)
            write (1, yB);
    }
}

//======================================================================================================================
// Tube-stage kernels (kinds 2, 4 and 12): linear paths into the node sums, optional slew chains, the transfer
// tables, then the paths after the nodes.

template <typename T, int Topo, int Curve, bool Slew, bool Direct, bool Stereo>
void processTubeStage (void* o)
{
    auto& c = circuitOf<T> (o);
    auto& m = c.modelA;
    // Relies on the enum order: the layouts with an input B start at topoMix.
    constexpr bool hasB = Topo >= topoMix;
    constexpr bool pair = Topo == topoPair || Topo == topoPairSum || Topo == topoPairToCD;
    // True where the stage has a second node with its own sum, slew chain and table. For the other
    // layouts the B half is compiled out and xB stays 0.
    constexpr bool nodeB = Topo == topoSplit || Topo == topoSplitToD || Topo == topoSplitToCD || pair;
    // The blend factor travels on the right side of the pin after the signal inputs: pin 1 with a
    // single input, pin 2 when there is an input B.
    const T f = Curve == curveSagged ? static_cast<T> (in (c, hasB ? 2 : 1).right) : T (1);
    const int channels = Stereo ? 2 : 1;
    for (int ch = 0; ch < channels; ++ch)
    {
        const double a = ch == 0 ? in (c, 0).left : in (c, 0).right;
        double b = 0.0;
        // The pair layouts round input B first, while the mix layouts take it as it is. Reading
        // left alone is enough because the table holds stereo variants for topoSingle only, which
        // has no input B.
        if constexpr (hasB)
            b = pair ? static_cast<double> (roundInputB (static_cast<T> (in (c, 1).left))) : in (c, 1).left;
        double xA = path (m, pathFilterInA_OutA, a, ch);
        if constexpr (hasB)
            xA += path (m, pathFilterInB_OutA, b, ch);
        double xB = 0.0;
        if constexpr (nodeB)
        {
            xB = path (m, pathFilterInA_OutB, a, ch);
            if constexpr (pair)
                xB += path (m, pathFilterInB_OutB, b, ch);
        }
        // Pins 3 and 4 are added straight to the node sums without a path filter, but still ahead
        // of slew limiting and the tables. The table registers this variant for topoPairSum only.
        if constexpr (Direct)
        {
            xA += in (c, 3).left;
            xB += in (c, 4).left;
        }
        // These defaults are the result for curveAcOnly: the node sums pass on without slew
        // limiting or a table.
        double yA = xA, yB = xB;
        if constexpr (Curve != curveAcOnly)
        {
            if constexpr (Slew)
            {
                // Slew limiting acts on the table's input, so it has to come before the look-up.
                // Both the chain and the table work in T, while the filter paths around them work
                // in double.
                xA = static_cast<double> (m.slewA.process (static_cast<T> (xA), ch));
                if constexpr (nodeB)
                    xB = static_cast<double> (m.slewB.process (static_cast<T> (xB), ch));
            }
            yA = static_cast<double> (lookup<T, Curve> (m.transferA, static_cast<T> (xA), f));
            if constexpr (nodeB)
                yB = static_cast<double> (lookup<T, Curve> (m.transferB, static_cast<T> (xB), f));
        }
        double o0 = yA, o1 = yB;
        // In the layouts with an output C the filtered signal takes the place of node A on output
        // pin 0. Without this step pin 0 carries the table result itself.
        if constexpr (Topo == topoSingleToC || Topo == topoMixToC || Topo == topoSplitToCD || Topo == topoPairToCD)
            o0 = path (m, pathFilterOutA_OutC, yA, ch);
        if constexpr (Topo == topoSplitToD || Topo == topoSplitToCD || Topo == topoPairToCD)
            o1 = path (m, pathFilterOutB_OutD, yB, ch);
        // Both nodes are summed into pin 0 through separate filters, which is why pin 1 is left
        // unwritten for this layout further down.
        if constexpr (Topo == topoPairSum)
            o0 = path (m, pathFilterOutA_OutE, yA, ch) + path (m, pathFilterOutB_OutE, yB, ch);
        if constexpr (Stereo)
            (ch == 0 ? c.outputs[0].value.left : c.outputs[0].value.right) = static_cast<float> (o0);
        else
        {
            out (c, 0, static_cast<float> (o0));
            if constexpr (nodeB && Topo != topoPairSum)
                out (c, 1, static_cast<float> (o1));
        }
    }
}

//======================================================================================================================
// Soft clip (kind 3) and op-amp (kind 5)

template <typename T>
inline T clampTo (T v, T level)
{
    // Values inside the range from -level to level pass unchanged. With level 4.5, an input of 6
    // gives 4.5 and -6 gives -4.5.
    return v < -level ? -level : (v > level ? level : v);
}

// The output is the unfiltered input plus the table's answer to the filtered input. The limit
// applies to that sum, so the direct part is held within clipLevel too.
template <typename T, bool Slew, bool Stereo>
void processSoftClip (void* o)
{
    auto& c = circuitOf<T> (o);
    auto& m = c.modelA;
    for (int ch = 0; ch < (Stereo ? 2 : 1); ++ch)
    {
        const T a = ch == 0 ? in (c, 0).left : in (c, 0).right;
        T x = static_cast<T> (path (m, pathFilterInA_OutA, a, ch));
        if constexpr (Slew)
            x = m.slewA.process (x, ch);
        const float y = static_cast<float> (clampTo (a + m.transferA.value (x), m.clipLevel));
        if constexpr (Stereo)
            (ch == 0 ? c.outputs[0].value.left : c.outputs[0].value.right) = y;
        else
            out (c, 0, y);
    }
}

template <typename T, bool Mix, bool Slew, bool Clamp>
void processOpAmp (void* o)
{
    auto& c = circuitOf<T> (o);
    auto& m = c.modelA;
    // Works on the left side and history channel 0 alone. The inputs are summed first, then slew
    // limited, then clamped; the clamp comes last so that the result ends within clipLevel.
    double x = path (m, pathFilterInA_OutA, in (c, 0).left);
    if constexpr (Mix)
        x += path (m, pathFilterInB_OutA, in (c, 1).left);
    T w = static_cast<T> (x);
    if constexpr (Slew)
        w = m.slewA.process (w, 0);
    if constexpr (Clamp)
        w = clampTo (w, m.clipLevel);
    out (c, 0, static_cast<float> (w));
}

//======================================================================================================================
// Diode switch (kind 10) and all-pass sweep (kind 11)

template <typename T>
void processDiodeSwitch (void* o)
{
    auto& c = circuitOf<T> (o);
    const double a = in (c, 0).left;
    // The mix left by the previous sample. Using the old value breaks the loop, since the new mix
    // depends on the control signal that this one weights.
    const T p = c.diodeSwitchMix;
    const double x = path (c.modelA, pathFilterInA_DcIn, a) * static_cast<double> (p)
                     + path (c.modelB, pathFilterInA_DcIn, a) * static_cast<double> (T (1) - p);
    // When bypassed, the target is 1 instead of the table's answer. It still goes through the
    // smoother, so the mix moves there by way of the filter and not in one step.
    const T e = c.bypassed ? T (1) : c.modelA.transferA.value (static_cast<T> (x));
    const T q = c.diodeSwitchSmoother.processBiquad (e, 0);
    // The weights are crossed compared with the control signal: there modelA has p, here modelB
    // has q. With q = 0.25 the output is a quarter of modelB's path and three quarters of
    // modelA's. Both paths run whatever the mix is, which keeps their histories up to date.
    const double y = path (c.modelB, pathFilterInA_OutA, a) * static_cast<double> (q)
                     + static_cast<double> (T (1) - q) * path (c.modelA, pathFilterInA_OutA, a);
    out (c, 0, static_cast<float> (y));
    c.diodeSwitchMix = q;
}

template <typename T, bool Sine, bool Stereo>
void processAllPassSweep (void* o)
{
    auto& c = circuitOf<T> (o);
    // The state is dereferenced without a test. netlistKernelName answers with a bypass while the
    // pointer is null, so the state must exist before this kernel is chosen and must outlast its
    // use.
    auto& sweep = *c.allPassSweepState;
    if constexpr (Stereo)
    {
        T l = in (c, 0).left, r = in (c, 0).right;
        sweep.template processStereo<Sine> (l, r);
        c.outputs[0].value.left = static_cast<float> (l);
        c.outputs[0].value.right = static_cast<float> (r);
    }
    else
        out (c, 0, static_cast<float> (sweep.template processMono<Sine> (in (c, 0).left)));
}

//======================================================================================================================
// Power stages (kind 8): both halves through the input filter, the speaker-impedance filters where the placement
// puts them, the tube curves, the transformer and the post low-pass.

enum placement
{
    // The values are the indices of the placement names in netlistKernelName, so both lists must
    // keep the same order. Secondary filters after the transformer, primary before the tube
    // curves, split does some of each, and output filters after the low-pass.
    placeSecondary = 0,
    placeSplit,
    placePrimary,
    placeOutput
};

template <typename T, bool Four>
struct speakerList
{
    static constexpr int count = Four ? 4 : 2;
    // Gives the filter index for a place in the list. Four filters run in the order 2, 1, 0, 3 and
    // two run as 0, 1, so the last place, which the split placement treats apart, is filter 3 or
    // filter 1.
    static constexpr int at (int i) { return Four ? (i == 0 ? 2 : (i == 1 ? 1 : (i == 2 ? 0 : 3))) : i; }

    // Filters first .. end - 1 of the list on one history channel.
    static T run (spicecircuit<T>& c, T x, int first, int end, int ch) noexcept
    {
        // The filters run in series, each taking the result of the one before.
        for (int i = first; i < end; ++i)
            x = c.speakerFilters[(size_t) at (i)].processBiquad (x, ch);
        return x;
    }
};

template <typename T, int Place, int Curve, bool Four>
void processPowerStage (void* o)
{
    using list = speakerList<T, Four>;
    auto& c = circuitOf<T> (o);
    auto& m = c.modelA;
    // One filter serves both halves of the stage, kept apart by history channels 0 and 1. The
    // second half arrives on pin 3.
    auto& input = m.pathFilters[pathFilterInA_OutA];
    T a = static_cast<T> (input.process (static_cast<double> (in (c, 0).left), 0));
    T b = static_cast<T> (input.process (static_cast<double> (in (c, 3).left), 1));
    if constexpr (Place == placeSplit || Place == placePrimary)
    {
        // The split placement holds back the last filter for after the transformer: with four
        // filters the halves pass through 2, 1 and 0 here, and filter 3 follows later. The primary
        // placement runs the whole list on both halves.
        const int end = Place == placeSplit ? list::count - 1 : list::count;
        a = list::run (c, a, 0, end, 0);
        b = list::run (c, b, 0, end, 1);
    }
    if constexpr (Curve != curveAcOnly)
    {
        const T f = Curve == curveSagged ? static_cast<T> (in (c, 1).right) : T (1);
        // Both halves read the same table with the same blend factor, so equal inputs give equal
        // results and cancel in the difference below.
        a = lookup<T, Curve> (m.transferA, a, f);
        b = lookup<T, Curve> (m.transferA, b, f);
    }
    // From here on there is one signal, the difference of the halves. The speaker filters that
    // follow therefore need history channel 0 alone.
    T v = c.transformer.process (b - a);
    if constexpr (Place == placeSecondary)
        v = list::run (c, v, 0, list::count, 0);
    if constexpr (Place == placeSplit)
        v = list::run (c, v, list::count - 1, list::count, 0);
    T y = c.postLowPass.processFirstOrder (v, 0);
    // Taken ahead of the filters of the output placement, so the feedback on pin 1 does not
    // contain them. With the other placements it equals the signal on pin 0 before scaling.
    const T tap = y;
    if constexpr (Place == placeOutput)
        y = list::run (c, y, 0, list::count, 0);
    out (c, 0, static_cast<float> (y));
    out (c, 1, static_cast<float> (c.transformerGain * c.feedbackGain * tap));
}

//======================================================================================================================
// The table of built-in kernels by name.

using kernelFn = processFunction::function_type;

// Maps names to instantiated kernels. The names must match letter for letter what
// netlistKernelName composes, since a mismatch raises no error and ends in the pass-through.
template <typename T>
struct kernelTable
{
    std::map<juce::String, kernelFn> byName;

    template <int Topo, int Curve, bool Slew, bool Direct, bool Stereo>
    void addTube (const juce::String& name)
    {
        byName["processTubeStage" + name] = &processTubeStage<T, Topo, Curve, Slew, Direct, Stereo>;
    }

    template <int Topo>
    void addTopology()
    {
        const juce::String t = topologyName (Topo);
        constexpr bool single = Topo == topoSingle;
        // topoSingle is the one layout with separate mono and stereo variants. It has no AcOnly
        // entry because netlistKernelName sends that case to processLinear.
        if constexpr (single)
        {
            addTube<Topo, curveNominal, false, false, false> (t + "NominalMono");
            addTube<Topo, curveSagged, false, false, false> (t + "SaggedMono");
            addTube<Topo, curveNominal, true, false, false> (t + "NominalSlewMono");
            addTube<Topo, curveSagged, true, false, false> (t + "SaggedSlewMono");
            addTube<Topo, curveNominal, false, false, true> (t + "NominalStereo");
            addTube<Topo, curveSagged, false, false, true> (t + "SaggedStereo");
            addTube<Topo, curveNominal, true, false, true> (t + "NominalSlewStereo");
            addTube<Topo, curveSagged, true, false, true> (t + "SaggedSlewStereo");
        }
        else
        {
            addTube<Topo, curveAcOnly, false, false, false> (t + "AcOnly");
            addTube<Topo, curveNominal, false, false, false> (t + "Nominal");
            addTube<Topo, curveSagged, false, false, false> (t + "Sagged");
            addTube<Topo, curveNominal, true, false, false> (t + "NominalSlew");
            addTube<Topo, curveSagged, true, false, false> (t + "SaggedSlew");
            // The direct inputs exist for this layout alone, matching the test for topoPairSum
            // that appends "Direct" to the name.
            if constexpr (Topo == topoPairSum)
            {
                addTube<Topo, curveAcOnly, false, true, false> (t + "AcOnlyDirect");
                addTube<Topo, curveNominal, false, true, false> (t + "NominalDirect");
                addTube<Topo, curveSagged, false, true, false> (t + "SaggedDirect");
                addTube<Topo, curveNominal, true, true, false> (t + "NominalSlewDirect");
                addTube<Topo, curveSagged, true, true, false> (t + "SaggedSlewDirect");
            }
        }
    }

    template <int Place>
    void addPowerStage (const juce::String& place)
    {
        // Names are put together as placement, curve, filter count, for example
        // "processPowerStageSplitSaggedFour".
        const juce::String base = "processPowerStage" + place;
        byName[base + "AcOnlyFour"] = &processPowerStage<T, Place, curveAcOnly, true>;
        byName[base + "NominalFour"] = &processPowerStage<T, Place, curveNominal, true>;
        byName[base + "SaggedFour"] = &processPowerStage<T, Place, curveSagged, true>;
        byName[base + "AcOnlyTwo"] = &processPowerStage<T, Place, curveAcOnly, false>;
        byName[base + "NominalTwo"] = &processPowerStage<T, Place, curveNominal, false>;
        byName[base + "SaggedTwo"] = &processPowerStage<T, Place, curveSagged, false>;
    }

    kernelTable()
    {
        addPowerStage<placeSecondary> ("Secondary");
        addPowerStage<placeSplit> ("Split");
        addPowerStage<placePrimary> ("Primary");
        addPowerStage<placeOutput> ("Output");
        byName["processBypass"] = &processBypass<T>;
        byName["processBypassMono"] = &processBypassMono<T>;
        byName["processLinearMono"] = &processLinear<T, topoSingle, false>;
        byName["processLinearStereo"] = &processLinear<T, topoSingle, true>;
        byName["processLinearSplitMono"] = &processLinear<T, topoSplit, false>;
        byName["processLinearSplitStereo"] = &processLinear<T, topoSplit, true>;
        byName["processLinearMixMono"] = &processLinear<T, topoMix, false>;
        byName["processLinearMixStereo"] = &processLinear<T, topoMix, true>;
        byName["processLinearPairMono"] = &processLinear<T, topoPair, false>;
        byName["processLinearPairStereo"] = &processLinear<T, topoPair, true>;
        addTopology<topoSingle>();
        addTopology<topoSingleToC>();
        addTopology<topoSplit>();
        addTopology<topoSplitToD>();
        addTopology<topoSplitToCD>();
        addTopology<topoMix>();
        addTopology<topoMixToC>();
        addTopology<topoPair>();
        addTopology<topoPairSum>();
        addTopology<topoPairToCD>();
        byName["processSoftClipMono"] = &processSoftClip<T, false, false>;
        byName["processSoftClipSlewMono"] = &processSoftClip<T, true, false>;
        byName["processSoftClipStereo"] = &processSoftClip<T, false, true>;
        byName["processSoftClipSlewStereo"] = &processSoftClip<T, true, true>;
        byName["processOpAmp"] = &processOpAmp<T, false, false, true>;
        byName["processOpAmpSlew"] = &processOpAmp<T, false, true, true>;
        byName["processOpAmpMix"] = &processOpAmp<T, true, false, true>;
        byName["processOpAmpMixSlew"] = &processOpAmp<T, true, true, true>;
        // The one op-amp variant without the clamp. An op-amp with a single input uses
        // processLinearMono in the same situation.
        byName["processOpAmpMixAcOnly"] = &processOpAmp<T, true, false, false>;
        byName["processDiodeSwitch"] = &processDiodeSwitch<T>;
        byName["processAllPassSweepSineMono"] = &processAllPassSweep<T, true, false>;
        byName["processAllPassSweepSineStereo"] = &processAllPassSweep<T, true, true>;
        byName["processAllPassSweepTriangleMono"] = &processAllPassSweep<T, false, false>;
        byName["processAllPassSweepTriangleStereo"] = &processAllPassSweep<T, false, true>;
    }

    static kernelTable& get()
    {
        // Built on the first call, once for each T. That call fills the map and so allocates;
        // later calls just return the table.
        static kernelTable table;
        return table;
    }
};

std::map<juce::String, kernelFn>& registered (bool doublePrecision)
{
    // Index 0 holds the float kernels and index 1 the double ones. As a local static the maps are
    // created on first use, so registering from another file's static initialiser works too.
    static std::map<juce::String, kernelFn> tables[2];
    return tables[doublePrecision ? 1 : 0];
}
} // namespace

void registerNetlistKernel (const juce::String& name, bool doublePrecision, processFunction::function_type kernel)
{
    // Registering the same name again for the same precision replaces the earlier kernel.
    registered (doublePrecision)[name] = kernel;
}

template <typename T>
juce::String netlistKernelName (spicecircuit<T>& c, bool mono)
{
    const auto& d = c.modelA.definition;
    const juce::String bypass = mono ? "processBypassMono" : "processBypass";
    // Both flags are needed; with either one off, the nominal curves are used.
    const bool sag = c.sagCurvesReady && c.bIsSaggy;
    // One enabled chain is enough to pick the slew variant, which in layouts with two nodes runs
    // both chains.
    const bool slew = c.modelA.slewA.enabled || c.modelA.slewB.enabled;
    const bool direct = d.hasDirectInA || d.hasDirectInB;
    const int topo = topologyOf (d);
    const juce::String request = mono ? "Mono" : "Stereo";
    switch (static_cast<circuitKind> (d.kind))
    {
        case circuitKind::linear:
        case circuitKind::linearTubeBias:
            switch (topo)
            {
                case topoSingle: return "processLinear" + request;
                case topoSplit: return "processLinearSplit" + request;
                case topoMix: return "processLinearMix" + request;
                case topoPair: return "processLinearPair" + request;
                default: return bypass;
            }
        case circuitKind::tubeStage:
        case circuitKind::diode:
        case circuitKind::transistorStage:
        {
            if (topo == topoNone)
                return bypass;
            // Without curves a single-path stage is just its filter, so the linear kernel does the
            // work.
            if (topo == topoSingle && c.bAConly)
                return "processLinear" + request;
            const juce::String curve = c.bAConly ? "AcOnly" : (sag ? "Sagged" : "Nominal");
            // The AcOnly kernels have no slew step, so the suffix is dropped for them. A sagged
            // topoPairSum circuit with slew limiting and direct inputs becomes
            // "processTubeStagePairSumSaggedSlewDirect".
            const juce::String slewPart = ! c.bAConly && slew ? "Slew" : "";
            juce::String name = "processTubeStage" + juce::String (topologyName (topo)) + curve + slewPart;
            if (topo == topoSingle)
                name += request;
            if (topo == topoPairSum && direct)
                name += "Direct";
            return name;
        }
        case circuitKind::softClip: return "processSoftClip" + juce::String (slew ? "Slew" : "") + request;
        case circuitKind::opAmp:
            // This comes before the slew test, so AcOnly op-amps run without slew limiting. The
            // mono request is ignored for op-amps, whose kernels write the left result to both
            // sides.
            if (c.bAConly)
                return d.hasInB ? "processOpAmpMixAcOnly" : "processLinearMono";
            return juce::String (d.hasInB ? "processOpAmpMix" : "processOpAmp") + (slew ? "Slew" : "");
        case circuitKind::powerStage:
        {
            const int algorithm = static_cast<int> (c.getParameterValue ("iImpedanceAlgorithm"));
            static const char* const placements[] = { "Secondary", "Split", "Primary", "Output" };
            // Has to come before the array access below, which has entries for 0 to 3.
            if (algorithm < 0 || algorithm > 3)
                return bypass;
            return "processPowerStage" + juce::String (placements[algorithm])
                   + (c.bAConly ? "AcOnly" : (sag ? "Sagged" : "Nominal")) + (c.fourSpeakerFilters ? "Four" : "Two");
        }
        case circuitKind::diodeSwitch: return "processDiodeSwitch";
        case circuitKind::allPassSweep:
            // Checked here because the sweep kernel itself does not test the pointer.
            if (c.allPassSweepState == nullptr)
                return bypass;
            // The oscillator type is cut to an integer: 1 selects the sine and any other value the
            // triangle.
            return juce::String ("processAllPassSweep")
                   + (static_cast<int> (c.getParameterValue ("iOscillatorType")) == 1 ? "Sine" : "Triangle") + request;
        default: return bypass;
    }
}

template <typename T>
processFunction::function_type chooseNetlistKernel (spicecircuit<T>& c, bool mono)
{
    const juce::String name = netlistKernelName (c, mono);
    // The precision follows from T, which keeps a kernel for double circuits from being handed a
    // float circuit.
    auto& extra = registered (std::is_same_v<T, double>);
    if (auto it = extra.find (name); it != extra.end())
        return it->second;
    auto& builtIn = kernelTable<T>::get().byName;
    // find is used because operator[] would insert a null kernel under an unknown name. The final
    // return can use operator[], as the constructor has entered both bypass names.
    if (auto it = builtIn.find (name); it != builtIn.end())
        return it->second;
    // A kernel of a later circuit family that is not registered yet: the signal passes unchanged.
    return builtIn[mono ? "processBypassMono" : "processBypass"];
}

// The header only declares these templates, so code elsewhere links against the instantiations
// here. A circuit of another sample type would need its own lines.
template juce::String netlistKernelName<float> (spicecircuit<float>&, bool);
template juce::String netlistKernelName<double> (spicecircuit<double>&, bool);
template processFunction::function_type chooseNetlistKernel<float> (spicecircuit<float>&, bool);
template processFunction::function_type chooseNetlistKernel<double> (spicecircuit<double>&, bool);
} // namespace tubeforge
