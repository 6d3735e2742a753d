// DC transfers: a stage's curve swept around its bias, through its knee or over a range, on the DC point solver.

#include "circuits/spice/simulator/dcpointsolver.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tubeforge
{
namespace spice_detail
{
namespace
{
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
} // namespace spice_detail

long spiceCommandsTakenAhead()
{
    return spice_detail::commandsTakenAhead.load();
}

long spiceCommandsStartedFromSolution()
{
    return spice_detail::commandsStartedFromSolution.load();
}
} // namespace tubeforge
