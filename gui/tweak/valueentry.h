#pragma once
// What a user types for a component value, read and checked: "4.7k", "4k7", "4700", "4.7 kOhm", "1M" or "1Meg"
// (mega ohms), "100n", "100nF", "2.2uF", "22p". A resistor value lies between 1 Ohm and 1 GOhm, a capacitor
// between 1 pF and 1000 uF; the value is then rounded to the chosen series (a capacitor to E24).

#include "circuits/spice/netlist/componentvalues.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
struct valueEntry
{
    bool valid = false;
    double value = 0.0;       // as typed, in ohms or farads
    double rounded = 0.0;     // the nearest series value
    bool inSeries = false;    // the typed value is a series value (within 0.1 %)
    juce::String error;       // why the text is refused
};

// series: 0 E6, 1 E12, 2 E24, 3 E48.
valueEntry readResistorEntry (const juce::String& text, int series, componentCodeFields& fields);
valueEntry readCapacitorEntry (const juce::String& text, capacitorCodeFields& fields);
} // namespace tubeforge
