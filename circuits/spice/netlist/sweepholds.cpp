// spicecircuit<T>: the holds a DC sweep deck gets, so that a swept curve carries the loads the signal sees: the
// capacitors the AC netlist bypasses or couples with, as resistors charged to the operating point.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/switchremoval.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"

#include <Eigen/Dense>

#include <cmath>
#include <complex>
#include <vector>

namespace tubeforge
{
namespace
{

// The frequency at which a capacitor across a cathode resistor counts with its reactance when a gain stage's
// transfer curve is swept (see cathodeHoldLines): a guitar signal's fundamentals lie on both sides of it.
constexpr double cathodeBypassFrequency = 500.0;
// Where a sweep holds a coupling capacitor, its reactance here: small against the resistors it couples.
constexpr double bandTopFrequency = 20000.0;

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
        // A splitter's copy of the grid networks it drives, where the instance leaves it out of its decks.
        if (d.hasAnalysisOption ("outputload") && tokens[0].length() >= 7 && tokens[0].substring (1).startsWithIgnoreCase ("SHARED")
            && ! circuit.carriesOutputLoad())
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

// A plate (or a collector) that drives the next stage's network through a coupling capacitor swings on that network
// as well as on its own resistor, for the signal but not at DC. A class names that load as a component
// "META_SWEEPLOAD_<node>" (ohms: what the node drives in the amplifier through the middle of the band): the sweep
// holds it at the node's operating voltage, so the curve bends and its two sides reach where the amplifier's do (a
// plate's cut-off side the less far, the heavier the load), while the operating point stays where it was.
template <typename Circuit>
juce::StringArray outputLoadHoldLines (Circuit& circuit, const circuit_definition& d, const named_value_list& operatingPoint)
{
    juce::StringArray holds;
    const juce::String prefix = "META_SWEEPLOAD_";
    for (const auto& c : d.components)
    {
        if (! c.name.startsWithIgnoreCase (prefix))
            continue;
        const auto node = c.name.substring (prefix.length());
        const double ohms = circuit.evaluateExpression (c.name, d.components, nullptr, nullptr);
        double volts = 0.0;
        if (node.isNotEmpty() && ohms > 0.0 && std::isfinite (ohms) && operatingVoltage (operatingPoint, node, volts))
            addHoldThrough (holds, "SWEEPLOAD_" + node, node, "0", ohms, volts);
    }
    return holds;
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
void spicecircuit<T>::addSweepHoldLines (const model_type& model, juce::StringArray& out)
{
    const auto& d = model.definition;
    out.addArray (cathodeHoldLines (model, out));
    out.addArray (outputLoadHoldLines (*this, d, model.operatingPointResults));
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
    if (d.isKind (circuitKind::tubeStage) && ! (hasGridShort (d) && grids.isEmpty()) && leak.node.isNotEmpty()
        && operatingVoltage (model.operatingPointResults, leak.node, tailVolts))
        feedTailToGrid (out, sourceImpedance (acCapacitors (*this, d), acElements (*this, d, "r"), out, sourceImpedanceFrequency),
                        leak, tailVolts);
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
    if (model.definition.isKind (circuitKind::tubeStage))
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

template juce::StringArray spicecircuit<float>::cathodeHoldLines (const spicemodel<float>&, const juce::StringArray&);
template juce::StringArray spicecircuit<float>::gridHoldLines (const spicemodel<float>&);
template juce::StringArray spicecircuit<float>::outputCouplingHoldLines (const spicemodel<float>&);
template juce::StringArray spicecircuit<float>::bypassHoldLines (const spicemodel<float>&, const juce::StringArray&);
template void spicecircuit<float>::addSweepHoldLines (const spicemodel<float>&, juce::StringArray&);
template juce::StringArray spicecircuit<double>::cathodeHoldLines (const spicemodel<double>&, const juce::StringArray&);
template juce::StringArray spicecircuit<double>::gridHoldLines (const spicemodel<double>&);
template juce::StringArray spicecircuit<double>::outputCouplingHoldLines (const spicemodel<double>&);
template juce::StringArray spicecircuit<double>::bypassHoldLines (const spicemodel<double>&, const juce::StringArray&);
template void spicecircuit<double>::addSweepHoldLines (const spicemodel<double>&, juce::StringArray&);
} // namespace tubeforge
