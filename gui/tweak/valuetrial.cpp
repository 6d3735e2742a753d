/*
 * Builds a throwaway circuit from the live one's type, precision and changed parameters, runs its
 * analyses and returns their failure reports as text. Empty text means the value passes. The
 * dialogs' check goes through a replaceable function held in one process-wide slot, which falls
 * back to the standard trial when empty.
 */
#include "gui/tweak/valuetrial.h"

#include "circuits/models/tubestage_pattern.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/spicecircuit.h"

#include <memory>

namespace tubeforge
{
namespace
{
// Answers false when the circuit is not a netlist circuit of precision T, so the caller can try
// float and then double.
template <typename T>
bool quieten (II_circuit& c)
{
    if (auto* s = dynamic_cast<spicecircuit<T>*> (&c))
    {
        s->makeQuietTrial();
        return true;
    }
    return false;
}

template <typename T>
juce::String reportsOf (II_circuit& c)
{
    auto* s = dynamic_cast<spicecircuit<T>*> (&c);
    return s != nullptr ? s->getTrialReports().joinIntoString ("\n") : juce::String();
}

componentValueTrial& installed()
{
    static componentValueTrial trial;
    return trial;
}
} // namespace

juce::String tryComponentValue (II_circuit& live, const juce::String& parameter, const juce::var& value)
{
    if (! live.isNetlistCircuit())
        return {};
    registerAllCircuits();
    // The copy keeps the new value out of the live circuit's parameters.
    auto parameters = live.getParameters().createCopy();
    parameters.setProperty (parameter, value, nullptr);
    std::unique_ptr<II_circuit> trial (createCircuitFrom (getCircuitRegistry(), live.bIs64bit, live.getTypeName(), 0,
                                                          parameters, nullptr, nullptr));
    // The copy is made quiet before any analysis runs; if none could be made, the value passes.
    if (trial == nullptr || ! (quieten<float> (*trial) || quieten<double> (*trial)))
        return {};
    // A live circuit without a sample rate yet is tried at 48000 Hz.
    runNetlistUpdatePasses (*trial, live.sampleRate > 0.0 ? live.sampleRate : 48000.0);
    trial->rebuild();
    trial->prepare();
    return live.bIs64bit ? reportsOf<double> (*trial) : reportsOf<float> (*trial);
}

void setComponentValueTrial (componentValueTrial trial)
{
    installed() = std::move (trial);
}

const componentValueTrial& getComponentValueTrial()
{
    static const componentValueTrial standard = &tryComponentValue;
    return installed() ? installed() : standard;
}
bool valuePassesTrial (II_circuit& live, const juce::String& parameter, const juce::var& value, juce::Label& message)
{
    const auto failure = getComponentValueTrial() (live, parameter, value);
    if (failure.isEmpty())
        return true;
    message.setText ("The circuit cannot be analysed with this value; it keeps the old one.\n" + failure,
                     juce::dontSendNotification);
    return false;
}
} // namespace tubeforge
