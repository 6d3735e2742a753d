#pragma once
// One netlist class in an offline runner (input pin 0 driven, every output tapped), its parameters set from texts
// and analysed as a module would before it runs.

#include "tools/cli/offlinerunner.h"
#include "circuits/models/tubestage_pattern.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tubeforge::test
{
using settingList = std::vector<std::pair<juce::String, juce::String>>;

struct analysedRunner
{
    analysedRunner (const circuitRegistry& registry, const juce::String& name, const settingList& settings,
                    bool doublePrecision, double rate)
        : runner (registry, name, doublePrecision, rate)
    {
        if (! runner.isValid())
            return;
        juce::String error;
        for (const auto& [parameter, value] : settings)
            EXPECT_TRUE (runner.setParameter (parameter, value, error)) << error;
        runNetlistUpdatePasses (runner.getCircuit(), rate);
        runner.prepare();
    }

    template <typename T = double>
    spicecircuit<T>* circuit() { return dynamic_cast<spicecircuit<T>*> (&runner.getCircuit()); }

    offlineRunner runner;
};

// The deck's node of a pin: the pin's own name where the deck has it, or the node the definition pairs with it (an
// input whose source sits behind a resistor, an output named after the node it reads); empty for a pin the deck has
// no node for (an output the kernel forms on its own, a power stage's feedback tap).
inline juce::String deckNodeOf (const circuit_definition& d, const juce::StringArray& deck, const juce::String& pin)
{
    for (const auto& line : deck)
        if (juce::StringArray::fromTokens (line, " ", "").contains (pin))
            return pin;
    for (const auto& pair : d.outputNodePairs)
        if (pair.first == pin)
            return pair.second;
    return {};
}
} // namespace tubeforge::test
