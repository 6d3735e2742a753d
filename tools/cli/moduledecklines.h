#pragma once
// The lines of a module's deck: node names, tokens, what a line names and where a node's DC reaches, and the
// triodes' plate currents one way only.

#include <juce_core/juce_core.h>

namespace tubeforge::cli
{
// A node name of the network as a deck may carry it.
juce::String deckNodeName (const juce::String& node);

// The tokens of a deck line, split at blanks and tabs.
juce::StringArray tokensOf (const juce::String& line);

// Whether the deck's lines name the node (as an element's terminal or inside a V(...) of an expression).
bool namesNode (const juce::StringArray& lines, const juce::String& node);

// Whether the DC level at a node reaches anything in the deck: a path of resistors, inductors and voltage sources
// from it to the ground or to any other kind of element (a tube's grid in an expression, a diode). A tone stack's
// input, whose resistors end at capacitors, takes its source's DC without a change; a grid leak to ground does not.
bool dcReachesCircuit (const juce::StringArray& lines, const juce::String& node);

// The lines without the voltage sources on a node (an input's own source).
juce::StringArray withoutSourcesOn (juce::StringArray lines, const juce::String& node);

// The node an input's signal enters at: the pin's own node, or, where no source sits on it and the input's source
// ("VB" for InB) drives it from ground through one resistor alone ("VB VBSOURCE 0 AC 1", "RVBSOURCE InB VBSOURCE 8":
// a feedback taken from a speaker winding through its own resistance), the source's node behind that resistor, so
// that what drives the input comes through the resistor as in the class's own analyses rather than meeting it as a
// load to ground.
juce::String signalNodeOf (const juce::StringArray& lines, const juce::String& pin, const juce::String& node);

// A triode's plate current, one way only: none at a plate below its cathode, none the other way. The curve's plate
// factor V(P,K)/(V(P,K)+c) turns positive again below -c, and its first factor, linear in the grid voltage, turns
// negative far below cut-off (where the curve is still positive for a plate far above the supply): currents no tube
// draws. In a transient a plate pushed into either (a stage whose grid is driven a hundred volts either side, its
// plate stepped through the grid-to-plate capacitance) finds a second rest there, thousands of volts from the
// supply. A stage's curve is its DC sweep, whose plates stay between the cathode and the supply, where these lines
// are the same; so the deck's triodes take the factor with the plate floored at the cathode and the current floored
// at none.
juce::String withOneWayPlate (const juce::String& line);
} // namespace tubeforge::cli
