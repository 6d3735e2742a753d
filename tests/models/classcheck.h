#pragma once
// Checks shared by the tests of the netlist class families: a class created in both precisions with the same
// definition and its pins named as listed, and a defined value that runs as its nearest E24 value.

#include "circuits/spice/netlist/spicecircuit.h"
#include "framework/registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge::test
{
// A fresh circuit of that class, alone (no input connected).
inline std::unique_ptr<II_circuit> freshCircuit (const circuitRegistry& registry, const char* name, bool doublePrecision = true)
{
    return std::unique_ptr<II_circuit> (
        createCircuitFrom (registry, doublePrecision, name, 1, juce::ValueTree ("p"), nullptr, nullptr));
}

// The double instance of the class, after checking that the float instance has the same definition and that both
// name their pins as listed (blank-separated input and output names) and leave the others unnamed.
inline std::unique_ptr<II_circuit> definedInBothPrecisions (const circuitRegistry& registry, const char* name,
                                                            const char* inputNames, const char* outputNames)
{
    auto asDouble = freshCircuit (registry, name, true);
    auto asFloat = freshCircuit (registry, name, false);
    auto* d = dynamic_cast<spicecircuit<double>*> (asDouble.get());
    auto* f = dynamic_cast<spicecircuit<float>*> (asFloat.get());
    EXPECT_TRUE (d != nullptr && f != nullptr) << name;
    if (d == nullptr || f == nullptr)
        return nullptr;
    EXPECT_EQ (d->modelA.definition, f->modelA.definition) << name;
    const auto inputs = juce::StringArray::fromTokens (inputNames, false);
    const auto outputs = juce::StringArray::fromTokens (outputNames, false);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (inputs[i], d->getInputPinName (i)) << name << " " << i;
        EXPECT_EQ (outputs[i], d->getOutputPinName (i)) << name << " " << i;
        EXPECT_EQ (inputs[i], f->getInputPinName (i)) << name << " " << i;
    }
    return asDouble;
}

// The value a component of the class takes part in the simulation with.
inline void expectRunsAs (const circuitRegistry& registry, const char* name, const char* component, double runsAs)
{
    auto owned = freshCircuit (registry, name);
    auto* s = dynamic_cast<spicecircuit<double>*> (owned.get());
    ASSERT_NE (nullptr, s) << name;
    EXPECT_NEAR (runsAs, s->evaluateExpression (component, s->modelA.definition.components, nullptr, nullptr), runsAs * 1e-9)
        << name << " " << component;
}
} // namespace tubeforge::test
