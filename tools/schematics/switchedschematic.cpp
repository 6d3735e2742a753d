#include "tools/schematics/switchedschematic.h"

#include "tools/schematics/ladderschematic.h"
#include "tools/schematics/placedschematic.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <set>

namespace tubeforge
{
namespace
{
const juce::String ground ("0");
// The widest frame that opens no wider than the tweak page at the zoom its names read at.
constexpr int pageFrame = 896;

// Whether an entry of a switch's position list leaves out the netlist line of this name: a line by its name, a
// subcircuit's lines ("X1", "U1") by the name they end in.
bool entryRemoves (const juce::String& entry, const juce::String& lineName)
{
    if (entry.isEmpty())
        return false;
    if (entry.startsWithIgnoreCase ("X"))
        return lineName.endsWithIgnoreCase ("." + entry);
    if (entry.startsWithIgnoreCase ("U"))
        return lineName.endsWithIgnoreCase (".X" + entry);
    return lineName.equalsIgnoreCase (entry);
}

bool removedAt (const circuit_switch& sw, int position, const juce::String& lineName)
{
    for (const auto& entry : sw.removedAt[position])
        if (entryRemoves (entry, lineName))
            return true;
    return false;
}

bool isPotElement (const schematicElement& e)
{
    return e.symbol == "r_pot" || e.component.containsIgnoreCase ("POT");
}

std::set<juce::String> nodesOf (const std::vector<schematicElement>& elements)
{
    std::set<juce::String> nodes;
    for (const auto& e : elements)
        for (const auto& n : e.nodes)
            if (n != ground)
                nodes.insert (n);
    return nodes;
}

// The two channels of the switch: the elements that play at position 0 only, those that play at position 1 only,
// and those both share.
struct channelSplit
{
    int switchIndex = -1;
    std::vector<schematicElement> shared, channel[2];
    juce::StringArray lines[2];  // each channel's netlist lines
    juce::String common, output, input;
};

bool splitChannels (const circuit_definition& d, channelSplit& split, juce::StringArray* faults)
{
    auto fault = [faults] (const juce::String& why)
    {
        if (faults != nullptr)
            faults->add (why);
        return false;
    };
    const auto elements = schematicElementsOf (d);
    for (int s = 0; s < (int) d.switches.size() && split.switchIndex < 0; ++s)
    {
        const auto& sw = d.switches[(size_t) s];
        if (sw.removedAt[0].isEmpty() || sw.removedAt[1].isEmpty() || ! sw.removedAt[2].isEmpty() || ! sw.removedAt[3].isEmpty())
            continue;
        channelSplit c;
        for (const auto& e : elements)
        {
            const bool out0 = removedAt (sw, 0, e.name), out1 = removedAt (sw, 1, e.name);
            (out0 == out1 ? c.shared : c.channel[out0 ? 1 : 0]).push_back (e);
        }
        auto pots = [] (const std::vector<schematicElement>& list) { return std::count_if (list.begin(), list.end(), isPotElement); };
        if (pots (c.channel[0]) == 0 || pots (c.channel[1]) == 0)
            continue;
        c.switchIndex = s;
        split = c;
    }
    if (split.switchIndex < 0)
        return false;
    for (const auto& e : split.shared)
        for (const auto& n : e.nodes)
            if (isSchematicRail (d, n))
                return fault ("the shared network reaches the rail " + n);
    for (const auto& p : d.inputPins)
        if (isSchematicSignalInput (d, p))
            split.input = p;
    const auto sharedNodes = nodesOf (split.shared), a = nodesOf (split.channel[0]), b = nodesOf (split.channel[1]);
    juce::StringArray commons, joins;
    for (const auto& n : sharedNodes)
        if (a.count (n) > 0 && b.count (n) > 0)
            commons.add (n);
        else if (a.count (n) > 0 || b.count (n) > 0)
            return fault ("the shared network meets one channel alone at " + n);
    for (const auto& n : a)
        if (b.count (n) > 0 && ! commons.contains (n))
            joins.add (n);
    if (commons.size() != 1 || joins.size() != 1 || d.outputPins.size() != 1 || joins[0] != d.outputPins[0] || split.input.isEmpty())
        return fault ("the channels do not run from one shared node to the output");
    split.common = commons[0];
    split.output = joins[0];
    const auto& sw = d.switches[(size_t) split.switchIndex];
    for (const auto& raw : juce::StringArray::fromLines (d.acNetlist.text))
    {
        juce::StringArray t;
        t.addTokens (raw.trim(), " \t", "");
        t.removeEmptyStrings();
        if (t.isEmpty())
            continue;
        const bool out0 = removedAt (sw, 0, t[0]), out1 = removedAt (sw, 1, t[0]);
        if (out0 == out1)
            continue;
        split.lines[out0 ? 1 : 0].add (raw.trim());
    }
    return true;
}

// A channel as a class of its own: its lines, the shared node as its input pin, its output, the components its parts
// stand for.
circuit_definition channelDefinition (const circuit_definition& d, const channelSplit& split, int k)
{
    circuit_definition c;
    c.kind = d.kind;
    c.inputPins = { split.input };
    c.outputPins = { split.output };
    juce::StringArray lines;
    for (const auto& line : split.lines[k])
    {
        juce::StringArray t;
        t.addTokens (line, " \t", "");
        t.removeEmptyStrings();
        for (auto& token : t)
            if (token == split.common)
                token = split.input;
        lines.add (t.joinIntoString (" "));
    }
    c.acNetlist.text = lines.joinIntoString ("\n") + "\n";
    std::set<juce::String> named;
    for (const auto& e : split.channel[k])
        named.insert (e.component);
    for (const auto& comp : d.components)
        if (named.count (comp.name) > 0)
            c.components.push_back (comp);
    return c;
}

// A channel's name: the word every pot of the channel carries in its name and no pot of the other channel does.
juce::String channelName (const channelSplit& split, int k, const juce::String& switchName)
{
    auto words = [] (const schematicElement& e)
    {
        juce::StringArray w;
        w.addTokens (e.component, "_", "");
        w.removeString ("RPOT");
        return w;
    };
    juce::StringArray candidates;
    bool first = true;
    for (const auto& e : split.channel[k])
        if (isPotElement (e))
        {
            const auto w = words (e);
            if (first)
                candidates = w, first = false;
            else
                for (int i = candidates.size(); --i >= 0;)
                    if (! w.contains (candidates[i]))
                        candidates.remove (i);
        }
    for (const auto& e : split.channel[1 - k])
        if (isPotElement (e))
            for (const auto& w : words (e))
                candidates.removeString (w);
    return candidates.isEmpty() ? switchName + "_" + juce::String (k) : candidates[0];
}

struct drawing
{
    juce::StringArray lines;
    int minX = 1 << 20, minY = 1 << 20, maxX = -(1 << 20), maxY = -(1 << 20);
    void extend (int x, int y)
    {
        minX = std::min (minX, x), minY = std::min (minY, y), maxX = std::max (maxX, x), maxY = std::max (maxY, y);
    }
    void add (const juce::String& line) { lines.add (line); }
    void wire (int x1, int y1, int x2, int y2)
    {
        lines.add ("WIRE " + juce::String (x1) + " " + juce::String (y1) + " " + juce::String (x2) + " " + juce::String (y2));
        extend (x1, y1), extend (x2, y2);
    }
    void flag (int x, int y, const juce::String& name) { lines.add ("FLAG " + juce::String (x) + " " + juce::String (y) + " " + name); }
};

juce::String num (int v)
{
    return juce::String (v);
}

// The shared network: from the input pin along the top to the common node, each series part lying across, each part
// to ground standing below its node; then the switch. Returns false when the network is not such a chain.
bool drawSharedNetwork (const channelSplit& split, const juce::String& switchName, const juce::String names[2],
                        int restingChannel, drawing& out, int& bottom)
{
    const juce::Font nameFont (11.0f, juce::Font::bold), flagFont (11.0f);
    auto width = [] (const juce::Font& f, const juce::String& t) { return (int) std::ceil (f.getStringWidthFloat (t)); };
    auto nameOf = [] (const schematicElement& e) { return e.component.isNotEmpty() ? e.component : e.name; };
    auto length = [] (const juce::String& symbol)
    {
        int w = 32, h = 96;
        std::vector<juce::Point<int>> pins;
        schematicSymbolShape (symbol, w, h, pins);
        return h;
    };
    const int y = 112;
    int x = 32;
    out.flag (x, y, split.input);
    out.add ("IOPIN " + num (x) + " " + num (y) + " In");
    out.extend (x - 24, y - 24);
    std::vector<bool> used (split.shared.size(), false);
    bottom = y + 48;
    juce::String at = split.input;
    for (;;)
    {
        // The parts to ground at this node hang below it, side by side.
        int hangX = x;
        for (size_t i = 0; i < split.shared.size(); ++i)
        {
            const auto& e = split.shared[i];
            if (used[i] || e.nodes.size() != 2 || ! e.nodes.contains (at) || ! e.nodes.contains (ground) || at == split.input)
                continue;
            used[i] = true;
            const int len = length (e.symbol), top = y + 48;
            out.wire (hangX, y, hangX, top);
            out.add ("SYMBOL " + e.symbol + " " + num (hangX - 16) + " " + num (top) + " R0");
            out.add ("SYMATTR InstName " + nameOf (e));
            out.flag (hangX, top + len, ground);
            out.extend (hangX + 18 + std::max (width (nameFont, nameOf (e)), 72), top + len + 24);
            bottom = std::max (bottom, top + len + 24);
            hangX += 16 + std::max (width (nameFont, nameOf (e)), 72) + 32;
        }
        if (at == split.common)
            break;
        int next = -1;
        for (size_t i = 0; i < split.shared.size() && next < 0; ++i)
            if (! used[i] && split.shared[i].nodes.size() == 2 && split.shared[i].nodes.contains (at) && ! split.shared[i].nodes.contains (ground))
                next = (int) i;
        if (next < 0)
            return false;
        used[(size_t) next] = true;
        const auto& e = split.shared[(size_t) next];
        const int len = length (e.symbol), slot = std::max (len, std::max (width (nameFont, nameOf (e)), 72)) + 32;
        const int bx = x + 16 + (slot - len) / 2 / 16 * 16, to = x + slot + 32;
        out.wire (x, y, bx, y);
        out.add ("SYMBOL " + e.symbol + " " + num (bx) + " " + num (y + 16) + " R270");
        out.add ("SYMATTR InstName " + nameOf (e));
        out.wire (bx + len, y, to, y);
        out.extend (x, y + 48);
        x = to;
        at = e.nodes[0] == at ? e.nodes[1] : e.nodes[0];
    }
    if (std::find (used.begin(), used.end(), false) != used.end())
        return false;
    // The switch: its pivot at the end of the shared network, a contact per channel above and below, the lever from
    // the pivot to the contact of the channel it rests at.
    const int pivot = x + 48, contact = pivot + 64, contactY[2] = { y - 48, y + 48 };
    out.wire (x, y, pivot, y);
    out.add ("LINE Normal " + num (pivot) + " " + num (y) + " " + num (contact) + " " + num (contactY[restingChannel]) + " 2");
    for (int k = 0; k < 2; ++k)
    {
        out.wire (contact, contactY[k], contact + 48, contactY[k]);
        out.flag (contact + 48, contactY[k], names[k]);
        out.extend (contact + 48 + width (flagFont, names[k]) / 2 + 8, contactY[k] - 18);
    }
    out.flag (pivot + 24, y - 72, switchName);
    out.extend (pivot + 24 - width (flagFont, switchName) / 2 - 8, y - 96);
    out.extend (pivot + 24 + width (flagFont, switchName) / 2 + 8, y - 96);
    bottom = std::max (bottom, contactY[1] + 16);
    return true;
}

// Adds a channel's drawing shifted by (dx, dy); its input mark becomes its channel's name, its output mark is left
// out, and where its output leaves to the right (to the riser that joins the channels) is returned: the mark's point,
// or the far end of a wire that runs right from it (the wire to the riser takes its place); (-1, -1) when the drawing
// marks no output.
juce::Point<int> addChannel (drawing& out, const juce::String& text, int dx, int dy, const juce::String& input,
                             const juce::String& output, const juce::String& name)
{
    juce::Point<int> outputAt (-1, -1);
    const auto lines = juce::StringArray::fromLines (text);
    std::vector<juce::Line<int>> wires;
    for (int i = 0; i < lines.size(); ++i)
    {
        juce::StringArray t;
        t.addTokens (lines[i], " ", "");
        if (t[0] == "SYMBOL" && t.size() >= 5)
        {
            out.add ("SYMBOL " + t[1] + " " + num (t[2].getIntValue() + dx) + " " + num (t[3].getIntValue() + dy) + " " + t[4]);
            continue;
        }
        if (t[0] == "WIRE" && t.size() >= 5)
        {
            wires.push_back ({ t[1].getIntValue() + dx, t[2].getIntValue() + dy, t[3].getIntValue() + dx, t[4].getIntValue() + dy });
            continue;
        }
        if (t[0] == "FLAG" && t.size() >= 4)
        {
            const int x = t[1].getIntValue() + dx, y = t[2].getIntValue() + dy;
            const bool pin = lines[i + 1].startsWith ("IOPIN ");
            if (pin)
                ++i;
            if (pin && t[3] == output)
            {
                outputAt = { x, y };
                continue;
            }
            out.flag (x, y, pin && t[3] == input ? name : t[3]);
            continue;
        }
        if (t[0] == "RECTANGLE" && t.size() >= 6)
        {
            out.extend (t[2].getIntValue() + dx, t[3].getIntValue() + dy);
            out.extend (t[4].getIntValue() + dx, t[5].getIntValue() + dy);
            continue;
        }
        if (t[0] == "SYMATTR")
            out.add (lines[i]);
    }
    for (size_t k = 0; k < wires.size();)
    {
        const auto& w = wires[k];
        const auto far = w.getStart() == outputAt ? w.getEnd() : w.getStart();
        if ((w.getStart() == outputAt || w.getEnd() == outputAt) && far.y == outputAt.y && far.x > outputAt.x)
        {
            outputAt = far;
            wires.erase (wires.begin() + (long) k);
            k = 0;
        }
        else
            ++k;
    }
    for (const auto& w : wires)
        out.wire (w.getStartX(), w.getStartY(), w.getEndX(), w.getEndY());
    return outputAt;
}

juce::Rectangle<int> frameOf (const juce::String& text)
{
    const auto at = text.indexOf ("\nRECTANGLE Normal ");
    const auto t = juce::StringArray::fromTokens (text.substring (at + 1).upToFirstOccurrenceOf ("\n", false, false), " ", "");
    return juce::Rectangle<int>::leftTopRightBottom (t[2].getIntValue(), t[3].getIntValue(), t[4].getIntValue(), t[5].getIntValue());
}

// The whole drawing: the shared network with the switch, the two channels' drawings below it; empty when the shared
// network is not a chain from the input to the switch or a channel's drawing marks no output.
juce::String compose (const circuit_definition& d, const channelSplit& split, const juce::String names[2], int resting,
                      const juce::String texts[2])
{
    const auto& sw = d.switches[(size_t) split.switchIndex];
    drawing out;
    int bottom = 0;
    if (! drawSharedNetwork (split, sw.name, names, resting, out, bottom))
        return {};
    // Each channel in a band of its own below, its output led right to a riser that joins them at the module's output.
    std::vector<juce::Point<int>> outputs;
    int top = bottom + 32, right = out.maxX;
    for (int k = 0; k < 2; ++k)
    {
        const auto frame = frameOf (texts[k]);
        const int dx = -frame.getX() - 8, dy = top - frame.getY();
        outputs.push_back (addChannel (out, texts[k], dx, dy, split.input, split.output, names[k]));
        if (outputs.back() == juce::Point<int> (-1, -1))
            return {};
        right = std::max (right, frame.getRight() + dx);
        top += frame.getHeight() + 16;
    }
    const int riser = right + 8;
    for (const auto& p : outputs)
        out.wire (p.x, p.y, riser, p.y);
    out.wire (riser, outputs[0].y, riser, outputs[1].y);
    out.flag (riser, outputs[0].y, split.output);
    out.add ("IOPIN " + num (riser) + " " + num (outputs[0].y) + " Out");
    out.extend (riser + 24, outputs[0].y - 24);
    juce::StringArray text;
    text.add ("Version 4");
    text.add ("SHEET 1 " + num (out.maxX + 16) + " " + num (out.maxY + 16));
    text.add ("RECTANGLE Normal " + num (out.minX - 8) + " " + num (out.minY - 8) + " " + num (out.maxX + 8) + " " + num (out.maxY + 8));
    text.addArray (out.lines);
    return text.joinIntoString ("\n") + "\n";
}
} // namespace

juce::String writeSwitchedChannelsSchematic (const circuit_definition& d, const std::vector<int>& switchStarts, juce::StringArray* faults)
{
    channelSplit split;
    if (! splitChannels (d, split, faults))
        return {};
    const auto& sw = d.switches[(size_t) split.switchIndex];
    const juce::String names[2] = { channelName (split, 0, sw.name), channelName (split, 1, sw.name) };
    const int start = split.switchIndex < (int) switchStarts.size() ? switchStarts[(size_t) split.switchIndex] : 0;
    // Each channel drawn as a ladder, or folded around its pot chain in each way that gives a clean drawing; the whole
    // drawing of the channels' ways with the fewest crossing wires between them that reads cleanly and fits the page.
    std::vector<std::pair<int, juce::String>> ways[2];
    for (int k = 0; k < 2; ++k)
    {
        const auto channel = channelDefinition (d, split, k);
        auto list = potChainSchematics (channel);
        list.insert (list.begin(), writeLadderSchematic (channel));
        for (const auto& text : list)
            if (text.isNotEmpty())
                ways[k].push_back ({ crossingWires (text), text });
        std::stable_sort (ways[k].begin(), ways[k].end(), [] (const auto& p, const auto& q) { return p.first < q.first; });
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t a = 0; a < ways[0].size(); ++a)
        for (size_t b = 0; b < ways[1].size(); ++b)
            pairs.push_back ({ a, b });
    std::stable_sort (pairs.begin(), pairs.end(), [&ways] (const auto& p, const auto& q)
                      { return ways[0][p.first].first + ways[1][p.second].first < ways[0][q.first].first + ways[1][q.second].first; });
    for (const auto& [a, b] : pairs)
    {
        const juce::String texts[2] = { ways[0][a].second, ways[1][b].second };
        const auto text = compose (d, split, names, start == 1 ? 1 : 0, texts);
        if (text.isEmpty())
        {
            if (faults != nullptr)
                faults->add ("the shared network is not a chain from the input to the switch, or a channel marks no output");
            continue;
        }
        const auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
        if (check.faults.isEmpty() && check.width <= pageFrame)
            return text;
        if (faults != nullptr)
            faults->add ("the switched drawing: " + check.faults.joinIntoString ("; ") + " (" + num (check.width) + " px wide)");
    }
    if (faults != nullptr && pairs.empty())
        faults->add ("no drawing of a channel");
    return {};
}
} // namespace tubeforge
