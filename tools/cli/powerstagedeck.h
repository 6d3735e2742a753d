#pragma once
// A power stage in a module's deck: its tubes' deck made the push-pull or single-ended circuit the module plays,
// and the outputs its kernel plays on after the transformer.

#include <juce_core/juce_core.h>

namespace tubeforge::cli
{
// A push-pull power stage's deck puts both tubes on InA, their plates joined on OutA and loaded by half the
// transformer's plate-to-plate impedance: the stage as its kernel's curve is measured, not as the module drives it.
// Here the stage is the push-pull circuit: the second tube's grid resistor takes a copy of the input network behind
// it (from InA_neg), each plate has its half of a centre-tapped transformer (coupled inductors, the secondary
// loaded by 8 ohm so the plate-to-plate load is the stage's impedance), OutA is the plate-to-plate voltage (the
// second tube's plate less the first's, as the kernel takes the second half less the first; the stage's
// "TRANNY_IMPEDANCE_OHM" the plate-to-plate impedance) on OutA_primary, for addStageOutputs. Decks of another shape
// (a single-ended stage) stay as they are; false then.
bool makePushPull (juce::StringArray& lines, juce::StringArray& sourceResistors, double plateToPlate);

// A single-ended power stage's deck: one tube, its plate on OutA, loaded by the transformer's stand-in resistor to
// HT. The kernel plays the stage's primary voltage (the supply's end less the plate's, as it takes the second half
// less the first) through its transformer, whose core passes no DC: here the plate is OutA_u1, and OutA_primary the
// primary's voltage through a first-order high-pass at the corner of the kernel's transformer (its flux's leak).
// False for a deck of another shape.
bool makeSingleEnded (juce::StringArray& lines, double coreHz);

// After the transformer (OutA_primary, driven by a controlled source), what the kernel plays on to its outputs: its
// post low-pass (a first-order section at its corner; an RC here), then OutA, and Feedback, OutA times the
// transformer and feedback gains.
void addStageOutputs (juce::StringArray& lines, double postLowPassHz, double feedbackScale);
} // namespace tubeforge::cli
