/*
 * Turns the finished layout into schematic text. Columns first get widths from the parts and names
 * beside them, which gives each an x, and rows become y values. Parts, wires and bus lines then
 * pass through one helper that collects segments and end points, so that the wires can be cut at
 * junctions once all points are known. Pins and components that are not in the drawing follow
 * around it, and the header is put in front last, because it needs the final size.
 */
#include "tools/schematics/ladderlayout.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace tubeforge::ladder
{
// Changes nothing in the layout. Expects the columns named by parts, wires and bus to be present
// in order, since x.at() throws for a missing one.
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
            // A mirrored pot has its wiper at the left and needs 36 instead of 20 there.
            leftExtent[p.column] = std::max (leftExtent[p.column], pot && p.mirrored ? 36 : 20);
            // Room for the body, a space of 6 and at least 72 for the name: 16 + 6 + 72 = 94 for a
            // short name, and 110 for a pot whose wiper points right.
            rightExtent[p.column] = std::max (rightExtent[p.column], (pot && ! p.mirrored ? 32 : 16) + 6 + std::max (width (nameFont, nameOf (p)), 72));
        }
        else
        {
            const int len = symbolLength (elements[p.element].symbol);
            // The gap right of the left column alone holds the lying part, even if more columns
            // stand between its two ends.
            gap[p.left] = std::max (gap[p.left], std::max (len, std::max (width (nameFont, nameOf (p)), 72)) + 28);
        }
    }
    std::map<int, int> x;
    int at = 0;
    // Each column's line stands after its left extent. With extents 20 and 94 and a gap of 16 the
    // first line is at 20 and the second at 20 + 94 + 16 + 20 = 150.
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
    // Rows can be negative, as parts may stand above the chain; the topmost row always lands on
    // 64.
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
        // Ends are stored in ascending order, which the cutting below relies on. A wire of no
        // length gives no segment, but its point still counts as a junction.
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
            // The symbol is centred in its two half rows, and a lead at each end fills the rest.
            const int cx = x.at (p.column), top = Y (p.y), lead = (2 * halfRow - len) / 2;
            if (e.symbol == "r_pot")
                out.add ("SYMBOL r_pot " + juce::String (p.mirrored ? cx + 16 : cx - 16) + " " + juce::String (top + lead) + (p.mirrored ? " M0" : " R0"));
            else
                out.add ("SYMBOL " + e.symbol + " " + juce::String (cx - 16) + " " + juce::String (top + lead) + " R0");
            out.add ("SYMATTR InstName " + nameOf (p));
            wire (cx, top, cx, top + lead);
            wire (cx, top + len + lead, cx, top + 2 * halfRow);
            // The wiper's end is noted as a point, so a wire passing through it is cut there.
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
            // A stacked part takes its place from the root it was stacked on; any other lying part
            // is its own root.
            const auto index = (int) (&p - parts.data());
            const auto& root = p.stackedOn >= 0 ? parts[(size_t) p.stackedOn] : p;
            const auto rootIndex = p.stackedOn >= 0 ? p.stackedOn : index;
            // The longest part of a stack sets where the stack lies.
            int stackLen = len, lowRow = p.y, highRow = p.y;
            // Each member of a stack looks at all the others, so they all reach the same length
            // and row range and line up.
            for (const auto& q : parts)
                if (&q != &p && (&q == &root || q.stackedOn == rootIndex))
                    stackLen = std::max (stackLen, symbolLength (elements[q.element].symbol)), lowRow = std::min (lowRow, q.y),
                    highRow = std::max (highRow, q.y);
            const int y = Y (p.y), from = x.at (root.left) + root.leftDx, to = x.at (root.right) + root.rightDx;
            // The part lies in the gap right of its left column, clear of that column's names.
            const int roomFrom = x.at (root.left) + rightExtent.at (root.left), room = gap.at (root.left);
            // Centred in the free gap, but at least 16 from where the wire starts, or 24 in a
            // stack, whose joining line stands 12 before the parts. With the line at 100, an
            // extent of 94, a gap of 100 and a length of 72 the part starts at 194 + 14 = 208.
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
    // A bus that covers a single row adds only its point here, which still cuts a wire running
    // through it.
    for (const auto& [n, cols] : bus)
        for (const auto& [c, span] : cols)
            wire (x.at (c), Y (span.first), x.at (c), Y (span.second));
    // Wires meet only at their ends: a wire with a junction on its way is drawn in pieces.
    for (const auto& s : segments)
    {
        // Sorting has to come before unique(), which removes only neighbouring repeats. A wire
        // from 20 to 150 with two points at 80 becomes 20 to 80 and 80 to 150. Wires that merely
        // cross have no point there and stay whole, so they form no junction.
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
        // A node without a column is not marked and so goes to the row of unreached pins. One that
        // is both input and output is treated as an input.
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
    // Elements that share a component share its name, so one drawn element is enough for the
    // component to count as drawn.
    std::set<juce::String> drawn;
    for (const auto& p : parts)
        drawn.insert (nameOf (p));
    int boxX = 0;
    const int boxY = bottom + 16;
    bool boxes = false;
    for (const auto& name : schematicComponentNames (d))
        if (drawn.count (name) == 0)
        {
            // The box is 48 wide and centred over its name: with the least width of 72 it starts
            // 12 in, and the next place begins 120 further on.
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
    // The sheet must hold the widest of the columns, the row of boxes and the row of pins.
    right = std::max ({ right, at, boxX, pinX });
    // Inserted at the front in this order, now that right and bottom are final.
    out.insert (0, "Version 4");
    out.insert (1, "SHEET 1 " + juce::String (right + 16) + " " + juce::String (bottom + 16));
    out.insert (2, "RECTANGLE Normal -8 -8 " + juce::String (right + 8) + " " + juce::String (bottom + 8));
    return out.joinIntoString ("\n") + "\n";
}
} // namespace tubeforge::ladder
