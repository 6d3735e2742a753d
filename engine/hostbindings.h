#pragma once
// Binds the host's 26 automation parameters to the controls of a rig by their names, as a factory preset ships
// them: the amplifier's gain, bass, middle, treble and master (or volume) to "Amp gain", "Bass", "Mid", "Treble"
// and "Volume", its further knobs to "Knob 1" to "Knob 5", the first pedal's drive, tone and level to "Stomp gain",
// "Stomp tone" and "Stomp volume", and the pedals' on switches to "Switch 1" to "Switch 5".

#include "engine/module.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
class jcEngine;

// The range of the control of the module's panel file that drives the parameter, as a host parameter bound to it
// gets it; false when the panel has no knob or switch for it.
bool panelControlRange (jcModule& module, const juce::String& parameter, mappingRange& range);

// Binds every automation index no module binds yet to the first control of the rig whose label or parameter
// name matches (a control keeps a binding it already has). The ranges come from the controls of the modules' panel
// files, so the host sees and sets the values and texts the knobs show. Returns the number of bindings made.
// Message thread; the modules are bound in place, so the rig's state saved afterwards carries the bindings.
int bindHostParametersByName (jcEngine& engine);

// What the host parameter of an automation index stands for in the rig: the control of the first module (in
// processing order) bound to it, as the host lists it.
struct hostParameterDescription
{
    bool bound = false;
    juce::String name;      // the control's label on its panel, in words ("Bass", "Master"); "" when unbound
    float value = 0.0f;     // the control's normalised value in the rig
    int positions = 0;      // a switch's number of positions; 0 for a continuous control
    juce::String unit;      // the unit the control's tip shows its value in ("dB", "Hz", "ms", "%"); "" when none
};

// One description per automation index (`count` of them). Two bound controls of the same label are told apart
// by their modules' names ("Overdrive Power", "Chorus Power"). Message thread.
std::vector<hostParameterDescription> describeHostParameters (jcEngine& engine, int count);
} // namespace tubeforge
