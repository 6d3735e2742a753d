// The DC point solver: sweeps, the points it keeps and starts from, grids, limits.

#include "circuits/spice/simulator/dcpointsolver.h"

#include <cmath>
#include <limits>

namespace tubeforge::spice_detail
{
// Solves a circuit at a series of DC input voltages through "dc vdcinput" sweeps and gives node
// voltages, resistor currents and slopes at the points reached. solve walks from the last point in
// steps limited by the slope of the watched node, while solvePoints first tries to cover evenly
// spaced points with one sweep. sweep is the common way to the simulator: it starts from a kept
// solution, takes a plot that a copy ran ahead, or solves from scratch. Readings come from the
// current plot, grid or values taken ahead, so they must be made before the next point is solved.
bool slowToStart (const library& sim)
{
    constexpr int plainGminSteps = 20;
    int gminSteps = 0;
    bool sourceSteps = false;
    for (const auto* lines : { &sim.stdoutLines, &sim.stderrLines })
        for (auto& l : *lines)
        {
            gminSteps += l.contains ("Trying gmin") ? 1 : 0;
            sourceSteps = sourceSteps || l.containsIgnoreCase ("source stepping");
        }
    // Twenty lines of gmin steps still count as a plain start and the twenty-first does not; one
    // mention of source stepping is enough by itself.
    return gminSteps > plainGminSteps || sourceSteps;
}

// The alterations are replayed in their original order after the deck is loaded, and the first
// failure stops the sequence. The error text stays local, so callers report a failure in their own
// words.
bool loadRunCircuit (library& sim, const juce::StringArray& deck, const juce::StringArray& alterations)
{
    juce::String error;
    bool ready = sim.ensureReady (error) && sim.loadCircuit (deck, error);
    for (int k = 0; ready && k < alterations.size(); ++k)
        ready = sim.command (alterations[k], error);
    return ready;
}

// Commands DC transfers took from copies that ran them ahead.
std::atomic<long> commandsTakenAhead { 0 };
// Commands DC transfers started from a solution they had (see dcPointSolver::knownStart).
std::atomic<long> commandsStartedFromSolution { 0 };

// Whether the last DC transfer this thread ran had a command that took long (the circuit is slow to solve from
// scratch): the next one, on the same stage more often than not, then sends commands it will need ahead.
thread_local bool lastTransferWasSlow = false;

double sweepEndPastLast (double from, double h, size_t points)
{
    // The step is added repeatedly rather than multiplied, to gather the same rounding as a sweep
    // does. From 1 with step 0.5 and 3 points, x reaches 2 and the end is 2.25, so 2.5 stays
    // outside.
    double x = from;
    for (size_t k = 1; k < points; ++k)
        x += h;
    return x + 0.5 * h;
}

dcPointSolver::~dcPointSolver()
{
    slowCommands = false;
    settleConditional();
    dropAhead();
    for (auto& c : sent)
        c.helper.detach();
}

bool dcPointSolver::plotValues (const juce::String& vector, std::vector<double>& out)
{
    // While taken is set, the current plot belongs to a copy, and this circuit's own simulator
    // still holds an older one.
    return taken != nullptr ? taken->values (vector, out) : ctx.sim.values (vector, out);
}

bool dcPointSolver::plotLastValue (const juce::String& vector, double& value)
{
    return taken != nullptr ? taken->lastValue (vector, value) : ctx.sim.lastValue (vector, value);
}

juce::String dcPointSolver::sweepCommand (double from, double to, double h)
{
    return "dc vdcinput " + formatSpiceNumber (from) + " " + formatSpiceNumber (to) + " " + formatSpiceNumber (h);
}

bool dcPointSolver::withinLimits (int morePoints)
{
    // Points are charged before the command runs, so failed sweeps count too. Both limits are
    // tested between commands; a command already running is not interrupted here.
    solvedPoints += morePoints;
    if (solvedPoints > dcMaximumPoints)
    {
        ctx.error = "the DC transfer needed more than " + juce::String (dcMaximumPoints) + " points and was stopped";
        return false;
    }
    if (started.seconds() > dcMaximumSeconds)
    {
        ctx.error = "the DC transfer took longer than " + juce::String (dcMaximumSeconds)
                  + " s of processor time and was stopped";
        return false;
    }
    return true;
}

bool dcPointSolver::sweep (double from, double to, double h, int points)
{
    aheadValues = nullptr;
    if (! withinLimits (points))
        return false;
    const auto cmd = sweepCommand (from, to, h);
    // A kept solution close enough to the start comes before a plot sent ahead, which is looked up
    // only when there is none.
    const auto* start = knownStart (from);
    const bool warm = start != nullptr;
    taken = warm ? nullptr : sentPlot (cmd);
    bool slowStart = false;
    if (taken != nullptr)
    {
        ++commandsTakenAhead;
        slowStart = taken->slowStart;
    }
    else
    {
        // Processor time, not the clock on the wall: on a busy machine a quick command may wait long for a core.
        const double began = started.seconds();
        const auto errorBefore = ctx.error;
        bool ran = warm && loadCircuitStartingAt (start->values) && ctx.sim.analysis (cmd, ctx.error);
        if (ran)
            ++commandsStartedFromSolution;
        // A start that does not lead to a solution leaves the command to start from scratch.
        if (! ran && ! (loadOwnCircuit() && ctx.sim.analysis (cmd, ctx.error)))
            return false;
        // A failed warm start may have left its message in ctx.error although the start from
        // scratch then succeeded, so the earlier text is put back.
        ctx.error = errorBefore;
        slowStart = slowToStart (ctx.sim);
        if (started.seconds() - began > slowCommandSeconds)
            slowCommands = lastTransferWasSlow = true;
    }
    if (! solved)
    {
        // Node names exist only after the first analysis. Given points are put in that node order
        // at once, before keepPoints adds points to the same list.
        readNames (ctx, plotVectors());
        nameGivenPoints();
    }
    solved = true;
    // Once a start was slow this stays set, and from then on the points of each successful sweep
    // are kept as later starts.
    startFromKnown = startFromKnown || slowStart;
    updateSlope();
    if (startFromKnown)
    {
        if (taken != nullptr)
            keepPoints (*taken);
        else
            keepPoints (ctx.sim);
    }
    return true;
}

void dcPointSolver::takeGivenPoints (const dc_transfer_result& r)
{
    const size_t n = (size_t) r.solutionNodes.size();
    // The values lie input by input, n to each. With n = 3 the second input owns values 3 to 5; a
    // list whose size does not fit this layout is ignored as a whole.
    if (n == 0 || r.solutionInputs.empty() || r.solutionValues.size() != n * r.solutionInputs.size())
        return;
    givenNodes = r.solutionNodes;
    for (size_t i = 0; i < r.solutionInputs.size(); ++i)
        known.push_back ({ r.solutionInputs[i],
                           std::vector<double> (r.solutionValues.begin() + (std::ptrdiff_t) (i * n),
                                                r.solutionValues.begin() + (std::ptrdiff_t) ((i + 1) * n)),
                           0 });
    startFromKnown = true;
}

void dcPointSolver::nameGivenPoints()
{
    if (givenNodes.isEmpty())
        return;
    for (auto& p : known)
    {
        // Nodes the given list lacks stay NaN, so they cannot pass for a solved 0 V. Given names
        // b, a with values 2, 1 become 1, 2, NaN for the nodes a, b, c.
        std::vector<double> values ((size_t) ctx.nodes.size(), std::numeric_limits<double>::quiet_NaN());
        for (int k = 0; k < ctx.nodes.size(); ++k)
            if (const int g = givenNodes.indexOf (ctx.nodes[k], true); g >= 0 && (size_t) g < p.values.size())
                values[(size_t) k] = p.values[(size_t) g];
        p.values = std::move (values);
    }
    // Empty names mark the points as converted, so a second call does not reorder them again.
    givenNodes.clear();
}

void dcPointSolver::giveKeptPoints (dc_transfer_result& r) const
{
    r.solutionNodes.clear();
    r.solutionInputs.clear();
    r.solutionValues.clear();
    if (! startFromKnown || ! solved)
        return;
    std::vector<size_t> nodes;
    for (int k = 0; k < ctx.nodes.size(); ++k)
        if (! ctx.nodes[k].containsChar ('#'))
        {
            nodes.push_back ((size_t) k);
            r.solutionNodes.add (ctx.nodes[k]);
        }
    for (auto& p : known)
        if (p.alterations == ctx.alterations.size() && p.values.size() == (size_t) ctx.nodes.size())
        {
            r.solutionInputs.push_back (p.x);
            for (size_t k : nodes)
                r.solutionValues.push_back (p.values[k]);
        }
}

const dcPointSolver::knownPoint* dcPointSolver::knownStart (double from) const
{
    if (! startFromKnown)
        return nullptr;
    const knownPoint* nearest = nullptr;
    // The count of alterations identifies the circuit state, since alterations are only appended.
    // On equal distance the later entry wins: with points kept at 1 V and then 3 V, a start at 2 V
    // uses the one at 3 V.
    for (auto& p : known)
        if (p.alterations == ctx.alterations.size() && p.values.size() == (size_t) keptNodes().size()
            && (nearest == nullptr || std::abs (p.x - from) <= std::abs (nearest->x - from)))
            nearest = &p;
    return nearest != nullptr && std::abs (nearest->x - from) <= largestStep ? nearest : nullptr;
}

bool dcPointSolver::loadCircuitStartingAt (const std::vector<double>& voltages)
{
    if (ctx.deckLines == nullptr)
        return false;
    ctx.sim.cleanUp();
    // Set before loading, so that even a failed load makes loadOwnCircuit bring the plain deck
    // back.
    startLoaded = true;
    return loadRunCircuit (ctx.sim, spiceDeckStartingAt (*ctx.deckLines, keptNodes(), voltages), ctx.alterations);
}

bool dcPointSolver::loadOwnCircuit()
{
    // The simulator still holds the plain circuit with its alterations, so no reload is needed.
    if (! startLoaded)
        return true;
    ctx.sim.cleanUp();
    startLoaded = false;
    if (loadRunCircuit (ctx.sim, *ctx.deckLines, ctx.alterations))
        return true;
    ctx.error = "the circuit did not load again";
    return false;
}

void dcPointSolver::updateSlope()
{
    if (watch <= 0 || watch > ctx.nodes.size())
        return;
    if (taken != nullptr)
        lastStepSlope (*taken, ctx.nodes[watch - 1], slope);
    else
        lastStepSlope (ctx.sim, ctx.nodes[watch - 1], slope);
}

double dcPointSolver::stepLimitAt (double atSlope) const
{
    // The negated comparison sends a NaN slope to the cautious 1 V step as well.
    if (watch <= 0 || ! (atSlope >= 0.0))
        return 1.0;
    // The step aims at an output change of at most outputPerStep, but never falls below 1 V, so on
    // a steep slope the output may move further. Comparing by multiplication first keeps a slope
    // of 0 out of the division.
    return atSlope * largestStep <= outputPerStep ? largestStep
                                                  : juce::jlimit (1.0, largestStep, outputPerStep / atSlope);
}

bool dcPointSolver::solve (double x)
{
    aheadValues = nullptr;
    if (! std::isfinite (x) || std::abs (x) > dcMaximumInput)
    {
        ctx.error = "the DC transfer left the range of input values (" + formatSpiceNumber (x) + " V)";
        return false;
    }
    // The search runs forward from the current grid point and needs exact equality, so grid points
    // have to be asked for in their order. A match costs no simulator command.
    for (int k = gridPoint + 1; k < (int) gridX.size(); ++k)
        if (gridX[(size_t) k] == x)
        {
            gridPoint = k;
            return true;
        }
    gridPoint = (int) gridX.size();  // past the grid: later points are solved live
    if (! solved)
    {
        // Equal ends give a single point; the step of 1 is there only because a sweep needs one
        // that is not zero.
        if (! sweep (x, x, 1.0, 1))
            return fail (x);
        last = x;
        return true;
    }
    for (;;)
    {
        const double remaining = x - last;
        // Read again for each piece, because every sweep updates the slope.
        const double h = stepLimit();
        const double steps = std::ceil (std::abs (remaining) / h);
        if (steps <= stepsPerPiece)
        {
            // The remaining distance is divided evenly so that the sweep lands on x. For 5 V with
            // a limit of 2 V, ceil(2.5) gives 3 steps of 1.67 V and 4 points, both ends included.
            const int n = std::max (1, (int) steps);
            if (! sweep (last, x, x == last ? 1.0 : remaining / n, n + 1))
                return fail (x);
            last = x;
            return true;
        }
        const double to = last + (remaining > 0.0 ? h : -h) * stepsPerPiece;
        // The next piece starts where this one ends, towards x.
        sendStepAhead (to, x);
        if (! sweep (last, to, remaining > 0.0 ? h : -h, stepsPerPiece + 1))
            return fail (x);
        last = to;
    }
}

bool dcPointSolver::fail (double x)
{
    ctx.error = "the point at " + formatSpiceNumber (x) + " V did not solve: " + ctx.error;
    return false;
}

double dcPointSolver::value (int index)
{
    // Indices start at 1 in the order of ctx.nodes; others read as 0.
    if (index <= 0 || index > ctx.nodes.size())
        return 0.0;
    // Values taken ahead come first, then the grid, then the plot. solve and sweep drop the first,
    // and a gridPoint outside the grid turns off the second.
    if (aheadValues != nullptr)
        return (size_t) index <= aheadValues->size() ? (*aheadValues)[(size_t) index - 1] : 0.0;
    if (gridPoint >= 0 && gridPoint < (int) gridX.size())
        return gridValue (index, (size_t) gridPoint);
    double v = 0.0;
    plotLastValue (ctx.nodes[index - 1], v);
    return v;
}

bool dcPointSolver::solveGrid (const std::vector<double>& xs, bool endPastLast)
{
    gridX.clear();
    gridColumns.clear();
    gridPoint = -1;
    // The columns are stored by node, so an earlier sweep must already have read the node names.
    if (xs.size() < 2 || ! solved)
        return false;
    const auto before = ctx.error;
    const double h = xs[1] - xs[0];
    const double to = endPastLast ? sweepEndPastLast (xs.front(), h, xs.size()) : xs.back();
    if (! sweep (xs.front(), to, h, (int) xs.size()))
    {
        if (solvedPoints > dcMaximumPoints)
            return false;
        // A failed grid is not final, as the caller can still solve point by point, so its message
        // is removed. Running out of points is final and keeps its message.
        ctx.error = before;
        return false;
    }
    std::vector<double> points;
    for (auto& v : plotVectors())
        if (v.endsWith ("-sweep"))
            plotValues (v, points);
    // The simulator has run to the end of the grid even if the checks below reject it, so later
    // steps are measured from here.
    last = xs.back();
    if (points.size() != xs.size())
        return false;
    // The solved inputs must match those asked for, to 1e-9 V up to 1 V and relatively above that,
    // or values would be recorded under the wrong input.
    for (size_t i = 0; i < xs.size(); ++i)
        if (std::abs (points[i] - xs[i]) > 1e-9 * std::max (1.0, std::abs (xs[i])))
            return false;
    // Set only after the checks, so a rejected grid leaves gridX empty and solve works live.
    gridX = xs;
    // Read now: the next analysis drops this plot.
    for (int k = 1; k <= ctx.nodes.size(); ++k)
        plotValues (ctx.nodes[k - 1], gridColumns[k]);
    return true;
}

double dcPointSolver::gridValue (int index, size_t point)
{
    const auto& column = gridColumns[index];
    return point < column.size() ? column[point] : 0.0;
}

int dcPointSolver::solvePoints (const std::vector<double>& xs, const std::function<void (size_t, const std::function<double (int)>&)>& record)
{
    // The reader returns values of the point solved last, so record has to use it during the call
    // and not keep it. xs must hold at least one point.
    auto reader = [this] (int node) { return value (node); };
    // The grid's sweep starts afresh at its first point: nothing is solved on the way there. So it does not wait
    // for the first point: it is sent ahead while that is solved here.
    std::vector<double> tail;
    bool even = false;
    if (xs.size() > 2)
    {
        tail.assign (xs.begin() + 1, xs.end());
        even = true;
        // The tolerance grows with k because rounding errors add up along the list. The first
        // point is exempt: 0, 1, 1.5, 2 qualifies, since only 1, 1.5, 2 have to be even.
        for (size_t k = 2; k < tail.size(); ++k)
            even = even && std::abs ((tail[k] - tail[k - 1]) - (tail[1] - tail[0])) <= 1e-12 * std::abs (tail[1] - tail[0]) * k;
        // Not where it will start from the first point's solution (points kept from the start): a copy's run
        // from scratch would not be taken.
        const bool startsFromFirst = startFromKnown && std::abs (tail.front() - xs[0]) <= largestStep;
        if (even && slowCommands && ! startsFromFirst)
            sendAhead (sweepCommand (tail.front(), sweepEndPastLast (tail.front(), tail[1] - tail[0], tail.size()),
                                     tail[1] - tail[0]),
                       ctx.alterations);
    }
    if (! solve (xs[0]))
        return limitOr (spiceErrorAnalysis);
    record (0, reader);
    size_t i = 1;
    if (xs.size() > 2)
    {
        // The sweep ends half a step past the last point its own sum of steps reaches: ended at the last point, a
        // sum that reaches it a hair late would stop a point short.
        if (even && solveGrid (tail, true))
        {
            dropAhead();
            for (size_t k = 0; k < tail.size(); ++k)
            {
                // Each tail point is found in the stored grid, so this only moves gridPoint to the
                // column that the reader uses.
                solve (tail[k]);
                record (k + 1, reader);
            }
            return 0;
        }
        // Other grid failures fall through to solving one point at a time; with the points used up
        // that would fail too.
        if (solvedPoints > dcMaximumPoints)
        {
            dropAhead();
            return limitOr (spiceErrorAnalysis);
        }
    }
    // Each point is reached from the one before it: after the first, the commands are known in advance.
    solveAhead (xs, i + 1);
    for (; i < xs.size(); ++i)
    {
        // Negative means stop with an error, 0 means nothing was taken and the point is solved
        // here, and a positive result means the values are ready. This local hides the member
        // taken, which points to a plot.
        const int taken = takeAhead (xs[i], i, xs[i - 1]);
        if (taken < 0 || (taken == 0 && ! solve (xs[i])))
            return limitOr (spiceErrorAnalysis);
        record (i, reader);
    }
    return 0;
}

bool dcPointSolver::timeIsUp() const
{
    return started.seconds() > dcMaximumSeconds;
}

double dcPointSolver::resistorCurrent (const juce::String& name)
{
    double i = 0.0;
    plotLastValue ("@" + name + "[i]", i);
    return std::abs (i);
}

bool dcPointSolver::derivatives (named_value_list& list, double centre)
{
    // A central difference over 0.02 V: a node going from 5.00 V to 5.04 V gives a slope of 2.
    const double a = centre - 0.01, b = centre + 0.01;
    if (! std::isfinite (centre) || std::abs (centre) > dcMaximumInput)
        return solve (centre);  // refused there, with its cause
    if (! sweep (a, b, b - a, 2))
        return fail (b);
    last = b;
    // The plot now holds the two points beside the centre, so the old grid is dropped, and later
    // walks start from b.
    gridX.clear();
    gridPoint = -1;
    std::vector<double> column;
    auto entry = [&] (const juce::String& name, const juce::String& vector, bool magnitude)
    {
        double v0 = 0.0, v1 = 0.0;
        // A vector that cannot be read, or has fewer than two points, still gets an entry, with
        // slope 0.
        if (plotValues (vector, column) && column.size() >= 2)
        {
            // Currents lose their sign before the subtraction, so the result is the change in
            // magnitude: from -1 mA to -1.2 mA gives +0.01 A per volt.
            v0 = magnitude ? std::abs (column[0]) : column[0];
            v1 = magnitude ? std::abs (column[column.size() - 1]) : column[column.size() - 1];
        }
        list.push_back ({ name, (v1 - v0) / 0.02 });
    };
    for (int k = 0; k < ctx.nodes.size(); ++k)
        if (! ctx.nodes[k].containsChar ('#'))
            entry ("dV" + ctx.nodes[k], ctx.nodes[k], false);
    for (auto& r : ctx.resistors)
        entry ("dI" + r, "@" + r + "[i]", true);
    return true;
}

bool dcPointSolver::setGridShort (double ohms)
{
    // A circuit without this resistor has nothing to change, which counts as success.
    if (! hasElement (ctx, "rgridshort"))
        return true;
    const auto change = gridShortChange (ohms);
    if (! ctx.sim.command (change, ctx.error))
        return false;
    // Recorded only after the command worked. Reloads then replay it, and the higher count keeps
    // solutions from before the change from being used as starts.
    ctx.alterations.add (change);
    return true;
}

} // namespace tubeforge::spice_detail
