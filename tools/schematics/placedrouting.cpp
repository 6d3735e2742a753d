#include "tools/schematics/placedlayout.h"

#include <algorithm>
#include <deque>
#include <queue>

namespace tubeforge::placed
{
bool placedLayout::route()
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

bool placedLayout::routeNet (const juce::String& n, std::set<int>& inTheWay)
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

void placedLayout::redraw()
{
    cells = bare;
    edges.clear();
    for (const auto& [net, list] : paths)
        for (const auto& path : list)
            commit (net, path, nullptr);
}

bool placedLayout::isMark (point p) const
{
    for (const auto& q : items)
        if (q.element < 0 && q.pins[0] == p)
            return true;
    return false;
}

int placedLayout::netId (const juce::String& n)
{
    const auto it = std::find (netNames.begin(), netNames.end(), n);
    if (it != netNames.end())
        return (int) (it - netNames.begin());
    netNames.push_back (n);
    return (int) netNames.size() - 1;
}

bool placedLayout::inside (point p) const
{
    const int ix = (p.x - originX) / grid, iy = (p.y - originY) / grid;
    return (p.x - originX) % grid == 0 && (p.y - originY) % grid == 0 && ix >= 0 && iy >= 0 && ix < cols && iy < rows;
}

bool placedLayout::search (int net, point from, point outward, const std::set<int>& tree, bool through, std::vector<int>& path, std::set<int>& inTheWay)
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

void placedLayout::commit (int net, const std::vector<int>& path, std::set<int>* tree)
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
} // namespace tubeforge::placed
