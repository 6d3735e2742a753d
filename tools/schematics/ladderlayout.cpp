#include "tools/schematics/ladderlayout.h"

namespace tubeforge::ladder
{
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

void ladderLayout::measureDistances()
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

int ladderLayout::distOf (const juce::String& n) const
{
    const auto it = distance.find (n);
    return it != distance.end() ? it->second : 1000;
}

bool ladderLayout::facesLeft (size_t pot) const
{
    const auto& w = elements[pot].nodes[2];
    for (size_t i = 0; i < elements.size(); ++i)
        if (i != pot && elements[i].nodes.contains (w))
            for (const auto& n : elements[i].nodes)
                if (n != w && n != ground && distOf (n) < distOf (w))
                    return true;
    return false;
}

int ladderLayout::degreeOf (const juce::String& node, size_t except) const
{
    int k = 0;
    for (size_t i = 0; i < elements.size(); ++i)
        k += i != except && elements[i].nodes.contains (node) ? 1 : 0;
    return k;
}

int ladderLayout::newColumn (int nextTo, bool right)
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

bool ladderLayout::passes (int left, int right, int y, int column, int a, int b) const
{
    const int k = indexOf (column);
    return indexOf (left) < k && k < indexOf (right) && y >= a && y <= b;
}

bool ladderLayout::lyingPasses (int column, int a, int b) const
{
    for (const auto& p : parts)
        if (! p.upright && passes (p.left, p.right, p.y, column, a, b))
            return true;
    for (const auto& w : wires)
        if (passes (w.left, w.right, w.y, column, a, b))
            return true;
    return false;
}

bool ladderLayout::busClashes (const juce::String& node, int column, int a, int b) const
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

std::pair<int, int> ladderLayout::extended (const juce::String& node, int column, int y) const
{
    const auto found = bus.find (node);
    if (found == bus.end())
        return { y, y };
    const auto& cols = found->second;
    const auto it = cols.find (column);
    return it == cols.end() ? std::make_pair (y, y) : std::make_pair (std::min (it->second.first, y), std::max (it->second.second, y));
}

bool ladderLayout::canExtend (const juce::String& node, int column, int y) const
{
    const auto span = extended (node, column, y);
    return ! busClashes (node, column, span.first, span.second);
}

bool ladderLayout::uprightClashes (int column, int y, const juce::String& top, const juce::String& bottom) const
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

bool ladderLayout::lyingClashes (int left, int right, int y, bool leftPin, bool rightPin, const juce::String& net) const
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

void ladderLayout::addBus (const juce::String& node, int column, int y)
{
    bus[node][column] = extended (node, column, y);
    placed.insert (node);
}

const wiperPin* ladderLayout::pinOnly (const juce::String& n) const
{
    const auto it = pins.find (n);
    return it != pins.end() && ! hasBus (n) ? &it->second : nullptr;
}

bool ladderLayout::joinsPlaced (size_t i) const
{
    const auto& e = elements[i];
    for (int k = 0; k < 2; ++k)
        if (e.nodes[k] != ground && ! isPlaced (e.nodes[k]))
            return false;
    return true;
}

std::vector<int> ladderLayout::busColumns (const juce::String& n) const
{
    std::vector<int> out;
    if (bus.count (n) > 0)
        for (const auto& [c, span] : bus.at (n))
            out.push_back (c);
    return out;
}

std::vector<int> ladderLayout::rowsOf (const juce::String& n, int column) const
{
    const auto [a, b] = bus.at (n).at (column);
    std::vector<int> rows;
    for (int y = a; y <= b; ++y)
        rows.push_back (y);
    for (int k = 1; k <= 6; ++k)
        rows.push_back (b + k), rows.push_back (a - k);
    return rows;
}

bool ladderLayout::leadsOn (const juce::String& p, size_t except) const
{
    for (size_t k = 0; k < elements.size(); ++k)
        if (k != except && elements[k].nodes.contains (p))
            for (const auto& n : elements[k].nodes)
                if (n != p && n != ground && ! isPlaced (n))
                    return true;
    return false;
}
} // namespace tubeforge::ladder
