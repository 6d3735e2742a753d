#pragma once
// "tubeforge-cli netlist": one analysis of a netlist file through the simulator adapter, printed as text.

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace tubeforge
{
// The usage line of the command.
extern const char* const netlistCommandUsage;

// args: FILE.cir (--op | --dc SOURCE START STOP STEP | --ac F1,F2,... IN OUT | --pz IN OUT).
// Prints the results to `out`, problems to `err`; returns 0, 1 when the analysis failed, 2 for bad arguments.
int runNetlistCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err);
} // namespace tubeforge
