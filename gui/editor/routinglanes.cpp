/*
 * Paints the two branch lanes of one module panel from filled rectangles, ellipses and curved
 * shapes. paintRoutingLanes turns the group into one wide flag per branch and hands both, with the
 * module's own kind, to pedalLanes or rackLanes, which hold the same cases with x and y exchanged.
 * A wide lane is 20 units across and a thin one 4, and the outer edge of both lies 4 units inside
 * the panel, so a lane changes width on its inner side only.
 */
#include "gui/editor/routinglanes.h"

namespace tubeforge
{
namespace
{
using point = juce::Point<float>;

// Straight lines through the first points, one cubic curve (two control points and its end), straight lines on.
void fillCurvedPath (juce::Graphics& g, std::initializer_list<point> before, point c1, point c2, point end,
                     std::initializer_list<point> after)
{
    juce::Path p;
    bool first = true;
    for (auto q : before)
    {
        if (first)
            p.startNewSubPath (q);
        else
            p.lineTo (q);
        first = false;
    }
    p.cubicTo (c1, c2, end);
    for (auto q : after)
        p.lineTo (q);
    p.closeSubPath();
    g.fillPath (p);
}

void rect (juce::Graphics& g, float x, float y, float w, float h) { g.fillRect (x, y, w, h); }
void dot (juce::Graphics& g, float x, float y, float w, float h) { g.fillEllipse (x, y, w, h); }

// A lane changes width over the first 16 units: blue grows from y 4..8 to 4..24 when it is wide
// and r is 7, and shrinks back when it is thin and r is 3, just where a wide red lane grows.
void pedalLanes (juce::Graphics& g, float w, float h, bool blueWide, bool redWide, int r)
{
    g.setColour (branchOneColour());
    if (blueWide && r == 7)
    {
        // The three shapes must meet: with w = 200 the curved part ends at x = 140, the rectangle
        // runs on to 180 and the dot, centred on 180, rounds off the end.
        fillCurvedPath (g, { { 0, 4 }, { 0, 8 } }, { 8, 8 }, { 8, 24 }, { 16, 24 }, { { w - 60, 24 }, { w - 60, 4 } });
        rect (g, w - 60, 4, 40, 20);
        dot (g, w - 30, 4, 20, 20);
    }
    else if (blueWide && r == 2)
    {
        rect (g, 20, 4, w - 20, 20);
        dot (g, 10, 4, 20, 20);
    }
    else if (blueWide)
        rect (g, 0, 4, w, 20);
    else if (r == 3)
        fillCurvedPath (g, { { 0, 4 }, { 0, 24 } }, { 8, 24 }, { 8, 8 }, { 16, 8 }, { { w, 8 }, { w, 4 } });
    else
        rect (g, 0, 4, w, 4);

    g.setColour (branchTwoColour());
    if (redWide && r == 3)
        fillCurvedPath (g, { { 0, h - 4 }, { 0, h - 8 } }, { 8, h - 8 }, { 8, h - 24 }, { 16, h - 24 },
                        { { w, h - 24 }, { w, h - 4 } });
    else if (redWide && r == 7)
    {
        rect (g, 0, h - 24, w - 20, 20);
        dot (g, w - 30, h - 24, 20, 20);
    }
    else if (redWide)
        rect (g, 0, h - 24, w, 20);
    else if (r == 2)
    {
        // For r 2 both lanes begin at x = 20, each with a dot centred there, so this thin one
        // lines up with the wide blue one.
        rect (g, 20, h - 8, w - 20, 4);
        dot (g, 18, h - 8, 4, 4);
    }
    else
        rect (g, 0, h - 8, w, 4);
}

// A change to a case of pedalLanes needs its mirror here, with x and y and also w and h exchanged,
// or the two panel shapes will show different lanes.
void rackLanes (juce::Graphics& g, float w, float h, bool blueWide, bool redWide, int r)
{
    g.setColour (branchOneColour());
    if (blueWide && r == 7)
    {
        fillCurvedPath (g, { { 4, 0 }, { 8, 0 } }, { 8, 8 }, { 24, 8 }, { 24, 16 }, { { 24, h - 60 }, { 4, h - 60 } });
        rect (g, 4, h - 60, 20, 40);
        dot (g, 4, h - 30, 20, 20);
    }
    else if (blueWide && r == 2)
    {
        rect (g, 4, 20, 20, h - 20);
        dot (g, 4, 10, 20, 20);
    }
    else if (blueWide)
        rect (g, 4, 0, 20, h);
    else if (r == 3)
        fillCurvedPath (g, { { 4, 0 }, { 24, 0 } }, { 24, 8 }, { 8, 8 }, { 8, 16 }, { { 8, h }, { 4, h } });
    else
        rect (g, 4, 0, 4, h);

    g.setColour (branchTwoColour());
    if (redWide && r == 3)
        fillCurvedPath (g, { { w - 4, 0 }, { w - 8, 0 } }, { w - 8, 8 }, { w - 24, 8 }, { w - 24, 16 },
                        { { w - 24, h }, { w - 4, h } });
    else if (redWide && r == 7)
    {
        rect (g, w - 24, 0, 20, h - 20);
        dot (g, w - 24, h - 30, 20, 20);
    }
    else if (redWide)
        rect (g, w - 24, 0, 20, h);
    else if (r == 2)
    {
        rect (g, w - 8, 20, 4, h - 20);
        dot (g, w - 8, 18, 4, 4);
    }
    else
        rect (g, w - 8, 0, 4, h);
}
} // namespace

void paintRoutingLanes (juce::Graphics& g, int width, int height, bool pedal, int group, int own)
{
    if (group != 2 && group != 3 && group != 7)
        return;
    // Group 7 sets both flags; 2 or 3 sets one, and the other lane is then drawn thin rather than
    // left out.
    const bool blueWide = group == 2 || group == 7;
    const bool redWide = group == 3 || group == 7;
    if (pedal)
        pedalLanes (g, (float) width, (float) height, blueWide, redWide, own);
    else
        rackLanes (g, (float) width, (float) height, blueWide, redWide, own);
}
} // namespace tubeforge
