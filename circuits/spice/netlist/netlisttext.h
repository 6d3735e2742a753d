#pragma once
// Small text helpers of the deck builder: numbers as decks write them, SPICE values as decks hold them, the deck
// hash, node aliases, replacing names and the lines a switch removes.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tubeforge
{
// Six significant digits, trailing zeros dropped, exponent form ("4.7e-07", "1e+06") below 1e-4 and from 1e6 on.
juce::String formatDeckNumber (double value);

// Reads a SPICE value: a decimal number followed by an optional scale suffix, ignoring case: T, G, MEG, K, M
// (milli), MIL, U, N, P, F; letters after the suffix (units such as "F" in "100nF" or "ohm") are ignored. False
// when the text does not begin with a number.
bool parseSpiceValue (const juce::String& text, double& value);

// The 64-bit hash of a deck text (h = 101 h + code point, wrapping).
std::int64_t deckHash (const juce::String& text);

// The other name of a node through the first pair that names it (ignoring case), else the name itself.
juce::String findPairedNode (const std::vector<stringPair>& pairs, const juce::String& name);

// The text before the first blank.
juce::String firstTokenOf (const juce::String& line);

// Splits at single blanks, keeping empty tokens.
juce::StringArray splitAtBlanks (const juce::String& line);

// Splits at blanks, tabs, carriage returns and line feeds, dropping empty tokens.
juce::StringArray splitAtWhiteSpace (const juce::String& line);

// text.indexOfIgnoreCase (from, what) and text.containsIgnoreCase (what), the same answers, found byte by byte where
// both texts are ASCII (as netlists are) and the locale folds ASCII letters plainly. JUCE's own search decodes and
// folds every character through the locale's tables, which made it the largest cost of building a deck.
int indexOfIgnoringCase (const juce::String& text, int from, const juce::String& what);
bool containsIgnoringCase (const juce::String& text, const juce::String& what);

// Replaces every occurrence of `what` (ignoring case) by `with`. With `sharedEdge` the search goes on from the last
// character of each replacement, so that " InB InB " loses both names (the blank between them serves both).
juce::String replaceIgnoringCase (const juce::String& text, const juce::String& what, const juce::String& with,
                                  bool sharedEdge);

// Whether a switch of the definition, at its present position, removes the line with this first token.
bool removedBySwitch (const circuit_definition& d, const juce::String& firstToken);
} // namespace tubeforge
