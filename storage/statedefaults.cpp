/*
 * Holds the table of global parameters and turns its entries, or values read from stored state,
 * into vars of the right type. A caller looks a key up with findGlobalDefault and passes the entry
 * to defaultValueOf for a fresh value or to coerceToGlobalType for a stored one. Only
 * defaultPickupRms goes outside the table, to the settings files.
 */
#include "storage/statedefaults.h"

#include "storage/settings.h"

namespace tubeforge
{
const std::vector<globalDefault>& globalDefaults()
{
    // Numbers are held as double whatever the key's type; isInteger decides the type of the var
    // made from them. The table is static and never changes, so pointers from findGlobalDefault
    // stay valid.
    static const std::vector<globalDefault> table {
        { "version", true, stateTreeVersion },
        { "bEnableStompsA", true, 1 },
        { "bEnableStompsB", true, 1 },
        { "bEnableAmpsA", true, 1 },
        { "bEnableAmpsB", true, 1 },
        { "bEnableEffectsA", true, 1 },
        { "bEnableEffectsB", true, 1 },
        { "monoize", true, 1 },
        { "pickup_rms", false, 0.3535 },
        { "inputadjustdb", false, 0 },
        { "outputadjustdb", false, 0 },
        { "noisegate", false, 0 },
        { "chain_mix", false, 0.5 },
        { "chain_b_invert", true, 0 },
        { "chain_a_pan", false, 0.5 },
        { "chain_b_pan", false, 0.5 },
        { "chain_a_delay_ms", false, 0 },
        { "chain_b_delay_ms", false, 0 },
        { "outputfilter_enable", true, 0 },
        { "outputfilter_1_db", false, 0 },
        { "outputfilter_2_db", false, 0 },
        { "outputfilter_3_db", false, 0 },
        { "outputfilter_4_db", false, 0 },
        { "outputfilter_5_db", false, 0 },
        { "outputfilter_0_hz", false, 25 },
        { "outputfilter_1_hz", false, 180 },
        { "outputfilter_2_hz", false, 300 },
        { "outputfilter_3_hz", false, 600 },
        { "outputfilter_4_hz", false, 1000 },
        { "outputfilter_5_hz", false, 4000 },
        { "outputfilter_6_hz", false, 19000 },
        { "compression_threshold", false, 0.08 },
        { "compression_bass_hz", false, 85 },
        { "compression_gain_db", false, 4 },
        { "compression_amount", false, 0 },
        { "compression_enable", true, 0 },
        { "compression_attack_ms", false, 20 },
    };
    return table;
}

const globalDefault* findGlobalDefault (const juce::String& key)
{
    for (auto& entry : globalDefaults())
        if (key == entry.key)
            return &entry;
    return nullptr;
}

double defaultPickupRms()
{
    // Read from the settings at each call, while the table's "pickup_rms" entry stays at 0.3535.
    // Code that wants the stored preference must call this instead of defaultValueOf.
    return loadSettingDouble ("default_pickup_rms", 0.3535);
}

juce::var defaultValueOf (const globalDefault& entry)
{
    return entry.isInteger ? juce::var ((int) entry.value) : juce::var (entry.value);
}

juce::var coerceToGlobalType (const globalDefault& entry, const juce::var& stored)
{
    double number = entry.value;
    // Text counts as a number only when made of these characters: "1e3" gives 1000, while "0x10"
    // keeps the default because of the "x". The test for empty text is needed because containsOnly
    // accepts an empty string, which would then read as 0.
    if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
        number = stored;
    else if (stored.isString() && stored.toString().trim().containsOnly ("0123456789+-.eE")
             && stored.toString().trim().isNotEmpty())
        number = stored.toString().getDoubleValue();
    if (! std::isfinite (number))
        number = entry.value;
    // Limited before the cast, since converting a double outside int's range is undefined: 3e9
    // becomes 2147483647. The cast drops fractions, so 2.9 becomes 2.
    return entry.isInteger ? juce::var ((int) juce::jlimit (-2147483647.0, 2147483647.0, number)) : juce::var (number);
}
} // namespace tubeforge
