#include "circuits/spice/netlist/netlisttext.h"

#include "circuits/spice/simulator/deck.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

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
namespace
{
bool isAscii (const char* text, size_t bytes) noexcept
{
    unsigned char any = 0;
    for (size_t i = 0; i < bytes; ++i)
        any |= static_cast<unsigned char> (text[i]);
    return any < 0x80;
}

char foldAscii (char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char> (c - ('a' - 'A')) : c;
}

// Whether JUCE's folding, the locale's towupper, takes the ASCII letters to their plain capitals: not so where a
// dotted capital I answers i (Turkish, Azeri), where the byte search would find what JUCE's does not.
bool localeFoldsAsciiPlainly() noexcept
{
    return std::towupper (L'i') == L'I';
}

// The byte index of the first `what` at or after `start` in `text` (both ASCII), ignoring case; -1 if none.
int findAscii (const char* text, size_t bytes, size_t start, const char* what, size_t length) noexcept
{
    if (length > bytes)
        return -1;
    const char first = foldAscii (what[0]);
    for (size_t i = start; i + length <= bytes; ++i)
    {
        if (foldAscii (text[i]) != first)
            continue;
        size_t k = 1;
        while (k < length && foldAscii (text[i + k]) == foldAscii (what[k]))
            ++k;
        if (k == length)
            return static_cast<int> (i);
    }
    return -1;
}
} // namespace

int indexOfIgnoringCase (const juce::String& text, int from, const juce::String& what)
{
    const char* t = text.toRawUTF8();
    const char* w = what.toRawUTF8();
    const size_t bytes = std::strlen (t), length = std::strlen (w);
    if (! isAscii (t, bytes) || ! isAscii (w, length) || ! localeFoldsAsciiPlainly())
        return text.indexOfIgnoreCase (from, what);
    if (length == 0)
        return -1;
    // As JUCE counts: from a start beyond the end nothing is found, and a negative start searches from the first
    // character and is added to what is found there.
    const size_t start = from > 0 ? static_cast<size_t> (from) : 0;
    if (start > bytes)
        return -1;
    const int found = findAscii (t, bytes, start, w, length);
    return found >= 0 ? found - static_cast<int> (start) + from : -1;
}

bool containsIgnoringCase (const juce::String& text, const juce::String& what)
{
    // JUCE finds an empty text in every text, though its index search answers -1 for it.
    return what.isEmpty() || indexOfIgnoringCase (text, 0, what) >= 0;
}
juce::String replaceIgnoringCase (const juce::String& text, const juce::String& what, const juce::String& with,
                                  bool sharedEdge)
{
    juce::String s = text;
    int from = 0;
    for (;;)
    {
        const int at = indexOfIgnoringCase (s, from, what);
        if (at < 0)
            return s;
        s = s.substring (0, at) + with + s.substring (at + what.length());
        from = at + with.length() - (sharedEdge ? 1 : 0);
    }
}

namespace
{
// Whether a switch list entry removes the line with this first token.
bool switchEntryRemoves (const juce::String& entry, const juce::String& firstToken)
{
    if (entry.isEmpty())
        return false;
    if (entry.startsWithIgnoreCase ("X"))
        return firstToken.endsWithIgnoreCase ("." + entry);
    if (entry.startsWithIgnoreCase ("U"))
        return firstToken.endsWithIgnoreCase (".X" + entry);
    return firstToken.equalsIgnoreCase (entry);
}
} // namespace

bool removedBySwitch (const circuit_definition& d, const juce::String& firstToken)
{
    for (const auto& sw : d.switches)
        if (auto* list = sw.removedAtPosition (sw.position))
            for (const auto& entry : *list)
                if (switchEntryRemoves (entry, firstToken))
                    return true;
    return false;
}
} // namespace tubeforge
