#pragma once
// Before a component dialog writes a value into a live netlist circuit it tries the value on a copy of the circuit
// (same type and precision, the live parameters with the new value, no module): the copy runs the update passes,
// rebuilds and prepares. A value the analyses fail on is refused with the reports, and the live circuit keeps
// playing its previous filters. Runs on the message thread; the copy's analyses take as long as the live ones.

#include "framework/circuit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tubeforge
{
// The reports of the analyses that failed on the copy (empty when they all succeeded, and for circuits that are no
// netlist circuits).
juce::String tryComponentValue (II_circuit& live, const juce::String& parameter, const juce::var& value);

// The trial the dialogs use (tests put another in; an empty function restores tryComponentValue).
using componentValueTrial = std::function<juce::String (II_circuit&, const juce::String&, const juce::var&)>;
void setComponentValueTrial (componentValueTrial trial);
const componentValueTrial& getComponentValueTrial();

// Tries the value on a copy through the installed trial; when the analyses fail, the dialog's message tells so with
// the reports and the answer is false (the value must not be written).
bool valuePassesTrial (II_circuit& live, const juce::String& parameter, const juce::var& value, juce::Label& message);
} // namespace tubeforge
