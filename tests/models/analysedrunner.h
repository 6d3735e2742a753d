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
} // namespace tubeforge::test
