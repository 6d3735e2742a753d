#pragma once
// The default state of the engine's global parameters: the keys every fresh state tree holds, in order, with their
// defaults. It is also the list of global names a stored preset may set: a globals record applies only these names
// (plus any the engine declares restorable), so stored data never runs engine commands.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
struct globalDefault
{
    const char* key;
    bool isInteger; // stored as int, otherwise as double
    double value;
};

// The state tree's version written into every fresh state.
constexpr int stateTreeVersion = 402;

// "version" first, then the 36 global parameter keys in table order.
const std::vector<globalDefault>& globalDefaults();

// The entry of a key (exact spelling), or nullptr.
const globalDefault* findGlobalDefault (const juce::String& key);

// The default as a var of the key's type.
juce::var defaultValueOf (const globalDefault& entry);

// The default of "pickup_rms": the single-value setting "default_pickup_rms", 0.3535 when it has none.
double defaultPickupRms();

// A stored value converted to the key's type (numbers and numeric texts; anything else gives the default).
juce::var coerceToGlobalType (const globalDefault& entry, const juce::var& stored);
} // namespace tubeforge
