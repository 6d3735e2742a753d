#include "tools/schematics/ladderschematic.h"

#include "tools/schematics/placedschematic.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"
#include "tools/schematics/switchedschematic.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <map>
#include <set>

namespace tubeforge
{
namespace
{
// Rows are counted in half rows of this many pixels: an upright part spans two, its wiper lies at the one between.
constexpr int halfRow = 64;
const juce::String ground ("0");

bool isPot (const schematicElement& e)
{
    return e.symbol == "r_pot" || e.component.containsIgnoreCase ("POT");
}

int symbolLength (const juce::String& symbol)
{
    int w = 32, h = 96;
    std::vector<juce::Point<int>> pins;
    schematicSymbolShape (symbol, w, h, pins);
    return h;
}

struct placedPart
{
    size_t element = 0;
    bool upright = true;
    // Upright: its column, its top at half row y and its bottom at y + 2, the nodes there; a pot's wiper at y + 1,
    // on the left when mirrored.
    int column = -1, y = 0;
    bool mirrored = false;
    juce::String top, bottom;
    // Lying: from the left column to the right one at half row y; an end at a wiper leaves from the wiper's pin.
    int left = -1, right = -1, leftDx = 0, rightDx = 0;
    juce::String leftNode, rightNode;
    // Lying in parallel with the lying part of this index, on a row next to it.
    int stackedOn = -1;
};

struct plainWire
{
    int left, right, y, leftDx, rightDx;
    juce::String node;
};

struct wiperPin
{
    int column, y, dx;
};

class ladderLayout
{
public:
    // The variant's bits choose among ways of growing the drawing: 1 new columns at the far edge rather than beside
    // their node, 2 a new node always across rather than down the input's column, 4 parts in netlist order rather
    // than those joining placed nodes first, 8 parts to ground beside a node that leads on rather than under it.
    ladderLayout (const circuit_definition& definition, int variantIn) : d (definition), variant (variantIn)
    {
        elements = schematicElementsOf (d);
    }

    bool build()
    {
        if (elements.empty())
            return false;
        for (const auto& e : elements)
        {
            if (e.symbol != "res" && e.symbol != "cap" && e.symbol != "ind" && e.symbol != "r_pot")
                return unplaced.add (e.name + " (not a passive part)"), false;
            for (const auto& n : e.nodes)
                if (isSchematicRail (d, n))
                    return unplaced.add (e.name + " (on the rail " + n + ")"), false;
        }
        measureDistances();
        if (! placeSpine())
            return false;
        std::vector<bool> done (elements.size(), false);
        for (const auto& p : parts)
            done[p.element] = true;
        for (bool progress = true; progress;)
        {
            progress = false;
            // Parts between placed nodes (and to ground) first, then one new node at a time, so that the drawing
            // grows outward from the pot chain.
            if ((variant & 4) != 0)
                for (size_t i = 0; i < elements.size(); ++i)
                    if (! done[i] && tryPlace (i))
                        done[i] = progress = true;
            for (const bool joining : { true, false })
                for (size_t i = 0; i < elements.size() && ! progress; ++i)
                    if (! done[i] && joinsPlaced (i) == joining && tryPlace (i))
                        done[i] = progress = true;
            for (size_t i = 0; i < elements.size() && ! progress; ++i)
                if (! done[i] && placeAside (i))
                    done[i] = progress = true;
            for (size_t k = 0; k < pendingWipers.size(); ++k)
                if (linkWiper (pendingWipers[k].first, pendingWipers[k].second))
                {
                    pendingWipers.erase (pendingWipers.begin() + (long) k);
                    progress = true;
                    break;
                }
        }
        for (size_t i = 0; i < elements.size(); ++i)
            if (! done[i])
                unplaced.add (elements[i].component.isNotEmpty() ? elements[i].component : elements[i].name);
        for (const auto& [pot, w] : pendingWipers)
            unplaced.add ("the wiper of " + elements[pot].component);
        return unplaced.isEmpty();
    }

    // What build() could not place.
    juce::StringArray unplaced;

    juce::String text() const;

private:
    // ---- the signal's distance from the input, which tells left from right
    void measureDistances()
    {
        std::vector<juce::String> queue;
        for (const auto& p : d.inputPins)
            if (isSchematicSignalInput (d, p))
                distance[p] = 0, queue.push_back (p);
        for (size_t q = 0; q < queue.size(); ++q)
            for (const auto& e : elements)
                if (e.nodes.contains (queue[q]))
                    for (const auto& n : e.nodes)
                        if (n != ground && distance.count (n) == 0)
                            distance[n] = distance[queue[q]] + 1, queue.push_back (n);
    }
    int distOf (const juce::String& n) const
    {
        const auto it = distance.find (n);
        return it != distance.end() ? it->second : 1000;
    }
    // A wiper faces the side its other parts come from: left when one of them reaches nearer the input.
    bool facesLeft (size_t pot) const
    {
        const auto& w = elements[pot].nodes[2];
        for (size_t i = 0; i < elements.size(); ++i)
            if (i != pot && elements[i].nodes.contains (w))
                for (const auto& n : elements[i].nodes)
                    if (n != w && n != ground && distOf (n) < distOf (w))
                        return true;
        return false;
    }
    int degreeOf (const juce::String& node, size_t except) const
    {
        int k = 0;
        for (size_t i = 0; i < elements.size(); ++i)
            k += i != except && elements[i].nodes.contains (node) ? 1 : 0;
        return k;
    }
    bool isPin (const juce::String& n) const { return isSchematicSignalInput (d, n) || d.outputPins.contains (n); }

    // ---- columns
    int indexOf (int column) const { return (int) (std::find (order.begin(), order.end(), column) - order.begin()); }
    int newColumn (int nextTo, bool right)
    {
        const int id = columns++;
        if (nextTo < 0)
            order.push_back (id);
        else if ((variant & 1) != 0)
            order.insert (right ? order.end() : order.begin(), id);
        else
            order.insert (order.begin() + indexOf (nextTo) + (right ? 1 : 0), id);
        return id;
    }
    bool outward (int column) const { return indexOf (column) >= indexOf (spineColumn); }

    // ---- what a column holds
    bool passes (int left, int right, int y, int column, int a, int b) const
    {
        const int k = indexOf (column);
        return indexOf (left) < k && k < indexOf (right) && y >= a && y <= b;
    }
    bool lyingPasses (int column, int a, int b) const
    {
        for (const auto& p : parts)
            if (! p.upright && passes (p.left, p.right, p.y, column, a, b))
                return true;
        for (const auto& w : wires)
            if (passes (w.left, w.right, w.y, column, a, b))
                return true;
        return false;
    }
    bool busClashes (const juce::String& node, int column, int a, int b) const
    {
        for (const auto& p : parts)
            if (p.upright && p.column == column
                && ((a < p.y + 2 && b > p.y) || (p.bottom == ground && a <= p.y + 2 && b >= p.y + 2)
                    || (a <= p.y && b >= p.y && p.top != node) || (a <= p.y + 2 && b >= p.y + 2 && p.bottom != node)))
                return true;
        for (const auto& [n, cols] : bus)
            if (n != node)
                if (const auto it = cols.find (column); it != cols.end() && a <= it->second.second && b >= it->second.first)
                    return true;
        return lyingPasses (column, a, b);
    }
    std::pair<int, int> extended (const juce::String& node, int column, int y) const
    {
        const auto found = bus.find (node);
        if (found == bus.end())
            return { y, y };
        const auto& cols = found->second;
        const auto it = cols.find (column);
        return it == cols.end() ? std::make_pair (y, y) : std::make_pair (std::min (it->second.first, y), std::max (it->second.second, y));
    }
    bool canExtend (const juce::String& node, int column, int y) const
    {
        const auto span = extended (node, column, y);
        return ! busClashes (node, column, span.first, span.second);
    }
    bool uprightClashes (int column, int y, const juce::String& top, const juce::String& bottom) const
    {
        for (const auto& p : parts)
            if (p.upright && p.column == column
                && (std::abs (p.y - y) < 2 || (p.bottom == ground && p.y + 2 == y) || (bottom == ground && p.y == y + 2)))
                return true;
        for (const auto& [n, cols] : bus)
            if (const auto it = cols.find (column); it != cols.end())
            {
                const auto [a, b] = it->second;
                if ((a < y + 2 && b > y) || (a <= y && b >= y && n != top) || (a <= y + 2 && b >= y + 2 && (n != bottom || bottom == ground)))
                    return true;
            }
        return lyingPasses (column, y, y + 2);
    }
    // A lying part or wire at half row y between two columns: nothing on its way, no other lying thing on the same
    // row across the same columns. A wire of net may run over that net's own points and wires.
    bool lyingClashes (int left, int right, int y, bool leftPin, bool rightPin, const juce::String& net = {}) const
    {
        const int l = indexOf (left), r = indexOf (right);
        const bool wireOfNet = net.isNotEmpty();
        for (int k = l + 1; k < r; ++k)
        {
            const int c = order[(size_t) k];
            for (const auto& p : parts)
                if (p.upright && p.column == c && p.y <= y && y <= p.y + 2
                    && ! (wireOfNet && ((y == p.y && p.top == net) || (y == p.y + 2 && p.bottom == net && net != ground))))
                    return true;
            for (const auto& [n, cols] : bus)
                if (const auto it = cols.find (c); it != cols.end() && it->second.first <= y && y <= it->second.second && ! (wireOfNet && n == net))
                    return true;
        }
        for (const auto& p : parts)
        {
            if (p.upright && ((p.column == left && ! leftPin) || (p.column == right && ! rightPin)) && p.y < y && y < p.y + 2)
                return true;
            if (! p.upright && p.y == y && std::max (l, indexOf (p.left)) < std::min (r, indexOf (p.right)))
                return true;
        }
        for (const auto& w : wires)
            if (w.y == y && std::max (l, indexOf (w.left)) < std::min (r, indexOf (w.right)) && ! (wireOfNet && w.node == net))
                return true;
        return false;
    }

    // ---- placing
    void addBus (const juce::String& node, int column, int y)
    {
        bus[node][column] = extended (node, column, y);
        placed.insert (node);
    }
    bool isPlaced (const juce::String& n) const { return placed.count (n) > 0; }
    bool hasBus (const juce::String& n) const { return bus.count (n) > 0 && ! bus.at (n).empty(); }

    // A wire from a wiper's pin to a column on the side the wiper faces.
    void wireFromPin (const wiperPin& at, int column, const juce::String& node)
    {
        const bool right = at.dx > 0;
        wires.push_back ({ right ? at.column : column, right ? column : at.column, at.y, right ? at.dx : 0, right ? 0 : at.dx, node });
    }

    // The wiper of a placed pot: a pin where one part attaches, or a column of its own beside the pot.
    void placeWiper (size_t pot)
    {
        const auto& p = parts.back();
        const auto& w = elements[pot].nodes[2];
        const int dx = p.mirrored ? -32 : 32;
        if (isPlaced (w))
        {
            pendingWipers.push_back ({ pot, w });
            return;
        }
        pins[w] = { p.column, p.y + 1, dx };
        placed.insert (w);
        bus[w];
        if (degreeOf (w, pot) >= 2 || isPin (w))
        {
            const int c = newColumn (p.column, dx > 0);
            wireFromPin ({ p.column, p.y + 1, dx }, c, w);
            addBus (w, c, p.y + 1);
        }
    }
    void placeUpright (size_t i, int column, int y, const juce::String& top, const juce::String& bottom)
    {
        placedPart p;
        p.element = i;
        p.column = column;
        p.y = y;
        p.top = top;
        p.bottom = bottom;
        p.mirrored = elements[i].symbol == "r_pot" && facesLeft (i);
        parts.push_back (p);
        if (bottom != ground)
            addBus (bottom, column, y + 2);
        if (elements[i].symbol == "r_pot")
            placeWiper (i);
    }
    void placeLying (size_t i, int a, int b, int y, const juce::String& na, const juce::String& nb, int dxa, int dxb)
    {
        placedPart p;
        p.element = i;
        p.upright = false;
        p.y = y;
        const bool aLeft = indexOf (a) < indexOf (b);
        p.left = aLeft ? a : b, p.right = aLeft ? b : a;
        p.leftNode = aLeft ? na : nb, p.rightNode = aLeft ? nb : na;
        p.leftDx = aLeft ? dxa : dxb, p.rightDx = aLeft ? dxb : dxa;
        parts.push_back (p);
    }
    // The place of a node's pin, when it is attached there alone.
    const wiperPin* pinOnly (const juce::String& n) const
    {
        const auto it = pins.find (n);
        return it != pins.end() && ! hasBus (n) ? &it->second : nullptr;
    }

    // The chain down to ground that holds the most pots (a part at ground, then pots only) stands upright in the
    // first column; without pots, the part at ground alone.
    bool placeSpine()
    {
        std::vector<size_t> best, path;
        std::vector<juce::String> bestNodes, nodes;
        int bestPots = 0;
        std::function<void (const juce::String&, int)> climb = [&] (const juce::String& at, int pots)
        {
            if (pots > bestPots || (pots == bestPots && path.size() > best.size()))
                best = path, bestNodes = nodes, bestPots = pots;
            for (size_t i = 0; i < elements.size(); ++i)
            {
                const auto& e = elements[i];
                if (! isPot (e) || std::find (path.begin(), path.end(), i) != path.end())
                    continue;
                const int k = e.nodes[0] == at ? 1 : (e.nodes[1] == at ? 0 : -1);
                if (k < 0 || e.nodes[k] == ground || isSchematicSignalInput (d, e.nodes[k])
                    || std::find (nodes.begin(), nodes.end(), e.nodes[k]) != nodes.end())
                    continue;
                path.push_back (i), nodes.push_back (e.nodes[k]);
                climb (e.nodes[k], pots + 1);
                path.pop_back(), nodes.pop_back();
            }
        };
        for (size_t i = 0; i < elements.size(); ++i)
        {
            const auto& e = elements[i];
            const int k = e.nodes[0] == ground ? 1 : (e.nodes[1] == ground ? 0 : -1);
            if (k < 0 || e.nodes[k] == ground || isSchematicSignalInput (d, e.nodes[k]))
                continue;
            path = { i }, nodes = { e.nodes[k] };
            climb (e.nodes[k], isPot (e) ? 1 : 0);
        }
        if (best.empty())
            return false;
        spineColumn = newColumn (-1, true);
        // From the top down: the last node found is the top.
        const int n = (int) best.size();
        addBus (bestNodes.back(), spineColumn, 0);
        for (int k = n - 1; k >= 0; --k)
        {
            const auto top = bestNodes[(size_t) k], bottom = k > 0 ? bestNodes[(size_t) k - 1] : ground;
            placeUpright (best[(size_t) k], spineColumn, 2 * (n - 1 - k), top, bottom);
        }
        return true;
    }

    // Whether every node of the part but its wiper is ground or placed.
    bool joinsPlaced (size_t i) const
    {
        const auto& e = elements[i];
        for (int k = 0; k < 2; ++k)
            if (e.nodes[k] != ground && ! isPlaced (e.nodes[k]))
                return false;
        return true;
    }

    bool tryPlace (size_t i)
    {
        const auto& e = elements[i];
        if (e.nodes.size() == 3)
            return tryPot (i);
        if (besideTwin (i))
            return true;
        const auto& a = e.nodes[0];
        const auto& b = e.nodes[1];
        if (a == ground || b == ground)
        {
            const auto& p = a == ground ? b : a;
            return isPlaced (p) && hang (i, p);
        }
        if (isPlaced (a) && isPlaced (b))
            return rung (i, a, b);
        if (! isPlaced (a) && ! isPlaced (b))
            return false;
        return isPlaced (a) ? extend (i, a, b) : extend (i, b, a);
    }

    bool tryPot (size_t i)
    {
        const auto& e = elements[i];
        const auto& top = e.nodes[0];
        const auto& bottom = e.nodes[1];
        if (top == ground || bottom == ground)
        {
            const auto& p = top == ground ? bottom : top;
            if (! isPlaced (p))
                return isPlaced (e.nodes[2]) && fromWiper (i);
            return hang (i, p);
        }
        if (! isPlaced (top) && ! isPlaced (bottom))
            return isPlaced (e.nodes[2]) && fromWiper (i);
        if (isPlaced (top) && isPlaced (bottom))
            return false;
        return isPlaced (top) ? below (i, top, bottom) : below (i, bottom, top);
    }

    // A pot reached only through its wiper stands beside the wiper's node, its wiper turned towards it.
    bool fromWiper (size_t i)
    {
        const auto& e = elements[i];
        const auto& w = e.nodes[2];
        auto top = e.nodes[0], bottom = e.nodes[1];
        if (top == ground)
            std::swap (top, bottom);
        if ((top != ground && isPlaced (top)) || (bottom != ground && isPlaced (bottom)))
            return false;
        giveBus (w);
        for (const int c : busColumns (w))
            for (const int y : rowsOf (w, c))
                for (const bool right : { true, false })
                {
                    const int n = newColumn (c, right);
                    const int l = right ? c : n, r = right ? n : c;
                    if (canExtend (w, c, y) && ! lyingClashes (l, r, y, ! right, right) && ! uprightClashes (n, y - 1, top, bottom)
                        && ! busClashes (top, n, y - 1, y - 1))
                    {
                        addBus (w, c, y);
                        addBus (top, n, y - 1);
                        placeUpright (i, n, y - 1, top, bottom);
                        parts.back().mirrored = right;
                        if (! pendingWipers.empty() && pendingWipers.back().first == i)
                            pendingWipers.pop_back();
                        wires.push_back ({ l, r, y, right ? 0 : 32, right ? -32 : 0, w });
                        return true;
                    }
                    order.erase (order.begin() + indexOf (n));
                }
        return false;
    }

    // The node's columns, the one the part should hang from first.
    std::vector<int> busColumns (const juce::String& n) const
    {
        std::vector<int> out;
        if (bus.count (n) > 0)
            for (const auto& [c, span] : bus.at (n))
                out.push_back (c);
        return out;
    }

    // The rows a node's column offers for a part beside it: its own span first, then further down and up.
    std::vector<int> rowsOf (const juce::String& n, int column) const
    {
        const auto [a, b] = bus.at (n).at (column);
        std::vector<int> rows;
        for (int y = a; y <= b; ++y)
            rows.push_back (y);
        for (int k = 1; k <= 6; ++k)
            rows.push_back (b + k), rows.push_back (a - k);
        return rows;
    }

    // A node's pin alone gets a column beside it before a second part attaches.
    void giveBus (const juce::String& n)
    {
        const auto* pin = pinOnly (n);
        if (pin == nullptr)
            return;
        const auto at = *pin;
        const int c = newColumn (at.column, at.dx > 0);
        wireFromPin (at, c, n);
        addBus (n, c, at.y);
    }

    // An upright part under a node, to ground or to a new node: straight below the node's column, or in a new
    // column beside it.
    bool hang (size_t i, const juce::String& p)
    {
        return below (i, p, ground);
    }
    bool below (size_t i, const juce::String& p, const juce::String& q)
    {
        if (pinOnly (p) != nullptr && usedPins.count (p) > 0)
            giveBus (p);
        if (const auto* pin = pinOnly (p))
        {
            // Beside the wiper, in a column of its own.
            const auto at = *pin;
            const int c = newColumn (at.column, at.dx > 0);
            if (uprightClashes (c, at.y, p, q))
            {
                order.erase (order.begin() + indexOf (c));
                return false;
            }
            wireFromPin (at, c, p);
            addBus (p, c, at.y);
            usedPins.insert (p);
            placeUpright (i, c, at.y, p, q);
            return true;
        }
        // A part to ground under a node that still leads on stands beside it, keeping the way down free.
        const bool besideFirst = q == ground && (variant & 8) != 0 && leadsOn (p, i);
        for (int pass = 0; pass < 2; ++pass)
        {
            if ((pass == 0) == besideFirst)
            {
                if (placeBeside (i, p, q))
                    return true;
                continue;
            }
            for (const int c : busColumns (p))
            {
                const int y = bus.at (p).at (c).second;
                if (! uprightClashes (c, y, p, q))
                {
                    placeUpright (i, c, y, p, q);
                    return true;
                }
            }
        }
        return false;
    }
    bool leadsOn (const juce::String& p, size_t except) const
    {
        for (size_t k = 0; k < elements.size(); ++k)
            if (k != except && elements[k].nodes.contains (p))
                for (const auto& n : elements[k].nodes)
                    if (n != p && n != ground && ! isPlaced (n))
                        return true;
        return false;
    }
    bool placeBeside (size_t i, const juce::String& p, const juce::String& q)
    {
        for (const int c : busColumns (p))
        {
            for (const int y : rowsOf (p, c))
            {
                const int beside = newColumn (c, outward (c));
                const int l = outward (c) ? c : beside, r = outward (c) ? beside : c;
                if (canExtend (p, c, y) && ! lyingClashes (l, r, y, false, false) && ! uprightClashes (beside, y, p, q))
                {
                    addBus (p, c, y);
                    wires.push_back ({ l, r, y, 0, 0, p });
                    addBus (p, beside, y);
                    placeUpright (i, beside, y, p, q);
                    return true;
                }
                order.erase (order.begin() + indexOf (beside));
            }
        }
        return false;
    }

    // A two-pin part from a placed node to a new one: down the node's column when the new node also meets parts
    // placed further down (the input's series parts beside the pot chain), else across to a new column on the side
    // of the signal it carries.
    bool extend (size_t i, const juce::String& p, const juce::String& q)
    {
        const bool leftOfSpine = hasBus (p) && ! outward (busColumns (p).front());
        bool meetsPlaced = false;
        for (size_t k = 0; k < elements.size(); ++k)
            if (k != i && elements[k].nodes.contains (q))
                for (const auto& n : elements[k].nodes)
                    meetsPlaced = meetsPlaced || (n != q && n != p && n != ground && isPlaced (n));
        if (leftOfSpine && meetsPlaced && (variant & 2) == 0)
            for (const int c : busColumns (p))
            {
                const int y = bus.at (p).at (c).second;
                if (! uprightClashes (c, y, p, q))
                {
                    placeUpright (i, c, y, p, q);
                    return true;
                }
            }
        const bool right = distOf (q) >= distOf (p);
        if (const auto* pin = pinOnly (p); pin != nullptr && usedPins.count (p) == 0)
        {
            const auto at = *pin;
            const int c = newColumn (at.column, at.dx > 0);
            placeLying (i, at.column, c, at.y, p, q, at.dx, 0);
            addBus (q, c, at.y);
            usedPins.insert (p);
            return true;
        }
        giveBus (p);
        for (const int c : busColumns (p))
        {
            for (const int y : rowsOf (p, c))
            {
                const int beside = newColumn (c, right);
                const int l = right ? c : beside, r = right ? beside : c;
                if (canExtend (p, c, y) && ! lyingClashes (l, r, y, false, false) && ! busClashes (q, beside, y, y))
                {
                    addBus (p, c, y);
                    placeLying (i, c, beside, y, p, q, 0, 0);
                    addBus (q, beside, y);
                    return true;
                }
                order.erase (order.begin() + indexOf (beside));
            }
        }
        return false;
    }

    // A two-pin part between two placed nodes lies across between their columns, on a row both can reach.
    bool rung (size_t i, const juce::String& p, const juce::String& q)
    {
        for (const auto& n : { p, q })
            if (pinOnly (n) != nullptr && usedPins.count (n) > 0)
                giveBus (n);
        const auto* pinP = pinOnly (p);
        const auto* pinQ = pinOnly (q);
        if (pinP != nullptr && pinQ != nullptr)
        {
            giveBus (p);
            giveBus (q);
            pinP = pinQ = nullptr;
        }
        if (pinP != nullptr || pinQ != nullptr)
        {
            const auto& pinNode = pinP != nullptr ? p : q;
            const auto& other = pinP != nullptr ? q : p;
            const auto at = pinP != nullptr ? *pinP : *pinQ;
            for (const int c : busColumns (other))
            {
                const bool otherRight = indexOf (c) > indexOf (at.column);
                if (otherRight != (at.dx > 0) || ! canExtend (other, c, at.y))
                    continue;
                const int l = otherRight ? at.column : c, r = otherRight ? c : at.column;
                if (lyingClashes (l, r, at.y, ! otherRight ? false : true, otherRight ? false : true))
                    continue;
                addBus (other, c, at.y);
                placeLying (i, at.column, c, at.y, pinNode, other, at.dx, 0);
                usedPins.insert (pinNode);
                return true;
            }
            giveBus (pinNode);
        }
        for (const int cp : busColumns (p))
            for (const int cq : busColumns (q))
            {
                if (cp == cq)
                {
                    if (bridge (i, p, q, cp))
                        return true;
                    continue;
                }
                std::vector<int> rows;
                for (const auto& [n, c] : { std::make_pair (q, cq), std::make_pair (p, cp) })
                {
                    const auto [a, b] = bus.at (n).at (c);
                    for (int y = a; y <= b; ++y)
                        rows.push_back (y);
                }
                const auto [qa, qb] = bus.at (q).at (cq);
                const auto [pa, pb] = bus.at (p).at (cp);
                for (int y = std::min (qa, pa) - 2; y <= std::max (qb, pb) + 2; ++y)
                    rows.push_back (y);
                for (const int y : rows)
                {
                    const int l = indexOf (cp) < indexOf (cq) ? cp : cq, r = l == cp ? cq : cp;
                    if (canExtend (p, cp, y) && canExtend (q, cq, y) && ! lyingClashes (l, r, y, false, false))
                    {
                        addBus (p, cp, y);
                        addBus (q, cq, y);
                        placeLying (i, cp, cq, y, p, q, 0, 0);
                        return true;
                    }
                }
            }
        return false;
    }

    // What the rules above cannot place stands upright in a new column at the edge of the drawing, on rows below
    // everything drawn so far, its nodes' columns reaching it by wires along those rows.
    bool placeAside (size_t i)
    {
        const auto& e = elements[i];
        const auto& top = e.nodes[0];
        const auto& bottom = e.nodes[1];
        if (! (top != ground && isPlaced (top)) && ! (bottom != ground && isPlaced (bottom)))
            return false;
        int lowest = 0, highest = 0;
        for (const auto& p : parts)
            lowest = std::max (lowest, p.y + 2), highest = std::min (highest, p.y);
        for (const auto& [n, cols] : bus)
            for (const auto& [c, span] : cols)
                lowest = std::max (lowest, span.second), highest = std::min (highest, span.first);
        std::vector<int> rows;
        for (int k = 1; k <= 3; ++k)
            rows.push_back (highest - 2 - k), rows.push_back (lowest + k);
        for (const bool swapped : { false, true })
            for (const bool right : { true, false })
                for (const int y : rows)
                {
                    auto upper = top, lower = bottom;
                    if (swapped)
                        std::swap (upper, lower);
                    if (upper == ground || ! isPlaced (upper))
                        continue;
                    for (const auto& n : { upper, lower })
                        if (n != ground && isPlaced (n))
                            giveBus (n);
                    const int c = newColumn (right ? order.back() : order.front(), right);
                    auto reach = [&] (const juce::String& n, int row)
                    {
                        if (n == ground || ! isPlaced (n))
                            return -2;
                        for (const int from : busColumns (n))
                        {
                            if (from == c)
                                continue;
                            const int l = right ? from : c, r = right ? c : from;
                            if (canExtend (n, from, row) && ! lyingClashes (l, r, row, false, false))
                                return from;
                        }
                        return -1;
                    };
                    const int fromUpper = reach (upper, y);
                    if (fromUpper >= 0)
                    {
                        const auto before = bus[upper];
                        addBus (upper, fromUpper, y);
                        wires.push_back ({ right ? fromUpper : c, right ? c : fromUpper, y, 0, 0, upper });
                        addBus (upper, c, y);
                        const int fromLower = reach (lower, y + 2);
                        if (fromLower != -1 && ! uprightClashes (c, y, upper, lower))
                        {
                            if (fromLower >= 0)
                            {
                                addBus (lower, fromLower, y + 2);
                                wires.push_back ({ right ? fromLower : c, right ? c : fromLower, y + 2, 0, 0, lower });
                            }
                            placeUpright (i, c, y, upper, lower);
                            return true;
                        }
                        wires.pop_back();
                        bus[upper] = before;
                    }
                    order.erase (order.begin() + indexOf (c));
                }
        return false;
    }

    // A part in parallel with one already standing (a bank of parts between the same two nodes) stands beside it
    // in a column of its own, its top and bottom joined to the other's by wires, so that the bank reads as one rung.
    bool besideTwin (size_t i)
    {
        const auto& e = elements[i];
        for (const auto& twin : parts)
        {
            const auto& t = elements[twin.element];
            if (t.nodes.size() != 2 || ! ((t.nodes[0] == e.nodes[0] && t.nodes[1] == e.nodes[1]) || (t.nodes[0] == e.nodes[1] && t.nodes[1] == e.nodes[0])))
                continue;
            if (! twin.upright)
            {
                // A lying twin: stacked on the row above or below it in the gap between the same two columns, joined
                // to its ends by short wires in the gap (the columns themselves stay free on that row).
                if (twin.stackedOn >= 0)
                    continue;
                const auto root = (int) (&twin - parts.data());
                const auto left = twin.left, right = twin.right, at = twin.y;
                const auto ln = twin.leftNode, rn = twin.rightNode;
                for (const int y : { at + 1, at - 1 })
                {
                    bool taken = false;
                    for (const auto& q : parts)
                        taken = taken || (q.stackedOn == root && q.y == y);
                    if (taken || lyingClashes (left, right, y, true, true))
                        continue;
                    placeLying (i, left, right, y, ln, rn, 0, 0);
                    parts.back().stackedOn = root;
                    return true;
                }
                continue;
            }
            const int column = twin.column, y = twin.y;
            const auto top = twin.top, bottom = twin.bottom;
            for (const bool right : { true, false })
            {
                const int c = newColumn (column, right);
                const int l = right ? column : c, r = right ? c : column;
                const bool toGround = bottom == ground;
                if (! lyingClashes (l, r, y, false, false, top) && (toGround || ! lyingClashes (l, r, y + 2, false, false, bottom))
                    && ! uprightClashes (c, y, top, bottom) && ! busClashes (top, c, y, y))
                {
                    wires.push_back ({ l, r, y, 0, 0, top });
                    if (! toGround)
                        wires.push_back ({ l, r, y + 2, 0, 0, bottom });
                    addBus (top, c, y);
                    placeUpright (i, c, y, top, bottom);
                    return true;
                }
                order.erase (order.begin() + indexOf (c));
            }
        }
        return false;
    }

    // A part beside another between two nodes of one column stands upright in a column of its own, joined to both
    // by wires.
    bool bridge (size_t i, const juce::String& p, const juce::String& q, int column)
    {
        const auto [pa, pb] = bus.at (p).at (column);
        const auto [qa, qb] = bus.at (q).at (column);
        const bool pAbove = pb < qa;
        const auto& upper = pAbove ? p : q;
        const auto& lower = pAbove ? q : p;
        const int from = pAbove ? pb : qb, to = pAbove ? qa : pa;
        if (to - from != 2)
            return false;
        for (const bool right : { true, false })
        {
            const int c = newColumn (column, right);
            const int l = right ? column : c, r = right ? c : column;
            if (! lyingClashes (l, r, from, false, false, upper) && ! lyingClashes (l, r, to, false, false, lower) && ! uprightClashes (c, from, upper, lower))
            {
                wires.push_back ({ l, r, from, 0, 0, upper });
                wires.push_back ({ l, r, to, 0, 0, lower });
                addBus (upper, c, from);
                placeUpright (i, c, from, upper, lower);
                return true;
            }
            order.erase (order.begin() + indexOf (c));
        }
        return false;
    }

    // A pot whose wiper meets a node placed before it: a wire from the wiper's pin, turned to the side the node
    // lies on, or through a column beside the pot joined to the node's column on a free row.
    bool linkWiper (size_t pot, const juce::String& w)
    {
        placedPart* p = nullptr;
        for (auto& part : parts)
            if (part.element == pot)
                p = &part;
        if (p == nullptr)
            return false;
        const int y = p->y + 1;
        for (const bool flip : { false, true })
        {
            if (flip)
                p->mirrored = ! p->mirrored;
            const int dx = p->mirrored ? -32 : 32;
            for (const int c : busColumns (w))
            {
                const bool right = indexOf (c) > indexOf (p->column);
                if (right != (dx > 0) || ! canExtend (w, c, y))
                    continue;
                const int l = right ? p->column : c, r = right ? c : p->column;
                if (lyingClashes (l, r, y, ! right ? false : true, right ? false : true))
                    continue;
                addBus (w, c, y);
                wires.push_back ({ l, r, y, right ? dx : 0, right ? 0 : dx, w });
                return true;
            }
            if (flip)
                p->mirrored = ! p->mirrored;
        }
        const int dx = p->mirrored ? -32 : 32;
        const auto existing = busColumns (w);
        if (existing.empty())
            return false;
        const int beside = newColumn (p->column, dx > 0);
        const int l = dx > 0 ? p->column : beside, r = dx > 0 ? beside : p->column;
        if (! lyingClashes (l, r, y, dx > 0, dx < 0) && ! busClashes (w, beside, y, y))
            for (const int c : existing)
                for (int k = 0; k <= 12; ++k)
                    for (const int row : { y + k, y - k })
                    {
                        const int a = indexOf (c) < indexOf (beside) ? c : beside, b = a == c ? beside : c;
                        if (! canExtend (w, c, row) || busClashes (w, beside, std::min (y, row), std::max (y, row))
                            || lyingClashes (a, b, row, false, false))
                            continue;
                        wires.push_back ({ l, r, y, dx > 0 ? dx : 0, dx > 0 ? 0 : dx, w });
                        addBus (w, beside, y);
                        addBus (w, beside, row);
                        addBus (w, c, row);
                        wires.push_back ({ a, b, row, 0, 0, w });
                        return true;
                    }
        order.erase (order.begin() + indexOf (beside));
        return false;
    }

    const circuit_definition& d;
    const int variant;
    std::vector<schematicElement> elements;
    std::map<juce::String, int> distance;
    std::vector<int> order;
    int columns = 0, spineColumn = -1;
    std::vector<placedPart> parts;
    std::vector<plainWire> wires;
    std::map<juce::String, std::map<int, std::pair<int, int>>> bus;
    std::map<juce::String, wiperPin> pins;
    std::set<juce::String> placed, usedPins;
    std::vector<std::pair<size_t, juce::String>> pendingWipers;
};

juce::String ladderLayout::text() const
{
    const juce::Font nameFont (11.0f, juce::Font::bold), flagFont (11.0f), pinFont (12.0f, juce::Font::bold);
    auto width = [] (const juce::Font& f, const juce::String& t) { return (int) std::ceil (f.getStringWidthFloat (t)); };
    auto nameOf = [this] (const placedPart& p)
    {
        const auto& e = elements[p.element];
        return e.component.isNotEmpty() ? e.component : e.name;
    };
    // Column extents: parts to the left and right of the column's line, with their names at the right.
    std::map<int, int> leftExtent, rightExtent, gap;
    for (const int c : order)
        leftExtent[c] = 20, rightExtent[c] = 20, gap[c] = 16;
    for (const auto& p : parts)
    {
        if (p.upright)
        {
            const bool pot = elements[p.element].symbol == "r_pot";
            leftExtent[p.column] = std::max (leftExtent[p.column], pot && p.mirrored ? 36 : 20);
            rightExtent[p.column] = std::max (rightExtent[p.column], (pot && ! p.mirrored ? 32 : 16) + 6 + std::max (width (nameFont, nameOf (p)), 72));
        }
        else
        {
            const int len = symbolLength (elements[p.element].symbol);
            gap[p.left] = std::max (gap[p.left], std::max (len, std::max (width (nameFont, nameOf (p)), 72)) + 28);
        }
    }
    std::map<int, int> x;
    int at = 0;
    for (size_t k = 0; k < order.size(); ++k)
    {
        const int c = order[k];
        at += leftExtent[c];
        x[c] = at;
        at += rightExtent[c] + gap[c];
    }
    int minRow = 0, maxRow = 0;
    for (const auto& p : parts)
        minRow = std::min (minRow, p.y), maxRow = std::max (maxRow, p.y + (p.upright ? 2 : 0));
    for (const auto& [n, cols] : bus)
        for (const auto& [c, span] : cols)
            minRow = std::min (minRow, span.first), maxRow = std::max (maxRow, span.second);
    auto Y = [minRow] (int row) { return 64 + (row - minRow) * halfRow; };

    juce::StringArray out;
    struct segment
    {
        int x1, y1, x2, y2;
    };
    std::vector<segment> segments;
    std::vector<juce::Point<int>> points;
    auto wire = [&] (int x1, int y1, int x2, int y2)
    {
        if (x1 != x2 || y1 != y2)
            segments.push_back ({ std::min (x1, x2), std::min (y1, y2), std::max (x1, x2), std::max (y1, y2) });
        points.push_back ({ x1, y1 });
        points.push_back ({ x2, y2 });
    };
    int right = 0, bottom = Y (maxRow) + 40;
    for (const auto& p : parts)
    {
        const auto& e = elements[p.element];
        const int len = symbolLength (e.symbol);
        if (p.upright)
        {
            const int cx = x.at (p.column), top = Y (p.y), lead = (2 * halfRow - len) / 2;
            if (e.symbol == "r_pot")
                out.add ("SYMBOL r_pot " + juce::String (p.mirrored ? cx + 16 : cx - 16) + " " + juce::String (top + lead) + (p.mirrored ? " M0" : " R0"));
            else
                out.add ("SYMBOL " + e.symbol + " " + juce::String (cx - 16) + " " + juce::String (top + lead) + " R0");
            out.add ("SYMATTR InstName " + nameOf (p));
            wire (cx, top, cx, top + lead);
            wire (cx, top + len + lead, cx, top + 2 * halfRow);
            if (e.symbol == "r_pot")
                points.push_back ({ cx + (p.mirrored ? -32 : 32), top + halfRow });
            if (p.bottom == ground)
            {
                out.add ("FLAG " + juce::String (cx) + " " + juce::String (top + 2 * halfRow) + " 0");
                bottom = std::max (bottom, top + 2 * halfRow + 40);
            }
            right = std::max (right, cx + rightExtent.at (p.column));
        }
        else
        {
            const auto index = (int) (&p - parts.data());
            const auto& root = p.stackedOn >= 0 ? parts[(size_t) p.stackedOn] : p;
            const auto rootIndex = p.stackedOn >= 0 ? p.stackedOn : index;
            // The longest part of a stack sets where the stack lies.
            int stackLen = len, lowRow = p.y, highRow = p.y;
            for (const auto& q : parts)
                if (&q != &p && (&q == &root || q.stackedOn == rootIndex))
                    stackLen = std::max (stackLen, symbolLength (elements[q.element].symbol)), lowRow = std::min (lowRow, q.y),
                    highRow = std::max (highRow, q.y);
            const int y = Y (p.y), from = x.at (root.left) + root.leftDx, to = x.at (root.right) + root.rightDx;
            // The part lies in the gap right of its left column, clear of that column's names.
            const int roomFrom = x.at (root.left) + rightExtent.at (root.left), room = gap.at (root.left);
            const int stackX = std::max (from + (lowRow != highRow ? 24 : 16), roomFrom + (room - stackLen) / 2);
            const int bx = stackX + (stackLen - len) / 2;
            out.add ("SYMBOL " + e.symbol + " " + juce::String (bx) + " " + juce::String (y + 16) + " R270");
            out.add ("SYMATTR InstName " + nameOf (p));
            if (p.stackedOn < 0)
            {
                wire (from, y, bx, y);
                wire (bx + len, y, to, y);
                // A stack's ends joined in the gap.
                if (lowRow != highRow)
                {
                    wire (stackX - 12, Y (lowRow), stackX - 12, Y (highRow));
                    wire (stackX + stackLen + 12, Y (lowRow), stackX + stackLen + 12, Y (highRow));
                }
            }
            else
            {
                wire (stackX - 12, y, bx, y);
                wire (bx + len, y, stackX + stackLen + 12, y);
            }
            bottom = std::max (bottom, y + 48);
        }
    }
    for (const auto& w : wires)
        wire (x.at (w.left) + w.leftDx, Y (w.y), x.at (w.right) + w.rightDx, Y (w.y));
    for (const auto& [n, cols] : bus)
        for (const auto& [c, span] : cols)
            wire (x.at (c), Y (span.first), x.at (c), Y (span.second));
    // Wires meet only at their ends: a wire with a junction on its way is drawn in pieces.
    for (const auto& s : segments)
    {
        std::vector<juce::Point<int>> cuts { { s.x1, s.y1 }, { s.x2, s.y2 } };
        for (const auto& q : points)
            if ((s.x1 == s.x2 && q.x == s.x1 && q.y > s.y1 && q.y < s.y2) || (s.y1 == s.y2 && q.y == s.y1 && q.x > s.x1 && q.x < s.x2))
                cuts.push_back (q);
        std::sort (cuts.begin(), cuts.end(), [] (auto a, auto b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
        for (size_t k = 1; k < cuts.size(); ++k)
            out.add ("WIRE " + juce::String (cuts[k - 1].x) + " " + juce::String (cuts[k - 1].y) + " " + juce::String (cuts[k].x) + " "
                     + juce::String (cuts[k].y));
    }
    // The module's pins: an input at the top of its leftmost column, an output at the top of its rightmost.
    juce::StringArray marked;
    for (const auto& [n, cols] : bus)
    {
        const bool input = isSchematicSignalInput (d, n), output = d.outputPins.contains (n);
        if ((! input && ! output) || cols.empty())
            continue;
        int best = cols.begin()->first;
        for (const auto& [c, span] : cols)
            if (input ? x.at (c) < x.at (best) : x.at (c) > x.at (best))
                best = c;
        const int fx = x.at (best), fy = Y (cols.at (best).first);
        out.add ("FLAG " + juce::String (fx) + " " + juce::String (fy) + " " + n);
        out.add ("IOPIN " + juce::String (fx) + " " + juce::String (fy) + (input ? " In" : " Out"));
        marked.add (n);
    }
    // Pins the drawing does not reach stand in a row above it; components no part stands for, in a row below.
    const int pinX = 48 + 128 * writeUnreachedPins (out, d, marked, 48, 16);
    std::set<juce::String> drawn;
    for (const auto& p : parts)
        drawn.insert (nameOf (p));
    int boxX = 0;
    const int boxY = bottom + 16;
    bool boxes = false;
    for (const auto& name : schematicComponentNames (d))
        if (drawn.count (name) == 0)
        {
            const auto& c = *std::find_if (d.components.begin(), d.components.end(), [&name] (const circuit_component& k) { return k.name == name; });
            // The box stands so that its name, written centred below it, starts at the row's place.
            const int w = std::max (width (nameFont, name), 72);
            out.add ("SYMBOL " + juce::String (c.text.isNotEmpty() ? "exposed_string" : "exposed_float") + " " + juce::String (boxX + (w - 48) / 2) + " "
                     + juce::String (boxY) + " R0");
            out.add ("SYMATTR InstName " + name);
            boxX += w + 48;
            boxes = true;
        }
    if (boxes)
        bottom = boxY + 32 + 40;
    right = std::max ({ right, at, boxX, pinX });
    out.insert (0, "Version 4");
    out.insert (1, "SHEET 1 " + juce::String (right + 16) + " " + juce::String (bottom + 16));
    out.insert (2, "RECTANGLE Normal -8 -8 " + juce::String (right + 8) + " " + juce::String (bottom + 8));
    return out.joinIntoString ("\n") + "\n";
}
} // namespace

juce::String writeLadderSchematic (const circuit_definition& d, juce::StringArray* faults, const std::vector<int>& switchStarts)
{
    if (auto switched = writeSwitchedChannelsSchematic (d, switchStarts, faults); switched.isNotEmpty())
        return switched;
    // The first way of growing the ladder whose drawing reads cleanly. A ladder wider than the tweak page (or none
    // that reads cleanly) is folded: its pot chain stands as it does here, the other parts in the free places nearest
    // their nodes within the page's width.
    auto folded = [&d, faults] (const juce::String& wide)
    {
        if (auto text = writePotChainSchematic (d, faults); text.isNotEmpty())
            return text;
        return wide;
    };
    for (int variant = 0; variant < 16; ++variant)
    {
        ladderLayout layout (d, variant);
        if (! layout.build())
        {
            if (faults != nullptr)
                faults->add ("variant " + juce::String (variant) + ": no place for " + layout.unplaced.joinIntoString (", "));
            continue;
        }
        auto text = layout.text();
        auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
        // A ladder does not fold into bands as rows do: one wider than a screen is left to the rows.
        if (check.faults.isEmpty() && check.width <= 896)
            return text;
        if (check.faults.isEmpty() && check.width <= 1600)
            return folded (text);
        if (check.faults.isEmpty())
            check.faults.add (juce::String (check.width) + " px wide");
        if (faults != nullptr)
            faults->add ("variant " + juce::String (variant) + ": " + check.faults.joinIntoString ("; "));
    }
    return folded ({});
}
} // namespace tubeforge
