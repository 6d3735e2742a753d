#include "circuits/spice/tables/circuitdefinition.h"

#include <algorithm>

namespace tubeforge
{
juce::StringArray splitNetlistLines (const juce::String& text)
{
    juce::StringArray lines;
    if (text.isEmpty())
        return lines;
    auto p = text.getCharPointer();
    auto lineStart = p;
    for (;;)
    {
        const auto here = p;
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == 0)
        {
            lines.add (juce::String (lineStart, here));
            break;
        }
        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (lineStart, here));
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
        }
    }
    return lines;
}

circuit_switch::circuit_switch (const juce::String& switchName, const juce::String& at0, const juce::String& at1,
                                const juce::String& at2, const juce::String& at3)
    : name (switchName)
{
    removedAt[0] = splitPositionList (at0);
    removedAt[1] = splitPositionList (at1);
    removedAt[2] = splitPositionList (at2);
    removedAt[3] = splitPositionList (at3);
}

juce::StringArray circuit_switch::splitPositionList (const juce::String& text)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;
    juce::String token;
    bool quoted = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '"')
        {
            quoted = ! quoted;
            token << juce::String::charToString (c);
        }
        else if (! quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            tokens.add (token);
            token.clear();
        }
        else
            token << juce::String::charToString (c);
    }
    tokens.add (token);
    return tokens;
}

bool circuit_switch::operator== (const circuit_switch& o) const
{
    for (int i = 0; i < positions; ++i)
        if (removedAt[i] != o.removedAt[i])
            return false;
    return name == o.name && position == o.position;
}

void circuit_definition::splitNetlists()
{
    acNetlist.splitLines();
    dcNetlist.splitLines();
    reducedNetlist.splitLines();
}

const circuit_component* circuit_definition::findComponent (const juce::String& name) const
{
    for (const auto& c : components)
        if (c.name.equalsIgnoreCase (name))
            return &c;
    return nullptr;
}

bool circuit_definition::hasAnalysisOption (const juce::String& word) const
{
    for (const auto& option : analysisOptions)
        if (option.equalsIgnoreCase (word))
            return true;
    return false;
}

const juce::String* circuit_definition::liveUpdateSelection (const juce::String& parameter) const
{
    for (const auto& pair : liveUpdatePaths)
        if (pair.first.equalsIgnoreCase (parameter))
            return &pair.second;
    return nullptr;
}

juce::String circuit_definition::pairedNode (const juce::String& node) const
{
    for (const auto& pair : outputNodePairs)
    {
        if (pair.first.equalsIgnoreCase (node))
            return pair.second;
        if (pair.second.equalsIgnoreCase (node))
            return pair.first;
    }
    return {};
}

namespace
{
bool sameValues (const std::vector<named_value>& a, const std::vector<named_value>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const named_value& x, const named_value& y) { return x.name == y.name && x.value == y.value; });
}
} // namespace

bool circuit_definition::operator== (const circuit_definition& o) const
{
    const bool flagsEqual = hasInA == o.hasInA && hasInB == o.hasInB && hasOutA == o.hasOutA && hasOutB == o.hasOutB
                            && hasOutC == o.hasOutC && hasOutD == o.hasOutD && hasOutE == o.hasOutE
                            && hasTransferCurves == o.hasTransferCurves && hasDirectInA == o.hasDirectInA
                            && hasDirectInB == o.hasDirectInB && jitterFromFirstAttempt == o.jitterFromFirstAttempt
                            && broadcastsOutputImpedance == o.broadcastsOutputImpedance;
    return flagsEqual && acNetlist == o.acNetlist && dcNetlist == o.dcNetlist && reducedNetlist == o.reducedNetlist
           && liveUpdatePaths == o.liveUpdatePaths && switches == o.switches && components == o.components
           && sameValues (metaValues, o.metaValues) && inputPins == o.inputPins && outputPins == o.outputPins
           && outputNodePairs == o.outputNodePairs && kind == o.kind && analysisOptions == o.analysisOptions;
}
} // namespace tubeforge
