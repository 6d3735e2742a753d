// The DC point solver's work ahead: commands and points solved on copies of the simulator beside the run.

#include "circuits/spice/simulator/dcpointsolver.h"

#include <cmath>
#include <limits>

namespace tubeforge::spice_detail
{
void dcPointSolver::runAhead (sentAhead& a)
{
    if (a.conditional)
    {
        // The run's own processor time says when its command has taken long, never the clock on the wall: on a busy
        // machine the run waits for a core, and a copy loaded for that would only take memory from other runs.
        std::unique_lock<std::mutex> l (a.gateLock);
        while (a.gate == sentAhead::gateState::waiting && a.runClock->seconds() - a.sentAt <= slowCommandSeconds)
            a.gateSignal.wait_for (l, std::chrono::milliseconds (1));
        if (a.gate == sentAhead::gateState::dropped)
        {
            a.ended = true;
            return;
        }
    }
    try
    {
        auto copies = leaseFreeLibraries (std::vector<const library*>(), 1, a.mayLoadCopy);
        if (! copies.empty())
        {
            auto& sim = copies.front()->sim;
            juce::String error;
            if (loadRunCircuit (sim, a.deck, a.alterations) && sim.analysis (a.command, error))
            {
                a.plot.take (sim);
                a.solved = true;
            }
            sim.cleanUp();
        }
    }
    catch (...)
    {
    }
    a.ended = true;
}

void dcPointSolver::sendAhead (const juce::String& command, const juce::StringArray& alterations, bool conditional)
{
    if (ctx.deckLines == nullptr || sent.size() >= mostSentAhead || timeIsUp())
        return;
    for (auto& c : sent)
        if (c.state->command == command && c.state->alterations == alterations)
            return;
    auto a = std::make_shared<sentAhead>();
    a->command = command;
    a->alterations = alterations;
    a->deck = *ctx.deckLines;
    a->mayLoadCopy = slowCommands || conditional;
    a->conditional = conditional;
    a->runClock = &started;
    a->sentAt = started.seconds();
    sentCommand c;
    c.state = a;
    if (c.helper.start ([a] { runAhead (*a); }))
        sent.push_back (std::move (c));
}

void dcPointSolver::settleConditional()
{
    for (auto& c : sent)
        if (c.state->conditional)
        {
            {
                const std::lock_guard<std::mutex> l (c.state->gateLock);
                if (c.state->gate != sentAhead::gateState::waiting)
                    continue;
                c.state->gate = slowCommands ? sentAhead::gateState::go : sentAhead::gateState::dropped;
            }
            c.state->gateSignal.notify_all();
        }
}

const plotCopy* dcPointSolver::sentPlot (const juce::String& command)
{
    for (auto& c : sent)
        if (c.state->command == command && c.state->alterations == ctx.alterations)
        {
            if (! slowCommands && ! c.state->ended.load())
                return nullptr;
            c.helper.join();
            return c.state->solved ? &c.state->plot : nullptr;
        }
    return nullptr;
}

juce::String dcPointSolver::firstCommandFor (double from, double x, double atSlope, double& end) const
{
    const double remaining = x - from;
    const double h = stepLimitAt (atSlope);
    const double steps = std::ceil (std::abs (remaining) / h);
    if (steps <= stepsPerPiece)
    {
        const int n = std::max (1, (int) steps);
        end = x;
        return sweepCommand (from, x, x == from ? 1.0 : remaining / n);
    }
    end = from + (remaining > 0.0 ? h : -h) * stepsPerPiece;
    return sweepCommand (from, end, remaining > 0.0 ? h : -h);
}

void dcPointSolver::sendStepAhead (double from, double x, double atSlope)
{
    // Commands from where the run is start from its solution: none sent ahead could be taken.
    if (startFromKnown || ! slowCommands || ! solved || ! std::isfinite (x) || std::abs (x) > dcMaximumInput)
        return;
    double end = 0.0;
    sendAhead (firstCommandFor (from, x, atSlope, end), ctx.alterations);
}

void dcPointSolver::sendStepAhead (double from, double x)
{
    sendStepAhead (from, x, slope);
    sendStepAhead (from, x, 0.0);
}

juce::String dcPointSolver::singleStepCommand (double from, double x)
{
    const double remaining = x - from;
    return "dc vdcinput " + formatSpiceNumber (from) + " " + formatSpiceNumber (x) + " "
         + formatSpiceNumber (x == from ? 1.0 : remaining);
}

bool dcPointSolver::solveAheadOn (library& sim, const juce::String& command, aheadPoint& point)
{
    juce::String error;
    if (! sim.analysis (command, error))
        return false;
    point.slowStart = slowToStart (sim);
    // Its points are kept as the run's own command's would be (see keepPoints).
    if (point.slowStart)
        point.plot.take (sim);
    point.values.assign ((size_t) ctx.nodes.size(), 0.0);
    for (int k = 0; k < ctx.nodes.size(); ++k)
        sim.lastValue (ctx.nodes[k], point.values[(size_t) k]);
    if (watch > 0 && watch <= ctx.nodes.size())
        point.sloped = lastStepSlope (sim, ctx.nodes[watch - 1], point.slope);
    point.solved = true;
    return true;
}

void dcPointSolver::shareAhead (aheadWork& w, library& sim)
{
    for (size_t k = w.next.fetch_add (1); k < w.indices.size(); k = w.next.fetch_add (1))
    {
        const size_t i = w.indices[k];
        if (i > w.failedAt.load() || w.dropped.load() || timeIsUp())
            continue;
        ahead[i].from = w.xs[i - 1];
        if (! solveAheadOn (sim, singleStepCommand (w.xs[i - 1], w.xs[i]), ahead[i]))
        {
            size_t seen = w.failedAt.load();
            while (i < seen && ! w.failedAt.compare_exchange_weak (seen, i))
            {
            }
        }
    }
}

bool dcPointSolver::startAhead (const std::vector<double>& xs, size_t first)
{
    dropAhead();
    ahead.clear();
    aheadValues = nullptr;
    // Each point would start from the one before it, which no copy knows yet.
    if (ctx.deckLines == nullptr || ! solved || startFromKnown)
        return false;
    auto w = std::make_unique<aheadWork>();
    // Nothing beyond the run's limit of points: each point solved ahead costs two.
    const size_t left = solvedPoints < dcMaximumPoints ? (size_t) (dcMaximumPoints - solvedPoints) : 0;
    for (size_t i = std::max (first, size_t (1)); i < xs.size() && 2 * (w->indices.size() + 1) <= left; ++i)
        if (std::isfinite (xs[i]) && std::abs (xs[i]) <= dcMaximumInput && std::abs (xs[i] - xs[i - 1]) <= 1.0)
            w->indices.push_back (i);
    if (w->indices.size() < leastAhead)
        return false;
    // No more copies than there are threads to take them.
    // Four copies are left for the commands sent ahead by the runs beside.
    w->copies = leaseFreeLibraries (ctx.sim, std::min (spiceInstanceLimit() - 5, besideWork::threadLimit()));
    if (w->copies.empty())
        return false;
    w->xs = xs;
    w->deck = *ctx.deckLines;
    w->alterations = ctx.alterations;
    ahead.assign (xs.size(), {});
    auto* work = w.get();
    auto helper = [this, work] (library& sim)
    {
        try
        {
            if (loadRunCircuit (sim, work->deck, work->alterations))
                shareAhead (*work, sim);
            sim.cleanUp();
        }
        catch (...)
        {
        }
    };
    // The copies go to threads beside this one that are idle now; a copy no thread took is given back at once.
    w->beside.resize (w->copies.size());
    size_t started = 0;
    while (started < w->copies.size()
           && w->beside[started].start ([helper, sim = &w->copies[started]->sim] { helper (*sim); }))
        ++started;
    w->copies.resize (started);
    w->beside.resize (started);
    if (started == 0)
    {
        ahead.clear();
        return false;
    }
    aheadRun = std::move (w);
    return true;
}

void dcPointSolver::finishAhead()
{
    if (aheadRun == nullptr)
        return;
    taken = nullptr;
    shareAhead (*aheadRun, ctx.sim);
    for (auto& b : aheadRun->beside)
        b.join();
    aheadRun.reset();
}

void dcPointSolver::dropAhead()
{
    if (aheadRun == nullptr)
        return;
    aheadRun->dropped = true;
    for (auto& b : aheadRun->beside)
        b.join();
    aheadRun.reset();
    ahead.clear();
}

void dcPointSolver::solveAhead (const std::vector<double>& xs, size_t first)
{
    if (startAhead (xs, first))
        finishAhead();
}

int dcPointSolver::takeAhead (double x, size_t i, double from)
{
    // Once commands start from the run's solution, the points are solved in turn from there.
    if (i >= ahead.size() || ! ahead[i].solved || ahead[i].from != from || last != from || ! gridX.empty()
        || startFromKnown)
        return 0;
    aheadValues = nullptr;
    gridPoint = (int) gridX.size();
    if (! withinLimits (2))
    {
        fail (x);
        return -1;
    }
    auto& point = ahead[i];
    if (point.sloped)
        slope = point.slope;
    last = x;
    aheadValues = &point.values;
    if (point.slowStart)
    {
        startFromKnown = true;
        keepPoints (point.plot);
    }
    return 1;
}

} // namespace tubeforge::spice_detail
