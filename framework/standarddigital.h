#pragma once
// standard_digital<T>: the base of every digital (non-netlist) circuit. Its outputs report the "outz" of the
// source of the input getOutzInput names, it passes "<meta>" "outz" notifications on, its update passes do
// nothing (unless a class says it has passes of its own), and it hands out processMono / processStereo through the
// two adapters.

#include "framework/circuit.h"

namespace tubeforge
{
namespace digital
{
// The shared behaviour of both precisions.
juce::var outputMeta (jcCircuitCommon& circuit, const juce::String& key);
// Whether outputMeta's answer is settled: the module input's constant, or whatever the source it asks says.
bool outputMetaSettled (jcCircuitCommon& circuit, const juce::String& key);
int forwardMetaNotification (jcCircuitCommon& circuit, const juce::String& name, const juce::var& value);
} // namespace digital

template <typename T>
class standard_digital : public jcCircuit<T>
{
public:
    using jcCircuit<T>::jcCircuit;

    juce::var getOutputMeta (int output, const juce::String& key) override
    {
        juce::ignoreUnused (output);
        return digital::outputMeta (*this, key);
    }

    bool isOutputMetaSettled (int output, const juce::String& key) override
    {
        juce::ignoreUnused (output);
        return digital::outputMetaSettled (*this, key);
    }

    int parameterChanged (const juce::String& name, const juce::var& value) override
    {
        return digital::forwardMetaNotification (*this, name, value);
    }

    void buildTransferCurves() override {}
    void rebuild() override {}
    // Its passes do nothing: it may be analysed while it plays (a class with passes of its own says otherwise).
    bool analysesWhilePlaying() override { return true; }
    // Passes that do nothing touch nothing and read nothing through the inputs: the module may run them in a batch
    // beside any others, so a gain or a splitter between two stages does not keep their analyses apart. A class
    // with a rebuild of its own says so (hasPassesOfItsOwn) and is analysed in order.
    bool analysesAlone() override { return ! hasPassesOfItsOwn(); }
    bool readsSettledThrough (int) override { return ! hasPassesOfItsOwn(); }
    virtual bool hasPassesOfItsOwn() { return false; }
    bool isDigital() override { return true; }
    int getOutzInput() override { return 0; }

    // {circuit, callProcessMono} or {circuit, callProcessStereo}.
    processFunction getProcessFunction (bool mono) override
    {
        return { static_cast<II_circuit*> (this), mono ? &callProcessMono : &callProcessStereo };
    }
};
} // namespace tubeforge
