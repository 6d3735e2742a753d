#pragma once
// A standard tube stage (or any netlist class) in an offline runner, analysed as a module's update passes would
// analyse it, with its full deck at hand for the simulator's own AC and transient analyses.

#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "framework/registry.h"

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
} // namespace tubeforge::test
