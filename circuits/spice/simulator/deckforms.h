#pragma once
// The line forms a deck may hand to the simulator. ngspice reads a dot-card by the start of its first word
// (".controlx", ".CONTROLS" and ".control=" all open a control block; ".incx" and ".includes" include a file), skips
// leading white space, and runs a deck whose first line starts with "*ng_script" as a script. So a deck line is
// let through only when it is one of the forms listed here, compared by its whole first word: an element of a
// kind the engine uses, or one of a few dot-cards. Everything else is refused, not passed on.

#include <juce_core/juce_core.h>

namespace tubeforge
{
enum class spice_line_kind
{
    comment,   // blank, "*", or a line that starts with ";" or "$": dropped
    element,   // an element line of an allowed kind: kept
    card,      // ".model", ".subckt", ".ends", ".param", ".func": kept
    analysis,  // ".ac", ".dc", ".op", ".pz": noted and dropped (the adapter runs its own analyses)
    ignored,   // an output, option or end card (".tran", ".print", ".options", ".end", ...): dropped
    refused    // anything else: the deck is refused
};

struct spice_line_form
{
    spice_line_kind kind = spice_line_kind::refused;
    juce::String keyword;  // the lower-case first word of a card ("" for elements and comments)
    juce::String problem;  // why a refused line is refused
};

// Classifies one joined deck line (continuations already appended, in-line comments already removed).
spice_line_form classifySpiceLine (const juce::String& line);

// Drops an in-line comment: the rest of the line from ";" or from a "$" that follows white space.
juce::String stripSpiceInlineComment (const juce::String& line);

// The line with the white space around every "=" removed, so that "name = value" reads as one word.
juce::String glueSpiceAssignments (const juce::String& line);

// A name that can go into a simulator command or a vector look-up: letters, digits, "_" and ".", starting with a
// letter or digit, at most 64 characters ("V1", "vdcinput", "R1.XU2", "ca.V1a", "0"). "V1>out.txt" is not one.
bool isPlainSpiceName (const juce::String& name);

// The title line a deck gets: the caller's title reduced to letters, digits, blanks and "-_.,:()/", behind "* "
// ("* netlist" when nothing is left). It can never read as "*ng_script" or a card.
juce::String spiceDeckTitle (const juce::String& callerTitle);

// The element letters and the ".model" types the engine uses, for messages and tests.
const char* allowedSpiceElementLetters();
bool isAllowedSpiceModelType (const juce::String& type);

// The first character of a kept line that the simulator must not see (a control character other than tab, or one
// outside plain ASCII), as its position, or -1.
int findForbiddenSpiceCharacter (const juce::String& line);
} // namespace tubeforge
