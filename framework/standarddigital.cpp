#include "framework/standarddigital.h"

#include <algorithm>

namespace tubeforge
{
namespace digital
{
namespace
{
// Circuits whose walk is in progress on this thread. A feedback loop (an output feeding its own circuit's input,
// directly or through other digital circuits) would otherwise recurse without end.
struct walkGuard
{
    walkGuard (std::vector<const II_circuit*>& list, const II_circuit* c) : active (list), circuit (c)
    {
        entered = std::find (active.begin(), active.end(), circuit) == active.end();
        if (entered)
            active.push_back (circuit);
    }
    ~walkGuard()
    {
        if (entered)
            active.pop_back();
    }

    std::vector<const II_circuit*>& active;
    const II_circuit* circuit;
    bool entered = false;
};

thread_local std::vector<const II_circuit*> metaQueries;
thread_local std::vector<const II_circuit*> metaNotifications;
} // namespace

juce::var outputMeta (jcCircuitCommon& circuit, const juce::String& key)
{
    if (! key.equalsIgnoreCase ("outz"))
        return {};
    if (circuit.getTypeName().containsIgnoreCase ("moduleinput"))
        return 25000.0;
    const int input = circuit.getOutzInput();
    if (input < 0 || input >= jcCircuitCommon::numPins)
        return {};
    walkGuard guard (metaQueries, &circuit);
    if (! guard.entered)
        return {};
    return circuit.getSourceMeta (input, "outz");
}

bool outputMetaSettled (jcCircuitCommon& circuit, const juce::String& key)
{
    if (! key.equalsIgnoreCase ("outz"))
        return false;
    if (circuit.getTypeName().containsIgnoreCase ("moduleinput"))
        return true;
    const int input = circuit.getOutzInput();
    if (input < 0 || input >= jcCircuitCommon::numPins)
        return false;
    walkGuard guard (metaQueries, &circuit);
    if (! guard.entered)
        return false;
    const auto* source = circuit.inputs[(size_t) input].source;
    return source != nullptr && source->owner != nullptr && source->owner->isOutputMetaSettled (source->index, key);
}

int forwardMetaNotification (jcCircuitCommon& circuit, const juce::String& name, const juce::var& value)
{
    if (! name.containsIgnoreCase ("<meta>") || ! value.toString().equalsIgnoreCase ("outz"))
        return 0;
    walkGuard guard (metaNotifications, &circuit);
    if (! guard.entered)
        return 0;
    for (auto& output : circuit.outputs)
    {
        const auto listeners = output.listeners;
        for (auto* pin : listeners)
            if (pin->owner != nullptr)
                pin->owner->parameterChanged ("<meta>", "outz");
    }
    return 0;
}
} // namespace digital
} // namespace tubeforge
