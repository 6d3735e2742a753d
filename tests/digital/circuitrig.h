#pragma once
// A circuit of this library created by name from a private registry, its inputs fed from plain pin values.

#include "circuits/digital/registerdigital.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/digital/sfilter2nd.h"
#include "circuits/digital/standardcircuits.h"
#include "circuits/digital/summation.h"
#include "tests/support/registrysupport.h"

#include <cstring>

#include <memory>
#include <utility>
#include <vector>

namespace tubeforge::test
{
inline const circuitRegistry& digitalRegistry()
{
    return registryOf<&registerDigitalCircuits>();
}

using parameterList = std::vector<std::pair<juce::String, juce::var>>;

struct circuitRig
{
    circuitRig (const juce::String& type, bool doublePrecision, const parameterList& stored = {},
                double rate = 48000.0, juce::ValueTree startTree = juce::ValueTree ("circuit"))
        : tree (startTree)
    {
        for (auto& [name, value] : stored)
            storeInto (tree, name, value);
        circuit.reset (createCircuitFrom (digitalRegistry(), doublePrecision, type, 1, tree, nullptr, nullptr));
        if (circuit == nullptr)
            return;
        for (int i = 0; i < 8; ++i)
            circuit->getInputPin (i)->value = &inputs[i];
        circuit->sampleRate = rate;
        circuit->rebuild();
        circuit->prepare();
        refresh();
    }

    // Writes name = value into a tree the way a circuit's parameter paths resolve.
    static void storeInto (juce::ValueTree& t, const juce::String& name, const juce::var& value)
    {
        struct writer : standard_digital<float>
        {
            using standard_digital<float>::standard_digital;
            void prepare() override {}
        } w ("writer", 0, t, nullptr, nullptr);
        w.storeParameter (name, value, true);
    }

    void refresh()
    {
        mono = circuit->getProcessFunction (true);
        stereo = circuit->getProcessFunction (false);
    }

    // Stores the value and tells the circuit, as the framework does.
    int change (const juce::String& name, const juce::var& value)
    {
        circuit->storeParameter (name, value, true);
        return circuit->parameterChanged (name, value);
    }

    pinValue runStereo (float l, float r, int output = 0)
    {
        inputs[0] = { l, r };
        stereo();
        return circuit->getOutputPin (output)->value;
    }
    pinValue runMono (float l, float r = 123.0f, int output = 0)
    {
        inputs[0] = { l, r };
        mono();
        return circuit->getOutputPin (output)->value;
    }
    pinValue out (int k = 0) { return circuit->getOutputPin (k)->value; }

    juce::ValueTree tree;
    std::unique_ptr<II_circuit> circuit;
    pinValue inputs[8];
    processFunction mono, stereo;
};

// The rig's circuit as its own class.
template <class C>
C& circuitAs (circuitRig& rig)
{
    return dynamic_cast<C&> (*rig.circuit);
}

// True when both floats have the same bit pattern (tells 0 from -0).
inline bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace tubeforge::test
