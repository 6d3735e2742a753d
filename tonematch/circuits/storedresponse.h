#pragma once
// The measured response a tone-matching circuit keeps in the module's state: the raw samples of the unit's filter as
// 32-bit little-endian floats, one channel, no header (the rate travels as the circuit's parameter "StoredIRSR").
// A response made by downsampling is kept at its own higher rate.

#include "tonematch/matching/frequencymatcher.h"

#include <juce_core/juce_core.h>

namespace tubeforge::tonematch
{
// True when the unit is enabled and its filter's convolver is loaded.
bool hasStoredResponse (const frequencymatcher& unit) noexcept;

// Fills out with the response (emptied without one) and returns its rate (0 without one).
double saveStoredResponse (frequencymatcher& unit, juce::MemoryBlock& out);

// What restoreStoredData keeps for the next rebuild: a copy of the bytes and the rate stored in "StoredIRSR" (0 when
// it is absent, not finite or not positive).
void keepStoredResponse (juce::MemoryBlock& block, double& rate, const void* data, size_t size,
                         const juce::var& storedRate);

// Installs a kept response (byte count / 4 samples; samples that are not finite become 0) at its rate, enabled, and
// names the unit `section`. Nothing happens for fewer than four bytes or a rate that is not positive.
void installStoredResponse (frequencymatcher& unit, const juce::MemoryBlock& raw, double rate,
                            const juce::String& targetLabel, const juce::String& section);
} // namespace tubeforge::tonematch
