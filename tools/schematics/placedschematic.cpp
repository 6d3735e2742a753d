#include "tools/schematics/placedschematic.h"

#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <queue>
#include <set>

namespace tubeforge
{
namespace
{
// Everything stands on a grid of this many pixels: anchors, pins and the wires between them.
constexpr int grid = 16;
// The widest frame that opens no wider than the tweak page at the zoom its names read at.
constexpr int pageFrame = 896;
// The widest a drawing of more than 25 parts may be when none fits the page.
constexpr int screenFrame = 1600;
const juce::String ground ("0");

int textWidth (const juce::Font& f, const juce::String& t)
{
    return (int) std::ceil (f.getStringWidthFloat (t));
}

int snapDown (int v)
{
    return (int) std::floor ((double) v / grid) * grid;
}

bool isTube (const juce::String& symbol)
{
    return symbol == "triode" || symbol == "tetrode" || symbol == "opamp";
}

using point = juce::Point<int>;
using rect = juce::Rectangle<int>;

// A part in place: its symbol's anchor and orientation as the schematic text names them, its body, the box its name
// takes (as the panel prints it), and its pins with the nets they join and the way they point out of the body.
struct placedItem
{
    int element = -1;  // index into the elements; -1 for the mark of a module pin
    juce::String symbol, orient, name;
    int ax = 0, ay = 0;
    rect body, label;
    std::vector<point> pins, out;
    juce::StringArray nets;
    // Ground symbols and rail labels at its pins, the boxes they take.
    std::vector<rect> extras;
};

struct layoutFont
{
    juce::Font name { 11.0f, juce::Font::bold }, flag { 11.0f }, pin { 12.0f, juce::Font::bold };
};

class placedLayout
{
public:
    enum class core
    {
        pair,      // two triodes side by side over their tail
        potChain,  // the chain of pots to ground upright in one column
    };
    placedLayout (const circuit_definition& definition, core kindIn, int variantIn) : d (definition), kind (kindIn), variant (variantIn)
    {
        elements = schematicElementsOf (d);
    }

    // Recognises the pair and places its core; false when the class holds none.
    bool findPair()
    {
        int first = -1, second = -1;
        for (int i = 0; i < (int) elements.size(); ++i)
        {
            if (elements[(size_t) i].symbol != "triode")
                continue;
            for (int j = i + 1; j < (int) elements.size(); ++j)
                if (elements[(size_t) j].symbol == "triode" && elements[(size_t) j].nodes[2] == elements[(size_t) i].nodes[2])
                {
                    first = i, second = j;
                    break;
                }
            if (first >= 0)
                break;
        }
        if (first < 0)
            return false;
        // The first triode stands at the left: the one whose plate is listed first among the outputs.
        const auto& a = elements[(size_t) first].nodes[0];
        const auto& b = elements[(size_t) second].nodes[0];
        if (d.outputPins.indexOf (b) >= 0 && (d.outputPins.indexOf (a) < 0 || d.outputPins.indexOf (b) < d.outputPins.indexOf (a)))
            std::swap (first, second);
        left = first, right = second;
        cathode = elements[(size_t) left].nodes[2];
        return true;
    }

    bool build()
    {
        for (const auto& e : elements)
            if (e.symbol != "res" && e.symbol != "cap" && e.symbol != "ind" && e.symbol != "r_pot"
                && (kind == core::potChain ? (e.symbol != "triode" && e.symbol != "fixed_voltage")
                                           : (e.symbol != "triode" && e.symbol != "opamp" && e.symbol != "fixed_voltage" && e.symbol != "diode")))
                return fail (e.name + " has no place in the drawing"), false;
        if (kind == core::pair)
        {
            if (! findPair())
                return fail ("no two triodes share a cathode"), false;
            placeCore();
        }
        else if (! placePotChain())
            return fail ("no chain of pots to ground"), false;
        else if (! placeTubeStage())
            return fail ("no place for the tube's stage"), false;
        if (! placeRest())
            return false;
        placeMarks();
        if (! faults.isEmpty())
            return false;
        return route();
    }

    juce::String text() const;
    juce::StringArray faults;

private:
    void fail (const juce::String& why) { faults.add (why); }

    // ---- geometry of a part in place, as the legibility check and the panel see it
    placedItem pose (int element, const juce::String& orient, int bx, int by, bool swapEnds) const
    {
        const auto& e = elements[(size_t) element];
        placedItem p;
        p.element = element;
        p.symbol = e.symbol;
        p.orient = orient;
        p.name = e.component.isNotEmpty() ? e.component : e.name;
        int w = 32, h = 96;
        std::vector<point> shapePins;
        schematicSymbolShape (e.symbol, w, h, shapePins);
        if (orient == "R270")
        {
            p.body = { bx, by, h, w };
            p.ax = bx, p.ay = by + w;
        }
        else
        {
            p.body = { bx, by, w, h };
            p.ax = orient == "M0" ? bx + w : bx;
            p.ay = by;
        }
        for (const auto& s : shapePins)
        {
            point at;
            if (orient == "R270")
                at = { bx + s.y, by + w - s.x };
            else if (orient == "M0")
                at = { bx + w - s.x, by + s.y };
            else
                at = { bx + s.x, by + s.y };
            p.pins.push_back (at);
            p.out.push_back (at.x == p.body.getX()           ? point (-1, 0)
                             : at.x == p.body.getRight()     ? point (1, 0)
                             : at.y == p.body.getY()         ? point (0, -1)
                                                             : point (0, 1));
        }
        p.nets = e.nodes;
        if (swapEnds && p.nets.size() >= 2)
            p.nets.getReference (0).swapWith (p.nets.getReference (1));
        const int lw = std::max (widthOf (p.name, false), 72);
        const bool standing = p.body.getHeight() >= p.body.getWidth();
        // A pot with its wiper to the right and an amplifier carry their names above the wiper's or output's wire.
        const int up = (p.symbol == "r_pot" && orient == "R0") || p.symbol == "opamp" ? 32 : 14;
        if (standing && isTube (p.symbol) && orient == "M0")
            p.label = { p.body.getX() - 2 - lw, p.body.getCentreY() - up, lw, 28 };
        else if (standing)
            p.label = { p.body.getRight() + 2, p.body.getCentreY() - up, lw, 28 };
        else
            p.label = { p.body.getCentreX() - lw / 2, p.body.getBottom() + 1, lw, 28 };
        for (size_t k = 0; k < p.pins.size(); ++k)
        {
            const auto& n = p.nets[(int) k];
            if (n == ground)
                p.extras.push_back ({ p.pins[k].x - 16, p.pins[k].y, 32, 24 });
            else if (rail (n))
            {
                const int fw = widthOf (n, true);
                p.extras.push_back ({ p.pins[k].x - fw / 2, p.pins[k].y - grid - 16, fw, 14 });
            }
        }
        return p;
    }
    // Whether a net is a supply rail, asked once per net.
    bool rail (const juce::String& n) const
    {
        if (const auto it = rails.find (n); it != rails.end())
            return it->second;
        return rails[n] = isSchematicRail (d, n);
    }
    mutable std::map<juce::String, bool> rails;

    // Names measured once in the fonts the panel prints them with.
    int widthOf (const juce::String& text, bool flag) const
    {
        auto& cache = flag ? flagWidths : nameWidths;
        if (const auto it = cache.find (text); it != cache.end())
            return it->second;
        const layoutFont fonts;
        return cache[text] = textWidth (flag ? fonts.flag : fonts.name, text);
    }
    mutable std::map<juce::String, int> nameWidths, flagWidths;

    // Ground pins point down and rail pins up (the symbol and the label stand clear of the part).
    bool pinsFaceTheirRails (const placedItem& p) const
    {
        for (size_t k = 0; k < p.pins.size(); ++k)
        {
            const auto& n = p.nets[(int) k];
            if (n == ground && p.out[k] != point (0, 1))
                return false;
            if (rail (n) && p.out[k] != point (0, -1))
                return false;
        }
        return true;
    }
    std::vector<rect> footprint (const placedItem& p) const
    {
        std::vector<rect> r { p.body, p.label };
        r.insert (r.end(), p.extras.begin(), p.extras.end());
        return r;
    }
    // Whether two parts join the same two nets (a bank of parallel parts).
    static bool parallel (const placedItem& p, const placedItem& q)
    {
        // Pots are parallel when their wipers meet too.
        if (p.element < 0 || q.element < 0 || p.nets.size() != q.nets.size() || p.nets.size() < 2 || p.nets.size() > 3
            || (p.nets.size() == 3 && p.nets[2] != q.nets[2]))
            return false;
        return (q.nets[0] == p.nets[0] && q.nets[1] == p.nets[1]) || (q.nets[0] == p.nets[1] && q.nets[1] == p.nets[0]);
    }
    bool fits (const placedItem& p) const
    {
        const auto mine = footprint (p);
        for (const auto& q : items)
        {
            // A part of a bank may stand as close to the others as their names allow.
            const int room = parallel (p, q) ? -1 : margin();
            for (const auto& a : footprint (q))
                for (const auto& b : mine)
                    if (a.expanded (room).intersects (b))
                        return false;
        }
        // No pin of either part faces into the other.
        auto exitsClear = [] (const placedItem& from, const std::vector<rect>& boxes)
        {
            for (size_t k = 0; k < from.pins.size(); ++k)
            {
                const auto exit = from.pins[k] + from.out[k] * grid;
                for (const auto& b : boxes)
                    if (b.expanded (8).contains (exit))
                        return false;
            }
            return true;
        };
        for (const auto& q : items)
            if (! exitsClear (q, mine) || ! exitsClear (p, footprint (q)))
                return false;
        // No two pins of different nets leave through one place (facing each other across one free row, the first
        // wire drawn would wall in the other pin).
        for (const auto& q : items)
            for (size_t a = 0; a < q.pins.size(); ++a)
                for (size_t b = 0; b < p.pins.size(); ++b)
                    if (q.nets[(int) a] != p.nets[(int) b] && q.pins[a] + q.out[a] * grid == p.pins[b] + p.out[b] * grid)
                        return false;
        return true;
    }
    // The room kept free around every part for the wires.
    int margin() const { return (variant & 4) != 0 ? grid : 2 * grid; }
    void add (const placedItem& p)
    {
        items.push_back (p);
        placedElement.insert (p.element);
    }

    // ---- the pair's core: the triodes, their plate loads and the tail
    int twoPinOn (const juce::String& node, const std::function<bool (const schematicElement&, const juce::String&)>& accept) const
    {
        for (int i = 0; i < (int) elements.size(); ++i)
        {
            const auto& e = elements[(size_t) i];
            if (placedElement.count (i) > 0 || e.nodes.size() != 2 || (e.symbol != "res" && e.symbol != "cap" && e.symbol != "ind"))
                continue;
            const int k = e.nodes[0] == node ? 0 : (e.nodes[1] == node ? 1 : -1);
            if (k >= 0 && accept (e, e.nodes[1 - k]))
                return i;
        }
        return -1;
    }
    // The tail: the shortest chain of resistors (or a pot's ends) from the cathodes down to ground, avoiding the
    // triodes' other pins.
    std::vector<std::pair<int, bool>> tailChain() const
    {
        juce::StringArray tubePins;
        for (const int t : { left, right })
            tubePins.add (elements[(size_t) t].nodes[0]), tubePins.add (elements[(size_t) t].nodes[1]);
        std::map<juce::String, std::pair<int, juce::String>> from;  // node -> (element, previous node)
        std::vector<juce::String> queue { cathode };
        from[cathode] = { -1, {} };
        for (size_t q = 0; q < queue.size(); ++q)
        {
            const auto at = queue[q];
            if (at == ground)
                break;
            for (int i = 0; i < (int) elements.size(); ++i)
            {
                const auto& e = elements[(size_t) i];
                if (e.symbol != "res" && e.symbol != "r_pot")
                    continue;
                const int k = e.nodes[0] == at ? 0 : (e.nodes[1] == at ? 1 : -1);
                if (k < 0)
                    continue;
                const auto next = e.nodes[1 - k];
                if (from.count (next) > 0 || tubePins.contains (next) || rail (next))
                    continue;
                from[next] = { i, at };
                queue.push_back (next);
            }
        }
        std::vector<std::pair<int, bool>> chain;  // element, whether its first node is the lower end
        if (from.count (ground) == 0)
            return chain;
        for (juce::String at = ground; at != cathode; at = from[at].second)
        {
            const auto& e = elements[(size_t) from[at].first];
            chain.insert (chain.begin(), { from[at].first, e.nodes[0] == at });
        }
        return chain;
    }

    void placeCore()
    {
        const layoutFont fonts;
        const auto labelOf = [&] (int t)
        {
            const auto& e = elements[(size_t) t];
            return std::max (textWidth (fonts.name, e.component.isNotEmpty() ? e.component : e.name), 72);
        };
        const int x1 = ((variant & 3) + 5) % 4 * 64 + 256;
        // The triodes' names stand between them, the tail below the middle of the two cathodes.
        const int gap = ((2 + labelOf (left) + 32 + labelOf (right) + 2 + grid - 1) / grid) * grid;
        const int x2 = x1 + 96 + gap;
        coreTop = 256;
        add (pose (left, "R0", x1, coreTop, false));
        add (pose (right, "M0", x2, coreTop, false));
        const int leftCathode = x1 + 64, rightCathode = x2 + 32;
        const int column = snapDown ((leftCathode + rightCathode) / 2);
        coreColumn = column;
        int y = coreTop + 96 + 48;
        for (const auto& [element, lowerFirst] : tailChain())
        {
            const auto& e = elements[(size_t) element];
            if (e.symbol == "r_pot")
            {
                auto p = pose (element, "R0", column - 16, y, false);
                if (lowerFirst)
                    p.nets.getReference (0).swapWith (p.nets.getReference (1));
                add (p);
            }
            else
                add (pose (element, "R0", column - 16, y, lowerFirst));
            y += 96 + 48;
        }
        // A plate load hangs from its rail straight above the plate.
        for (const int t : { left, right })
        {
            const auto plate = elements[(size_t) t].nodes[0];
            const int px = t == left ? x1 + 64 : x2 + 32;
            const int load = twoPinOn (plate, [this] (const schematicElement&, const juce::String& other) { return rail (other); });
            if (load < 0)
                continue;
            const auto& e = elements[(size_t) load];
            add (pose (load, "R0", px - 16, coreTop - 48 - 96, e.nodes[0] == plate));
        }
    }

    // ---- a passive network's core: the chain down to ground that holds the most pots (a part at ground, then pots
    // only) stands upright in one column, from its top down to ground; each pot's wiper faces the side its parts lie on
    void placePotChainAt (const std::vector<int>& chain, const std::vector<juce::String>& nodes, int column)
    {
        const auto side = sides();
        int y = coreTop;
        for (size_t k = chain.size(); k-- > 0;)
        {
            const auto top = nodes[k], bottom = k > 0 ? nodes[k - 1] : ground;
            const int i = chain[k];
            const auto& e = elements[(size_t) i];
            const bool swap = e.nodes[0] != top;
            if (e.symbol == "r_pot")
            {
                const auto it = side.find (e.nodes[2]);
                const bool wiperLeft = it != side.end() && it->second < 0;
                add (pose (i, wiperLeft ? "M0" : "R0", column - (wiperLeft ? 32 : 16), y, swap));
            }
            else
                add (pose (i, "R0", column - 16, y, swap));
            y += 96 + 48;
        }
    }
    // The network's longest chain of pots stands in one column; a second chain of pots of its own (a second channel
    // of the stack) stands in a column to its right.
    bool placePotChain()
    {
        coreColumn = ((variant & 3) + 1) % 4 * 64 + 256;
        coreTop = 128;
        if (! placeOnePotChain (coreColumn, 1))
            return false;
        placeOnePotChain (coreColumn + 384, 2);
        return true;
    }
    bool placeOnePotChain (int column, int fewestPots)
    {
        auto isPot = [] (const schematicElement& e) { return e.symbol == "r_pot" || e.component.containsIgnoreCase ("POT"); };
        std::vector<int> best, path;
        std::vector<juce::String> bestNodes, nodes;
        int bestPots = 0;
        std::function<void (const juce::String&, int)> climb = [&] (const juce::String& at, int pots)
        {
            if (pots > bestPots || (pots == bestPots && path.size() > best.size()))
                best = path, bestNodes = nodes, bestPots = pots;
            for (int i = 0; i < (int) elements.size(); ++i)
            {
                const auto& e = elements[(size_t) i];
                if (! isPot (e) || placedElement.count (i) > 0 || std::find (path.begin(), path.end(), i) != path.end())
                    continue;
                const int k = e.nodes[0] == at ? 1 : (e.nodes[1] == at ? 0 : -1);
                if (k < 0 || e.nodes[k] == ground || isSchematicSignalInput (d, e.nodes[k]) || rail (e.nodes[k]) || netPlaced (e.nodes[k])
                    || std::find (nodes.begin(), nodes.end(), e.nodes[k]) != nodes.end())
                    continue;
                path.push_back (i), nodes.push_back (e.nodes[k]);
                climb (e.nodes[k], pots + 1);
                path.pop_back(), nodes.pop_back();
            }
        };
        for (int i = 0; i < (int) elements.size(); ++i)
        {
            const auto& e = elements[(size_t) i];
            const int k = e.nodes[0] == ground ? 1 : (e.nodes[1] == ground ? 0 : -1);
            if (k < 0 || placedElement.count (i) > 0 || e.nodes[k] == ground || isSchematicSignalInput (d, e.nodes[k]) || rail (e.nodes[k])
                || netPlaced (e.nodes[k]))
                continue;
            path = { i }, nodes = { e.nodes[k] };
            climb (e.nodes[k], isPot (e) ? 1 : 0);
        }
        if (best.empty() || bestPots < fewestPots)
            return false;
        placePotChainAt (best, bestNodes, column);
        return true;
    }

    // A network around a tube (a stage with its tone network between plate and grid): the tube stands as a stage
    // above and right of the pot chain, its plate load hanging from its rail straight above the plate and its cathode
    // part standing on ground straight below the cathode; the network's parts then take their places around it.
    bool placeTubeStage()
    {
        int tube = -1;
        for (int i = 0; i < (int) elements.size(); ++i)
            if (elements[(size_t) i].symbol == "triode")
            {
                if (tube >= 0)
                    return false;
                tube = i;
            }
        if (tube < 0)
            return true;
        const auto& e = elements[(size_t) tube];
        const auto plate = e.nodes[0], cathodeNode = e.nodes[2];
        const int load = twoPinOn (plate, [this] (const schematicElement&, const juce::String& other) { return rail (other); });
        const int right = pageFrame - ((variant & 8) != 0 ? 32 : 48);
        int top = coreTop;
        for (const auto& q : items)
            top = std::min (top, q.body.getY());
        for (int by = top - 96 - 48; by <= top + 6 * 144; by += 48)
            for (int bx = snapDown (right - 96 - 2 - std::max (widthOf (e.component.isNotEmpty() ? e.component : e.name, false), 72)); bx >= 0;
                 bx -= 64)
            {
                std::vector<placedItem> stage { pose (tube, "R0", bx, by, false) };
                const int px = bx + 64;
                if (load >= 0)
                    stage.push_back (pose (load, "R0", px - 16, by - 48 - 96, elements[(size_t) load].nodes[0] == plate));
                const int leak = twoPinOn (cathodeNode, [] (const schematicElement& k, const juce::String& other) { return other == ground && k.symbol == "res"; });
                if (leak >= 0)
                    stage.push_back (pose (leak, "R0", px - 16, by + 96 + 48, elements[(size_t) leak].nodes[0] != cathodeNode));
                const auto before = items.size();
                bool ok = true;
                for (const auto& p : stage)
                {
                    if (p.label.getRight() > right || ! fits (p) || ! pinsFaceTheirRails (p))
                    {
                        ok = false;
                        break;
                    }
                    add (p);
                }
                if (ok)
                    return true;
                while (items.size() > before)
                {
                    placedElement.erase (items.back().element);
                    items.pop_back();
                }
            }
        return false;
    }

    // ---- the other parts: each in the free place nearest the nodes it joins
    int distanceToNet (const point& at, const juce::String& net) const
    {
        int best = -1;
        for (const auto& q : items)
            for (size_t k = 0; k < q.pins.size(); ++k)
                if (q.nets[(int) k] == net)
                {
                    const int dd = std::abs (q.pins[k].x - at.x) + std::abs (q.pins[k].y - at.y);
                    best = best < 0 ? dd : std::min (best, dd);
                }
        return best;
    }
    bool netPlaced (const juce::String& net) const
    {
        for (const auto& q : items)
            if (q.nets.contains (net))
                return true;
        return false;
    }
    std::vector<placedItem> posesOf (int element, int bx, int by) const
    {
        const auto& e = elements[(size_t) element];
        std::vector<placedItem> out;
        if (e.symbol == "r_pot")
            for (const char* o : { "R0", "M0" })
                for (const bool swap : { false, true })
                    out.push_back (pose (element, o, bx, by, swap));
        else if (e.nodes.size() == 2)
        {
            for (const char* o : { "R0", "R270" })
                for (const bool swap : { false, true })
                    if (e.symbol != "diode" || ! swap)
                        out.push_back (pose (element, o, bx, by, swap));
        }
        else
            out.push_back (pose (element, "R0", bx, by, false));
        return out;
    }
    // Which triode's side a node belongs to: -1 the left one's (nearer its grid), 1 the right one's, 0 neither.
    std::map<juce::String, int> sides() const
    {
        auto from = [this] (const juce::StringArray& starts)
        {
            std::map<juce::String, int> dist;
            std::vector<juce::String> queue;
            for (const auto& start : starts)
                dist[start] = 0, queue.push_back (start);
            for (size_t q = 0; q < queue.size(); ++q)
                for (int i = 0; i < (int) elements.size(); ++i)
                    if (i != left && i != right && elements[(size_t) i].nodes.contains (queue[q]))
                        for (const auto& n : elements[(size_t) i].nodes)
                            if (n != ground && ! rail (n) && dist.count (n) == 0)
                                dist[n] = dist[queue[q]] + 1, queue.push_back (n);
            return dist;
        };
        juce::StringArray leftSeeds, rightSeeds;
        if (kind == core::pair)
            leftSeeds.add (elements[(size_t) left].nodes[1]), rightSeeds.add (elements[(size_t) right].nodes[1]);
        else
            for (const auto& e : elements)
                for (const auto& n : e.nodes)
                    if (isSchematicSignalInput (d, n))
                        leftSeeds.addIfNotAlreadyThere (n);
                    else if (d.outputPins.contains (n))
                        rightSeeds.addIfNotAlreadyThere (n);
        const auto a = from (leftSeeds), b = from (rightSeeds);
        std::map<juce::String, int> side;
        for (const auto& [n, da] : a)
            side[n] = b.count (n) == 0 || da < b.at (n) ? -1 : (da > b.at (n) ? 1 : 0);
        for (const auto& [n, db] : b)
            if (a.count (n) == 0)
                side[n] = 1;
        return side;
    }

    // The places beside a part in place for one parallel to it: upright on its row at either side, or lying stacked on
    // it a row or more above or below, centred on it; each with how far it is.
    std::vector<std::pair<placedItem, long>> twinPoses (int element, const placedItem& q, int fromX, int toX) const
    {
        std::vector<std::pair<placedItem, long>> out;
        if (! parallel (pose (element, "R0", 0, 0, false), q))
            return out;
        for (const auto& o : posesOf (element, 0, 0))
        {
            const bool lying = o.orient == "R270";
            if (lying != (q.orient == "R270"))
                continue;
            for (int k = -3; k <= 3; ++k)
                for (int along = 1; along <= (lying ? 1 : 12); ++along)
                    for (const int sign : { -1, 1 })
                    {
                        const int bx = lying ? q.body.getCentreX() - o.body.getWidth() / 2 : q.body.getX() + sign * along * grid;
                        const int by = lying ? q.body.getY() + k * 64 : q.body.getCentreY() - o.body.getHeight() / 2;
                        if ((lying && (k == 0 || sign < 0)) || (! lying && k != 0) || bx % grid != 0 || by % grid != 0)
                            continue;
                        auto t = pose (element, o.orient, bx, by, o.nets[0] != elements[(size_t) element].nodes[0]);
                        if (pinsFaceTheirRails (t) && t.body.getX() >= fromX && t.label.getX() >= fromX && t.label.getRight() <= toX)
                            out.push_back ({ t, std::abs (k) * 10 + along });
                    }
        }
        return out;
    }

    bool placeRest()
    {
        const int fromX = 0, toX = pageFrame - ((variant & 8) != 0 ? 32 : 48);
        const auto side = sides();
        for (;;)
        {
            // The part with the most pins on nets already drawn.
            int pick = -1, pickJoined = -1;
            for (int i = 0; i < (int) elements.size(); ++i)
            {
                if (placedElement.count (i) > 0)
                    continue;
                int joined = 0;
                for (const auto& n : elements[(size_t) i].nodes)
                    joined += n != ground && ! rail (n) && netPlaced (n) ? 1 : 0;
                if (joined > pickJoined)
                    pick = i, pickJoined = joined;
            }
            if (pick < 0)
                return true;
            // Where each net can be reached: the points just outside its placed pins.
            std::map<juce::String, std::vector<point>> reach;
            for (const auto& q : items)
                for (size_t k = 0; k < q.pins.size(); ++k)
                    reach[q.nets[(int) k]].push_back (q.pins[k] + q.out[k] * grid);
            int partSide = 0;
            for (const auto& n : elements[(size_t) pick].nodes)
                if (const auto it = side.find (n); it != side.end())
                    partSide += it->second;
            int top = 0, bottom = 0;
            for (const auto& q : items)
                top = std::min (top, q.body.getY()), bottom = std::max (bottom, q.body.getBottom());
            long bestScore = -1;
            placedItem best;
            // The places tried: those that bring a pin within a few rows of where its net can be reached, or any
            // place for a part that joins nothing drawn yet.
            std::set<std::pair<int, int>> places;
            for (const auto& n : elements[(size_t) pick].nodes)
                if (const auto it = reach.find (n); it != reach.end() && n != ground && ! rail (n))
                    for (const auto& r : it->second)
                        for (int dy = -14; dy <= 14; ++dy)
                            for (int dx = -14; dx <= 14; ++dx)
                                for (const auto& [px, py] : { std::make_pair (0, 0), std::make_pair (-96, 0), std::make_pair (0, -96), std::make_pair (-48, -48) })
                                    places.insert ({ snapDown (r.x + px) + dx * grid, snapDown (r.y + py) + dy * grid });
            // A part parallel to one in place stands beside it on its row (upright) or lies stacked on it, centred
            // (lying), so that the bank reads as one; elsewhere only when no such place is free.
            for (const auto& q : items)
                for (const auto& [t, score] : twinPoses (pick, q, fromX, toX))
                    if ((bestScore < 0 || score < bestScore) && fits (t))
                        bestScore = score, best = t;
            // The first part of a bank takes a place that leaves room for the next one beside it.
            int sibling = -1;
            {
                const auto probe = pose (pick, "R0", 0, 0, false);
                for (int i = 0; i < (int) elements.size() && bestScore < 0; ++i)
                    if (i != pick && placedElement.count (i) == 0 && parallel (probe, pose (i, "R0", 0, 0, false)))
                        sibling = i;
            }
            auto roomForSibling = [&] (const placedItem& p)
            {
                if (sibling < 0)
                    return true;
                items.push_back (p);
                bool room = false;
                for (const auto& [t, score] : twinPoses (sibling, p, fromX, toX))
                    if (fits (t))
                    {
                        room = true;
                        break;
                    }
                items.pop_back();
                return room;
            };
            for (int pass = 0; pass < 2 && bestScore < 0; ++pass)
            {
            if (pass > 0 || places.empty())
                for (int by = top - 320; by <= bottom + 320; by += grid)
                    for (int bx = fromX; bx <= toX; bx += grid)
                        places.insert ({ bx, by });
            for (const auto& [bx, by] : places)
                    for (const auto& p : posesOf (pick, bx, by))
                    {
                        if (bx < fromX || by < top - 320 || by > bottom + 320)
                            continue;
                        if (p.body.getRight() > toX || p.label.getX() < fromX || p.label.getRight() > toX || ! pinsFaceTheirRails (p))
                            continue;
                        // Some ways lay the first part of a bank down, so that the bank stacks as one rung.
                        if ((variant & 16) != 0 && sibling >= 0 && p.orient != "R270")
                            continue;
                        long score = 0;
                        for (size_t k = 0; k < p.pins.size(); ++k)
                        {
                            const auto& n = p.nets[(int) k];
                            const auto it = reach.find (n);
                            if (n == ground || rail (n) || it == reach.end())
                                continue;
                            const auto exit = p.pins[k] + p.out[k] * grid;
                            int dd = 1 << 20;
                            for (const auto& r : it->second)
                                dd = std::min (dd, std::abs (r.x - exit.x) + std::abs (r.y - exit.y));
                            score += dd;
                        }
                        // On its triode's side of the tail, rather below the pair than above it, and near it.
                        const int beyond = partSide < 0 ? p.body.getRight() - coreColumn : (partSide > 0 ? coreColumn - p.body.getX() : 0);
                        score += 2 * std::max (0, beyond);
                        score += std::max (0, coreTop - 160 - p.body.getY()) / 4 + std::abs (p.body.getCentreY() - coreTop) / 32;
                        if ((bestScore < 0 || score < bestScore) && fits (p) && (pass > 0 || roomForSibling (p)))
                            bestScore = score, best = p;
                    }
            }
            if (bestScore < 0)
                return fail ("no place for " + elements[(size_t) pick].name), false;
            add (best);
        }
    }

    // The module's pins: a mark beside the nearest end of its net.
    void placeMarks()
    {
        const layoutFont fonts;
        juce::StringArray nets;
        for (const auto& q : items)
            for (const auto& n : q.nets)
                if ((isSchematicSignalInput (d, n) || d.outputPins.contains (n)) && ! nets.contains (n))
                    nets.add (n);
        for (const auto& n : nets)
        {
            const bool input = isSchematicSignalInput (d, n);
            const int w = textWidth (fonts.pin, n);
            long bestScore = -1;
            placedItem best;
            for (const auto& q : items)
                for (size_t k = 0; k < q.pins.size(); ++k)
                {
                    if (q.nets[(int) k] != n)
                        continue;
                    for (int dy = -6; dy <= 6; ++dy)
                        for (int dx = -8; dx <= 8; ++dx)
                        {
                            placedItem m;
                            m.name = n;
                            m.symbol = input ? "In" : "Out";
                            const point at = q.pins[k] + q.out[k] * grid + point (dx, dy) * grid;
                            m.pins = { at };
                            m.out = { point (0, 1) };
                            m.nets = { n };
                            m.body = { at.x - w / 2, at.y - 16, w, 14 };
                            m.label = m.body;
                            const long score = std::abs (dx) + std::abs (dy) + (input ? dx : -dx);
                            if ((bestScore < 0 || score < bestScore) && m.body.getX() >= 0 && m.body.getRight() <= pageFrame - 48 && fits (m))
                                bestScore = score, best = m;
                        }
                }
            if (bestScore < 0)
                return fail ("no place for the mark of " + n);
            items.push_back (best);
        }
    }

    // ---- wires: each net's pins joined one after the other to what the net already has, along the grid
    struct cell
    {
        int net = -1;
        bool h = false, v = false, node = false;
    };
    bool route()
    {
        int minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (const auto& q : items)
            for (const auto& r : footprint (q))
                minX = std::min (minX, r.getX()), minY = std::min (minY, r.getY()), maxX = std::max (maxX, r.getRight()),
                maxY = std::max (maxY, r.getBottom());
        originX = snapDown (minX) - 4 * grid, originY = snapDown (minY) - 4 * grid;
        cols = (maxX - originX) / grid + 5, rows = (maxY - originY) / grid + 5;
        cells.assign ((size_t) (cols * rows), {});
        blocked.assign ((size_t) (cols * rows), false);
        for (int iy = 0; iy < rows; ++iy)
            for (int ix = 0; ix < cols; ++ix)
            {
                const point at { originX + ix * grid, originY + iy * grid };
                bool b = false;
                for (const auto& q : items)
                {
                    b = b || (q.element >= 0 && q.body.expanded (grid - 1).contains (at)) || (q.element < 0 && q.body.expanded (1).contains (at))
                        || (q.element >= 0 && q.label.expanded (3).contains (at));
                    for (const auto& r : q.extras)
                        b = b || r.expanded (6).contains (at);
                }
                blocked[(size_t) (iy * cols + ix)] = b;
            }
        // Pins: nodes of their nets; the rails' short leads up to their labels.
        pinsOfNet.clear();
        for (const auto& q : items)
            for (size_t k = 0; k < q.pins.size(); ++k)
            {
                const auto& n = q.nets[(int) k];
                const int id = netId (n);
                if (! inside (q.pins[k]))
                    return fail ("a pin outside the drawing"), false;
                auto& c = at (q.pins[k]);
                c.net = id, c.node = true;
                blocked[index (q.pins[k])] = false;
                if (rail (n))
                {
                    const auto up = q.pins[k] + point (0, -grid);
                    if (inside (up))
                        at (up).net = id, at (up).node = true;
                    railLeads.push_back ({ q.pins[k], up, n });
                }
                else if (n != ground)
                    pinsOfNet[n].push_back ({ q.pins[k], q.out[k] });
            }
        // A wire runs straight for two steps out of a mirrored tube's grid (a pin at its right), so that nothing but
        // the grid's wire stands beside it and the name at its left reads as its own.
        straight.assign (cells.size(), false);
        for (const auto& q : items)
            if (isTube (q.symbol) && q.orient == "M0")
                for (size_t k = 0; k < q.pins.size(); ++k)
                    if (q.out[k].y == 0)
                        for (const int steps : { 1, 2 })
                            if (const auto p = q.pins[k] + q.out[k] * (grid * steps); inside (p))
                                straight[index (p)] = true;
        // What the grid holds before any wire: the pins and the rails' leads, which no wire may take.
        bare = cells;
        history.assign (cells.size(), 0);
        // Nets with the fewest pins first, then those spanning least.
        std::vector<juce::String> order;
        for (const auto& [n, list] : pinsOfNet)
            if (list.size() >= 2)
                order.push_back (n);
        auto span = [&] (const juce::String& n)
        {
            const auto& list = pinsOfNet[n];
            int a = 1 << 20, b = -(1 << 20), c = 1 << 20, e = -(1 << 20);
            for (const auto& [p, o] : list)
                a = std::min (a, p.x), b = std::max (b, p.x), c = std::min (c, p.y), e = std::max (e, p.y);
            return (b - a) + (e - c);
        };
        std::stable_sort (order.begin(), order.end(), [&] (const juce::String& p, const juce::String& q)
                          { return pinsOfNet[p].size() != pinsOfNet[q].size() ? pinsOfNet[p].size() < pinsOfNet[q].size() : span (p) < span (q); });
        // Some ways route the nets with the most pins first (their pins would be walled in by the small nets' wires).
        if ((variant & 1) != 0)
            std::stable_sort (order.begin(), order.end(), [&] (const juce::String& p, const juce::String& q) { return pinsOfNet[p].size() > pinsOfNet[q].size(); });
        // A net whose pin the wires drawn before wall in takes its way through them: the nets in its way are torn up,
        // the net is drawn, and they are drawn again after it, each time around what is there; a bounded number of
        // times, so that two nets that wall in each other end the search.
        std::deque<juce::String> queue (order.begin(), order.end());
        int tornUp = 0;
        const int mostTornUp = 4 * (int) order.size() + 8;
        while (! queue.empty())
        {
            const auto n = queue.front();
            queue.pop_front();
            std::set<int> inTheWay;
            if (routeNet (n, inTheWay))
                continue;
            if (inTheWay.empty())
                return fail ("no way for the wire of " + n + " (parts wall in a pin)"), false;
            if (++tornUp > mostTornUp)
                return fail ("no way for the wire of " + n + " after tearing up " + juce::String (mostTornUp) + " nets' wires"), false;
            paths.erase (netId (n));
            for (const int other : inTheWay)
            {
                paths.erase (other);
                queue.push_front (netNames[(size_t) other]);
            }
            queue.push_front (n);
            redraw();
        }
        return true;
    }

    // Draws one net: its pins joined one after the other to what it already has, the nearest first. When a pin cannot
    // be reached, inTheWay names the other nets whose wires stand in the way it would take.
    bool routeNet (const juce::String& n, std::set<int>& inTheWay)
    {
        const auto& list = pinsOfNet[n];
        const int id = netId (n);
        std::set<int> tree { (int) index (list[0].first) };
        std::vector<bool> done (list.size(), false);
        done[0] = true;
        for (size_t round = 1; round < list.size(); ++round)
        {
            // The pin nearest what the net has.
            size_t next = 0;
            int nearest = -1;
            for (size_t k = 0; k < list.size(); ++k)
                if (! done[k])
                    for (const int t : tree)
                    {
                        const int dd = std::abs (list[k].first.x - xOf (t)) + std::abs (list[k].first.y - yOf (t));
                        if (nearest < 0 || dd < nearest)
                            nearest = dd, next = k;
                    }
            done[next] = true;
            std::vector<int> path;
            if (search (id, list[next].first, list[next].second, tree, false, path, inTheWay))
            {
                commit (id, path, &tree);
                paths[id].push_back (path);
                continue;
            }
            // The way it would take through the other nets' wires, and whose they are; its cells cost more from now
            // on, so that the nets torn up for it take other ways.
            if (search (id, list[next].first, list[next].second, tree, true, path, inTheWay))
                for (const int s : path)
                    history[(size_t) (s / 4)] += 2;
            return false;
        }
        return true;
    }

    // The grid again from its pins and the wires of the nets drawn.
    void redraw()
    {
        cells = bare;
        edges.clear();
        for (const auto& [net, list] : paths)
            for (const auto& path : list)
                commit (net, path, nullptr);
    }

    bool isMark (point p) const
    {
        for (const auto& q : items)
            if (q.element < 0 && q.pins[0] == p)
                return true;
        return false;
    }
    int netId (const juce::String& n)
    {
        const auto it = std::find (netNames.begin(), netNames.end(), n);
        if (it != netNames.end())
            return (int) (it - netNames.begin());
        netNames.push_back (n);
        return (int) netNames.size() - 1;
    }
    bool inside (point p) const
    {
        const int ix = (p.x - originX) / grid, iy = (p.y - originY) / grid;
        return (p.x - originX) % grid == 0 && (p.y - originY) % grid == 0 && ix >= 0 && iy >= 0 && ix < cols && iy < rows;
    }
    size_t index (point p) const { return (size_t) (((p.y - originY) / grid) * cols + (p.x - originX) / grid); }
    cell& at (point p) { return cells[index (p)]; }
    int xOf (int i) const { return originX + (i % cols) * grid; }
    int yOf (int i) const { return originY + (i / cols) * grid; }

    // A shortest way with few bends from a pin (leaving the way it points) to the net's tree; crossing another net's
    // straight wire is allowed, running along it or through its joints is not. Through, the way may also run along
    // other nets' wires and through their joints (never through a part, a name or a pin), at a high price per step;
    // inTheWay then collects the nets it runs through.
    bool search (int net, point from, point outward, const std::set<int>& tree, bool through, std::vector<int>& path, std::set<int>& inTheWay)
    {
        static const int dx[4] = { 1, -1, 0, 0 }, dy[4] = { 0, 0, 1, -1 };
        const int start = (int) index (from);
        const size_t states = cells.size() * 4;
        std::vector<int> cost (states, 1 << 30), back (states, -1), crossed (through ? states : 0, -1);
        using entry = std::pair<int, int>;
        std::priority_queue<entry, std::vector<entry>, std::greater<entry>> open;
        int startDir = 0;
        for (int k = 0; k < 4; ++k)
            if (dx[k] == outward.x && dy[k] == outward.y)
                startDir = k;
        cost[(size_t) start * 4 + (size_t) startDir] = 0;
        open.push ({ 0, start * 4 + startDir });
        int reached = -1;
        // A mark of a module pin may be left any way but up (its name stands above it).
        const bool fromMark = isMark (from);
        constexpr int throughPrice = 40;
        while (! open.empty())
        {
            const auto [c, s] = open.top();
            open.pop();
            if (c != cost[(size_t) s])
                continue;
            const int i = s / 4, dir = s % 4;
            if (i != start && tree.count (i) > 0)
            {
                reached = s;
                break;
            }
            const auto& here = cells[(size_t) i];
            const bool crossing = i != start && here.net >= 0 && here.net != net;
            for (int k = 0; k < 4; ++k)
            {
                if (i == start && (fromMark ? dy[k] < 0 : k != startDir))
                    continue;
                if (straight[(size_t) i] && i != start && k != dir)
                    continue;
                // The net whose wire this step runs along or through, when only a way through may take it.
                int along = -1;
                if (crossing && k != dir)
                {
                    if (! through || bare[(size_t) i].net >= 0)
                        continue;
                    along = here.net;
                }
                if ((dx[k] == -dx[dir] && dx[k] != 0) || (dy[k] == -dy[dir] && dy[k] != 0))
                    continue;
                const int x = i % cols + dx[k], y = i / cols + dy[k];
                if (x < 0 || y < 0 || x >= cols || y >= rows)
                    continue;
                const int j = y * cols + x;
                const auto& there = cells[(size_t) j];
                const bool target = tree.count (j) > 0;
                if (straight[(size_t) j] && dx[k] == 0)
                    continue;
                if (! target)
                {
                    if (blocked[(size_t) j] || (there.net == net))
                        continue;
                    const bool joint = there.node;
                    const bool runsAlong = there.net >= 0 && ((dx[k] != 0 && there.h) || (dy[k] != 0 && there.v));
                    if (joint || runsAlong)
                    {
                        if (! through || bare[(size_t) j].net >= 0)
                            continue;
                        along = there.net;
                    }
                }
                else if (there.node && ! there.h && ! there.v)
                {
                    // A pin of the tree is entered from the way it points.
                    bool fromOutside = false;
                    for (const auto& q : items)
                        for (size_t p = 0; p < q.pins.size(); ++p)
                            if ((int) index (q.pins[p]) == j && (q.element < 0 ? dy[k] >= 0 : q.out[p] == point (-dx[k], -dy[k])))
                                fromOutside = true;
                    if (! fromOutside)
                        continue;
                }
                const int step = 1 + (k != dir && i != start ? 3 : 0) + (there.net >= 0 && there.net != net ? 2 : 0) + history[(size_t) j]
                                 + (along >= 0 ? throughPrice : 0);
                const int ns = j * 4 + k;
                if (c + step < cost[(size_t) ns])
                {
                    cost[(size_t) ns] = c + step;
                    back[(size_t) ns] = s;
                    if (through)
                        crossed[(size_t) ns] = along;
                    open.push ({ c + step, ns });
                }
            }
        }
        if (reached < 0)
            return false;
        path.clear();
        for (int s = reached; s >= 0; s = back[(size_t) s])
        {
            path.push_back (s);
            if (through && crossed[(size_t) s] >= 0)
                inTheWay.insert (crossed[(size_t) s]);
        }
        std::reverse (path.begin(), path.end());
        return true;
    }

    // Lays a way found by search() on the grid as the net's wire.
    void commit (int net, const std::vector<int>& path, std::set<int>* tree)
    {
        for (size_t k = 0; k < path.size(); ++k)
        {
            const int i = path[k] / 4;
            auto& c = cells[(size_t) i];
            const bool end = k == 0 || k + 1 == path.size();
            const bool bend = ! end && path[k] % 4 != path[k + 1] % 4;
            const bool horizontal = (k > 0 && path[k] % 4 < 2) || (k + 1 < path.size() && path[k + 1] % 4 < 2);
            const bool vertical = (k > 0 && path[k] % 4 >= 2) || (k + 1 < path.size() && path[k + 1] % 4 >= 2);
            if (k > 0)
                edges[net].insert ({ path[k - 1] / 4, i });
            if (c.net >= 0 && c.net != net)
                continue;  // a crossing keeps the other net's cell
            c.net = net;
            c.h = c.h || horizontal;
            c.v = c.v || vertical;
            c.node = c.node || end || bend;
            if (tree != nullptr)
                tree->insert (i);
        }
    }

    const circuit_definition& d;
    const core kind;
    const int variant;
    std::vector<schematicElement> elements;
    int left = -1, right = -1, coreTop = 0, coreColumn = 0;
    juce::String cathode;
    std::vector<placedItem> items;
    std::set<int> placedElement;
    int originX = 0, originY = 0, cols = 0, rows = 0;
    std::vector<cell> cells, bare;
    std::vector<bool> blocked, straight;
    // How often a cell stood in the way a net had to take through others: each time it costs that much more.
    std::vector<int> history;
    std::map<juce::String, std::vector<std::pair<point, point>>> pinsOfNet;  // pin, the way it points
    std::map<int, std::vector<std::vector<int>>> paths;                       // each net's wires as found
    std::vector<juce::String> netNames;
    std::map<int, std::set<std::pair<int, int>>> edges;
    struct railLead
    {
        point pin, end;
        juce::String net;
    };
    std::vector<railLead> railLeads;
};

juce::String placedLayout::text() const
{
    juce::StringArray out;
    rect frame;
    auto extend = [&frame] (rect r) { frame = frame.isEmpty() ? r : frame.getUnion (r); };
    for (const auto& q : items)
    {
        for (const auto& r : footprint (q))
            extend (r);
        if (q.element < 0)
            continue;
        out.add ("SYMBOL " + q.symbol + " " + juce::String (q.ax) + " " + juce::String (q.ay) + " " + q.orient);
        out.add ("SYMATTR InstName " + q.name);
        for (size_t k = 0; k < q.pins.size(); ++k)
            if (q.nets[(int) k] == ground)
                out.add ("FLAG " + juce::String (q.pins[k].x) + " " + juce::String (q.pins[k].y) + " 0");
    }
    for (const auto& r : railLeads)
    {
        out.add ("WIRE " + juce::String (r.pin.x) + " " + juce::String (r.pin.y) + " " + juce::String (r.end.x) + " " + juce::String (r.end.y));
        out.add ("FLAG " + juce::String (r.end.x) + " " + juce::String (r.end.y) + " " + r.net);
    }
    for (const auto& q : items)
        if (q.element < 0)
        {
            const auto& p = q.pins[0];
            out.add ("FLAG " + juce::String (p.x) + " " + juce::String (p.y) + " " + q.name);
            out.add ("IOPIN " + juce::String (p.x) + " " + juce::String (p.y) + " " + q.symbol);
        }
    // Each net's wires as straight runs, cut where a pin, a bend or a joint of the net lies.
    for (const auto& [net, list] : edges)
    {
        std::map<int, std::set<int>> neighbours;
        for (const auto& [a, b] : list)
            neighbours[a].insert (b), neighbours[b].insert (a);
        auto cut = [&] (int i)
        {
            const auto& n = neighbours[i];
            if (cells[(size_t) i].node || n.size() != 2)
                return true;
            const int a = *n.begin(), b = *n.rbegin();
            return ! (a % cols == b % cols || a / cols == b / cols);
        };
        std::set<std::pair<int, int>> used;
        for (const auto& [a0, b0] : list)
        {
            if (used.count ({ a0, b0 }) > 0)
                continue;
            // Walk both ways along the line while the points are not cuts.
            const int step = b0 - a0;
            auto has = [&netEdges = list] (int p, int q)
            { return netEdges.count ({ p, q }) > 0 || netEdges.count ({ q, p }) > 0; };
            int from = a0, to = b0;
            while (! cut (from) && has (from - step, from))
                from -= step;
            while (! cut (to) && has (to, to + step))
                to += step;
            for (int p = from; p != to; p += step)
                used.insert ({ p, p + step }), used.insert ({ p + step, p });
            out.add ("WIRE " + juce::String (xOf (from)) + " " + juce::String (yOf (from)) + " " + juce::String (xOf (to)) + " "
                     + juce::String (yOf (to)));
            extend ({ std::min (xOf (from), xOf (to)), std::min (yOf (from), yOf (to)), std::abs (xOf (to) - xOf (from)) + 1,
                      std::abs (yOf (to) - yOf (from)) + 1 });
        }
    }
    // Pins the drawing does not reach stand in a row above it; components no part stands for, in a row below.
    const layoutFont fonts;
    juce::StringArray marked;
    for (const auto& q : items)
        for (const auto& n : q.nets)
            marked.add (n);
    const int pinX = frame.getX() + 48, pinY = frame.getY() - 32;
    if (const int pins = writeUnreachedPins (out, d, marked, pinX, pinY); pins > 0)
        extend ({ pinX - 48, pinY - 20, 128 * (pins - 1) + 96, 24 });
    std::set<juce::String> drawn;
    for (const auto& q : items)
        if (q.element >= 0)
            drawn.insert (q.name);
    int boxX = frame.getX();
    const int boxY = frame.getBottom() + 24;
    for (const auto& name : schematicComponentNames (d))
        if (drawn.count (name) == 0)
        {
            const auto& c = *std::find_if (d.components.begin(), d.components.end(), [&name] (const circuit_component& k) { return k.name == name; });
            // The box stands so that its name, written centred below it, starts at the row's place.
            const int w = std::max (textWidth (fonts.name, name), 72);
            out.add ("SYMBOL " + juce::String (c.text.isNotEmpty() ? "exposed_string" : "exposed_float") + " " + juce::String (boxX + (w - 48) / 2) + " "
                     + juce::String (boxY) + " R0");
            out.add ("SYMATTR InstName " + name);
            extend ({ boxX, boxY, 48 + 2 + w, 32 + 30 });
            boxX += w + 48 + 24;
        }
    frame = frame.expanded (8);
    out.insert (0, "Version 4");
    out.insert (1, "SHEET 1 " + juce::String (frame.getRight() + 8) + " " + juce::String (frame.getBottom() + 8));
    out.insert (2, "RECTANGLE Normal " + juce::String (frame.getX()) + " " + juce::String (frame.getY()) + " " + juce::String (frame.getRight())
                       + " " + juce::String (frame.getBottom()));
    return out.joinIntoString ("\n") + "\n";
}
} // namespace

namespace
{
// How hard a drawing is to follow: each crossing of two wires counts most, then each bend and joint, then the wires'
// length in grid steps.
constexpr long crossing = 1000;
long tangle (const juce::String& text)
{
    struct run
    {
        int x1, y1, x2, y2;
    };
    std::vector<run> across, down;
    long length = 0;
    std::map<std::pair<int, int>, int> ends;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("WIRE "))
        {
            const auto t = juce::StringArray::fromTokens (line, " ", "");
            run r { t[1].getIntValue(), t[2].getIntValue(), t[3].getIntValue(), t[4].getIntValue() };
            if (r.x1 > r.x2)
                std::swap (r.x1, r.x2);
            if (r.y1 > r.y2)
                std::swap (r.y1, r.y2);
            (r.y1 == r.y2 ? across : down).push_back (r);
            length += (r.x2 - r.x1 + r.y2 - r.y1) / grid;
            ++ends[{ r.x1, r.y1 }], ++ends[{ r.x2, r.y2 }];
        }
    long crossings = 0;
    for (const auto& h : across)
        for (const auto& v : down)
            crossings += v.x1 > h.x1 && v.x1 < h.x2 && h.y1 > v.y1 && h.y1 < v.y2 ? 1 : 0;
    long bends = 0;
    for (const auto& [at, n] : ends)
        bends += n >= 2 ? 1 : 0;
    return crossings * crossing + bends * 20 + length;
}

// The clean drawing that fits the page and is easiest to follow among the ways tried in turn; once one is found,
// only a few more ways are tried, and none when it has no crossing wires. A network of more than 25 parts that no
// way fits to the page takes, of the first few clean drawings up to a screen's width, the one easiest to follow.
juce::String firstCleanDrawing (const circuit_definition& d, placedLayout::core kind, const std::vector<int>& variants, juce::StringArray* faults)
{
    juce::String best, wide;
    long bestTangle = 0;
    long wideTangle = 0;
    int sinceFound = 0, sinceWide = 0;
    for (const int variant : variants)
    {
        if (best.isNotEmpty() && (bestTangle < crossing || ++sinceFound > 3))
            break;
        // A drawing wider than the page is kept for want of one that fits, from the first few ways that draw it.
        if (best.isEmpty() && wide.isNotEmpty() && ++sinceWide > 3)
            break;
        placedLayout layout (d, kind, variant);
        if (! layout.build())
        {
            if (faults != nullptr)
                faults->add ("variant " + juce::String (variant) + ": " + layout.faults.joinIntoString ("; "));
            continue;
        }
        auto text = layout.text();
        auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
        if (check.faults.isEmpty() && check.width <= pageFrame)
        {
            if (const long t = tangle (text); best.isEmpty() || t < bestTangle)
                best = text, bestTangle = t;
            continue;
        }
        if (check.faults.isEmpty() && check.parts > 25 && check.width <= screenFrame)
            if (const long t = tangle (text); wide.isEmpty() || t < wideTangle)
                wide = text, wideTangle = t;
        if (check.faults.isEmpty())
            check.faults.add (juce::String (check.width) + " px wide");
        if (faults != nullptr)
            faults->add ("variant " + juce::String (variant) + ": " + check.faults.joinIntoString ("; "));
    }
    return best.isNotEmpty() ? best : wide;
}
} // namespace

bool hasLongTailedPair (const circuit_definition& d)
{
    placedLayout layout (d, placedLayout::core::pair, 0);
    return layout.findPair();
}

juce::String writePairSchematic (const circuit_definition& d, juce::StringArray* faults)
{
    return firstCleanDrawing (d, placedLayout::core::pair, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, faults);
}

juce::String writePotChainSchematic (const circuit_definition& d, juce::StringArray* faults)
{
    return firstCleanDrawing (d, placedLayout::core::potChain, { 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23 }, faults);
}

std::vector<juce::String> potChainSchematics (const circuit_definition& d)
{
    std::vector<juce::String> out;
    for (int variant = 0; variant < 32; ++variant)
    {
        placedLayout layout (d, placedLayout::core::potChain, variant);
        if (! layout.build())
            continue;
        auto text = layout.text();
        const auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
        if (check.faults.isEmpty() && check.width <= pageFrame && std::find (out.begin(), out.end(), text) == out.end())
            out.push_back (text);
    }
    return out;
}
} // namespace tubeforge
