/*
 * Rewrites the text of a SPICE deck so that two tubes whose plates share the node OutA get an
 * output transformer load suited to the analysis. The pair is recognised by its resistors and
 * their node names, and a deck with a third tube is refused. One rewrite gives each plate its own
 * half of a coupled primary and can drive the second grid in opposition; the other keeps the
 * shared plate node and changes its load. Both locate their lines through the same search and
 * leave the deck untouched when it fails. A separate read-only test works on a circuit definition
 * instead of a deck.
 */
#include "circuits/spice/netlist/pushpullload.h"

#include "circuits/spice/netlist/netlisttext.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// Where a pair's load and its second tube sit in a deck (-1 where a line is missing).
struct pairLoad
{
    int load = -1, plate2 = -1, grid2 = -1;
    double halfPrimary = 0.0;
    // Stays empty when the two grid resistors lead to different nodes, in which case there is no
    // single input to split.
    juce::String gridNode;
};

pairLoad findPairLoad (const juce::StringArray& lines)
{
    pairLoad p;
    int plate1 = -1, grid1 = -1;
    juce::String grid1Node, grid2Node;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto t = splitAtBlanks (lines[i]);
        if (t.size() < 4 || ! t[0].startsWithIgnoreCase ("r"))
            continue;
        for (const auto& n : { t[1], t[2] })
            if (n.equalsIgnoreCase ("plateu3") || n.equalsIgnoreCase ("gridu3"))
                return {};
        // Gives the node at the far end of this resistor from n, whichever way round it is
        // written, or an empty string when neither end is n.
        auto other = [&t] (const char* n) { return t[1].equalsIgnoreCase (n) ? t[2] : (t[2].equalsIgnoreCase (n) ? t[1] : juce::String()); };
        if (other ("OutA").equalsIgnoreCase ("plateu1"))
            plate1 = i;
        else if (other ("OutA").equalsIgnoreCase ("plateu2"))
            p.plate2 = i;
        else if (t[0].equalsIgnoreCase ("RTRANNYHALF") && other ("OutA").equalsIgnoreCase ("HT"))
        {
            p.load = i;
            parseSpiceValue (t[3], p.halfPrimary);
        }
        else if (other ("gridu1").isNotEmpty())
            grid1 = i, grid1Node = other ("gridu1");
        else if (other ("gridu2").isNotEmpty())
            p.grid2 = i, grid2Node = other ("gridu2");
    }
    // A partial match yields the default result, so callers need only test load. The negated
    // comparison also rejects a NaN resistance.
    if (plate1 < 0 || p.plate2 < 0 || p.load < 0 || grid1 < 0 || p.grid2 < 0 || ! (p.halfPrimary > 0.0))
        return {};
    p.gridNode = grid1Node.equalsIgnoreCase (grid2Node) ? grid2Node : juce::String();
    return p;
}

juce::String withNode (const juce::String& line, const juce::String& node, const juce::String& by)
{
    auto t = splitAtBlanks (line);
    // Only the two node fields are compared, so an element name or value that equals the node is
    // left alone.
    for (int k = 1; k <= 2 && k < t.size(); ++k)
        if (t[k].equalsIgnoreCase (node))
            t.set (k, by);
    return t.joinIntoString (" ");
}
} // namespace

bool isPairOnOneInput (const circuit_definition& d)
{
    juce::StringArray lines;
    // Braces are dropped so that a braced field compares as plain text. The load's value is not
    // parsed here, so it need not be a number.
    for (const auto& l : d.acNetlist.lines)
        lines.add (l.replace ("{", "").replace ("}", ""));
    juce::String grid1, grid2;
    bool plate1 = false, plate2 = false, load = false;
    for (const auto& l : lines)
    {
        const auto t = splitAtBlanks (l);
        if (t.size() < 3 || ! t[0].startsWithIgnoreCase ("r"))
            continue;
        for (const auto& n : { t[1], t[2] })
            if (n.equalsIgnoreCase ("plateu3") || n.equalsIgnoreCase ("gridu3"))
                return false;
        auto other = [&t] (const char* n) { return t[1].equalsIgnoreCase (n) ? t[2] : (t[2].equalsIgnoreCase (n) ? t[1] : juce::String()); };
        plate1 = plate1 || other ("OutA").equalsIgnoreCase ("plateu1");
        plate2 = plate2 || other ("OutA").equalsIgnoreCase ("plateu2");
        load = load || (t[0].equalsIgnoreCase ("RTRANNYHALF") && other ("OutA").equalsIgnoreCase ("HT"));
        if (other ("gridu1").isNotEmpty())
            grid1 = other ("gridu1");
        if (other ("gridu2").isNotEmpty())
            grid2 = other ("gridu2");
    }
    return plate1 && plate2 && load && grid1.isNotEmpty() && grid1.equalsIgnoreCase (grid2);
}

bool loadPairOnItsPrimary (juce::StringArray& lines, const double* sweepCentre, double sourceOhms)
{
    const auto p = findPairLoad (lines);
    if (p.load < 0 || (sweepCentre != nullptr && p.gridNode.isEmpty()))
        return false;
    // Each half drops this value times the difference of the two plate currents. With halfPrimary
    // 2000 it is 1000, so 60 mA and 40 mA put OutA 20 V below the centre tap and OutA_u2 20 V
    // above it, while equal currents cancel.
    const auto quarter = formatDeckNumber (0.5 * p.halfPrimary);
    lines.set (p.plate2, withNode (lines[p.plate2], "OutA", "OutA_u2"));
    lines.set (p.load, "RTRANNYHALF centretap HT 0.1");
    // The zero-volt sources act as ammeters, because the B sources need a named branch whose
    // current they can read.
    lines.add ("VPRIMARY1 centretap primary1 0");
    lines.add ("BPRIMARY1 primary1 OutA V=" + quarter + "*(i(VPRIMARY1)-i(VPRIMARY2))");
    lines.add ("VPRIMARY2 centretap primary2 0");
    lines.add ("BPRIMARY2 primary2 OutA_u2 V=" + quarter + "*(i(VPRIMARY2)-i(VPRIMARY1))");
    if (sweepCentre != nullptr)
    {
        const auto node = p.gridNode, opposite = node + "_neg";
        lines.set (p.grid2, withNode (lines[p.grid2], node, opposite));
        juce::String source = node;
        if (sourceOhms > 1.0 && std::isfinite (sourceOhms))
        {
            source = "dcsource";
            // The count is taken before the loop so that the resistor copies appended inside it
            // are not scanned again.
            const int n = lines.size();
            for (int i = 0; i < n; ++i)
            {
                const auto t = splitAtBlanks (lines[i]);
                if (t.size() >= 3 && t[0].equalsIgnoreCase ("VDCINPUT"))
                    lines.set (i, withNode (lines[i], node, source));
                else if (i != p.grid2 && t.size() >= 4 && t[0].startsWithIgnoreCase ("r") && t[0] != "RTRANNYHALF"
                         && (t[1].equalsIgnoreCase (node) || t[2].equalsIgnoreCase (node))
                         && ! (t[1].startsWithIgnoreCase ("gridu") || t[2].startsWithIgnoreCase ("gridu")))
                {
                    // Other resistors on the input node are duplicated on the opposite one, so
                    // both grids see the same loading. The suffix keeps element names unique.
                    auto copy = splitAtBlanks (withNode (lines[i], node, opposite));
                    copy.set (0, t[0] + "neg");
                    lines.add (copy.joinIntoString (" "));
                }
            }
            lines.add ("RSOURCE " + source + " " + node + " " + formatDeckNumber (sourceOhms));
            lines.add ("RSOURCEneg " + source + "_neg " + opposite + " " + formatDeckNumber (sourceOhms));
        }
        // Mirrors the drive about the sweep centre: with a centre of -20 V, an input of -15 V
        // gives -25 V on the other side.
        lines.add ("BOPPOSITE " + (source == node ? opposite : source + "_neg") + " 0 V=" + formatDeckNumber (2.0 * *sweepCentre)
                   + "-V(" + source + ")");
    }
    return true;
}

void loadPairInClassA (juce::StringArray& lines, double idle)
{
    const auto p = findPairLoad (lines);
    if (p.load < 0)
        return;
    // Both plates stay on OutA, so their summed current flows through half the value. The load
    // still matches the search afterwards, so a second call would halve it again.
    lines.set (p.load, "RTRANNYHALF OutA HT " + formatDeckNumber (0.5 * p.halfPrimary));
    if (std::isfinite (idle) && idle != 0.0)
        lines.add ("ITRANNYIDLE HT OutA " + formatDeckNumber (std::abs (idle)));
}
} // namespace tubeforge
