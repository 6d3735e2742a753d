/*
 * Places resistors, capacitors, inductors and pots on a grid of columns and rows, growing outward
 * from a chain that stands on ground. Rows count downwards; an upright part takes rows y to y+2,
 * and a pot's wiper leaves at y+1. build() sets the chain first, then repeats its rounds until one
 * brings no progress, so a part refused once is tried again after its neighbours stand. The
 * placing methods share parts, wires, bus, pins and order: they add a trial column, test it for
 * clashes, and on refusal take it out of order again.
 */
#include "tools/schematics/ladderlayout.h"

#include <functional>

namespace tubeforge::ladder
{
// Returns true only when no part and no wiper is left over; otherwise unplaced holds the names
// that the caller reports as the reason.
bool ladderLayout::build()
{
    if (elements.empty())
        return false;
    // A single part of another kind, or one touching a rail, ends the attempt before anything is
    // placed. The comma expression notes the reason and yields false.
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
    // The chain's parts already stand in parts; unmarked, the rounds below would place them a
    // second time.
    std::vector<bool> done (elements.size(), false);
    for (const auto& p : parts)
        done[p.element] = true;
    // Unless variant has the bit 4, a round places at most one part, because the loops stop once
    // progress is set. The search then starts over, so parts that join placed nodes get first
    // choice again after each step. With the bit, one sweep first places whatever fits.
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
        // Reached with an effect only when no regular place was found in this round.
        for (size_t i = 0; i < elements.size() && ! progress; ++i)
            if (! done[i] && placeAside (i))
                done[i] = progress = true;
        // Erasing shifts the later entries, so the loop stops after one linked wiper and leaves
        // the rest to the next round. A wiper that finds no way stays queued, as its node may gain
        // another column later.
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
    // A wiper still waiting fails the build even if each part stands, since its pot would lack a
    // connection.
    for (const auto& [pot, w] : pendingWipers)
        unplaced.add ("the wiper of " + elements[pot].component);
    return unplaced.isEmpty();
}

// Wires a wiper's pin to a column on the side it faces. The end at the pin carries the offset dx,
// and the ends must be given left before right: a pin in column 0 with dx 32 going to column 3
// gives left 0 with offset 32 and right 3 with offset 0; with dx -32 the column becomes the left
// end.
void ladderLayout::wireFromPin (const wiperPin& at, int column, const juce::String& node)
{
    const bool right = at.dx > 0;
    wires.push_back ({ right ? at.column : column, right ? column : at.column, at.y, right ? at.dx : 0, right ? 0 : at.dx, node });
}

// Must run right after its pot was appended, because it reads the pot from parts.back().
void ladderLayout::placeWiper (size_t pot)
{
    const auto& p = parts.back();
    const auto& w = elements[pot].nodes[2];
    const int dx = p.mirrored ? -32 : 32;
    // A node that is drawn already needs a wire to its present place, which build() seeks later
    // through linkWiper(). fromWiper() takes the entry back, as it draws that wire itself.
    if (isPlaced (w))
    {
        pendingWipers.push_back ({ pot, w });
        return;
    }
    // A new node starts as a bare pin on the pot's middle row. The empty bus entry lets later
    // lookups with bus.at() find the node.
    pins[w] = { p.column, p.y + 1, dx };
    placed.insert (w);
    bus[w];
    // Here the node gets a column at once. Otherwise it stays a bare pin, so that extend() or
    // rung() can start a lying part right at the wiper without a wire between.
    if (degreeOf (w, pot) >= 2 || isPin (w))
    {
        const int c = newColumn (p.column, dx > 0);
        wireFromPin ({ p.column, p.y + 1, dx }, c, w);
        addBus (w, c, p.y + 1);
    }
}

// Adds the bottom node's bus point at y+2 but none for the top: the caller has to see that the top
// node's bus reaches row y in this column. Ground gets no bus, as each part that ends on it is
// drawn with a ground flag of its own.
void ladderLayout::placeUpright (size_t i, int column, int y, const juce::String& top, const juce::String& bottom)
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

// Takes the two ends in either order and stores them left to right by their position in order, not
// by column number. Nodes and pin offsets change sides along with their columns. The buses are
// left alone, so the caller stretches them to row y.
void ladderLayout::placeLying (size_t i, int a, int b, int y, const juce::String& na, const juce::String& nb, int dxa, int dxb)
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

// Finds the chain by trying each path that starts with a part on ground and climbs from there
// through pots only. Returns false when no part leads from ground to a node other than a signal
// input.
bool ladderLayout::placeSpine()
{
    std::vector<size_t> best, path;
    std::vector<juce::String> bestNodes, nodes;
    int bestPots = 0;
    std::function<void (const juce::String&, int)> climb = [&] (const juce::String& at, int pots)
    {
        // More pots win, and with equal pots the longer path: a resistor to ground below two pots
        // beats the two pots alone. As the count starts at 0 and best is empty, a lone resistor to
        // ground also makes a chain, so a network needs no pot to be drawn.
        if (pots > bestPots || (pots == bestPots && path.size() > best.size()))
            best = path, bestNodes = nodes, bestPots = pots;
        for (size_t i = 0; i < elements.size(); ++i)
        {
            const auto& e = elements[i];
            if (! isPot (e) || std::find (path.begin(), path.end(), i) != path.end())
                continue;
            // k is the end of the pot away from the node reached so far, or -1 if the pot does not
            // touch it.
            const int k = e.nodes[0] == at ? 1 : (e.nodes[1] == at ? 0 : -1);
            // The climb ends before a signal input and never enters a node twice, which keeps
            // loops out of the chain.
            if (k < 0 || e.nodes[k] == ground || isSchematicSignalInput (d, e.nodes[k])
                || std::find (nodes.begin(), nodes.end(), e.nodes[k]) != nodes.end())
                continue;
            // path and nodes grow together, so nodes[k] is the upper node of path[k]; both are
            // undone after the call to try the next pot.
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
    // Only the topmost node needs its bus point here; placeUpright() adds the others as the bottom
    // node of the part above.
    addBus (bestNodes.back(), spineColumn, 0);
    for (int k = n - 1; k >= 0; --k)
    {
        // With three parts, k = 2 stands at row 0, k = 1 at row 2 and k = 0 at row 4, so each part
        // begins where the one above it ends.
        const auto top = bestNodes[(size_t) k], bottom = k > 0 ? bestNodes[(size_t) k - 1] : ground;
        placeUpright (best[(size_t) k], spineColumn, 2 * (n - 1 - k), top, bottom);
    }
    return true;
}

// Picks the way of placing from which ends are drawn already. A part with neither end drawn
// returns false and waits for a later round; a part parallel to a drawn one is tried beside it
// before anything else.
bool ladderLayout::tryPlace (size_t i)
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

// A pot hangs from whichever end is drawn, or by its wiper when only that is. With both ends drawn
// it returns false, which leaves the pot to placeAside().
bool ladderLayout::tryPot (size_t i)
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

// Stands a pot beside a column of its wiper's node, for pots whose two ends are not drawn yet.
bool ladderLayout::fromWiper (size_t i)
{
    const auto& e = elements[i];
    const auto& w = e.nodes[2];
    auto top = e.nodes[0], bottom = e.nodes[1];
    // Ground has to be the lower end, because the upper one gets a bus point below.
    if (top == ground)
        std::swap (top, bottom);
    if ((top != ground && isPlaced (top)) || (bottom != ground && isPlaced (bottom)))
        return false;
    giveBus (w);
    for (const int c : busColumns (w))
        for (const int y : rowsOf (w, c))
            for (const bool right : { true, false })
            {
                // The pot begins one row above y so that its wiper falls on y: for y = 4 it takes
                // rows 3 to 5. A pot at the right of the column must face left, hence mirrored
                // equals right.
                const int n = newColumn (c, right);
                const int l = right ? c : n, r = right ? n : c;
                if (canExtend (w, c, y) && ! lyingClashes (l, r, y, ! right, right) && ! uprightClashes (n, y - 1, top, bottom)
                    && ! busClashes (top, n, y - 1, y - 1))
                {
                    addBus (w, c, y);
                    addBus (top, n, y - 1);
                    placeUpright (i, n, y - 1, top, bottom);
                    parts.back().mirrored = right;
                    // placeUpright() has queued this wiper because its node is drawn; the wire
                    // below makes the link, so the entry is dropped lest build() link it twice.
                    if (! pendingWipers.empty() && pendingWipers.back().first == i)
                        pendingWipers.pop_back();
                    wires.push_back ({ l, r, y, right ? 0 : 32, right ? -32 : 0, w });
                    return true;
                }
                order.erase (order.begin() + indexOf (n));
            }
    return false;
}

// Turns a node that is a bare wiper pin into one with a column, so that more parts can join it.
// Does nothing for other nodes, and callers may therefore call it without asking first.
void ladderLayout::giveBus (const juce::String& n)
{
    const auto* pin = pinOnly (n);
    if (pin == nullptr)
        return;
    const auto at = *pin;
    const int c = newColumn (at.column, at.dx > 0);
    wireFromPin (at, c, n);
    addBus (n, c, at.y);
}

bool ladderLayout::hang (size_t i, const juce::String& p)
{
    return below (i, p, ground);
}

// Stands a part with p at its top and q at its bottom; p must be drawn and q is either ground or a
// new node.
bool ladderLayout::below (size_t i, const juce::String& p, const juce::String& q)
{
    // A pin that already feeds a part directly has no column to join, so it gets one before the
    // next part is attached.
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
        // Two passes try both places, and besideFirst only sets their order: with it the place
        // beside comes in pass 0 and the one underneath in pass 1, without it the other way round.
        if ((pass == 0) == besideFirst)
        {
            if (placeBeside (i, p, q))
                return true;
            continue;
        }
        for (const int c : busColumns (p))
        {
            // The second value of a span is its lowest row, where the node's line ends and the
            // part can go on downwards.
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

// Joins a new column to p's line by a short wire on row y and stands the part there, trying the
// rows of each column in turn.
bool ladderLayout::placeBeside (size_t i, const juce::String& p, const juce::String& q)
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

// Draws a part from the drawn node p to the new node q: upright down p's column in one case at the
// left, otherwise lying towards a new column.
bool ladderLayout::extend (size_t i, const juce::String& p, const juce::String& q)
{
    // hasBus() has to come first, as front() on an empty list is undefined.
    const bool leftOfSpine = hasBus (p) && ! outward (busColumns (p).front());
    // True if another part on q leads to a further drawn node, so that q is not a dead end but
    // will be tied back into the drawing.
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
    // Nodes at an equal or greater distance go to the right, nearer ones to the left.
    const bool right = distOf (q) >= distOf (p);
    // An unused pin is the starting point itself: the part begins at the pin's offset and needs no
    // wire, and the pin then counts as used.
    if (const auto* pin = pinOnly (p); pin != nullptr && usedPins.count (p) == 0)
    {
        const auto at = *pin;
        const int c = newColumn (at.column, at.dx > 0);
        placeLying (i, at.column, c, at.y, p, q, at.dx, 0);
        addBus (q, c, at.y);
        usedPins.insert (p);
        return true;
    }
    // A pin in use gets a column here; without one the loop below would have nothing to start
    // from.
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

// Draws a part between two nodes that are both drawn. It tries a direct start at a wiper first and
// then pairs of columns.
bool ladderLayout::rung (size_t i, const juce::String& p, const juce::String& q)
{
    for (const auto& n : { p, q })
        if (pinOnly (n) != nullptr && usedPins.count (n) > 0)
            giveBus (n);
    const auto* pinP = pinOnly (p);
    const auto* pinQ = pinOnly (q);
    // A lying part from pin to pin would need both wipers on one row, so both get columns and the
    // general search takes over.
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
            // The part has to leave on the side the wiper faces, and the other node's line must be
            // able to reach the wiper's row.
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
            // Two nodes in one column leave no width for a lying part, so bridge() stands it in a
            // column beside them.
            if (cp == cq)
            {
                if (bridge (i, p, q, cp))
                    return true;
                continue;
            }
            // The order of rows is the order of preference: first those q covers, then those p
            // covers, then the joint range widened by two. With p on 0 to 2 and q on 4 the list
            // runs 4, 0, 1, 2 and then -2 to 6; repeats only cost a second test.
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

// Last resort: stands the part in a new outermost column above or below the whole drawing and
// leads wires to its drawn ends. At least one end must be a drawn node other than ground.
bool ladderLayout::placeAside (size_t i)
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
    // Tries three distances on either side. With the drawing on rows 0 to 6 the list is -3, 7, -4,
    // 8, -5, 9; a part at -3 ends on row -1, one row clear of the top.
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
                // The search below looks only at columns, so bare pins get theirs now. This comes
                // before the new column is made, which has to stay the outermost.
                for (const auto& n : { upper, lower })
                    if (n != ground && isPlaced (n))
                        giveBus (n);
                const int c = newColumn (right ? order.back() : order.front(), right);
                // Gives the column from which a node can be led to row, -1 if there is none, and
                // -2 if no wire is needed because the node is ground or not drawn yet. As c is
                // outermost, right alone tells which end of the wire is the left one.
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
                    // The upper wire is laid before the lower one is sought, so that the clash
                    // tests for the lower one see it. If the lower one fails, the wire is removed
                    // and the saved bus put back, which also drops the point in column c.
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

// Places a part parallel to one that joins the same two nodes, in either direction. The twin must
// have two nodes, so pots are passed over.
bool ladderLayout::besideTwin (size_t i)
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
            // Kept as an index, because appending to parts can move its elements and a pointer
            // would dangle; text() looks up the stack's root by it.
            const auto root = (int) (&twin - parts.data());
            const auto left = twin.left, right = twin.right, at = twin.y;
            const auto ln = twin.leftNode, rn = twin.rightNode;
            for (const int y : { at + 1, at - 1 })
            {
                // One part fits above the root and one below, so a stack holds at most three.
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
        // Copies, not references into twin: placeUpright() appends to parts and reads bottom
        // afterwards, when twin may no longer be valid.
        const int column = twin.column, y = twin.y;
        const auto top = twin.top, bottom = twin.bottom;
        for (const bool right : { true, false })
        {
            const int c = newColumn (column, right);
            const int l = right ? column : c, r = right ? c : column;
            // With ground at the bottom the new part gets its own ground flag, so only the upper
            // ends are wired together.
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

// Joins two nodes that follow each other in one column, by a part standing parallel to whatever
// lies between them.
bool ladderLayout::bridge (size_t i, const juce::String& p, const juce::String& q, int column)
{
    const auto [pa, pb] = bus.at (p).at (column);
    const auto [qa, qb] = bus.at (q).at (column);
    const bool pAbove = pb < qa;
    const auto& upper = pAbove ? p : q;
    const auto& lower = pAbove ? q : p;
    // The gap must equal the height of an upright part. With the upper node on rows 0 to 2 and the
    // lower on 4 to 6, from is 2 and to is 4, which fits; a gap of four rows is refused.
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

// Wires a queued wiper to its node, which was drawn before the pot. Returns false with the pot's
// facing unchanged when no way is found.
bool ladderLayout::linkWiper (size_t pot, const juce::String& w)
{
    placedPart* p = nullptr;
    for (auto& part : parts)
        if (part.element == pot)
            p = &part;
    if (p == nullptr)
        return false;
    const int y = p->y + 1;
    // Tries a straight wire on the wiper's row, first as the pot faces and then with it turned
    // round. Only a successful link keeps the turned facing.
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
    // No straight way: the wire goes to a new column beside the pot, up or down it to another row,
    // and across to the node's column.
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
                    // These two points stretch the new column's line from the wiper's row to the
                    // row of the crossing wire.
                    addBus (w, beside, y);
                    addBus (w, beside, row);
                    addBus (w, c, row);
                    wires.push_back ({ a, b, row, 0, 0, w });
                    return true;
                }
    order.erase (order.begin() + indexOf (beside));
    return false;
}
} // namespace tubeforge::ladder
