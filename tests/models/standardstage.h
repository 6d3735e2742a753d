#pragma once
// A standard tube stage (or any netlist class) in an offline runner, analysed as a module's update passes would
// analyse it, with its full deck at hand for the simulator's own AC and transient analyses; and the transient
// analysis of such a deck by the ngspice program.

#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/deck.h"
#include "framework/registry.h"
#include "tests/support/testsupport.h"

#include <cmath>
#include <complex>
#include <vector>

namespace tubeforge::test
{
struct standardStage
{
    // `settings` are "NAME=VALUE" texts stored before the analyses.
    standardStage (const juce::String& name, double sampleRate, const juce::StringArray& settings = {})
        : rate (sampleRate), runner ((registerAllCircuits(), getCircuitRegistry()), name, true, sampleRate)
    {
        if (! runner.isValid())
            return;
        juce::String error;
        for (const auto& s : settings)
            runner.setParameter (s.upToFirstOccurrenceOf ("=", false, false), s.fromFirstOccurrenceOf ("=", false, false), error);
        runNetlistUpdatePasses (runner.getCircuit(), rate);
        runner.prepare();
        circuit = dynamic_cast<spicecircuit<double>*> (&runner.getCircuit());
    }

    // The stage's full deck (the large-signal tube model, every capacitor) as the simulator's AC and transient
    // analyses take it.
    juce::StringArray fullDeck()
    {
        circuit->buildDeck (circuit->modelA, deckOutputImpedance | deckAc, 0, 1.0);
        return circuit->modelA.outputImpedanceDeck.lines;
    }

    // Output 0 for a mono input, the kernels' state carried on from the previous run.
    std::vector<float> run (const std::vector<float>& x)
    {
        std::vector<std::vector<float>> l, r;
        runner.process (x.data(), x.data(), (int) x.size(), l, r);
        return l[0];
    }

    double rate;
    offlineRunner runner;
    spicecircuit<double>* circuit = nullptr;
};
// A sine of the amplitude played through the stage from its prepared state (output 0).
inline std::vector<float> playSine (standardStage& s, double amplitude, double hz, double rate, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    s.runner.prepare();
    return s.run (x);
}

// The magnitude of harmonic h of a tone of hz over the last `window` samples of y (at the rate), its mean removed.
inline double harmonicOverWindow (const std::vector<double>& y, double hz, double rate, int h, int window)
{
    const size_t start = y.size() - (size_t) window;
    double mean = 0.0;
    for (int i = 0; i < window; ++i)
        mean += y[start + (size_t) i] / window;
    std::complex<double> s;
    for (int i = 0; i < window; ++i)
        s += (y[start + (size_t) i] - mean) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * h * i / rate);
    return 2.0 * std::abs (s) / window;
}

// The level of harmonic k of a tone of hz against its fundamental (dB), over its last 100 periods, the mean removed.
inline double harmonicDbc (const std::vector<double>& y, int k, double hz = 1000.0, double rate = 48000.0)
{
    const int n = (int) std::lround (100.0 * rate / hz);
    const size_t start = y.size() - (size_t) n;
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += y[start + (size_t) i] / n;
    auto magnitude = [&] (int h) {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (y[start + (size_t) i] - mean)
                   * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * h * hz * i / rate);
        return std::abs (sum);
    };
    return 20.0 * std::log10 (magnitude (k) / magnitude (1) + 1e-30);
}

// Error energy over signal energy of the last 20 ms of both, each without its mean.
inline double errorToSignal (const std::vector<double>& kernel, const std::vector<double>& simulated, double rate = 48000.0)
{
    const size_t window = (size_t) std::lround (0.02 * rate), end = simulated.size(), start = end - window;
    double meanK = 0.0, meanS = 0.0;
    for (size_t i = start; i < end; ++i)
        meanK += kernel[i] / (double) window, meanS += simulated[i] / (double) window;
    double e = 0.0, p = 0.0;
    for (size_t i = start; i < end; ++i)
    {
        const double k = kernel[i] - meanK, s = simulated[i] - meanS;
        e += (k - s) * (k - s);
        p += s * s;
    }
    return e / p;
}

// The DC level of a deck's source line ("VA node 0 [DC] level ..."); 0 where it gives none.
inline double sourceDcLevel (const juce::String& line)
{
    auto t = juce::StringArray::fromTokens (line, " ", "");
    t.removeEmptyStrings();
    const int dc = t.indexOf ("DC", true);
    const auto level = dc >= 0 ? t[dc + 1] : t[3];
    return level.containsOnly ("0123456789.eE+-") ? level.getDoubleValue() : 0.0;
}

// One transient analysis of the deck with one copy of the stage per amplitude, each driven by a sine of that
// amplitude about its source's DC level at the node of its source VA (InA in most stages); V(output) of each copy,
// sampled at the rate.
inline bool transientCopies (const juce::StringArray& deck, const std::vector<double>& amplitudes, double hz,
                             double seconds, double rate, std::vector<std::vector<double>>& out, juce::String& error,
                             const juce::String& output = "OutA")
{
    const juce::File ngspice ("/usr/bin/ngspice");
    if (! ngspice.existsAsFile())
    {
        error = "no ngspice program at /usr/bin/ngspice";
        return false;
    }
    test::temporaryFolder folder;
    const auto data = folder.file ("out.txt");
    juce::String driven = "InA";
    double level = 0.0;
    juce::StringArray lines { "* stage copies", "" }, models;
    for (int i = 1; i < deck.size(); ++i)
    {
        const auto& l = deck[i];
        if (l.startsWithIgnoreCase ("VA "))
        {
            driven = juce::StringArray::fromTokens (l, " ", "")[1];
            level = sourceDcLevel (l);
        }
        if (l.startsWithIgnoreCase (".model "))
            models.add (sanitiseModelLine (l));  // at the top level, where every copy sees them; as the adapter sends them
        if (l.startsWithIgnoreCase (".") || l.startsWithIgnoreCase ("VA ") || l.startsWithIgnoreCase ("Rout_OUTZ"))
            continue;
        lines.add (l);
    }
    lines.set (1, ".subckt stagecopy " + driven + " " + output);
    // The functions the simulator defines before every deck (the pentode models' LIMIT, PWR and PWRS).
    for (int i = 0; i < spicePredefinedFunctions().size(); ++i)
        lines.insert (1 + i, spicePredefinedFunctions()[i]);
    lines.add (".ends");
    lines.addArray (models);
    juce::StringArray probes;
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        const auto n = juce::String ((int) k);
        lines.add ("V" + n + " in" + n + " 0 SIN(" + juce::String (level, 12) + " " + juce::String (amplitudes[k], 12) + " " + juce::String (hz) + ")");
        lines.add ("X" + n + " in" + n + " out" + n + " stagecopy");
        probes.add ("v(out" + n + ")");
    }
    lines.add (".options reltol=1e-5");
    lines.add (".tran " + juce::String (1.0 / rate, 12) + " " + juce::String (seconds, 6) + " 0 "
               + juce::String (0.25 / rate, 12));
    lines.add (".control");
    lines.add ("run");
    lines.add ("linearize " + probes.joinIntoString (" "));
    lines.add ("wrdata " + data.getFullPathName() + " " + probes.joinIntoString (" "));
    lines.add (".endc");
    lines.add (".end");
    const auto file = folder.file ("deck.cir");
    file.replaceWithText (lines.joinIntoString ("\n") + "\n");
    juce::ChildProcess p;
    if (! p.start (juce::StringArray { ngspice.getFullPathName(), "-b", file.getFullPathName() }))
    {
        error = "ngspice did not start";
        return false;
    }
    const auto log = p.readAllProcessOutput();
    p.waitForProcessToFinish (120000);
    out.assign (amplitudes.size(), {});
    juce::StringArray rows;
    rows.addLines (data.loadFileAsString());
    for (const auto& r : rows)
    {
        auto t = juce::StringArray::fromTokens (r.trim(), " \t", "");
        t.removeEmptyStrings();
        if (t.size() < 2 * (int) amplitudes.size())
            continue;
        for (size_t k = 0; k < amplitudes.size(); ++k)
            out[k].push_back (t[2 * (int) k + 1].getDoubleValue());
    }
    if (out[0].size() < (size_t) (0.9 * seconds * rate))
    {
        error = "no transient result:\n" + log;
        return false;
    }
    return true;
}
} // namespace tubeforge::test
