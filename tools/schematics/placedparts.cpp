/*
 * Turns elements into placed items, tests whether they fit, and gives the parts around the core
 * and the module's pins their places. pose() computes the body, name box, pins and rail symbols
 * for one position, and fits() compares them with everything in items. placeRest() takes one part
 * per round, scores the candidate poses and adds the best, which the following rounds must then
 * respect. Nothing is moved once it is placed, so an early choice can leave a later part without a
 * place, and the build fails with a fault.
 */
#include "tools/schematics/placedlayout.h"

#include <algorithm>

namespace tubeforge::placed
{
// The point (bx, by) is the top left corner of the body in every orientation, while the anchor
// moves: top left for R0, top right for M0, bottom left for R270. A 32 by 96 part laid down at
// (160, 160) has its anchor at (160, 192), and its pins (16, 0) and (16, 96) land at (160, 176)
// and (256, 176). Whether the place is free is not tested here.
placedItem placedLayout::pose (int element, const juce::String& orient, int bx, int by, bool swapEnds) const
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
        // The left and right edges are tested first, so a pin on a corner points sideways. A pin
        // on none of the first three edges counts as pointing down.
        p.out.push_back (at.x == p.body.getX()           ? point (-1, 0)
                         : at.x == p.body.getRight()     ? point (1, 0)
                         : at.y == p.body.getY()         ? point (0, -1)
                                                         : point (0, 1));
    }
    p.nets = e.nodes;
    // The nets trade places and the pins stay, so nets[k] still belongs to pins[k]; all later code
    // relies on that pairing.
    if (swapEnds && p.nets.size() >= 2)
        p.nets.getReference (0).swapWith (p.nets.getReference (1));
    // A short name still reserves 72 pixels.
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
    // The boxes assume a ground pin that points down and a rail pin that points up: ground takes
    // 24 pixels below the pin, a rail label the strip from 32 to 18 pixels above it. In another
    // direction they would not match the drawing, which is why candidate poses go through
    // pinsFaceTheirRails().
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

bool placedLayout::rail (const juce::String& n) const
{
    if (const auto it = rails.find (n); it != rails.end())
        return it->second;
    return rails[n] = isSchematicRail (d, n);
}

int placedLayout::widthOf (const juce::String& text, bool flag) const
{
    // The flag font is plain and the name font bold, so one text has two widths and needs two
    // caches.
    auto& cache = flag ? flagWidths : nameWidths;
    if (const auto it = cache.find (text); it != cache.end())
        return it->second;
    const layoutFont fonts;
    return cache[text] = textWidth (flag ? fonts.flag : fonts.name, text);
}

// A lying two-pin part points its ends sideways, so this refuses it as soon as one end is on
// ground or a rail; such a part has to stand with that end the right way up.
bool placedLayout::pinsFaceTheirRails (const placedItem& p) const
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

std::vector<rect> placedLayout::footprint (const placedItem& p) const
{
    std::vector<rect> r { p.body, p.label };
    r.insert (r.end(), p.extras.begin(), p.extras.end());
    return r;
}

// The two end nets may match in either order. Marks, with element -1, are never parallel to
// anything, so they keep the full margin.
bool placedLayout::parallel (const placedItem& p, const placedItem& q)
{
    // Pots are parallel when their wipers meet too.
    if (p.element < 0 || q.element < 0 || p.nets.size() != q.nets.size() || p.nets.size() < 2 || p.nets.size() > 3
        || (p.nets.size() == 3 && p.nets[2] != q.nets[2]))
        return false;
    return (q.nets[0] == p.nets[0] && q.nets[1] == p.nets[1]) || (q.nets[0] == p.nets[1] && q.nets[1] == p.nets[0]);
}

// Tests one pose against all items and changes nothing. Bodies, names and rail symbols count
// alike, so a wide name can refuse a place where the body alone would fit.
bool placedLayout::fits (const placedItem& p) const
{
    const auto mine = footprint (p);
    for (const auto& q : items)
    {
        // A part of a bank may stand as close to the others as their names allow.
        const int room = parallel (p, q) ? -1 : margin();
        // Only the placed part's boxes are grown, so the gap between two parts is at least one
        // margin, 32 or 16 pixels, and not two. For a bank the room of -1 shrinks them by a pixel,
        // which lets neighbours touch.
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
            // The point one grid step outside the pin is where its wire has to start. It is
            // checked in both directions, as a new part can block an old pin and an old part a new
            // one.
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

// Keeps items and placedElement in step. A part pushed into items alone would be picked again by
// placeRest().
void placedLayout::add (const placedItem& p)
{
    items.push_back (p);
    placedElement.insert (p.element);
}

// Adds the horizontal and vertical distances, the length of a wire at right angles. The result is
// -1 when the net has no placed pin, so it must be tested before it is compared with another
// distance.
int placedLayout::distanceToNet (const point& at, const juce::String& net) const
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

bool placedLayout::netPlaced (const juce::String& net) const
{
    for (const auto& q : items)
        if (q.nets.contains (net))
            return true;
    return false;
}

// Pots are mirrored but never laid down, other two-pin parts stand or lie, and the rest stand one
// way.
std::vector<placedItem> placedLayout::posesOf (int element, int bx, int by) const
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

// Counts, from the seeds of either side, how many parts away each net lies, and gives the net to
// the nearer side. A net two parts from the left grid and three from the right one gets -1; equal
// distances give 0, and a net reached from one side alone belongs to it. Nets reached from neither
// are absent, so callers use find(). For a pot chain the inputs seed the left side and the outputs
// the right.
std::map<juce::String, int> placedLayout::sides() const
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

// Gives nothing unless the element is parallel to q, and keeps q's way of standing or lying.
// Upright twins are tried 1 to 12 grid steps to either side, lying ones 1 to 3 rows of 64 pixels
// above or below. The score is the step count for the former and ten per row plus one for the
// latter, so one row below scores 11. Poses that overlap q are among the results; callers have to
// ask fits().
std::vector<std::pair<placedItem, long>> placedLayout::twinPoses (int element, const placedItem& q, int fromX, int toX) const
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
                    // A lying part is handled once per row and an upright one on q's own row
                    // alone. Centring on q can miss the grid, and such a place is dropped because
                    // wires could not reach its pins.
                    if ((lying && (k == 0 || sign < 0)) || (! lying && k != 0) || bx % grid != 0 || by % grid != 0)
                        continue;
                    // The pose is built again at its real position; comparing its first net with
                    // the element's own first node recovers whether its ends were swapped.
                    auto t = pose (element, o.orient, bx, by, o.nets[0] != elements[(size_t) element].nodes[0]);
                    if (pinsFaceTheirRails (t) && t.body.getX() >= fromX && t.label.getX() >= fromX && t.label.getRight() <= toX)
                        out.push_back ({ t, std::abs (k) * 10 + along });
                }
    }
    return out;
}

// Each round places exactly one part, so the loop ends when none is left or when one finds no
// place.
bool placedLayout::placeRest()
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
            // Ground and rails do not count as joined, as they are drawn as symbols at the pins
            // and draw no part nearer.
            for (const auto& n : elements[(size_t) i].nodes)
                joined += n != ground && ! rail (n) && netPlaced (n) ? 1 : 0;
            // Starting from -1, a part that joins nothing drawn is still picked in the end. Among
            // equals the lowest index wins, which keeps the drawing the same from run to run.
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
        // Adds up the sides of the part's nets: a part between a left net and a right one gets 0
        // and is drawn to neither side.
        int partSide = 0;
        for (const auto& n : elements[(size_t) pick].nodes)
            if (const auto it = side.find (n); it != side.end())
                partSide += it->second;
        int top = 0, bottom = 0;
        for (const auto& q : items)
            top = std::min (top, q.body.getY()), bottom = std::max (bottom, q.body.getBottom());
        // Scores are never negative, so -1 stands for nothing found yet.
        long bestScore = -1;
        placedItem best;
        // The places tried: those that bring a pin within a few rows of where its net can be reached, or any
        // place for a part that joins nothing drawn yet.
        std::set<std::pair<int, int>> places;
        // A candidate is the body's top left corner, while the pin to be joined may be at the far
        // end or in the middle; the offsets of -96 and -48 make up for that. The window reaches 14
        // steps, 224 pixels, each way. The set drops duplicates and is walked by x and then y, so
        // of equal scores the leftmost and then highest place wins.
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
        // Puts the candidate into items for a moment so that fits() sees it when the sibling is
        // tried beside it. It must come out again on every path, hence the break instead of a
        // return.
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
        // The first pass tries the near places and demands room for a sibling. The second runs
        // when that found nothing, adds the whole page in grid steps and drops the demand. A twin
        // found above skips both.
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
                        // Distances run from exit to exit, so two pins of one net that share the
                        // cell between them score 0. An exit three steps right and two down from
                        // the nearest one adds 48 + 32 = 80.
                        const auto exit = p.pins[k] + p.out[k] * grid;
                        int dd = 1 << 20;
                        for (const auto& r : it->second)
                            dd = std::min (dd, std::abs (r.x - exit.x) + std::abs (r.y - exit.y));
                        score += dd;
                    }
                    // On its triode's side of the tail, rather below the pair than above it, and near it.
                    const int beyond = partSide < 0 ? p.body.getRight() - coreColumn : (partSide > 0 ? coreColumn - p.body.getX() : 0);
                    // Each pixel past the core's column costs two: a left part whose body ends 40
                    // pixels beyond it pays 80.
                    score += 2 * std::max (0, beyond);
                    // With coreTop at 256, a body from y 32 to 128 starts 64 pixels above the free
                    // limit of 96 and pays 16, plus 176 / 32 = 5 for its distance from the core's
                    // top.
                    score += std::max (0, coreTop - 160 - p.body.getY()) / 4 + std::abs (p.body.getCentreY() - coreTop) / 32;
                    // The score is compared first, so the costly fits() and the sibling trial run
                    // for places that would win.
                    if ((bestScore < 0 || score < bestScore) && fits (p) && (pass > 0 || roomForSibling (p)))
                        bestScore = score, best = p;
                }
        }
        if (bestScore < 0)
            return fail ("no place for " + elements[(size_t) pick].name), false;
        add (best);
    }
}

// Nets are gathered from the placed items, so this must follow placeRest(). A net gets one mark
// however many pins it has, and one that is both input and output is marked as an input. The first
// mark without a place ends the step with a fault.
void placedLayout::placeMarks()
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
                        // The mark's pin lies just under its name and points down, so its wire
                        // arrives from below and fits() keeps the cell beneath it free.
                        m.out = { point (0, 1) };
                        m.nets = { n };
                        m.body = { at.x - w / 2, at.y - 16, w, 14 };
                        m.label = m.body;
                        // Steps to the left cost an input nothing and steps to the right cost it
                        // double: dx of -3 adds 0, dx of 3 adds 6. For an output it is the other
                        // way round, which draws inputs to the left and outputs to the right.
                        const long score = std::abs (dx) + std::abs (dy) + (input ? dx : -dx);
                        if ((bestScore < 0 || score < bestScore) && m.body.getX() >= 0 && m.body.getRight() <= pageFrame - 48 && fits (m))
                            bestScore = score, best = m;
                    }
            }
        if (bestScore < 0)
            return fail ("no place for the mark of " + n);
        // The mark goes into items directly and not through add(), since it has no element index
        // to enter in placedElement. Later marks still have to keep clear of it.
        items.push_back (best);
    }
}
} // namespace tubeforge::placed
