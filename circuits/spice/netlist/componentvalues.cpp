/*
 * Converts between the juce::var a parameter holds, the fields of a packed code, and display text.
 * The dynamic type of the var decides how it is read, so the writers here must produce exactly the
 * integer width their decoder tests for. Ohms and farads are computed from the code, so the texts
 * show the coded value.
 */
#include "circuits/spice/netlist/componentvalues.h"

namespace tubeforge
{
componentCodeFields decodeResistorValue (const juce::var& stored)
{
    if (stored.isInt64())
        return resistorCodeFields (static_cast<juce::int64> (stored));
    const double ohms = stored.isDouble() ? static_cast<double> (stored) : 1000.0;
    return resistorCodeFields (encodeResistorCode (ohms, 0));
}

double resistorOhms (const componentCodeFields& fields)
{
    return decodeResistorCode (makeResistorCode (fields));
}

juce::var resistorParameterValue (const componentCodeFields& fields)
{
    // The cast to 64 bits matters: decodeResistorValue would read a 32-bit integer as 1 kOhm.
    return juce::var (static_cast<juce::int64> (makeResistorCode (fields)));
}

capacitorCodeFields decodeCapacitorValue (const juce::var& stored)
{
    capacitorCodeFields f;
    if (stored.isInt())
    {
        // Unsigned, so that the shifts bring in zeros for a negative code.
        const auto u = static_cast<std::uint32_t> (static_cast<int> (stored));
        f.reserved = static_cast<int> (u & 0xffu);
        f.index = static_cast<int> ((u >> 8) & 0xffu);
        f.exponent = static_cast<int> ((u >> 16) & 0xffu);
        // The top byte is signed: 0xFF030500 gives deviation -1, exponent 3, index 5.
        f.deviation = static_cast<int> (static_cast<std::int8_t> ((u >> 24) & 0xffu));
        return f;
    }
    const double farads = stored.isDouble() ? static_cast<double> (stored) : 1e-9;
    // Scaled to picofarads, 4.7e-9 becoming 4700; deviation and reserved stay 0.
    nearestE24 (farads * 1e12, f.index, f.exponent);
    return f;
}

double capacitorFarads (const capacitorCodeFields& fields)
{
    return decodeCapacitorCode (makeCapacitorCode (fields.index, fields.exponent, fields.deviation));
}

juce::var capacitorParameterValue (const capacitorCodeFields& fields)
{
    // Byte 0 is put back so a decoded code survives rewriting; the mask keeps it out of the index.
    const auto code = static_cast<std::uint32_t> (makeCapacitorCode (fields.index, fields.exponent, fields.deviation))
                      | static_cast<std::uint32_t> (fields.reserved & 0xff);
    return juce::var (static_cast<int> (code));
}

juce::String formatOhms (double ohms)
{
    const char* prefix = "";
    if (ohms >= 1000000.0)
        prefix = "M", ohms *= 0.000001;
    else if (ohms >= 1000.0)
        prefix = "k", ohms *= 0.001;
    return juce::String (ohms, 2) + " " + prefix + "Ohm";
}

juce::String formatResistorValue (const componentCodeFields& fields)
{
    return formatOhms (resistorOhms (fields));
}

juce::String formatFarads (double farads)
{
    const char* prefix = "";
    // Largest threshold first, compared before rounding; 5e-13 matches none and reads "0.00
    // Farad".
    if (farads >= 0.000001)
        prefix = "u", farads *= 1000000.0;
    else if (farads >= 1e-9)
        prefix = "n", farads *= 1e9;
    else if (farads >= 1e-12)
        prefix = "p", farads *= 1e12;
    return juce::String (farads, 2) + " " + prefix + "Farad";
}

juce::String formatCapacitorValue (const capacitorCodeFields& fields)
{
    return formatFarads (capacitorFarads (fields));
}
} // namespace tubeforge
