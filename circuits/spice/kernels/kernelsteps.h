#pragma once
// The steps every per-sample kernel of a netlist circuit is made of: pin access, the path-filter step, the slew
// chain (arctangent slew, 10 Hz coupling high-pass, 20 kHz low-pass), the cached-segment table lookup with its
// nominal and sagged cubics, the input-B offset rounding and the flush of tiny filter results. Everything is
// inline: a kernel is one function with no call besides the path filters' step, the arctangent and the rare ways out
// of its way (a segment search that misses the cached segment, a look-up with no usable memory). Those are built for
// each vector target as the kernels are (TUBEFORGE_VECTOR_CLONES), so that each build of a kernel calls its own.

#include "circuits/spice/kernels/kernelstate.h"
#include "framework/vectorclones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <immintrin.h>
#endif
#include <type_traits>

namespace tubeforge::kernelsteps
{
// The kernel's object: the netlist circuit's kernel state.
template <typename T>
inline kernelState<T>& stateOf (void* object) noexcept
{
    return *static_cast<kernelState<T>*> (object);
}

template <typename T>
inline const pinValue& input (kernelState<T>& c, int pin) noexcept
{
    return *c.inputPins[pin].value;
}

template <typename T>
inline void writeBoth (kernelState<T>& c, int pin, float v) noexcept
{
    auto& value = c.outputPins[pin].value;
    value.left = value.right = v;
}

[[gnu::always_inline]] inline double pathStep (pathFilter& f, double x, int channel) noexcept
{
    return f.process (x, channel);
}

// The step of a float circuit's path: its input is a float held in a double and its result is rounded to float by
// the kernel, so the float step stands in (both conversions fold away once inlined).
[[gnu::always_inline]] inline double pathStep (floatPathFilter& f, double x, int channel) noexcept
{
    return static_cast<double> (f.processFloat (static_cast<float> (x), channel));
}

// The same with the path's cascade run inline for the orders the stages' paths mostly have (see processFloatInline):
// for the paths on a tube stage's longest path.
constexpr int inlinePathOrders = 8;

[[gnu::always_inline]] inline double pathStepInline (pathFilter& f, double x, int channel) noexcept
{
    return f.process (x, channel);
}

[[gnu::always_inline]] inline double pathStepInline (floatPathFilter& f, double x, int channel) noexcept
{
    return static_cast<double> (f.processFloatInline<inlinePathOrders> (static_cast<float> (x), channel));
}

// pathStepInline over a run of count sub-samples (at most 8) on channel 0: in[k].left through the path into x[k]. A
// float circuit's path runs the whole run in one routine (see processFloatRunInline).
template <typename T>
[[gnu::always_inline]] inline void pathRunInline (pathFilterOf<T>& f, const pinValue* in, T* x, int count) noexcept
{
    if constexpr (std::is_same_v<T, float>)
    {
        float v[8];
        for (int k = 0; k < count; ++k)
            v[k] = in[k].left;
        f.template processFloatRunInline<inlinePathOrders> (v, x, count, 0);
    }
    else
    {
        for (int k = 0; k < count; ++k)
            x[k] = static_cast<T> (pathStepInline (f, static_cast<double> (in[k].left), 0));
    }
}

// The path-filter step of a kernel that takes the path's output in its own precision T at once: a float kernel
// gets the output formed in float (the filter's float step: no conversion waits on the way through), a double
// kernel the filter's own.
template <typename T>
inline T pathStepIn (pathFilterOf<T>& f, T x, int channel) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return f.processFloat (x, channel);
    else
        return static_cast<T> (f.process (x, channel));
}

// Two samples through one path filter, x0 on channel 0 and x1 on channel 1 (the halves of a push-pull stage): as
// pathStepIn (f, x0, 0) followed by pathStepIn (f, x1, 1), a float kernel's both at once.
template <typename T>
inline void pathStepPairIn (pathFilterOf<T>& f, T x0, T x1, T& y0, T& y1) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        f.processFloatPair (x0, x1, y0, y1);
    else
    {
        y0 = pathStepIn<T> (f, x0, 0);
        y1 = pathStepIn<T> (f, x1, 1);
    }
}

// pathStepPairIn with a float kernel's cascade run inline for the orders the stages' paths mostly have (see
// pathStepInline): for the paths on a power stage's longest path.
template <typename T>
[[gnu::always_inline]] inline void pathStepPairInline (pathFilterOf<T>& f, T x0, T x1, T& y0, T& y1) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        f.template processFloatPairInline<inlinePathOrders> (x0, x1, y0, y1);
    else
        pathStepPairIn<T> (f, x0, x1, y0, y1);
}

// Input B of the pair topologies: (b + 0.0001) - 0.0001 in the circuit's precision, so that values far below the
// spacing of numbers near 0.0001 become 0.
// The sum is held opaque to the compiler so that the two steps are never folded into one; in a register where the
// compiler allows it (a store and reload would sit on the stage's path from input B).
template <typename T>
inline double offsetRound (float b) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    T sum = static_cast<T> (b) + static_cast<T> (0.0001);
    asm ("" : "+x"(sum));
#else
    const volatile T sum = static_cast<T> (b) + static_cast<T> (0.0001);
#endif
    return static_cast<double> (static_cast<T> (sum - static_cast<T> (0.0001)));
}

// One sample of a slew limiter's chain on channel ch: slew step in T, coupling high-pass and low-pass in double.
// Inline in every kernel, so that each vector build of a kernel runs the chain in its own instructions.
template <typename T>
[[gnu::always_inline]] inline T slewChain (slewlimiter<T>& s, T y, int ch) noexcept
{
    using gf = genfilter<double>;
    T state = s.state[ch];
    state = state + s.scale * static_cast<T> (std::atan ((y - state) * s.inverseScale));
    // A state that is not a number would hold the chain at its flushed 0 for good: it starts again from 0.
    state = state == state ? state : T (0);
    s.state[ch] = state;

    auto& hp = s.couplingFilter;
    const double* k = hp.coefficients;
    double& x1 = hp.inputHistory[1][ch];
    double& y1 = hp.outputHistory[1][ch];
    const double sv = static_cast<double> (state);
    double h;
    if constexpr (std::is_same_v<T, float>)
        h = (k[gf::cZero] * x1 + k[gf::cPole] * y1) + k[gf::cGain] * sv;
    else
        h = (k[gf::cGain] * sv + k[gf::cZero] * x1) + k[gf::cPole] * y1;
    h = flushResult (h);
    x1 = sv;
    y1 = h;

    auto& lp = s.lowPass;
    const double* b = lp.coefficients;
    double& lx1 = lp.inputHistory[1][ch];
    double& lx2 = lp.inputHistory[0][ch];
    double& ly1 = lp.outputHistory[1][ch];
    double& ly2 = lp.outputHistory[0][ch];
    double v = b[gf::cB0] * h + b[gf::cB1] * lx1 + b[gf::cB2] * lx2 - b[gf::cA1] * ly1 - b[gf::cA2] * ly2;
    v = flushResult (v);
    lx2 = lx1;
    lx1 = h;
    ly2 = ly1;
    ly1 = v;
    return static_cast<T> (v);
}

// The segment of a spline table that x falls in when it is not the cached one k (held in `hint`, the table's own
// cached segment or its second one): the table's own search through its grid, which costs a few steps more than a
// test of k's neighbours would when one holds x, but spares a signal that jumps further (a hard-driven stage, the
// most common miss) both tests; the segments are disjoint, so every way finds the same one. The last segment whose
// left knot is not above x, held to the first and the last segment; a value that is not a number lands in the
// last one. The result is stored in the hint. Built for each vector target: a kernel's AVX2 build calls the AVX2
// search, so no miss moves between the instruction forms of the two builds (and their vector register states).
template <typename T, int N>
TUBEFORGE_VECTOR_CLONES [[gnu::noinline]] int findSegmentAway (const alut<T, N>& table, T x, [[maybe_unused]] int k,
                                                             segmentHint& hint) noexcept
{
    const int found = table.locateSegment (x);
    hint.set (found);
    hint.countMiss (table.knotCount);
    return found;
}

template <typename T, int N>
int findSegmentAway (const alut<T, N>& table, T x, int k) noexcept
{
    return findSegmentAway (table, x, k, table.cachedSegment);
}

// The grid search for an x beyond the window of the window way: out of the kernel's way, as a miss of the plain
// way is.
template <typename T, int N>
TUBEFORGE_VECTOR_CLONES [[gnu::noinline]] int findSegmentBeyondWindow (const alut<T, N>& table, T x) noexcept
{
    return table.locateSegment (x);
}

// How many of the four knots from p are not above x (sorted knots: the comparisons that hold are the first ones).
[[gnu::always_inline]] inline int knotsNotAbove (const float* p, float x) noexcept
{
#if defined(__SSE__)
    const int mask = _mm_movemask_ps (_mm_cmple_ps (_mm_loadu_ps (p), _mm_set1_ps (x)));
    return __builtin_ctz (static_cast<unsigned> (mask) + 1u);
#else
    return (p[0] <= x) + (p[1] <= x) + (p[2] <= x) + (p[3] <= x);
#endif
}

[[gnu::always_inline]] inline int knotsNotAbove (const double* p, double x) noexcept
{
    return (p[0] <= x) + (p[1] <= x) + (p[2] <= x) + (p[3] <= x);
}

// The segment of x through the window around segment k0 (see findSegmentInWindow).
template <typename T, int N>
[[gnu::always_inline]] inline int windowSegment (const alut<T, N>& table, T x, int k0) noexcept
{
    // The window's first segment, k0 - 2 moved inwards at the ends of the table (one test away from the ends).
    const int last = table.knotCount - 6;
    int base = k0 - 2;
    if (static_cast<unsigned> (base) > static_cast<unsigned> (last)) [[unlikely]]
        base = std::max (std::min (base, last), 0);
    if (table.knots[base] <= x && x < table.knots[base + 5]) [[likely]]
        return base + knotsNotAbove (table.knots + base + 1, x);
    return findSegmentBeyondWindow (table, x);
}

// The window way of a hint (see segmentHint): when x lies within the five segments around the hint's (moved
// inwards at the ends of the table), its segment is the window's first plus the count of the window's inner knots
// not above x, with no branch on x; beyond the window, the grid search. Counts the look-up and whether the segment
// changed, for the hint's review of its way.
template <typename T, int N>
[[gnu::always_inline]] inline int findSegmentInWindow (const alut<T, N>& table, T x, segmentHint& hint) noexcept
{
    const int k0 = hint.get();
    const int k = windowSegment (table, x, k0);
    hint.set (k);
    hint.countWindowLookup (k != k0);
    return k;
}

// The segment of a spline table that x falls in, starting from the one the hint holds (two comparisons inline; a
// miss goes to findSegmentAway), or through the window when the hint has taken the window way (see segmentHint). Which hint a signal uses changes only how soon its segment is found, never which.
// The test stays a branch although a fifth to a quarter of the amplifiers' look-ups miss: the kernels wait on every
// sample's segment, and a foreseen branch hands them the cached one at once. Searches without it cost more overall:
// the grid alone (three comparisons added up) made the amplifiers 18 to 50 % costlier, the hint's neighbour chosen
// by comparisons 4 to 26 %.
// Always inline, so that the call of a miss sits in the kernel's own build from the start and reaches the search of
// that build directly.
template <typename T, int N>
[[gnu::always_inline]] inline int findSegment (const alut<T, N>& table, T x, segmentHint& hint) noexcept
{
    if (hint.windowed()) [[unlikely]]
        return findSegmentInWindow (table, x, hint);
    hint.countLookup();
    const int k = hint.get();
    if (table.knots[k] <= x && x < table.knots[k + 1])
        return k;
    return findSegmentAway (table, x, k, hint);
}

// The same from the table's own cached segment.
template <typename T, int N>
[[gnu::always_inline]] inline int findSegment (const alut<T, N>& table, T x) noexcept
{
    return findSegment (table, x, table.cachedSegment);
}

// findSegment for each of count inputs in turn, from the table's own cached segment: the same segments. On the
// window way the run's segments pass from one look-up to the next in the routine's own variables, and the hint
// takes the last one and the run's counts once at its end.
template <typename T, int N>
[[gnu::always_inline]] inline void findSegmentsOfRun (const alut<T, N>& table, const T* x, int count, int* segment) noexcept
{
    segmentHint& hint = table.cachedSegment;
    if (! hint.windowed())
    {
        for (int n = 0; n < count; ++n)
            segment[n] = findSegment (table, x[n], hint);
        return;
    }
    int k0 = hint.get();
    std::uint32_t changes = 0;
    for (int n = 0; n < count; ++n)
    {
        const int k = windowSegment (table, x[n], k0);
        changes += k != k0 ? 1u : 0u;
        segment[n] = k0 = k;
    }
    hint.set (k0);
    hint.countWindowLookups (static_cast<std::uint32_t> (count), changes);
}

template <typename T, int N>
inline T cubic (const typename alut<T, N>::segment& s, T d) noexcept
{
    return d * ((s.d * d + s.c) * d + s.b) + s.a;
}

// The same cubic in two halves, (a + b d) + d^2 (c + d d): two multiplies and two additions fewer wait on each
// other than in Horner's form (four steps after d instead of six), for a lookup on a kernel's longest path.
template <typename T, int N>
inline T cubicShallow (const typename alut<T, N>::segment& s, T d) noexcept
{
    const T d2 = d * d;
    return (s.a + s.b * d) + d2 * (s.c + s.d * d);
}

// One segment's cubic, in Horner's form or in the shallow form.
template <bool Shallow, typename T, int N>
[[gnu::always_inline]] inline T segmentValue (const typename alut<T, N>::segment& s, T d) noexcept
{
    if constexpr (Shallow)
        return cubicShallow<T, N> (s, d);
    else
        return cubic<T, N> (s, d);
}

// The nominal curve at x (Shallow: the shallow cubic, for a lookup on a kernel's longest path).
template <bool Shallow = false, typename T, int N>
[[gnu::always_inline]] inline T tableNominal (const alut<T, N>& table, T x, segmentHint& hint) noexcept
{
    const int k = findSegment (table, x, hint);
    return segmentValue<Shallow, T, N> (table.segments[k], x - table.knots[k]);
}

template <bool Shallow = false, typename T, int N>
[[gnu::always_inline]] inline T tableNominal (const alut<T, N>& table, T x) noexcept
{
    return tableNominal<Shallow> (table, x, table.cachedSegment);
}

// The cubic of segment k of a table's nominal and sagged curves weighed together: w of each nominal coefficient and
// 1 - w of the sagged one. The weighing waits only for the segment (which a foreseen branch gives before x is
// known) and the supply's w, so a look-up waits for one cubic after x rather than for two and their weighing; at
// w = 1 it is the nominal cubic itself.
template <typename T, int N>
[[gnu::always_inline]] inline typename alut<T, N>::segment saggedSegment (const alut<T, N>& table, int k, T w) noexcept
{
    const auto& n = table.segments[k];
    const auto& s = table.alternateSegments[k];
    const T v = T (1) - w;
    return { w * n.a + v * s.a, w * n.b + v * s.b, w * n.c + v * s.c, w * n.d + v * s.d };
}

// w of the nominal curve and 1 - w of the sagged curve, over one lookup (the cubic of saggedSegment).
template <bool Shallow = false, typename T, int N>
[[gnu::always_inline]] inline T tableSagged (const alut<T, N>& table, T x, T w, segmentHint& hint) noexcept
{
    const int k = findSegment (table, x, hint);
    return segmentValue<Shallow, T, N> (saggedSegment (table, k, w), x - table.knots[k]);
}

template <bool Shallow = false, typename T, int N>
[[gnu::always_inline]] inline T tableSagged (const alut<T, N>& table, T x, T w) noexcept
{
    return tableSagged<Shallow> (table, x, w, table.cachedSegment);
}

// Within +-level; a value that is not a number reads as 0 (it would otherwise pass both comparisons' else).
template <typename T>
inline T limitTo (T v, T level) noexcept
{
    return v < -level ? -level : (v > level ? level : (v == v ? v : T (0)));
}
} // namespace tubeforge::kernelsteps
