#pragma once
// The load of a push-pull pair of output tubes in the decks that analyse it.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// A push-pull pair's load. The class files load both plates, joined on OutA, with half the transformer's
// plate-to-plate impedance ("RTRANNYHALF OutA HT"): both tubes in parallel, each carrying the whole impedance and
// its DC dropped across it. The pair's transformer does neither. Its plates idle at the supply (the primary carries
// the idle current without a drop), in class A each tube works into a quarter of the plate-to-plate impedance for
// each of the two tubes' currents (half the impedance for its own signal), and where one tube is cut off the other
// works into that quarter alone. So:
// - the operating-point deck and the sweep take the centre-tapped primary as it is: each plate at the centre tap
//   less a quarter of the impedance times the difference of the two plate currents (a tenth of an ohm of DC
//   resistance stays, so the current the supply delivers is read as before), and the sweep drives the second
//   grid the opposite way about the bias (the pair as its phase splitter drives it; OutA the first plate);
// - the small-signal decks keep the parallel pair but on a quarter of the impedance (each tube on half of it, the
//   pair in class A), with the idle current fed past the resistor so their plates idle at the supply too.
// Decks of another shape (one tube standing for both halves, three tubes, grids behind input networks of their
// own) stay as they are.

// Whether the class's circuit is such a pair: both grids behind one input network (as a phase splitter's two
// outputs drive them through copies of it), the plates joined on the half primary.
bool isPairOnOneInput (const circuit_definition& d);

// The centre-tapped primary in the operating-point deck and the sweep (above); with `sweepCentre` the second grid is
// driven the opposite way about it, each grid from its own copy of the swept source behind the source's impedance
// `sourceOhms` (more than an ohm: a grid driven past its cathode draws current through it, which clamps its peaks as
// the splitter's plate resistor does), with its own copy of the grid's leak to the bias. False (the lines as they
// were) when the deck is not a pair's.
bool loadPairOnItsPrimary (juce::StringArray& lines, const double* sweepCentre, double sourceOhms = 0.0);

// The class-A load of the small-signal decks (above), the pair's idle current `idle` (the supply's, both tubes)
// fed past it.
void loadPairInClassA (juce::StringArray& lines, double idle);
} // namespace tubeforge
