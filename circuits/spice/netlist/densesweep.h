#pragma once
// The points of a sweep made dense where the signal spends its time: a gain stage's between cut-off and saturation
// about its bias, a transistor stage's across its transition between its clipped ends.

#include "circuits/spice/simulator/records.h"
#include "circuits/spice/netlist/spicerunner.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// The points of a gain-stage table: the stage's sweep outside the span it covers between cut-off and saturation,
// and inside it evenly spaced points of a second, fixed-step sweep. When that sweep fails the stage's own points
// stay.
dc_transfer_result densePointsAroundBias (const juce::StringArray& deck, const dc_transfer_result& stageSweep,
                                          const spice_node_pairs& nodePairs, spice_runner& runner);

// A transistor stage's sweep (mode 6) with a second, fixed-step sweep of even points across its transition between
// its two clipped ends in place of its own points there (its own points where that fails).
dc_transfer_result denseAcrossTransition (const juce::StringArray& deck, const dc_transfer_result& stageSweep,
                                          const spice_node_pairs& nodePairs, spice_runner& runner);
} // namespace tubeforge
