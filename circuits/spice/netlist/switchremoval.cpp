/*
 * Compares a netlist line's first token, ignoring case, with the entries each switch lists for its
 * current position, stopping at the first match.
 */
#include "circuits/spice/netlist/switchremoval.h"

namespace tubeforge
{
bool switchEntryRemoves (const juce::String& entry, const juce::String& lineName)
{
    // An empty entry would otherwise equal an empty line name below.
    if (entry.isEmpty())
        return false;
    if (entry.startsWithIgnoreCase ("X"))
        return lineName.endsWithIgnoreCase ("." + entry);
    // "U1" fits "R5.XU1" but not a bare "XU1", since the dot must be there.
    if (entry.startsWithIgnoreCase ("U"))
        return lineName.endsWithIgnoreCase (".X" + entry);
    return lineName.equalsIgnoreCase (entry);
}

bool switchRemovesLine (const circuit_switch& sw, int position, const juce::String& lineName)
{
    // A null list for the position removes nothing.
    if (auto* list = sw.removedAtPosition (position))
        for (const auto& entry : *list)
            if (switchEntryRemoves (entry, lineName))
                return true;
    return false;
}

bool removedBySwitch (const circuit_definition& d, const juce::String& firstToken)
{
    for (const auto& sw : d.switches)
        if (switchRemovesLine (sw, sw.position, firstToken))
            return true;
    return false;
}
} // namespace tubeforge
