/*
 * Turns typed text into a plain number of ohms or farads, rounds it to the nearest series entry
 * and then checks its range. Both public readers share the parser and the final check, and differ
 * in accepted units, series and limits. They fill the caller's fields once the text has parsed but
 * before the range check, so the fields count only when the returned entry is valid.
 */
#include "gui/tweak/valueentry.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// Case matters: 'm' is a thousandth, 'M' a million. An unaccepted letter clears known and returns
// 0, so test known before using the factor.
double prefixFactor (juce::juce_wchar c, bool resistor, bool& known)
{
    known = true;
    switch (c)
    {
        case 'p': return 1e-12;
        case 'n': return 1e-9;
        case 'u':
        case 0xb5: return 1e-6;
        case 'm': return 1e-3;
        case 'k':
        case 'K': return 1e3;
        case 'M': return resistor ? 1e6 : (known = false, 0.0);
        case 'G': return resistor ? 1e9 : (known = false, 0.0);
        case 'R':
        case 'r': return resistor ? 1.0 : (known = false, 0.0);
        default: known = false; return 0.0;
    }
}

// A number with an optional prefix (or a prefix standing for the decimal point, "4k7") and an optional unit.
bool readNumber (juce::String text, bool resistor, double& value, juce::String& error)
{
    text = text.trim().removeCharacters (" ");
    for (auto* unit : { "Ohms", "Ohm", "ohms", "ohm", "Farad", "farad", "F" })
        if (text.endsWith (unit) && text.length() > (int) strlen (unit))
        {
            // True when the unit is of the wrong kind: "10F" for a resistor, "10Ohm" for a
            // capacitor.
            if ((juce::String (unit) == "F" || juce::String (unit).containsIgnoreCase ("farad")) == resistor)
            {
                error = resistor ? "A resistor is given in Ohm." : "A capacitor is given in Farad.";
                return false;
            }
            text = text.dropLastCharacters ((int) strlen (unit));
            break;
        }
    // Done after the unit is cut, so "1MegOhm" ends as "1M"; otherwise "eg" would be left over and
    // refused.
    if (resistor && text.endsWithIgnoreCase ("meg"))
        text = text.dropLastCharacters (3) + "M";
    if (text.isEmpty())
    {
        error = "Type a value.";
        return false;
    }
    int i = 0;
    juce::String whole, fraction;
    while (i < text.length() && juce::CharacterFunctions::isDigit (text[i]))
        whole << juce::String::charToString (text[i++]);
    double factor = 1.0;
    if (i < text.length() && text[i] == '.')
    {
        ++i;
        while (i < text.length() && juce::CharacterFunctions::isDigit (text[i]))
            fraction << juce::String::charToString (text[i++]);
    }
    if (i < text.length())
    {
        bool known = false;
        factor = prefixFactor (text[i], resistor, known);
        if (! known)
        {
            error = "\"" + text.substring (i) + "\" is no unit prefix here.";
            return false;
        }
        ++i;
        // "4k7": the prefix stands for the decimal point.
        if (fraction.isEmpty() && i < text.length())
            while (i < text.length() && juce::CharacterFunctions::isDigit (text[i]))
                fraction << juce::String::charToString (text[i++]);
    }
    // Refuses leftovers, such as the 5 of "4.7k5", and a prefix without digits.
    if (i != text.length() || (whole.isEmpty() && fraction.isEmpty()))
    {
        error = "\"" + text + "\" is not a value.";
        return false;
    }
    // "4k7" arrives as "4.7" with factor 1000 and gives 4700.
    value = (whole + "." + fraction).getDoubleValue() * factor;
    return true;
}

valueEntry finish (valueEntry e, double low, double high, const juce::String& lowText, const juce::String& highText)
{
    // The 0.05 % slack keeps floating-point rounding from refusing a limit itself; the negated
    // comparisons also refuse NaN.
    if (! (e.value >= low * 0.9995) || ! (e.value <= high * 1.0005))
    {
        e.error = "The value must lie between " + lowText + " and " + highText + ".";
        return e;
    }
    e.valid = true;
    // In E24, 4800 rounds to 4700; the difference of 100 exceeds 4.8, so it is not in the series.
    e.inSeries = std::abs (e.rounded - e.value) <= e.value * 0.001;
    return e;
}
} // namespace

valueEntry readResistorEntry (const juce::String& text, int series, componentCodeFields& fields)
{
    valueEntry e;
    if (! readNumber (text, true, e.value, e.error))
        return e;
    fields.series = series;
    nearestSeriesEntry (e.value, series, fields.index, fields.exponent);
    fields.deviation = 0;
    e.rounded = resistorOhms (fields);
    return finish (e, 1.0, 1e9, "1 Ohm", "1 GOhm");
}

valueEntry readCapacitorEntry (const juce::String& text, capacitorCodeFields& fields)
{
    valueEntry e;
    if (! readNumber (text, false, e.value, e.error))
        return e;
    // The lookup takes picofarads: "100n" is 1e-7 F and goes in as 100000.
    nearestE24 (e.value * 1e12, fields.index, fields.exponent);
    fields.deviation = 0;
    e.rounded = capacitorFarads (fields);
    return finish (e, 1e-12, 1e-3, "1 pF", "1000 uF");
}
} // namespace tubeforge
