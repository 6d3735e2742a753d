/*
 * Lays a network's circuit panels out on a zoomable background and draws the wires between their
 * connected pins. The work area shows one level at a time: the level owns its background, and a
 * wrapper of the zoomed size stands between background and viewport. Construction shows the root
 * level, then adds, places and wires the panels, in that order, because each step reads what the
 * one before it set. Moving a panel rebuilds the wire list from the panels' current positions.
 * Changes of level asked for inside a background travel as command messages carrying a level's
 * suid and arrive in handleCommandMessage.
 */
#include "gui/tweak/schematicworkarea.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tubeforge
{
namespace
{
constexpr float initialZoom = 0.25f, minimumZoom = 0.125f, maximumZoom = 1.0f;
// Both are in background units, before zoom. Panels without a stored place keep the full gap;
// placed ones are held a quarter of it, 24, apart.
constexpr int autoRowWidth = 5200, autoGap = 96;

// The viewed component: as large as its one child, the background, at the background's zoom.
class componentWrapper : public juce::Component
{
public:
    explicit componentWrapper (hugeschematicbackground* b) : background (b) { addAndMakeVisible (b); follow(); }
    ~componentWrapper() override { removeAllChildren(); }
    // Runs when the background's size or transform changes, so a zoom or a fit resizes the wrapper
    // without a call from the work area.
    void childBoundsChanged (juce::Component*) override { follow(); }
    void follow()
    {
        // Moving the child comes back here through childBoundsChanged, but a position that is
        // already (0, 0) sends no message, so the recursion ends.
        background->setTopLeftPosition (0, 0);
        const float z = background->getZoom();
        // A transform leaves getWidth and getHeight unscaled, while the viewport scrolls by the
        // wrapper's own size. A background 4000 wide at zoom 0.25 therefore needs a wrapper 1000
        // wide.
        setSize ((int) ((float) background->getWidth() * z), (int) ((float) background->getHeight() * z));
    }

private:
    // Not owned: the background belongs to its level and is only shown here.
    hugeschematicbackground* background;
};
} // namespace

schematicwire makeSchematicWire (juce::Point<float> p0, float fromDx, juce::Point<float> p3, float toDx)
{
    // Both control points start at their pin's own height, so the curve leaves and enters
    // horizontally.
    juce::Point<float> p1 (p0.x + fromDx, p0.y), p2 (p3.x + toDx, p3.y);
    float h = 1.0f;
    if (p0.x > p3.x)
    {
        // The wire runs backwards, from right to left. The further it does, the smaller h gets and
        // the more each control point moves towards the other end's height. With p0 at (112.5,
        // 200) and p3 at (100, 100), h is 0.5 and j is 50, so both control points stand at y 150.
        // From 22.5 pixels on, h stays at 0.1.
        h = (float) juce::jlimit (0.1, 1.0, 1.0 - ((double) p0.x - p3.x) / 25.0);
        const auto j = (float) (int) (((double) p0.y - p3.y) * (1.0 - h));
        p1.y -= j;
        p2.y += j;
    }
    const double d = p0.getDistanceFrom (p3);
    if (d > 100)
    {
        // Up to a distance of 200 the factor is held at 1 and m is 0. Beyond that it falls to 0.1
        // at 290. A level forward wire 250 long has i 0.5 and h 1, which gives m about -150.
        const auto i = (float) juce::jlimit (0.1, 1.0, 1.0 - (d - 200.0) / 100.0);
        const auto m = (float) (int) (((double) h + 0.2) * (1.0 - i) * ((double) p0.x - p3.x));
        // The absolute value makes the first control point move right whichever way the wire runs.
        p1.x += std::abs (m);
    }
    schematicwire w;
    w.curve.startNewSubPath (p0);
    w.curve.cubicTo (p1, p2, p3);
    w.start = p0;
    w.end = p3;
    return w;
}

// Tries the direct path first, then a list of heights ordered by detour, and takes the first whose
// three runs are all free.
schematicwire routeSchematicWire (juce::Point<float> p0, float fromDx, juce::Rectangle<float> fromPanel,
                                  juce::Point<float> p3, float toDx, juce::Rectangle<float> toPanel,
                                  const std::vector<juce::Rectangle<float>>& blocks, int lane)
{
    schematicwire w;
    w.start = p0;
    w.end = p3;
    w.routed = true;
    auto crosses = [&blocks] (juce::Point<float> a, juce::Point<float> b)
    {
        // A straight run has no width or no height; widening it by 1 gives it an area that can
        // overlap a block.
        const auto seg = juce::Rectangle<float> (a, b).expanded (1.0f);
        for (const auto& r : blocks)
            if (r.intersects (seg))
                return true;
        return false;
    };
    // Six lanes, 0 to 30 pixels further out, then again from the start: lane 7 gets 6.
    const float spread = (float) (lane % 6) * 6.0f;
    // The pins may lie inside their panels: the wire leaves and enters beside the panel's edge.
    const float x1 = fromDx >= 0 ? fromPanel.getRight() + 12.0f + spread : fromPanel.getX() - 12.0f - spread;
    // At least 12 pixels from the panel's edge. The caller widens blocks by 4 and the test widens
    // the run by 1, so the wire's own panel does not block it here.
    const float x2 = toDx >= 0 ? toPanel.getRight() + 12.0f + spread : toPanel.getX() - 12.0f - spread;
    // A direct path when nothing stands in its way: out, across at the input's height, in.
    if (! crosses ({ x1, p0.y }, { x1, p3.y }) && ! crosses ({ x1, p3.y }, { x2, p3.y }))
    {
        // The first run, from p0 to x1, and the last, from x2 to p3, are not tested: they may
        // cross the wire's own panels, which are among the blocks.
        w.curve.startNewSubPath (p0);
        w.curve.lineTo (x1, p0.y);
        w.curve.lineTo (x1, p3.y);
        w.curve.lineTo (x2, p3.y);
        w.curve.lineTo (p3);
        return w;
    }
    // Else across at another height: between the two pins (the gap between two rows of panels) or above or below
    // them, the shortest way that is free.
    const float low = juce::jmin (p0.y, p3.y), high = juce::jmax (p0.y, p3.y);
    std::vector<float> heights;
    for (float y = low + 12.0f + spread; y < high; y += 12.0f)
        heights.push_back (y);
    // With pins at 100 and 200 and no spread, the heights between are 112, 124 and so on to 196;
    // outside come 84 and 216, then 72 and 228. The limit of 4000 bounds the search.
    for (float d = 16.0f + spread; d < 4000.0f; d += 12.0f)
        heights.push_back (low - d), heights.push_back (high + d);
    auto detour = [low, high] (float y) { return y < low ? low - y : (y > high ? y - high : 0.0f); };
    // Heights between the pins have detour 0 and come first, in rising order. The stable sort
    // keeps the order of equal detours, so the height above is tried before the one below.
    std::stable_sort (heights.begin(), heights.end(), [&detour] (float a, float b) { return detour (a) < detour (b); });
    for (const float y : heights)
        if (! crosses ({ x1, p0.y }, { x1, y }) && ! crosses ({ x1, y }, { x2, y }) && ! crosses ({ x2, y }, { x2, p3.y }))
        {
            w.curve.startNewSubPath (p0);
            w.curve.lineTo (x1, p0.y);
            w.curve.lineTo (x1, y);
            w.curve.lineTo (x2, y);
            w.curve.lineTo (x2, p3.y);
            w.curve.lineTo (p3);
            return w;
        }
    // The empty curve tells drawLiveWires to fall back to makeSchematicWire.
    return {};
}

float schematicWireAlpha (const schematicwire& wire)
{
    if (wire.routed)
        return 0.8f;
    // Measured straight between the pins, not along the curve. At 1000 the opacity is exp(-1),
    // about 0.37; the floor of 0.075 is reached near 1950.
    const float length = wire.start.getDistanceFrom (wire.end);
    return juce::jlimit (0.075f, 1.0f, std::exp (-juce::jmax (0.0f, length - 400.0f) / 600.0f));
}

// ---- background ----------------------------------------------------------------------------------------------

hugeschematicbackground::hugeschematicbackground (SchematicWorkarea* a, schematicnode* l) : area (a), level (l)
{
    setOpaque (true);
    setZoom (initialZoom);
}

hugeschematicbackground::~hugeschematicbackground()
{
    // Deletes the circuit panels, which are children of the root level's background. The work
    // area's list holds plain pointers to them and must not be used after this.
    deleteAllChildren();
}

float hugeschematicbackground::getZoom() const
{
    // The zoom has no field of its own; it is read back from the transform, which setZoom makes a
    // plain scale.
    const auto t = getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}

void hugeschematicbackground::setZoom (float zoom)
{
    setTransform (juce::AffineTransform::scale (juce::jlimit (minimumZoom, maximumZoom, zoom)));
    repaint();
}

void hugeschematicbackground::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (level == nullptr || level->parent == nullptr)
        g.fillAll (juce::Colours::white);
    else
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.drawSingleLineText ("You are inside the " + level->sectionName()
                                  + " section. Please double click anywhere on the schematic to go up one level.",
                              3, 20);
        const juce::Rectangle<float> r (3, 24, (float) juce::jmax (0, w - 6), (float) juce::jmax (0, juce::jmax (0, h - 6) - 21));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe5dddd), 0, 0, juce::Colours::white, (float) w / 2,
                                                 (float) h / 2, false));
        g.fillRect (r);
        g.setColour (juce::Colour (0x33000000));
        g.drawRect (r, 2.0f);
    }
    for (const auto& wire : wires)
    {
        // Restores the clip after each wire, so that the regions hidden for one wire do not cut
        // the next.
        const juce::Graphics::ScopedSaveState kept (g);
        for (const auto& r : wire.hiddenUnder)
            g.excludeClipRegion (r);
        g.setColour (juce::Colours::black.withAlpha (schematicWireAlpha (wire)));
        g.strokePath (wire.curve, juce::PathStrokeType (2.0f));
    }
}

void hugeschematicbackground::mouseDown (const juce::MouseEvent& e)
{
    // Screen coordinates, because panning moves the background under the mouse and local ones
    // would shift with it.
    dragAnchor = e.getScreenPosition().toFloat();
}

void hugeschematicbackground::mouseDrag (const juce::MouseEvent& e)
{
    if (panView == nullptr)
        return;
    const auto s = e.getScreenPosition().toFloat();
    const auto view = panView->getViewPosition();
    // The view moves against the mouse: a drag from 500 to 480 scrolls 20 to the right. The anchor
    // then follows, so each event adds only its own step.
    panView->setViewPosition (view.x + (int) (dragAnchor.x - s.x), view.y + (int) (dragAnchor.y - s.y));
    dragAnchor = s;
}

void hugeschematicbackground::mouseDoubleClick (const juce::MouseEvent&)
{
    if (level != nullptr && level->parent != nullptr && area != nullptr)
        area->postCommandMessage (level->parent->suid);
}

void hugeschematicbackground::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A delta of 1 multiplies the zoom by 1.2, so 0.25 becomes 0.3, and the opposite delta undoes
    // it. The event is not handed on, so the wheel does not also scroll the viewport.
    const float f = std::pow (1.2f, wheel.isReversed ? -wheel.deltaY : wheel.deltaY);
    setZoom (getZoom() * f);
}

void hugeschematicbackground::say (const juce::String& key, const juce::var& value1, const juce::var&, const juce::var&)
{
    if (key == "open" && area != nullptr)
        area->postCommandMessage ((int) value1);
}

// ---- work area -----------------------------------------------------------------------------------------------

SchematicWorkarea::SchematicWorkarea (juce::Component* dialogParent, std::vector<II_circuit*> circuits, schematicnode* r)
    : root (r)
{
    setOpaque (true);
    // Must come before the panels are made: it creates the root background, which becomes their
    // parent and listener.
    showNode (root);
    // Has to follow showNode, which turns the bars on. The view can still be scrolled with the
    // bars hidden, and the next showNode shows them again.
    setScrollBarsShown (false, false, true, true);
    auto* background = getBackground (root);
    background->panView = this;
    circuitpanel::installFactory();

    for (auto* circuit : circuits)
    {
        circuitPanelArguments arguments;
        arguments.dialogParent = dialogParent;
        arguments.viewport = this;
        arguments.openListener = background;
        arguments.openIndex = -1;
        arguments.counters = &counters;
        arguments.endUserMode = true;
        arguments.symbols = &symbols;
        arguments.moved = [this] (circuitpanel& panel, bool finished) { panelMoved (panel, finished); };
        auto* panel = circuit->createPanel (arguments, false);
        // A circuit without a panel is left out of the list, so wires from or to it are not drawn
        // either.
        if (panel == nullptr)
            continue;
        panels.emplace_back (circuit, panel);
        background->addAndMakeVisible (panel);
    }
    // Places first: the wires are computed from the panels' positions.
    placePanels();
    drawLiveWires();
}

SchematicWorkarea::~SchematicWorkarea()
{
    setViewedComponent (nullptr, false);
    // The backgrounds belong to the levels; the wrappers only show them.
    for (auto& w : wrappers)
        w->removeAllChildren();
    wrappers.clear();
}

hugeschematicbackground* SchematicWorkarea::getBackground (schematicnode* level) const
{
    return level != nullptr ? dynamic_cast<hugeschematicbackground*> (level->background.get()) : nullptr;
}

void SchematicWorkarea::showNode (schematicnode* level)
{
    current = level;
    // Made on the first visit and kept by the level, so a level shown again has its panels, wires
    // and zoom as they were.
    if (level->background == nullptr)
    {
        auto background = std::make_unique<hugeschematicbackground> (this, level);
        background->setVisible (true);
        level->background = std::move (background);
    }
    if (auto* viewed = getViewedComponent())
        viewed->setVisible (false);
    // Empties the earlier wrappers, so that none still holds a background the new wrapper may take
    // over.
    for (auto& w : wrappers)
        w->removeAllChildren();
    wrappers.push_back (std::make_unique<componentWrapper> (getBackground (level)));
    // The false keeps ownership with the wrappers list; the viewport must not delete the wrapper.
    setViewedComponent (wrappers.back().get(), false);
    setViewPosition (0, 0);
    setScrollBarsShown (true, true);
    fitBackground();
}

void SchematicWorkarea::showCircuit (II_circuit* circuit)
{
    auto* panel = findPanel (circuit);
    if (panel == nullptr)
        return;
    // Panels exist only on the root level.
    if (current != root)
        showNode (root);
    auto* background = getBackground (root);
    // The 48 is a margin of 24 on each side. In a view of 1000 by 800, a panel of 1952 by 752 fits
    // at 0.5, which is then raised to readableZoom, about 0.82.
    const float fit = juce::jmin ((float) getMaximumVisibleWidth() / (float) (panel->getWidth() + 48),
                                  (float) getMaximumVisibleHeight() / (float) (panel->getHeight() + 48));
    // Fitted to the stage, but never so small that the parts' names and values cannot be read: a drawing larger than
    // the view at that zoom is scrolled instead.
    background->setZoom (juce::jlimit (readableZoom(), maximumZoom, fit));
    // After the zoom, since the size depends on it, and before scrolling, since the viewport
    // limits the position to the size of its content.
    fitBackground();
    const float z = background->getZoom();
    setViewPosition ((int) ((float) (panel->getX() - 24) * z), (int) ((float) (panel->getY() - 24) * z));
}

void SchematicWorkarea::fitBackground()
{
    auto* background = getBackground (current);
    if (background == nullptr)
        return;
    // The view's size in background units is the least size, so the background fills the view when
    // zoomed out: 1000 pixels at zoom 0.25 are 4000 units.
    const float z = 1.0f / background->getZoom();
    juce::Rectangle<int> r (0, 0, (int) ((float) getWidth() * z), (int) ((float) getHeight() * z));
    for (auto* child : background->getChildren())
    {
        const auto b = child->getBounds();
        r.setRight (juce::jmax (r.getRight(), b.getRight()));
        r.setBottom (juce::jmax (r.getBottom(), b.getBottom()));
    }
    background->setSize (r.getWidth(), r.getHeight());
}

void SchematicWorkarea::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void SchematicWorkarea::resized()
{
    // Before the base class, so that it lays out its bars for the new content size. Without a
    // current level this does nothing.
    fitBackground();
    juce::Viewport::resized();
}

void SchematicWorkarea::handleCommandMessage (int id)
{
    if (root->suid == id)
    {
        showNode (root);
        return;
    }
    // The root was compared above, so only the subtrees are searched; an id found nowhere is
    // ignored.
    for (auto& child : root->children)
        if (auto* hit = child->findBySuid (id))
        {
            showNode (hit);
            return;
        }
}

circuitpanel* SchematicWorkarea::findPanel (II_circuit* circuit) const
{
    for (const auto& [c, p] : panels)
        if (c == circuit)
            return p;
    return nullptr;
}

circuitpanel* SchematicWorkarea::findPanelWithPart (const juce::String& partName) const
{
    for (const auto& [c, p] : panels)
        if (p->findPart (partName) != nullptr)
            return p;
    return nullptr;
}

void SchematicWorkarea::placePanels()
{
    // Panels go where their circuits are stored (the network file's "x" and "y", or where the user moved them);
    // (0, 0) stores nothing. A drawing larger than its place had room for pushes the panels after it in its row to
    // the right and the rows below it down, so that no panel covers another and the stored order stays. Panels
    // without a place follow in rows in the module's order: from the top when no panel has one, below the placed
    // panels otherwise.
    // A place the user chose by moving the panel (one the network file does not hold) is kept as it is.
    auto storedAt = [] (II_circuit* c)
    { return juce::Point<int> ((int) c->getPosition().first, (int) c->getPosition().second); };
    std::vector<std::pair<II_circuit*, circuitpanel*>> placed;
    int y = 0;
    for (const auto& entry : panels)
        if (const auto stored = entry.first->getPosition(); stored.first != 0.0f || stored.second != 0.0f)
        {
            const auto* inNetwork = root != nullptr ? root->findEntry (entry.first->getId()) : nullptr;
            if (inNetwork != nullptr && inNetwork->place != storedAt (entry.first))
            {
                // Such a panel is not entered in taken, so the others do not make way for it; only
                // the rows of unplaced panels start below it.
                entry.second->setTopLeftPosition (storedAt (entry.first));
                y = juce::jmax (y, entry.second->getBottom() + autoGap);
            }
            else
                placed.push_back (entry);
        }
    // Top to bottom, then left to right, because pushes are handed on only to panels that come
    // later.
    std::stable_sort (placed.begin(), placed.end(), [&] (const auto& a, const auto& b) {
        const auto p = storedAt (a.first), q = storedAt (b.first);
        return p.y != q.y ? p.y < q.y : p.x < q.x;
    });
    std::map<int, int> rowShift;  // by stored y: how far the row went down
    int shift = 0;
    std::vector<juce::Rectangle<int>> taken;
    for (const auto& [circuit, panel] : placed)
    {
        const auto at = storedAt (circuit);
        if (rowShift.count (at.y) == 0)
            rowShift[at.y] = shift;
        juce::Rectangle<int> r (at.x, at.y + rowShift[at.y], panel->getWidth(), panel->getHeight());
        // Repeats until a whole pass moves nothing, since stepping clear of one panel can run into
        // another. It ends because each push goes right or down.
        for (bool moved = true; moved;)
        {
            moved = false;
            for (const auto& t : taken)
                if (t.expanded (autoGap / 4).intersects (r))
                {
                    // Right when r starts within t's height and not left of it: with t 1000 wide
                    // at (0, 0), a panel stored at (900, 0) goes to x 1024. Otherwise down: under
                    // a panel 590 high, one stored at (0, 600) goes to y 614.
                    if (t.getY() <= r.getY() && r.getY() < t.getBottom() && t.getX() <= r.getX())
                        r.setPosition (t.getRight() + autoGap / 4, r.getY());
                    else
                        r.setPosition (r.getX(), t.getBottom() + autoGap / 4);
                    moved = true;
                }
        }
        // In that second case the row is 14 down: the rest of it starts there, and a row stored at
        // 1200 starts at 1214.
        rowShift[at.y] = std::max (rowShift[at.y], r.getY() - at.y);
        shift = std::max (shift, rowShift[at.y]);
        panel->setTopLeftPosition (r.getPosition());
        taken.push_back (r);
        y = juce::jmax (y, r.getBottom() + autoGap);
    }
    int x = 0, rowHeight = 0;
    for (const auto& [circuit, panel] : panels)
    {
        if (const auto stored = circuit->getPosition(); stored.first != 0.0f || stored.second != 0.0f)
            continue;
        // The test for x > 0 lets a panel wider than the row stand alone instead of leaving an
        // empty row before it.
        if (x > 0 && x + panel->getWidth() > autoRowWidth)
            x = 0, y += rowHeight + autoGap, rowHeight = 0;
        panel->setTopLeftPosition (x, y);
        x += panel->getWidth() + autoGap;
        rowHeight = juce::jmax (rowHeight, panel->getHeight());
    }
}

void SchematicWorkarea::panelMoved (circuitpanel& panel, bool finished)
{
    // The wires follow the panel; its place is kept once the move ends (with the module's state when it has one).
    drawLiveWires();
    if (! finished)
        return;
    for (const auto& [circuit, p] : panels)
        if (p == &panel)
            circuit->storePosition ({ (float) panel.getX(), (float) panel.getY() });
    // The background grows when the panel was dropped beyond its edge.
    fitBackground();
}

void SchematicWorkarea::drawLiveWires()
{
    auto* background = getBackground (root);
    background->wires.clear();
    int lane = 0;
    for (const auto& [circuit, panel] : panels)
        for (int k = 0; k < 8; ++k)
        {
            // An empty name skips just this index; later ones are still looked at. Going by inputs
            // finds each connection once, since an input names one source.
            const auto name = circuit->getInputPinName (k);
            if (name.isEmpty())
                continue;
            II_circuit* source = nullptr;
            juce::String output;
            if (! circuit->getInputSource (k, source, output) || source == nullptr)
                continue;
            auto* from = findPanel (source);
            if (from == nullptr)
                continue;
            connectionPoint f, t;
            from->getLocalConnectionPoint (output, f);
            panel->getLocalConnectionPoint (name, t);
            // Pins are given relative to their panel; adding its position gives background
            // coordinates, in which the wires are drawn.
            const auto p0 = juce::Point<float> (f.x, f.y) + from->getPosition().toFloat();
            const auto p3 = juce::Point<float> (t.x, t.y) + panel->getPosition().toFloat();
            // Around the other panels where a way is free, else the curve.
            std::vector<juce::Rectangle<float>> blocks;
            for (const auto& entry : panels)
                blocks.push_back (entry.second->getBounds().toFloat().expanded (4.0f));
            auto routed = routeSchematicWire (p0, f.dx, from->getBounds().toFloat(), p3, t.dx, panel->getBounds().toFloat(),
                                              blocks, lane++);
            auto wire = routed.curve.isEmpty() ? makeSchematicWire (p0, f.dx, p3, t.dx) : routed;
            for (const auto& entry : panels)
                if (entry.second != from && entry.second != panel)
                    wire.hiddenUnder.push_back (entry.second->getBounds());
            // In its own two panels it shows only on its way between the pin and the panel's edge.
            auto ownPanel = [&wire] (juce::Rectangle<int> b, juce::Point<float> pin, float dx)
            {
                const int y = juce::roundToInt (pin.y), x = juce::roundToInt (pin.x);
                // Hides all of the panel above and below a band 7 pixels high around the pin,
                // enough for the 2 pixel stroke.
                wire.hiddenUnder.push_back (b.withBottom (juce::jmax (b.getY(), y - 3)));
                wire.hiddenUnder.push_back (b.withTop (juce::jmin (b.getBottom(), y + 4)));
                const auto strip = b.withTop (y - 3).withBottom (y + 4);
                // Hides the band behind the pin. For a panel from 100 to 300 with a pin at 250
                // facing right, 100 to 250 is hidden and the wire shows from 250 to the edge.
                wire.hiddenUnder.push_back (dx >= 0 ? strip.withRight (juce::jlimit (b.getX(), b.getRight(), x))
                                                    : strip.withLeft (juce::jlimit (b.getX(), b.getRight(), x)));
            };
            ownPanel (from->getBounds(), p0, f.dx);
            ownPanel (panel->getBounds(), p3, t.dx);
            background->wires.push_back (std::move (wire));
        }
    background->repaint();
}
} // namespace tubeforge
