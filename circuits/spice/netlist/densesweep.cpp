#include "circuits/spice/netlist/densesweep.h"

#include "circuits/spice/netlist/netlisttext.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
// Points a gain-stage sweep adds between the ends of the stage's own sweep, evenly spaced, so that the table is
// accurate where the signal spends its time: the stage's own sweep places few points between cut-off and
// saturation, and a cubic through them misplaces the curvature (and so the harmonics) around the bias.
constexpr int densePointCount = 96;

// The grid-short resistor of a deck set for sweep points (0.1 ohm), as the stage's own sweep sets it.
juce::StringArray withGridShorted (const juce::StringArray& deck)
{
    juce::StringArray lines (deck);
    for (int i = 0; i < lines.size(); ++i)
        if (firstTokenOf (lines[i]).equalsIgnoreCase ("rgridshort"))
        {
            auto tokens = splitAtBlanks (lines[i]);
            if (tokens.size() >= 4)
            {
                tokens.set (3, "0.1");
                lines.set (i, tokens.joinIntoString (" "));
            }
        }
    return lines;
}
} // namespace

// The points of a gain-stage table: the stage's sweep outside the span it covers between cut-off and saturation,
// and inside it evenly spaced points of a second, fixed-step sweep. When that sweep fails the stage's own points
// stay.
dc_transfer_result densePointsAroundBias (const juce::StringArray& deck, const dc_transfer_result& stageSweep,
                                          const spice_node_pairs& nodePairs, spice_runner& runner)
{
    const size_t n = stageSweep.sweep.size();
    if (n < 2)
        return stageSweep;
    // From the last point of the cut-off plateau (the output of the lowest input) to the highest input.
    std::vector<size_t> order (n);
    std::iota (order.begin(), order.end(), size_t (0));
    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return stageSweep.sweep[a] < stageSweep.sweep[b]; });
    const double plateau = stageSweep.outA[order.front()];
    size_t first = 0;
    while (first + 1 < n && std::abs (stageSweep.outA[order[first + 1]] - plateau) <= 1e-9 * std::abs (plateau))
        ++first;
    const double low = stageSweep.sweep[order[first]], high = stageSweep.sweep[order.back()];
    if (! (high > low))
        return stageSweep;
    dc_transfer_result dense;
    dense.mode = 3;  // a plain sweep of V(OutA) and V(OutB)
    dense.fixedStep = true;
    // A fixed sweep's first step is a tenth of its range: started that far below the plateau's last point, its
    // even steps begin there. (Begun at the plateau, the first even point stood a tenth of the range above it, and a
    // pair biased a few volts above cut-off had its bias in that hole: the cubic across it lost the curvature there.)
    dense.low = low - (high - low) / 9.0;
    dense.high = high;
    dense.stepCount = densePointCount;
    dense.maxPoints = densePointCount + 16;
    // Where the stage is slow to solve from scratch its sweep kept the solutions it found (on the same circuit, its
    // grid shorted as here): the second sweep starts from the one nearest its first point.
    const size_t kept = stageSweep.solutionInputs.size(), nodes = (size_t) stageSweep.solutionNodes.size();
    if (kept > 0 && nodes > 0 && stageSweep.solutionValues.size() == kept * nodes)
    {
        size_t nearest = 0;
        for (size_t i = 1; i < kept; ++i)
            if (std::abs (stageSweep.solutionInputs[i] - dense.low) < std::abs (stageSweep.solutionInputs[nearest] - dense.low))
                nearest = i;
        dense.solutionNodes = stageSweep.solutionNodes;
        dense.solutionInputs = { stageSweep.solutionInputs[nearest] };
        dense.solutionValues.assign (stageSweep.solutionValues.begin() + (std::ptrdiff_t) (nearest * nodes),
                                     stageSweep.solutionValues.begin() + (std::ptrdiff_t) ((nearest + 1) * nodes));
    }
    if (runner.dcTransfer (withGridShorted (deck), dense, nodePairs) != 0 || dense.sweep.size() < 8
        || dense.outA.size() != dense.sweep.size())
        return stageSweep;
    const bool withB = stageSweep.outB.size() == n;
    if (withB && dense.outB.size() != dense.sweep.size())
        return stageSweep;
    const auto denseRange = std::minmax_element (dense.sweep.begin(), dense.sweep.end());
    // The stage's own points in the gaps of the even ones (the first step of a fixed sweep may be a wider one).
    std::vector<double> xs (dense.sweep);
    std::sort (xs.begin(), xs.end());
    double widest = 0.0;
    for (size_t i = 1; i < xs.size(); ++i)
        widest = std::max (widest, xs[i] - xs[i - 1]);
    const double spacing = (*denseRange.second - *denseRange.first) / densePointCount;
    dc_transfer_result points = dense;
    for (size_t j = 0; j < n; ++j)
    {
        const double x = stageSweep.sweep[j];
        bool inside = x >= *denseRange.first && x <= *denseRange.second;
        if (inside && widest > 1.5 * spacing)
        {
            const auto above = std::lower_bound (xs.begin(), xs.end(), x);
            inside = above == xs.begin() || above == xs.end() || *above - *(above - 1) <= 1.5 * spacing;
        }
        if (inside)
            continue;
        points.sweep.push_back (x);
        points.outA.push_back (stageSweep.outA[j]);
        if (withB)
            points.outB.push_back (stageSweep.outB[j]);
    }
    if (! withB)
        points.outB.clear();
    // In order of the input: the table's ends are its first and its last point.
    std::vector<size_t> sorted (points.sweep.size());
    std::iota (sorted.begin(), sorted.end(), size_t (0));
    std::stable_sort (sorted.begin(), sorted.end(), [&] (size_t a, size_t b) { return points.sweep[a] < points.sweep[b]; });
    // A flat run at either end (the cut-off plateau, the plate at its floor) keeps only its point nearest the
    // curve: the table's flat end carries it on, and its few, far-apart points would make the cubic ring between
    // them, above and below the plateau, so that the curve falls again.
    auto same = [] (double a, double b) { return std::abs (a - b) <= 1e-9 * std::max (std::abs (a), std::abs (b)); };
    auto flat = [&] (size_t a, size_t b) {
        return same (points.outA[a], points.outA[b]) && (! withB || same (points.outB[a], points.outB[b]));
    };
    size_t from = 0, to = sorted.size() - 1;
    while (from + 1 < to && flat (sorted[from], sorted[from + 1]))
        ++from;
    while (to > from + 1 && flat (sorted[to], sorted[to - 1]))
        --to;
    sorted = std::vector<size_t> (sorted.begin() + (std::ptrdiff_t) from, sorted.begin() + (std::ptrdiff_t) to + 1);
    dc_transfer_result ordered;
    for (size_t i : sorted)
    {
        ordered.sweep.push_back (points.sweep[i]);
        ordered.outA.push_back (points.outA[i]);
        if (withB)
            ordered.outB.push_back (points.outB[i]);
    }
    return ordered;
}

// A transistor stage's sweep (mode 6) with the stage's whole transition between its two clipped ends inside a few of
// its even steps (a bypassed source held, so that the stage has its whole gain): a second, fixed-step sweep of
// densePointCount steps across that span (from the last step still at one end to the first at the other), its
// points in place of the stage's own there; outside it every other point of the stage's own sweep stays, so that the
// table holds them all. Without it the curve ran through one or two points from cut-off to saturation, and its
// slope at the bias (the kernel's small-signal gain) and its offset were guesses. A transition that spans more than
// half as many steps as the second sweep has, or a failed second sweep, leaves the stage's own points.
dc_transfer_result denseAcrossTransition (const juce::StringArray& deck, const dc_transfer_result& stageSweep,
                                          const spice_node_pairs& nodePairs, spice_runner& runner)
{
    const size_t n = stageSweep.sweep.size();
    if (n < 4 || stageSweep.outA.size() != n || stageSweep.dcInput.size() != n)
        return stageSweep;
    const auto range = std::minmax_element (stageSweep.outA.begin(), stageSweep.outA.end());
    const double swing = *range.second - *range.first;
    if (! (swing > 0.0))
        return stageSweep;
    // The steps at which the output has left its first end and not yet reached its last (within 1 % of the swing).
    size_t first = 0, last = n - 1;
    while (first + 1 < n && std::abs (stageSweep.outA[first + 1] - stageSweep.outA.front()) <= 0.01 * swing)
        ++first;
    while (last > first + 1 && std::abs (stageSweep.outA[last - 1] - stageSweep.outA.back()) <= 0.01 * swing)
        --last;
    if (last - first > (size_t) densePointCount / 2)
        return stageSweep;
    const double low = stageSweep.sweep[first], high = stageSweep.sweep[last];
    if (! (high > low))
        return stageSweep;
    dc_transfer_result dense;
    dense.mode = stageSweep.mode;
    dense.fixedStep = true;
    // A fixed sweep's first step is a tenth of its range: started that far below, its even steps begin at `low`.
    dense.low = low - (high - low) / 9.0;
    dense.high = high;
    dense.stepCount = densePointCount;
    dense.maxPoints = densePointCount + 16;
    if (runner.dcTransfer (deck, dense, nodePairs) != 0 || dense.sweep.size() < 8 || dense.outA.size() != dense.sweep.size()
        || dense.dcInput.size() != dense.sweep.size())
        return stageSweep;
    const bool withCathode = stageSweep.cathode.size() == n && dense.cathode.size() == dense.sweep.size();
    dc_transfer_result points;
    points.mode = stageSweep.mode;
    auto take = [&] (const dc_transfer_result& from, size_t i) {
        points.sweep.push_back (from.sweep[i]);
        points.outA.push_back (from.outA[i]);
        points.dcInput.push_back (from.dcInput[i]);
        if (withCathode)
            points.cathode.push_back (from.cathode[i]);
    };
    for (size_t i = 0; i < first; i += 2)
        take (stageSweep, i);
    for (size_t i = 0; i < dense.sweep.size(); ++i)
        if (dense.sweep[i] >= low && dense.sweep[i] <= high)
            take (dense, i);
    std::vector<size_t> after;
    for (size_t i = n - 1; i > last; i -= std::min<size_t> (2, i - last))
        after.push_back (i);
    for (auto i = after.rbegin(); i != after.rend(); ++i)
        take (stageSweep, *i);
    return points;
}
} // namespace tubeforge
