// Bypass, linear and tube-stage kernels. The tube-stage family is one routine over topology and option; each
// instantiation is its own kernel function with its steps fixed at compile time.

#include "circuits/spice/kernels/antiderivativesteps.h"
#include "circuits/spice/kernels/kernelsteps.h"
#include "circuits/spice/kernels/kerneltable.h"
#include "framework/runkernels.h"
#include "framework/vectorclones.h"

namespace tubeforge
{
namespace
{
using namespace kernelsteps;

//======================================================================================================================
// Bypass: input pin 0 to output pin 0.

template <typename T>
void bypassStereoOf (void* o)
{
    auto& c = stateOf<T> (o);
    c.outputPins[0].value = input (c, 0);
}

template <typename T>
void bypassMonoOf (void* o)
{
    auto& c = stateOf<T> (o);
    writeBoth (c, 0, input (c, 0).left);
}

//======================================================================================================================
// Linear kernels (kinds 1 and 7): path filters only, sums in double, one rounding at the pin.

// What a linear kernel writes: within the float range, and for a stage with tube bias (a cathode follower) within
// the swing of its transfer sweep. (The paths hand on finite samples only: a result that is not finite reads as 0.)
template <typename T>
inline float linearOutput (const kernelmodel<T>& m, double v) noexcept
{
    constexpr double largest = static_cast<double> (std::numeric_limits<float>::max());
    const double low = std::max (static_cast<double> (m.swingLow), -largest);
    const double high = std::min (static_cast<double> (m.swingHigh), largest);
    return static_cast<float> (v < low ? low : (v > high ? high : v));
}

enum class linearTopology
{
    a2a,
    a2ab,
    ab2a,
    ab2ab
};

template <typename T, linearTopology P, bool Stereo>
TUBEFORGE_VECTOR_CLONES void linearKernel (void* o)
{
    auto& c = stateOf<T> (o);
    const auto& m = *c.kernelModelA;
    auto& f = c.kernelModelA->pathFilters;
    const pinValue& a = input (c, 0);
    if constexpr (P == linearTopology::a2a)
    {
        if constexpr (Stereo)
        {
            c.outputPins[0].value.left = linearOutput (m, pathStep (f[pathFilterInA_OutA], a.left, 0));
            c.outputPins[0].value.right = linearOutput (m, pathStep (f[pathFilterInA_OutA], a.right, 1));
        }
        else
            writeBoth (c, 0, linearOutput (m, pathStep (f[pathFilterInA_OutA], a.left, 0)));
    }
    else if constexpr (P == linearTopology::a2ab)
    {
        if constexpr (Stereo)
        {
            c.outputPins[0].value.left = linearOutput (m, pathStep (f[pathFilterInA_OutA], a.left, 0));
            c.outputPins[0].value.right = linearOutput (m, pathStep (f[pathFilterInA_OutA], a.right, 1));
            c.outputPins[1].value.left = linearOutput (m, pathStep (f[pathFilterInA_OutB], a.left, 0));
            c.outputPins[1].value.right = linearOutput (m, pathStep (f[pathFilterInA_OutB], a.right, 1));
        }
        else
        {
            const double x = a.left;
            writeBoth (c, 0, linearOutput (m, pathStep (f[pathFilterInA_OutA], x, 0)));
            writeBoth (c, 1, linearOutput (m, pathStep (f[pathFilterInA_OutB], x, 0)));
        }
    }
    else
    {
        const pinValue& b = input (c, 1);
        if constexpr (Stereo)
        {
            const double l1 = pathStep (f[pathFilterInA_OutA], a.left, 0);
            const double l2 = pathStep (f[pathFilterInB_OutA], b.left, 0);
            const double r1 = pathStep (f[pathFilterInA_OutA], a.right, 1);
            const double r2 = pathStep (f[pathFilterInB_OutA], b.right, 1);
            c.outputPins[0].value.left = linearOutput (m, l1 + l2);
            c.outputPins[0].value.right = linearOutput (m, r1 + r2);
            if constexpr (P == linearTopology::ab2ab)
            {
                const double lb1 = pathStep (f[pathFilterInA_OutB], a.left, 0);
                const double lb2 = pathStep (f[pathFilterInB_OutB], b.left, 0);
                const double rb1 = pathStep (f[pathFilterInA_OutB], a.right, 1);
                const double rb2 = pathStep (f[pathFilterInB_OutB], b.right, 1);
                c.outputPins[1].value.left = linearOutput (m, lb1 + lb2);
                c.outputPins[1].value.right = linearOutput (m, rb1 + rb2);
            }
        }
        else
        {
            const double p1 = pathStep (f[pathFilterInA_OutA], a.left, 0);
            const double p2 = pathStep (f[pathFilterInB_OutA], b.left, 0);
            if constexpr (P == linearTopology::ab2ab)
            {
                const double p3 = pathStep (f[pathFilterInA_OutB], a.left, 0);
                const double p4 = pathStep (f[pathFilterInB_OutB], b.left, 0);
                writeBoth (c, 0, linearOutput (m, p1 + p2));
                writeBoth (c, 1, linearOutput (m, p3 + p4));
            }
            else
                writeBoth (c, 0, linearOutput (m, p1 + p2));
        }
    }
}

//======================================================================================================================
// Tube-stage kernels (kinds 2, 4 and 12).

enum class tubeTopology
{
    a2a,
    ab2a,
    ab2c,
    a2c,
    a2ab,
    ab2ab,
    ab2cd,
    a2cd,
    a2ad,
    ab2e,
    ab2eDirect
};

enum tubeOption
{
    optPlain,
    optSag,
    optSlew,
    optSagSlew,
    optAcOnly,
    // The curve read inside the loop the stage's bypassed source closes (the class option "bypassloop"): see
    // loopStep.
    optLoop,
    // The curve read inside a loop that feeds the plate back to the grid through a coupling capacitor (the class
    // option "coupledloop"): see coupledLoopStep.
    optCoupledLoop
};

// A transistor stage whose bypassed source (or emitter) feeds its base back through a resistor: the bypass capacitor
// integrates the current and the resistor returns it, a loop of gain g at DC around the stage that the capacitor's
// corner w takes away above it. The path gives the loop closed (its pole at w (1 + g) over the zero at w): y_lin.
// While the stage clips, the loop carries the clipped output, not y_lin, and stops feeding the output back; the
// drive the curve reads is y_lin + g LP (y_lin - y), LP a one-pole low-pass at w (backward step, pole p = loopPole)
// and y the curve of that drive. Where the curve is straight, y = y_lin and the drive is the path's own; clipped, the
// stage loses the lead the loop gave it (37 degrees at 1 kHz in tarn_stage1, which the circuit no longer has either).
// The drive solves e = held - k f (e), k = g (1 - p), by four fixed-point steps from the last state's drive (k is
// small: 0.12 in tarn_stage1, so each step takes the error down by k times the curve's slope).
template <typename T>
[[gnu::always_inline]] inline T loopStep (kernelmodel<T>& m, T linear, int ch) noexcept
{
    const T g = m.loopGain, p = m.loopPole;
    const T k = g * (T (1) - p);
    const T held = linear + g * (p * m.loopState[ch] + (T (1) - p) * linear);
    T e = linear + g * m.loopState[ch];
    for (int i = 0; i < 4; ++i)
        e = held - k * tableNominal (m.transferA, e);
    const T y = tableNominal (m.transferA, e);
    const T next = p * m.loopState[ch] + (T (1) - p) * (linear - y);
    // A state that is not finite would hold the loop for good: it starts again from 0.
    m.loopState[ch] = std::abs (next) < T (1e12) ? next : T (0);
    return y;
}

// A stage whose plate feeds its grid back through a coupling capacitor: the curve is swept with the loop closed (read
// on the grid less the plate's share, see buildGainStageTransfer) and the path gives the loop closed, but the capacitor
// feeds the plate back only above its corner w. While the stage clips, the mean its plate moves by is not fed back,
// where the curve read on the drive alone feeds back the whole plate. With the loop's gain L at the bias, the drive
// the closed curve reads is y_lin - c LP (y_lin - y), c = L / (1 + L) (held in loopGain as -c) and LP a one-pole
// low-pass at w: the part of the plate's departure from its straight line below the corner is taken back out of the
// loop. Where the curve is straight, y = y_lin and the drive is the path's own. The drive reads the low-pass as the
// sample before left it (a sample's lag at a corner of some 20 Hz), so that the curve is read once a sample, through
// its antiderivative where the stage reads it so; below the corner the stage then answers as the open loop does.
template <typename T, bool Antiderivative>
[[gnu::always_inline]] inline T coupledLoopStep (kernelmodel<T>& m, T linear, int ch) noexcept
{
    const T p = m.loopPole;
    const T x = linear + m.loopGain * m.loopState[ch];
    const T y = transferLookup<Antiderivative, false> (m.transferA, x, T (1), m.antiderivativeA[ch]);
    const T next = p * m.loopState[ch] + (T (1) - p) * (linear - y);
    // A state that is not finite would hold the loop for good: it starts again from 0.
    m.loopState[ch] = std::abs (next) < T (1e12) ? next : T (0);
    return y;
}

// A stage whose plate drives the network its class carries (the class option "plateload", see plateLoadNetwork):
// the curve gives the plate unloaded at the drive x, the impedance tables the plate's output impedance r there, and
// the network takes g0 v + h from the plate at the voltage v, so v = (open - r h) / (1 + r g0). The network then
// moves on from v. While the tube conducts hard its plate drives the network stiffly; cut off, through its plate
// resistor: the network's capacitors charge more slowly than they discharge, as in the circuit.
// A tiny step of tabledTwoStepMean: each half of the triangle at the point it weighs to its centre (exact for a
// straight part), into the lanes of the first antiderivatives. Rare, out of the kernels' way.
[[gnu::noinline]] static TUBEFORGE_VECTOR_CLONES void tinyStepHalves (const plateMeanTable& table, double a, double dx,
                                                                      double* ahead, double* behind) noexcept
{
    for (int p = 0; p < plateMeanTable::partCount; ++p)
    {
        ahead[p] = 0.5 * table.valueAt (p, a + dx / 3.0);
        behind[p] = 0.5 * table.valueAt (p, a + 2.0 * dx / 3.0);
    }
}

// The two-step mean of loadedPlateStep through the plate's tables (plateMeanTable): this step's half of the triangle
// and the half the next sample's takes, each of the two parts through its antiderivatives at the step's ends (every
// part in vector lanes), the network's sources h held over the step as the points through it hold them.
template <typename T, bool Sag>
[[gnu::always_inline]] inline double tabledTwoStepMean (kernelmodel<T>& m, T from, T x, T w, double h, int ch) noexcept
{
    using quad = plateMeanTable::quad;
    constexpr int L = plateMeanTable::secondLane;
    auto& load = m.plateLoad;
    const auto& table = m.plateMeans;
    auto& memory = m.plateMeans.memories[ch];
    const double a = static_cast<double> (from), b = static_cast<double> (x);
    quad first, second;
    table.antiderivativesAt (b, first, second);
    // The memory holds the last drive the tables read; a step from anywhere else (the first, one read through points
    // before, a drive that was not finite) takes its start afresh.
    if (! (memory.x == a)) [[unlikely]]
        table.antiderivativesAt (a, memory.at);
    const quad firstFrom = plateMeanTable::quadAt (memory.at), secondFrom = plateMeanTable::quadAt (memory.at + L);
    const double dx = b - a;
    alignas (32) double ahead[L], behind[L];
    if (std::abs (dx) > table.tinyStep) [[likely]]
    {
        const double reciprocal = 1.0 / dx;
        const quad mean = (first - firstFrom) * reciprocal;
        const quad thisHalf = ((second - secondFrom) * reciprocal - firstFrom) * reciprocal;
        const quad nextHalf = mean - thisHalf;
        __builtin_memcpy (ahead, &thisHalf, sizeof thisHalf);
        __builtin_memcpy (behind, &nextHalf, sizeof nextHalf);
    }
    else
        tinyStepHalves (table, a, dx, ahead, behind);
    __builtin_memcpy (memory.at, &first, sizeof first);
    __builtin_memcpy (memory.at + L, &second, sizeof second);
    memory.x = b;
    auto plate = [&] (const double* half) {
        double open = half[plateMeanTable::openNominal];
        if constexpr (Sag)
        {
            const double wd = static_cast<double> (w);
            open = wd * open + (1.0 - wd) * half[plateMeanTable::openSagged];
        }
        return open - h * half[plateMeanTable::impedanceShare];
    };
    const double v = plate (ahead) + load.carried[ch];
    load.carried[ch] = plate (behind);
    return v;
}

// One step of a network of N capacitors, N known when compiled (the loop of loadedPlateStep unrolled): each source
// moves on from the plate v; false, with the sources at rest, when a value is not finite.
template <int N>
[[gnu::always_inline]] inline bool stepNetworkOf (const plateLoadNetwork& load, double* J, double v) noexcept
{
    double next[N];
    bool finite = std::abs (v) < 1e9;
    for (int i = 0; i < N; ++i)
    {
        double j = load.d[i] * v;
        for (int k = 0; k < N; ++k)
            j += load.F[i][k] * J[k];
        next[i] = j;
        finite = finite && std::abs (j) < 1e9;
    }
    for (int i = 0; i < N; ++i)
        J[i] = finite ? next[i] : 0.0;
    return finite;
}

template <typename T, bool Antiderivative, bool Sag>
[[gnu::always_inline]] inline T loadedPlateStep (kernelmodel<T>& m, T x, T w, int ch) noexcept
{
    auto& load = m.plateLoad;
    double* J = load.state[ch];
    const int n = load.count;
    double h = 0.0;
    for (int i = 0; i < n; ++i)
        h += load.c[i] * J[i];
    auto plateAt = [&] (T drive) {
        const T open = transferLookup<false, Sag> (m.transferA, drive, w, m.antiderivativeA[ch]);
        const double impedance = static_cast<double> (tableNominal (m.plateImpedance, drive));
        const double r = impedance > 1.0 ? impedance : 1.0;
        return (static_cast<double> (open) - r * h) / (1.0 + r * load.g0);
    };
    double v;
    if constexpr (Antiderivative)
    {
        // The plate's mean over the step from the previous drive, the network's sources held: eight points through
        // the step. The impedance steps from the conducting tube's to the plate resistor's at cut-off, and a plate
        // read only at each sample's drive folds that step's harmonics back into the band.
        const T from = static_cast<T> (load.previousDrive[ch]);
        load.previousDrive[ch] = x;
        v = 0.0;
        if (load.twoStepMean && ! load.readAtPoints && m.plateMeans.holds (m.transferA, m.plateImpedance, load.g0))
        {
            v = tabledTwoStepMean<T, Sag> (m, from, x, w, h, ch);
            // The common stacks' three capacitors in an unrolled step.
            if (n == 3)
            {
                if (! stepNetworkOf<3> (load, J, v))
                {
                    load.carried[ch] = 0.0;
                    return T (0);
                }
                return static_cast<T> (v);
            }
        }
        else if (load.twoStepMean)
        {
            // Over the last two steps, each point weighed by its distance from the far end of its step (a triangle
            // about the previous drive, half a sample later than the one-step mean): the mean of one step still leaves
            // the curve's knee and the impedance's step at cut-off folding the harmonics of a loud treble note into
            // the band, and the triangle takes them down by as much again. Eight points through this step give its
            // half of this sample's triangle and the half the next sample's takes, carried on (read then against the
            // network's sources of this step).
            double ahead = 0.0, behind = 0.0;
            for (int k = 0; k < 8; ++k)
            {
                const double u = (2 * k + 1) / 16.0;
                const double plate = plateAt (from + (x - from) * static_cast<T> (u));
                ahead += (1.0 - u) * 0.125 * plate;
                behind += u * 0.125 * plate;
            }
            v = ahead + load.carried[ch];
            load.carried[ch] = behind;
        }
        else
            for (int k = 0; k < 8; ++k)
                v += 0.125 * plateAt (from + (x - from) * static_cast<T> ((2 * k + 1) / 16.0));
    }
    else
        v = plateAt (x);
    double next[plateLoadNetwork::maxCapacitors];
    bool finiteState = std::abs (v) < 1e9;
    for (int i = 0; i < n; ++i)
    {
        double j = load.d[i] * v;
        for (int k = 0; k < n; ++k)
            j += load.F[i][k] * J[k];
        next[i] = j;
        finiteState = finiteState && std::abs (j) < 1e9;
    }
    // A state that is not finite would hold the network for good: it starts again from rest.
    for (int i = 0; i < n; ++i)
        J[i] = finiteState ? next[i] : 0.0;
    if (! finiteState)
        load.carried[ch] = 0.0;
    return static_cast<T> (finiteState ? v : 0.0);
}

template <tubeTopology P>
struct topologyTraits
{
    static constexpr bool inB = P == tubeTopology::ab2a || P == tubeTopology::ab2c || P == tubeTopology::ab2ab
                                || P == tubeTopology::ab2cd || P == tubeTopology::ab2e || P == tubeTopology::ab2eDirect;
    // Two signal inputs summed in double before one rounding, input B offset-rounded.
    static constexpr bool pairSum = inB && P != tubeTopology::ab2a && P != tubeTopology::ab2c;
    static constexpr bool nodeB = P == tubeTopology::a2ab || P == tubeTopology::ab2ab || P == tubeTopology::ab2cd
                                  || P == tubeTopology::a2cd || P == tubeTopology::a2ad || P == tubeTopology::ab2e
                                  || P == tubeTopology::ab2eDirect;
    static constexpr bool toC = P == tubeTopology::ab2c || P == tubeTopology::a2c || P == tubeTopology::ab2cd
                                || P == tubeTopology::a2cd;
    static constexpr bool toD = P == tubeTopology::ab2cd || P == tubeTopology::a2cd || P == tubeTopology::a2ad;
    static constexpr bool toE = P == tubeTopology::ab2e || P == tubeTopology::ab2eDirect;
    static constexpr bool direct = P == tubeTopology::ab2eDirect;
    static constexpr int supplyPin = inB ? 2 : 1;
};

template <typename T, tubeTopology P, int Opt, bool Antiderivative = false, bool Load = false>
[[gnu::always_inline]] inline void tubeChannel (kernelState<T>& c, int ch, T w, float& first, float& second) noexcept
{
    using traits = topologyTraits<P>;
    constexpr bool sag = Opt == optSag || Opt == optSagSlew;
    constexpr bool slew = Opt == optSlew || Opt == optSagSlew;
    constexpr bool loop = Opt == optLoop;
    constexpr bool coupledLoop = Opt == optCoupledLoop;
    auto& m = *c.kernelModelA;
    auto& f = m.pathFilters;
    const pinValue& pa = input (c, 0);
    const double a = ch == 0 ? pa.left : pa.right;

    T xA {}, xB {};
    double b = 0.0;  // input B as the paths from it read it
    if constexpr (traits::pairSum)
    {
        b = offsetRound<T> (input (c, 1).left);
        if constexpr (std::is_same_v<T, float>)
        {
            // A float circuit's paths give float outputs: summed in float, with no conversion on the way from
            // input B (a feedback loop's return) to the curve.
            const float pA1 = f[pathFilterInA_OutA].template processFloatInline<inlinePathOrders> (static_cast<float> (a), 0);
            const float pA2 = f[pathFilterInB_OutA].template processFloatInline<inlinePathOrders> (static_cast<float> (b), 0);
            const float pB1 = f[pathFilterInA_OutB].template processFloatInline<inlinePathOrders> (static_cast<float> (a), 0);
            const float pB2 = f[pathFilterInB_OutB].template processFloatInline<inlinePathOrders> (static_cast<float> (b), 0);
            xA = pA1 + pA2;
            xB = pB1 + pB2;
        }
        else
        {
            const double pA1 = pathStepInline (f[pathFilterInA_OutA], a, 0);
            const double pA2 = pathStepInline (f[pathFilterInB_OutA], b, 0);
            const double pB1 = pathStepInline (f[pathFilterInA_OutB], a, 0);
            const double pB2 = pathStepInline (f[pathFilterInB_OutB], b, 0);
            xA = static_cast<T> (pA1 + pA2);
            xB = static_cast<T> (pB1 + pB2);
        }
        if constexpr (traits::direct)
        {
            xA = xA + static_cast<T> (input (c, 3).left);
            xB = xB + static_cast<T> (input (c, 4).left);
        }
    }
    else if constexpr (traits::inB)
    {
        const T p1 = static_cast<T> (pathStepInline (f[pathFilterInA_OutA], a, 0));
        b = input (c, 1).left;
        const T p2 = static_cast<T> (pathStepInline (f[pathFilterInB_OutA], b, 0));
        xA = p1 + p2;
    }
    else
    {
        xA = static_cast<T> (pathStepInline (f[pathFilterInA_OutA], a, ch));
        if constexpr (traits::nodeB)
            xB = static_cast<T> (pathStepInline (f[pathFilterInA_OutB], a, 0));
    }

    T yA = xA, yB = xB;
    if constexpr (Opt != optAcOnly)
    {
        if constexpr (slew)
        {
            xA = slewChain (m.slewA, xA, ch);
            if constexpr (traits::nodeB)
                xB = slewChain (m.slewB, xB, 0);
        }
        if constexpr (loop)
            yA = loopStep (m, xA, ch);
        else if constexpr (coupledLoop)
            yA = coupledLoopStep<T, Antiderivative> (m, xA, ch);
        else if constexpr (Load)
            yA = loadedPlateStep<T, Antiderivative, sag> (m, xA, w, ch);
        else
            yA = transferLookup<Antiderivative, sag> (m.transferA, xA, w, m.antiderivativeA[ch]);
        if constexpr (traits::nodeB)
            yB = transferLookup<Antiderivative, sag> (m.transferB, xB, w, m.antiderivativeB);
    }

    double o0 = static_cast<double> (yA), o1 = static_cast<double> (yB);
    if constexpr (traits::toC && traits::inB)
        o0 = pathStepInline (f[pathFilterOutA_OutC], o0, 0) + pathStepInline (f[pathFilterInB_OutC], b, 0);
    else if constexpr (traits::toC)
        o0 = pathStepInline (f[pathFilterOutA_OutC], o0, 0);
    if constexpr (traits::toD)
        o1 = pathStepInline (f[pathFilterOutB_OutD], o1, 0);
    if constexpr (traits::toE)
        o0 = pathStepInline (f[pathFilterOutA_OutE], o0, 0) + pathStepInline (f[pathFilterOutB_OutE], o1, 0);
    first = static_cast<float> (o0);
    second = static_cast<float> (o1);
}

template <typename T, tubeTopology P, int Opt, bool Stereo, bool Antiderivative = false, bool Load = false>
TUBEFORGE_VECTOR_CLONES void tubeKernel (void* o)
{
    using traits = topologyTraits<P>;
    auto& c = stateOf<T> (o);
    T w = T (1);
    if constexpr (Opt == optSag || Opt == optSagSlew)
        w = static_cast<T> (input (c, traits::supplyPin).right);
    float first = 0.0f, second = 0.0f;
    tubeChannel<T, P, Opt, Antiderivative, Load> (c, 0, w, first, second);
    if constexpr (Stereo)
    {
        float right = 0.0f, unused = 0.0f;
        tubeChannel<T, P, Opt, Antiderivative, Load> (c, 1, w, right, unused);
        c.outputPins[0].value.left = first;
        c.outputPins[0].value.right = right;
    }
    else
    {
        writeBoth (c, 0, first);
        if constexpr (traits::nodeB && ! traits::toE)
            writeBoth (c, 1, second);
    }
}

// A run of sub-samples of a one-input stage that writes output 0 alone (a2a, a2c) in mono, for an oversampled group
// ordered in runs (see runkernels.h): the input path over the whole run first, then the curve's segments and its
// antiderivatives there, which do not wait on each other, then the memory's walk (across the run in vector lanes
// where it can, see nominalMeansOfRun) and the output path (a float stage's paths over the whole run in one routine
// each, see processFloatRunInline). A stage inside a coupled loop reads its curve sample by sample between the two
// paths (each drive waits on the loop's last state). The numbers of tubeKernel over the run, to the bit.
template <typename T, tubeTopology P, int Opt, bool Antiderivative>
[[gnu::always_inline]] inline void tubeRunPiece (kernelState<T>& c, const pinValue* in, pinValue* out, int count) noexcept
{
    static_assert (P == tubeTopology::a2a || P == tubeTopology::a2c);
    constexpr bool sag = Opt == optSag;
    constexpr int most = 8;
    auto& m = *c.kernelModelA;
    auto& f = m.pathFilters;
    T w = T (1);
    if constexpr (sag)
        w = static_cast<T> (input (c, topologyTraits<P>::supplyPin).right);
    T x[most], y[most];
    pathRunInline (f[pathFilterInA_OutA], in, x, count);
    if constexpr (Opt == optCoupledLoop)
    {
        // Each drive waits on the loop's state the sample before it left.
        for (int k = 0; k < count; ++k)
            y[k] = coupledLoopStep<T, Antiderivative> (m, x[k], 0);
    }
    else if constexpr (Antiderivative && ! sag)
    {
        int segment[most];
        double F[most];
        findSegmentsOfRun (m.transferA, x, count, segment);
        for (int k = 0; k < count; ++k)
            F[k] = m.transferA.integralAt (segment[k], static_cast<double> (x[k]));
        if (count != most || ! nominalMeansOfRun<most> (m.transferA, x, F, m.antiderivativeA[0], y))
            for (int k = 0; k < count; ++k)
                y[k] = nominalMeanFrom (m.transferA, x[k], segment[k], F[k], m.antiderivativeA[0]);
    }
    else
    {
        for (int k = 0; k < count; ++k)
            y[k] = transferLookup<Antiderivative, sag> (m.transferA, x[k], w, m.antiderivativeA[0]);
    }
    if constexpr (P == tubeTopology::a2c && std::is_same_v<T, float>)
    {
        float v[most];
        f[pathFilterOutA_OutC].template processFloatRunInline<inlinePathOrders> (y, v, count, 0);
        for (int k = 0; k < count; ++k)
            out[k].left = out[k].right = v[k];
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            double o0 = static_cast<double> (y[k]);
            if constexpr (P == tubeTopology::a2c)
                o0 = pathStepInline (f[pathFilterOutA_OutC], o0, 0);
            const float v = static_cast<float> (o0);
            out[k].left = out[k].right = v;
        }
    }
}

// Pieces of eight sub-samples.
template <typename T, tubeTopology P, int Opt, bool Antiderivative>
TUBEFORGE_VECTOR_CLONES void tubeRun (void* o, const pinValue* in, pinValue* out, int count)
{
    auto& c = stateOf<T> (o);
    for (int k = 0; k < count; k += 8)
        tubeRunPiece<T, P, Opt, Antiderivative> (c, in + k, out + k, std::min (8, count - k));
    if (count > 0)
        c.outputPins[0].value = out[count - 1];
}

template <typename T, tubeTopology P>
void registerRunKernels()
{
    registerRunKernel (&tubeKernel<T, P, optPlain, false>, &tubeRun<T, P, optPlain, false>, true);
    registerRunKernel (&tubeKernel<T, P, optSag, false>, &tubeRun<T, P, optSag, false>, false);
    registerRunKernel (&tubeKernel<T, P, optPlain, false, true>, &tubeRun<T, P, optPlain, true>, true);
    registerRunKernel (&tubeKernel<T, P, optSag, false, true>, &tubeRun<T, P, optSag, true>, false);
}

const char* const optionNames[] = { "Plain", "Sag", "Slew", "SagSlew", "AcOnly", "Loop" };

template <typename T, tubeTopology P>
void appendTopology (kerneltable::list& table, const char* name)
{
    const std::string base = std::string ("tubeKernel_") + name + "_";
    table.push_back ({ base + optionNames[optPlain], &tubeKernel<T, P, optPlain, false> });
    table.push_back ({ base + optionNames[optSag], &tubeKernel<T, P, optSag, false> });
    table.push_back ({ base + optionNames[optSlew], &tubeKernel<T, P, optSlew, false> });
    table.push_back ({ base + optionNames[optSagSlew], &tubeKernel<T, P, optSagSlew, false> });
    table.push_back ({ base + optionNames[optAcOnly], &tubeKernel<T, P, optAcOnly, false> });
}

// The same kernels reading their transfer tables through the antiderivatives ("..._Adaa"); AcOnly reads none.
template <typename T, tubeTopology P, bool Stereo>
void appendAntiderivativeKernels (kerneltable::list& table, const std::string& base)
{
    table.push_back ({ base + optionNames[optPlain] + "_Adaa", &tubeKernel<T, P, optPlain, Stereo, true> });
    table.push_back ({ base + optionNames[optSag] + "_Adaa", &tubeKernel<T, P, optSag, Stereo, true> });
    table.push_back ({ base + optionNames[optSlew] + "_Adaa", &tubeKernel<T, P, optSlew, Stereo, true> });
    table.push_back ({ base + optionNames[optSagSlew] + "_Adaa", &tubeKernel<T, P, optSagSlew, Stereo, true> });
}

// The one-input stages whose plate drives the network their class carries ("..._Load"), plain and sagged, each
// with and without the antiderivatives.
template <typename T, bool Stereo>
void appendLoadedPlateKernels (kerneltable::list& table, const std::string& base)
{
    table.push_back ({ base + optionNames[optPlain] + "_Load", &tubeKernel<T, tubeTopology::a2a, optPlain, Stereo, false, true> });
    table.push_back ({ base + optionNames[optSag] + "_Load", &tubeKernel<T, tubeTopology::a2a, optSag, Stereo, false, true> });
    table.push_back ({ base + optionNames[optPlain] + "_Adaa_Load", &tubeKernel<T, tubeTopology::a2a, optPlain, Stereo, true, true> });
    table.push_back ({ base + optionNames[optSag] + "_Adaa_Load", &tubeKernel<T, tubeTopology::a2a, optSag, Stereo, true, true> });
}

template <typename T>
void appendAntiderivativeTopologies (kerneltable::list& table)
{
    appendLoadedPlateKernels<T, false> (table, "tubeKernel_a2a_Mono_");
    appendLoadedPlateKernels<T, true> (table, "tubeKernel_a2a_Stereo_");
    appendAntiderivativeKernels<T, tubeTopology::a2a, false> (table, "tubeKernel_a2a_Mono_");
    appendAntiderivativeKernels<T, tubeTopology::a2a, true> (table, "tubeKernel_a2a_Stereo_");
    appendAntiderivativeKernels<T, tubeTopology::ab2a, false> (table, "tubeKernel_ab2a_");
    appendAntiderivativeKernels<T, tubeTopology::ab2c, false> (table, "tubeKernel_ab2c_");
    appendAntiderivativeKernels<T, tubeTopology::a2c, false> (table, "tubeKernel_a2c_");
    appendAntiderivativeKernels<T, tubeTopology::a2ab, false> (table, "tubeKernel_a2ab_");
    appendAntiderivativeKernels<T, tubeTopology::ab2ab, false> (table, "tubeKernel_ab2ab_");
    appendAntiderivativeKernels<T, tubeTopology::ab2cd, false> (table, "tubeKernel_ab2cd_");
    appendAntiderivativeKernels<T, tubeTopology::a2cd, false> (table, "tubeKernel_a2cd_");
    appendAntiderivativeKernels<T, tubeTopology::a2ad, false> (table, "tubeKernel_a2ad_");
    appendAntiderivativeKernels<T, tubeTopology::ab2e, false> (table, "tubeKernel_ab2e_");
    appendAntiderivativeKernels<T, tubeTopology::ab2eDirect, false> (table, "tubeKernel_ab2eDirect_");
}
} // namespace

namespace kerneltable
{
template <typename T>
void appendStageKernels (list& table)
{
    table.push_back ({ "bypassStereo", &bypassStereoOf<T> });
    table.push_back ({ "bypassMono", &bypassMonoOf<T> });

    table.push_back ({ "linearKernel_a2a_Mono", &linearKernel<T, linearTopology::a2a, false> });
    table.push_back ({ "linearKernel_a2a_Stereo", &linearKernel<T, linearTopology::a2a, true> });
    table.push_back ({ "linearKernel_a2ab_Mono", &linearKernel<T, linearTopology::a2ab, false> });
    table.push_back ({ "linearKernel_a2ab_Stereo", &linearKernel<T, linearTopology::a2ab, true> });
    table.push_back ({ "linearKernel_ab2a_Mono", &linearKernel<T, linearTopology::ab2a, false> });
    table.push_back ({ "linearKernel_ab2a_Stereo", &linearKernel<T, linearTopology::ab2a, true> });
    table.push_back ({ "linearKernel_ab2ab_Mono", &linearKernel<T, linearTopology::ab2ab, false> });
    table.push_back ({ "linearKernel_ab2ab_Stereo", &linearKernel<T, linearTopology::ab2ab, true> });

    table.push_back ({ "tubeKernel_a2a_Mono_Plain", &tubeKernel<T, tubeTopology::a2a, optPlain, false> });
    table.push_back ({ "tubeKernel_a2a_Mono_Sag", &tubeKernel<T, tubeTopology::a2a, optSag, false> });
    table.push_back ({ "tubeKernel_a2a_Mono_Slew", &tubeKernel<T, tubeTopology::a2a, optSlew, false> });
    table.push_back ({ "tubeKernel_a2a_Mono_SagSlew", &tubeKernel<T, tubeTopology::a2a, optSagSlew, false> });
    table.push_back ({ "tubeKernel_a2a_Stereo_Plain", &tubeKernel<T, tubeTopology::a2a, optPlain, true> });
    table.push_back ({ "tubeKernel_a2a_Stereo_Sag", &tubeKernel<T, tubeTopology::a2a, optSag, true> });
    table.push_back ({ "tubeKernel_a2a_Stereo_Slew", &tubeKernel<T, tubeTopology::a2a, optSlew, true> });
    table.push_back ({ "tubeKernel_a2a_Stereo_SagSlew", &tubeKernel<T, tubeTopology::a2a, optSagSlew, true> });
    table.push_back ({ "tubeKernel_a2a_Mono_Loop", &tubeKernel<T, tubeTopology::a2a, optLoop, false> });
    table.push_back ({ "tubeKernel_a2a_Stereo_Loop", &tubeKernel<T, tubeTopology::a2a, optLoop, true> });
    table.push_back ({ "tubeKernel_a2c_CoupledLoop", &tubeKernel<T, tubeTopology::a2c, optCoupledLoop, false> });
    table.push_back ({ "tubeKernel_a2c_CoupledLoop_Adaa", &tubeKernel<T, tubeTopology::a2c, optCoupledLoop, false, true> });

    appendTopology<T, tubeTopology::ab2a> (table, "ab2a");
    appendTopology<T, tubeTopology::ab2c> (table, "ab2c");
    appendTopology<T, tubeTopology::a2c> (table, "a2c");
    appendTopology<T, tubeTopology::a2ab> (table, "a2ab");
    appendTopology<T, tubeTopology::ab2ab> (table, "ab2ab");
    appendTopology<T, tubeTopology::ab2cd> (table, "ab2cd");
    appendTopology<T, tubeTopology::a2cd> (table, "a2cd");
    appendTopology<T, tubeTopology::a2ad> (table, "a2ad");
    appendTopology<T, tubeTopology::ab2e> (table, "ab2e");
    appendTopology<T, tubeTopology::ab2eDirect> (table, "ab2eDirect");
    appendAntiderivativeTopologies<T> (table);
    registerRunKernels<T, tubeTopology::a2a>();
    registerRunKernels<T, tubeTopology::a2c>();
    registerRunKernel (&tubeKernel<T, tubeTopology::a2c, optCoupledLoop, false>, &tubeRun<T, tubeTopology::a2c, optCoupledLoop, false>, true);
    registerRunKernel (&tubeKernel<T, tubeTopology::a2c, optCoupledLoop, false, true>,
                       &tubeRun<T, tubeTopology::a2c, optCoupledLoop, true>, true);
}

template void appendStageKernels<float> (list&);
template void appendStageKernels<double> (list&);
} // namespace kerneltable
} // namespace tubeforge
