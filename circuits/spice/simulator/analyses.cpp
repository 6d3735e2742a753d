// Operating point, AC reference gains and output impedance, run through ngspice commands.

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
// Runs the operating point, the AC gains and the output impedance as simulator commands and stores
// the results where the run context points. The three context analyses clear or check their
// target, send a command through ctx.sim, and return 0 or an error code with its text in
// ctx.error. Node names are read after an analysis has run, because the lookups of nodes and
// phasors depend on them. The path selection is set beforehand and decides which gains the AC
// analysis keeps. spiceAcGains stands apart: it runs a deck of its own and measures one pair of
// nodes.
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
    // The wanted flags are left alone, so a selection made before the analysis survives the
    // clearing at its start.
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
} // namespace

int operatingPointAnalysis (run_context& ctx)
{
    auto& list = *ctx.operatingPoint;
    list.clear();
    if (! ctx.sim.analysis ("op", ctx.error))
        return spiceErrorAnalysis;
    readNames (ctx);
    // Names with '#' are not node voltages; ngspice uses them for branch currents, for example.
    // nodeValue takes an index one higher than the position in ctx.nodes.
    for (int k = 0; k < ctx.nodes.size(); ++k)
        if (! ctx.nodes[k].containsChar ('#'))
            list.push_back ({ "V" + ctx.nodes[k], nodeValue (ctx, k + 1) });
    for (auto& r : ctx.resistors)
    {
        double i = 0.0;
        ctx.sim.real ("@" + r + "[i]", i);
        // The magnitude is kept, so the order of the resistor's terminals in the netlist does not
        // matter.
        list.push_back ({ "I" + r, std::abs (i) });
    }
    return 0;
}

int acReferenceAnalysis (run_context& ctx)
{
    auto& ref = *ctx.acReference;
    ref.clear();
    // An input node other than InA is taken as InB. One run fills just the paths whose inA flag
    // agrees; the rest stay empty.
    const bool inA = ctx.inputNode.equalsIgnoreCase ("InA");
    struct pathNodes
    {
        const char* numerator;
        const char* denominator;
        bool inA;
    };
    // The rows follow the index order of spicePathName and selectFromText; a changed order here
    // would file gains under the wrong path.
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
        // The names are read once, after the first sweep, since the second sweep runs on the same
        // circuit.
        if (ref.frequencies.empty())
            readNames (ctx);
        std::vector<double> solved;
        ctx.sim.values ("frequency", solved);
        for (int k = 0; k < c.points; k += c.every)
        {
            const double f = c.points == 1 ? c.from : c.from + (c.to - c.from) * k / (c.points - 1);
            // The solved frequency is checked before its phasors are read, so a short or shifted
            // plot ends in an error instead of gains filed under the wrong frequency. At 500 Hz
            // the allowed difference is 5e-7 Hz.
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
                // A missing node counts as zero, and a zero on either side adds no entry, so a
                // list of gains can be shorter than the list of frequencies.
                if (isSignal (num) && isSignal (den))
                    ref.paths[(size_t) p].gains.push_back (num / den);
            }
        }
    }
    return 0;
}

// Finds the load that halves the unloaded output voltage and reports it as the impedance. Without
// a rout_outz element the result is left as it was and the run still succeeds.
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
            // The words are the name and the two terminals. For "rout_outz a b" the probe reads b
            // minus a; if one terminal is 0, the other is read alone.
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
        // The difference is stored back into phasor, not just its magnitude, because the
        // calculation of Z below needs the phase as well.
        if (probeOther.isNotEmpty() && magnitude != 0.0 && ctx.sim.complex (probeOther, other))
            magnitude = std::abs (phasor -= other);
        return true;
    };
    double v0 = 0.0;
    if (! probe (1e8, v0))
        return spiceErrorAnalysis;
    // With no voltage at the unloaded output there is nothing to halve, so a fixed 50000 ohms is
    // reported as a success.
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
        // From V = E R / (R + Z) at both probes, E cancels and Z remains. This needs complex
        // voltages; magnitudes alone would lose the reactive part.
        const auto z = rb * r0 * (p0 - phasor) / (phasor * r0 - p0 * rb);
        const double c2 = 4.0 * std::norm (r0 + z) / (r0 * r0);
        // This is the positive root of (c2 - 1) R² - 2 Re(Z) R - |Z|² = 0, the squared condition
        // above. For a real Z of 1000 ohms c2 is about 4, and (1000 + sqrt(1e6 + 3e6)) / 3 gives
        // 1000.
        const double root = (z.real() + std::sqrt (z.real() * z.real() + (c2 - 1.0) * std::norm (z))) / (c2 - 1.0);
        if (std::isfinite (root) && root > 0.0)
        {
            result.value = root >= 0.1 ? root : 0.1;
            return 0;
        }
    }
    // Reached when the direct solution is not a positive finite number. The search needs a second
    // point besides the 25000 ohm probe already measured.
    if (! probe (ra, va))
        return spiceErrorAnalysis;
    for (int iteration = 0; iteration < 50; ++iteration)
    {
        rn = ra + (rb - ra) * (target - va) / (vb - va);
        // The straight line can overshoot below zero. With Z of 10000 ohms, about 0.909 V at
        // 100000 and 0.714 V at 25000 ohms lead to about -57500, so the probe drops to 8333 ohms.
        // Setting rn and vn to 0 then makes the origin the other end of the next line, as zero
        // ohms gives zero volts.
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
    // After 50 rounds the last estimate stands even outside the 0.1 % band. A NaN is passed on as
    // it is; the comparison alone would turn it into 0.1.
    result.value = (rn >= 0.1 || std::isnan (rn)) ? rn : 0.1;
    return 0;
}
} // namespace spice_detail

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
                // The negated comparison also refuses NaN, which a test for f <= 0 would let
                // through.
                if (! (f > 0.0) || ! std::isfinite (f))
                {
                    ctx.error = "frequencies must be positive";
                    // The casts give the lambda's returns one type, int, which its deduced return
                    // type requires.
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
                // Dividing by the input's phasor makes the gain independent of the drive level.
                // Entries follow the order of the frequencies, and those found before a failure
                // stay in the list.
                gains.push_back (nodePhasor (ctx, out) / vin);
            }
            return 0;
        });
}
} // namespace tubeforge
