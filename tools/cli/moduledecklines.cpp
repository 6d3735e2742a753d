/*
 * Text helpers over the lines of a SPICE deck; none keeps anything about a deck between calls. An
 * element line is read by position: its name first, then its terminals, which is why most of the
 * work starts from tokensOf(). signalNodeOf() also relies on withoutSourcesOn() to learn whether a
 * source sits on a node. Node names are matched without regard to case.
 */
#include "tools/cli/moduledecklines.h"

#include <regex>
#include <string>

namespace tubeforge::cli
{
// "A-1" becomes "n_A_1". The prefix also keeps a node called "0" from turning into the deck's
// ground.
juce::String deckNodeName (const juce::String& node)
{
    juce::String n;
    for (auto c : node)
        n << (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' ? juce::String::charToString (c) : juce::String ("_"));
    return "n_" + n;
}

juce::StringArray tokensOf (const juce::String& line)
{
    auto t = juce::StringArray::fromTokens (line, " \t", "");
    t.removeEmptyStrings();
    return t;
}

bool namesNode (const juce::StringArray& lines, const juce::String& node)
{
    for (const auto& l : lines)
    {
        if (l.startsWithChar ('.') || l.startsWithChar ('*'))
            continue;
        // Brackets, commas and "=" split as well, so "I=V(g,k)" yields g and k as tokens of their
        // own.
        for (const auto& t : juce::StringArray::fromTokens (l, " \t(),=", ""))
            if (t.equalsIgnoreCase (node))
                return true;
    }
    return false;
}

// Grows the set of nodes reached from the start, pass after pass, so the order of the lines does
// not matter. With "R1 in a 1k" and "C1 a 0 1n", in reaches a and the capacitor ends the path:
// false. Adding "R2 a 0 1M" reaches ground: true.
bool dcReachesCircuit (const juce::StringArray& lines, const juce::String& node)
{
    juce::StringArray reached { node };
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& l : lines)
        {
            if (l.startsWithChar ('.') || l.startsWithChar ('*'))
                continue;
            const auto t = tokensOf (l);
            if (t.size() < 3)
                continue;
            const auto kind = juce::CharacterFunctions::toUpperCase (t[0][0]);
            if (kind == 'C')
                continue;
            if (kind == 'R' || kind == 'V' || kind == 'L')
            {
                // Only an element with exactly one end reached extends the set; each growth adds a
                // node, so the loop ends.
                if (reached.contains (t[1], true) != reached.contains (t[2], true))
                {
                    reached.addIfNotAlreadyThere (t[1], true);
                    reached.addIfNotAlreadyThere (t[2], true);
                    grew = true;
                }
                continue;
            }
            for (const auto& n : juce::StringArray::fromTokens (l.fromFirstOccurrenceOf (" ", false, false), " \t(),=", ""))
                if (reached.contains (n, true))
                    return true;
        }
    }
    return reached.contains ("0");
}

juce::StringArray withoutSourcesOn (juce::StringArray lines, const juce::String& node)
{
    // Backwards, so that a removal does not shift the lines still to be visited.
    for (int i = lines.size(); --i >= 0;)
    {
        const auto t = tokensOf (lines[i]);
        if (t.size() >= 3 && t[0].startsWithIgnoreCase ("V") && (t[1].equalsIgnoreCase (node) || t[2].equalsIgnoreCase (node)))
            lines.remove (i);
    }
    return lines;
}

juce::String signalNodeOf (const juce::StringArray& lines, const juce::String& pin, const juce::String& node)
{
    // A changed line count means a source already sits on the node. Pins other than "In" plus one
    // character keep their own node too.
    if (withoutSourcesOn (lines, node).size() != lines.size() || ! pin.startsWithIgnoreCase ("In") || pin.length() != 3)
        return node;
    const auto source = "V" + pin.substring (2);
    for (const auto& l : lines)
    {
        const auto t = tokensOf (l);
        if (t.size() < 3 || ! t[0].equalsIgnoreCase (source) || t[2] != "0")
            continue;
        // The resistor may be written either way round.
        for (const auto& r : lines)
            if (const auto e = tokensOf (r); e.size() >= 4 && e[0].startsWithIgnoreCase ("R")
                                             && ((e[1].equalsIgnoreCase (node) && e[2].equalsIgnoreCase (t[1]))
                                                 || (e[2].equalsIgnoreCase (node) && e[1].equalsIgnoreCase (t[1]))))
                return t[1];
    }
    return node;
}

juce::String withOneWayPlate (const juce::String& line)
{
    // The back-references demand the same node pair above and below the division.
    static const std::regex factor (R"(V\(([A-Za-z0-9_.]+),([A-Za-z0-9_.]+)\)/\(V\(\1,\2\)\+)");
    const auto text = line.toStdString();
    if (text.empty() || (text[0] != 'B' && text[0] != 'b') || ! std::regex_search (text, factor))
        return line;
    const auto current = text.find ("I=");
    if (current == std::string::npos)
        return line;
    // "B1 P K I=V(P,K)/(V(P,K)+5)" becomes "B1 P K I=uramp(uramp(V(P,K))/(uramp(V(P,K))+5))".
    // uramp is zero for negative arguments. A line already rewritten no longer matches the factor
    // and comes back unchanged.
    const auto oneWay = std::regex_replace (text.substr (current + 2), factor, "uramp(V($1,$2))/(uramp(V($1,$2))+");
    return juce::String (text.substr (0, current + 2) + "uramp(" + oneWay + ")");
}
} // namespace tubeforge::cli
