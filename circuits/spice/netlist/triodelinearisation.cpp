// spicecircuit<T>: the triodes of a stage linearised at its operating point, for the small-signal decks.
//
// The small-signal triode of the model library is a transconductance from grid to plate. Alone it is a current
// source of infinite impedance and carries no bias current: the network behind the plate sees the plate resistor
// as its source instead of the plate resistor in parallel with the tube's plate resistance, and anything in the
// cathode or plate circuit whose small-signal value depends on the current (a diode) is analysed at 0 A. Here each
// triode's plate current is measured around the stage's operating point on its large-signal model, and the
// small-signal deck gets the tangent of that current: its transconductance, its plate resistance and the current
// that makes the deck's own operating point the stage's.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// The steps around the operating point: the grid by a millivolt, the plate by a tenth of a volt (about the same
// change of current for a 12AX7), central differences on both.
constexpr double gridStep = 1e-3;
constexpr double plateStep = 0.1;
// The sense resistor of each probe's plate: a millivolt at a milliampere, read from its two node voltages.
constexpr double senseOhms = 1.0;
// A plate resistance beyond this (a tube cut off) is left open.
constexpr double openPlateOhms = 1e12;

// The large-signal entry of a triode model.
const spice_model* findTriodeModel (const juce::String& modelName) { return findSpiceModel ("triode", modelName, "dc"); }

// The position of the plate, grid and cathode among a model's pins ("P" or "A" for the plate).
bool triodePins (const spice_model& m, int& plate, int& grid, int& cathode)
{
    plate = m.pins.indexOf ("P", true);
    if (plate < 0)
        plate = m.pins.indexOf ("A", true);
    grid = m.pins.indexOf ("G", true);
    cathode = m.pins.indexOf ("K", true);
    return plate >= 0 && grid >= 0 && cathode >= 0;
}

// The probes of one triode: the operating point and one step either way on the grid and on the plate.
struct probe
{
    double gridVolts, plateVolts;
};
constexpr int probeCount = 5;

juce::String probeNode (const char* what, int device, int k)
{
    return juce::String ("lin") + what + juce::String (device) + "_" + juce::String (k);
}
} // namespace

template <typename T>
void spicecircuit<T>::lineariseTriodes (model_type& model)
{
    const auto& d = model.definition;
    struct device
    {
        juce::String instance, modelName;
        double gridVolts = 0.0, plateVolts = 0.0;
    };
    std::vector<device> devices;
    std::vector<juce::String> instanceLines;
    for (const auto& line : d.acNetlist.lines)
        if (line.startsWithIgnoreCase ("x"))
            instanceLines.push_back (line);
    // Stages of one triode. A stage of several (pairs, plates summed into one output) has each triode's slopes at
    // its own operating point from the pass for several triodes (triodeslopes.cpp); its OutE branches are designed
    // with the other plate held, so the plates' coupling counts once. The tangent here on every triode of such a
    // stage adds only the electrode capacitances: measured, its gains moved by 0.04 dB at most either way and its
    // pairs' errors against a transient at -20 dBFS grew, for one more operating-point run per change.
    int triodes = 0;
    for (const auto& line : instanceLines)
    {
        const auto tokens = splitAtWhiteSpace (line);
        const juce::String modelName = getParameter (tokens[0].substring (1)).toString();
        if (findTriodeModel (modelName) != nullptr)
            ++triodes;
    }
    if (triodes != 1)
    {
        model.linearisedTriodes.clear();
        return;
    }

    // The operating point as the stage's components stand now (a pot may have moved it since the last pass).
    runOperatingPoint (model, T (1));
    auto voltage = [&model] (const juce::String& node, double& v) {
        if (node == "0")
            return (v = 0.0), true;
        const auto* entry = findNamedValue (&model.operatingPointResults, "V" + node);
        return entry != nullptr && std::isfinite (v = entry->value);
    };
    for (const auto& line : instanceLines)
    {
        const auto tokens = splitAtWhiteSpace (line);
        device t;
        t.instance = tokens[0].substring (1);
        t.modelName = getParameter (t.instance).toString();
        const spice_model* large = findTriodeModel (t.modelName);
        int plate = 0, grid = 0, cathode = 0;
        if (large == nullptr || ! triodePins (*large, plate, grid, cathode))
            continue;
        double vp = 0.0, vg = 0.0, vk = 0.0;
        const int nodeCount = tokens.size() - 2;
        if (std::max ({ plate, grid, cathode }) >= nodeCount || ! voltage (tokens[1 + plate], vp)
            || ! voltage (tokens[1 + grid], vg) || ! voltage (tokens[1 + cathode], vk))
            continue;
        t.gridVolts = vg - vk;
        t.plateVolts = vp - vk;
        devices.push_back (t);
    }

    // The same devices at the same voltages need no new measurement.
    juce::String key;
    for (const auto& t : devices)
        key << t.instance << " " << t.modelName << " " << formatDeckNumber (t.gridVolts) << " "
            << formatDeckNumber (t.plateVolts) << "\n";
    const std::int64_t keyHash = deckHash (key);
    if (keyHash == model.linearisedTriodesHash && ! devices.empty())
        return;
    model.linearisedTriodes.clear();
    model.linearisedTriodesHash = 0;
    if (devices.empty())
        return;

    // One deck holds every probe of every triode, each an instance of its large-signal model with its cathode on
    // ground, its grid on a source and its plate behind a sense resistor.
    const probe probes[probeCount] = { { 0.0, 0.0 }, { gridStep, 0.0 }, { -gridStep, 0.0 }, { 0.0, plateStep },
                                       { 0.0, -plateStep } };
    juce::StringArray deck;
    deck.add ("* triode probes at the operating point of " + this->getTypeName());
    bool complete = true;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const auto& t = devices[i];
        const spice_model* large = findTriodeModel (t.modelName);
        int plate = 0, grid = 0, cathode = 0;
        if (! triodePins (*large, plate, grid, cathode))
            return;
        for (int k = 0; k < probeCount; ++k)
        {
            const juce::String g = probeNode ("g", (int) i, k), p = probeNode ("p", (int) i, k),
                               s = probeNode ("s", (int) i, k);
            deck.add ("VG" + g + " " + g + " 0 " + juce::String (t.gridVolts + probes[k].gridVolts, 12));
            deck.add ("VP" + s + " " + s + " 0 " + juce::String (t.plateVolts + probes[k].plateVolts, 12));
            deck.add ("RS" + s + " " + s + " " + p + " " + formatDeckNumber (senseOhms));
            juce::StringArray nodes;
            for (int n = 0; n < large->pins.size(); ++n)
                nodes.add (n == plate ? p : (n == grid ? g : "0"));
            expandProbeCopy (deck, t.instance, nodes, t.modelName, (int) i, k, complete);
        }
    }
    deck.add (".op");
    deck.add (".end");
    named_value_list results;
    if (! complete || spiceRunner->operatingPoint (deck, results, d.outputNodePairs) != 0)
        return;

    for (size_t i = 0; i < devices.size(); ++i)
    {
        double plateVolts[probeCount], current[probeCount];
        bool read = true;
        for (int k = 0; k < probeCount && read; ++k)
        {
            const auto* s = findNamedValue (&results, "V" + probeNode ("s", (int) i, k));
            const auto* p = findNamedValue (&results, "V" + probeNode ("p", (int) i, k));
            read = s != nullptr && p != nullptr;
            if (read)
            {
                plateVolts[k] = p->value;
                current[k] = (s->value - p->value) / senseOhms;
            }
        }
        if (! read)
            continue;
        const auto& t = devices[i];
        const double gm = (current[1] - current[2]) / (2.0 * gridStep);
        const double conductance = (current[3] - current[4]) / (plateVolts[3] - plateVolts[4]);
        const double rp = conductance > 1.0 / openPlateOhms ? 1.0 / conductance : openPlateOhms;
        // The tangent's current at zero volts: the deck's own operating point then lands on the stage's.
        const double offset = current[0] - gm * t.gridVolts - plateVolts[0] / rp;
        if (! (std::isfinite (gm) && std::isfinite (rp) && std::isfinite (offset)))
            continue;
        model.linearisedTriodes.push_back ({ t.instance, gm, rp, offset });
    }
    model.linearisedTriodesHash = keyHash;
}

template <typename T>
juce::StringArray spicecircuit<T>::linearisedTriodeLines (const model_type& model, const juce::String& instanceLine)
{
    const auto tokens = splitAtWhiteSpace (instanceLine);
    if (tokens.size() < 2)
        return {};
    const juce::String instance = tokens[0].substring (1);
    for (const auto& t : model.linearisedTriodes)
    {
        if (! t.instance.equalsIgnoreCase (instance))
            continue;
        const spice_model* large = findTriodeModel (getParameter (instance).toString());
        int plate = 0, grid = 0, cathode = 0;
        if (large == nullptr || ! triodePins (*large, plate, grid, cathode)
            || std::max ({ plate, grid, cathode }) >= tokens.size() - 2)
            return {};
        const juce::String& p = tokens[1 + plate];
        const juce::String& g = tokens[1 + grid];
        const juce::String& k = tokens[1 + cathode];
        // The electrode capacitances of the large-signal model, then the tangent of the plate current.
        auto lines = electrodeCapacitanceLines (instanceLine);
        lines.add ("Gm." + instance + " " + p + " " + k + " " + g + " " + k + " " + formatDeckNumber (t.transconductance));
        lines.add ("Rp." + instance + " " + p + " " + k + " " + formatDeckNumber (t.plateOhms));
        lines.add ("Ibias." + instance + " " + p + " " + k + " " + formatDeckNumber (t.biasAmperes));
        return lines;
    }
    return {};
}

template void spicecircuit<float>::lineariseTriodes (spicemodel<float>&);
template juce::StringArray spicecircuit<float>::linearisedTriodeLines (const spicemodel<float>&, const juce::String&);
template void spicecircuit<double>::lineariseTriodes (spicemodel<double>&);
template juce::StringArray spicecircuit<double>::linearisedTriodeLines (const spicemodel<double>&, const juce::String&);
} // namespace tubeforge
