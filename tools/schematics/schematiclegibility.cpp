/*
 * Reads a schematic text once, line by line, into boxes for parts and labels, a list of wires and
 * the pins of the symbols, then tests that data in several passes. Wire ends, flags and pins get a
 * point id by their exact coordinates, and two union-finds over those ids tell points joined by
 * wire from points joined by wire or by name. A net that is whole in the second but split in the
 * first hangs together by labels alone. Findings are added to the result as lines of text, and the
 * later checks still run after one.
 */
#include "tools/schematics/schematiclegibility.h"

#include "tools/schematics/schematicwriter.h"

#include <map>
#include <numeric>

namespace tubeforge
{
namespace
{
// The text goes into the fault messages; the value "ground" also exempts a box from the wire
// check.
struct drawnBox
{
    juce::String what;
    juce::Rectangle<float> area;
};

// The point sets joined by wires or by name.
struct joins
{
    // The parent of each point. A root is its own parent, so a point just added forms a set of its
    // own.
    std::vector<int> up;
    int add()
    {
        up.push_back ((int) up.size());
        return (int) up.size() - 1;
    }
    int find (int i)
    {
        // Each step hangs the point on its grandparent, which shortens the path for later calls.
        while (up[(size_t) i] != i)
            i = up[(size_t) i] = up[(size_t) up[(size_t) i]];
        return i;
    }
    // Links the two roots, so whole sets merge; for two points of one set the root is set to
    // itself and nothing changes.
    void join (int a, int b) { up[(size_t) find (a)] = find (b); }
};

float textWidth (const juce::String& text, const juce::Font& font)
{
    return font.getStringWidthFloat (text);
}

// Both boxes shrink by 1 px on each side, so a shared edge or an overlap of up to 2 px passes: a
// box ending at x 100 and one starting at 98 become 99 and 99, which only touch.
bool overlaps (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return a.reduced (1.0f).intersects (b.reduced (1.0f));
}
} // namespace

schematicLegibility checkSchematicLegibility (const juce::String& text, const std::function<bool (const juce::String&)>& railNet)
{
    schematicLegibility result;
    // A named part gives two boxes: labels holds a roomy one for the overlap checks, names the
    // bare text for the frame check.
    std::vector<drawnBox> partBoxes, labels, names;
    std::vector<juce::Line<int>> wires;
    std::map<std::pair<int, int>, int> pointIds;
    // Both grow together in pointId, so one id is valid in either. While the text is read, only
    // wired gets joins; named receives its own after the last line.
    joins wired, named;
    auto pointId = [&] (int x, int y)
    {
        const auto key = std::make_pair (x, y);
        if (const auto it = pointIds.find (key); it != pointIds.end())
            return it->second;
        const int id = wired.add();
        named.add();
        pointIds[key] = id;
        return id;
    };
    struct pinAt
    {
        juce::String part;
        int point;
    };
    std::vector<pinAt> pins;
    std::map<juce::String, int> firstOfName;
    std::vector<std::pair<juce::String, int>> flags;
    const juce::Font nameFont (11.0f, juce::Font::bold), flagFont (11.0f), pinFont (12.0f, juce::Font::bold);
    // Both start at 0, so the width of a drawing without a frame takes in x = 0.
    float minX = 0, maxX = 0;
    bool framed = false;
    juce::Rectangle<int> frame;
    // A symbol's name comes on a later line than its position, so the symbol waits here until
    // closeSymbol files it with or without a name.
    juce::String pendingSymbol, pendingOrientation;
    juce::Rectangle<float> pendingBox;
    // Files the waiting symbol's box, and its name boxes if it has a name. With nothing waiting it
    // does nothing, so it can be called on any line.
    auto closeSymbol = [&] (const juce::String& name)
    {
        if (pendingSymbol.isEmpty())
            return;
        partBoxes.push_back ({ name, pendingBox });
        if (name.isNotEmpty())
        {
            // The label box is at least 72 px wide and 28 high, twice the height of the 14 px name
            // row, so a short name still keeps that room free.
            const float w = juce::jmax (textWidth (name, nameFont), 72.0f);
            const bool standing = pendingBox.getHeight() >= pendingBox.getWidth();
            // A pot with its wiper to the right and an amplifier carry their names above the wiper's or output's wire.
            const float up = (pendingSymbol == "r_pot" && pendingOrientation == "R0") || pendingSymbol == "opamp" ? 32.0f : 14.0f;
            // A mirrored tube or amplifier (its grid or output to the right) carries its name at its left.
            const bool nameLeft = standing && pendingOrientation == "M0"
                                  && (pendingSymbol == "triode" || pendingSymbol == "tetrode" || pendingSymbol == "opamp");
            // The name itself as the panel writes it in that box (left, right or centred), which the frame holds.
            const float own = textWidth (name, nameFont);
            // A pot at y 0 has its centre and its wiper at y 48. With the offset of 32 its label
            // box runs from y 16 to 44 and stays above the wiper's wire; with 14 it would run from
            // 34 to 62, across the wire.
            const auto& box = nameLeft ? juce::Rectangle<float> (pendingBox.getX() - 2 - own, pendingBox.getCentreY() - up, own, 14)
                              : standing ? juce::Rectangle<float> (pendingBox.getRight() + 2, pendingBox.getCentreY() - up, own, 14)
                                         : juce::Rectangle<float> (pendingBox.getCentreX() - own / 2, pendingBox.getBottom() + 1, own, 14);
            names.push_back ({ name, box });
            labels.push_back ({ name + " (name)", nameLeft   ? juce::Rectangle<float> (pendingBox.getX() - 2 - w, pendingBox.getCentreY() - up, w, 28)
                                                  : standing ? juce::Rectangle<float> (pendingBox.getRight() + 2, pendingBox.getCentreY() - up, w, 28)
                                                             : juce::Rectangle<float> (pendingBox.getCentreX() - w / 2, pendingBox.getBottom() + 1, w, 28) });
        }
        // Marks the symbol as filed; otherwise the next line would add its box a second time, and
        // the two copies would count as overlapping parts.
        pendingSymbol = {};
    };
    const auto lines = juce::StringArray::fromLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto t = juce::StringArray::fromTokens (lines[i].trim(), " ", "");
        // Attribute lines may follow a symbol in any number before its name; another kind of line,
        // even a blank one, ends the wait and files the symbol unnamed.
        if (t[0] != "SYMATTR")
            closeSymbol ({});
        // The first rectangle counts as the frame and later ones are passed over. Its corners may
        // come in any order. From here on the frame alone sets the width, and wires and parts read
        // before it no longer matter for that.
        if (t[0] == "RECTANGLE" && ! framed && t.size() >= 6)
        {
            framed = true;
            frame = juce::Rectangle<int>::leftTopRightBottom (juce::jmin (t[2].getIntValue(), t[4].getIntValue()),
                                                              juce::jmin (t[3].getIntValue(), t[5].getIntValue()),
                                                              juce::jmax (t[2].getIntValue(), t[4].getIntValue()),
                                                              juce::jmax (t[3].getIntValue(), t[5].getIntValue()));
            minX = (float) juce::jmin (t[2].getIntValue(), t[4].getIntValue());
            maxX = (float) juce::jmax (t[2].getIntValue(), t[4].getIntValue());
        }
        else if (t[0] == "WIRE" && t.size() >= 5)
        {
            // Just the two ends become points. A wire that touches the middle of another one is
            // not joined to it, so a junction needs a wire end on each side.
            wired.join (pointId (t[1].getIntValue(), t[2].getIntValue()), pointId (t[3].getIntValue(), t[4].getIntValue()));
            wires.push_back ({ t[1].getIntValue(), t[2].getIntValue(), t[3].getIntValue(), t[4].getIntValue() });
            if (! framed)
                minX = juce::jmin (minX, (float) t[1].getIntValue(), (float) t[3].getIntValue()),
                maxX = juce::jmax (maxX, (float) t[1].getIntValue(), (float) t[3].getIntValue());
        }
        else if (t[0] == "FLAG" && t.size() >= 4)
        {
            const int x = t[1].getIntValue(), y = t[2].getIntValue();
            const auto name = t[3];
            flags.push_back ({ name, pointId (x, y) });
            if (name == "0")
            {
                partBoxes.push_back ({ "ground", { (float) x - 16, (float) y, 32, 24 } });
                continue;
            }
            // The closing space keeps "IOPIN 16 4 " from matching a line for y 48. On the last
            // line the index is past the end, for which juce::StringArray gives an empty string.
            const bool pin = lines[i + 1].startsWith ("IOPIN " + t[1] + " " + t[2] + " ");
            const float w = textWidth (name, pin ? pinFont : flagFont);
            labels.push_back ({ name + " (net)", { (float) x - w / 2, (float) y - 16, w, 14 } });
        }
        else if (t[0] == "SYMBOL" && t.size() >= 5)
        {
            ++result.parts;
            // These values stand for a symbol that schematicSymbolShape doesn't know: it then
            // leaves its arguments alone, and the part is checked as a 48 by 32 box without pins.
            int w = 48, h = 32;
            std::vector<juce::Point<int>> shapePins;
            schematicSymbolShape (t[1], w, h, shapePins);
            const int x = t[2].getIntValue(), y = t[3].getIntValue();
            const auto orient = t[4];
            // The given position is the symbol's own origin, which turning moves to another corner
            // of the box. A 32 by 96 resistor at 200,100 with R90 fills x 104 to 200 and y 100 to
            // 132; its pins 16,0 and 16,96 land on 200,116 and 104,116. Orientations not listed
            // here are treated as unturned.
            juce::Rectangle<int> box { x, y, w, h };
            if (orient == "R90")
                box = { x - h, y, h, w };
            else if (orient == "R180")
                box = { x - w, y - h, w, h };
            else if (orient == "R270")
                box = { x, y - w, h, w };
            else if (orient == "M0")
                box = { x - w, y, w, h };
            pendingSymbol = t[1];
            pendingOrientation = orient;
            pendingBox = box.toFloat();
            const juce::String part = "part at " + t[2] + "," + t[3];
            for (const auto& p : shapePins)
            {
                juce::Point<int> at { box.getX() + p.x, box.getY() + p.y };
                if (orient == "R90")
                    at = { box.getX() + h - p.y, box.getY() + p.x };
                else if (orient == "R270")
                    at = { box.getX() + p.y, box.getY() + w - p.x };
                else if (orient == "R180")
                    at = { box.getX() + w - p.x, box.getY() + h - p.y };
                else if (orient == "M0")
                    at = { box.getX() + w - p.x, box.getY() + p.y };
                pins.push_back ({ part, pointId (at.x, at.y) });
            }
            if (! framed)
                minX = juce::jmin (minX, (float) box.getX()), maxX = juce::jmax (maxX, (float) box.getRight());
        }
        else if (t[0] == "SYMATTR" && t[1] == "InstName")
        {
            // The latest pins are those of the symbol being named. The prefix test keeps a symbol
            // without pins from renaming those of a named part before it.
            if (! pins.empty() && pins.back().part.startsWith ("part at "))
                for (auto& p : pins)
                    if (p.part == pins.back().part)
                        p.part = t[2];
            closeSymbol (t[2]);
        }
    }
    closeSymbol ({});
    result.width = (int) (maxX - minX);

    for (size_t a = 0; a < partBoxes.size(); ++a)
        for (size_t b = a + 1; b < partBoxes.size(); ++b)
            if (overlaps (partBoxes[a].area, partBoxes[b].area))
                result.faults.add ("parts overlap: " + partBoxes[a].what + " and " + partBoxes[b].what);
    // A wire may end at a part's pin but not run across the part.
    for (const auto& w : wires)
    {
        // The added 1 gives a straight wire some thickness, as a rectangle without area intersects
        // nothing. A wire ending on a part's top edge at y 100 spans to 101, while the part,
        // reduced by 3, starts at 103, so the pin contact passes.
        const auto span = juce::Rectangle<int>::leftTopRightBottom (std::min (w.getStartX(), w.getEndX()), std::min (w.getStartY(), w.getEndY()),
                                                                   std::max (w.getStartX(), w.getEndX()) + 1, std::max (w.getStartY(), w.getEndY()) + 1);
        for (const auto& p : partBoxes)
            if (p.what != "ground" && p.area.reduced (3.0f).intersects (span.toFloat()))
                result.faults.add ("wire across a part: " + p.what);
    }
    for (size_t a = 0; a < labels.size(); ++a)
    {
        // A label is also tested against its own part, which it clears by the 1 or 2 px gap it was
        // placed with.
        for (const auto& p : partBoxes)
            if (overlaps (labels[a].area, p.area))
                result.faults.add ("label over a part: " + labels[a].what + " over " + p.what);
        for (size_t b = a + 1; b < labels.size(); ++b)
            if (overlaps (labels[a].area, labels[b].area))
                result.faults.add ("labels overlap: " + labels[a].what + " and " + labels[b].what);
    }

    // Nets: points joined by wires, then by equal names.
    for (const auto& [name, point] : flags)
    {
        // Flags of the same name merge with the first of that name, wherever they stand.
        if (const auto it = firstOfName.find (name); it != firstOfName.end())
            named.join (point, it->second);
        else
            firstOfName[name] = point;
    }
    // Carries the wire joins over into named. This must come before the nets are grouped, since a
    // root found earlier could still change.
    for (size_t i = 0; i < named.up.size(); ++i)
        if (wired.find ((int) i) != (int) i)
            named.join ((int) i, wired.find ((int) i));
    std::map<int, std::vector<int>> nets;  // by named root: the pin indices
    for (size_t i = 0; i < pins.size(); ++i)
        nets[named.find (pins[i].point)].push_back ((int) i);
    std::map<int, juce::StringArray> netNames;
    for (const auto& [name, point] : flags)
        netNames[named.find (point)].addIfNotAlreadyThere (name);
    for (const auto& [root, members] : nets)
    {
        // This counts pins, not parts: two pins of one part on the same net make it a net of two.
        if (members.size() < 2 || members.size() > 4)
            continue;
        bool labelOnly = false;
        juce::String shown;
        for (const auto& name : netNames[root])
        {
            // One rail name among several is enough to exempt the net. Without a railNet function
            // only ground does.
            labelOnly = labelOnly || name == "0" || (railNet && railNet (name));
            shown = name;
        }
        if (labelOnly)
            continue;
        // All pins must share the wire root of the first one; the net is reported once, at the
        // first pin that differs.
        const int first = wired.find (pins[(size_t) members[0]].point);
        for (const int m : members)
            if (wired.find (pins[(size_t) m].point) != first)
            {
                juce::StringArray who;
                for (const int k : members)
                    who.add (pins[(size_t) k].part);
                result.faults.add ("net " + (shown.isNotEmpty() ? shown : juce::String ("(unnamed)")) + " of "
                                   + juce::String ((int) members.size()) + " pins not joined by wires: "
                                   + who.joinIntoString (", "));
                break;
            }
    }
    // The frame is the panel: a wire beyond it runs out of the view.
    if (framed)
    {
        // Written out because juce's own contains leaves out the right and bottom edges, whereas a
        // wire running on the frame line is inside.
        auto inside = [&frame] (juce::Point<int> p)
        { return p.x >= frame.getX() && p.x <= frame.getRight() && p.y >= frame.getY() && p.y <= frame.getBottom(); };
        for (const auto& w : wires)
            if (! inside (w.getStart()) || ! inside (w.getEnd()))
            {
                result.faults.add ("wire out of the frame: " + w.getStart().toString() + " to " + w.getEnd().toString());
                break;
            }
        for (const auto& n : names)
            if (! frame.toFloat().expanded (1.0f).contains (n.area))
                result.faults.add ("name out of the frame: " + n.what);
    }
    // The tweak page shows 738 px of a stage at the zoom where its 11 px names stand 9 px high: a small drawing fits
    // within that.
    constexpr int pageWidthAtReadableZoom = 738 * 11 / 9;
    // The limit multiplies first: 738 * 11 = 8118, and 8118 / 9 = 902. A drawing 902 px wide
    // passes and one of 903 doesn't; from 26 parts on the width is not tested.
    if (result.parts <= 25 && result.width > pageWidthAtReadableZoom)
        result.faults.add ("drawing of " + juce::String (result.parts) + " parts is " + juce::String (result.width)
                           + " px wide");
    return result;
}
} // namespace tubeforge
