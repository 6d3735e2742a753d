#include "tools/schematics/schematicwriter.h"
#include "tools/schematics/symbolshapes.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace tubeforge
{
namespace
{
using element = schematicElement;

std::vector<element> elementsOf (const circuit_definition& d)
{
    return schematicElementsOf (d);
}

bool isSupplyNode (const circuit_definition& d, const juce::String& node)
{
    return isSchematicRail (d, node);
}
} // namespace

namespace
{
juce::String rowSchematicInBands (const circuit_definition& d, const int bandWidth)
{
    auto elements = elementsOf (d);

    // Columns: distance from the input pins along the elements, not through ground or a supply.
    std::map<juce::String, int> distance;
    std::vector<juce::String> queue;
    for (const auto& p : d.inputPins)
        if (! isSupplyNode (d, p))
            distance[p.toLowerCase()] = 0, queue.push_back (p.toLowerCase());
    for (size_t q = 0; q < queue.size(); ++q)
    {
        const auto node = queue[q];
        for (const auto& e : elements)
        {
            bool touches = false;
            for (const auto& n : e.nodes)
                touches = touches || n.toLowerCase() == node;
            if (! touches)
                continue;
            for (const auto& n : e.nodes)
            {
                const auto key = n.toLowerCase();
                if (key == "0" || isSupplyNode (d, n) || distance.count (key) > 0)
                    continue;
                distance[key] = distance[node] + 1;
                queue.push_back (key);
            }
        }
    }
    int farthest = 0;
    for (const auto& [node, dist] : distance)
        farthest = std::max (farthest, dist);
    auto distOf = [&] (const juce::String& n)
    {
        const auto it = distance.find (n.toLowerCase());
        return it != distance.end() ? it->second : farthest + 1;
    };
    for (auto& e : elements)
    {
        bool supply = e.symbol == "fixed_voltage", ground = false;
        int column = farthest + 1;
        for (const auto& n : e.nodes)
        {
            supply = supply || isSupplyNode (d, n);
            ground = ground || n == "0";
            if (n != "0" && ! isSupplyNode (d, n))
                column = std::min (column, distOf (n));
        }
        const bool twoPins = e.nodes.size() == 2;
        e.row = twoPins && supply ? 0 : (twoPins && ground ? 2 : 1);
        e.column = column;
    }
    // A tube's plate load hangs from its rail above the tube and its cathode parts stand on ground below it, in the
    // tube's own column (a column further on, they would fold into the next band, away from their tube).
    for (const auto& tube : elements)
    {
        if (tube.symbol != "triode" || tube.nodes.size() != 3)
            continue;
        const auto plate = tube.nodes[0], cathode = tube.nodes[2];
        for (auto& e : elements)
        {
            if (e.nodes.size() != 2 || (e.row != 0 && e.row != 2))
                continue;
            const bool load = e.row == 0 && (e.nodes.contains (plate));
            const bool bias = e.row == 2 && (e.nodes.contains (cathode));
            if (load || bias)
                e.column = std::min (e.column, tube.column);
        }
    }

    // Components no element stands for: value boxes in a row of their own.
    const auto named = schematicComponentNames (d);
    std::set<juce::String> placed;
    for (const auto& e : elements)
        if (e.component.isNotEmpty())
            placed.insert (e.component);
    for (const auto& c : d.components)
    {
        if (! named.contains (c.name) || placed.count (c.name) > 0)
            continue;
        element e;
        e.name = e.component = c.name;
        e.symbol = c.text.isNotEmpty() ? "exposed_string" : "exposed_float";
        e.row = 3;
        e.column = -1;
        elements.push_back (e);
    }

    std::stable_sort (elements.begin(), elements.end(),
                      [] (const element& a, const element& b) { return a.column < b.column; });

    // Nets: those of two to six pin ends are drawn as wires, ground and supplies as their symbol or label at each
    // end, the rest (one end, or many) as labels.
    std::map<juce::String, int> endsOfNet;
    for (const auto& e : elements)
        for (const auto& n : e.nodes)
            ++endsOfNet[n];
    auto wiredNet = [&] (const juce::String& n)
    {
        const int ends = endsOfNet[n];
        return n != "0" && ! isSupplyNode (d, n) && ends >= 2 && ends <= 6;
    };
    const juce::Font nameFont (11.0f, juce::Font::bold), flagFont (11.0f);
    auto textWidth = [] (const juce::Font& f, const juce::String& t) { return (int) std::ceil (f.getStringWidthFloat (t)); };
    auto nameWidth = [&] (const element& e)
    { return std::max (textWidth (nameFont, e.component.isNotEmpty() ? e.component : e.name), 72); };
    // The lead of a pin at a side of its part: long enough for its net label to clear the part.
    // Whether a lead end carries a label (its net's name, or the module's pin), and the room it takes beside the end.
    const juce::Font pinFont (12.0f, juce::Font::bold);
    auto ioPin = [&] (const juce::String& n)
    { return (d.inputPins.contains (n) && ! isSupplyNode (d, n)) || d.outputPins.contains (n); };
    auto labelled = [&] (const juce::String& n) { return n != "0" && (! wiredNet (n) || ioPin (n)); };
    auto labelHalf = [&] (const juce::String& n)
    { return labelled (n) ? (textWidth (ioPin (n) ? pinFont : flagFont, n) + 1) / 2 + 4 : (n == "0" ? 20 : 4); };
    auto sideLead = [&] (const juce::String& n) { return labelled (n) ? std::max (16, labelHalf (n) + 4) : 16; };

    // Each element's slot: its symbol, its leads and labels and a margin.
    auto lying = [] (const element& e) { return e.row == 1 && e.nodes.size() == 2; };
    // A pot stands mirrored, its wiper to the left towards the signal it takes, its name clear on the right.
    auto mirrored = [&] (const element& e) { return e.symbol == "r_pot" && ! lying (e); };
    auto pinX = [&] (const element& e, size_t i)
    {
        const auto& shape = shapeOf (e.symbol);
        return mirrored (e) ? shape.w - shape.pins[i].x : shape.pins[i].x;
    };
    // Where the body starts in its slot, and the slot's width.
    // The lead of a standing part's pin at its right runs past the part's name.
    auto leadOf = [&] (const element& e, const juce::String& n, bool right)
    { return right && ! lying (e) ? std::max (sideLead (n), nameWidth (e) + 8 + labelHalf (n)) : sideLead (n); };
    // The room the leads to the left and right take with their labels.
    auto sideLeads = [&] (const element& e)
    {
        const auto& shape = shapeOf (e.symbol);
        std::pair<int, int> leads { 0, 0 };
        for (size_t i = 0; i < shape.pins.size() && i < (size_t) e.nodes.size(); ++i)
        {
            const auto& n = e.nodes[(int) i];
            if (pinX (e, i) == 0)
                leads.first = std::max (leads.first, leadOf (e, n, false) + labelHalf (n));
            else if (pinX (e, i) == shape.w)
                leads.second = std::max (leads.second, leadOf (e, n, true) + labelHalf (n));
        }
        return leads;
    };
    auto bodyOffset = [&] (const element& e)
    {
        const auto& shape = shapeOf (e.symbol);
        if (lying (e))
            return std::max (std::max (sideLead (e.nodes[0]) + labelHalf (e.nodes[0]), sideLead (e.nodes[1]) + labelHalf (e.nodes[1])),
                             nameWidth (e) / 2 + 4 - shape.h / 2);
        return std::max (8, sideLeads (e).first) + (e.row == 0 ? 8 : 0);
    };
    auto slotOf = [&] (const element& e)
    {
        const auto& shape = shapeOf (e.symbol);
        if (e.row == 3)
            return shape.w + 8 + nameWidth (e) + 24;
        if (lying (e))
            return 2 * bodyOffset (e) + shape.h;
        return bodyOffset (e) + shape.w + std::max (sideLeads (e).second, nameWidth (e) + 6);
    };
    // Many elements at one distance from the input spread over columns of their own, so that a band can hold them.
    {
        std::map<std::pair<int, int>, int> filled;
        for (auto& e : elements)
            if (e.row < 3)
            {
                const auto cell = std::make_pair (e.column, e.row);
                const int k = filled[cell] / 480;
                filled[cell] += slotOf (e);
                e.column = e.column * 100 + k;
            }
        std::stable_sort (elements.begin(), elements.end(),
                          [] (const element& p, const element& q) { return p.column < q.column; });
    }
    // Columns as wide as their widest row; the elements of a row side by side in their column.
    std::map<std::pair<int, int>, int> cellWidth;
    for (const auto& e : elements)
        if (e.row < 3)
            cellWidth[{ e.column, e.row }] += slotOf (e);
    std::map<int, int> columnWidth;
    for (const auto& [cell, w] : cellWidth)
        columnWidth[cell.first] = std::max (columnWidth[cell.first], w);
    std::map<int, int> columnX;
    int x = 0;
    for (const auto& [column, w] : columnWidth)
        columnX[column] = x, x += w;
    // A long circuit folds into bands one below the other, each at most bandWidth wide; nets between bands run up
    // or down at the right of the drawing.
    std::map<int, int> columnBand;
    std::vector<int> bandStart { 0 };
    int bandsRight = 0;
    for (const auto& [column, w] : columnWidth)
    {
        if (columnX[column] - bandStart.back() + w > bandWidth && columnX[column] > bandStart.back())
            bandStart.push_back (columnX[column]);
        columnBand[column] = (int) bandStart.size() - 1;
        bandsRight = std::max (bandsRight, columnX[column] + w - bandStart.back());
    }
    const int bands = (int) bandStart.size();

    juce::StringArray out;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto extend = [&] (int ex, int ey)
    {
        minX = std::min (minX, ex), maxX = std::max (maxX, ex), minY = std::min (minY, ey), maxY = std::max (maxY, ey);
    };
    std::map<juce::String, std::vector<juce::Point<int>>> flags;
    auto flag = [&] (int fx, int fy, const juce::String& node, bool pinMark)
    {
        for (const auto& other : flags[node])
            if (other.y == fy && std::abs (other.x - fx) <= 24)
            {
                out.add ("WIRE " + juce::String (other.x) + " " + juce::String (other.y) + " " + juce::String (fx) + " "
                         + juce::String (fy));
                return;
            }
        flags[node].push_back ({ fx, fy });
        out.add ("FLAG " + juce::String (fx) + " " + juce::String (fy) + " " + (node == "0" ? juce::String ("0") : node));
        if (! pinMark)
            return;
        if (d.inputPins.contains (node) && ! isSupplyNode (d, node))
            out.add ("IOPIN " + juce::String (fx) + " " + juce::String (fy) + " In");
        else if (d.outputPins.contains (node))
            out.add ("IOPIN " + juce::String (fx) + " " + juce::String (fy) + " Out");
    };

    // A lead end of a wired net and the channel its wire leaves towards (0 above the signal row, 1 below it, -1
    // either).
    struct leadEnd
    {
        int x, y, way, band;
    };
    // Draws the elements with the given number of wire tracks between the supply and signal rows (channel 0) and the
    // signal and ground rows (channel 1); returns the tracks the wires needed.
    auto draw = [&] (const std::vector<int>& tracks, std::vector<int>& needed)
    {
        out.clearQuick();
        flags.clear();
        minX = minY = maxX = maxY = 0;
        // Per band: the tops of its rows and of its two channels.
        std::vector<std::array<int, 3>> bandRowY ((size_t) bands);
        std::vector<int> channelTop ((size_t) bands * 2);
        // A band without elements above or below its signal row leaves that row out.
        std::set<std::pair<int, int>> filledRows;
        for (const auto& e : elements)
            if (e.row < 3)
                filledRows.insert ({ columnBand[e.column], e.row });
        int top0 = 0;
        for (int b = 0; b < bands; ++b)
        {
            auto& rowY = bandRowY[(size_t) b];
            rowY[0] = top0;
            channelTop[(size_t) b * 2] = top0 + (filledRows.count ({ b, 0 }) > 0 ? 136 : 8);
            rowY[1] = channelTop[(size_t) b * 2] + tracks[(size_t) b * 2] * 10 + 40;
            channelTop[(size_t) b * 2 + 1] = rowY[1] + 136;
            rowY[2] = channelTop[(size_t) b * 2 + 1] + tracks[(size_t) b * 2 + 1] * 10 + 40;
            top0 = (filledRows.count ({ b, 2 }) > 0 ? rowY[2] + 176 : rowY[2]) + 48;
        }
        const int valueRowY = top0 - 48;
        std::map<juce::String, std::vector<leadEnd>> ends;
        std::vector<juce::Rectangle<int>> bodies;
        std::vector<juce::Point<int>> leadEnds;
        std::map<std::pair<int, int>, int> cellUsed;
        int valueBoxX = 0;
        for (const auto& e : elements)
        {
            const auto& shape = shapeOf (e.symbol);
            int left = 0, top = 0;
            const int slot = slotOf (e);
            const int band = e.row == 3 ? 0 : columnBand[e.column];
            // A value box stands in its slot so that its name, written centred below it, starts within the slot.
            if (e.row == 3)
                left = valueBoxX + (nameWidth (e) - shape.w) / 2, valueBoxX += slot, top = valueRowY;
            else
            {
                left = columnX[e.column] - bandStart[(size_t) band] + cellUsed[{ e.column, e.row }] + bodyOffset (e);
                cellUsed[{ e.column, e.row }] += slot;
                top = bandRowY[(size_t) band][(size_t) e.row];
            }
            // Two-pin elements of the signal row lie across it, the pin nearer the input on the left.
            juce::String orient = "R0";
            int ax = left, ay = top;
            if (lying (e))
            {
                const bool firstLeft = distOf (e.nodes[0]) <= distOf (e.nodes[1]);
                orient = firstLeft ? "R270" : "R90";
                ax = firstLeft ? left : left + shape.h;
                ay = firstLeft ? top + 32 + shape.w : top + 32;
            }
            // Two-pin elements above and below stand with their supply or ground pin outward.
            juce::StringArray nodes = e.nodes;
            if (e.nodes.size() == 2 && e.symbol != "diode"
                && ((e.row == 0 && ! isSupplyNode (d, nodes[0]) && e.symbol != "fixed_voltage") || (e.row == 2 && nodes[0] == "0")))
                nodes.move (0, 1);
            if (e.row == 0 && e.symbol == "fixed_voltage")
                top += 40, ay += 40;
            if (mirrored (e))
                orient = "M0", ax = left + shape.w;
            const bool upright = orient == "R0" || orient == "M0";
            const int bodyW = upright ? shape.w : shape.h;
            bodies.push_back ({ left, upright ? top : top + 32, bodyW, upright ? shape.h : shape.w });
            extend (left, top);
            // A value box's name and value stand below it.
            extend (left + bodyW + 12 + nameWidth (e), top + (e.row == 3 ? shape.h + 30 : upright ? shape.h : 32 + shape.w + 30));
            out.add ("SYMBOL " + e.symbol + " " + juce::String (ax) + " " + juce::String (ay) + " " + orient);
            out.add ("SYMATTR InstName " + (e.component.isNotEmpty() ? e.component : e.name));
            for (int i = 0; i < nodes.size(); ++i)
            {
                auto p = shape.pins[(size_t) i];
                int px = p.x, py = p.y, dx = 0, dy = 0;
                if (orient == "R90")
                    px = shape.h - p.y, py = p.x;
                else if (orient == "R270")
                    px = p.y, py = shape.w - p.x;
                else if (orient == "M0")
                    px = shape.w - p.x;
                const int lead = leadOf (e, nodes[i], px == bodyW);
                if (px == 0)
                    dx = -lead;
                else if (px == bodyW)
                    dx = lead;
                else if (py == 0)
                    dy = -16;
                else
                    dy = 16;
                const int x1 = left + px, y1 = (upright ? top : top + 32) + py;
                out.add ("WIRE " + juce::String (x1) + " " + juce::String (y1) + " " + juce::String (x1 + dx) + " "
                         + juce::String (y1 + dy));
                if (wiredNet (nodes[i]))
                {
                    // Above the signal row a wire leaves downwards, below it upwards; in the signal row a lead up
                    // or down goes that way, one to the side either way.
                    const int way = e.row == 0 ? 0 : (e.row == 2 ? 1 : (dy < 0 ? 0 : (dy > 0 ? 1 : -1)));
                    int endX = x1 + dx;
                    // A lead pointing away from its channel turns past the part's left side first.
                    if ((e.row == 0 && dy < 0) || (e.row == 2 && dy > 0))
                    {
                        endX = left - 12 - sideLeads (e).first;
                        out.add ("WIRE " + juce::String (x1 + dx) + " " + juce::String (y1 + dy) + " " + juce::String (endX) + " "
                                 + juce::String (y1 + dy));
                    }
                    ends[nodes[i]].push_back ({ endX, y1 + dy, way, band });
                }
                else if (nodes[i] == "0" && dy < 0)
                {
                    // Ground above a part stands beside its lead, clear of the part.
                    out.add ("WIRE " + juce::String (x1) + " " + juce::String (y1 + dy) + " " + juce::String (x1 + 40) + " "
                             + juce::String (y1 + dy));
                    flag (x1 + 40, y1 + dy, nodes[i], true);
                }
                else
                    flag (x1 + dx, y1 + dy, nodes[i], true);
                leadEnds.push_back ({ x1 + dx, y1 + dy });
                extend (x1 + dx - 40, y1 + dy + (nodes[i] == "0" ? 40 : -24));
            }
        }

        // Each wired net runs along a track of its own in the channel its ends leave towards; a net with ends
        // towards both channels takes a track in each, joined where an end can leave either way.
        std::fill (needed.begin(), needed.end(), 0);
        std::vector<std::vector<std::vector<std::pair<int, int>>>> used (needed.size());
        auto trackFor = [&] (int channel, int from, int to)
        {
            auto& rows = used[(size_t) channel];
            size_t t = 0;
            for (; t < rows.size(); ++t)
            {
                bool free = true;
                for (const auto& [a, b] : rows[t])
                    free = free && (to + 12 < a || from > b + 12);
                if (free)
                    break;
            }
            if (t == rows.size())
                rows.emplace_back();
            rows[t].push_back ({ from, to });
            needed[(size_t) channel] = std::max (needed[(size_t) channel], (int) t + 1);
            const int clamped = std::min ((int) t, std::max (tracks[(size_t) channel] - 1, 0));
            return channelTop[(size_t) channel] + 8 + clamped * 10;
        };
        auto wire = [&] (int x1, int y1, int x2, int y2)
        {
            if (x1 != x2 || y1 != y2)
                out.add ("WIRE " + juce::String (x1) + " " + juce::String (y1) + " " + juce::String (x2) + " " + juce::String (y2));
        };
        // A straight wire along a line: no part, no other lead end and no other straight wire on its way.
        std::map<int, std::vector<std::pair<int, int>>> straightUsed;
        auto straightFree = [&] (int x1, int x2, int y)
        {
            const juce::Rectangle<int> path (x1, y - 1, x2 - x1 + 1, 3);
            for (const auto& b : bodies)
                if (b.intersects (path))
                    return false;
            for (const auto& p : leadEnds)
                if (p.y == y && p.x > x1 && p.x < x2)
                    return false;
            for (const auto& [a, b] : straightUsed[y])
                if (! (x2 < a || x1 > b))
                    return false;
            return true;
        };
        auto markPin = [&] (const juce::String& net, const std::vector<leadEnd>& list)
        {
            // The module's own pins are marked at one end of their net: inputs at the leftmost, outputs at the rightmost.
            const bool input = d.inputPins.contains (net), output = d.outputPins.contains (net);
            if (! input && ! output)
                return;
            auto at = list.front();
            for (const auto& end : list)
                if (input ? end.x < at.x : end.x > at.x)
                    at = end;
            flag (at.x, at.y, net, true);
        };
        // The wires of a net's ends within one band, along tracks of the band's channels, reaching the riser at
        // extra when there is one; returns the height of the track the riser joins.
        auto routeBand = [&] (const std::vector<leadEnd>& list, int band, int extra)
        {
            bool towards[2] = { false, false };
            for (const auto& end : list)
                if (end.way >= 0)
                    towards[end.way] = true;
            if (! towards[0] && ! towards[1])
                towards[0] = true;
            int joint = -1;
            if (towards[0] && towards[1])
                for (const auto& end : list)
                    if (end.way < 0)
                        joint = end.x;
            if (towards[0] && towards[1] && joint < 0)
            {
                // Where the two tracks join: beside an end, where no part stands between the channels.
                const int from = channelTop[(size_t) band * 2], to = channelTop[(size_t) band * 2 + 1] + 8;
                joint = list.front().x;
                bool found = false;
                for (int step = 0; step < 40 && ! found; ++step)
                    for (const auto& end : list)
                    {
                        const int cx = end.x + (step % 2 == 0 ? 1 : -1) * 6 * ((step + 1) / 2);
                        const juce::Rectangle<int> path (cx - 1, from, 3, to - from);
                        if (std::none_of (bodies.begin(), bodies.end(), [&] (const juce::Rectangle<int>& b) { return b.intersects (path); }))
                        {
                            joint = cx, found = true;
                            break;
                        }
                    }
            }
            const int joined = towards[0] ? 0 : 1;
            int trackY[2] = { 0, 0 };
            for (int c = 0; c < 2; ++c)
            {
                if (! towards[c])
                    continue;
                std::vector<int> xs;
                for (const auto& end : list)
                    if ((end.way < 0 ? joined : end.way) == c)
                        xs.push_back (end.x);
                if (joint >= 0)
                    xs.push_back (joint);
                if (extra >= 0 && c == joined)
                    xs.push_back (extra);
                std::sort (xs.begin(), xs.end());
                xs.erase (std::unique (xs.begin(), xs.end()), xs.end());
                trackY[c] = trackFor (band * 2 + c, xs.front(), xs.back());
                for (size_t k = 1; k < xs.size(); ++k)
                    wire (xs[k - 1], trackY[c], xs[k], trackY[c]);
            }
            for (const auto& end : list)
            {
                const int c = end.way < 0 ? joined : end.way;
                if (end.way < 0 && towards[0] && towards[1] && end.x == joint)
                {
                    wire (end.x, end.y, end.x, trackY[0]);
                    wire (end.x, end.y, end.x, trackY[1]);
                }
                else
                    wire (end.x, end.y, end.x, trackY[c]);
            }
            if (towards[0] && towards[1] && std::none_of (list.begin(), list.end(), [&] (const leadEnd& end) { return end.way < 0 && end.x == joint; }))
                wire (joint, trackY[0], joint, trackY[1]);
            return trackY[joined];
        };
        int risers = 0;
        for (auto& [net, list] : ends)
        {
            // Ends side by side on one line with nothing between them join straight; each such group then
            // counts as one end (one that may leave either way when it has one).
            auto sorted = list;
            std::sort (sorted.begin(), sorted.end(), [] (const leadEnd& p, const leadEnd& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
            std::vector<leadEnd> groups;
            bool groupEither = false;
            for (size_t k = 0; k < sorted.size(); ++k)
            {
                const auto& end = sorted[k];
                if (k > 0 && sorted[k - 1].y == end.y && straightFree (sorted[k - 1].x, end.x, end.y))
                {
                    wire (sorted[k - 1].x, end.y, end.x, end.y);
                    straightUsed[end.y].push_back ({ sorted[k - 1].x, end.x });
                    if (end.way < 0 && ! groupEither)
                        groups.back() = end, groupEither = true;
                    continue;
                }
                groups.push_back (end);
                groupEither = end.way < 0;
            }
            if (groups.size() == 1)
            {
                markPin (net, list);
                continue;
            }
            const auto all = list;
            std::map<int, std::vector<leadEnd>> byBand;
            for (const auto& g : groups)
                byBand[g.band].push_back (g);
            const int riser = byBand.size() > 1 ? bandsRight + 24 + 10 * risers++ : -1;
            int above = -1;
            for (const auto& [band, part] : byBand)
            {
                const int at = routeBand (part, band, riser);
                if (above >= 0)
                    wire (riser, above, riser, at);
                above = at;
            }
            markPin (net, all);
        }
    };
    std::vector<int> tracks ((size_t) bands * 2, 1), needed ((size_t) bands * 2, 0);
    draw (tracks, needed);
    for (size_t c = 0; c < tracks.size(); ++c)
        tracks[c] = std::max (needed[c], 1);
    draw (tracks, needed);
    out.insert (0, "Version 4");
    out.insert (1, "SHEET 1 " + juce::String (std::max (x, 400)) + " 720");
    // Pins the drawing does not reach (supplies the AC netlist holds constant, outputs only other analyses use) stand
    // in a row above it, inputs from the left and outputs from the right, so that every wire of the module ends at
    // its pin.
    const int pinRowY = minY - 48;
    int nextInput = minX + 48, nextOutput = maxX - 48;
    for (const bool output : { false, true })
        for (const auto& pin : output ? d.outputPins : d.inputPins)
        {
            if (pin.isEmpty() || pin.containsAnyOf (" \t") || flags.count (pin) > 0)
                continue;
            int& at = output ? nextOutput : nextInput;
            out.add ("FLAG " + juce::String (at) + " " + juce::String (pinRowY) + " " + pin);
            out.add ("IOPIN " + juce::String (at) + " " + juce::String (pinRowY) + (output ? " Out" : " In"));
            flags[pin].push_back ({ at, pinRowY });
            extend (at - 64, pinRowY - 24);
            extend (at + 64, pinRowY + 20);
            at += output ? -128 : 128;
        }
    // The frame gives the panel its size: every symbol with its labels, every lead with its net label and every wire
    // (the risers at the right of a folded drawing run past the widest band).
    for (const auto& l : out)
        if (l.startsWith ("WIRE "))
        {
            const auto t = juce::StringArray::fromTokens (l, " ", "");
            extend (t[1].getIntValue(), t[2].getIntValue());
            extend (t[3].getIntValue(), t[4].getIntValue());
        }
    out.insert (2, "RECTANGLE Normal " + juce::String (minX - 8) + " " + juce::String (minY - 8) + " " + juce::String (maxX + 8)
                       + " " + juce::String (maxY + 8));
    return out.joinIntoString ("\n") + "\n";
}

int frameWidthOf (const juce::String& text)
{
    const auto at = text.indexOf ("\nRECTANGLE Normal ");
    const auto t = juce::StringArray::fromTokens (text.substring (at + 1).upToFirstOccurrenceOf ("\n", false, false), " ", "");
    return std::abs (t[4].getIntValue() - t[2].getIntValue());
}
} // namespace

juce::String writeRowSchematic (const circuit_definition& d)
{
    // The drawing opens on the tweak page no wider than the page at the zoom its names read at (738 px at 9/11, the
    // panel 6 px wider than its frame): the bands narrow until the frame, risers and all, fits or a band holds a
    // single column.
    const int pageWidth = 896;
    auto text = rowSchematicInBands (d, 1300);
    for (int bandWidth = 760; frameWidthOf (text) > pageWidth && bandWidth >= 400; bandWidth -= 40)
        text = rowSchematicInBands (d, bandWidth);
    return text;
}
} // namespace tubeforge
