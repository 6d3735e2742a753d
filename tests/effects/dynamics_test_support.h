#pragma once
// A dynamics circuit created through its registry entry, with its pins driven directly.

#include "framework/circuit.h"
#include "circuits/registry/registerall.h"
#include "tests/support/registrysupport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

namespace tubeforge::test
{
inline const circuitRegistry& dynamicsRegistry()
{
    return registryOf<&registerDynamicsCircuits>();
}

class dynamicsCircuitUnderTest
{
public:
    // Created in float or double, parameters stored before declareParameters runs (as a module's network would),
    // then prepared at the sample rate.
    dynamicsCircuitUnderTest (const char* type, bool doublePrecision, double sampleRate = 48000.0,
                              std::initializer_list<std::pair<const char*, juce::var>> parameters = {})
    {
        juce::ValueTree tree ("parameters");
        for (const auto& p : parameters)
            tree.setProperty (p.first, p.second, nullptr);
        circuit.reset (createCircuitFrom (dynamicsRegistry(), doublePrecision, type, 1, tree, nullptr, nullptr));
        if (circuit != nullptr)
        {
            circuit->sampleRate = sampleRate;
            circuit->prepare();
        }
    }

    II_circuit* operator->() const { return circuit.get(); }
    bool valid() const { return circuit != nullptr; }

    // Stores a value and notifies the circuit, as a parameter change does.
    int set (const char* name, const juce::var& value)
    {
        circuit->storeParameter (name, value, true);
        return circuit->parameterChanged (name, value);
    }

    void input (int pin, float left, float right)
    {
        circuit->getInputPin (pin)->zero = { left, right };
    }
    void input (int pin, float value) { input (pin, value, value); }

    pinValue output (int pin = 0) const { return circuit->getOutputPin (pin)->value; }

    // One sample; returns output pin 0.
    pinValue step (bool mono = true)
    {
        circuit->getProcessFunction (mono)();
        return output (0);
    }

    // n samples of constant inputs; returns the last output pin 0.
    pinValue run (int n, bool mono = true)
    {
        pinValue last;
        for (int i = 0; i < n; ++i)
            last = step (mono);
        return last;
    }

    // The peak of output pin 0 over the second half of n samples of a sine of amplitude a on input pin 0.
    float sinePeak (double a, double hz, int n, double sampleRate = 48000.0)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            input (0, (float) (a * std::sin (6.283185307179586 * hz * i / sampleRate)));
            const float y = std::abs (step().left);
            if (i >= n / 2)
                peak = std::max (peak, y);
        }
        return peak;
    }

    double parameter (const char* name) const { return circuit->getParameter (name).operator double(); }

private:
    std::unique_ptr<II_circuit> circuit;
};
} // namespace tubeforge::test
