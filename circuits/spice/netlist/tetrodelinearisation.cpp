// spicecircuit<T>: the tetrodes (and pentodes) of a stage linearised at its operating point, for the small-signal
// decks.
//
// The small-signal tetrode of the model library takes its plate and screen currents from the grid alone (the
// sweep's transconductances). That holds while the cathode stands still: the screen is decoupled and the plate's
// pull is small. A cathode behind a bypass capacitor moves, though, below and around the capacitor's corner, and
// then the screen-to-cathode and plate-to-cathode voltages move with it and pull on both currents: the stage's
// degeneration there is the whole cathode current's, not the grid's share of it. So each tetrode whose cathode is
// not on ground is probed on its large-signal model at the stage's operating point, and the small-signal decks
// take it as the tangents of its plate and screen currents against the grid, screen and plate voltages. A tetrode
// with its cathode on ground keeps the library's model: nothing moves it there but the plate, whose pull the
// stages' output networks already account for as they were designed.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
// The steps around the operating point, central differences on each: the grid by 10 mV (a power tube's bias is
// ten volts or more), the screen and the plate by a volt (against some hundreds).
constexpr double gridStep = 0.01;
constexpr double screenStep = 1.0;
constexpr double plateStep = 1.0;
// The sense resistor of each probe's plate and screen: the current read from its two node voltages.
constexpr double senseOhms = 1.0;

// The large-signal entry of a tetrode model.
const spice_model* findTetrodeModel (const juce::String& modelName) { return findSpiceModel ("tetrode", modelName, "dc"); }

// The position of the plate, screen, grid and cathode among a model's pins ("A" or "P" for the plate).
struct tetrodePinIndices
{
    int plate = -1, screen = -1, grid = -1, cathode = -1;
    bool valid() const { return plate >= 0 && screen >= 0 && grid >= 0 && cathode >= 0; }
    int highest() const { return std::max ({ plate, screen, grid, cathode }); }
};

tetrodePinIndices tetrodePins (const spice_model& m)
{
    tetrodePinIndices p;
    p.plate = m.pins.indexOf ("A", true);
    if (p.plate < 0)
        p.plate = m.pins.indexOf ("P", true);
    p.screen = m.pins.indexOf ("S", true);
    p.grid = m.pins.indexOf ("G", true);
    p.cathode = m.pins.indexOf ("K", true);
    return p;
}

// The probes of one tetrode: the operating point and one step either way on the grid, the screen and the plate.
struct probe
{
    double grid, screen, plate;
};
constexpr int probeCount = 7;
constexpr probe probes[probeCount] = { { 0.0, 0.0, 0.0 },         { gridStep, 0.0, 0.0 },   { -gridStep, 0.0, 0.0 },
                                       { 0.0, screenStep, 0.0 },  { 0.0, -screenStep, 0.0 }, { 0.0, 0.0, plateStep },
                                       { 0.0, 0.0, -plateStep } };

juce::String probeNode (const char* what, int device, int k)
{
    return juce::String ("tet") + what + juce::String (device) + "_" + juce::String (k);
}
} // namespace

template <typename T>
void spicecircuit<T>::lineariseTetrodes (model_type& model)
{
    const auto& d = model.definition;
    struct device
    {
        juce::String instance, modelName;
        double grid = 0.0, screen = 0.0, plate = 0.0;  // against the cathode
    };
    std::vector<juce::String> instanceLines;
    for (const auto& line : d.acNetlist.lines)
        if (line.startsWithIgnoreCase ("x"))
            instanceLines.push_back (line);
    auto cathodeMoves = [this] (const juce::String& line, tetrodePinIndices& pins, juce::String& modelName) {
        const auto tokens = splitAtWhiteSpace (line);
        modelName = getParameter (tokens[0].substring (1)).toString();
        const spice_model* large = findTetrodeModel (modelName);
        if (large == nullptr)
            return false;
        pins = tetrodePins (*large);
        return pins.valid() && pins.highest() < tokens.size() - 2 && tokens[1 + pins.cathode] != "0";
    };
    bool any = false;
    for (const auto& line : instanceLines)
    {
        tetrodePinIndices pins;
        juce::String modelName;
        any = any || cathodeMoves (line, pins, modelName);
    }
    if (! any)
    {
        model.linearisedTetrodes.clear();
        model.linearisedTetrodesHash = 0;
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
    std::vector<device> devices;
    for (const auto& line : instanceLines)
    {
        tetrodePinIndices pins;
        device t;
        if (! cathodeMoves (line, pins, t.modelName))
            continue;
        const auto tokens = splitAtWhiteSpace (line);
        t.instance = tokens[0].substring (1);
        double vp = 0.0, vs = 0.0, vg = 0.0, vk = 0.0;
        if (! voltage (tokens[1 + pins.plate], vp) || ! voltage (tokens[1 + pins.screen], vs)
            || ! voltage (tokens[1 + pins.grid], vg) || ! voltage (tokens[1 + pins.cathode], vk))
            continue;
        t.grid = vg - vk;
        t.screen = vs - vk;
        t.plate = vp - vk;
        devices.push_back (t);
    }

    // The same devices at the same voltages need no new measurement.
    juce::String key;
    for (const auto& t : devices)
        key << t.instance << " " << t.modelName << " " << formatDeckNumber (t.grid) << " " << formatDeckNumber (t.screen)
            << " " << formatDeckNumber (t.plate) << "\n";
    const std::int64_t keyHash = deckHash (key);
    if (keyHash == model.linearisedTetrodesHash && ! devices.empty())
        return;
    model.linearisedTetrodes.clear();
    model.linearisedTetrodesHash = 0;
    if (devices.empty())
        return;

    // One deck holds every probe of every tetrode, each an instance of its large-signal model with its cathode on
    // ground, its grid on a source and its screen and plate each behind a sense resistor.
    juce::StringArray deck;
    deck.add ("* tetrode probes at the operating point of " + this->getTypeName());
    bool complete = true;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const auto& t = devices[i];
        const spice_model* large = findTetrodeModel (t.modelName);
        const auto pins = tetrodePins (*large);
        for (int k = 0; k < probeCount; ++k)
        {
            const juce::String g = probeNode ("g", (int) i, k), s = probeNode ("s", (int) i, k),
                               sf = probeNode ("sf", (int) i, k), p = probeNode ("p", (int) i, k),
                               pf = probeNode ("pf", (int) i, k);
            deck.add ("VG" + g + " " + g + " 0 " + juce::String (t.grid + probes[k].grid, 12));
            deck.add ("VS" + sf + " " + sf + " 0 " + juce::String (t.screen + probes[k].screen, 12));
            deck.add ("RS" + sf + " " + sf + " " + s + " " + formatDeckNumber (senseOhms));
            deck.add ("VP" + pf + " " + pf + " 0 " + juce::String (t.plate + probes[k].plate, 12));
            deck.add ("RS" + pf + " " + pf + " " + p + " " + formatDeckNumber (senseOhms));
            juce::StringArray nodes;
            for (int n = 0; n < large->pins.size(); ++n)
                nodes.add (n == pins.plate ? p : (n == pins.screen ? s : (n == pins.grid ? g : juce::String ("0"))));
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
        // Each probe's electrode voltages and currents as solved (the sense resistors take a little off the sources').
        double screenVolts[probeCount], plateVolts[probeCount], screenAmps[probeCount], plateAmps[probeCount];
        bool read = true;
        for (int k = 0; k < probeCount && read; ++k)
        {
            const auto* sf = findNamedValue (&results, "V" + probeNode ("sf", (int) i, k));
            const auto* s = findNamedValue (&results, "V" + probeNode ("s", (int) i, k));
            const auto* pf = findNamedValue (&results, "V" + probeNode ("pf", (int) i, k));
            const auto* p = findNamedValue (&results, "V" + probeNode ("p", (int) i, k));
            read = sf != nullptr && s != nullptr && pf != nullptr && p != nullptr;
            if (read)
            {
                screenVolts[k] = s->value;
                plateVolts[k] = p->value;
                screenAmps[k] = (sf->value - s->value) / senseOhms;
                plateAmps[k] = (pf->value - p->value) / senseOhms;
            }
        }
        if (! read)
            continue;
        linearisedTetrode t { devices[i].instance };
        t.plateFromGrid = (plateAmps[1] - plateAmps[2]) / (2.0 * gridStep);
        t.screenFromGrid = (screenAmps[1] - screenAmps[2]) / (2.0 * gridStep);
        t.plateFromScreen = (plateAmps[3] - plateAmps[4]) / (screenVolts[3] - screenVolts[4]);
        t.screenFromScreen = (screenAmps[3] - screenAmps[4]) / (screenVolts[3] - screenVolts[4]);
        t.plateFromPlate = (plateAmps[5] - plateAmps[6]) / (plateVolts[5] - plateVolts[6]);
        t.screenFromPlate = (screenAmps[5] - screenAmps[6]) / (plateVolts[5] - plateVolts[6]);
        bool finite = true;
        for (double g : { t.plateFromGrid, t.plateFromScreen, t.plateFromPlate, t.screenFromGrid, t.screenFromScreen,
                          t.screenFromPlate })
            finite = finite && std::isfinite (g);
        // A tube cut off at its operating point has no slope at all: the library's model stays for it.
        if (finite && t.plateFromGrid > 0.0)
            model.linearisedTetrodes.push_back (t);
    }
    model.linearisedTetrodesHash = keyHash;
}

template <typename T>
juce::StringArray spicecircuit<T>::linearisedTetrodeLines (const model_type& model, const juce::String& instanceLine)
{
    const auto tokens = splitAtWhiteSpace (instanceLine);
    if (tokens.size() < 2)
        return {};
    const juce::String instance = tokens[0].substring (1);
    for (const auto& t : model.linearisedTetrodes)
    {
        if (! t.instance.equalsIgnoreCase (instance))
            continue;
        const spice_model* large = findTetrodeModel (getParameter (instance).toString());
        if (large == nullptr)
            return {};
        const auto pins = tetrodePins (*large);
        if (! pins.valid() || pins.highest() >= tokens.size() - 2)
            return {};
        const juce::String& a = tokens[1 + pins.plate];
        const juce::String& s = tokens[1 + pins.screen];
        const juce::String& g = tokens[1 + pins.grid];
        const juce::String& k = tokens[1 + pins.cathode];
        // The electrode capacitances of the large-signal model, then each current's three slopes, each a current
        // from its electrode to the cathode controlled by one electrode's voltage against the cathode.
        auto lines = electrodeCapacitanceLines (instanceLine);
        auto slope = [&] (const char* name, const juce::String& from, const juce::String& control, double siemens) {
            if (siemens != 0.0)
                lines.add (juce::String (name) + "." + instance + " " + from + " " + k + " " + control + " " + k + " "
                           + formatDeckNumber (siemens));
        };
        slope ("Gag", a, g, t.plateFromGrid);
        slope ("Gas", a, s, t.plateFromScreen);
        slope ("Gaa", a, a, t.plateFromPlate);
        slope ("Gsg", s, g, t.screenFromGrid);
        slope ("Gss", s, s, t.screenFromScreen);
        slope ("Gsa", s, a, t.screenFromPlate);
        return lines;
    }
    return {};
}

template void spicecircuit<float>::lineariseTetrodes (spicemodel<float>&);
template juce::StringArray spicecircuit<float>::linearisedTetrodeLines (const spicemodel<float>&, const juce::String&);
template void spicecircuit<double>::lineariseTetrodes (spicemodel<double>&);
template juce::StringArray spicecircuit<double>::linearisedTetrodeLines (const spicemodel<double>&, const juce::String&);
} // namespace tubeforge
