// spicecircuit<T>: building simulator decks from the netlists, braces, switches and subcircuits.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/smallsignaldeck.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "framework/moduleinterface.h"
#include "platform/notifier.h"

#include <Eigen/Dense>


#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

namespace tubeforge
{
namespace
{
// Replaces every occurrence of `what` (ignoring case) by `with`. With `sharedEdge` the search goes on from the last
// character of each replacement, so that " InB InB " loses both names (the blank between them serves both).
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

double spiceModelParameter (const juce::String& subcircuit, const juce::String& key, double fallback)
{
    for (int i = 0;; ++i)
    {
        const spice_model* m = getSpiceModel (i);
        if (m == nullptr)
            return fallback;
        if (m->subcircuitName.equalsIgnoreCase (subcircuit) && m->parameters.containsKey (key))
            return m->parameters.getValue (key, {}).getDoubleValue();
    }
}

juce::String mapSubcircuitNode (const juce::String& node, const juce::String& instance, const spice_model& entry,
                                const juce::StringArray& nodes)
{
    if (node == "0")
        return node;
    for (int i = 0; i < entry.pins.size(); ++i)
        if (entry.pins[i].equalsIgnoreCase (node))
            return i < nodes.size() ? nodes[i] : juce::String();
    return node + "." + instance;
}

// Maps the nodes of every V(a) and V(a,b) reference of a behavioural or controlled-source line. The walk goes over
// the line's bytes (juce::String indexes UTF-8 text from its start at every step): the characters it looks for are
// ASCII, which no byte of a longer UTF-8 sequence equals, so positions found are those of the characters. A line,
// instance or node with other characters keeps the walk by characters, whose end bound counts characters.
juce::String mapNodeReferences (juce::String l, const juce::String& instance, const spice_model& entry,
                                const juce::StringArray& nodes)
{
    std::string s (l.toRawUTF8());
    auto ascii = [] (const juce::String& text) {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x80)
                return false;
        return true;
    };
    if (! ascii (l) || ! ascii (instance) || ! std::all_of (nodes.begin(), nodes.end(), ascii))
    {
        for (int j = 1; j < l.length() - 3; ++j)
        {
            if ((l[j] != 'V' && l[j] != 'v') || l[j + 1] != '(')
                continue;
            const int close = l.indexOf (j, ")");
            if (close < 0)
                break;
            const int comma = l.indexOf (j, ",");
            if (j < comma && comma < close)
            {
                const auto second = mapSubcircuitNode (l.substring (comma + 1, close), instance, entry, nodes);
                l = l.substring (0, comma + 1) + second + l.substring (close);
                const auto first = mapSubcircuitNode (l.substring (j + 2, comma), instance, entry, nodes);
                l = l.substring (0, j + 2) + first + l.substring (comma);
            }
            else
            {
                const auto only = mapSubcircuitNode (l.substring (j + 2, close), instance, entry, nodes);
                l = l.substring (0, j + 2) + only + l.substring (close);
            }
        }
        return l;
    }
    auto node = [&] (size_t from, size_t to) {
        return mapSubcircuitNode (juce::String (s.data() + from, to - from), instance, entry, nodes).toStdString();
    };
    for (size_t j = 1; (std::ptrdiff_t) j < (std::ptrdiff_t) s.size() - 3; ++j)
    {
        if ((s[j] != 'V' && s[j] != 'v') || s[j + 1] != '(')
            continue;
        const size_t close = s.find (')', j);
        if (close == std::string::npos)
            break;
        const size_t comma = s.find (',', j);
        if (comma != std::string::npos && j < comma && comma < close)
        {
            const auto second = node (comma + 1, close);
            s = s.substr (0, comma + 1) + second + s.substr (close);
            const auto first = node (j + 2, comma);
            s = s.substr (0, j + 2) + first + s.substr (comma);
        }
        else
        {
            const auto only = node (j + 2, close);
            s = s.substr (0, j + 2) + only + s.substr (close);
        }
    }
    return juce::String (s);
}

// The frequency at which a capacitor across a cathode resistor counts with its reactance when a gain stage's
// transfer curve is swept (see cathodeHoldLines): a guitar signal's fundamentals lie on both sides of it.
constexpr double cathodeBypassFrequency = 500.0;
// Where a sweep holds a coupling capacitor, its reactance here: small against the resistors it couples.
constexpr double bandTopFrequency = 20000.0;

bool isKind (const circuit_definition& d, circuitKind k) { return d.isKind (k); }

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

// Whether a switch of the definition, at its present position, removes the line with this first token.
bool removedBySwitch (const circuit_definition& d, const juce::String& firstToken)
{
    for (const auto& sw : d.switches)
        if (auto* list = sw.removedAtPosition (sw.position))
            for (const auto& entry : *list)
                if (switchEntryRemoves (entry, firstToken))
                    return true;
    return false;
}

// A resistor that stands for an input's source impedance ("R5 N001 InA {META_OUTZ_RInA}") as the source's shelf, where
// it gives one: the resistor keeps its name and the high band's impedance, in series with it each shelf (a resistor
// with a capacitor across it) adds what the band below its corner adds, and a capacitor across the whole takes what
// the plate's capacitance takes. False (nothing added) for every other line and a source without one.
bool expandSourceShelf (juce::StringArray& out, const juce::String& line, II_circuit& circuit, const circuit_definition& d)
{
    if (! line.startsWithIgnoreCase ("r"))
        return false;
    auto tokens = juce::StringArray::fromTokens (line, " \t", "");
    tokens.removeEmptyStrings();
    if (tokens.size() != 4 || ! tokens[3].startsWithIgnoreCase ("{META_OUTZ_R") || ! tokens[3].endsWithChar ('}'))
        return false;
    const auto pin = tokens[3].substring (12, tokens[3].length() - 1);
    const auto shelf = sourceShelfOf (circuit, d.components, pin);
    if (! shelf.isValid())
        return false;
    const auto name = tokens[0];
    juce::String from = tokens[1];
    auto to = [&name] (int k) { return "shelf" + juce::String (k) + "_" + name; };
    out.add (name + " " + from + " " + to (0) + " " + formatDeckNumber (shelf.series));
    from = to (0);
    for (int k = 0; k < source_shelf::maxSections; ++k)
    {
        const auto& section = shelf.sections[(size_t) k];
        if (! (section.shunt > 0.0))
            continue;
        const bool last = k + 1 == source_shelf::maxSections || ! (shelf.sections[(size_t) k + 1].shunt > 0.0);
        const juce::String end = last ? tokens[2] : to (k + 1);
        out.add (name + "_SHELF" + juce::String (k) + " " + end + " " + from + " " + formatDeckNumber (section.shunt));
        out.add ("C_SHELF" + juce::String (k) + "_" + name + " " + end + " " + from + " " + formatDeckNumber (section.capacitance));
        from = end;
    }
    if (shelf.across > 1e-14)
        out.add ("C_ACROSS_" + name + " " + tokens[1] + " " + tokens[2] + " " + formatDeckNumber (shelf.across));
    return true;
}

// A two-pin element of the AC netlist (a capacitor or a resistor) as node pair and value (farads, ohms).
struct acCapacitor
{
    juce::String a, b;
    double farads;
    juce::String name;
};

// The elements of the AC netlist whose name starts with `letter` ("c", "r") with a positive value; switched-out
// lines do not count. Brace values are evaluated by the circuit over the definition's components.
template <typename Circuit>
std::vector<acCapacitor> acElements (Circuit& circuit, const circuit_definition& d, const char* letter)
{
    auto evaluate = [&] (const juce::String& text) {
        return circuit.evaluateExpression (text, d.components, nullptr, nullptr);
    };
    std::vector<acCapacitor> capacitors;
    for (const auto& line : d.acNetlist.lines)
    {
        if (! line.startsWithIgnoreCase (letter))
            continue;
        const auto tokens = splitAtBlanks (line);
        if (tokens.size() < 4)
            continue;
        if (removedBySwitch (d, tokens[0]))
            continue;
        const juce::String& value = tokens[3];
        double farads = 0.0;
        if (value.startsWithChar ('{') && value.endsWithChar ('}'))
            farads = evaluate (value.substring (1, value.length() - 1));
        else if (! parseSpiceValue (value, farads))
            continue;
        if (farads > 0.0 && std::isfinite (farads))
            capacitors.push_back ({ tokens[1], tokens[2], farads, tokens[0] });
    }
    return capacitors;
}

template <typename Circuit>
std::vector<acCapacitor> acCapacitors (Circuit& circuit, const circuit_definition& d)
{
    return acElements (circuit, d, "c");
}

// A push-pull pair's load. The class files load both plates, joined on OutA, with half the transformer's
// plate-to-plate impedance ("RTRANNYHALF OutA HT"): both tubes in parallel, each carrying the whole impedance and
// its DC dropped across it. The pair's transformer does neither. Its plates idle at the supply (the primary carries
// the idle current without a drop), in class A each tube works into a quarter of the plate-to-plate impedance for
// each of the two tubes' currents (half the impedance for its own signal), and where one tube is cut off the other
// works into that quarter alone. So:
// - the operating-point deck and the sweep take the centre-tapped primary as it is: each plate at the centre tap
//   less a quarter of the impedance times the difference of the two plate currents (a tenth of an ohm of DC
//   resistance stays, so the current the supply delivers is read as before), and the sweep drives the second
//   grid the opposite way about the bias (the pair as its phase splitter drives it; OutA the first plate);
// - the small-signal decks keep the parallel pair but on a quarter of the impedance (each tube on half of it, the
//   pair in class A), with the idle current fed past the resistor so their plates idle at the supply too.
// Decks of another shape (one tube standing for both halves, three tubes, grids behind input networks of their
// own) stay as they are.
struct pairLoad
{
    int load = -1, plate2 = -1, grid2 = -1;
    double halfPrimary = 0.0;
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
    if (plate1 < 0 || p.plate2 < 0 || p.load < 0 || grid1 < 0 || p.grid2 < 0 || ! (p.halfPrimary > 0.0))
        return {};
    p.gridNode = grid1Node.equalsIgnoreCase (grid2Node) ? grid2Node : juce::String();
    return p;
}

// Whether the class's circuit is such a pair: both grids behind one input network (as a phase splitter's two
// outputs drive them through copies of it), the plates joined on the half primary.
bool isPairOnOneInput (const circuit_definition& d)
{
    juce::StringArray lines;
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

juce::String withNode (const juce::String& line, const juce::String& node, const juce::String& by)
{
    auto t = splitAtBlanks (line);
    for (int k = 1; k <= 2 && k < t.size(); ++k)
        if (t[k].equalsIgnoreCase (node))
            t.set (k, by);
    return t.joinIntoString (" ");
}

// The centre-tapped primary in the operating-point deck and the sweep (above); with `sweepCentre` the second grid is
// driven the opposite way about it, each grid from its own copy of the swept source behind the source's impedance
// `sourceOhms` (more than an ohm: a grid driven past its cathode draws current through it, which clamps its peaks as
// the splitter's plate resistor does), with its own copy of the grid's leak to the bias. False (the lines as they
// were) when the deck is not a pair's.
bool loadPairOnItsPrimary (juce::StringArray& lines, const double* sweepCentre, double sourceOhms = 0.0)
{
    const auto p = findPairLoad (lines);
    if (p.load < 0 || (sweepCentre != nullptr && p.gridNode.isEmpty()))
        return false;
    const auto quarter = formatDeckNumber (0.5 * p.halfPrimary);
    lines.set (p.plate2, withNode (lines[p.plate2], "OutA", "OutA_u2"));
    lines.set (p.load, "RTRANNYHALF centretap HT 0.1");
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
                    auto copy = splitAtBlanks (withNode (lines[i], node, opposite));
                    copy.set (0, t[0] + "neg");
                    lines.add (copy.joinIntoString (" "));
                }
            }
            lines.add ("RSOURCE " + source + " " + node + " " + formatDeckNumber (sourceOhms));
            lines.add ("RSOURCEneg " + source + "_neg " + opposite + " " + formatDeckNumber (sourceOhms));
        }
        lines.add ("BOPPOSITE " + (source == node ? opposite : source + "_neg") + " 0 V=" + formatDeckNumber (2.0 * *sweepCentre)
                   + "-V(" + source + ")");
    }
    return true;
}

// The class-A load of the small-signal decks (above), the pair's idle current `idle` (the supply's, both tubes)
// fed past it.
void loadPairInClassA (juce::StringArray& lines, double idle)
{
    const auto p = findPairLoad (lines);
    if (p.load < 0)
        return;
    lines.set (p.load, "RTRANNYHALF OutA HT " + formatDeckNumber (0.5 * p.halfPrimary));
    if (std::isfinite (idle) && idle != 0.0)
        lines.add ("ITRANNYIDLE HT OutA " + formatDeckNumber (std::abs (idle)));
}

// The voltage of a node at the operating point (ground at 0 V); false when the operating point has none.
bool operatingVoltage (const named_value_list& operatingPoint, const juce::String& node, double& v)
{
    if (node == "0")
        return (v = 0.0), true;
    const auto* entry = findNamedValue (&operatingPoint, "V" + node);
    return entry != nullptr && (v = entry->value, true);
}

// Whether a stage's deck has a grid-short resistor (its grids tied for the sweep points unless the sweep holds the
// stage's capacitors instead).
bool hasGridShort (const circuit_definition& d)
{
    for (const auto& line : d.acNetlist.lines)
        if (firstTokenOf (line).equalsIgnoreCase ("rgridshort"))
            return true;
    return false;
}

// Whether a deck's grid-short resistor ties two grids of a pair, neither of them the swept input.
bool gridShortTiesTwoGrids (const circuit_definition& d)
{
    for (const auto& line : d.acNetlist.lines)
        if (firstTokenOf (line).equalsIgnoreCase ("rgridshort"))
        {
            const auto tokens = splitAtBlanks (line);
            return tokens.size() >= 3 && ! tokens[1].equalsIgnoreCase ("dcinput") && ! tokens[2].equalsIgnoreCase ("dcinput");
        }
    return false;
}

// The grid-short resistor of a sweep deck renamed, so that the sweep leaves it at its deck value and the grids
// apart.
void untieGrids (juce::StringArray& lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (firstTokenOf (lines[i]).equalsIgnoreCase ("rgridshort"))
            lines.set (i, "RGRIDAPART" + lines[i].substring (juce::String ("RGRIDSHORT").length()));
}

// Where a swept grid's source impedance is taken: the second harmonic of a note in the middle of a guitar's band,
// where the tail's own second harmonic returns to the grid.
constexpr double sourceImpedanceFrequency = 2000.0;

// The widest phase (radians) of a source impedance whose share of the tail's signal the sweep adds to the grid: the
// table has no memory, so it can only add the tail's signal in phase, which holds for a mostly resistive source and
// not for one that is mostly its coupling capacitor's reactance.
constexpr double widestSourcePhase = juce::MathConstants<double>::pi / 6.0;

// A sweep deck's resistor from the swept input to the tail: a grid leak that returns to a cathode or to a node one
// resistor away from one (a long-tailed pair's tail) rather than to ground. No node when there is none.
struct tailLeak
{
    juce::String node;
    double ohms = 0.0;
};

tailLeak leakToTail (const juce::StringArray& lines)
{
    std::vector<juce::StringArray> resistors;
    for (const auto& line : lines)
        if (line.startsWithIgnoreCase ("r"))
            if (const auto tokens = splitAtBlanks (line); tokens.size() >= 4)
                resistors.push_back (tokens);
    auto onTail = [&] (const juce::String& node) {
        if (node == "0" || node.equalsIgnoreCase ("InA") || node.equalsIgnoreCase ("InB"))
            return false;
        if (node.startsWithIgnoreCase ("cathode"))
            return true;
        return std::any_of (resistors.begin(), resistors.end(), [&] (const juce::StringArray& r) {
            return (r[1].equalsIgnoreCase (node) && r[2].startsWithIgnoreCase ("cathode"))
                   || (r[2].equalsIgnoreCase (node) && r[1].startsWithIgnoreCase ("cathode"));
        });
    };
    for (const auto& r : resistors)
    {
        const bool atA = r[1].equalsIgnoreCase ("dcinput"), atB = r[2].equalsIgnoreCase ("dcinput");
        const auto other = atA ? r[2] : r[1];
        double ohms = 0.0;
        if ((atA || atB) && onTail (other) && parseSpiceValue (r[3], ohms) && ohms > 0.0)
            return { other, ohms };
    }
    return {};
}

// The impedance from the swept input to ground through the parts of the AC netlist that the sweep deck does not
// have (the coupling capacitor and the source's resistors), the signal sources shorted, at `hz`; 0 when those parts
// lead nowhere.
std::complex<double> sourceImpedance (const std::vector<acCapacitor>& capacitors, const std::vector<acCapacitor>& resistors,
                                      const juce::StringArray& deckLines, double hz, const juce::String& from = "dcinput")
{
    juce::StringArray deck;
    for (const auto& line : deckLines)
    {
        const auto tokens = splitAtBlanks (line);
        if (tokens.size() >= 3 && ! line.startsWithChar ('.') && ! line.startsWithChar ('*'))
            deck.addIfNotAlreadyThere (tokens[1].toLowerCase()), deck.addIfNotAlreadyThere (tokens[2].toLowerCase());
    }
    auto grounded = [] (const juce::String& n) {
        return n == "0" || n.equalsIgnoreCase ("InA") || n.equalsIgnoreCase ("InB");
    };
    // Only parts between the input or the nodes the sweep deck lacks (and ground) count.
    auto inNetwork = [&] (const juce::String& n) {
        return grounded (n) || n.equalsIgnoreCase (from) || ! deck.contains (n.toLowerCase());
    };
    auto offDeck = [&] (const juce::String& n) { return ! grounded (n) && ! deck.contains (n.toLowerCase()); };
    struct branch
    {
        juce::String a, b;
        std::complex<double> admittance;
    };
    std::vector<branch> branches;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz;
    for (const auto& c : capacitors)
        if (inNetwork (c.a) && inNetwork (c.b))
            branches.push_back ({ c.a, c.b, std::complex<double> (0.0, w * c.farads) });
    for (const auto& r : resistors)
        if (inNetwork (r.a) && inNetwork (r.b) && (offDeck (r.a) || offDeck (r.b)))
            branches.push_back ({ r.a, r.b, std::complex<double> (1.0 / r.farads, 0.0) });
    juce::StringArray nodes { from.toLowerCase() };
    for (const auto& b : branches)
        for (const auto& n : { b.a, b.b })
            if (! grounded (n))
                nodes.addIfNotAlreadyThere (n.toLowerCase());
    const int size = nodes.size();
    Eigen::MatrixXcd y = Eigen::MatrixXcd::Zero (size, size);
    for (const auto& b : branches)
    {
        const int i = grounded (b.a) ? -1 : nodes.indexOf (b.a.toLowerCase());
        const int j = grounded (b.b) ? -1 : nodes.indexOf (b.b.toLowerCase());
        if (i >= 0)
            y (i, i) += b.admittance;
        if (j >= 0)
            y (j, j) += b.admittance;
        if (i >= 0 && j >= 0)
            y (i, j) -= b.admittance, y (j, i) -= b.admittance;
    }
    Eigen::VectorXcd injected = Eigen::VectorXcd::Zero (size);
    injected (0) = 1.0;
    const Eigen::FullPivLU<Eigen::MatrixXcd> lu (y);
    if (lu.rank() < size)
        return 0.0;
    const std::complex<double> z = lu.solve (injected) (0);
    return std::isfinite (z.real()) && std::isfinite (z.imag()) ? z : std::complex<double> (0.0);
}

// A swept input whose grid leak returns to the tail hears the tail's own signal through the divider of that leak
// and the source: the sweep adds that share of the tail's movement from its operating point to the grid (a
// controlled source behind the swept one), so that the tail's curvature (its second harmonic) reaches the grid as
// in the circuit. The grid stays driven by a source, so that its current at conduction does not pass a resistor
// that the coupling capacitor keeps it from in the circuit. Grids tied for the sweep stay as they are.
void feedTailToGrid (juce::StringArray& lines, std::complex<double> source, const tailLeak& leak, double tailVolts)
{
    const double share = std::real (source / (source + leak.ohms));
    if (leak.node.isEmpty() || ! (share > 0.0) || ! std::isfinite (share) || std::abs (std::arg (source)) > widestSourcePhase)
        return;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto tokens = splitAtBlanks (lines[i]);
        if (tokens.size() >= 3 && tokens[0].equalsIgnoreCase ("vdcinput") && tokens[1].equalsIgnoreCase ("dcinput"))
        {
            auto changed = tokens;
            changed.set (1, "dcsource");
            lines.set (i, changed.joinIntoString (" "));
            lines.add ("Vtail_rest tailrest 0 " + formatDeckNumber (tailVolts));
            lines.add ("Etail_dcinput dcinput dcsource " + leak.node + " tailrest " + formatDeckNumber (share));
            return;
        }
    }
}

// The nodes of a deck's element lines (lower case, ground as "0").
juce::StringArray deckNodes (const juce::StringArray& lines)
{
    juce::StringArray nodes { "0" };
    for (const auto& line : lines)
    {
        const auto tokens = splitAtBlanks (line);
        if (tokens.size() < 3 || line.startsWithChar ('.') || line.startsWithChar ('*'))
            continue;
        nodes.addIfNotAlreadyThere (tokens[1].toLowerCase());
        nodes.addIfNotAlreadyThere (tokens[2].toLowerCase());
    }
    return nodes;
}

// The holds (resistor and source pairs) whose two nodes are both in the deck: a capacitor of the AC netlist that
// leads to a node the sweep deck does not have would hang a floating island on it, which leaves the matrix singular.
juce::StringArray holdsOnDeckNodes (const juce::StringArray& holds, const juce::StringArray& deck)
{
    const auto nodes = deckNodes (deck);
    juce::StringArray kept;
    for (int i = 0; i + 1 < holds.size(); i += 2)
    {
        const auto tokens = splitAtBlanks (holds[i]);
        if (tokens.size() >= 3 && nodes.contains (tokens[1].toLowerCase()) && nodes.contains (tokens[2].toLowerCase()))
            kept.add (holds[i]), kept.add (holds[i + 1]);
    }
    return kept;
}

// The resistors of the AC netlist that a sweep deck lacks between two of its own nodes, as lines to add: a sweep
// whose grids stay apart holds its grids' capacitors at the operating point of the whole circuit, which only
// holds if the nodes behind them carry the same resistors as there (a tail's lower end with a second resistor
// to ground left out sat 2 V off and unbalanced the pair).
template <typename Circuit>
juce::StringArray missingAcResistors (Circuit& circuit, const circuit_definition& d, const juce::StringArray& lines)
{
    const auto nodes = deckNodes (lines);
    juce::StringArray present;
    for (const auto& line : lines)
        present.add (firstTokenOf (line).toLowerCase());
    // The second input rests at ground for the sweep, as the AC analysis has it.
    auto node = [] (const juce::String& n) { return n.equalsIgnoreCase ("InB") ? juce::String ("0") : n; };
    juce::StringArray added;
    for (const auto& r : acElements (circuit, d, "r"))
    {
        const auto a = node (r.a), b = node (r.b);
        if (! present.contains (r.name.toLowerCase()) && ! r.name.equalsIgnoreCase ("rgridshort")
            && nodes.contains (a.toLowerCase()) && nodes.contains (b.toLowerCase()))
            added.add (r.name + " " + a + " " + b + " " + formatDeckNumber (r.farads));
    }
    return added;
}

// A node held at its operating-point voltage through the reactance of its capacitor at cathodeBypassFrequency, in
// Norton form (the resistor in parallel with a current source), which the simulator solves to full precision; a
// voltage source carrying no current at the operating point leaves a millivolt of noise in the solutions around it.
void addHoldThrough (juce::StringArray& holds, const juce::String& name, const juce::String& a, const juce::String& b,
                     double ohms, double volts)
{
    holds.add ("Rhold_" + name + " " + a + " " + b + " " + formatDeckNumber (ohms));
    holds.add ("Ihold_" + name + " " + b + " " + a + " " + formatDeckNumber (volts / ohms));
}

void addHold (juce::StringArray& holds, const juce::String& name, const juce::String& a, const juce::String& b,
              double farads, double volts, double hz = cathodeBypassFrequency)
{
    addHoldThrough (holds, name, a, b, 1.0 / (2.0 * juce::MathConstants<double>::pi * hz * farads), volts);
}

// The screen nodes of the pentodes of a deck: the "S" pin of every instance of a tetrode model.
juce::StringArray screenNodes (const circuit_definition& d)
{
    juce::StringArray screens;
    for (const auto& line : d.dcNetlist.lines)
    {
        if (! line.startsWithIgnoreCase ("x") || removedBySwitch (d, firstTokenOf (line)))
            continue;
        const auto tokens = splitAtBlanks (line);
        const auto* model = tokens.size() > 2 ? findSpiceModelBySubcircuit (tokens[tokens.size() - 1]) : nullptr;
        if (model == nullptr || model->kind != "tetrode")
            continue;
        const int pin = model->pins.indexOf ("S");
        if (pin >= 0 && pin + 1 < tokens.size() - 1)
            screens.addIfNotAlreadyThere (tokens[pin + 1]);
    }
    return screens;
}

// The magnitude of the impedance from `node` to ground through the AC netlist's decoupling at `hz`: capacitors
// to ground, and resistors into a node that capacitors take to ground (a screen's dropper filter); 0 without any.
double decouplingOhms (const juce::String& node, const std::vector<acCapacitor>& capacitors,
                       const std::vector<acCapacitor>& resistors, double hz)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz;
    auto toGround = [&] (const juce::String& n) {
        double farads = 0.0;
        for (const auto& c : capacitors)
            if ((c.a.equalsIgnoreCase (n) && c.b == "0") || (c.b.equalsIgnoreCase (n) && c.a == "0"))
                farads += c.farads;
        return farads;
    };
    std::complex<double> admittance (0.0, w * toGround (node));
    for (const auto& r : resistors)
    {
        const bool atA = r.a.equalsIgnoreCase (node), atB = r.b.equalsIgnoreCase (node);
        const juce::String other = atA ? r.b : r.a;
        if (! (atA || atB) || other == "0")
            continue;
        if (const double farads = toGround (other); farads > 0.0)
            admittance += 1.0 / std::complex<double> (r.farads, -1.0 / (w * farads));
    }
    return std::abs (admittance) > 0.0 ? 1.0 / std::abs (admittance) : 0.0;
}
} // namespace

template <typename T>
void spicecircuit<T>::setupSlewFromParameters()
{
    juce::var all = this->getParameterValue ("SLEW_RATE");
    juce::var a = this->getParameterValue ("SLEW_RATE_A");
    juce::var b = this->getParameterValue ("SLEW_RATE_B");
    if (a.isVoid())
        a = all;
    if (b.isVoid())
        b = all;
    auto rateOf = [] (const juce::var& v) { return v.isDouble() ? static_cast<double> (v) : -1.0; };
    const double fs = this->sampleRate;
    auto setup = [this, fs] (slewlimiter<T>& limiter, double rate) {
        // Only a changed setting is written (under the lock): the kernels run this limiter.
        const double effective = rate > 0.0 ? rate : slewlimiter<T>::disabledRate;
        const double effectiveRate = fs > 0.0 ? fs : 44100.0;
        if (limiter.slewRate == effective && limiter.enabled == (rate > 0.0) && limiter.sampleRate == effectiveRate)
            return;
        optionalScopedLock l (this->circuitLock);
        limiter.setup (fs, rate);
    };
    setup (modelA.slewA, rateOf (a));
    setup (modelA.slewB, rateOf (b));
}

template <typename T>
bool spicecircuit<T>::substituteBraces (juce::String& line, const model_type& model, T supplyScale,
                                        juce::StringArray& unresolved)
{
    // Every brace pair of the line is evaluated.
    int from = 0;
    bool any = false;
    for (;;)
    {
        const int open = line.indexOf (from, "{");
        if (open < 0)
            break;
        const int close = line.indexOf (open, "}");
        if (close < 0)
            break;
        const juce::String expression = line.substring (open + 1, close);
        double value = evaluateExpression (expression, model.definition.components, nullptr, nullptr, &unresolved);
        if (expression.trimStart().startsWithIgnoreCase ("V") && supplyScale < T (0.99))
            value *= static_cast<double> (supplyScale);
        const juce::String text = formatDeckNumber (value);
        line = line.substring (0, open) + text + line.substring (close + 1);
        from = open + text.length();
        any = true;
    }
    return any;
}

namespace
{
// Supplies beyond this many volts (either sign) belong to no amplifier: a damaged or hostile value, which would
// send the simulator searching for minutes, is refused before any deck is built.
constexpr double maximumSupplyVolts = 10000.0;

// The complaint about the first supply parameter that is not a finite voltage within the range, or an empty text.
juce::String supplyProblem (II_circuit& circuit)
{
    for (const char* name : { "VPP", "VHT", "VHT2" })
    {
        const juce::var value = circuit.getParameterValue (name);
        if (value.isVoid())
            continue;
        const double volts = static_cast<double> (value);
        if (! std::isfinite (volts) || std::abs (volts) > maximumSupplyVolts)
            return "the supply voltage " + juce::String (name) + " = " + value.toString()
                 + " V is outside the range a stage can be analysed at (at most "
                 + juce::String (maximumSupplyVolts, 0) + " V); the previous curves and filters stay.";
    }
    return {};
}
} // namespace

namespace
{
// The networks that hang off a swept pair's nodes behind a capacitor (a presence control on the tail): each such node
// held through that network's resistance at sourceImpedanceFrequency, charged to its operating point, so that the
// tail carries the load the signal sees.
template <typename Circuit, typename Model>
juce::StringArray branchHoldLinesOf (Circuit& circuit, const Model& model, const juce::StringArray& deckLines)
{
    const auto& d = model.definition;
    const auto capacitors = acCapacitors (circuit, d);
    const auto resistors = acElements (circuit, d, "r");
    juce::StringArray deck;
    for (const auto& line : deckLines)
    {
        const auto tokens = splitAtBlanks (line);
        if (tokens.size() >= 3 && ! line.startsWithChar ('.') && ! line.startsWithChar ('*'))
            deck.addIfNotAlreadyThere (tokens[1].toLowerCase()), deck.addIfNotAlreadyThere (tokens[2].toLowerCase());
    }
    auto onDeck = [&] (const juce::String& n) {
        return n != "0" && ! n.equalsIgnoreCase ("InA") && ! n.equalsIgnoreCase ("InB") && deck.contains (n.toLowerCase());
    };
    auto offDeck = [&] (const juce::String& n) {
        return n != "0" && ! n.equalsIgnoreCase ("InA") && ! n.equalsIgnoreCase ("InB") && ! deck.contains (n.toLowerCase());
    };
    juce::StringArray held, holds;
    for (const auto& c : capacitors)
        for (const auto& [x, other] : { std::pair (c.a, c.b), std::pair (c.b, c.a) })
        {
            double volts = 0.0;
            if (! onDeck (x) || ! offDeck (other) || x.equalsIgnoreCase ("dcinput") || held.contains (x.toLowerCase())
                || ! operatingVoltage (model.operatingPointResults, x, volts))
                continue;
            held.add (x.toLowerCase());
            const double ohms = std::real (sourceImpedance (capacitors, resistors, deckLines, sourceImpedanceFrequency, x));
            if (ohms > 0.0 && std::isfinite (ohms))
                addHoldThrough (holds, "branch_" + x, x, "0", ohms, volts);
        }
    return holds;
}
} // namespace

template <typename T>
bool spicecircuit<T>::buildDeck (model_type& model, int mode, std::int64_t previousHash, T supplyScale)
{
    auto& d = model.definition;
    if (const auto problem = supplyProblem (*this); problem.isNotEmpty())
    {
        reportOnce ("In circuit " + this->getTypeName() + ", " + problem);
        model.builtDeckComplete = false;
        return false;
    }
    const netlist_text* source = nullptr;
    netlist_deck* deck = nullptr;
    bool slewSetup = false;
    if (mode & deckDcSweep)
        source = &d.dcNetlist, deck = &model.dcSweepDeck;
    else if (mode & deckOutputImpedance)
        source = &d.acNetlist, deck = &model.outputImpedanceDeck;
    else if (mode & deckAc)
    {
        source = &d.acNetlist;
        deck = (mode & deckInputB) ? &model.poleZeroDeckB : &model.poleZeroDeckA;
        slewSetup = (mode & deckPoleZero) != 0;
    }
    else if (mode & deckOperatingPoint)
        source = &d.reducedNetlist, deck = &model.operatingPointDeck;
    else if (mode & deckPoleZero)
        source = &d.acNetlist, deck = &model.poleZeroDeckA;
    if (source == nullptr)
    {
        model.builtDeckComplete = false;
        return false;
    }
    deck->clear();

    if (slewSetup)
        setupSlewFromParameters();

    for (auto& sw : d.switches)
    {
        // A position beyond the switch's four is taken as the nearest one it has, and said once.
        const int wanted = static_cast<int> (this->getParameterValue (sw.name));
        sw.position = juce::jlimit (0, circuit_switch::positions - 1, wanted);
        if (sw.position != wanted)
            reportOnce ("In circuit " + this->getTypeName() + ", the switch " + sw.name + " has no position "
                        + juce::String (wanted) + "; position " + juce::String (sw.position) + " is used.");
    }

    // The AC source: only VA, or the source of the driven input.
    juce::StringArray acSources;
    for (const auto& line : source->lines)
        if (line.startsWithIgnoreCase ("v"))
        {
            const auto tokens = splitAtBlanks (line);
            for (const auto& t : tokens)
                if (t.equalsIgnoreCase ("AC"))
                {
                    acSources.add (tokens[0]);
                    break;
                }
        }
    const bool onlyVA = acSources.size() == 1 && acSources[0].equalsIgnoreCase ("VA");
    const bool useB = ! onlyVA && (mode & deckInputB) != 0;
    const juce::String variant = (mode & (deckDcSweep | deckOutputImpedance | deckOperatingPoint)) ? "dc" : "pz";

    juce::StringArray out;
    juce::StringArray unresolved;
    bool complete = true;
    // The decks the path filters are designed from take each source's impedance over the band, unless the class
    // takes it at 1 kHz only (option "sourceat1khz", README of circuits/models).
    const bool shelfSources = (mode & deckPoleZero) != 0 && (mode & deckAc) != 0 && (mode & deckOutputImpedance) == 0
                           && ! d.analysisOptions.contains ("sourceat1khz", true);
    for (const auto& line : source->lines)
    {
        if (line.isEmpty() || line.startsWith (";"))
            continue;
        const juce::String first = firstTokenOf (line);
        if (removedBySwitch (d, first))
            continue;
        if (line.startsWithIgnoreCase ("x"))
        {
            // A triode or a tetrode measured at the operating point enters the small-signal decks as its tangent
            // there.
            auto tangent = variant == "pz" ? linearisedTriodeLines (model, line) : juce::StringArray();
            if (tangent.isEmpty() && variant == "pz")
                tangent = linearisedTetrodeLines (model, line);
            if (tangent.isEmpty())
                expandSubcircuit (out, line, variant, (mode & deckAc) != 0, complete);
            else
                out.addArray (tangent);
            continue;
        }
        juce::String l = line;
        if (l.startsWithIgnoreCase ("d"))
        {
            const auto tokens = splitAtBlanks (l);
            const juce::String modelText = this->getParameterVar (tokens[0]).toString();
            juce::StringArray kept;
            for (int i = 0; i < 3 && i < tokens.size(); ++i)
                kept.add (tokens[i]);
            l = kept.joinIntoString (" ") + " " + modelText;
            if (const diode_model* row = findDiodeModel (modelText))
                out.add (row->modelLine);
        }
        if (shelfSources && expandSourceShelf (out, l, *this, d))
            continue;
        if (! l.startsWithIgnoreCase ("e") && ! l.startsWithIgnoreCase (".func") && l.containsChar ('{')
            && l.containsChar ('}'))
        {
            substituteBraces (l, model, supplyScale, unresolved);
            out.add (l);
            continue;
        }
        if (l.startsWithIgnoreCase ("v"))
        {
            auto tokens = splitAtBlanks (l);
            int acAt = -1;
            for (int i = 0; i < tokens.size() && acAt < 0; ++i)
                if (tokens[i].equalsIgnoreCase ("AC"))
                    acAt = i;
            if (acAt >= 0)
            {
                const bool both = (mode & deckBothInputs) != 0 && (tokens[0].equalsIgnoreCase ("VA") || tokens[0].equalsIgnoreCase ("VB"));
                const bool keep = both || (tokens[0].equalsIgnoreCase ("VA") && ! useB) || (tokens[0].equalsIgnoreCase ("VB") && useB);
                if (! keep)
                    continue;
                if (acAt + 1 < tokens.size())
                    tokens.set (acAt + 1, "1");
                else
                    tokens.add ("1");
                l = tokens.joinIntoString (" ");
            }
        }
        if (l.isNotEmpty())
            out.add (l);
    }

    // The undriven input is tied to ground. An output-impedance deck of a second output asks with deckInputB too (it
    // picks the pin below): there the undriven input is the one whose source was dropped, so a stage with one input
    // keeps its source VA and its InA.
    const bool inputBDriven = (mode & deckOutputImpedance) ? useB : (mode & deckInputB) != 0;
    const juce::String undriven = inputBDriven ? " InA " : " InB ";
    if ((mode & deckBothInputs) == 0)
        for (int i = 0; i < out.size(); ++i)
            out.set (i, replaceIgnoringCase (out[i], undriven, " 0 ", true));

    if ((mode & deckAc) && variant == "pz")
    {
        applyTriodeSlopes (out, model.triodeSlopes);
        shortFloatingSources (out, d);
    }
    if (mode & deckAc)
    {
        for (const auto& mv : d.metaValues)
        {
            const int dot = mv.name.indexOfChar ('.');
            const juce::String key = dot < 0 ? mv.name : mv.name.substring (0, dot);
            const juce::String scope = dot < 0 ? juce::String() : mv.name.substring (dot) + " ";
            const juce::String value = formatDeckNumber (mv.value);
            for (int i = 0; i < out.size(); ++i)
                if (scope.isEmpty() || containsIgnoringCase (out[i], scope))
                    out.set (i, replaceIgnoringCase (out[i], "{" + key + "}", value, false));
        }
        out.add (".ac lin 3 250 750");
    }
    if (mode & deckPoleZero)
        out.add (".pz 0 0 0 0 vol pz");
    if (mode & deckOperatingPoint)
        out.add (".op");
    if (mode & deckOutputImpedance)
    {
        juce::String pin;
        if (mode & deckInputB)
            pin = d.hasOutE ? "OutE" : (d.hasOutD ? "OutD" : "OutB");
        else
            pin = d.hasOutE ? "OutE" : (d.hasOutC ? "OutC" : "OutA");
        if (mode & deckOutputPair)
            out.add ("Rout_OUTZ " + findPairedNode (d.outputNodePairs, "OutB") + " " + findPairedNode (d.outputNodePairs, "OutA")
                     + " 100meg");
        else
            out.add ("Rout_OUTZ 0 " + findPairedNode (d.outputNodePairs, pin) + " 100meg");
    }

    if (isKind (d, circuitKind::powerStage) && isPairOnOneInput (d))
    {
        if (mode & deckDcSweep)
        {
            const double centre = operatingPointBias (model);
            loadPairOnItsPrimary (out, &centre, evaluateExpression ("META_OUTZ_RInA", d.components, nullptr, nullptr));
        }
        else if ((mode & deckAc) || (mode & deckOutputImpedance) || (mode & deckPoleZero))
        {
            const auto* idle = findNamedValue (&model.operatingPointResults, "IRTRANNYHALF");
            loadPairInClassA (out, idle != nullptr ? idle->value : 0.0);
        }
        else if (mode & deckOperatingPoint)
            loadPairOnItsPrimary (out, nullptr);
    }

    // Power stages too: a bypassed common cathode carries no signal, so the transconductance measures and the curve
    // are taken with it held, not degenerated by the bare resistor.
    if ((mode & deckDcSweep) && (isKind (d, circuitKind::tubeStage) || isKind (d, circuitKind::powerStage)))
    {
        out.addArray (cathodeHoldLines (model, out));
        const auto grids = gridHoldLines (model);
        const bool untied = hasGridShort (d) && ! grids.isEmpty();
        if (untied)
            untieGrids (out);
        out.addArray (untied ? holdsOnDeckNodes (grids, out) : grids);
        if (untied)
            out.addArray (missingAcResistors (*this, d, out));
        if (untied)
            out.addArray (branchHoldLinesOf (*this, model, out));
        const auto leak = leakToTail (out);
        double tailVolts = 0.0;
        if (isKind (d, circuitKind::tubeStage) && ! (hasGridShort (d) && grids.isEmpty()) && leak.node.isNotEmpty()
            && operatingVoltage (model.operatingPointResults, leak.node, tailVolts))
            feedTailToGrid (out, sourceImpedance (acCapacitors (*this, d), acElements (*this, d, "r"), out, sourceImpedanceFrequency),
                            leak, tailVolts);
    }
    if ((mode & deckDcSweep) && isKind (d, circuitKind::transistorStage) && d.hasOutC)
        out.addArray (outputCouplingHoldLines (model));
    if ((mode & deckDcSweep) && isKind (d, circuitKind::transistorStage))
        out.addArray (bypassHoldLines (model, out));

    // A brace left outside the lines the simulator evaluates itself means a name nobody filled in. Behavioural
    // current sources ("G... VALUE={...}", as in the pentode models) are such lines too.
    for (const auto& l : out)
        if (l.containsChar ('{') && ! l.startsWithIgnoreCase ("e") && ! l.startsWithIgnoreCase (".func")
            && ! (l.startsWithIgnoreCase ("g") && l.containsIgnoreCase ("value={")))
            complete = false;

    deck->lines = out;
    deck->text = out.joinIntoString ("\n");
    model.builtDeckHash = deckHash (deck->text);
    model.builtDeckComplete = complete && unresolved.isEmpty();
    return model.builtDeckHash != previousHash;
}

template <typename T>
juce::StringArray spicecircuit<T>::cathodeHoldLines (const model_type& model, const juce::StringArray& dcLines)
{
    const auto capacitors = acCapacitors (*this, model.definition);
    auto voltage = [&model] (const juce::String& node, double& v) {
        return operatingVoltage (model.operatingPointResults, node, v);
    };

    // A cathode resistor of the sweep deck that the AC netlist bypasses: the sweep sees the capacitor as its
    // reactance at cathodeBypassFrequency, charged to the operating point (a resistor in series with a source
    // of the resistor's operating voltage), so that the curve carries as much cathode feedback as the stage
    // has for the signal. A large capacitor so holds the cathode at its operating point; without one the curve
    // keeps the resistor's whole feedback.
    juce::StringArray holds;
    for (const auto& line : dcLines)
    {
        if (! line.startsWithIgnoreCase ("r"))
            continue;
        const auto tokens = splitAtBlanks (line);
        if (tokens.size() < 4)
            continue;
        const juce::String& a = tokens[1];
        const juce::String& b = tokens[2];
        const bool atCathode = a.startsWithIgnoreCase ("cathode") || b.startsWithIgnoreCase ("cathode");
        if (! atCathode)
            continue;
        double farads = 0.0;
        for (const auto& c : capacitors)
            if ((c.a.equalsIgnoreCase (a) && c.b.equalsIgnoreCase (b)) || (c.a.equalsIgnoreCase (b) && c.b.equalsIgnoreCase (a)))
                farads += c.farads;
        double va = 0.0, vb = 0.0;
        if (farads <= 0.0 || ! voltage (a, va) || ! voltage (b, vb))
            continue;
        addHold (holds, tokens[0], a, b, farads, va - vb);
    }

    // A pentode's screen that the AC netlist decouples to ground (a capacitor, or a dropper resistor into one)
    // carries no signal either: the sweep holds it at its operating point through the decoupling's impedance, so
    // that the screen current on its feed resistor does not take the stage's gain away.
    if (isKind (model.definition, circuitKind::tubeStage))
    {
        const auto resistors = acElements (*this, model.definition, "r");
        for (const auto& screen : screenNodes (model.definition))
        {
            double v = 0.0;
            const double ohms = decouplingOhms (screen, capacitors, resistors, cathodeBypassFrequency);
            if (ohms > 0.0 && voltage (screen, v))
                addHoldThrough (holds, "screen_" + screen, screen, "0", ohms, v);
        }
    }
    return holds;
}

template <typename T>
juce::StringArray spicecircuit<T>::gridHoldLines (const model_type& model)
{
    juce::StringArray holds;
    if (model.triodeSlopes.empty())
        return holds;
    const auto capacitors = acCapacitors (*this, model.definition);
    auto voltage = [&model] (const juce::String& node, double& v) {
        return operatingVoltage (model.operatingPointResults, node, v);
    };
    // A deck with a grid-short resistor ties its grids for the sweep (the analysis sets it to 0.1 ohm) and is swept
    // as it asks, unless a plate drives a capacitor: then a grid may hang on the plate's signal behind it (the M36
    // splitter's second grid on a divider from OutC), which the tied sweep turns into a common-mode one that
    // clips far from where the stage does. There every capacitor but the cathode's (held on its own) and the
    // swept input's is held at its operating point through its reactance at the top of the band, and the grids
    // are left apart: the sweep follows the stage as the signal sees it.
    if (hasGridShort (model.definition))
    {
        const bool plateDrivesCapacitor = std::any_of (capacitors.begin(), capacitors.end(), [&] (const acCapacitor& c) {
            return std::any_of (model.triodeSlopes.begin(), model.triodeSlopes.end(), [&] (const triode_slope& t) {
                return c.a.equalsIgnoreCase (t.plate) || c.b.equalsIgnoreCase (t.plate);
            });
        });
        const bool gridBehindCapacitor = std::any_of (capacitors.begin(), capacitors.end(), [&] (const acCapacitor& c) {
            return std::any_of (model.triodeSlopes.begin(), model.triodeSlopes.end(), [&] (const triode_slope& t) {
                return ! t.grid.equalsIgnoreCase ("dcinput") && (c.a.equalsIgnoreCase (t.grid) || c.b.equalsIgnoreCase (t.grid));
            });
        });
        if (! plateDrivesCapacitor && ! (gridBehindCapacitor && gridShortTiesTwoGrids (model.definition)))
            return holds;
        int k = 0;
        for (const auto& c : capacitors)
        {
            double va = 0.0, vb = 0.0;
            const bool skipped = c.a.startsWithIgnoreCase ("cathode") || c.b.startsWithIgnoreCase ("cathode")
                                 || c.a.equalsIgnoreCase ("dcinput") || c.b.equalsIgnoreCase ("dcinput");
            if (! skipped && voltage (c.a, va) && voltage (c.b, vb))
                addHold (holds, "coupling_" + juce::String (k++), c.a, c.b, c.farads, va - vb, bandTopFrequency);
        }
        return holds;
    }
    for (const auto& t : model.triodeSlopes)
    {
        if (t.grid.equalsIgnoreCase ("dcinput") || t.grid == "0")
            continue;
        int k = 0;
        for (const auto& c : capacitors)
        {
            const bool atA = c.a.equalsIgnoreCase (t.grid), atB = c.b.equalsIgnoreCase (t.grid);
            const juce::String other = atA ? c.b : c.a;
            double vg = 0.0, vo = 0.0;
            if ((atA || atB) && ! other.equalsIgnoreCase ("dcinput") && voltage (t.grid, vg) && voltage (other, vo))
                addHold (holds, "grid_" + t.instance + "_" + juce::String (k++), t.grid, other, c.farads, vg - vo);
        }
    }
    return holds;
}

template <typename T>
juce::StringArray spicecircuit<T>::outputCouplingHoldLines (const model_type& model)
{
    // The output's coupling capacitor into its load resistor is a short for the signal: held through its reactance
    // at the top of the band, the sweep loads OutA with OutC's resistors as the signal does (without it the curve
    // is that of the unloaded collector, and its curvature too small by the loop gain it loses under the load).
    juce::StringArray holds;
    const auto& d = model.definition;
    const auto outA = findPairedNode (d.outputNodePairs, "OutA"), outC = findPairedNode (d.outputNodePairs, "OutC");
    int k = 0;
    for (const auto& c : acCapacitors (*this, d))
    {
        double va = 0.0, vb = 0.0;
        const bool coupling = (c.a.equalsIgnoreCase (outA) && c.b.equalsIgnoreCase (outC))
                              || (c.a.equalsIgnoreCase (outC) && c.b.equalsIgnoreCase (outA));
        if (coupling && operatingVoltage (model.operatingPointResults, c.a, va)
            && operatingVoltage (model.operatingPointResults, c.b, vb))
            addHold (holds, "output_" + juce::String (k++), c.a, c.b, c.farads, va - vb, bandTopFrequency);
    }
    return holds;
}

template <typename T>
juce::StringArray spicecircuit<T>::bypassHoldLines (const model_type& model, const juce::StringArray& dcLines)
{
    // A bypassed source resistor carries no signal: without its capacitor the sweep degenerates the transistor by
    // the whole resistor, and the curve clips at other levels (and more softly) than the stage does. Held through
    // the capacitor's reactance at the top of the band, the node stays at its operating point as the signal sees it.
    juce::StringArray holds;
    const auto capacitors = acCapacitors (*this, model.definition);
    for (const auto& line : dcLines)
    {
        if (! line.startsWithIgnoreCase ("r") || line.startsWithIgnoreCase ("rhold_"))
            continue;
        const auto tokens = splitAtBlanks (line);
        if (tokens.size() < 4)
            continue;
        const juce::String& a = tokens[1];
        const juce::String& b = tokens[2];
        // To ground only: a capacitor across a resistor between two signal nodes (a feedback resistor from
        // collector to base) shapes the feedback, and the node on either side carries the signal.
        if (a != "0" && b != "0")
            continue;
        double farads = 0.0;
        for (const auto& c : capacitors)
            if ((c.a.equalsIgnoreCase (a) && c.b.equalsIgnoreCase (b)) || (c.a.equalsIgnoreCase (b) && c.b.equalsIgnoreCase (a)))
                farads += c.farads;
        double va = 0.0, vb = 0.0;
        if (farads > 0.0 && operatingVoltage (model.operatingPointResults, a, va)
            && operatingVoltage (model.operatingPointResults, b, vb))
            addHold (holds, "bypass_" + tokens[0], a, b, farads, va - vb, bandTopFrequency);
    }
    return holds;
}

template <typename T>
void spicecircuit<T>::expandProbeCopy (juce::StringArray& deckLines, const juce::String& instance,
                                       const juce::StringArray& nodes, const juce::String& modelName, int device,
                                       int probe, bool& complete)
{
    juce::StringArray expanded;
    expandSubcircuit (expanded, "X" + instance + " " + nodes.joinIntoString (" ") + " " + modelName, "dc", false, complete);
    const juce::String suffix = "." + instance;
    for (auto& l : expanded)
        l = l.replace (suffix, suffix + "_" + juce::String (device) + "_" + juce::String (probe), true);
    deckLines.addArray (expanded);
}

template <typename T>
juce::StringArray spicecircuit<T>::electrodeCapacitanceLines (const juce::String& instanceLine)
{
    juce::StringArray expanded, lines;
    bool complete = true;
    expandSubcircuit (expanded, instanceLine, "dc", false, complete);
    for (const auto& l : expanded)
        if (l.startsWithIgnoreCase ("c"))
            lines.add (l);
    return lines;
}

template <typename T>
void spicecircuit<T>::expandSubcircuit (juce::StringArray& deckLines, const juce::String& instanceLine,
                                        const juce::String& variant, bool withSlew, bool& complete)
{
    const auto tokens = splitAtWhiteSpace (instanceLine);
    if (tokens.size() < 2)
        return;
    const juce::String instance = tokens[0].substring (1);
    juce::StringArray nodes;
    for (int i = 1; i < tokens.size() - 1; ++i)
        nodes.add (tokens[i]);
    const juce::String last = tokens[tokens.size() - 1];

    if (last.equalsIgnoreCase ("relay2"))
    {
        const int position = static_cast<int> (this->getParameterValue (instance + "_SWITCH"));
        if (nodes.size() >= 3 && (position == 0 || position == 1))
            deckLines.add ("R." + instance + " " + nodes[position] + " " + nodes[2] + " 0.001");
        return;
    }

    const juce::String modelName = getParameter (instance).toString();
    if (modelName.isEmpty())
        return;
    const spice_model* entry = nullptr;
    for (int i = 0; entry == nullptr; ++i)
    {
        const spice_model* m = getSpiceModel (i);
        if (m == nullptr)
            break;
        if (m->modelName.equalsIgnoreCase (modelName) && m->variant.equalsIgnoreCase (variant))
            entry = m;
    }
    if (entry == nullptr)
    {
        reportOnce ("Could not find Spice source code for subcircuit: " + modelName
                    + ". The preset will be in an undetermined state.");
        complete = false;
        return;
    }

    if (withSlew)
    {
        const double fs = this->sampleRate;
        auto setSlew = [&] (slewlimiter<T>& limiter, const char* out, const char* marker) {
            if (! nodes.contains (out) && ! nodes.contains (marker))
                return;
            const double rate = spiceModelParameter (modelName, "slewrate", -1.0);
            if (rate > 0.0 && ! (limiter.enabled && limiter.slewRate == rate))
            {
                optionalScopedLock l (this->circuitLock);
                limiter.setup (fs, rate);
            }
        };
        setSlew (modelA.slewA, "OutA", "SlewRateOutA");
        setSlew (modelA.slewB, "OutB", "SlewRateOutB");
    }

    const spice_model* byName = findSpiceModelBySubcircuit (modelName);
    const bool opamp = byName != nullptr && byName->kind.equalsIgnoreCase ("opamp");
    for (const auto& libraryLine : entry->lines)
    {
        auto t = splitAtWhiteSpace (libraryLine);
        if (t.isEmpty())
            continue;
        if (! t[0].startsWith ("."))
            t.set (0, t[0] + "." + instance);
        const juce::juce_wchar c = juce::CharacterFunctions::toLowerCase (t[0][0]);
        auto mapAt = [&] (int i) {
            if (i < t.size())
                t.set (i, mapSubcircuitNode (t[i], instance, *entry, nodes));
        };
        if (c == 'r' || c == 'c' || c == 'l' || c == 'd' || c == 'b')
            mapAt (1), mapAt (2);
        else if (c == 'g' || c == 'e')
        {
            mapAt (1), mapAt (2);
            if (t.size() > 3 && ! t[3].startsWithIgnoreCase ("value"))
                mapAt (3), mapAt (4);
        }
        juce::String l = t.joinIntoString (" ");
        if (c == 'b' || c == 'e' || c == 'g')
            l = mapNodeReferences (l, instance, *entry, nodes);
        if (opamp && l.containsChar ('{') && l.containsChar ('}'))
        {
            const int open = l.indexOfChar ('{');
            const int close = l.indexOfChar (open, '}');
            if (close > open)
            {
                juce::String expression = l.substring (open + 1, close);
                juce::StringArray keys, values;
                for (int i = 0;; ++i)
                {
                    const spice_model* m = getSpiceModel (i);
                    if (m == nullptr)
                        break;
                    if (! m->subcircuitName.equalsIgnoreCase (modelName))
                        continue;
                    for (const auto& k : m->parameters.getAllKeys())
                    {
                        const int at = keys.indexOf (k, true);
                        if (at >= 0)
                            values.set (at, m->parameters[k]);
                        else
                            keys.add (k), values.add (m->parameters[k]);
                    }
                }
                for (int k = 0; k < keys.size(); ++k)
                    expression = expression.replace (keys[k], values[k]);
                juce::StringArray unresolved;
                const double value = evaluateExpression (expression, modelA.definition.components, nullptr, nullptr,
                                                         &unresolved);
                if (! unresolved.isEmpty())
                    complete = false;
                l = l.substring (0, open) + formatDeckNumber (value) + l.substring (close + 1);
            }
        }
        deckLines.add (l);
    }
}

template <typename T>
bool spicecircuit<T>::changesNetlist (const juce::String& name)
{
    const auto& d = modelA.definition;
    juce::StringArray candidates;
    if (name.startsWithIgnoreCase ("RPOT_"))
    {
        for (const auto& line : d.acNetlist.lines)
            if (line.containsIgnoreCase ("POSITION_" + name))
            {
                const int dot = line.indexOfChar ('.');
                if (dot < 0)
                    continue;
                const juce::String group = line.substring (dot + 1).upToFirstOccurrenceOf (" ", false, false);
                candidates.addIfNotAlreadyThere (group, false);
            }
    }
    else
        candidates.add (name);
    for (const auto* deck : { &modelA.poleZeroDeckA, &modelA.poleZeroDeckB })
        for (const auto& line : deck->lines)
        {
            const juce::String first = firstTokenOf (line);
            for (const auto& c : candidates)
                if (first.equalsIgnoreCase (c) || (c.startsWithIgnoreCase ("U") && first.endsWithIgnoreCase (".X" + c))
                    || (c.startsWithIgnoreCase ("X") && first.endsWithIgnoreCase ("." + c)))
                    return true;
        }
    return false;
}

template juce::StringArray spicecircuit<float>::cathodeHoldLines (const spicemodel<float>&, const juce::StringArray&);
template juce::StringArray spicecircuit<float>::gridHoldLines (const spicemodel<float>&);
template juce::StringArray spicecircuit<float>::outputCouplingHoldLines (const spicemodel<float>&);
template juce::StringArray spicecircuit<float>::bypassHoldLines (const spicemodel<float>&, const juce::StringArray&);
template void spicecircuit<float>::setupSlewFromParameters();
template bool spicecircuit<float>::substituteBraces (juce::String&, const spicemodel<float>&, float, juce::StringArray&);
template bool spicecircuit<float>::buildDeck (spicemodel<float>&, int, std::int64_t, float);
template void spicecircuit<float>::expandSubcircuit (juce::StringArray&, const juce::String&, const juce::String&, bool, bool&);
template juce::StringArray spicecircuit<float>::electrodeCapacitanceLines (const juce::String&);
template void spicecircuit<float>::expandProbeCopy (juce::StringArray&, const juce::String&, const juce::StringArray&,
                                                    const juce::String&, int, int, bool&);
template bool spicecircuit<float>::changesNetlist (const juce::String&);
template juce::StringArray spicecircuit<double>::cathodeHoldLines (const spicemodel<double>&, const juce::StringArray&);
template juce::StringArray spicecircuit<double>::gridHoldLines (const spicemodel<double>&);
template juce::StringArray spicecircuit<double>::outputCouplingHoldLines (const spicemodel<double>&);
template juce::StringArray spicecircuit<double>::bypassHoldLines (const spicemodel<double>&, const juce::StringArray&);
template void spicecircuit<double>::setupSlewFromParameters();
template bool spicecircuit<double>::substituteBraces (juce::String&, const spicemodel<double>&, double, juce::StringArray&);
template bool spicecircuit<double>::buildDeck (spicemodel<double>&, int, std::int64_t, double);
template void spicecircuit<double>::expandSubcircuit (juce::StringArray&, const juce::String&, const juce::String&, bool, bool&);
template juce::StringArray spicecircuit<double>::electrodeCapacitanceLines (const juce::String&);
template void spicecircuit<double>::expandProbeCopy (juce::StringArray&, const juce::String&, const juce::StringArray&,
                                                    const juce::String&, int, int, bool&);
template bool spicecircuit<double>::changesNetlist (const juce::String&);
} // namespace tubeforge
