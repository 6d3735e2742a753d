#pragma once
// Preparation of netlist decks for the simulator: numbers written locale-independently, SPICE numbers read,
// and the checks and rewrites every deck passes before it reaches ngspice.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
// A number as a deck needs it: shortest round-trip form, '.' as decimal point whatever the process locale.
juce::String formatSpiceNumber (double value);

// Reads a SPICE number with an optional scale suffix (f p n u m k meg g t mil, any case) and trailing unit
// letters ("1.6pF", "1meg", "27deg"). Returns false when the text does not start with a number.
bool parseSpiceNumber (const juce::String& text, double& value);

// The analysis cards a deck asked for.
struct spice_deck_analyses
{
    bool ac = false;
    bool dc = false;
    bool op = false;
    bool pz = false;
};

// A deck ready for the simulator.
struct spice_prepared_deck
{
    juce::StringArray lines;  // title, the predefined functions, the deck's circuit lines, ".end"
    spice_deck_analyses analyses;
    juce::StringArray elementNames;  // first word of every element line, lower case, in deck order
};

// The three functions every deck receives: LIMIT, PWR and PWRS.
const juce::StringArray& spicePredefinedFunctions();

// Turns caller lines into a deck. The first line is the title (reduced to plain characters); comment lines and
// in-line comments are dropped and "+" continuations joined, the way the simulator reads them. Every line left must
// be one of the forms of circuits/spice/simulator/deckforms.h: element lines and ".model", ".subckt", ".ends",
// ".param" and ".func" cards are kept (".model" lines lose their string-valued parameters: ngspice 39 gives up on
// them for the whole process), analysis cards are noted and dropped, output, option and end cards dropped. Adds the
// predefined functions and the end card. Refuses (false, with a message in `error`) any other line (control blocks,
// file inclusion, scripts and every other simulator command among them), a deck beyond the bounds of
// circuits/spice/simulator/decklimits.h (size, subcircuit expansion, function nesting), a deck without any element,
// and any brace or quoted expression that names something unknown (ngspice gives up on those as well).
bool prepareSpiceDeck (const juce::StringArray& callerLines, spice_prepared_deck& deck, juce::String& error);

// A prepared deck whose operating points start their iterations from the given node voltages (".nodeset"
// cards before the end card; nodes whose name holds '#', branch currents, are left out). The simulator holds each
// node there only until the first iterations settle, then lets it go, so a solution is found within the
// simulator's tolerances of the same equations; from a start close to it that takes a few iterations.
juce::StringArray spiceDeckStartingAt (const juce::StringArray& deckLines, const juce::StringArray& nodes,
                                       const std::vector<double>& voltages);

// Removes the parameters whose value is not numeric from a ".model" line ("mfg=OnSemi type=silicon").
juce::String sanitiseModelLine (const juce::String& line);

// The first unresolved name of the brace ({...}) and quoted ('...') expressions of a line, or an empty text.
// `parameters` are the names the deck defines with ".param"; `functions` the names it defines with ".func".
juce::String findUnresolvedExpressionName (const juce::String& line, const juce::StringArray& parameters,
                                           const juce::StringArray& functions);
} // namespace tubeforge
