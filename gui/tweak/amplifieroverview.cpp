/*
 * Turns a list of connected circuits into a block diagram with clickable blocks. The constructor
 * reads the connections once, finds the signal path and fixes each block's role and order; after
 * that only bounds and the opened mark change. layOut() does all the placing, on the real blocks
 * when the component is resized and on a copy when heightFor() measures. paint() and blockAt()
 * rely on those bounds, so the component needs a size before it can draw or be clicked. Circuit
 * pointers are kept and not owned, and must stay valid as long as they are handed to onOpen.
 */
#include "gui/tweak/amplifieroverview.h"

#include "framework/registry.h"

#include <map>
#include <set>

namespace tubeforge
{
namespace
{
constexpr int margin = 12, blockHeight = 40, minBlockWidth = 84, columnGap = 26, rowGap = 24, besideGap = 36;

juce::Font roleFont()
{
    return juce::Font (13.0f, juce::Font::bold);
}

juce::Font typeFont()
{
    return juce::Font (11.0f);
}

juce::Colour fillOf (const juce::String& role)
{
    if (role == "Input" || role == "Output")
        return juce::Colour (0xfff6e27a);
    // Matched by its beginning because stages on the path are numbered, as in "Preamp 2". Roles
    // without a case here get the grey at the end.
    if (role.startsWith ("Preamp"))
        return juce::Colour (0xffd8ecc4);
    if (role == "Tone stack")
        return juce::Colour (0xffc8dcf2);
    if (role == "Phase inverter" || role == "Power stage")
        return juce::Colour (0xfff2d0c0);
    if (role == "Supply")
        return juce::Colour (0xffe0d4ee);
    return juce::Colour (0xffe6e6e6);
}

juce::String categoryOf (const juce::String& type)
{
    for (const auto& entry : getCircuitRegistry())
        if (entry.name == type)
            return entry.categories[0];
    // A type that is not in the registry has no category, which stageRole() turns into "Circuit".
    return {};
}

// Whether a type's keywords (after its name in the registry's search text) begin with "wire": a part that carries its
// input to its output unchanged but for its timing.
bool isWireType (const juce::String& type)
{
    for (const auto& entry : getCircuitRegistry())
        if (entry.name == type)
            return entry.searchText.fromFirstOccurrenceOf (" ", false, false).startsWithIgnoreCase ("wire ");
    return false;
}
} // namespace

juce::String stageRole (II_circuit& circuit)
{
    // The order of the tests matters: module ends, the level type and wires are recognised by type
    // first, so their registry category has no say. A category without a case of its own serves as
    // the role's name, except "Test", which becomes "Circuit" as a missing category does.
    const auto type = circuit.getTypeName();
    if (type == "moduleinput")
        return "Input";
    if (type == "moduleoutput")
        return "Output";
    if (type == "simplegain")
        return "Level";
    if (isWireType (type))
        return "Wire";
    const auto category = categoryOf (type);
    if (category == "Tonestacks")
        return "Tone stack";
    if (category == "Tube stages")
        return "Preamp";
    if (category.startsWith ("Tetrode"))
        return "Power stage";
    if (category == "Powersupplies")
        return "Supply";
    if (category == "Opamps" || category == "Transistors")
        return "Stage";
    return category.isNotEmpty() && category != "Test" ? category : juce::String ("Circuit");
}

amplifierOverview::amplifierOverview (const std::vector<II_circuit*>& circuits)
{
    // The outputs of each circuit that feed another: a tube stage driving two is the phase inverter.
    std::map<II_circuit*, std::set<juce::String>> feeding;
    // Looks at the first eight inputs of each circuit and skips those without a pin name. Names
    // are gathered in a set, so one output feeding two inputs counts once, while two different
    // outputs in use count as two.
    for (auto* c : circuits)
        for (int k = 0; k < 8; ++k)
        {
            II_circuit* source = nullptr;
            juce::String output;
            if (c->getInputPinName (k).isNotEmpty() && c->getInputSource (k, source, output) && source != nullptr)
                feeding[source].insert (output);
        }
    // The signal path, followed back from the module's output through each first input.
    std::vector<II_circuit*> path;
    II_circuit* at = nullptr;
    // If several circuits are module outputs, the last in the list is where the path begins.
    for (auto* c : circuits)
        if (c->getTypeName() == "moduleoutput")
            at = c;
    std::set<II_circuit*> seen;
    // The walk ends at a circuit it has already visited, as insert() then reports false. Without
    // that, a feedback loop through first inputs would run forever.
    while (at != nullptr && seen.insert (at).second)
    {
        // Put in front because the walk goes against the signal: output, power stage, input
        // becomes input, power stage, output.
        path.insert (path.begin(), at);
        II_circuit* source = nullptr;
        juce::String output;
        // A source outside the given list ends the path, so no block is made for a circuit the
        // caller did not pass.
        if (! at->getInputSource (0, source, output) || std::find (circuits.begin(), circuits.end(), source) == circuits.end())
            source = nullptr;
        at = source;
    }
    // Without a module output there is nothing to follow, so all circuits are treated as the path,
    // in the order given.
    if (path.empty())
        path = circuits;
    int preamps = 0;
    auto add = [&] (II_circuit* c, bool onPath)
    {
        block b;
        b.circuit = c;
        b.onPath = onPath;
        b.type = c->getTypeName();
        b.role = stageRole (*c);
        b.wire = b.role == "Wire";
        // A tube stage with two outputs in use is renamed and takes no number. Three tube stages
        // in a row, the last driving with two outputs, read "Preamp 1", "Preamp 2", "Phase
        // inverter". One beside the path with fewer outputs in use stays plain "Preamp".
        if (b.role == "Preamp" && feeding[c].size() >= 2)
            b.role = "Phase inverter";
        else if (b.role == "Preamp" && onPath)
            b.role = "Preamp " + juce::String (++preamps);
        blocks.push_back (b);
    };
    // Path blocks go in first and in signal order, which the row layout and the arrows between
    // neighbours depend on.
    for (auto* c : path)
        add (c, true);
    for (auto* c : circuits)
        if (std::find (path.begin(), path.end(), c) == path.end())
            add (c, false);
    // Holds because paint() begins by filling the whole area.
    setOpaque (true);
}

int amplifierOverview::layOut (int width, std::vector<block>& into) const
{
    auto widthOf = [] (const block& b)
    {
        if (b.wire)
            return (int) std::ceil (typeFont().getStringWidthFloat (b.type)) + 8;
        // The wider of the two names decides, plus 18 pixels of padding: 70 gives a block of 88,
        // while 50 gives 68 and is raised to the minimum of 84.
        const float text = juce::jmax (roleFont().getStringWidthFloat (b.role), typeFont().getStringWidthFloat (b.type));
        return juce::jmax (minBlockWidth, (int) std::ceil (text) + 18);
    };
    int besideWidth = 0;
    for (const auto& b : into)
        if (! b.onPath)
            besideWidth = juce::jmax (besideWidth, widthOf (b));
    // The side column is reserved before the rows are filled. At a width of 600 with a column of
    // 100, path blocks must end by 452; with no column the limit is 588.
    const int pathRight = besideWidth > 0 ? width - besideWidth - margin - besideGap : width - margin;
    int x = margin, y = margin, bottom = margin;
    bool rowStarted = false;
    for (auto& b : into)
    {
        if (! b.onPath)
            continue;
        const int w = widthOf (b);
        // The 12 spare pixels leave room for the arrow that turns down 10 pixels past a row's last
        // block. With a limit of 588 and blocks of 84, five fit, starting at 12, 122, 232, 342 and
        // 452; the sixth would start at 562 and goes to the next row, 64 lower. The first block is
        // placed even if it is too wide.
        if (rowStarted && x + w + 12 > pathRight)
            x = margin, y += blockHeight + rowGap;
        b.bounds = { x, y, w, blockHeight };
        x += w + columnGap;
        rowStarted = true;
        bottom = y + blockHeight;
    }
    int besideY = margin;
    for (auto& b : into)
        if (! b.onPath)
        {
            // Side blocks share one left edge, set by the widest of them, and stack 50 pixels
            // apart. The taller of column and rows sets the height.
            b.bounds = { width - margin - besideWidth, besideY, widthOf (b), blockHeight };
            besideY += blockHeight + 10;
            bottom = juce::jmax (bottom, b.bounds.getBottom());
        }
    return bottom + margin;
}

int amplifierOverview::heightFor (int width) const
{
    // Measured on a copy, so that asking about another width does not move the blocks on screen.
    auto copy = blocks;
    return layOut (width, copy);
}

void amplifierOverview::resized()
{
    layOut (getWidth(), blocks);
    repaint();
}

void amplifierOverview::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    // The arrows along the path: straight across a gap within a row, and from a row's end down through the gap
    // below it, back to the left margin and into the first block of the next row.
    g.setColour (juce::Colour (wireColour));
    // The tip lies at the given point and the head reaches 7 pixels back. Lines stop 6 pixels
    // short of the block, so they meet the head with a pixel of overlap and do not blunt its tip.
    auto arrowInto = [&g] (float x, float y)
    {
        juce::Path head;
        head.addTriangle (x - 7.0f, y - 4.0f, x - 7.0f, y + 4.0f, x, y);
        g.fillPath (head);
    };
    const block* previous = nullptr;
    for (const auto& b : blocks)
    {
        if (! b.onPath)
            continue;
        if (previous != nullptr)
        {
            const auto from = previous->bounds.toFloat();
            const auto to = b.bounds.toFloat();
            // An exact comparison works here, since blocks in a row get the same whole-number y
            // from layOut().
            if (from.getY() == to.getY())
                g.drawLine (from.getRight(), from.getCentreY(), to.getX() - 6.0f, to.getCentreY(), 2.0f);
            else
            {
                // From a row spanning y 12 to 52, the line runs back at 64, midway to the next row
                // at 76. It comes down 9 pixels left of the block there, at x 3, still inside the
                // margin of 12.
                const float turnX = from.getRight() + 10.0f, gapY = from.getBottom() + rowGap * 0.5f, backX = to.getX() - 9.0f;
                juce::Path p;
                p.startNewSubPath (from.getRight(), from.getCentreY());
                p.lineTo (turnX, from.getCentreY());
                p.lineTo (turnX, gapY);
                p.lineTo (backX, gapY);
                p.lineTo (backX, to.getCentreY());
                p.lineTo (to.getX() - 6.0f, to.getCentreY());
                g.strokePath (p, juce::PathStrokeType (2.0f));
            }
            // A wire gets no arrowhead: this short bar fills the 6 pixels the line left open, and
            // the wire's own bar carries on from it.
            if (b.wire)
                g.fillRect (to.getX() - 6.0f, to.getCentreY() - 1.0f, 6.0f, 2.0f);
            else
                arrowInto (to.getX(), to.getCentreY());
        }
        // A wire is a stretch of the arrow through its place.
        if (b.wire)
            g.fillRect (b.bounds.toFloat().withHeight (2.0f).withY (b.bounds.toFloat().getCentreY() - 1.0f));
        previous = &b;
    }
    // The circuits beside the path are set apart by a dashed line.
    for (const auto& b : blocks)
        if (! b.onPath)
        {
            // One line serves the whole column, since its blocks share a left edge, hence the
            // break after the first. It lies 18 pixels left of them, midway across the gap: with
            // the column at 488, it is drawn at 470 and the path's limit is 452.
            const float x = (float) b.bounds.getX() - besideGap * 0.5f;
            const float dashes[] = { 4.0f, 4.0f };
            g.setColour (juce::Colour (0xff9a9488));
            g.drawDashedLine ({ x, (float) margin, x, (float) getHeight() - margin }, dashes, 2, 1.0f);
            break;
        }
    // Boxes and names come after the arrows, so they lie on top where the two touch.
    for (const auto& b : blocks)
    {
        const auto r = b.bounds.toFloat();
        if (b.wire)
        {
            // Its type above the wire, in the wire's colour: no box, as no stage stands there.
            g.setColour (juce::Colour (wireColour));
            g.setFont (typeFont());
            g.drawSingleLineText (b.type, b.bounds.getCentreX(), b.bounds.getY() + 13, juce::Justification::horizontallyCentred);
            continue;
        }
        g.setColour (fillOf (b.role));
        g.fillRoundedRectangle (r, 5.0f);
        // The block last clicked gets a thicker outline in the wire colour. Circuits are compared
        // by pointer, and until the first click none match.
        g.setColour (b.circuit == opened ? juce::Colour (wireColour) : juce::Colour (0xff505050));
        g.drawRoundedRectangle (r.reduced (0.75f), 5.0f, b.circuit == opened ? 2.5f : 1.5f);
        g.setColour (juce::Colours::black);
        g.setFont (roleFont());
        // Whole lines, never cut short: a block is sized to its names.
        g.drawSingleLineText (b.role, b.bounds.getCentreX(), b.bounds.getY() + 17, juce::Justification::horizontallyCentred);
        g.setColour (juce::Colour (0xff303030));
        g.setFont (typeFont());
        g.drawSingleLineText (b.type, b.bounds.getCentreX(), b.bounds.getY() + 32, juce::Justification::horizontallyCentred);
    }
}

const amplifierOverview::block* amplifierOverview::blockAt (juce::Point<int> p) const
{
    // Wires have bounds like other blocks, so they can be pointed at and opened too. The result
    // points into blocks, whose elements stay in place after construction.
    for (const auto& b : blocks)
        if (b.bounds.contains (p))
            return &b;
    return nullptr;
}

void amplifierOverview::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (blockAt (e.getPosition()) != nullptr ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void amplifierOverview::mouseUp (const juce::MouseEvent& e)
{
    const auto* b = blockAt (e.getPosition());
    // A release that ends a drag is not a click and opens nothing.
    if (b == nullptr || ! e.mouseWasClicked())
        return;
    // The mark is set before the callback, which comes last, so nothing here uses the component
    // after onOpen returns.
    opened = b->circuit;
    repaint();
    if (onOpen)
        onOpen (b->circuit);
}
} // namespace tubeforge
