#include "circuits/spice/netlist/netlisttext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace tubeforge
{
juce::String formatSpiceNumber (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (6);
    out << value;  // the %g form: six significant digits, trailing zeros dropped
    return juce::String (out.str());
}

bool parseSpiceValue (const juce::String& text, double& value)
{
    const std::string s = text.trim().toStdString();
    std::istringstream in (s);
    in.imbue (std::locale::classic());
    // Read the number by hand so that a suffix such as "e" of "meg" is never taken as an exponent.
    size_t i = 0;
    const size_t n = s.size();
    size_t start = i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && std::isdigit (static_cast<unsigned char> (s[i])))
        ++i, ++digits;
    if (i < n && s[i] == '.')
    {
        ++i;
        while (i < n && std::isdigit (static_cast<unsigned char> (s[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < n && std::isdigit (static_cast<unsigned char> (s[j])))
        {
            while (j < n && std::isdigit (static_cast<unsigned char> (s[j])))
                ++j;
            i = j;
        }
    }
    std::istringstream number (s.substr (start, i - start));
    number.imbue (std::locale::classic());
    double mantissa = 0.0;
    number >> mantissa;

    const juce::String suffix = juce::String (s.substr (i)).toLowerCase();
    double scale = 1.0;
    if (suffix.startsWith ("meg"))
        scale = 1e6;
    else if (suffix.startsWith ("mil"))
        scale = 25.4e-6;
    else if (suffix.isNotEmpty())
        switch (suffix[0])
        {
            case 't': scale = 1e12; break;
            case 'g': scale = 1e9; break;
            case 'k': scale = 1e3; break;
            case 'm': scale = 1e-3; break;
            case 'u': scale = 1e-6; break;
            case 'n': scale = 1e-9; break;
            case 'p': scale = 1e-12; break;
            case 'f': scale = 1e-15; break;
            default: break;
        }
    value = mantissa * scale;
    return true;
}

std::int64_t deckHash (const juce::String& text) { return text.hashCode64(); }

juce::String findPairedNode (const std::vector<stringPair>& pairs, const juce::String& name)
{
    for (const auto& p : pairs)
    {
        if (p.first.equalsIgnoreCase (name))
            return p.second;
        if (p.second.equalsIgnoreCase (name))
            return p.first;
    }
    return name;
}

juce::String firstTokenOf (const juce::String& line) { return line.upToFirstOccurrenceOf (" ", false, false); }

juce::StringArray splitAtBlanks (const juce::String& line)
{
    juce::StringArray tokens;
    int start = 0;
    for (;;)
    {
        const int blank = line.indexOfChar (start, ' ');
        if (blank < 0)
        {
            tokens.add (line.substring (start));
            return tokens;
        }
        tokens.add (line.substring (start, blank));
        start = blank + 1;
    }
}

juce::StringArray splitAtWhiteSpace (const juce::String& line)
{
    juce::StringArray tokens;
    tokens.addTokens (line, " \t\r\n", "");
    tokens.removeEmptyStrings();
    return tokens;
}
} // namespace tubeforge
