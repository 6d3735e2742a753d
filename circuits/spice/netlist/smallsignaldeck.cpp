/*
 * Edits the deck as text, in place: lines are split into words, and instances and nodes are
 * matched by name without regard to case.
 */
#include "circuits/spice/netlist/smallsignaldeck.h"

#include "circuits/spice/netlist/netlisttext.h"

namespace tubeforge
{
void applyTriodeSlopes (juce::StringArray& lines, const std::vector<triode_slope>& slopes)
{
    for (const auto& s : slopes)
    {
        // The dot makes the match whole: for instance X1, "R1.X1" fits and "R1.AX1" does not.
        const juce::String scope = "." + s.instance;
        bool present = false, ownResistor = false;
        for (int i = 0; i < lines.size(); ++i)
        {
            const juce::String first = firstTokenOf (lines[i]);
            if (! first.endsWithIgnoreCase (scope))
                continue;
            present = true;
            ownResistor = ownResistor || first.startsWithIgnoreCase ("r");
            // The slope goes in negated: 0.002 is written as -0.002.
            lines.set (i, lines[i].replace ("{gm}", formatDeckNumber (-s.transconductance), true));
        }
        // An instance with no line in the deck gets no resistor, which would otherwise hang on
        // nodes nothing else uses.
        if (present && ! ownResistor && s.plateResistance > 0.0)
            lines.add ("Rp" + scope + " " + s.plate + " " + s.cathode + " " + formatDeckNumber (s.plateResistance));
    }
}

void shortFloatingSources (juce::StringArray& lines, const circuit_definition& definition)
{
    auto isPin = [&] (const juce::String& node) {
        return definition.inputPins.contains (node, true) || definition.outputPins.contains (node, true);
    };
    for (int i = 0; i < lines.size();)
    {
        const auto tokens = splitAtBlanks (lines[i]);
        bool drive = false;
        for (const auto& t : tokens)
            drive = drive || t.equalsIgnoreCase ("AC");
        if (! lines[i].startsWithIgnoreCase ("v") || drive || tokens.size() < 4 || tokens[1] == "0" || tokens[2] == "0"
            || tokens[1].equalsIgnoreCase (tokens[2]))
        {
            ++i;
            continue;
        }
        // The first node's name stays unless only the second is a pin: for "Vb g in 1.5" with pin
        // "in", every "g" becomes "in".
        const bool keepSecond = isPin (tokens[2]) && ! isPin (tokens[1]);
        const juce::String kept = keepSecond ? tokens[2] : tokens[1];
        const juce::String gone = keepSecond ? tokens[1] : tokens[2];
        lines.remove (i);
        for (int k = 0; k < lines.size(); ++k)
        {
            auto words = splitAtBlanks (lines[k]);
            bool changed = false;
            // Starts after the element's name, which may be spelled like the node.
            for (int w = 1; w < words.size(); ++w)
                if (words[w].equalsIgnoreCase (gone))
                    words.set (w, kept), changed = true;
            if (changed)
                lines.set (k, words.joinIntoString (" "));
        }
        // Each restart follows a removed line, so the loop ends.
        i = 0;  // the merge may have made another source floating no more, or two sources one: look again
    }
}
} // namespace tubeforge
