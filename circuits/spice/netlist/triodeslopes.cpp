// spicecircuit<T>: the triodes of a stage with several, each linearised at its own operating point.
//
// A stage's transfer sweep moves one grid (the input's); the transconductance measures taken from it describe that
// tube only while the others stand still. In a long-tailed pair the second grid rides on the tail (tied to it for
// DC, or by the grid-short resistor), and a measure "dI/(dVinput - dVcathode)" of the second plate divides by the
// wrong grid; a cathode that follows the input loads the first tube through its plate resistance as well. So for a
// stage with two or more triodes, every triode is set into a deck of its own at the node voltages of the stage's
// operating point and its plate current is solved with the grid and the plate moved either side: the slopes give
// its transconductance and plate resistance, and the pole-zero deck becomes the stage's exact linearisation.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"

#include <cmath>
#include <string>

namespace tubeforge
{
namespace
{
// The steps either side of the operating point: small against the bias, large against the solver's rounding.
constexpr double gridStep = 0.01;
constexpr double plateStep = 0.1;
// The copies of a triode in the probe deck: at the operating point's grid and plate voltages moved by these steps.
constexpr double gridOffsets[] = { gridStep, -gridStep, 0.0, 0.0 };
constexpr double plateOffsets[] = { 0.0, 0.0, plateStep, -plateStep };
// The plate current is read through a resistor too small to move the plate.
constexpr double senseOhms = 1e-3;

const spice_model* largeSignalTriode (const juce::String& modelName)
{
    for (int i = 0;; ++i)
    {
        const spice_model* m = getSpiceModel (i);
        if (m == nullptr)
            return nullptr;
        if (m->modelName.equalsIgnoreCase (modelName) && m->variant.equalsIgnoreCase ("dc"))
            return m->kind.equalsIgnoreCase ("triode") && m->pins.size() == 3 ? m : nullptr;
    }
}

// Whether a deck holds a line of the instance (an element named "<something>.<instance>").
bool deckHoldsInstance (const juce::StringArray& lines, const juce::String& instance)
{
    for (const auto& line : lines)
        if (firstTokenOf (line).endsWithIgnoreCase ("." + instance))
            return true;
    return false;
}

// The library lines of a triode with its pins on the given nodes, every element and inner node renamed by `suffix`.
void appendTriodeCopy (juce::StringArray& deck, const spice_model& entry, const juce::StringArray& nodes,
                       const juce::String& suffix)
{
    auto mapNode = [&] (const juce::String& node) {
        if (node == "0")
            return node;
        for (int i = 0; i < entry.pins.size(); ++i)
            if (entry.pins[i].equalsIgnoreCase (node))
                return nodes[i];
        return node + "_" + suffix;
    };
    for (const auto& libraryLine : entry.lines)
    {
        auto t = splitAtWhiteSpace (libraryLine);
        if (t.size() < 3 || t[0].startsWith ("."))
            continue;
        const juce::juce_wchar c = juce::CharacterFunctions::toLowerCase (t[0][0]);
        // Only the current the tube draws counts for a DC solution; capacitors carry none.
        if (c == 'c')
            continue;
        t.set (0, t[0] + "_" + suffix);
        t.set (1, mapNode (t[1]));
        t.set (2, mapNode (t[2]));
        // The controlling voltages of a behavioural source: V(a,b) and V(a) on the copy's nodes. The line is
        // walked as code points held in an array: indexing a String counts its characters from the start each time.
        const auto codePoints = [] (const juce::String& text) {
            std::u32string out;
            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
                out.push_back ((char32_t) *p);
            return out;
        };
        const auto toText = [] (const std::u32string& text, size_t from, size_t to) {
            juce::String out;
            out.preallocateBytes (to - from);
            for (size_t k = from; k < to; ++k)
                out += (juce::juce_wchar) text[k];
            return out;
        };
        std::u32string line = codePoints (t.joinIntoString (" "));
        for (size_t j = 0; j + 1 < line.size(); ++j)
        {
            const bool reference = (line[j] == U'V' || line[j] == U'v') && line[j + 1] == U'('
                                   && ! (j > 0 && juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) line[j - 1]));
            if (! reference)
                continue;
            const size_t close = line.find (U')', j);
            if (close == std::u32string::npos)
                break;
            auto names = juce::StringArray::fromTokens (toText (line, j + 2, close), ",", "");
            for (auto& n : names)
                n = mapNode (n.trim());
            line.replace (j + 2, close - (j + 2), codePoints (names.joinIntoString (",")));
        }
        deck.add (toText (line, 0, line.size()));
    }
}
} // namespace

template <typename T>
void spicecircuit<T>::measureTriodeSlopes (model_type& model)
{
    const auto& d = model.definition;
    std::vector<triode_slope> slopes;
    struct probe
    {
        triode_slope slope;
        const spice_model* entry;
        double grid, plate, cathode;
    };
    std::vector<probe> probes;
    bool allKnown = true;
    for (const auto& line : d.acNetlist.lines)
    {
        if (! line.startsWithIgnoreCase ("x"))
            continue;
        const auto tokens = splitAtWhiteSpace (line);
        if (tokens.size() != 5)
            continue;
        const juce::String instance = tokens[0].substring (1);
        const spice_model* entry = largeSignalTriode (getParameter (instance).toString());
        if (entry == nullptr || ! deckHoldsInstance (model.operatingPointDeck.lines, instance))
            continue;
        probe p { { instance, {}, {}, {}, 0.0, 0.0 }, entry, 0.0, 0.0, 0.0 };
        // A triode's pins are plate, grid and cathode, in that order, whatever the library calls them.
        auto voltage = [&] (int pin, juce::String& node, double& v) {
            node = tokens[1 + pin];
            if (node == "0")
                return (v = 0.0), true;
            const auto* entryValue = findNamedValue (&model.operatingPointResults, "V" + node);
            return node.isNotEmpty() && entryValue != nullptr && std::isfinite (entryValue->value)
                   && (v = entryValue->value, true);
        };
        allKnown = voltage (0, p.slope.plate, p.plate) && voltage (1, p.slope.grid, p.grid)
                   && voltage (2, p.slope.cathode, p.cathode) && allKnown;
        probes.push_back (p);
    }
    if (probes.size() < 2 || ! allKnown)
    {
        model.triodeSlopes.clear();
        return;
    }

    juce::StringArray deck { "* triodes at their operating points" };
    for (size_t i = 0; i < probes.size(); ++i)
        for (int k = 0; k < 4; ++k)
        {
            const juce::String suffix = "t" + juce::String ((int) i) + "_" + juce::String (k);
            const auto& p = probes[i];
            deck.add ("VG_" + suffix + " g_" + suffix + " 0 " + formatDeckNumber (p.grid + gridOffsets[k]));
            deck.add ("VK_" + suffix + " k_" + suffix + " 0 " + formatDeckNumber (p.cathode));
            deck.add ("VP_" + suffix + " s_" + suffix + " 0 " + formatDeckNumber (p.plate + plateOffsets[k]));
            deck.add ("RS_" + suffix + " s_" + suffix + " p_" + suffix + " " + formatDeckNumber (senseOhms));
            appendTriodeCopy (deck, *p.entry, { "p_" + suffix, "g_" + suffix, "k_" + suffix }, suffix);
        }
    named_value_list results;
    if (spiceRunner->operatingPoint (deck, results, {}) != 0)
    {
        reportOnce ("In circuit " + this->getTypeName() + ", the triodes could not be linearised at their operating "
                    "points; the sweep's measures stay. " + spiceRunner->lastError());
        model.triodeSlopes.clear();
        return;
    }
    for (size_t i = 0; i < probes.size(); ++i)
    {
        double current[4] {};
        bool found = true;
        for (int k = 0; k < 4; ++k)
        {
            const auto* v = findNamedValue (&results, "IRS_t" + juce::String ((int) i) + "_" + juce::String (k));
            found = found && v != nullptr && std::isfinite (v->value);
            current[k] = found ? v->value : 0.0;
        }
        const double gm = std::abs (current[0] - current[1]) / (2.0 * gridStep);
        const double gp = std::abs (current[2] - current[3]) / (2.0 * plateStep);
        // A tube cut off at its operating point has no slope and an open plate; a reading that is not a number
        // leaves the sweep's measures in place for every tube.
        if (! found || ! std::isfinite (gm) || ! std::isfinite (gp))
        {
            model.triodeSlopes.clear();
            return;
        }
        auto s = probes[i].slope;
        s.transconductance = gm;
        s.plateResistance = gp > 0.0 ? 1.0 / gp : 0.0;
        slopes.push_back (s);
    }
    model.triodeSlopes = slopes;
}

template void spicecircuit<float>::measureTriodeSlopes (spicemodel<float>&);
template void spicecircuit<double>::measureTriodeSlopes (spicemodel<double>&);
} // namespace tubeforge
