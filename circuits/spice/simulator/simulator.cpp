// Runs a deck on a leased simulator instance: the circuit checked and loaded, the analysis, its results read back.

#include "circuits/spice/simulator/simulator.h"
#include "circuits/spice/simulator/deckforms.h"
#include "circuits/spice/simulator/session.h"
#include "circuits/spice/simulator/startup.h"
#include "platform/notifier.h"

#include <ngspice/sharedspice.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <vector>

namespace tubeforge
{
namespace spice_detail
{
// Takes a netlist deck through one complete simulator run and keeps the outcome for the calling
// thread. The run entries differ only in two functions handed to runDeck: one stores the caller's
// holders in the run_context before the circuit is loaded, the other runs the analyses on the
// loaded circuit. runDeck itself does the checks, the lease, the loading and the clean-up, and
// records a failure in lastError. The name and value helpers serve the analyses: readNames has to
// run on a plot before nodeIndex, nodeValue or nodePhasor can find a node.
void readNames (run_context& ctx)
{
    readNames (ctx, ctx.sim.plotVectors());
}

// Sorts the vectors into nodes and resistors by the form of their names. The order is kept,
// because a node's place in the list is its equation number.
void readNames (run_context& ctx, const juce::StringArray& vectors)
{
    ctx.nodes.clearQuick();
    ctx.resistors.clearQuick();
    for (auto& v : vectors)
    {
        if (v.startsWithChar ('@'))
        {
            // "@r1[i]" gives "r1": the "@" in front and the three characters "[i]" behind are cut
            // off. Other "@" vectors are device values and must not take a place among the nodes.
            if (v.startsWithIgnoreCase ("@r") && v.endsWithIgnoreCase ("[i]"))
                ctx.resistors.add (v.substring (1, v.length() - 3));
            continue;
        }
        // The scale of an AC or DC plot is no unknown of the circuit; kept as a node, it would
        // shift the number of each node after it.
        if (v.equalsIgnoreCase ("frequency") || v.endsWith ("-sweep"))
            continue;
        ctx.nodes.add (v);
    }
}

namespace
{
// Looks a name up as it stands, without the node pairs. With nodes { "in", "out" }, "OUT" gives 2,
// "gnd" gives 0 and "x" gives -1.
int findNode (const run_context& ctx, const juce::String& name)
{
    if (name == "0" || name.equalsIgnoreCase ("gnd"))
        return 0;
    for (int i = 0; i < ctx.nodes.size(); ++i)
        if (ctx.nodes[i].equalsIgnoreCase (name))
            return i + 1;
    return -1;
}
} // namespace

// A name known to the circuit wins over the pairs. Otherwise the first pair that holds the name on
// either side decides, and its other name is looked up with findNode, so pairs are not followed
// from one to the next.
int nodeIndex (const run_context& ctx, const juce::String& name)
{
    const int direct = findNode (ctx, name);
    if (direct >= 0 || ctx.nodePairs == nullptr)
        return direct;
    for (auto& pair : *ctx.nodePairs)
    {
        if (pair.first.equalsIgnoreCase (name))
            return findNode (ctx, pair.second);
        if (pair.second.equalsIgnoreCase (name))
            return findNode (ctx, pair.first);
    }
    return -1;
}

// Gives 0.0 for ground, and just the same for -1, a number past the list or a vector the plot
// lacks. A caller that must tell a missing node from one at zero volts has to check the result of
// nodeIndex first.
double nodeValue (run_context& ctx, int index)
{
    double v = 0.0;
    if (index > 0 && index <= ctx.nodes.size())
        ctx.sim.real (ctx.nodes[index - 1], v);
    return v;
}

// The complex counterpart of nodeValue, with the same zero for whatever cannot be read; `point`
// counts the plot's frequencies from 0.
std::complex<double> nodePhasor (run_context& ctx, int index, int point)
{
    std::complex<double> v;
    if (index > 0 && index <= ctx.nodes.size())
        ctx.sim.complex (ctx.nodes[index - 1], v, point);
    return v;
}

bool hasElement (const run_context& ctx, const juce::String& name)
{
    return ctx.elementNames.contains (name, true);
}

namespace
{
// One record per thread, so runs that go side by side on different threads do not overwrite each
// other's error.
thread_local spice_run_error lastError;

// Sources beyond this many volts or amperes belong to no circuit the program builds. ngspice's own convergence aids
// (gmin and source stepping) then search for many minutes inside one analysis command, out of reach of every limit
// the analyses set, so such a deck never reaches it.
constexpr double maximumSourceValue = 1.0e6;
// The most points one DC sweep command solves, as for every DC transfer.
constexpr int maxSweepPoints = 20000;

// The first value of an independent source beyond that, as "name value", or an empty text.
juce::String absurdSourceValue (const juce::StringArray& lines)
{
    for (auto& line : lines)
    {
        if (! (line.startsWithIgnoreCase ("v") || line.startsWithIgnoreCase ("i")))
            continue;
        auto words = juce::StringArray::fromTokens (line, " \t(),=", "");
        words.removeEmptyStrings();
        // Words 0 to 2 are the name and the two nodes, and a node may itself be a number. "V1 in 0
        // dc 2e6" is therefore checked from "dc" on and gives "V1 2e6".
        for (int k = 3; k < words.size(); ++k)
        {
            double value = 0.0;
            // Written as "not within the bound" rather than "greater than", so that a NaN is
            // refused too; exactly 1e6 passes.
            if (parseSpiceNumber (words[k], value) && ! (std::abs (value) <= maximumSourceValue))
                return words[0] + " " + words[k];
        }
    }
    return {};
}

// The same bound on what the simulator evaluated once the circuit is loaded: a value given by a parameter
// (".param big=1e12" then "{big}") or an expression ("{1e6*1e6}") is only known then.
juce::String absurdEvaluatedSource (library& sim, const juce::StringArray& elementNames)
{
    for (auto& name : elementNames)
    {
        // The name becomes part of a vector expression such as "@v1[dc]", so only plain names are
        // put into it.
        if (! (name.startsWithIgnoreCase ("v") || name.startsWithIgnoreCase ("i")) || ! isPlainSpiceName (name))
            continue;
        for (auto* parameter : { "dc", "acmag" })
        {
            double value = 0.0;
            // A parameter the simulator does not report is passed over, not treated as a failure.
            if (sim.real ("@" + name + "[" + parameter + "]", value) && ! (std::abs (value) <= maximumSourceValue))
                return name + " " + formatSpiceNumber (value);
        }
    }
    return {};
}
} // namespace

int runDeck (const juce::StringArray& deckLines, const std::function<void (run_context&)>& setUp,
             const std::function<int (run_context&)>& body)
{
    // Cleared first, so that a run that succeeds leaves code 0 and no message from an earlier run
    // on this thread.
    lastError = {};
    spice_prepared_deck deck;
    juce::String problem;
    if (! prepareSpiceDeck (deckLines, deck, problem))
    {
        lastError = { spiceErrorDeck, "Spice netlist parse error: " + problem };
        return spiceErrorDeck;
    }

    // Checked before an instance is leased: a refused deck neither waits for one nor keeps one
    // busy.
    if (const auto absurd = absurdSourceValue (deck.lines); absurd.isNotEmpty())
    {
        lastError = { spiceErrorDeck, "Spice netlist parse error: the source value " + absurd
                                          + " is beyond what the simulator can solve (at most 1e6)" };
        return spiceErrorDeck;
    }

    // The options every run uses, whatever ngspice's build or a start-up file would choose (temperatures in degrees
    // Celsius: 27 is 300.15 K).
    deck.lines.insert (1, ".options temp=27 tnom=27 method=trap maxord=2 bypass=0 itl1=100 itl2=50 itl4=10 srcsteps=1 "
                          "gminsteps=1 gminfactor=10 abstol=1e-12 pivtol=1e-13 pivrel=1e-3 reltol=1e-3 chgtol=1e-14 "
                          "vntol=1e-6 gmin=1e-12 gshunt=0 trtol=7 defm=1 defl=1e-4 defw=1e-4 defad=0 defas=0");

    int code = 0;
    bool showParseAlert = false;
    {
        // The lease lives to the end of this block, through loading, analysis and clean-up.
        // Results have to be copied out within that time, since the clean-up removes the plots
        // they are read from.
        const auto lease = leaseLibrary();
        auto& sim = lease->sim;
        if (! sim.ensureReady (problem))
        {
            lastError = { spiceErrorLibrary, problem };
            return spiceErrorLibrary;
        }
        run_context ctx (sim);
        ctx.analyses = deck.analyses;
        ctx.elementNames = deck.elementNames;
        ctx.deckLines = &deck.lines;
        // Runs before the circuit is loaded, so `setUp` can only fill in fields; there are no
        // plots or node names to read yet.
        setUp (ctx);
        if (! sim.loadCircuit (deck.lines, problem))
        {
            code = spiceErrorSetup;
            showParseAlert = sim.expressionParseFailed();
            lastError = { code, "Spice netlist parse error: " + problem };
        }
        else if (const auto absurd = absurdEvaluatedSource (sim, deck.elementNames); absurd.isNotEmpty())
        {
            code = spiceErrorDeck;
            lastError = { code, "Spice netlist parse error: the source value " + absurd
                                    + " is beyond what the simulator can solve (at most 1e6)" };
        }
        else
        {
            try
            {
                code = body (ctx);
            }
            catch (...)
            {
                // An exception skips the clean-up below, so it is done here while the lease is
                // still held; otherwise the next run on this instance would find this circuit and
                // its plots.
                sim.cleanUp();
                throw;
            }
            // The cause an analysis left in ctx.error is preferred; the general text of the code
            // stands in when there is none.
            if (code != 0)
                lastError = { code, "Spice netlist evaluation error: "
                                        + (ctx.error.isNotEmpty() ? ctx.error : spiceErrorText (code)) };
        }
        // Also reached when the circuit was refused, as a failed load may leave parts of it in the
        // simulator.
        sim.cleanUp();
    }
    // Told only once the lock is free, and never modally.
    if (showParseAlert)
        jNotifier::showAlert ("Parsing Spice netlist failed. Probably syntax error.", jNotifier::programTitle);
    return code;
}
} // namespace spice_detail

using namespace spice_detail;

// Returns a copy, which the thread's next run does not change.
spice_run_error spiceLastError()
{
    return lastError;
}

// Leases an instance like a run does, so it can wait while all are busy, and it replaces the
// thread's last error with its own outcome.
bool spiceInitialise()
{
    const auto lease = leaseLibrary();
    juce::String error;
    const bool ok = lease->sim.ensureReady (error);
    lastError = ok ? spice_run_error {} : spice_run_error { spiceErrorLibrary, error };
    return ok;
}

juce::String spiceErrorText (int code)
{
    // spiceErrorBadMode (1) and spiceErrorNotFound (14) share their numbers with simulator codes
    // and get those texts; a case of their own would be a duplicate and not compile. The codes
    // from 1000 on have their own cases.
    switch (code)
    {
        case 0: return "no error";
        case 1: return "impossible error - can't occur";
        case 2: return "device already exists, existing one being used";
        case 3: return "no such device";
        case 4: return "no such model";
        case 5: return "no such analysis type";
        case 6: return "no such terminal on this device";
        case 7: return "no such parameter on this device";
        case 8: return "out of memory";
        case 9: return "node already connected; connection replaced";
        case 10: return "operation not supported";
        case 11: return "parameter value out of range or the wrong type";
        case 13: return "unsupported action; no change made";
        case 14: return "not found";
        case -1: return "pause requested";
        case 101: return "matrix can't be decomposed as is";
        case 102: return "matrix is singular";
        case 103: return "iteration limit reached";
        case 104: return "unsupported integration order";
        case 105: return "unsupported integration method";
        case 106: return "timestep too small";
        case 107: return "transmission lines not supported by pole-zero";
        case 108: return "magnitude overflow";
        case 109: return "input or output shorted";
        case 110: return "transfer function is 1";
        case 114: return "ac input not found";
        case 115: return "no F2 source for IM disto analysis";
        case 116: return "distortion analysis not present";
        case 117: return "noise analysis not present";
        case spiceErrorLibrary: return "the simulator library cannot be loaded";
        case spiceErrorDeck: return "the netlist was refused";
        case spiceErrorSetup: return "the simulator did not accept the netlist";
        case spiceErrorAnalysis: return "the analysis failed";
        case spiceErrorUnsupported: return "an element cannot be linearised for pole-zero analysis";
        case spiceErrorSingular: return "the pole-zero system is singular";
        default: return "Unknown error code";
    }
}

// Both holders may be null, and a null one skips its analysis; with both null the deck is still
// checked and loaded. The AC reference goes first, and if it fails the pole-zero analysis is not
// run.
int spiceRunPoleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set* acReference,
                      pz_result_set* poleZeroResults, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.inputNode = inputNode;
            ctx.acReference = acReference;
            ctx.poleZeroResults = poleZeroResults;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx)
        {
            if (ctx.acReference != nullptr)
                if (int code = acReferenceAnalysis (ctx))
                    return code;
            return ctx.poleZeroResults != nullptr ? poleZeroAnalysis (ctx) : 0;
        });
}

// With a null `result` the deck is only checked and loaded, and 0 means it was accepted; the three
// entries below treat a null holder the same way.
int spiceRunDcTransfer (const juce::StringArray& deck, dc_transfer_result* result, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.dcTransfer = result;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.dcTransfer != nullptr ? dcTransferAnalysis (ctx) : 0; });
}

int spiceRunAcImpedance (const juce::StringArray& deck, impedance_result* result, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.impedance = result;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.impedance != nullptr ? impedanceAnalysis (ctx) : 0; });
}

int spiceRunOperatingPoint (const juce::StringArray& deck, named_value_list* result, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.operatingPoint = result;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.operatingPoint != nullptr ? operatingPointAnalysis (ctx) : 0; });
}

int spiceRunAllPassSweep (const juce::StringArray& deck, allpass_sweep_request* request,
                          const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            // The input node is fixed for this sweep, where spiceRunPoleZero takes it from its
            // caller.
            ctx.inputNode = "InA";
            ctx.allPassSweep = request;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.allPassSweep != nullptr ? allPassSweepAnalysis (ctx) : 0; });
}

// Passes no node pairs, so node names are used just as the simulator holds them.
int spiceOperatingPoint (const juce::StringArray& deck, named_value_list& result)
{
    return spiceRunOperatingPoint (deck, &result);
}

int spiceDcSweep (const juce::StringArray& deck, const juce::String& source, double start, double stop, double step,
                  spice_sweep_table& table)
{
    // Emptied before the first check, so that a call that returns an error leaves an empty table
    // and not the rows of an earlier sweep.
    table = {};
    // The name goes into a simulator command: only a plain one is taken, before the deck is even read.
    if (! isPlainSpiceName (source))
    {
        // This return comes before runDeck, which otherwise records the error, so it is recorded
        // here.
        lastError = { spiceErrorDeck, "Spice netlist evaluation error: the source name is not a plain element name: "
                                          + source };
        return spiceErrorDeck;
    }
    return runDeck (
        deck, [] (run_context&) {},
        [&] (run_context& ctx)
        {
            if (! hasElement (ctx, source.toLowerCase()))
            {
                ctx.error = "the netlist has no source " + source;
                return (int) spiceErrorNotFound;
            }
            // Zero and non-finite values are sorted out before the divisions. A negative quotient
            // means the step leads away from `stop`. From 0 to 10 in steps of 0.5 gives 20 + 1 =
            // 21 points; from 0 to 20 in steps of 0.001 gives 20001, one too many. Equal ends give
            // one point.
            if (! (step != 0.0) || ! std::isfinite (start) || ! std::isfinite (stop) || ! std::isfinite (step)
                || (stop - start) / step < 0 || (stop - start) / step + 1.0 > maxSweepPoints)
            {
                ctx.error = "the sweep range is invalid (at most " + juce::String (maxSweepPoints) + " points)";
                return (int) spiceErrorDeck;
            }
            const auto cmd = "dc " + source.toLowerCase() + " " + formatSpiceNumber (start) + " "
                           + formatSpiceNumber (stop) + " " + formatSpiceNumber (step);
            if (! ctx.sim.analysis (cmd, ctx.error))
                return (int) spiceErrorAnalysis;
            // Has to follow the analysis: the names come from the current plot, which is now that
            // of this sweep.
            readNames (ctx);
            juce::StringArray vectors;
            // Names with "#", such as the branch current "v1#branch", are unknowns of the
            // equations but not nodes of the netlist, so they get no column.
            for (auto& n : ctx.nodes)
                if (! n.containsChar ('#'))
                    vectors.add (n);
            // readNames leaves the sweep vector out, so it is looked for in the plot itself. If
            // there is none the name stays empty, for which `values` returns false.
            juce::String sweepName;
            for (auto& v : ctx.sim.plotVectors())
                if (v.endsWith ("-sweep"))
                    sweepName = v;
            if (! ctx.sim.values (sweepName, table.sweep))
            {
                ctx.error = "the sweep made no points";
                return (int) spiceErrorAnalysis;
            }
            table.columns = vectors;
            // One row per point and one column per node, so 21 points and 3 nodes make 21 rows of
            // 3. It starts at zero: a vector that cannot be read leaves its column at 0.0.
            table.values.assign (table.sweep.size(), std::vector<double> ((size_t) vectors.size(), 0.0));
            std::vector<double> column;
            for (int c = 0; c < vectors.size(); ++c)
                if (ctx.sim.values (vectors[c], column))
                    for (size_t p = 0; p < table.sweep.size() && p < column.size(); ++p)
                        table.values[p][(size_t) c] = column[p];
            return 0;
        });
}
} // namespace tubeforge
