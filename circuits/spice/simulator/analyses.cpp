// Operating point, DC transfer, AC reference gains and output impedance, run through ngspice commands.

#include "circuits/spice/simulator/session.h"
#include "circuits/spice/simulator/simulator.h"
#include "framework/besidework.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <pthread.h>

namespace tubeforge
{
void appendNamedValue (named_value_list& list, const named_value& entry)
{
    list.push_back (entry);
}

const char* spicePathName (int path)
{
    static const char* names[spicePathCount] = { "InA_OutA", "InA_OutB",   "InB_OutA",  "InB_OutB",  "OutA_OutC",
                                                 "InA_DcIn", "DcIn_DcOut", "OutB_OutD", "OutA_OutE", "OutB_OutE" };
    return path >= 0 && path < spicePathCount ? names[path] : "";
}

namespace
{
template <typename Paths>
void selectFromText (Paths& paths, const juce::String& selection)
{
    const bool all = selection.isEmpty();
    auto set = [&] (std::initializer_list<int> entries, const char* word)
    {
        for (int e : entries)
            paths[(size_t) e].wanted = all || selection.contains (word);
    };
    set ({ 0, 1 }, "InA");
    set ({ 2, 3 }, "InB");
    set ({ 4 }, "OutA");
    set ({ 5 }, "dcinput");
    set ({ 6 }, "dcoutput");
    set ({ 7 }, "OutB");
    set ({ 8, 9 }, "OutE");
}
} // namespace

void pz_result_set::selectPaths (const juce::String& selection)
{
    selectFromText (paths, selection);
}

void ac_reference_set::selectPaths (const juce::String& selection)
{
    selectFromText (paths, selection);
}

void ac_reference_set::clear()
{
    frequencies.clear();
    for (auto& p : paths)
        p.gains.clear();
}

namespace spice_detail
{
namespace
{
bool isSignal (std::complex<double> v)
{
    return ! (v.real() == 0.0 && v.imag() == 0.0);
}

// Limits of one DC transfer: every sweep ends, with an error, after this many solved points or this much of its
// thread's processor time. Processor time, not the clock on the wall: a machine busy with other work (or a process
// stopped for a while) gives the analysis less of each second, and a design must not fail to load for that.
constexpr int dcMaximumPoints = 20000;
constexpr double dcMaximumSeconds = 5.0;

// The processor time of the thread that made it, readable from any thread (the steady clock where the system has no
// clock per thread).
class threadProcessorClock
{
public:
    threadProcessorClock()
    {
        haveClock = pthread_getcpuclockid (pthread_self(), &clock) == 0;
        started = now();
    }
    double seconds() const { return now() - started; }

private:
    double now() const
    {
        timespec t {};
        if (haveClock && clock_gettime (clock, &t) == 0)
            return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    clockid_t clock {};
    bool haveClock = false;
    double started = 0.0;
};
// Input values beyond this magnitude (volts) are outside anything a stage can be driven with.
constexpr double dcMaximumInput = 1.0e5;

// Whether the analysis `sim` ran last was slow to reach its first solution from scratch: it needed more gmin steps
// than plain stepping takes (from 1e-3 down to the circuit's gmin in factors of ten, ten or eleven steps: more
// means the steps had to be made smaller again and again), or stepping the sources. Such a command costs 7 to 15 ms
// however few its points; one that steps gmin plainly costs under 2 ms, no more than loading the circuit again with
// a start. Read from the simulator's notes, which depend only on the circuit and the command, never on a clock.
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
    return gminSteps > plainGminSteps || sourceSteps;
}

// A command's plot as a copy of the simulator left it: every vector by name, in the plot's order.
struct plotCopy
{
    juce::StringArray names;
    std::vector<std::vector<double>> columns;
    bool slowStart = false;  // the command was slow to reach its first solution (see slowToStart)

    void take (library& sim)
    {
        slowStart = slowToStart (sim);
        names = sim.plotVectors();
        columns.assign ((size_t) names.size(), {});
        for (int k = 0; k < names.size(); ++k)
            sim.values (names[k], columns[(size_t) k]);
    }
    juce::StringArray plotVectors() const { return names; }
    bool values (const juce::String& vector, std::vector<double>& out) const
    {
        out.clear();
        const int k = names.indexOf (vector, true);
        if (k < 0 || columns[(size_t) k].empty())
            return false;
        out = columns[(size_t) k];
        return true;
    }
    bool lastValue (const juce::String& vector, double& value) const
    {
        const int k = names.indexOf (vector, true);
        if (k < 0 || columns[(size_t) k].empty())
            return false;
        value = columns[(size_t) k].back();
        return true;
    }
};

// Loads a run's circuit on a copy of the simulator: its deck, then the changes the run made to it since, in order.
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
// DC transfers whose points were solved beside a sweep that fell short of them (see dcPointSolver::solvePoints).
std::atomic<long> transfersSolvedBesideSweep { 0 };

// Whether the last DC transfer this thread ran had a command that took long (the circuit is slow to solve from
// scratch): the next one, on the same stage more often than not, then sends commands it will need ahead.
thread_local bool lastTransferWasSlow = false;

// Whether ngspice will end the sweep from `from` to `to` in steps of h before `points` points. Its sweep adds the
// step to the input point after point and stops once the input has passed `to` by more than a thousand times the
// precision of a double; so a sweep whose sum reaches its last point a little late loses that point. Only a guess at
// how a run will go, for sharing out its work: it never changes what is solved.
bool sweepFallsShort (double from, double to, double h, size_t points)
{
    if (! (h != 0.0) || ! std::isfinite (from) || ! std::isfinite (to) || ! std::isfinite (h) || points > 100000)
        return false;
    const double direction = h > 0.0 ? 1.0 : -1.0;
    double x = from;
    size_t count = 0;
    while (count < points && direction * (x - to) <= 1.0e3 * std::numeric_limits<double>::epsilon())
    {
        ++count;
        x += h;
    }
    return count < points;
}

// Solves operating points with the swept source "vdcinput" at chosen values. Each point is reached through a DC
// sweep from the point solved before it, so the solution follows its branch instead of jumping to another solution
// of the circuit equations. ngspice rebuilds the circuit from the deck for every analysis command (measured: about
// 0.1 to 0.2 ms each, against some 20 us for one more point of a sweep), so commands are what costs: the sweep
// steps at most one volt where the watched output moves fast (or before it is known) and up to `largestStep` where
// it hardly moves, and a long way is walked in pieces of `stepsPerPiece` steps, each piece's step chosen from the
// slope where the last one ended.
struct dcPointSolver
{
    explicit dcPointSolver (run_context& c) : ctx (c) {}

    static constexpr double largestStep = 25.0;      // volts of input per step, where the output is flat
    static constexpr double outputPerStep = 10.0;    // volts of output per step the slope allows
    static constexpr int stepsPerPiece = 8;          // steps of one piece before the slope is looked at again

    run_context& ctx;
    bool solved = false;
    double last = 0.0;
    int watch = -1;        // the node whose slope sets the step (OutA once resolved)
    double slope = -1.0;   // |d V(watch) / dx| where the last sweep ended; negative while unknown
    int solvedPoints = 0;
    threadProcessorClock started;

    // A command sent ahead of its turn to a free copy of the simulator (which loads this run's deck and takes the
    // changes the command would find), with the plot it left there. A command's result depends on nothing but the
    // circuit and the command, so when the run comes to send the same command on the same circuit it takes this plot
    // instead, to the bit what its own run would have left; a command sent ahead that the run never sends only cost
    // the copy its time. The thread beside leases the copy itself and holds everything it reads: the run never waits
    // for a command it does not take (at its end such work is left to finish on its own, holding the pool meanwhile).
    struct sentAhead
    {
        libraryPoolHold hold;  // the pool stays while this may still lease a copy
        juce::String command;
        juce::StringArray alterations;
        juce::StringArray deck;
        bool mayLoadCopy = false;
        std::atomic<bool> ended { false };  // the thread beside is done with it
        bool solved = false;
        plotCopy plot;
        // Sent on condition (see sendAhead): the thread beside waits until the run lets the command go or
        // drops it, or until the run's own command has taken long.
        bool conditional = false;
        std::mutex gateLock;
        std::condition_variable gateSignal;
        enum class gateState { waiting, go, dropped };
        gateState gate = gateState::waiting;
    };
    struct sentCommand
    {
        std::shared_ptr<sentAhead> state;
        besideWork helper;
    };
    std::vector<sentCommand> sent;
    const plotCopy* taken = nullptr;  // the plot of the last command when a copy ran it; null: the simulator's own

    // Each command solves its first point from scratch, and on some circuits that takes long (see slowToStart). Once
    // a command of this run was slow to start, the run keeps the points it solves from then on, and every later
    // command whose first point is within a step of a sweep (largestStep) of one of them, on the same circuit,
    // starts its iterations from the nearest one's solution (see spiceDeckStartingAt) and takes a few of them. A
    // sweep steps that far from point to point itself. What decides this is the simulator's notes and the points
    // the run solved, never a clock, so the run is the same on any machine and thread; and a command is only ever
    // run one way, so that commands sent ahead (which start from scratch) are taken only for commands the run itself
    // starts from scratch.
    bool startFromKnown = false;
    struct knownPoint
    {
        double x = 0.0;
        std::vector<double> values;  // every node's value, in the order of ctx.nodes
        int alterations = 0;         // how many of ctx.alterations the circuit had (they are only ever added to)
    };
    std::vector<knownPoint> known;
    // The nodes of points the request gave, in their order until the first command names the run's own.
    juce::StringArray givenNodes;
    bool startLoaded = false;  // the simulator holds the circuit with a start (not the run's own deck)
    bool slowCommands = false;        // a command of this run took long (see slowCommandSeconds)
    // Commands are sent ahead only for circuits whose commands take long: for the others the copy's loading of the
    // deck costs more than the command.
    static constexpr double slowCommandSeconds = 0.003;
    static constexpr size_t mostSentAhead = 48;

    ~dcPointSolver()
    {
        slowCommands = false;
        settleConditional();
        dropAhead();
        for (auto& c : sent)
            c.helper.detach();
    }

    // The current plot: the simulator's, or the copy's that ran the last command.
    juce::StringArray plotVectors() { return taken != nullptr ? taken->plotVectors() : ctx.sim.plotVectors(); }
    bool plotValues (const juce::String& vector, std::vector<double>& out)
    {
        return taken != nullptr ? taken->values (vector, out) : ctx.sim.values (vector, out);
    }
    bool plotLastValue (const juce::String& vector, double& value)
    {
        return taken != nullptr ? taken->lastValue (vector, value) : ctx.sim.lastValue (vector, value);
    }

    static juce::String sweepCommand (double from, double to, double h)
    {
        return "dc vdcinput " + formatSpiceNumber (from) + " " + formatSpiceNumber (to) + " " + formatSpiceNumber (h);
    }

    // Runs a command sent ahead on a free copy (none: it ends unsolved). A copy is loaded for it only where the
    // command's circuit is known to be slow to solve.
    static void runAhead (sentAhead& a)
    {
        if (a.conditional)
        {
            std::unique_lock<std::mutex> l (a.gateLock);
            a.gateSignal.wait_for (l, std::chrono::duration<double> (slowCommandSeconds),
                                   [&a] { return a.gate != sentAhead::gateState::waiting; });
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

    // Sends `command` ahead to a thread beside, on the circuit as the run has it after `alterations`; nothing when no
    // thread is free, or when it was sent already. Sent on condition, the thread beside runs it only once the command
    // this run sends meanwhile has taken long (slowCommandSeconds on the wall's clock: it is then most likely slow to
    // solve from scratch), and drops it when settleConditional() finds that command was quick. Which commands run
    // ahead only decides where a command's plot comes from, never what it holds.
    void sendAhead (const juce::String& command, const juce::StringArray& alterations, bool conditional = false)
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
        sentCommand c;
        c.state = a;
        if (c.helper.start ([a] { runAhead (*a); }))
            sent.push_back (std::move (c));
    }

    // Lets the commands sent on condition go where a command of this run took long, and drops them otherwise.
    void settleConditional()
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

    // The plot of `command` sent ahead on the circuit as it is now, or null when it was not (or did not solve: the run
    // then sends it itself and meets its error). On a circuit that solves quickly a command not ended yet is not
    // waited for: the run sends it itself sooner than a copy loads the circuit.
    const plotCopy* sentPlot (const juce::String& command)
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

    // The first command solve() sends for x from `from` when the slope it steps by is `atSlope` (negative: not
    // known), and the point it leaves the run at.
    juce::String firstCommandFor (double from, double x, double atSlope, double& end) const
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

    // Sends ahead the first command solve() would send for x from `from` when it steps by `atSlope`.
    void sendStepAhead (double from, double x, double atSlope)
    {
        // Commands from where the run is start from its solution: none sent ahead could be taken.
        if (startFromKnown || ! slowCommands || ! solved || ! std::isfinite (x) || std::abs (x) > dcMaximumInput)
            return;
        double end = 0.0;
        sendAhead (firstCommandFor (from, x, atSlope, end), ctx.alterations);
    }
    // The same for the slopes it may find by then: the one the run has now, and a flat output (the widest step).
    void sendStepAhead (double from, double x)
    {
        sendStepAhead (from, x, slope);
        sendStepAhead (from, x, 0.0);
    }

    // Points solved ahead in one sweep (a grid), and the one the caller is at: -1 for the live solution.
    std::vector<double> gridX;
    std::map<int, std::vector<double>> gridColumns;
    int gridPoint = -1;

    // False (with the cause in ctx.error) once the run has used up its points or its time.
    bool withinLimits (int morePoints)
    {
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

    // One sweep command from `from` to `to` in steps of h (a single point when they are equal): the plot of the same
    // command sent ahead, or the simulator's own run.
    bool sweep (double from, double to, double h, int points)
    {
        aheadValues = nullptr;
        if (! withinLimits (points))
            return false;
        const auto cmd = sweepCommand (from, to, h);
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
            ctx.error = errorBefore;
            slowStart = slowToStart (ctx.sim);
            if (started.seconds() - began > slowCommandSeconds)
                slowCommands = lastTransferWasSlow = true;
        }
        if (! solved)
        {
            readNames (ctx, plotVectors());
            nameGivenPoints();
        }
        solved = true;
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

    // Keeps every point of a command's plot.
    template <typename Plot>
    void keepPoints (Plot& plot)
    {
        std::vector<double> xs, column;
        for (auto& v : plot.plotVectors())
            if (v.endsWith ("-sweep"))
                plot.values (v, xs);
        const size_t first = known.size();
        for (double x : xs)
            known.push_back ({ x, std::vector<double> ((size_t) ctx.nodes.size(), 0.0), ctx.alterations.size() });
        for (int k = 0; k < ctx.nodes.size(); ++k)
            if (plot.values (ctx.nodes[k], column) && column.size() == xs.size())
                for (size_t i = 0; i < xs.size(); ++i)
                    known[first + i].values[(size_t) k] = column[i];
    }

    // The nodes of the kept points' values.
    const juce::StringArray& keptNodes() const { return solved ? ctx.nodes : givenNodes; }

    // Starts from the points the request gives (see dc_transfer_result): the circuit is slow to solve from scratch.
    void takeGivenPoints (const dc_transfer_result& r)
    {
        const size_t n = (size_t) r.solutionNodes.size();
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

    // Puts the given points' values in the order of the run's nodes once the first command has named them (a node
    // they lack gets no start).
    void nameGivenPoints()
    {
        if (givenNodes.isEmpty())
            return;
        for (auto& p : known)
        {
            std::vector<double> values ((size_t) ctx.nodes.size(), std::numeric_limits<double>::quiet_NaN());
            for (int k = 0; k < ctx.nodes.size(); ++k)
                if (const int g = givenNodes.indexOf (ctx.nodes[k], true); g >= 0 && (size_t) g < p.values.size())
                    values[(size_t) k] = p.values[(size_t) g];
            p.values = std::move (values);
        }
        givenNodes.clear();
    }

    // The kept points on the circuit as it is now, for the result (see dc_transfer_result); none when the circuit
    // solved from scratch quickly.
    void giveKeptPoints (dc_transfer_result& r) const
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

    // The solution a command from `from` starts from: the kept point nearest to it on the circuit as it is now (the
    // latest of equally near ones), or null when the command starts from scratch.
    const knownPoint* knownStart (double from) const
    {
        if (! startFromKnown)
            return nullptr;
        const knownPoint* nearest = nullptr;
        for (auto& p : known)
            if (p.alterations == ctx.alterations.size() && p.values.size() == (size_t) keptNodes().size()
                && (nearest == nullptr || std::abs (p.x - from) <= std::abs (nearest->x - from)))
                nearest = &p;
        return nearest != nullptr && std::abs (nearest->x - from) <= largestStep ? nearest : nullptr;
    }

    // Loads the run's circuit (its deck and changes) with its iterations starting at `voltages`.
    bool loadCircuitStartingAt (const std::vector<double>& voltages)
    {
        if (ctx.deckLines == nullptr)
            return false;
        ctx.sim.cleanUp();
        startLoaded = true;
        return loadRunCircuit (ctx.sim, spiceDeckStartingAt (*ctx.deckLines, keptNodes(), voltages), ctx.alterations);
    }

    // Loads the run's own circuit again when the simulator holds one with a start.
    bool loadOwnCircuit()
    {
        if (! startLoaded)
            return true;
        ctx.sim.cleanUp();
        startLoaded = false;
        if (loadRunCircuit (ctx.sim, *ctx.deckLines, ctx.alterations))
            return true;
        ctx.error = "the circuit did not load again";
        return false;
    }

    // |d V(watched) / dx| over the last step of the current plot of `sim`; false when the plot has no such step.
    template <typename Plot>
    static bool lastStepSlope (Plot& sim, const juce::String& watched, double& result)
    {
        std::vector<double> xs, ys;
        for (auto& v : sim.plotVectors())
            if (v.endsWith ("-sweep"))
                sim.values (v, xs);
        sim.values (watched, ys);
        if (xs.size() >= 2 && ys.size() == xs.size())
        {
            const size_t n = xs.size();
            const double dx = xs[n - 1] - xs[n - 2];
            if (dx != 0.0)
            {
                result = std::abs ((ys[n - 1] - ys[n - 2]) / dx);
                return true;
            }
        }
        return false;
    }

    void updateSlope()
    {
        if (watch <= 0 || watch > ctx.nodes.size())
            return;
        if (taken != nullptr)
            lastStepSlope (*taken, ctx.nodes[watch - 1], slope);
        else
            lastStepSlope (ctx.sim, ctx.nodes[watch - 1], slope);
    }

    double stepLimit() const { return stepLimitAt (slope); }
    double stepLimitAt (double atSlope) const
    {
        if (watch <= 0 || ! (atSlope >= 0.0))
            return 1.0;
        return atSlope * largestStep <= outputPerStep ? largestStep
                                                      : juce::jlimit (1.0, largestStep, outputPerStep / atSlope);
    }

    bool solve (double x)
    {
        aheadValues = nullptr;
        if (! std::isfinite (x) || std::abs (x) > dcMaximumInput)
        {
            ctx.error = "the DC transfer left the range of input values (" + formatSpiceNumber (x) + " V)";
            return false;
        }
        for (int k = gridPoint + 1; k < (int) gridX.size(); ++k)
            if (gridX[(size_t) k] == x)
            {
                gridPoint = k;
                return true;
            }
        gridPoint = (int) gridX.size();  // past the grid: later points are solved live
        if (! solved)
        {
            if (! sweep (x, x, 1.0, 1))
                return fail (x);
            last = x;
            return true;
        }
        for (;;)
        {
            const double remaining = x - last;
            const double h = stepLimit();
            const double steps = std::ceil (std::abs (remaining) / h);
            if (steps <= stepsPerPiece)
            {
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

    bool fail (double x)
    {
        ctx.error = "the point at " + formatSpiceNumber (x) + " V did not solve: " + ctx.error;
        return false;
    }

    // The value of a node at the point solved last.
    double value (int index)
    {
        if (index <= 0 || index > ctx.nodes.size())
            return 0.0;
        if (aheadValues != nullptr)
            return (size_t) index <= aheadValues->size() ? (*aheadValues)[(size_t) index - 1] : 0.0;
        if (gridPoint >= 0 && gridPoint < (int) gridX.size())
            return gridValue (index, (size_t) gridPoint);
        double v = 0.0;
        plotLastValue (ctx.nodes[index - 1], v);
        return v;
    }

    // Solves evenly spaced points in one sweep that steps from point to point. Their values are kept, and solve()
    // then takes each of them, in order, from the grid. False when the sweep fails or does not land on the points
    // (they are then solved one by one).
    bool solveGrid (const std::vector<double>& xs)
    {
        gridX.clear();
        gridColumns.clear();
        gridPoint = -1;
        if (xs.size() < 2 || ! solved)
            return false;
        const auto before = ctx.error;
        if (! sweep (xs.front(), xs.back(), xs[1] - xs[0], (int) xs.size()))
        {
            if (solvedPoints > dcMaximumPoints)
                return false;
            ctx.error = before;
            return false;
        }
        std::vector<double> points;
        for (auto& v : plotVectors())
            if (v.endsWith ("-sweep"))
                plotValues (v, points);
        last = xs.back();
        if (points.size() != xs.size())
            return false;
        for (size_t i = 0; i < xs.size(); ++i)
            if (std::abs (points[i] - xs[i]) > 1e-9 * std::max (1.0, std::abs (xs[i])))
                return false;
        gridX = xs;
        // Read now: the next analysis drops this plot.
        for (int k = 1; k <= ctx.nodes.size(); ++k)
            plotValues (ctx.nodes[k - 1], gridColumns[k]);
        return true;
    }

    // The value of a node at a point of the grid.
    double gridValue (int index, size_t point)
    {
        const auto& column = gridColumns[index];
        return point < column.size() ? column[point] : 0.0;
    }

    // A point solved ahead of its turn: the values of every node (in the order of ctx.nodes) at the end of the
    // command solve() would send for it, and the slope that command leaves.
    struct aheadPoint
    {
        bool solved = false;
        double from = 0.0;
        std::vector<double> values;
        bool sloped = false;
        double slope = 0.0;
        bool slowStart = false;  // its command was slow to reach its first solution (see slowToStart)
        plotCopy plot;           // its command's plot, when it was
    };
    std::vector<aheadPoint> ahead;              // by the index of the point in the list being solved
    const std::vector<double>* aheadValues = nullptr;  // the values of the point taken last, when it was solved ahead

    // Points are solved ahead only where there are at least this many to share out.
    static constexpr size_t leastAhead = 8;

    // The command solve() sends for x when the point solved last is `from`, for |x - from| of at most a volt: a
    // volt is the least step stepLimit() allows, so it is one step, whatever the slope.
    static juce::String singleStepCommand (double from, double x)
    {
        const double remaining = x - from;
        return "dc vdcinput " + formatSpiceNumber (from) + " " + formatSpiceNumber (x) + " "
             + formatSpiceNumber (x == from ? 1.0 : remaining);
    }

    // Runs the command of a point solved ahead on `sim`, which holds the circuit as this run has it.
    bool solveAheadOn (library& sim, const juce::String& command, aheadPoint& point)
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

    // The copies solving points ahead beside this thread, and what they share out.
    struct aheadWork
    {
        std::vector<double> xs;
        std::vector<size_t> indices;  // the points of xs they solve
        juce::StringArray deck, alterations;
        std::atomic<size_t> next { 0 };
        // The first point that did not solve: those after it are not wanted.
        std::atomic<size_t> failedAt { std::numeric_limits<size_t>::max() };
        std::atomic<bool> dropped { false };  // the points are not wanted after all
        std::vector<std::unique_ptr<libraryLease>> copies;
        std::vector<besideWork> beside;
    };
    std::unique_ptr<aheadWork> aheadRun;

    // Solves the points of the work that are left on `sim`, taking them one at a time.
    void shareAhead (aheadWork& w, library& sim)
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

    // Starts solving ahead the points of xs from index `first` on that are one step of at most a volt from the point
    // before them, on the copies of the simulator that are free at once (each loads this run's deck and takes its
    // changes), each on a thread beside this one. A command's result depends on nothing but the circuit and the
    // command, so each copy answers exactly as this one would in turn; solvePoints() then takes the points in order.
    // A point a copy could not solve is left to be solved in turn, with its error. False when nothing was started.
    bool startAhead (const std::vector<double>& xs, size_t first)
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

    // Solves the points started ahead that are left on this copy too, and waits for the copies beside.
    void finishAhead()
    {
        if (aheadRun == nullptr)
            return;
        taken = nullptr;
        shareAhead (*aheadRun, ctx.sim);
        for (auto& b : aheadRun->beside)
            b.join();
        aheadRun.reset();
    }

    // Drops the points started ahead: the copies beside end after the point each is at.
    void dropAhead()
    {
        if (aheadRun == nullptr)
            return;
        aheadRun->dropped = true;
        for (auto& b : aheadRun->beside)
            b.join();
        aheadRun.reset();
        ahead.clear();
    }

    // Solves ahead, side by side on this copy of the simulator and on those that are free at once, the points of xs
    // from index `first` on that are one step of at most a volt from the point before them (see startAhead).
    void solveAhead (const std::vector<double>& xs, size_t first)
    {
        if (startAhead (xs, first))
            finishAhead();
    }

    // Takes point i of xs (at x) from the points solved ahead, as solve() would have solved it: 1 when taken, 0 when
    // it was not solved ahead, -1 when the run has used up its points or its time.
    int takeAhead (double x, size_t i, double from)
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

    // Solves the points in order, in one sweep where they are evenly spaced, and hands each to `record` with a
    // reader of its node values.
    int solvePoints (const std::vector<double>& xs, const std::function<void (size_t, const std::function<double (int)>&)>& record)
    {
        auto reader = [this] (int node) { return value (node); };
        // The grid's sweep starts afresh at its first point: nothing is solved on the way there. So it does not wait
        // for the first point: it is sent ahead while that is solved here.
        std::vector<double> tail;
        bool even = false;
        if (xs.size() > 2)
        {
            tail.assign (xs.begin() + 1, xs.end());
            even = true;
            for (size_t k = 2; k < tail.size(); ++k)
                even = even && std::abs ((tail[k] - tail[k - 1]) - (tail[1] - tail[0])) <= 1e-12 * std::abs (tail[1] - tail[0]) * k;
            // Not where it will start from the first point's solution (points kept from the start): a copy's run
            // from scratch would not be taken.
            const bool startsFromFirst = startFromKnown && std::abs (tail.front() - xs[0]) <= largestStep;
            if (even && slowCommands && ! startsFromFirst)
                sendAhead (sweepCommand (tail.front(), tail.back(), tail[1] - tail[0]), ctx.alterations);
        }
        if (! solve (xs[0]))
            return limitOr (spiceErrorAnalysis);
        record (0, reader);
        size_t i = 1;
        if (xs.size() > 2)
        {
            // Where the sweep will not land on every point, they are solved one by one from the one before: those
            // points are started ahead beside it, and the sweep runs meanwhile.
            if (even && sweepFallsShort (tail.front(), tail.back(), tail[1] - tail[0], tail.size()))
                startAhead (xs, i + 1);
            if (even && solveGrid (tail))
            {
                dropAhead();
                for (size_t k = 0; k < tail.size(); ++k)
                {
                    solve (tail[k]);
                    record (k + 1, reader);
                }
                return 0;
            }
            if (solvedPoints > dcMaximumPoints)
            {
                dropAhead();
                return limitOr (spiceErrorAnalysis);
            }
        }
        // Each point is reached from the one before it: after the first, the commands are known in advance.
        if (aheadRun != nullptr)
        {
            ++transfersSolvedBesideSweep;
            finishAhead();
        }
        else
            solveAhead (xs, i + 1);
        for (; i < xs.size(); ++i)
        {
            const int taken = takeAhead (xs[i], i, xs[i - 1]);
            if (taken < 0 || (taken == 0 && ! solve (xs[i])))
                return limitOr (spiceErrorAnalysis);
            record (i, reader);
        }
        return 0;
    }

    // The code of a failure: the iteration limit when the run ran out of points or time.
    int limitOr (int code) const { return solvedPoints > dcMaximumPoints || timeIsUp() ? 103 : code; }
    bool timeIsUp() const
    {
        return started.seconds() > dcMaximumSeconds;
    }

    double resistorCurrent (const juce::String& name)
    {
        double i = 0.0;
        plotLastValue ("@" + name + "[i]", i);
        return std::abs (i);
    }

    // The derivatives of every node voltage and resistor current ("dV" + node, "dI" + resistor) per volt of input
    // around `centre`, from the points 10 mV either side, both solved by one two-point sweep.
    bool derivatives (named_value_list& list, double centre)
    {
        const double a = centre - 0.01, b = centre + 0.01;
        if (! std::isfinite (centre) || std::abs (centre) > dcMaximumInput)
            return solve (centre);  // refused there, with its cause
        if (! sweep (a, b, b - a, 2))
            return fail (b);
        last = b;
        gridX.clear();
        gridPoint = -1;
        std::vector<double> column;
        auto entry = [&] (const juce::String& name, const juce::String& vector, bool magnitude)
        {
            double v0 = 0.0, v1 = 0.0;
            if (plotValues (vector, column) && column.size() >= 2)
            {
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

    static juce::String gridShortChange (double ohms) { return "alter rgridshort = " + formatSpiceNumber (ohms); }

    bool setGridShort (double ohms)
    {
        if (! hasElement (ctx, "rgridshort"))
            return true;
        const auto change = gridShortChange (ohms);
        if (! ctx.sim.command (change, ctx.error))
            return false;
        ctx.alterations.add (change);
        return true;
    }
};

int requireNode (run_context& ctx, const char* name, int& index)
{
    index = nodeIndex (ctx, name);
    if (index >= 0)
        return 0;
    ctx.error = juce::String ("the netlist has no node ") + name;
    return spiceErrorNotFound;
}

// The inputs a symmetric sweep of r solves, in order: steps of 4 V, or with a fixed step the range in `stepCount`
// steps, from below the bias to the first point past its range above. False when they would be more than a run's.
bool symmetricSweepInputs (const dc_transfer_result& r, std::vector<double>& xs)
{
    const double xc = r.center, range = std::abs (r.low);
    const double step = r.fixedStep && r.stepCount > 0 ? 2.0 * range / r.stepCount : 4.0;
    xs.clear();
    for (double x = xc - range;; x += step)
    {
        xs.push_back (x);
        if (x > xc + range)
            return true;
        if ((int) xs.size() >= dcMaximumPoints)
            return false;
    }
}

int symmetricSweep (dcPointSolver& s, dc_transfer_result& r)
{
    const double xc = r.center;
    if (! s.setGridShort (1e9) || ! s.derivatives (r.derivatives, xc))
        return spiceErrorAnalysis;
    // A deck without OutA (a stage that only sets a bias, such as a tube-loaded tone stack) still yields its
    // derivatives; its curve records 0 at every point, a zero-gain curve.
    const int outA = nodeIndex (s.ctx, "OutA");
    const int outB = nodeIndex (s.ctx, "OutB");
    if (! s.setGridShort (0.1))
        return spiceErrorAnalysis;
    std::vector<double> xs;
    if (! symmetricSweepInputs (r, xs))
    {
        s.ctx.error = "the symmetric sweep would need more than " + juce::String (dcMaximumPoints) + " points";
        return 103;
    }
    s.watch = outA;
    return s.solvePoints (xs,
                          [&] (size_t i, const std::function<double (int)>& v)
                          {
                              r.sweep.push_back (xs[i]);
                              r.outA.push_back (outA >= 0 ? v (outA) : 0.0);
                              if (outB >= 0)
                                  r.outB.push_back (v (outB));
                          });
}

// The points of the step from xPrev to `below` a knee search solves in sixteen parts.
std::vector<double> kneeParts (double xPrev, double below)
{
    constexpr int fineParts = 16;
    std::vector<double> fine;
    for (int k = 1; k < fineParts; ++k)
        fine.push_back (xPrev + (below - xPrev) * k / fineParts);
    return fine;
}

int kneeSweep (dcPointSolver& s, dc_transfer_result& r)
{
    // The coarse search's sweep is known before anything is solved: it is sent ahead (on the circuit with the grid
    // short as the run sets it by then) while the derivatives are solved here. On a circuit that is slow to solve (as
    // the last transfer found) it goes at once, and so do the fine sweeps of the two coarse steps below the bias,
    // where the knee most often is; elsewhere only on condition, once the derivatives here prove slow: a copy loads
    // the deck for longer than a quick circuit's commands take here, and it would keep that copy from other runs.
    std::vector<double> coarse { r.low };
    for (double x = r.low + 10.0; coarse.back() < r.center && (int) coarse.size() < r.maxPoints; x += 10.0)
        coarse.push_back (x);
    const size_t n = coarse.size();
    if (n >= 2)
    {
        juce::StringArray shorted;
        if (hasElement (s.ctx, "rgridshort"))
            shorted.add (dcPointSolver::gridShortChange (1e9)), shorted.add (dcPointSolver::gridShortChange (0.1));
        s.sendAhead (dcPointSolver::sweepCommand (coarse.front(), coarse.back(), coarse[1] - coarse[0]), shorted,
                     ! s.slowCommands);
        for (size_t k = n >= 3 ? n - 3 : n; s.slowCommands && k + 1 < n; ++k)
        {
            const auto parts = kneeParts (coarse[k], coarse[k + 1]);
            s.sendAhead (dcPointSolver::sweepCommand (parts.front(), parts.back(), parts[1] - parts[0]), shorted);
        }
    }
    const bool derived = s.setGridShort (1e9) && s.derivatives (r.derivatives, r.center);
    s.settleConditional();
    if (! derived)
        return spiceErrorAnalysis;
    int outA = 0, cathode = 0;
    if (int code = requireNode (s.ctx, "OutA", outA))
        return code;
    if (int code = requireNode (s.ctx, "cathode", cathode))
        return code;
    const int outB = nodeIndex (s.ctx, "OutB");
    if (! s.setGridShort (0.1))
        return spiceErrorAnalysis;

    // The coarse search climbs from `low` in steps of 10 V while the output has not yet fallen; those points up to
    // the bias are solved ahead in one sweep.
    s.watch = outA;
    {
        s.solveGrid (coarse);
        if (s.solvedPoints > dcMaximumPoints)
            return 103;
    }

    // Where the output first falls more than a volt in one coarse step, the step is solved in sixteen parts by one
    // sweep, and the first of them within a volt of the plateau is the knee; where the output falls more than a volt
    // within one part, that part is solved in sixteen again (up to three times, then by bisection).
    enum class state { coarse, fine, bisect, walk };
    state st = state::coarse;
    double A = 0.0, B = 0.0, xPrev = r.center - 0.01, xk = 0.0, yk = 0.0, slopeMarker = 0.0;
    std::vector<double> fine;
    size_t finePoint = 0;
    double xBelow = 0.0;  // the point below B that ends the finely solved step
    int fineLevels = 0;
    // Solves the parts of the step from xPrev to x (below B) ahead in one sweep.
    auto refine = [&] (double below)
    {
        fine = kneeParts (xPrev, below);
        s.solveGrid (fine);
        xBelow = below;
        finePoint = 0;
        st = state::fine;
        ++fineLevels;
        return s.solvedPoints <= dcMaximumPoints;
    };
    int backOff = 10;
    double backOffFrom = 0.0;  // how far past the last good point the walk first overshot; 0 while it has not
    // Where the walk's steps no longer shrink, the next steps are solved ahead in one sweep (from the point it is at),
    // and taken as long as each is no longer than the step the walk would choose there.
    constexpr int aheadSteps = 4;
    std::vector<double> ahead;
    size_t aheadPoint = 0;
    double lastStep = 0.0;
    double x = r.low;
    for (;;)
    {
        if (! s.solve (x))
            return s.limitOr (spiceErrorAnalysis);
        const double y = s.value (outA);
        r.sweep.push_back (x);
        r.outA.push_back (y);
        if (outB >= 0)
            r.outB.push_back (s.value (outB));
        if ((int) r.outA.size() >= r.maxPoints)
            break;
        double next = x;
        bool finished = false;
        if (st == state::coarse)
        {
            if (A == 0.0 && B == 0.0)
            {
                A = y - 0.1;
                B = y - 1.0;
            }
            if (y > A)
            {
                xPrev = x;
                next = x + 10.0;
            }
            else if (y < B)
            {
                if (! refine (x))
                    return 103;
                next = fine[0];
            }
            else
            {
                xPrev = x;
                next = x + 5.0;
            }
        }
        else if (st == state::fine && y < B && fineLevels < 3)
        {
            if (! refine (x))
                return 103;
            next = fine[0];
        }
        else if (st == state::fine && y > A && finePoint + 1 < fine.size())
        {
            xPrev = x;
            next = fine[++finePoint];
        }
        else if (st == state::fine && y > A)
        {
            xPrev = x;
            st = state::bisect;
            next = (x + xBelow) / 2.0;
        }
        else if (st == state::fine || st == state::bisect)
        {
            st = state::bisect;
            if (y < B)
                next = (x + xPrev) / 2.0;
            else if (y > A)
            {
                next = x + (x - xPrev) / 2.0;
                xPrev = x;
            }
            else
            {
                xk = x;
                yk = y;
                slopeMarker = 0.0;
                st = state::walk;
                next = x + std::abs (r.center - x) / 20.0;
                // The walk's second point follows from its first whatever is solved there.
                s.sendStepAhead (next, next + std::abs (r.center - next) / 3.0);
            }
        }
        else
        {
            const double S = (y - yk) / (x - xk);
            if (slopeMarker == 0.0)
            {
                slopeMarker = S;
                next = x + std::abs (r.center - x) / 3.0;
            }
            else if (S > 0.0 || std::isnan (S) || y < s.value (cathode))
            {
                // The output rose, or fell below the cathode: past saturation, on another solution of the
                // circuit equations. The point goes and the walk backs off towards the last good one.
                if (! r.sweep.empty())
                    r.sweep.pop_back();
                if (! r.outA.empty())
                    r.outA.pop_back();
                if (! r.outB.empty())
                    r.outB.pop_back();
                // Twice at most per overshoot: a point closer than a hundredth of the overshoot to the last good
                // one tells nothing new.
                if (backOffFrom == 0.0)
                    backOffFrom = std::abs (x - xk);
                next = 0.2 * x + 0.8 * xk;
                finished = --backOff <= 0 || std::abs (next - xk) < 0.01 * backOffFrom;
                ahead.clear();
            }
            else
            {
                xk = x;
                yk = y;
                backOffFrom = 0.0;
                // The walk ends here: no further point is wanted.
                finished = ! (S < -std::abs ((A - y) * 0.0001));
                if (finished)
                    break;
                const double step = 0.33 * (s.value (cathode) - y) / S;
                if (aheadPoint + 1 < ahead.size() && ahead[aheadPoint + 1] - x <= step)
                    next = ahead[++aheadPoint];
                else
                {
                    next = x + step;
                    ahead.clear();
                    aheadPoint = 0;
                    if (step >= lastStep && lastStep > 0.0)
                    {
                        for (int k = 0; k <= aheadSteps; ++k)
                            ahead.push_back (x + step * k);
                        s.solveGrid (ahead);
                        if (s.solvedPoints > dcMaximumPoints)
                            return 103;
                        next = ahead[++aheadPoint];
                        // A point of the grid past saturation (the walk's steps grow as the curve flattens towards
                        // it) sends the walk back from the grid's end towards the point before it, and, past
                        // saturation again, once more: those commands are known now (the first steps by the slope
                        // the grid left; the second most often by the widest step, the curve flat there).
                        if (s.gridX.size() == ahead.size())
                            for (size_t k = 1; k + 1 < ahead.size(); ++k)
                            {
                                const double back = 0.2 * ahead[k] + 0.8 * ahead[k - 1];
                                s.sendStepAhead (s.last, back, s.slope);
                                s.sendStepAhead (back, 0.2 * back + 0.8 * ahead[k - 1], 0.0);
                            }
                    }
                }
                lastStep = next - x;
            }
        }
        if (finished)
            break;
        x = next;
    }

    // The curve starts two points before the output first fell below A.
    size_t i = 0;
    while (i < r.outA.size() && ! (r.outA[i] < A))
        ++i;
    if (i > 2)
    {
        const auto drop = (std::ptrdiff_t) (i - 2);
        r.sweep.erase (r.sweep.begin(), r.sweep.begin() + std::min (drop, (std::ptrdiff_t) r.sweep.size()));
        r.outA.erase (r.outA.begin(), r.outA.begin() + std::min (drop, (std::ptrdiff_t) r.outA.size()));
        if (! r.outB.empty())
            r.outB.erase (r.outB.begin(), r.outB.begin() + std::min (drop, (std::ptrdiff_t) r.outB.size()));
    }
    return 0;
}

int rangeSweep (dcPointSolver& s, dc_transfer_result& r)
{
    const double span = std::abs (r.high - r.low);
    const double s0 = r.fixedStep ? span / r.stepCount : 1.0 / (r.stepCount * r.stepScale);
    const double largest = span / 10.0;
    const double smallest = span * 1e-5;  // keeps a runaway output from stalling the sweep
    int outA = -1, dcinput = -1, outB = -1, dcoutput = -1, cathode = -1;
    double y = 0.0;
    // Records one solved point; resolves the nodes at the first.
    auto record = [&] (double x, const std::function<double (int)>& v)
    {
        if (outA < 0)
        {
            if (int code = requireNode (s.ctx, "OutA", outA))
                return code;
            dcinput = nodeIndex (s.ctx, "dcinput");
            if (r.mode == 1 && dcinput < 0)
                return requireNode (s.ctx, "dcinput", dcinput);
            outB = nodeIndex (s.ctx, "OutB");
            dcoutput = nodeIndex (s.ctx, "dcoutput");
            cathode = nodeIndex (s.ctx, "cathode");
        }
        r.sweep.push_back (x);
        y = v (outA) - (r.mode == 1 ? v (dcinput) : 0.0);
        r.outA.push_back (y);
        if (outB >= 0)
            r.outB.push_back (v (outB));
        if (dcinput >= 0)
            r.dcInput.push_back (v (dcinput));
        if (dcoutput >= 0)
            r.dcOutput.push_back (v (dcoutput));
        if (cathode >= 0)
            r.cathode.push_back (v (cathode));
        return 0;
    };

    if (r.fixedStep)
    {
        // The points are known in advance: after the first step of a tenth of the range, steps of s0.
        std::vector<double> xs { r.low };
        for (double x = r.low + largest; xs.back() < r.high && span > 0.0 && xs.size() < 100000; x += s0)
            xs.push_back (x);
        int failure = 0;
        const int code = s.solvePoints (xs, [&] (size_t i, const std::function<double (int)>& v)
                                        { failure = failure != 0 ? failure : record (xs[i], v); });
        return code != 0 ? code : failure;
    }

    double x = r.low, prevX = 0.0, prevY = 0.0;
    for (int point = 0;; ++point)
    {
        if (! s.solve (x))
            return s.limitOr (spiceErrorAnalysis);
        if (int code = record (x, [&s] (int node) { return s.value (node); }))
            return code;
        if (x >= r.high || span == 0.0)
            return 0;
        double next;
        if (point == 0)
            next = x + largest;
        else if (y == prevY)
            next = x + largest;
        else
        {
            double step = s0 * std::abs ((x - prevX) / (y - prevY));
            if (std::isnan (step))
                step = largest;
            next = x + std::max (smallest, std::min (step, largest));
        }
        prevX = x;
        prevY = y;
        x = next;
    }
}
} // namespace

int operatingPointAnalysis (run_context& ctx)
{
    auto& list = *ctx.operatingPoint;
    list.clear();
    if (! ctx.sim.analysis ("op", ctx.error))
        return spiceErrorAnalysis;
    readNames (ctx);
    for (int k = 0; k < ctx.nodes.size(); ++k)
        if (! ctx.nodes[k].containsChar ('#'))
            list.push_back ({ "V" + ctx.nodes[k], nodeValue (ctx, k + 1) });
    for (auto& r : ctx.resistors)
    {
        double i = 0.0;
        ctx.sim.real ("@" + r + "[i]", i);
        list.push_back ({ "I" + r, std::abs (i) });
    }
    return 0;
}

int dcTransferAnalysis (run_context& ctx)
{
    auto& r = *ctx.dcTransfer;
    if (r.mode < 1 || r.mode > 6)
    {
        ctx.error = "DC transfer mode " + juce::String (r.mode) + " does not exist";
        return spiceErrorBadMode;
    }
    r.derivatives.clear();
    if (! hasElement (ctx, "vdcinput"))
    {
        ctx.error = "the netlist has no source VDCINPUT to sweep";
        return spiceErrorNotFound;
    }
    dcPointSolver solver (ctx);
    solver.slowCommands = lastTransferWasSlow;
    lastTransferWasSlow = false;
    solver.takeGivenPoints (r);
    int code = 0;
    switch (r.mode)
    {
        case 2: code = kneeSweep (solver, r); break;
        case 4: code = symmetricSweep (solver, r); break;
        default: code = rangeSweep (solver, r); break;
    }
    // The analyses after this one find the run's own circuit.
    if (! solver.loadOwnCircuit() && code == 0)
    {
        ctx.error = "the circuit did not load again after the DC transfer";
        code = spiceErrorAnalysis;
    }
    solver.giveKeptPoints (r);
    return code;
}

int acReferenceAnalysis (run_context& ctx)
{
    auto& ref = *ctx.acReference;
    ref.clear();
    const bool inA = ctx.inputNode.equalsIgnoreCase ("InA");
    struct pathNodes
    {
        const char* numerator;
        const char* denominator;
        bool inA;
    };
    static const pathNodes table[spicePathCount] = {
        { "OutA", "InA", true },  { "OutB", "InA", true },      { "OutA", "InB", false },
        { "OutB", "InB", false }, { "OutC", "OutA", true },     { "dcinput", "InA", true },
        { "dcoutput", "dcinput", true }, { "OutD", "OutB", true }, { "OutE", "OutA", true },
        { "OutE", "OutB", false }
    };
    // Every analysis command costs a rebuild of the circuit: 250, 500 and 750 Hz come from one linear sweep ("ac lin
    // 3" is a form ngspice 39 gets right; "ac lin 2" is not), 20 and 40 Hz from another, whose middle point (30 Hz)
    // is not kept.
    struct acCommand
    {
        double from, to;
        int points, every;
    };
    for (const acCommand c : { acCommand { 20.0, 40.0, 3, 2 }, acCommand { 250.0, 750.0, 3, 1 } })
    {
        if (! ctx.sim.analysis ("ac lin " + juce::String (c.points) + " " + formatSpiceNumber (c.from) + " "
                                    + formatSpiceNumber (c.to),
                                ctx.error))
            return spiceErrorAnalysis;
        if (ref.frequencies.empty())
            readNames (ctx);
        std::vector<double> solved;
        ctx.sim.values ("frequency", solved);
        for (int k = 0; k < c.points; k += c.every)
        {
            const double f = c.points == 1 ? c.from : c.from + (c.to - c.from) * k / (c.points - 1);
            if ((size_t) k >= solved.size() || std::abs (solved[(size_t) k] - f) > 1e-9 * f)
            {
                ctx.error = "the AC analysis did not solve " + formatSpiceNumber (f) + " Hz";
                return spiceErrorAnalysis;
            }
            ref.frequencies.push_back (f);
            for (int p = 0; p < spicePathCount; ++p)
            {
                if (table[p].inA != inA || ! ref.paths[(size_t) p].wanted)
                    continue;
                const int n = nodeIndex (ctx, table[p].numerator), d = nodeIndex (ctx, table[p].denominator);
                const auto num = n >= 0 ? nodePhasor (ctx, n, k) : std::complex<double>();
                const auto den = d >= 0 ? nodePhasor (ctx, d, k) : std::complex<double>();
                if (isSignal (num) && isSignal (den))
                    ref.paths[(size_t) p].gains.push_back (num / den);
            }
        }
    }
    return 0;
}

int impedanceAnalysis (run_context& ctx)
{
    auto& result = *ctx.impedance;
    if (! hasElement (ctx, "rout_outz"))
        return 0;
    // The probe's terminals as ngspice holds them.
    // A probe between two nodes (neither of them ground) reads the voltage between them.
    juce::String probeNode, probeOther;
    for (auto& line : ctx.sim.expandedListing())
    {
        auto words = juce::StringArray::fromTokens (line, " \t", "");
        words.removeEmptyStrings();
        if (words.size() >= 3 && words[0] == "rout_outz")
        {
            probeNode = words[2] != "0" ? words[2] : words[1];
            if (words[1] != "0" && words[2] != "0")
                probeOther = words[1];
            break;
        }
    }
    const auto f = formatSpiceNumber (result.frequency);
    // The probe changes only its AC value, so the operating point stays that of the unloaded output.
    std::complex<double> phasor;
    auto probe = [&] (double ohms, double& magnitude)
    {
        if (! ctx.sim.command ("alter @rout_outz[ac] = " + formatSpiceNumber (ohms), ctx.error)
            || ! ctx.sim.analysis ("ac lin 1 " + f + " " + f, ctx.error))
            return false;
        phasor = {};
        magnitude = probeNode.isEmpty() || probeNode == "0" || ! ctx.sim.complex (probeNode, phasor) ? 0.0 : std::abs (phasor);
        std::complex<double> other;
        if (probeOther.isNotEmpty() && magnitude != 0.0 && ctx.sim.complex (probeOther, other))
            magnitude = std::abs (phasor -= other);
        return true;
    };
    double v0 = 0.0;
    if (! probe (1e8, v0))
        return spiceErrorAnalysis;
    if (v0 == 0.0)
    {
        result.value = 50000.0;
        return 0;
    }
    const double target = v0 / 2.0;
    const auto p0 = phasor;
    double ra = 1e5, va = 0.0, rb = 25000.0, vb = 0.0, rn = 0.0, vn = 0.0;
    if (! probe (rb, vb))
        return spiceErrorAnalysis;
    // The small-signal output is a source behind an impedance Z, so two probes give Z, and the probe that halves the
    // unloaded voltage follows from it: |R + Z| = 2 R |R0 + Z| / R0 with R0 the probe of the first run.
    {
        const double r0 = 1e8;
        const auto z = rb * r0 * (p0 - phasor) / (phasor * r0 - p0 * rb);
        const double c2 = 4.0 * std::norm (r0 + z) / (r0 * r0);
        const double root = (z.real() + std::sqrt (z.real() * z.real() + (c2 - 1.0) * std::norm (z))) / (c2 - 1.0);
        if (std::isfinite (root) && root > 0.0)
        {
            result.value = root >= 0.1 ? root : 0.1;
            return 0;
        }
    }
    if (! probe (ra, va))
        return spiceErrorAnalysis;
    for (int iteration = 0; iteration < 50; ++iteration)
    {
        rn = ra + (rb - ra) * (target - va) / (vb - va);
        if (rn <= 0.0)
        {
            rb /= 3.0;
            if (! probe (rb, vb))
                return spiceErrorAnalysis;
            rn = 0.0;
            vn = 0.0;
        }
        else if (! probe (rn, vn))
            return spiceErrorAnalysis;
        if (vn >= 0.999 * target && vn <= 1.001 * target)
            break;
        ra = rb;
        va = vb;
        rb = rn;
        vb = vn;
    }
    result.value = (rn >= 0.1 || std::isnan (rn)) ? rn : 0.1;
    return 0;
}
} // namespace spice_detail

long spiceCommandsTakenAhead()
{
    return spice_detail::commandsTakenAhead.load();
}

long spiceCommandsStartedFromSolution()
{
    return spice_detail::commandsStartedFromSolution.load();
}

bool spiceDcTransferSolvesPointsInTurn (const dc_transfer_result& request)
{
    std::vector<double> xs;
    if (request.mode != 4 || ! std::isfinite (request.center) || ! std::isfinite (request.low)
        || ! spice_detail::symmetricSweepInputs (request, xs) || xs.size() <= 2)
        return false;
    return spice_detail::sweepFallsShort (xs[1], xs.back(), xs[2] - xs[1], xs.size() - 1);
}

long spiceTransfersSolvedBesideSweep()
{
    return spice_detail::transfersSolvedBesideSweep.load();
}

int spiceAcGains (const juce::StringArray& deck, const std::vector<double>& frequencies, const juce::String& inNode,
                  const juce::String& outNode, std::vector<std::complex<double>>& gains)
{
    using namespace spice_detail;
    gains.clear();
    return runDeck (
        deck, [] (run_context&) {},
        [&] (run_context& ctx)
        {
            for (double f : frequencies)
            {
                if (! (f > 0.0) || ! std::isfinite (f))
                {
                    ctx.error = "frequencies must be positive";
                    return (int) spiceErrorDeck;
                }
                const auto fs = formatSpiceNumber (f);
                if (! ctx.sim.analysis ("ac lin 1 " + fs + " " + fs, ctx.error))
                    return (int) spiceErrorAnalysis;
                readNames (ctx);
                const int in = nodeIndex (ctx, inNode), out = nodeIndex (ctx, outNode);
                if (in < 0 || out < 0)
                {
                    ctx.error = "the netlist has no node " + (in < 0 ? inNode : outNode);
                    return (int) spiceErrorNotFound;
                }
                const auto vin = nodePhasor (ctx, in);
                if (! isSignal (vin))
                {
                    ctx.error = "the input node " + inNode + " carries no AC signal";
                    return (int) spiceErrorAnalysis;
                }
                gains.push_back (nodePhasor (ctx, out) / vin);
            }
            return 0;
        });
}
} // namespace tubeforge
