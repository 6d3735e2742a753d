#pragma once
// Bounds a deck must keep before it reaches the simulator. ngspice flattens subcircuits and expands ".func" calls
// by text before it starts, under the process-wide simulator lock: a few lines of nested subcircuit instances can
// make millions of elements, a function that calls itself crashes it (stack overflow), and a chain of functions that
// each call the next twice grows exponentially. These checks work on the deck's own lines, before any of that.

#include <juce_core/juce_core.h>

namespace tubeforge
{
struct spice_deck_limits
{
    static constexpr int maxLines = 20000;              // physical lines of the caller's deck
    static constexpr int maxCharacters = 2 * 1024 * 1024;  // characters of the caller's deck
    static constexpr int maxLineLength = 16384;         // one line, continuations joined
    static constexpr int maxSubcircuitDepth = 10;       // instances inside instances
    static constexpr int maxExpandedElements = 5000;    // elements once every subcircuit is flattened
    static constexpr int maxFunctionDepth = 10;         // functions calling functions
    static constexpr int maxExpandedLineLength = 65536; // one line once every function call is expanded
};

// Checks the subcircuit definitions and instances of a deck's kept lines (elements and cards, continuations
// joined): no subcircuit instantiates itself (directly or through others), nesting stays within
// maxSubcircuitDepth and the flattened deck within maxExpandedElements. Returns the problem, or an empty text.
juce::String checkSubcircuitExpansion (const juce::StringArray& lines);

// Checks the ".func" definitions of a deck's kept lines (and the predefined functions given with them): every
// definition is well formed, none has the name of a built-in function, none calls itself (directly or through
// others), calls nest at most maxFunctionDepth deep, and no line grows beyond maxExpandedLineLength when every call
// is expanded. Returns the problem, or an empty text.
juce::String checkFunctionDefinitions (const juce::StringArray& lines, const juce::StringArray& builtInFunctions);
} // namespace tubeforge
