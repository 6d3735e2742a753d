#pragma once
// The rewrites a pole-zero deck gets after its lines are built: what the small-signal circuit is, as against the
// netlist as written for the large-signal analyses.

#include "circuits/spice/netlist/spicemodel.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
// The small-signal triodes of a stage with several, at the slopes measured at their own operating points: each
// transconductance in place of its measure ("{gm}" on the instance's lines), and the plate resistance across plate
// and cathode (unless the model's small-signal lines carry a resistor of their own).
void applyTriodeSlopes (juce::StringArray& lines, const std::vector<triode_slope>& slopes);

// A DC voltage source between two nodes neither of which is ground (a bias source in series with an input) is a
// short for the signal: its nodes become one (the definition's pin name kept where one of them is a pin) and the
// source goes. Left in, it fixes the input node twice over, once through the drive and once through itself, and
// the pole-zero problem is singular. Sources with an AC value (the drives) and sources to ground stay.
void shortFloatingSources (juce::StringArray& lines, const circuit_definition& definition);
} // namespace tubeforge
