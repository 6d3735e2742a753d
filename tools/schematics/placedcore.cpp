/*
 * Places the core of a drawing and then runs the steps that finish it. The core is either a pair
 * over its tail, or one or two upright pot chains with at most one tube stage beside them. build()
 * first refuses symbols it cannot draw, then places the core, and placeRest(), placeMarks() and
 * route() work outward from there. The steps share items and placedElement: a part once added is
 * skipped by later searches and stands as an obstacle to later places. The order of the steps
 * therefore matters, and variant shifts the result from one try to the next.
 */
#include "tools/schematics/placedlayout.h"

#include <algorithm>

namespace tubeforge::placed
{
// Takes the first two triodes in element order whose third node, the cathode, is the same. Sets
// left, right and cathode, which tailChain(), placeCore() and, for a pair, sides() use as indices
// and start node, so it must have succeeded before they run.
bool placedLayout::findPair()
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
    // With outputs listed as P2, P1 and the first triode's plate on P1, the second triode's index
    // 0 beats 1 and the two trade places. When neither plate is an output, element order decides.
    if (d.outputPins.indexOf (b) >= 0 && (d.outputPins.indexOf (a) < 0 || d.outputPins.indexOf (b) < d.outputPins.indexOf (a)))
        std::swap (first, second);
    left = first, right = second;
    cathode = elements[(size_t) left].nodes[2];
    return true;
}

bool placedLayout::build()
{
    // Both kinds accept resistors, capacitors, inductors, pots, triodes and fixed voltages;
    // op-amps and diodes pass for a pair alone. Any other symbol ends the build before something
    // is placed.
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
    // placeMarks() returns nothing and reports a failure through faults alone, so it has to be
    // read here before wires are sought.
    if (! faults.isEmpty())
        return false;
    return route();
}

// Returns the first resistor, capacitor or inductor not yet placed that has one end on node and
// whose other end accept() approves, or -1. It places nothing; until the caller adds the part, the
// same call finds it again.
int placedLayout::twoPinOn (const juce::String& node, const std::function<bool (const schematicElement&, const juce::String&)>& accept) const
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

// Searches breadth first from the cathode, remembering for each node the part and node it was
// reached from, then walks back from ground. The result runs from the top down: R1 (cathode, T)
// and R2 (0, T) give {R1, false}, {R2, true}. It is empty when no such path reaches ground, and
// the pair then stands without a tail.
std::vector<std::pair<int, bool>> placedLayout::tailChain() const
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
            // A node keeps the first way it was reached, which is the one through the fewest
            // parts. Passing through a rail would take the supply for a part of the tail.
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

void placedLayout::placeCore()
{
    const layoutFont fonts;
    const auto labelOf = [&] (int t)
    {
        const auto& e = elements[(size_t) t];
        return std::max (textWidth (fonts.name, e.component.isNotEmpty() ? e.component : e.name), 72);
    };
    // The two low bits of variant choose the left edge: 0 to 3 give 320, 384, 448 and 256.
    const int x1 = ((variant & 3) + 5) % 4 * 64 + 256;
    // The triodes' names stand between them, the tail below the middle of the two cathodes.
    const int gap = ((2 + labelOf (left) + 32 + labelOf (right) + 2 + grid - 1) / grid) * grid;
    // With both names at the minimum of 72 pixels the gap is 2 + 72 + 32 + 72 + 2 = 180, rounded
    // up to 192 so that the second triode stays on the grid.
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
        // The load ends 48 pixels above the triode. Its ends are swapped when its first node is
        // the plate, so that the rail comes out on top. A plate without a part to a rail is left
        // to placeRest().
        add (pose (load, "R0", px - 16, coreTop - 48 - 96, e.nodes[0] == plate));
    }
}

// chain[0] is the part at ground and nodes[k] the upper node of chain[k], so the loop runs
// backwards to draw from the top. Rows are 144 pixels apart: from a coreTop of 128, three parts
// start at 128, 272 and 416. A mirrored pot is shifted by 32 instead of 16, which keeps its end
// pins in the column.
void placedLayout::placePotChainAt (const std::vector<int>& chain, const std::vector<juce::String>& nodes, int column)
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

bool placedLayout::placePotChain()
{
    coreColumn = ((variant & 3) + 1) % 4 * 64 + 256;
    coreTop = 128;
    if (! placeOnePotChain (coreColumn, 1))
        return false;
    // The second chain is optional, so its result is ignored, and it needs two pots: a single
    // leftover pot is placed by placeRest() instead.
    placeOnePotChain (coreColumn + 384, 2);
    return true;
}

// Tries every path upward from each part that has an end at ground, depth first. The most pots
// win, and among equals the longer path: a resistor at ground under two pots beats the same count
// of pots standing directly on ground. Nothing is placed when the best holds fewer than
// fewestPots.
bool placedLayout::placeOnePotChain (int column, int fewestPots)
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
            // The chain stops short of inputs and rails, never visits a node twice, and keeps off
            // nets already drawn, so a second chain shares no net with the first.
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

// A network without a triode needs no stage and succeeds at once; a second triode makes it fail.
// The stage is tried row by row from above the chain downward, and in a row from right to left,
// and the first position where all its parts fit is taken.
bool placedLayout::placeTubeStage()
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
                // Added at once, so that the next part of the stage is tested against this one
                // too.
                add (p);
            }
            if (ok)
                return true;
            // A failed try is undone in both containers. An index left in placedElement would hide
            // the cathode part from the next try's twoPinOn() and keep the part out of the
            // drawing.
            while (items.size() > before)
            {
                placedElement.erase (items.back().element);
                items.pop_back();
            }
        }
    return false;
}
} // namespace tubeforge::placed
