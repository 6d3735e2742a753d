// Soft clip (kind 3), op-amp (kind 5), diode switch (kind 10), all-pass sweep (kind 11) and power-stage (kind 8)
// kernels.

#include "circuits/spice/kernels/antiderivativesteps.h"
#include "circuits/spice/kernels/kernelsteps.h"
#include "circuits/spice/kernels/kerneltable.h"
#include "framework/vectorclones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tubeforge
{
namespace
{
using namespace kernelsteps;

//======================================================================================================================
// Soft clip: path, optional slew chain, transfer table, the input added, held within the output limit. The path
// filter is the stage's whole gain from InA to OutA, while the table maps what the op-amp adds to its input
// (V(OutA) - V(dcinput) of the sweep): the table reads the path's output less the input, and the input is added
// back after it, so that the small-signal gain is the path's own.

//
// With the diodes across the feedback capacitor (Feedback), the capacitor's pole is not a filter after the clip:
// while the diodes conduct they carry the current and the capacitor no longer delays the output. The addition the
// path gives is turned back into the capacitor's drive u (the pole undone: (1 - a/z) / (1 - a)), and the
// capacitor's node is stepped as the circuit charges it: tau v' = u - h (v), h the table's inverse (the resistor
// and the diodes together), in the backward step v - v1 = b (u - h (v)), b = (1 - a) / a, whose pole for a table of
// slope 1 is a: the path's response is given back unchanged where the table is straight, and where the diodes
// hold the node it follows the drive at once. Solved for the table's drive w = h (v) (v = g (w)),
// g (w) + b w = v1 + b u, by Newton steps from the last drive (the left side rises with w at b or more), until a step
// moves the drive by less than a millionth of it or after eight steps.
// Beyond the diodes' knee g is nearly flat, so the tangent there points far across the knee: from a drive held in one
// knee towards a solution inside it, a step lands as far beyond the other knee and the next one comes back (a loud,
// high note at full drive swings across the knee in a sub-sample or two, and the clip then jumps between its two
// sides). A step that would cross zero starts again from the knee's middle, from where the steps run to the solution
// on either side without passing it. From there a swing across the knee takes up to seven steps to settle (a full-scale
// 2 to 10 kHz note at full drive): a fixed three left the node short of its solution on the loudest, highest notes,
// which then folded aliases back below the note (the Tallow at full drive, 5 kHz at -6 dBFS: -59.8 dBc with three
// steps, -63.6 settled).
// The backward step's solve: the drive w with g (w) + b w = target, by Newton steps from w as it is; w is left at the
// solution.
template <typename T, int N>
[[gnu::always_inline]] inline void solveFeedbackDrive (const alut<T, N>& table, T b, T target, T& w) noexcept
{
    for (int i = 0; i < 8; ++i)
    {
        const int k = findSegment (table, w);
        const auto& s = table.segments[k];
        const T d = w - table.knots[k];
        const T v = ((s.d * d + s.c) * d + s.b) * d + s.a;
        const T slope = (T (3) * s.d * d + T (2) * s.c) * d + s.b;
        const T next = w - (v + b * w - target) / (std::max (slope, T (0)) + b);
        const T moved = std::abs (next - w);
        w = next * w < T (0) ? T (0) : next;
        if (moved <= T (1e-6) * std::abs (w) + T (1e-15))
            break;
    }
}

template <typename T, int N>
[[gnu::always_inline]] inline T feedbackClipStep (kernelmodel<T>& m, const alut<T, N>& table, T addition, int ch) noexcept
{
    const T a = m.feedbackPole;
    const T u = (addition - a * m.feedbackLinear[ch]) / (T (1) - a);
    m.feedbackLinear[ch] = addition;
    const T b = (T (1) - a) / a;
    const T target = m.feedbackClipped[ch] + b * u;
    T w = m.feedbackDrive[ch];
    solveFeedbackDrive (table, b, target, w);
    const T v = tableNominal (table, w);
    if (! (std::abs (w) < T (1e12)) || ! (std::abs (v) < T (1e12)))
    {
        m.clearFeedbackClip();
        return T (0);
    }
    m.feedbackClipped[ch] = v;
    m.feedbackDrive[ch] = w;
    return v;
}

// Antiderivative (with Feedback): the node the diodes hold is stepped twice a sample, over each half with the drive
// u interpolated along it (the half step's pole the square root of the sample's), and what the stage hands on is the
// mean of the diodes' curve over the straight line from one half step's drive w to the next (first-order
// antiderivative anti-aliasing, the tables' antiderivative look-ups), the two halves averaged, with the input added
// as the mean of it and the previous input. Where the curve is straight the output is the plain form's, averaged
// over the sample. A loud, high note swings across the knees within a sub-sample, where w, the diodes' current,
// jumps: the clip's corners then fall between the half steps where they lie, and the upper harmonics that fold
// about the stage's rate back below the note are read at twice that rate and averaged away (the Tallow at 8x and
// -6 dBFS, a 10.36 kHz note's 37th harmonic folding to 595 Hz: -44.9 dBc plain, -48.5 through the antiderivative at
// one step a sub-sample, -86.0 in half steps).
template <typename T>
[[gnu::always_inline]] inline T feedbackClipMean (kernelmodel<T>& m, T x, T addition, int ch) noexcept
{
    const T a = m.feedbackPole;
    const T u = (addition - a * m.feedbackLinear[ch]) / (T (1) - a);
    m.feedbackLinear[ch] = addition;
    constexpr int halfSteps = 2;
    const T half = std::sqrt (a);
    const T b = (T (1) - half) / half;
    const T previousU = m.feedbackSource[ch], previousX = m.feedbackInput[ch];
    m.feedbackSource[ch] = u;
    m.feedbackInput[ch] = x;
    T w = m.feedbackDrive[ch], v = m.feedbackClipped[ch];
    T mean = T (0);
    for (int step = 0; step < halfSteps; ++step)
    {
        const T drive = step + 1 == halfSteps ? u : T (0.5) * (previousU + u);
        solveFeedbackDrive (m.transferA, b, v + b * drive, w);
        v = tableNominal (m.transferA, w);
        mean += tableNominalAntiderivative (m.transferA, w, m.antiderivativeA[ch]);
    }
    if (! (std::abs (w) < T (1e12)) || ! (std::abs (v) < T (1e12)) || ! (std::abs (mean) < T (1e12)))
    {
        m.clearFeedbackClip();
        m.antiderivativeA[ch].reset();
        return x;
    }
    m.feedbackClipped[ch] = v;
    m.feedbackDrive[ch] = w;
    return static_cast<T> (0.5 * (static_cast<double> (x) + static_cast<double> (previousX))) + mean / T (halfSteps);
}

template <typename T, bool Slew, bool Stereo, bool Feedback = false, bool Antiderivative = false>
void softClipKernel (void* o)
{
    auto& c = stateOf<T> (o);
    auto& m = *c.kernelModelA;
    const pinValue& in = input (c, 0);
    T out[2] {};
    for (int ch = 0; ch < (Stereo ? 2 : 1); ++ch)
    {
        const float x = ch == 0 ? in.left : in.right;
        T y = static_cast<T> (pathStep (m.pathFilters[pathFilterInA_OutA], x, ch));
        if constexpr (Slew)
            y = slewChain (m.slewA, y, ch);
        const T addition = static_cast<T> (y - static_cast<T> (x));
        if constexpr (Feedback && Antiderivative)
            out[ch] = limitTo (feedbackClipMean (m, static_cast<T> (x), addition, ch), m.clipLevel);
        else if constexpr (Feedback)
            out[ch] = limitTo (static_cast<T> (x) + feedbackClipStep (m, m.transferA, addition, ch), m.clipLevel);
        else
            out[ch] = limitTo (static_cast<T> (x) + tableNominal (m.transferA, addition), m.clipLevel);
    }
    if constexpr (Stereo)
    {
        c.outputPins[0].value.left = static_cast<float> (out[0]);
        c.outputPins[0].value.right = static_cast<float> (out[1]);
    }
    else
        writeBoth (c, 0, static_cast<float> (out[0]));
}

//======================================================================================================================
// Op-amp: one or two paths, optional slew chain, the output limit (not in the AC-only form). Always mono-form.
// Antiderivative: the limit is read as the mean of the clip over the straight line from the previous drive to this
// one (first-order antiderivative anti-aliasing, as the tables' antiderivative look-ups read their curves). A stage
// driven hard swings between its rails in a fraction of a sample: the plain limit then makes a square whose edges
// fall on the sample grid and folds its upper harmonics back below the note, while the mean places each edge between
// the samples where it falls. Between the rails the mean is the midpoint of the two drives (half a sample's delay),
// on one rail it is the rail. Memory: the previous drive, in antiderivativeA[0].

// The clip to +-level and its antiderivative (x^2 / 2 between the rails, level |x| - level^2 / 2 beyond them).
inline double clipIntegral (double x, double level) noexcept
{
    const double a = std::abs (x);
    return a <= level ? 0.5 * x * x : level * a - 0.5 * level * level;
}

template <typename T>
inline T limitThroughAntiderivative (T v, T level, antiderivativeMemory& memory) noexcept
{
    const double x = static_cast<double> (v), x1 = memory.x, l = static_cast<double> (level);
    if (! (std::abs (x) < 1.0e12))
    {
        memory.reset();
        return limitTo (v, level);
    }
    memory.x = x;
    if (! (x1 == x1))
        return limitTo (v, level);
    if (x >= l && x1 >= l)
        return level;
    if (x <= -l && x1 <= -l)
        return -level;
    if (std::abs (x) <= l && std::abs (x1) <= l)
        return static_cast<T> (0.5 * (x + x1));
    const double dx = x - x1;
    if (kernelsteps::stepIsTiny<double, 256> (x, dx))
        return limitTo (static_cast<T> (0.5 * (x + x1)), level);
    return static_cast<T> ((clipIntegral (x, l) - clipIntegral (x1, l)) / dx);
}

template <typename T, bool InB, bool Slew, bool Limit, bool Antiderivative = false>
void opampKernel (void* o)
{
    auto& c = stateOf<T> (o);
    auto& m = *c.kernelModelA;
    T y = static_cast<T> (pathStep (m.pathFilters[pathFilterInA_OutA], input (c, 0).left, 0));
    if constexpr (InB)
        y = static_cast<T> (static_cast<double> (y) + pathStep (m.pathFilters[pathFilterInB_OutA], input (c, 1).left, 0));
    if constexpr (Slew)
        y = slewChain (m.slewA, y, 0);
    if constexpr (Limit && Antiderivative)
        y = limitThroughAntiderivative (y, m.clipLevel, m.antiderivativeA[0]);
    else if constexpr (Limit)
        y = limitTo (y, m.clipLevel);
    writeBoth (c, 0, static_cast<float> (y));
}

//======================================================================================================================
// Diode switch: a switch weight from the switch curve, smoothed by a 100 Hz low-pass, crossfades the open network
// (model A) and the closed network (model B).

template <typename T>
void diodeSwitchKernel (void* o)
{
    auto& c = stateOf<T> (o);
    auto& a = c.kernelModelA->pathFilters;
    auto& b = c.kernelModelB->pathFilters;
    const double x = input (c, 0).left;
    const T w = c.diodeSwitchMix;

    const double pB = pathStep (b[pathFilterInA_DcIn], x, 0);
    const double pA = pathStep (a[pathFilterInA_DcIn], x, 0);
    T v;
    if constexpr (std::is_same_v<T, float>)
        v = static_cast<float> (static_cast<double> (static_cast<float> (pA) * w)
                                + static_cast<double> (static_cast<float> (pB)) * (1.0 - static_cast<double> (w)));
    else
        v = pA * w + pB * (1.0 - w);

    const auto& table = c.kernelModelA->transferA;
    // The curve extrapolates beyond its knots: the weight it asks for is held to the two networks.
    const auto weightAt = [&table] (T u) {
        const int k = findSegment (table, u);
        const T e = std::clamp (cubic<T, 256> (table.segments[k], u - table.knots[k]), T (0), T (1));
        return e == e ? e : T (0);
    };
    T e = T (1);
    if (! c.bypassed)
    {
        if (c.diodeSwitchUp != nullptr && std::abs (v) <= T (1.0e30))
        {
            // A loud treble note swings the diodes on and off within its cycle: the curve of its samples would
            // fold the weight's harmonics onto the note (a 12 kHz tone's fourth next to DC, inside the smoother).
            // The curve takes the voltage at eight times the rate and the weight averages the eight.
            constexpr int n = kernelState<T>::diodeSwitchSubSamples;
            std::array<float, n> sub {};
            c.diodeSwitchUp->upsample (0, static_cast<float> (v), sub.data());
            double sum = 0.0;
            for (float u : sub)
                sum += static_cast<double> (weightAt (static_cast<T> (u)));
            e = static_cast<T> (sum / n);
        }
        else
            e = weightAt (v);
    }
    const T y = c.diodeSwitchSmoother.processBiquadDirect (e, 0);

    const double qB = pathStep (b[pathFilterInA_OutA], x, 0);
    const double qA = pathStep (a[pathFilterInA_OutA], x, 0);
    const T weight = std::clamp (y, T (0), T (1));
    c.diodeSwitchMix = weight;
    double out;
    if constexpr (std::is_same_v<T, float>)
        out = static_cast<double> (static_cast<float> (qB) * weight)
              + (1.0 - static_cast<double> (weight)) * static_cast<double> (static_cast<float> (qA));
    else
        out = qB * weight + (1.0 - weight) * qA;
    writeBoth (c, 0, static_cast<float> (out));
}

//======================================================================================================================
// All-pass sweep.

// The table position for an oscillator value: held within the table (a sweep end or an oscillator value that is
// not a finite number must not index outside it).
inline float tablePosition (float t) noexcept
{
    if (! (t >= 0.0f))
        return 0.0f;
    return t > 998.0f ? 998.0f : t;
}

template <typename T>
inline T runAllPassChain (allpass_sweep<T>& s, int ch, T v, T b, T a, T g) noexcept
{
    for (int i = 0; i < s.stageCount; ++i)
    {
        const T u = g * (v + s.feedback[ch][i]);
        const T y = a * s.stageY[ch][i] + (b * s.stageX[ch][i] + u);
        s.stageX[ch][i] = u;
        s.stageY[ch][i] = y;
        v = y;
    }
    s.feedback[ch][s.feedbackStage] = v * s.feedbackGain;
    return v;
}

// An all-pass chain's output that is not finite (an infinite or NaN input) reads as 0 and starts the channel's
// chain again from rest, so that the next sample plays.
template <typename T>
inline T finiteChainOutput (allpass_sweep<T>& s, int ch, T v) noexcept
{
    if (std::abs (v) <= std::numeric_limits<T>::max())
        return v;
    for (int i = 0; i < allpass_sweep<T>::maxStages; ++i)
        s.stageX[ch][i] = s.stageY[ch][i] = s.feedback[ch][i] = T (0);
    return T (0);
}

template <typename T, bool Sine, bool Stereo>
void allpassKernel (void* o)
{
    auto& c = stateOf<T> (o);
    auto& s = *c.allPassSweepState;
    float p;
    if constexpr (Sine)
    {
        const double w = std::sin (s.phase);
        s.phase = s.phase + s.phaseStep;
        p = static_cast<float> (static_cast<double> (s.center) + static_cast<double> (s.depth) * w);
    }
    else
    {
        float q = s.triangle + s.triangleStep;
        if (s.triangleStep > 0.0f && q >= 1.0f)
        {
            s.triangleStep = -s.triangleStep;
            q = 1.0f;
        }
        else if (s.triangleStep < 0.0f && q <= -1.0f)
        {
            s.triangleStep = -s.triangleStep;
            q = -1.0f;
        }
        s.triangle = q;
        if constexpr (std::is_same_v<T, float>)
            p = q * s.depth + s.center;
        else
            p = static_cast<float> (static_cast<double> (q) * s.depth + s.center);
    }
    const float t = tablePosition (1000.0f * p);
    const float kf = std::floor (t);
    const int k = static_cast<int> (kf);
    const T f = static_cast<T> (t - kf);
    const T b = (T (1) - f) * s.entries[k][0] + f * s.entries[k + 1][0];
    const T a = (T (1) - f) * s.entries[k][2] + f * s.entries[k + 1][2];
    const T g = (T (1) - f) * s.entryGains[k] + f * s.entryGains[k + 1];

    const pinValue& in = input (c, 0);
    if constexpr (Stereo)
    {
        const T l = finiteChainOutput (s, 0, runAllPassChain (s, 0, static_cast<T> (in.left), b, a, g));
        const T r = finiteChainOutput (s, 1, runAllPassChain (s, 1, static_cast<T> (in.right), b, a, g));
        c.outputPins[0].value.left = static_cast<float> (l);
        c.outputPins[0].value.right = static_cast<float> (r);
    }
    else
    {
        const T v = finiteChainOutput (s, 0, runAllPassChain (s, 0, static_cast<T> (in.left), b, a, g));
        s.feedback[1][s.feedbackStage] = T (0);
        writeBoth (c, 0, static_cast<float> (v));
    }
}

//======================================================================================================================
// Power stages: two halves through the path filter (one history each), optional transfer curve, the output
// transformer on their difference, the speaker-impedance filters and the post low-pass placed by the impedance
// algorithm, and the outputs "OutA" and "Feedback".

enum powerCurve
{
    curvePlain,
    curveSag,
    curveAcOnly
};

// The speaker filters in double (see kernelState): a value enters as it is and leaves the chain rounded once.
template <bool Four, typename T>
inline genfilter<double>& speakerFilterAt (kernelState<T>& c, int order) noexcept
{
    // Four filters run as list entries 3, 2, 1, 4; two as entries 1, 2.
    constexpr int four[] = { 2, 1, 0, 3 };
    constexpr int two[] = { 0, 1 };
    return c.speakerFilters[(size_t) (Four ? four[order] : two[order])];
}

template <bool Four, typename T>
inline double speakerFilter (kernelState<T>& c, int order, double x, int ch) noexcept
{
    return speakerFilterAt<Four> (c, order).processBiquadDirect (x, ch);
}

template <typename T, bool Four>
inline T speakerFilters (kernelState<T>& c, int from, int to, T x, int ch) noexcept
{
    double v = static_cast<double> (x);
    for (int i = from; i < to; ++i)
        v = speakerFilter<Four> (c, i, v, ch);
    return static_cast<T> (v);
}

// The halves' speaker filters from `from` to `to`, x0 on channel 0 and x1 on channel 1: the same results as
// speakerFilters on each, both channels stepping side by side in the two lanes of a vector.
template <typename T, bool Four>
[[gnu::always_inline]] inline void speakerFiltersPair (kernelState<T>& c, int from, int to, T& x0, T& x1) noexcept
{
    doublePair v = { static_cast<double> (x0), static_cast<double> (x1) };
    for (int i = from; i < to; ++i)
        v = processBiquadDirectPair (speakerFilterAt<Four> (c, i), v);
    x0 = static_cast<T> (v[0]);
    x1 = static_cast<T> (v[1]);
}

template <typename T>
inline T postLowPass (kernelState<T>& c, T e) noexcept
{
    using gf = genfilter<T>;
    auto& f = c.postLowPass;
    const T* k = f.coefficients;
    // The history's share apart from the input's: one multiply-add after the transformer's output.
    const T y = flushResult (static_cast<T> (k[gf::cGain] * e + (k[gf::cZero] * f.inputHistory[1][0]
                                                                 + k[gf::cPole] * f.outputHistory[1][0])));
    f.inputHistory[1][0] = e;
    f.outputHistory[1][0] = y;
    return y;
}

// The transformer's leaky flux integrator read through its odd saturation curve. Everything here waits for the
// drive, so the order of the steps is chosen for that wait: the leaked flux is formed before the drive arrives
// ((drive scale + flux) leak as drive (scale leak) + flux leak), the curve is read at |flux| with the flux's sign
// put back (no branch on the sign) and its cubic in the shallow form.
template <typename T>
[[gnu::always_inline]] inline T transformerStep (irontransformer<T>& t, T drive) noexcept
{
    const T v = drive * (t.inputScale * t.leak) + t.flux * t.leak;
    t.flux = v;
    const T w = std::copysign (tableNominal<true> (t.curve, std::abs (v)), v);
    const T d = (w - t.previousValue) * t.outputScale;
    t.previousValue = w;
    return d;
}

// How many speaker filters run before the transformer (on each half): all with placement 2, all but the last with
// placement 1, none with 0 and 3.
constexpr int filtersBeforeTransformer (int algorithm, bool four)
{
    const int count = four ? 4 : 2;
    return algorithm == 1 ? count - 1 : (algorithm == 2 ? count : 0);
}

// The halves' filters before the transformer and their curve: the difference of the two curve values, the
// transformer's drive. Antiderivative: each half reads the curve as its mean over the step from its previous drive
// (its own memory: the first half in antiderivativeA[0], the second in antiderivativeA[1], the kernel being mono).
// A pair driven into cut-off and into its grids' conduction bends each half sharply within a sub-sample: read
// plainly, a loud treble note's high harmonics fold at the stage's rate back into the band.
//
// With the pair's cathode climbing (kernelmodel::cathodeRise), each tube is read on its own grid: the first plate's
// current at the first half's drive less the rise, the second's at the second half's (the first's curve there),
// and the transformer driven by their difference. Balanced, that is the pair's curve; where the splitter drives its
// halves unequally, the tubes' even curvature no longer cancels, as in the circuit. Both currents summed are the
// pair's beyond rest, which charges the cathode's bypass towards the rise it holds on its resistor (one step of its
// low-pass a sample); the rise read by the next sample.
template <typename T, int Curve>
[[gnu::always_inline]] inline T plateCurrent (kernelmodel<T>& m, T x, T w, segmentHint& hint) noexcept
{
    if constexpr (Curve == curveSag)
        return tableSagged<true> (m.transferB, x, w, hint);
    else
        return tableNominal<true> (m.transferB, x, hint);
}

template <typename T, int Curve>
[[gnu::always_inline]] inline T pairOnRisenCathode (kernelState<T>& c, kernelmodel<T>& m, T p1, T p2) noexcept
{
    const T w = Curve == curveSag ? static_cast<T> (input (c, 1).right) : T (1);
    const T r = m.cathodeRise;
    const T first = plateCurrent<T, Curve> (m, p1 - r, w, m.transferB.cachedSegment);
    const T second = plateCurrent<T, Curve> (m, p2 - r, w, m.transferB.secondCachedSegment);
    m.cathodeRise = r + m.cathodeStep * (m.cathodeGain * (first + second) - r);
    return m.cathodeScale * (second - first);
}

template <typename T, int Alg, bool Four, int Curve, bool Antiderivative, bool Cathode = false>
[[gnu::always_inline]] inline T pushPullDrive (kernelState<T>& c, kernelmodel<T>& m, T p1, T p2) noexcept
{
    constexpr int preCount = filtersBeforeTransformer (Alg, Four);
    if constexpr (preCount > 0)
        speakerFiltersPair<T, Four> (c, 0, preCount, p1, p2);
    if constexpr (Cathode)
        return pairOnRisenCathode<T, Curve> (c, m, p1, p2);
    // The halves swing opposite ways through one curve: each keeps its own segment hint, so that neither lookup
    // starts from where the other half left the table.
    T h1 = p1, h2 = p2;
    if constexpr (Curve == curvePlain && Antiderivative)
    {
        h1 = tableNominalAntiderivative (m.transferA, p1, m.antiderivativeA[0]);
        h2 = tableNominalAntiderivative (m.transferA, p2, m.antiderivativeA[1], m.transferA.secondCachedSegment);
    }
    else if constexpr (Curve == curvePlain)
    {
        h1 = tableNominal<true> (m.transferA, p1);
        h2 = tableNominal<true> (m.transferA, p2, m.transferA.secondCachedSegment);
    }
    else if constexpr (Curve == curveSag && Antiderivative)
    {
        const T w = static_cast<T> (input (c, 1).right);
        h1 = tableSaggedAntiderivative (m.transferA, p1, w, m.antiderivativeA[0]);
        h2 = tableSaggedAntiderivative (m.transferA, p2, w, m.antiderivativeA[1], m.transferA.secondCachedSegment);
    }
    else if constexpr (Curve == curveSag)
    {
        const T w = static_cast<T> (input (c, 1).right);
        h1 = tableSagged<true> (m.transferA, p1, w);
        h2 = tableSagged<true> (m.transferA, p2, w, m.transferA.secondCachedSegment);
    }
    return h2 - h1;
}

template <typename T, int Alg, bool Four, int Curve, bool Antiderivative = false, bool Cathode = false>
TUBEFORGE_VECTOR_CLONES void powerKernel (void* o)
{
    auto& c = stateOf<T> (o);
    auto& m = *c.kernelModelA;
    constexpr int count = Four ? 4 : 2;
    constexpr int preCount = filtersBeforeTransformer (Alg, Four);

    const T a = static_cast<T> (input (c, 0).left);
    const T b = static_cast<T> (input (c, 3).left);
    T p1, p2;
    pathStepPairInline<T> (m.pathFilters[pathFilterInA_OutA], a, b, p1, p2);
    const T d = transformerStep (c.transformer, pushPullDrive<T, Alg, Four, Curve, Antiderivative, Cathode> (c, m, p1, p2));

    T y, feedback;
    if constexpr (Alg == 3)
    {
        feedback = postLowPass (c, d);
        y = speakerFilters<T, Four> (c, 0, count, feedback, 0);
    }
    else
    {
        const T e = speakerFilters<T, Four> (c, preCount, count, d, 0);
        y = feedback = postLowPass (c, e);
    }
    writeBoth (c, 0, static_cast<float> (y));
    writeBoth (c, 1, static_cast<float> (c.transformerGain * c.feedbackGain * feedback));
}

template <typename T, int Alg, bool Four>
void appendPower (kerneltable::list& table)
{
    const std::string base = "powerKernel_alg" + std::to_string (Alg) + (Four ? "_Filters4_" : "_Filters2_");
    table.push_back ({ base + "AcOnly", &powerKernel<T, Alg, Four, curveAcOnly> });
    table.push_back ({ base + "Sag", &powerKernel<T, Alg, Four, curveSag> });
    table.push_back ({ base + "Plain", &powerKernel<T, Alg, Four, curvePlain> });
    table.push_back ({ base + "Sag_Adaa", &powerKernel<T, Alg, Four, curveSag, true> });
    table.push_back ({ base + "Plain_Adaa", &powerKernel<T, Alg, Four, curvePlain, true> });
    table.push_back ({ base + "Sag_Cathode", &powerKernel<T, Alg, Four, curveSag, false, true> });
    table.push_back ({ base + "Plain_Cathode", &powerKernel<T, Alg, Four, curvePlain, false, true> });
}
} // namespace

namespace kerneltable
{
template <typename T>
void appendOtherKernels (list& table)
{
    table.push_back ({ "softClipKernel_Mono_Plain", &softClipKernel<T, false, false> });
    table.push_back ({ "softClipKernel_Mono_Slew", &softClipKernel<T, true, false> });
    table.push_back ({ "softClipKernel_Stereo_Plain", &softClipKernel<T, false, true> });
    table.push_back ({ "softClipKernel_Stereo_Slew", &softClipKernel<T, true, true> });
    table.push_back ({ "softClipKernel_Mono_Feedback", &softClipKernel<T, false, false, true> });
    table.push_back ({ "softClipKernel_Stereo_Feedback", &softClipKernel<T, false, true, true> });
    table.push_back ({ "softClipKernel_Mono_Feedback_Adaa", &softClipKernel<T, false, false, true, true> });
    table.push_back ({ "softClipKernel_Stereo_Feedback_Adaa", &softClipKernel<T, false, true, true, true> });

    table.push_back ({ "opampKernel_a2a_Plain", &opampKernel<T, false, false, true> });
    table.push_back ({ "opampKernel_a2a_Slew", &opampKernel<T, false, true, true> });
    table.push_back ({ "opampKernel_ab2a_Plain", &opampKernel<T, true, false, true> });
    table.push_back ({ "opampKernel_ab2a_Slew", &opampKernel<T, true, true, true> });
    table.push_back ({ "opampKernel_ab2a_AcOnly", &opampKernel<T, true, false, false> });
    table.push_back ({ "opampKernel_a2a_Plain_Adaa", &opampKernel<T, false, false, true, true> });
    table.push_back ({ "opampKernel_a2a_Slew_Adaa", &opampKernel<T, false, true, true, true> });
    table.push_back ({ "opampKernel_ab2a_Plain_Adaa", &opampKernel<T, true, false, true, true> });
    table.push_back ({ "opampKernel_ab2a_Slew_Adaa", &opampKernel<T, true, true, true, true> });

    table.push_back ({ "diodeSwitchKernel", &diodeSwitchKernel<T> });

    table.push_back ({ "allpassKernel_Sine_Mono", &allpassKernel<T, true, false> });
    table.push_back ({ "allpassKernel_Sine_Stereo", &allpassKernel<T, true, true> });
    table.push_back ({ "allpassKernel_Triangle_Mono", &allpassKernel<T, false, false> });
    table.push_back ({ "allpassKernel_Triangle_Stereo", &allpassKernel<T, false, true> });

    appendPower<T, 0, true> (table);
    appendPower<T, 1, true> (table);
    appendPower<T, 2, true> (table);
    appendPower<T, 3, true> (table);
    appendPower<T, 0, false> (table);
    appendPower<T, 1, false> (table);
    appendPower<T, 2, false> (table);
    appendPower<T, 3, false> (table);
}

template void appendOtherKernels<float> (list&);
template void appendOtherKernels<double> (list&);
} // namespace kerneltable
} // namespace tubeforge
