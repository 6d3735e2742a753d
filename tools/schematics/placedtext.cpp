/*
 * Turns a finished placement into schematic text, one command per line, growing a frame around
 * whatever it writes. Parts come first, then rail leads and module pins, then the wires, merged
 * from single grid steps into straight runs. Only when the frame covers these are the rows above
 * and below positioned from it, so the order of the steps matters. The header goes in last because
 * it needs the final frame.
 */
#include "tools/schematics/placedlayout.h"

#include <algorithm>

namespace tubeforge::placed
{
juce::String placedLayout::text() const
{
    juce::StringArray out;
    rect frame;
    // The first rectangle replaces the empty frame, so the origin is not drawn into the bounds.
    auto extend = [&frame] (rect r) { frame = frame.isEmpty() ? r : frame.getUnion (r); };
    for (const auto& q : items)
    {
        for (const auto& r : footprint (q))
            extend (r);
        // A negative element marks a module pin: its footprint counts towards the frame, but its
        // lines are written further down.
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
        // A run ends at a node, at a free end or branch (other than two neighbours), and at a
        // bend. With cols 10, neighbours 14 and 16 of cell 15 share row 1, so 15 is passed
        // through; neighbours 14 and 25 share neither row nor column, so it is a cut.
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
            // An edge may be stored in either direction, so both are tried. The init capture is
            // there because C++17 lambdas cannot capture a structured binding.
            auto has = [&netEdges = list] (int p, int q)
            { return netEdges.count ({ p, q }) > 0 || netEdges.count ({ q, p }) > 0; };
            int from = a0, to = b0;
            // Should edge 6-7 of a run from node 5 to node 8 come first, this walks back to 5 and
            // the next loop on to 8, giving one WIRE.
            while (! cut (from) && has (from - step, from))
                from -= step;
            while (! cut (to) && has (to, to + step))
                to += step;
            // Both directions are marked, so the run's other edges are skipped however they are
            // stored.
            for (int p = from; p != to; p += step)
                used.insert ({ p, p + step }), used.insert ({ p + step, p });
            out.add ("WIRE " + juce::String (xOf (from)) + " " + juce::String (yOf (from)) + " " + juce::String (xOf (to)) + " "
                     + juce::String (yOf (to)));
            // The added 1 keeps a straight run from being an empty rectangle, which getUnion would
            // ignore.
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
            // The result is dereferenced unchecked, so every name listed must belong to a
            // component of d.
            const auto& c = *std::find_if (d.components.begin(), d.components.end(), [&name] (const circuit_component& k) { return k.name == name; });
            // The box stands so that its name, written centred below it, starts at the row's place.
            const int w = std::max (textWidth (fonts.name, name), 72);
            // A name 100 wide puts the 48 wide box 26 to the right of boxX.
            out.add ("SYMBOL " + juce::String (c.text.isNotEmpty() ? "exposed_string" : "exposed_float") + " " + juce::String (boxX + (w - 48) / 2) + " "
                     + juce::String (boxY) + " R0");
            out.add ("SYMATTR InstName " + name);
            extend ({ boxX, boxY, 48 + 2 + w, 32 + 30 });
            boxX += w + 48 + 24;
        }
    frame = frame.expanded (8);
    // Inserted in ascending order, these three lines end up ahead of everything already written.
    out.insert (0, "Version 4");
    out.insert (1, "SHEET 1 " + juce::String (frame.getRight() + 8) + " " + juce::String (frame.getBottom() + 8));
    out.insert (2, "RECTANGLE Normal " + juce::String (frame.getX()) + " " + juce::String (frame.getY()) + " " + juce::String (frame.getRight())
                       + " " + juce::String (frame.getBottom()));
    return out.joinIntoString ("\n") + "\n";
}
} // namespace tubeforge::placed
