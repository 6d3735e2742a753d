// spicecircuit<T>: operating points, DC transfer sweeps, gain-stage tables and sagged curves.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/runmemo.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "circuits/spice/simulator/simulator.h"
#include "framework/besidework.h"
#include "framework/moduleinterface.h"
#include "platform/notifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace tubeforge
{
namespace
{
bool isKind (const circuit_definition& d, circuitKind k) { return d.isKind (k); }

// A DC transfer that failed after some of its points (out of its points or its time, or at a point that did not
// solve) still gives its curve from the points before the stop; the stop and its cause are told, as the curve is
// then short of the circuit's, and as a curve too short to bend would otherwise be blamed on the circuit's bias.
// The sweep at the sagged supply is named apart: it is told beside the nominal one.
juce::String stoppedSweepText (size_t points, bool sagged, const juce::String& cause)
{
    return juce::String ("the DC transfer sweep") + (sagged ? " at the sagged supply" : "") + " stopped after "
           + juce::String (static_cast<int> (points)) + (points == 1 ? " point" : " points")
           + ", and the curve is built from those: " + cause;
}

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

// A linear stage with tube bias runs its path filters alone: its output is held within the swing its tables span
// about the rest (the sweep's cut-off and saturation), as the tube holds it. Where the sweep measured no curve (its
// output node blocked for DC, a table fallen back to a line), the swing is that of the stage's highest node that no
// source holds (a plate), either way: no output of the stage moves further than that.
template <typename T, typename Table>
std::pair<T, T> swingOfTables (const spicemodel<T>& model, const Table& tableA, const Table& tableB, bool tablesMeasured)
{
    double low = 0.0, high = 0.0;
    bool any = false;
    for (const auto* table : { &tableA, &tableB })
        for (int j = 0; tablesMeasured && j < table->knotCount; ++j)
        {
            const double y = static_cast<double> (table->value (static_cast<T> (table->knotsWide[j])));
            if (! std::isfinite (y))
                continue;
            low = any ? std::min (low, y) : y;
            high = any ? std::max (high, y) : y;
            any = true;
        }
    if (! (any && low < high))
    {
        juce::StringArray held;
        for (const auto& line : model.operatingPointDeck.lines)
            if (const auto tokens = splitAtBlanks (line);
                line.startsWithIgnoreCase ("v") && tokens.size() >= 3 && (tokens[1] == "0" || tokens[2] == "0"))
                held.add ("V" + (tokens[1] == "0" ? tokens[2] : tokens[1]));
        double highest = 0.0;
        for (const auto& v : model.operatingPointResults)
            if (v.name.startsWithIgnoreCase ("V") && ! held.contains (v.name, true) && std::isfinite (v.value))
                highest = std::max (highest, std::abs (v.value));
        any = highest > 0.0;
        low = -highest;
        high = highest;
    }
    // Nothing measured at all leaves the output unlimited rather than silent.
    if (any && low < high)
        return { static_cast<T> (low), static_cast<T> (high) };
    return { std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max() };
}

// The request of a gain stage's, a power stage's or a biased linear stage's own sweep about its bias, on the deck
// built into the model.
template <typename T>
dc_transfer_result gainStageSweepRequest (const spicemodel<T>& model, double bias)
{
    const auto& d = model.definition;
    dc_transfer_result job;
    job.center = bias;
    const bool biasedLinear = isKind (d, circuitKind::linearTubeBias);
    job.mode = biasedLinear ? 4 : 2;
    job.low = biasedLinear ? -300.0 : -250.0;
    job.maxPoints = 256;
    // A push-pull pair's sweep drives its grids apart about the bias (the deck's "BOPPOSITE"): its curve runs from
    // one tube's saturation through the other's, evenly in 240 steps over 100 V either side (with its four flat end points within the most a table takes).
    if (isKind (d, circuitKind::powerStage) && model.dcSweepDeck.text.contains ("\nBOPPOSITE "))
    {
        job.mode = 4;
        job.low = -100.0;
        job.fixedStep = true;
        job.stepCount = 240;
    }
    return job;
}
} // namespace

template <typename T>
void spicecircuit<T>::runOperatingPoint (model_type& model, T supplyScale)
{
    if (! buildDeck (model, deckOperatingPoint, model.operatingPointHash, supplyScale))
        return;
    solveBuiltOperatingPoint (model, model.builtDeckHash, model.builtDeckComplete);
}

template <typename T>
void spicecircuit<T>::solveBuiltOperatingPoint (model_type& model, std::int64_t built, bool complete,
                                                operating_point_ahead* ahead)
{
    if (! complete)
    {
        reportAnalysisFailure (built, "the operating point could not be analysed: names in the netlist could not be resolved.");
        return;
    }
    model.operatingPointHash = built;
    if (! (ahead != nullptr
           && ahead->take (model.operatingPointDeck.lines, model.operatingPointResults, model.definition.outputNodePairs))
        && spiceRunner->operatingPoint (model.operatingPointDeck.lines, model.operatingPointResults,
                                        model.definition.outputNodePairs)
               != 0)
    {
        // Tried again on the next pass.
        model.operatingPointHash = 0;
        reportAnalysisFailure (built, "the operating point could not be solved. " + spiceRunner->lastError());
        return;
    }
    if (isKind (model.definition, circuitKind::tubeStage) || isKind (model.definition, circuitKind::linearTubeBias))
        measureTriodeSlopes (model);
}

template <typename T>
double spicecircuit<T>::operatingPointBias (const model_type& model) const
{
    if (auto* v = findNamedValue (&model.operatingPointResults, "Vgridu2"))
        return v->value;
    if (auto* v = findNamedValue (&model.operatingPointResults, "Vdcinput"))
        return v->value;
    return 0.0;
}

template <typename T>
void spicecircuit<T>::buildDcTransfer (model_type& model, int mode)
{
    auto& d = model.definition;
    if (! buildDeck (model, deckDcSweep, model.dcSweepHash, T (1)))
        return;
    const std::int64_t built = model.builtDeckHash;
    if (! model.builtDeckComplete)
    {
        reportAnalysisFailure (built, "the DC transfer could not be analysed: names in the netlist could not be resolved.");
        return;
    }
    dc_transfer_result job;
    job.jobNames = d.analysisOptions;
    job.mode = mode;
    job.maxPoints = 256;
    // A transistor stage's sweep (mode 6) runs in even steps of about 0.05 V: a signal of a tenth of a volt spans two
    // knots, and its third harmonic comes out right (at 0.11 V steps it was 5 dB low).
    switch (mode)
    {
        case 1: job.low = -4.5, job.high = 4.5, job.stepScale = 1.0, job.stepCount = 100, job.fixedStep = false; break;
        case 3: job.low = -9.0, job.high = 9.0, job.stepScale = 0.3, job.stepCount = 100, job.fixedStep = false; break;
        case 5: job.low = -25.0, job.high = 25.0, job.stepScale = 0.7, job.stepCount = 100, job.fixedStep = false; break;
        default: job.low = -1.0, job.high = 10.0, job.stepScale = 1.0, job.stepCount = 230, job.fixedStep = true; break;
    }
    const double bias = operatingPointBias (model);
    const int rc = spiceRunner->dcTransfer (model.dcSweepDeck.lines, job, d.outputNodePairs);
    if (job.sweep.empty() || job.outA.size() != job.sweep.size())
    {
        reportAnalysisFailure (built, "the DC transfer sweep gave no points; the previous curve stays. "
                                          + (rc != 0 ? spiceRunner->lastError() : juce::String()));
        return;
    }
    if (rc != 0)
        reportAnalysisFailure (built, stoppedSweepText (job.sweep.size(), &model != &modelA, spiceRunner->lastError()));
    model.dcSweepHash = built;
    if (mode == 6)
        job = denseAcrossTransition (model.dcSweepDeck.lines, job, d.outputNodePairs, *spiceRunner);
    const size_t n = job.sweep.size();
    // Built on a copy outside the install lock; the lock is held only to put it into service.
    auto staged = std::make_unique<table_type> (model.transferA);
    auto& table = *staged;
    table.clear();
    const double u = std::max (static_cast<double> (n) / 246.0, 1.0);
    if (mode == 5)
    {
        if (job.dcInput.size() != n || job.dcOutput.size() != n)
        {
            installBuilt (model.transferA, table);
            return;
        }
        double least = std::numeric_limits<double>::infinity(), greatest = -least;
        for (size_t i = 0; i < n; ++i)
            if (job.dcInput[i] != 0.0)
            {
                const double r = job.dcOutput[i] / job.dcInput[i];
                least = std::min (least, r);
                greatest = std::max (greatest, r);
            }
        const double span = greatest - least;
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = std::min (static_cast<size_t> (static_cast<double> (k) * u), n - 1);
            if (job.dcInput[i] == 0.0)
                continue;
            const double r = job.dcOutput[i] / job.dcInput[i];
            // Without any spread of the ratio the switch never changes: it transmits fully everywhere.
            const double y = span > 0.0 ? juce::jlimit (0.0, 1.0, (r - least) / span) : 1.0;
            table.addPoint (job.dcInput[i], y, true);
        }
    }
    else
        for (double s = 0.0; s < static_cast<double> (n); s += u)
        {
            const size_t i = static_cast<size_t> (s);
            if (mode == 6)
            {
                const double cathode = i < job.cathode.size() ? job.cathode[i] : 0.0;
                const double input = i < job.dcInput.size() ? job.dcInput[i] : 0.0;
                table.addPoint (input - bias - cathode, job.outA[i], true);
            }
            else
                table.addPoint (job.sweep[i], job.outA[i], true);
        }
    int flags = mode == 5 ? (alutFlag::flatEnds | alutFlag::akima)
                          : (alutFlag::normaliseSlope | alutFlag::removeOffset | alutFlag::flatEnds | alutFlag::akima);
    if (d.hasAnalysisOption ("dcmonotonic"))
        flags |= alutFlag::monotonic;
    // The soft clip's curve has its knee within millivolts of 0 at high gain: its slope at 0 is the fit's own
    // derivative, so that the kernel's small-signal gain is its path's.
    // So has a transistor stage whose source is held: its whole transition lies within a few millivolts of the bias,
    // where a secant of a millivolt either side reads the slope several per cent low.
    if (mode == 1 || mode == 6)
        flags |= alutFlag::slopeAtZero;
    table.build (flags, 0.0f);
    installBuilt (model.transferA, table);
}

template <typename T>
int spicecircuit<T>::inputPinNamed (const char* name, bool prefix)
{
    for (int i = 0; i < jcCircuitCommon::numPins; ++i)
    {
        const auto n = this->getInputPinName (i);
        if (prefix ? n.startsWithIgnoreCase (name) : n.equalsIgnoreCase (name))
            return i;
    }
    return -1;
}

template <typename T>
void spicecircuit<T>::storeSupplyVoltages()
{
    auto supplyVoltage = [this] (int pin, double& v) {
        if (pin < 0)
            return false;
        const juce::var answer = this->getSourceMeta (pin, "V");
        if (answer.isVoid())
            return false;
        // A reading that is no supply voltage (not a number, or below a tenth of a volt) leaves the stage at its
        // own, and is said once.
        v = answer.isDouble() ? static_cast<double> (answer) : 0.0;
        if (std::isfinite (v) && v >= 0.1)
        {
            v = supplyValueForState (v);
            return true;
        }
        reportOnce ("In circuit " + this->getTypeName() + ", the supply on input " + this->getInputPinName (pin)
                    + " gave no usable voltage (" + answer.toString() + "); the stage keeps its own.");
        return false;
    };
    double v = 0.0;
    if (isKind (modelA.definition, circuitKind::powerStage))
    {
        if (supplyVoltage (inputPinNamed ("HT", false), v))
            this->storeParameter ("VHT", v, true);
        if (supplyVoltage (inputPinNamed ("HT2", false), v))
            this->storeParameter ("VHT2", v, true);
        return;
    }
    if (supplyVoltage (inputPinNamed ("V", true), v))
    {
        this->storeParameter ("VPP", v, true);
        this->storeParameter ("VHT", v, true);
        this->storeParameter ("VHT2", v, true);
    }
}

// The output of a sweep at one of its inputs, by straight lines between its points (the nearest end outside them).
static double valueAtSweep (const std::vector<double>& sweep, const std::vector<double>& out, double at)
{
    std::vector<size_t> order (sweep.size());
    std::iota (order.begin(), order.end(), size_t (0));
    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return sweep[a] < sweep[b]; });
    if (order.empty())
        return 0.0;
    if (at <= sweep[order.front()])
        return out[order.front()];
    for (size_t k = 1; k < order.size(); ++k)
        if (at <= sweep[order[k]])
        {
            const double x0 = sweep[order[k - 1]], x1 = sweep[order[k]];
            const double f = x1 > x0 ? (at - x0) / (x1 - x0) : 0.0;
            return out[order[k - 1]] + f * (out[order[k]] - out[order[k - 1]]);
        }
    return out[order.back()];
}

template <typename T>
double spicecircuit<T>::gainStageFeedback (bool& found)
{
    const double share = evaluateMeasure ("<PlateToGrid>", found);
    found = found && std::isfinite (share) && share != 0.0;
    return found ? share : 0.0;
}

template <typename T>
int spicecircuit<T>::buildGainStageTransfer (model_type& model, T supplyScale, float inputScaleA, float inputScaleB)
{
    auto& d = model.definition;
    if (! buildDeck (model, deckDcSweep, model.dcSweepHash, supplyScale))
        return 1;
    const std::int64_t built = model.builtDeckHash;
    if (! model.builtDeckComplete)
    {
        reportAnalysisFailure (built, "the stage's transfer curve could not be analysed: names in the netlist could not be resolved.");
        return 1;
    }
    const double bias = operatingPointBias (model);
    const bool biasedLinear = isKind (d, circuitKind::linearTubeBias);
    dc_transfer_result job = gainStageSweepRequest (model, bias);
    const int rc = spiceRunner->dcTransfer (model.dcSweepDeck.lines, job, d.outputNodePairs);
    const size_t n = job.sweep.size();
    if (n == 0 || job.outA.size() != n)
    {
        reportAnalysisFailure (built, "the stage's transfer sweep gave no points; the previous curves stay. "
                                          + (rc != 0 ? spiceRunner->lastError() : juce::String()));
        return 1;
    }
    // Told now: the sweeps after this one leave the runner's error as theirs.
    if (rc != 0)
        reportAnalysisFailure (built, stoppedSweepText (n, &model != &modelA, spiceRunner->lastError()));
    model.dcSweepHash = built;
    // A gain stage's curve comes from evenly spaced points fitted by a natural cubic spline, whose curvature (which
    // sets the harmonics of small and medium signals) is continuous across the knots. Power stages and linear bias
    // stages keep the Akima fit through their own sweep; a power stage whose class says "evensweep" takes it through
    // the even points (a single-ended pentode's own sweep leaves its curvature about the bias to the fit: the
    // Sundowner's H2 read 3.6 dB under its circuit's, and moved 1.7 dB with a 0.8 % change of its supply).
    const bool evenPoints = isKind (d, circuitKind::tubeStage);
    const bool densePoints = evenPoints || (isKind (d, circuitKind::powerStage) && d.hasAnalysisOption ("evensweep"));
    const auto points = densePoints ? densePointsAroundBias (model.dcSweepDeck.lines, job, d.outputNodePairs, *spiceRunner) : job;
    int result = 1;
    {
        // Both tables are built on copies outside the install lock; the lock is held only to put them into service.
        auto stagedA = std::make_unique<table_type> (model.transferA);
        auto stagedB = std::make_unique<table_type> (model.transferB);
        auto& tableA = *stagedA;
        auto& tableB = *stagedB;
        tableA.clear();
        tableB.clear();
        const bool withB = points.outB.size() == points.sweep.size();
        // A stage whose plate feeds its own grid back (the measure "<PlateToGrid>": the share of a plate swing its
        // grid takes with the input held) bends inside that loop: the grid swings by the drive plus that share of
        // the plate's swing. Its curve is read on the drive, grid less the plate's share, so that the loop takes
        // the curvature down as the circuit's does (the sweep holds the grid, which the loop would not). The slope
        // at the bias is normalised as before: the path filter gives the closed loop's own gain.
        bool fedBack = false;
        const double plateToGrid = gainStageFeedback (fedBack);
        const double plateAtBias = fedBack ? valueAtSweep (points.sweep, points.outA, bias) : 0.0;
        for (size_t j = 0; j < points.sweep.size(); ++j)
        {
            const double x = points.sweep[j] - bias - (fedBack ? plateToGrid * (points.outA[j] - plateAtBias) : 0.0);
            tableA.addPoint (x, points.outA[j], true);
            if (withB)
                tableB.addPoint (x, points.outB[j], true);
        }
        const int flags = alutFlag::normaliseSlope | alutFlag::removeOffset | alutFlag::flatEnds
                          | (evenPoints ? alutFlag::keepDirection : alutFlag::akima);
        const int a = tableA.build (flags, inputScaleA);
        const int b = tableB.build (flags, inputScaleB);
        if (a == alutBuild::fallbackLine || b == alutBuild::fallbackLine)
            result = 0;
        const auto swing = biasedLinear ? swingOfTables (model, tableA, tableB,
                                                         a != alutBuild::fallbackLine && b != alutBuild::fallbackLine)
                                        : std::pair<T, T> (model.swingLow, model.swingHigh);
        // The sag pass builds modelB on these input axes; the refit of the sagged set resets the tables' own.
        if (&model == &modelA)
            nominalInputScale = { tableA.inputScale, tableB.inputScale };
        optionalScopedLock l (this->circuitLock);
        model.transferA = std::move (tableA);
        model.transferB = std::move (tableB);
        model.swingLow = swing.first;
        model.swingHigh = swing.second;
    }
    // A stage whose plate drives the network its class carries: the plate's output impedance over the same drive.
    if (carriesPlateLoad() && &model == &modelA && ! points.sweep.empty())
    {
        const auto range = std::minmax_element (points.sweep.begin(), points.sweep.end());
        buildPlateImpedance (model, *range.first, *range.second, bias);
    }
    // A straight line from a sweep that stopped is the stop's doing, told above.
    if (result == 0 && rc == 0)
    {
        if (isKind (d, circuitKind::powerStage))
            reportOnce ((this->module != nullptr ? this->module->getName() : juce::String())
                        + ": The poweramp stage has zero gain. The bias is possibly incorrect for these tubes.");
        else if (! biasedLinear)
            reportOnce ("A gain stage has zero gain: " + this->getTypeName());
    }
    model.dcResults = job.derivatives;

    for (const auto& c : d.components)
    {
        if (! c.name.startsWith ("<"))
            continue;
        const juce::String key = c.name.substring (1, c.name.length() - 1);
        const circuit_component* source = d.findComponent (c.name);
        const juce::String expression = source->text.substring (1, std::max (1, source->text.length() - 1));
        double value = evaluateExpression (expression, d.components, &model.operatingPointResults, &model.dcResults);
        // A measure that divides by a difference the sweep did not move (a node that stands still) counts as 0: a
        // value that is not a number would otherwise reach every deck that uses it.
        if (! std::isfinite (value))
        {
            reportOnce ("In circuit " + this->getTypeName() + ", the measure " + key
                        + " divides by zero; it counts as 0.");
            value = 0.0;
        }
        bool stored = false;
        for (auto& mv : d.metaValues)
            if (! stored && mv.name.equalsIgnoreCase (key))
                mv.value = value, stored = true;
        if (! stored)
            d.metaValues.push_back ({ key, value });
    }
    return result;
}

template <typename T>
void spicecircuit<T>::buildSaggedCurves (int supplyInput)
{
    const juce::var answer = supplyInput >= 0 ? this->getSourceMeta (supplyInput, "Vdrop") : juce::var();
    if (! answer.isDouble() || static_cast<double> (answer) >= stiffSupplyRatio (supplyInput))
    {
        sagCurvesReady = false;
        return;
    }
    const T vdrop = static_cast<T> (static_cast<double> (answer));
    solveSaggedOperatingPoint (vdrop);
    buildGainStageTransfer (modelB, vdrop, static_cast<float> (nominalInputScale[0]), static_cast<float> (nominalInputScale[1]));
    // The nominal tables take the sagged curves on copies outside the install lock; the lock is held only to put
    // them into service.
    auto refit = [] (const table_type& nominal, const table_type& sagged) {
        auto staged = std::make_unique<table_type> (nominal);
        auto& table = *staged;
        std::vector<double> values;
        for (int j = 0; j < table.knotCount; ++j)
            values.push_back (static_cast<double> (sagged.value (static_cast<T> (table.knotsWide[j]))));
        // The flat ends of an Akima table (the power stages') are its two outermost knots on each side: the sagged
        // curve is held flat there too, at its value at the outermost measured knot. Otherwise its outer segments
        // are cubics that run away beyond the ends, and a hard drive reads them far out.
        const size_t n = values.size();
        if (table.isAkima && n >= 6)
        {
            values[0] = values[1] = values[2];
            values[n - 1] = values[n - 2] = values[n - 3];
        }
        table.fitAlternate (values);
        return staged;
    };
    std::unique_ptr<table_type> refittedA, refittedB;
    if (modelA.definition.hasOutA)
        refittedA = refit (modelA.transferA, modelB.transferA);
    if (modelA.definition.hasOutB)
        refittedB = refit (modelA.transferB, modelB.transferB);
    {
        optionalScopedLock l (this->circuitLock);
        if (refittedA != nullptr)
            modelA.transferA = std::move (*refittedA);
        if (refittedB != nullptr)
            modelA.transferB = std::move (*refittedB);
        sagCurvesReady = true;
    }
    installPlateMeans();
}

template <typename T>
void spicecircuit<T>::sweepSaggedAhead (int supplyInput, spice_run_memo& memo, besideWork& helper)
{
    // Only the simulator adapter's runner is known to take runs from two threads at once.
    if (spiceRunner != &spice_runner::standard() || saggedPlateRests())
        return;
    const juce::var answer = supplyInput >= 0 ? this->getSourceMeta (supplyInput, "Vdrop") : juce::var();
    if (! answer.isDouble() || static_cast<double> (answer) >= stiffSupplyRatio (supplyInput))
        return;
    const T vdrop = static_cast<T> (static_cast<double> (answer));
    // The sagged operating point reads nothing the nominal sweep finds: solved here first, it is the one the pass
    // over the sagged curves finds in place (its deck unchanged, it is not solved again).
    runOperatingPoint (modelB, vdrop);
    if (modelB.operatingPointHash == 0 || ! buildDeck (modelB, deckDcSweep, modelB.dcSweepHash, vdrop)
        || ! modelB.builtDeckComplete)
        return;
    auto request = gainStageSweepRequest (modelB, operatingPointBias (modelB));
    const bool evenPoints = isKind (modelB.definition, circuitKind::tubeStage);
    // What the helper reads is its own: the deck, the node pairs and the request are copied.
    helper.start ([&memo, deck = modelB.dcSweepDeck.lines, pairs = modelB.definition.outputNodePairs, request,
                   evenPoints]() mutable {
        try
        {
            memo.dcTransfer (deck, request, pairs);
            if (evenPoints && ! request.sweep.empty() && request.outA.size() == request.sweep.size())
                densePointsAroundBias (deck, request, pairs, memo);
        }
        catch (...)
        {
        }
    });
}

template <typename T>
void spicecircuit<T>::buildTransferCurves()
{
    const auto& d = modelA.definition;
    {
        const juce::var peak = this->getParameterValue ("fVPeakToPeak");
        optionalScopedLock l (this->circuitLock);
        modelA.clipLevel = peak.isDouble() ? static_cast<T> (0.5 * static_cast<double> (peak)) : T (4.5);
    }
    switch (static_cast<circuitKind> (d.kind))
    {
        case circuitKind::tubeStage:
        case circuitKind::powerStage:
        case circuitKind::linearTubeBias:
        {
            storeSupplyVoltages();
            runOperatingPoint (modelA, T (1));
            const bool sags = ! isKind (d, circuitKind::linearTubeBias);
            const int supply = isKind (d, circuitKind::powerStage) ? inputPinNamed ("HT", false) : inputPinNamed ("V", true);
            // The sagged curves' sweeps run beside the nominal one where a thread is free; the pass over the
            // sagged curves then takes their records from the memo (the memo goes after the helper has ended).
            spice_run_memo saggedRuns (*spiceRunner);
            besideWork saggedAhead;
            if (sags)
                sweepSaggedAhead (supply, saggedRuns, saggedAhead);
            buildGainStageTransfer (modelA, T (1), 0.0f, 0.0f);
            if (! sags)
            {
                sagCurvesReady = false;
                break;
            }
            if (saggedAhead.joinable())
            {
                saggedAhead.join();
                auto* const own = spiceRunner;
                spiceRunner = &saggedRuns;
                try
                {
                    buildSaggedCurves (supply);
                }
                catch (...)
                {
                    spiceRunner = own;
                    throw;
                }
                spiceRunner = own;
            }
            else
                buildSaggedCurves (supply);
            break;
        }
        case circuitKind::softClip: buildDcTransfer (modelA, 1); break;
        case circuitKind::diode:
        case circuitKind::unusedDiodeLike: buildDcTransfer (modelA, 3); break;
        case circuitKind::diodeSwitch:
            this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 2, true);
            buildDcTransfer (modelA, 5);
            removeParameter ("SWITCH_DIODE_OPENED_CLOSED");
            sagCurvesReady = false;
            break;
        case circuitKind::transistorStage:
            runOperatingPoint (modelA, T (1));
            buildDcTransfer (modelA, 6);
            break;
        default: break;
    }
}

template void spicecircuit<float>::runOperatingPoint (spicemodel<float>&, float);
template void spicecircuit<float>::solveBuiltOperatingPoint (spicemodel<float>&, std::int64_t, bool, operating_point_ahead*);
template double spicecircuit<float>::operatingPointBias (const spicemodel<float>&) const;
template void spicecircuit<float>::buildDcTransfer (spicemodel<float>&, int);
template int spicecircuit<float>::inputPinNamed (const char*, bool);
template void spicecircuit<float>::storeSupplyVoltages();
template int spicecircuit<float>::buildGainStageTransfer (spicemodel<float>&, float, float, float);
template double spicecircuit<float>::gainStageFeedback (bool&);
template void spicecircuit<float>::buildSaggedCurves (int);
template void spicecircuit<float>::sweepSaggedAhead (int, spice_run_memo&, besideWork&);
template void spicecircuit<float>::buildTransferCurves();
template void spicecircuit<double>::runOperatingPoint (spicemodel<double>&, double);
template void spicecircuit<double>::solveBuiltOperatingPoint (spicemodel<double>&, std::int64_t, bool, operating_point_ahead*);
template double spicecircuit<double>::operatingPointBias (const spicemodel<double>&) const;
template void spicecircuit<double>::buildDcTransfer (spicemodel<double>&, int);
template int spicecircuit<double>::inputPinNamed (const char*, bool);
template void spicecircuit<double>::storeSupplyVoltages();
template int spicecircuit<double>::buildGainStageTransfer (spicemodel<double>&, double, float, float);
template double spicecircuit<double>::gainStageFeedback (bool&);
template void spicecircuit<double>::buildSaggedCurves (int);
template void spicecircuit<double>::sweepSaggedAhead (int, spice_run_memo&, besideWork&);
template void spicecircuit<double>::buildTransferCurves();
} // namespace tubeforge
