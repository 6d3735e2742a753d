#pragma once
// The registry entries of the digital effect circuits, one per circuit type (each defined in the circuit's file).

#include "framework/registry.h"

namespace tubeforge::fx
{
circuitRegistryEntry chorusEntry();
circuitRegistryEntry wahEntry();
circuitRegistryEntry trueBypassEntry();
circuitRegistryEntry delayEntry();
circuitRegistryEntry superPanEntry();
circuitRegistryEntry reverbAmbienceEntry();
circuitRegistryEntry exciterEntry();
circuitRegistryEntry pitchShifterEntry();
circuitRegistryEntry envelopeMatcherEntry();
circuitRegistryEntry envelopeMatcherStereoEntry();
circuitRegistryEntry antiAliasingEntry();
} // namespace tubeforge::fx
