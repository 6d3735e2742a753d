// Solves a stage's operating points along a DC sweep of its input through ngspice commands: the solver a DC
// transfer runs on, its limits, and the plots of commands it takes from copies of the simulator.

#pragma once

#include "circuits/spice/simulator/session.h"
#include "circuits/spice/simulator/simulator.h"
#include "framework/besidework.h"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace tubeforge::spice_detail
{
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
bool slowToStart (const library& sim);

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
bool loadRunCircuit (library& sim, const juce::StringArray& deck, const juce::StringArray& alterations);

// Commands DC transfers took from copies that ran them ahead.
extern std::atomic<long> commandsTakenAhead;
// Commands DC transfers started from a solution they had (see dcPointSolver::knownStart).
extern std::atomic<long> commandsStartedFromSolution;

// Whether the last DC transfer this thread ran had a command that took long (the circuit is slow to solve from
// scratch): the next one, on the same stage more often than not, then sends commands it will need ahead.
extern thread_local bool lastTransferWasSlow;

// The end of a sweep from `from` in steps of h that lands on `points` points however its sum rounds. ngspice adds the
// step to the input point after point and stops once the input has passed the end by more than a thousand times the
// precision of a double, so a sweep ended at its last point whose sum reaches that point a little late loses it.
// Ended half a step past the last point that sum reaches, it has every point and none more.
double sweepEndPastLast (double from, double h, size_t points);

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
        // drops it, or until the run's own command has taken long: slowCommandSeconds of the run's processor time
        // (its clock outlives the wait: the run settles every condition before it ends).
        bool conditional = false;
        const threadProcessorClock* runClock = nullptr;
        double sentAt = 0.0;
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

    ~dcPointSolver();

    // The current plot: the simulator's, or the copy's that ran the last command.
    juce::StringArray plotVectors() { return taken != nullptr ? taken->plotVectors() : ctx.sim.plotVectors(); }
    bool plotValues (const juce::String& vector, std::vector<double>& out);
    bool plotLastValue (const juce::String& vector, double& value);

    static juce::String sweepCommand (double from, double to, double h);

    // Runs a command sent ahead on a free copy (none: it ends unsolved). A copy is loaded for it only where the
    // command's circuit is known to be slow to solve.
    static void runAhead (sentAhead& a);

    // Sends `command` ahead to a thread beside, on the circuit as the run has it after `alterations`; nothing when no
    // thread is free, or when it was sent already. Sent on condition, the thread beside runs it only once the command
    // this run sends meanwhile has taken long (slowCommandSeconds of the run's processor time: it is then most likely
    // slow to solve from scratch), and drops it when settleConditional() finds that command was quick. Which commands
    // run ahead only decides where a command's plot comes from, never what it holds.
    void sendAhead (const juce::String& command, const juce::StringArray& alterations, bool conditional = false);

    // Lets the commands sent on condition go where a command of this run took long, and drops them otherwise.
    void settleConditional();

    // The plot of `command` sent ahead on the circuit as it is now, or null when it was not (or did not solve: the run
    // then sends it itself and meets its error). On a circuit that solves quickly a command not ended yet is not
    // waited for: the run sends it itself sooner than a copy loads the circuit.
    const plotCopy* sentPlot (const juce::String& command);

    // The first command solve() sends for x from `from` when the slope it steps by is `atSlope` (negative: not
    // known), and the point it leaves the run at.
    juce::String firstCommandFor (double from, double x, double atSlope, double& end) const;

    // Sends ahead the first command solve() would send for x from `from` when it steps by `atSlope`.
    void sendStepAhead (double from, double x, double atSlope);
    // The same for the slopes it may find by then: the one the run has now, and a flat output (the widest step).
    void sendStepAhead (double from, double x);

    // Points solved ahead in one sweep (a grid), and the one the caller is at: -1 for the live solution.
    std::vector<double> gridX;
    std::map<int, std::vector<double>> gridColumns;
    int gridPoint = -1;

    // False (with the cause in ctx.error) once the run has used up its points or its time.
    bool withinLimits (int morePoints);

    // One sweep command from `from` to `to` in steps of h (a single point when they are equal): the plot of the same
    // command sent ahead, or the simulator's own run.
    bool sweep (double from, double to, double h, int points);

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
    void takeGivenPoints (const dc_transfer_result& r);

    // Puts the given points' values in the order of the run's nodes once the first command has named them (a node
    // they lack gets no start).
    void nameGivenPoints();

    // The kept points on the circuit as it is now, for the result (see dc_transfer_result); none when the circuit
    // solved from scratch quickly.
    void giveKeptPoints (dc_transfer_result& r) const;

    // The solution a command from `from` starts from: the kept point nearest to it on the circuit as it is now (the
    // latest of equally near ones), or null when the command starts from scratch.
    const knownPoint* knownStart (double from) const;

    // Loads the run's circuit (its deck and changes) with its iterations starting at `voltages`.
    bool loadCircuitStartingAt (const std::vector<double>& voltages);

    // Loads the run's own circuit again when the simulator holds one with a start.
    bool loadOwnCircuit();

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

    void updateSlope();

    double stepLimit() const { return stepLimitAt (slope); }
    double stepLimitAt (double atSlope) const;

    bool solve (double x);

    bool fail (double x);

    // The value of a node at the point solved last.
    double value (int index);

    // Solves evenly spaced points in one sweep that steps from point to point. Their values are kept, and solve()
    // then takes each of them, in order, from the grid. False when the sweep fails or does not land on the points
    // (they are then solved one by one).
    // With endPastLast the command ends half a step past the last point the simulator's own sum of steps reaches
    // (see sweepEndPastLast), so that it lands on every point however its sum rounds.
    bool solveGrid (const std::vector<double>& xs, bool endPastLast = false);

    // The value of a node at a point of the grid.
    double gridValue (int index, size_t point);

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
    static juce::String singleStepCommand (double from, double x);

    // Runs the command of a point solved ahead on `sim`, which holds the circuit as this run has it.
    bool solveAheadOn (library& sim, const juce::String& command, aheadPoint& point);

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
    void shareAhead (aheadWork& w, library& sim);

    // Starts solving ahead the points of xs from index `first` on that are one step of at most a volt from the point
    // before them, on the copies of the simulator that are free at once (each loads this run's deck and takes its
    // changes), each on a thread beside this one. A command's result depends on nothing but the circuit and the
    // command, so each copy answers exactly as this one would in turn; solvePoints() then takes the points in order.
    // A point a copy could not solve is left to be solved in turn, with its error. False when nothing was started.
    bool startAhead (const std::vector<double>& xs, size_t first);

    // Solves the points started ahead that are left on this copy too, and waits for the copies beside.
    void finishAhead();

    // Drops the points started ahead: the copies beside end after the point each is at.
    void dropAhead();

    // Solves ahead, side by side on this copy of the simulator and on those that are free at once, the points of xs
    // from index `first` on that are one step of at most a volt from the point before them (see startAhead).
    void solveAhead (const std::vector<double>& xs, size_t first);

    // Takes point i of xs (at x) from the points solved ahead, as solve() would have solved it: 1 when taken, 0 when
    // it was not solved ahead, -1 when the run has used up its points or its time.
    int takeAhead (double x, size_t i, double from);

    // Solves the points in order, in one sweep where they are evenly spaced, and hands each to `record` with a
    // reader of its node values.
    int solvePoints (const std::vector<double>& xs, const std::function<void (size_t, const std::function<double (int)>&)>& record);

    // The code of a failure: the iteration limit when the run ran out of points or time.
    int limitOr (int code) const { return solvedPoints > dcMaximumPoints || timeIsUp() ? 103 : code; }
    bool timeIsUp() const;

    double resistorCurrent (const juce::String& name);

    // The derivatives of every node voltage and resistor current ("dV" + node, "dI" + resistor) per volt of input
    // around `centre`, from the points 10 mV either side, both solved by one two-point sweep.
    bool derivatives (named_value_list& list, double centre);

    static juce::String gridShortChange (double ohms) { return "alter rgridshort = " + formatSpiceNumber (ohms); }

    bool setGridShort (double ohms);
};
} // namespace tubeforge::spice_detail
