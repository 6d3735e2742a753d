#pragma once
// Resistor and capacitor values as a circuit's parameter tree holds them, for the schematic panels and the
// component dialogs: whatever a parameter holds decoded into the fields of a packed code, and the display texts.
// The codes themselves and their values are those of valuecodes.h, which the netlist evaluation reads.

#include "circuits/spice/netlist/valuecodes.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// Capacitor code fields: index into E24 (0 to 24), decades of picofarads, deviation in hundredths of 5 %, and the
// unread byte 0 as stored.
struct capacitorCodeFields
{
    int index = 0, exponent = 3, deviation = 0, reserved = 0;
};

// A 64-bit integer is the resistor code as it stands; a double is ohms rounded to the nearest E24 entry; anything
// else (nothing, text, a 32-bit integer) is 1 kOhm.
componentCodeFields decodeResistorValue (const juce::var& stored);
double resistorOhms (const componentCodeFields& fields);
juce::var resistorParameterValue (const componentCodeFields& fields);  // the 64-bit integer a parameter stores

// A 32-bit integer is the capacitor code as it stands; a double is farads rounded to the nearest E24 entry;
// anything else (nothing, text, a 64-bit integer) is 1 nF.
capacitorCodeFields decodeCapacitorValue (const juce::var& stored);
double capacitorFarads (const capacitorCodeFields& fields);
juce::var capacitorParameterValue (const capacitorCodeFields& fields);  // the 32-bit integer a parameter stores

// "4.70 kOhm", "470.00 Ohm", "1.00 MOhm": two decimals, then the prefix k from 1000 and M from 1e6.
juce::String formatOhms (double ohms);
juce::String formatResistorValue (const componentCodeFields& fields);
// "4.70 nFarad", "100.00 pFarad", "2.20 uFarad": prefixes p from 1e-12, n from 1e-9, u from 1e-6; none below 1 pF.
juce::String formatFarads (double farads);
juce::String formatCapacitorValue (const capacitorCodeFields& fields);
} // namespace tubeforge
