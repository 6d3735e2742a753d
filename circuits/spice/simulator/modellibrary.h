#pragma once
// The built-in component models: tubes, op-amps and the divider, each as a large-signal "dc" and a small-signal
// "pz" subcircuit, and the four diode models. Their texts are data files (circuits/spice/simulator/library, listed
// in the order of its "order" file) compiled into the program.

#include <juce_core/juce_core.h>

namespace tubeforge
{
struct spice_model
{
    juce::String modelName;       // compared ignoring case
    juce::String kind;            // "triode", "tetrode", "opamp" or "misc"
    juce::String variant;         // "dc" or "pz"
    juce::String description;     // for the editor; empty in "dc" entries
    juce::String subcircuitName;  // the model name, or the tube type in tetrode "pz" entries
    juce::StringArray pins;       // in the order of the nodes of an instance line
    juce::StringArray lines;      // the subcircuit's netlist lines
    juce::StringPairArray parameters { true };  // op-amps: "AOL", "GBW", "slewrate"
};

struct diode_model
{
    juce::String displayName;
    juce::String modelName;  // compared ignoring case
    juce::String modelLine;  // the ".model" line a deck receives
};

// Fills the library on the first call; later calls return at once (and are safe from any thread).
void buildSpiceModelLibrary();
// What went wrong reading the library's embedded files ("path:line: message" each); empty when all is well. Builds
// the library first.
juce::StringArray spiceModelLibraryErrors();
// The entry at an index (0 to 41), or null.
const spice_model* getSpiceModel (int index);
// The number of entries (42 once built).
int getSpiceModelCount();
// The first entry whose subcircuit name equals the name ignoring case, or null.
const spice_model* findSpiceModelBySubcircuit (const juce::String& name);
// The first entry of a kind ("triode", "tetrode") with that model name and variant ("dc", "ac"), ignoring case, or
// null.
const spice_model* findSpiceModel (const juce::String& kind, const juce::String& modelName, const juce::String& variant);
// The first non-empty description of an entry with that model name, or an empty text.
juce::String getSpiceModelDescription (const juce::String& modelName);
// The subcircuit name of the first entry with that model name whose own two names differ (the tube type of a
// tetrode), else that of the first entry with that model name, else an empty text.
juce::String getSpiceModelSubcircuit (const juce::String& modelName);

// The four diode rows (index 0 to 3), or null.
const diode_model* getDiodeModel (int index);
// The first row whose model name equals the name ignoring case, or null.
const diode_model* findDiodeModel (const juce::String& modelName);
} // namespace tubeforge
