#pragma once
// The tube-stage circuit file: 96 netlist classes (generic gain and cathode-follower stages, phase splitters, the
// stages of the amplifier models and the tube tremolo), registered by registerTubeStageCircuits in this order.
// Classes that later circuit families bring are listed with their names and no functions yet; registration
// skips them.

#include "circuits/models/tubestage_pattern.h"

namespace tubeforge
{
constexpr int tubeStageClassCount = 96;

// The classes in registration order.
extern const netlistClass tubeStageClasses[tubeStageClassCount];

// Per class, the index of the class whose info texts its registry entry shows (its own, except amp_8808_ltp, which
// shows amp_oberonii_ltp's, and amp_h3, amp_h4 and amp_h5, which show amp_h7's).
int tubeStageInfoIndex (int index);

// The index of a class name in the table, -1 when it is none of the 96.
int tubeStageClassIndex (const juce::String& name);

// Definition and info functions of the standard stages 01 to 08.
void defineTubeStandard01 (circuit_definition&, II_circuit&);
void defineTubeStandard02 (circuit_definition&, II_circuit&);
void defineTubeStandard03 (circuit_definition&, II_circuit&);
void defineTubeStandard04 (circuit_definition&, II_circuit&);
void defineTubeStandard05 (circuit_definition&, II_circuit&);
void defineTubeStandard06 (circuit_definition&, II_circuit&);
void defineTubeStandard07 (circuit_definition&, II_circuit&);
void defineTubeStandard08 (circuit_definition&, II_circuit&);
void describeTubeStandard01 (juce::String&, juce::String&, juce::String&, juce::String&);
void describeTubeStandard02 (juce::String&, juce::String&, juce::String&, juce::String&);
void describeTubeStandard03 (juce::String&, juce::String&, juce::String&, juce::String&);
void describeTubeStandard04 (juce::String&, juce::String&, juce::String&, juce::String&);
void describeTubeStandard05 (juce::String&, juce::String&, juce::String&, juce::String&);
void describeTubeStandard06 (juce::String&, juce::String&, juce::String&, juce::String&);
void describeTubeStandard07 (juce::String&, juce::String&, juce::String&, juce::String&);
void describeTubeStandard08 (juce::String&, juce::String&, juce::String&, juce::String&);

//======================================================================================================================
// Netlist texts of the file (tubestage_netlists.cpp).

struct tubeStageNetlists
{
    const char* ac;  // the whole stage with its AC source
    const char* dc;  // supply, plate and cathode networks, tubes, the sweep source and the DC card
};

// The texts of a class by registered name; null members when the file has none for it.
tubeStageNetlists tubeStageNetlistsOf (const juce::String& name);

// The reduced (operating-point) text of an AC text: the AC text without its capacitor lines (first character "C").
juce::String reducedNetlistOf (const juce::String& acText);
} // namespace tubeforge
