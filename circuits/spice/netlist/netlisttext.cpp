#include "circuits/spice/netlist/netlisttext.h"

#include "circuits/spice/simulator/deck.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tubeforge
{
juce::String formatDeckNumber (double value)
{
    // The %g form of the C locale: six significant digits, trailing zeros dropped (whatever locale the process has).
    char text[64];
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6).ptr;
    return juce::String (text, (size_t) (end - text));
}

bool parseSpiceValue (const juce::String& text, double& value) { return parseSpiceNumber (text.trim(), value); }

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
