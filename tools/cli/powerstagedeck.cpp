/*
 * Rewrites a power stage's SPICE deck, held as one text line per array entry, into the circuit
 * that is played behind its transformer. makePushPull or makeSingleEnded runs first and leaves the
 * primary's voltage on OutA_primary, driven by an E source; addStageOutputs then carries it on to
 * OutA and Feedback, so it has to come second. Both makers check the deck's shape first and build
 * the result in a separate array, so a false return leaves the caller's lines as they were.
 */
#include "tools/cli/powerstagedeck.h"

#include "tools/cli/moduledecklines.h"
#include "circuits/spice/simulator/deck.h"

#include <cmath>

namespace tubeforge::cli
{
bool makePushPull (juce::StringArray& lines, juce::StringArray& sourceResistors, double plateToPlate)
{
    auto isTubeLine = [] (const juce::String& name) { return name.containsIgnoreCase (".U"); };
    auto isElement = [] (const juce::String& l) { return l.isNotEmpty() && ! l.startsWithChar ('.') && ! l.startsWithChar ('*'); };
    juce::String grid1Resistor, grid2Resistor, node1, node2, plate1Line, plate2Line, loadLine;
    for (const auto& l : lines)
    {
        if (! isElement (l))
            continue;
        const auto t = tokensOf (l);
        if (t.size() < 4 || isTubeLine (t[0]))
            continue;
        // Gives the node at the far end of a two-terminal element when one end is n, and an empty
        // string when neither is, so a non-empty result also tells that the element touches n.
        auto other = [&t] (const juce::String& n) { return t[1].equalsIgnoreCase (n) ? t[2] : (t[2].equalsIgnoreCase (n) ? t[1] : juce::String()); };
        if (t[0].startsWithIgnoreCase ("R") && other ("gridu1").isNotEmpty())
            grid1Resistor = t[0], node1 = other ("gridu1");
        if (t[0].startsWithIgnoreCase ("R") && other ("gridu2").isNotEmpty())
            grid2Resistor = t[0], node2 = other ("gridu2");
        if (other ("OutA").equalsIgnoreCase ("plateu1"))
            plate1Line = t[0];
        if (other ("OutA").equalsIgnoreCase ("plateu2"))
            plate2Line = t[0];
        if (t[0].equalsIgnoreCase ("RTRANNYHALF"))
            loadLine = l;
    }
    // Every landmark must have turned up, and both grid resistors must start from one shared node;
    // otherwise there is no common input network to mirror.
    if (grid1Resistor.isEmpty() || grid2Resistor.isEmpty() || ! node1.equalsIgnoreCase (node2) || plate1Line.isEmpty()
        || plate2Line.isEmpty() || loadLine.isEmpty())
        return false;
    if (! std::isfinite (plateToPlate) || plateToPlate <= 0.0)
        return false;

    // The input network behind the grid resistors: every element reached from their node without passing a tube.
    juce::StringArray reached { node1 }, copied;
    // Whole passes repeat until one adds no node, because an element may stand in the deck before
    // the one that connects it. copied keeps an element from being taken twice, and leaving out
    // the grid resistors stops the walk short of the grids.
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& l : lines)
        {
            if (! isElement (l))
                continue;
            const auto t = tokensOf (l);
            if (t.size() < 3 || isTubeLine (t[0]) || t[0] == grid1Resistor || t[0] == grid2Resistor || copied.contains (t[0]))
                continue;
            if (! reached.contains (t[1], true) && ! reached.contains (t[2], true))
                continue;
            const auto kind = juce::CharacterFunctions::toUpperCase (t[0][0]);
            // The mirroring below renames just the nodes in tokens 1 and 2, so a deck with another
            // kind of element in this network is refused.
            if (kind != 'R' && kind != 'C' && kind != 'L' && kind != 'V')
                return false;
            copied.add (t[0]);
            // Ground is not added to the reached nodes: through it the walk would spread to
            // unrelated elements that merely share node 0.
            for (int k = 1; k <= 2; ++k)
                if (t[k] != "0" && ! reached.contains (t[k], true))
                    reached.add (t[k]), grew = true;
        }
    }
    // Without InA the copy would have no InA_neg to be driven from, and a network that reaches a
    // supply would have the supply's node mirrored too, as HT_neg.
    if (! reached.contains ("InA", true) || reached.contains ("HT", true) || reached.contains ("HT2", true))
        return false;
    auto negative = [] (const juce::String& n) { return n == "0" ? n : (n.equalsIgnoreCase ("InA") ? juce::String ("InA_neg") : n + "_neg"); };
    juce::StringArray out;
    for (const auto& l : lines)
    {
        const auto t = tokensOf (l);
        if (! isElement (l) || t.size() < 3)
        {
            out.add (l);
            continue;
        }
        // The class-A stand-in for the transformer and the idle current fed past it give way to the transformer.
        if (t[0].equalsIgnoreCase ("RTRANNYHALF") || t[0].equalsIgnoreCase ("ITRANNYIDLE"))
            continue;
        auto u = t;
        // With node1 = N1, "RG2 gridu2 N1 1k" becomes "RG2 gridu2 N1_neg 1k", whichever way round
        // its nodes are written.
        if (t[0] == grid2Resistor)
            u.set (t[1].equalsIgnoreCase ("gridu2") ? 2 : 1, negative (node1));
        else if (t[0] == plate1Line || t[0] == plate2Line)
            for (int k = 1; k <= 2; ++k)
                if (t[k].equalsIgnoreCase ("OutA"))
                    u.set (k, t[0] == plate1Line ? "OutA_u1" : "OutA_u2");
        out.add (u.joinIntoString (" "));
        // The original stays for the first tube and its twin serves the second: "C1 InA N1 1u" is
        // followed by "C1neg InA_neg N1_neg 1u". Node 0 stays shared.
        if (copied.contains (t[0]))
        {
            auto n = t;
            n.set (0, t[0] + "neg");
            n.set (1, negative (t[1]));
            n.set (2, negative (t[2]));
            out.add (n.joinIntoString (" "));
        }
    }
    // Entries read "NODE RESISTOR", so "InA R1" gains a partner "InA_neg R1neg". The loop runs
    // over a copy because the array grows inside it.
    for (const auto& r : juce::StringArray (sourceResistors))
        if (r.upToFirstOccurrenceOf (" ", false, false) == "InA" && copied.contains (r.fromFirstOccurrenceOf (" ", false, false)))
            sourceResistors.add ("InA_neg " + r.fromFirstOccurrenceOf (" ", false, false) + "neg");
    // Each half of the primary 25 H (100 H plate to plate, 6 Hz against 4 kohm), the coupling tight enough that its
    // leakage stays a few ohm at 10 kHz.
    const double half = 25.0, secondary = 4.0 * half * 8.0 / plateToPlate;
    // The node order sets the winding sense: both halves run from OutA_u1 towards OutA_u2, so they
    // add up to 4 * 25 = 100 H. Swapping the nodes of one would make them cancel.
    out.add ("Lpp1 OutA_u1 HT " + formatSpiceNumber (half));
    out.add ("Lpp2 HT OutA_u2 " + formatSpiceNumber (half));
    // Inductances stand in the ratio of the impedances: for 4000 ohm plate to plate this is 100 *
    // 8 / 4000 = 0.2 H, which makes the 8 ohm load appear as 4000 ohm across the primary.
    out.add ("Lsec secondary 0 " + formatSpiceNumber (secondary));
    out.add ("Rsec secondary 0 8");
    out.add ("Kpp Lpp1 Lpp2 0.99999");
    out.add ("Kpsec1 Lpp1 Lsec 0.99999");
    out.add ("Kpsec2 Lpp2 Lsec 0.99999");
    out.add ("Eprimary OutA_primary 0 OutA_u2 OutA_u1 1");
    lines = out;
    return true;
}

bool makeSingleEnded (juce::StringArray& lines, double coreHz)
{
    auto isElement = [] (const juce::String& l) { return l.isNotEmpty() && ! l.startsWithChar ('.') && ! l.startsWithChar ('*'); };
    bool load = false, tubes = false;
    for (const auto& l : lines)
        if (isElement (l))
        {
            const auto t = tokensOf (l);
            load = load || (t.size() >= 4 && t[0].equalsIgnoreCase ("RTRANNYHALF") && t[1].equalsIgnoreCase ("OutA") && t[2].equalsIgnoreCase ("HT"));
            tubes = tubes || t[0].containsIgnoreCase (".U2");
        }
    if (! load || tubes || ! std::isfinite (coreHz) || coreHz <= 0.0)
        return false;
    juce::StringArray out;
    for (const auto& l : lines)
    {
        auto t = tokensOf (l);
        // Moving the plate to OutA_u1 frees the name OutA for the stage's output. Unlike in
        // makePushPull the load resistor stays, now between OutA_u1 and HT.
        if (isElement (l) && t.size() >= 3 && ! t[0].containsIgnoreCase (".U"))
            for (int k = 1; k <= 2; ++k)
                if (t[k].equalsIgnoreCase ("OutA"))
                    t.set (k, "OutA_u1");
        out.add (isElement (l) ? t.joinIntoString (" ") : l);
    }
    const double ohms = 1000.0;
    // E sources draw no current from the nodes they sense, so Eprimary keeps the high-pass from
    // loading the plate, and Ecore keeps later parts from shifting its corner. At coreHz = 5 the
    // capacitor is 1 / (2 pi * 5 * 1000), about 31.8 uF.
    out.add ("Eprimary OutA_dc 0 HT OutA_u1 1");
    out.add ("Ccore OutA_dc OutA_core " + formatSpiceNumber (1.0 / (2.0 * juce::MathConstants<double>::pi * coreHz * ohms)));
    out.add ("Rcore OutA_core 0 " + formatSpiceNumber (ohms));
    out.add ("Ecore OutA_primary 0 OutA_core 0 1");
    lines = out;
    return true;
}

void addStageOutputs (juce::StringArray& lines, double postLowPassHz, double feedbackScale)
{
    // A corner of zero, below zero, infinite or NaN means no low-pass.
    if (postLowPassHz > 0.0 && std::isfinite (postLowPassHz))
    {
        const double ohms = 1000.0;
        lines.add ("Rpostlp OutA_primary OutA_postlp " + formatSpiceNumber (ohms));
        lines.add ("Cpostlp OutA_postlp 0 " + formatSpiceNumber (1.0 / (2.0 * juce::MathConstants<double>::pi * postLowPassHz * ohms)));
        lines.add ("Eoutput OutA 0 OutA_postlp 0 1");
    }
    else
        // Without one the primary's source drives OutA itself (no node more for the simulator's steps).
        for (int i = 0; i < lines.size(); ++i)
            if (auto t = tokensOf (lines[i]); t.size() >= 3 && t[0].startsWithIgnoreCase ("E") && t[1] == "OutA_primary")
            {
                // After makePushPull, "Eprimary OutA_primary 0 OutA_u2 OutA_u1 1" turns into
                // "Eoutput OutA 0 OutA_u2 OutA_u1 1"; after makeSingleEnded it is Ecore that is
                // renamed.
                t.set (0, "Eoutput");
                t.set (1, "OutA");
                lines.set (i, t.joinIntoString (" "));
            }
    lines.add ("Efeedback Feedback 0 OutA 0 " + formatSpiceNumber (feedbackScale));
}
} // namespace tubeforge::cli
