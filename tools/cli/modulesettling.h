#pragma once
// A module's default state with the values its update passes work out from each other (a stage's supply voltage, a
// supply's loads): the module is loaded once from its packed archive, as a first load from the catalogue does, and
// each analysed circuit's parameters as the load left them go into the state (as a state saved after the load holds
// them). A first load then starts where the passes end: they find nothing to change in their first round, so the
// load runs them once instead of round by round until they settle, and it ends with the same values, so the module
// plays the same samples as it would from its circuits' own defaults. The values are only a start: a load still runs
// the passes, and values that do not hold are worked out again.

#include <juce_data_structures/juce_data_structures.h>

#include <iosfwd>

namespace tubeforge::cli
{
// The default state ("defaultpreset" tree of circuit children, possibly invalid) of the module packed at `archive`
// with those parameters in it; `changed` tells whether anything was added. The state as given when the module does
// not load (told on err) or its load changes nothing.
juce::ValueTree settledDefaultState (const juce::File& archive, const juce::ValueTree& defaultState, bool& changed,
                                     std::ostream& err);
} // namespace tubeforge::cli
