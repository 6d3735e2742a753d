/*
 * Turns a circuit definition into the elements to draw and picks the layout that draws them.
 * elementsOf reads the AC netlist, matches its lines to the definition's components and gives each
 * element a symbol with its nodes in the pin order of shapeOf, the table that the legibility check
 * also uses. writeSchematic then tries the layouts from the most specific to the most general. The
 * other functions answer questions about nodes and names, or add flags for pins that a layout left
 * out.
 */
#include "tools/schematics/schematicwriter.h"

#include "tools/schematics/ladderschematic.h"
#include "tools/schematics/placedschematic.h"
#include "tools/schematics/symbolshapes.h"

#include "circuits/spice/simulator/modellibrary.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace tubeforge
{
// The pins stand in the order of an element's nodes, so node i connects to pin i: top, bottom,
// wiper for a pot, and collector, base, emitter for a transistor line. Reordering a row would wire
// its parts wrongly. The table is static, so the returned reference stays valid.
const symbolShape& shapeOf (const juce::String& name)
{
    static const std::vector<symbolShape> shapes = {
        { "res", 32, 96, { { 16, 0 }, { 16, 96 } } },
        { "r_pot", 48, 96, { { 16, 0 }, { 16, 96 }, { 48, 48 } } },
        { "cap", 32, 64, { { 16, 0 }, { 16, 64 } } },
        { "diode", 32, 64, { { 16, 0 }, { 16, 64 } } },
        { "ind", 32, 96, { { 16, 0 }, { 16, 96 } } },
        { "fixed_voltage", 32, 64, { { 16, 0 }, { 16, 64 } } },
        { "triode", 96, 96, { { 64, 0 }, { 0, 48 }, { 64, 96 } } },
        { "tetrode", 96, 96, { { 64, 0 }, { 96, 32 }, { 0, 48 }, { 64, 96 } } },
        { "opamp", 96, 96, { { 0, 32 }, { 0, 64 }, { 96, 48 } } },
        { "npn", 64, 64, { { 48, 0 }, { 0, 32 }, { 48, 64 } } },
        { "pnp", 64, 64, { { 48, 0 }, { 0, 32 }, { 48, 64 } } },
        { "njf", 64, 64, { { 48, 0 }, { 0, 32 }, { 48, 64 } } },
        { "exposed_float", 48, 32, {} },
        { "exposed_string", 48, 32, {} },
    };
    for (const auto& s : shapes)
        if (name == s.name)
            return s;
    // An unknown name gets the resistor's shape. A caller who must tell the two apart compares the
    // name, as schematicSymbolShape does.
    return shapes[0];
}

namespace
{
using element = schematicElement;

// Names that don't count as drawable components. As componentNamed skips them,
// "{POSITION_RPOT_VOLUME*RPOT_VOLUME}" still leads to RPOT_VOLUME.
bool excludedName (const juce::String& n)
{
    return n.startsWithChar ('<') || n.startsWithIgnoreCase ("META_") || n.startsWithIgnoreCase ("POSITION_")
           || n.containsIgnoreCase ("_POS_");
}

// The result points into the definition's own list, so it holds as long as that list is unchanged.
const circuit_component* componentNamed (const circuit_definition& d, const juce::String& name)
{
    for (const auto& c : d.components)
        if (c.name.equalsIgnoreCase (name) && ! excludedName (c.name))
            return &c;
    return nullptr;
}

// The first component a brace expression of the line names ("{RPOT_VOLUME*POSITION_RPOT_VOLUME+1}").
const circuit_component* componentInBraces (const circuit_definition& d, const juce::String& line)
{
    juce::String word;
    bool inBraces = false;
    // Runs one step past the end, where a space stands in for the character, so a word at the very
    // end is looked up too.
    for (int i = 0; i <= line.length(); ++i)
    {
        const juce::juce_wchar c = i < line.length() ? line[i] : ' ';
        if (c == '{')
            inBraces = true;
        if (inBraces && (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_'))
        {
            word << juce::String::charToString (c);
            continue;
        }
        if (word.isNotEmpty())
            if (const auto* found = componentNamed (d, word))
                return found;
        word = {};
        if (c == '}')
            inBraces = false;
    }
    return nullptr;
}

// An empty result means the model is unknown or of a kind without a symbol; elementsOf then leaves
// the line out.
juce::String modelSymbol (const juce::String& model)
{
    buildSpiceModelLibrary();
    if (findDiodeModel (model) != nullptr)
        return "diode";
    for (int i = 0; i < getSpiceModelCount(); ++i)
        if (const auto* m = getSpiceModel (i); m != nullptr && m->modelName.equalsIgnoreCase (model))
        {
            if (m->kind == "triode")
                return "triode";
            if (m->kind == "tetrode")
                return "tetrode";
            if (m->kind == "opamp")
                return "opamp";
        }
    return {};
}

// Dropping the empty tokens keeps the node positions right when a netlist lines up its columns
// with several spaces.
juce::StringArray tokensOf (const juce::String& line)
{
    juce::StringArray t;
    t.addTokens (line, " \t", "");
    t.removeEmptyStrings();
    return t;
}

// The elements of the AC netlist that stand for components, each component once (the two halves of a pot are one
// element with the three nodes top, bottom and wiper).
std::vector<element> elementsOf (const circuit_definition& d)
{
    std::vector<element> out;
    // Holds indices rather than pointers, since out may move its elements when it grows.
    std::map<juce::String, size_t> byComponent;
    for (const auto& raw : juce::StringArray::fromLines (d.acNetlist.text))
    {
        const auto line = raw.trim();
        // Comments, dot commands and continuation lines describe no element.
        if (line.isEmpty() || juce::String ("*;.#+").containsChar (line[0]))
            continue;
        const auto t = tokensOf (line);
        if (t.size() < 3)
            continue;
        element e;
        e.name = t[0];
        const auto letter = juce::CharacterFunctions::toUpperCase (t[0][0]);
        const circuit_component* c = componentNamed (d, t[0]);
        switch (letter)
        {
            case 'R': e.symbol = "res"; e.nodes = { t[1], t[2] }; break;
            case 'C': e.symbol = "cap"; e.nodes = { t[1], t[2] }; break;
            case 'L': e.symbol = "ind"; e.nodes = { t[1], t[2] }; break;
            case 'D': e.symbol = "diode"; e.nodes = { t[1], t[2] }; break;
            case 'V': e.symbol = "fixed_voltage"; e.nodes = { t[1], t[2] }; break;
            case 'Q':
                if (t.size() < 5)
                    continue;
                e.symbol = t[t.size() - 1].equalsIgnoreCase ("PNP") ? "pnp" : "npn";
                e.nodes = { t[1], t[2], t[3] };
                break;
            case 'J':
                if (t.size() < 5)
                    continue;
                e.symbol = "njf";
                e.nodes = { t[1], t[2], t[3] };
                break;
            case 'X':
            {
                // The X is the SPICE letter for a subcircuit and is not part of the component's
                // name: XV1 stands for V1. The last token is the model and those between are the
                // nodes.
                c = componentNamed (d, t[0].substring (1));
                e.symbol = modelSymbol (t[t.size() - 1]);
                for (int i = 1; i < t.size() - 1; ++i)
                    e.nodes.add (t[i]);
                if (e.symbol.isEmpty())
                    continue;
                break;
            }
            default: continue;
        }
        if (c == nullptr)
            c = componentInBraces (d, line);
        // A source without component is a test source of an input; other elements without one (a source
        // impedance) are drawn under their own name to keep the drawing joined, and open no dialog.
        if (c == nullptr && letter == 'V')
            continue;
        e.component = c != nullptr ? c->name : juce::String();
        // A line whose node count differs from its symbol's pin count can't be drawn and is
        // dropped; a triode, for instance, needs exactly three nodes.
        if (e.nodes.size() != (int) shapeOf (e.symbol).pins.size())
            continue;
        if (c != nullptr && byComponent.count (c->name) > 0)
        {
            // The second half of a pot: the node both halves share is the wiper.
            auto& pot = out[byComponent[c->name]];
            if (pot.symbol == "res" && letter == 'R')
            {
                const auto& a = pot.nodes;
                const auto& b = e.nodes;
                juce::String wiper, top, bottom;
                for (const auto& n : a)
                    if (b.contains (n))
                        wiper = n;
                if (wiper.isNotEmpty())
                {
                    // The top comes from the second half and the bottom from the first. With the
                    // lines "R1 w 0" and "R2 in w" the shared node is w, so the nodes become in,
                    // 0, w.
                    top = b[0] == wiper ? b[1] : b[0];
                    bottom = a[0] == wiper ? a[1] : a[0];
                    pot.symbol = "r_pot";
                    pot.nodes = { top, bottom, wiper };
                }
            }
            // A further line for a component already listed never adds an element. Without a
            // shared node the first half stays a plain resistor, and a third line finds "r_pot"
            // and changes nothing.
            continue;
        }
        if (c != nullptr)
            byComponent[c->name] = out.size();
        out.push_back (e);
    }
    return out;
}

// An input pin counts as a supply unless its name starts with "In", in either case. HT and VPP
// count even if they are no pins of the circuit.
bool isSupplyNode (const circuit_definition& d, const juce::String& node)
{
    for (const auto& p : d.inputPins)
        if (p.equalsIgnoreCase (node) && ! p.startsWithIgnoreCase ("In"))
            return true;
    return node.equalsIgnoreCase ("HT") || node.equalsIgnoreCase ("VPP");
}

} // namespace

// Returns false for a name that isn't in the table and then leaves w, h and pins as they were, so
// a caller can set its own defaults first.
bool schematicSymbolShape (const juce::String& name, int& w, int& h, std::vector<juce::Point<int>>& pins)
{
    const auto& s = shapeOf (name);
    if (name != s.name)
        return false;
    w = s.w, h = s.h;
    pins.clear();
    for (const auto& p : s.pins)
        pins.push_back ({ p.x, p.y });
    return true;
}

std::vector<schematicElement> schematicElementsOf (const circuit_definition& d)
{
    return elementsOf (d);
}

bool isSchematicSignalInput (const circuit_definition& d, const juce::String& node)
{
    return d.inputPins.contains (node) && ! isSupplyNode (d, node);
}

bool isSchematicRail (const circuit_definition& d, const juce::String& node)
{
    return isSupplyNode (d, node);
}

// Writes flags in a row, 128 px apart, for the pins not yet in marked, inputs first, and returns
// how many it wrote. Three pins from x 0 stand at 0, 128 and 256. Rails among the inputs are left
// out.
int writeUnreachedPins (juce::StringArray& out, const circuit_definition& d, juce::StringArray& marked, int x, int y)
{
    int written = 0;
    for (const bool output : { false, true })
        for (const auto& pin : output ? d.outputPins : d.inputPins)
        {
            // A name with a space or tab would break the line into too many fields. Since marked
            // also grows in this loop, a pin that is both input and output is written once, as an
            // input.
            if (pin.isEmpty() || pin.containsAnyOf (" \t") || marked.contains (pin) || (! output && isSchematicRail (d, pin)))
                continue;
            const int at = x + 128 * written++;
            out.add ("FLAG " + juce::String (at) + " " + juce::String (y) + " " + pin);
            // Has to follow its flag directly and repeat the position: the legibility check looks
            // at the very next line to tell a pin from a plain net label.
            out.add ("IOPIN " + juce::String (at) + " " + juce::String (y) + (output ? " Out" : " In"));
            marked.add (pin);
        }
    return written;
}

juce::StringArray schematicComponentNames (const circuit_definition& d)
{
    juce::StringArray names;
    for (const auto& c : d.components)
        if (! excludedName (c.name))
            names.add (c.name);
    return names;
}

juce::String writeSchematic (const circuit_definition& d, const std::vector<int>& switchStarts)
{
    // An empty text means that this layout didn't produce a drawing, and the next one gets its
    // turn. The switch starts reach this layout alone.
    if (auto ladder = writeLadderSchematic (d, nullptr, switchStarts); ladder.isNotEmpty())
        return ladder;
    if (hasLongTailedPair (d))
        if (auto pair = writePairSchematic (d); pair.isNotEmpty())
            return pair;
    // The last resort: its text is returned as it is, with no test for empty.
    return writeRowSchematic (d);
}

} // namespace tubeforge
