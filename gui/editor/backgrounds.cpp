/*
 * Paints the surfaces behind the modules, a rack or amplifier wall and a pedalboard on a floor,
 * and turns presses on them into requests for the module picker. The pictures are loaded once in
 * the constructors; one that cannot be read stays invalid, and painting skips it or falls back to
 * plain shapes. Textures stay fixed to the component, while shadows and highlights follow the
 * scroll position: the rack is told its visible top by its viewport, the pedalboard derives its
 * offset from its own x. Presses beside the board drag the view instead.
 */
#include "gui/editor/backgrounds.h"

#include "gui/look/palette.h"
#include "gui/panel/builderrules.h"

namespace tubeforge
{
namespace
{
juce::Image load (jSimpleArchive* archive, const char* name)
{
    return archive != nullptr ? panelxml::readImage (archive, name) : juce::Image();
}

// The anchor sets where the pattern begins, independent of the area filled, so a texture can stand
// still while its area moves. Callers check that the image is valid.
void tile (juce::Graphics& g, const juce::Image& image, int anchorX, int anchorY, juce::Rectangle<int> area,
           float opacity = 1.0f)
{
    g.setTiledImageFill (image, anchorX, anchorY, opacity);
    g.fillRect (area);
}

void askForPicker (genericlistener* titleBar)
{
    if (titleBar != nullptr)
        titleBar->say ("jControl", "modulepicker");
}
} // namespace

void jComponentWithBackground::paint (juce::Graphics& g)
{
    if (background.isValid())
        tile (g, background, 0, 0, getLocalBounds());
}

jComponentWithRackBackground::jComponentWithRackBackground (jSimpleArchive* archive, genericlistener* bar,
                                                            bool withRails)
    : rails (withRails), titleBar (bar)
{
    // The flag picks between two picture sets with the same roles; the rail pictures are loaded
    // for the rack alone.
    back = load (archive, withRails ? "rack_back.png" : "amp_back.png");
    backShadow = load (archive, withRails ? "rack_back_shadow.png" : "amp_back_shadow.png");
    backHighlight = load (archive, withRails ? "rack_back_highlight.png" : "amp_back_highlight.png");
    if (withRails)
    {
        leftRail = load (archive, "rack_left_rail.png");
        rightRail = load (archive, "rack_right_rail.png");
        railShadow = load (archive, "rack_rail_shadow.png");
        railHighlight = load (archive, "rack_rail_highlight.png");
    }
}

void jComponentWithRackBackground::paint (juce::Graphics& g)
{
    // The wall begins below the last module, or at the top of the view once the modules are
    // scrolled past. With modules 300 high, a visible top of 100 gives 300 and one of 450 gives
    // 450.
    const int a = juce::jmax (visibleTop, modulesHeight);
    const int y0 = a - 1;
    const int w = getWidth(), h = getHeight();

    if (back.isValid())
    {
        // Anchored to the component, so the texture does not slide when the starting line changes;
        // the shadow below is anchored to that line and moves with it.
        tile (g, back, 0, -1, { 0, y0, back.getWidth(), h - a });
        if (backShadow.isValid() && a >= 0)
            tile (g, backShadow, 0, y0, { 0, y0, back.getWidth(), backShadow.getHeight() });
    }
    else
    {
        // The back wall in the chassis colour: a soft vertical shade, the screw holes of empty rack units every
        // 44 pixels, and a shadow below the last panel.
        const auto base = palette::baseColour().withMultipliedBrightness (0.55f);
        g.setGradientFill (juce::ColourGradient (base.brighter (0.15f), 0.0f, (float) y0, base.darker (0.4f), 0.0f,
                                                 (float) h, false));
        g.fillRect (0, y0, w, h - y0);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // The first pair sits in the middle of a 44-pixel unit: starting at 299, the holes are
        // centred at 321, 365 and so on.
        for (int y = y0 + 22; y < h; y += 44)
        {
            g.fillEllipse (12.0f, (float) y - 3.0f, 6.0f, 6.0f);
            g.fillEllipse ((float) w - 18.0f, (float) y - 3.0f, 6.0f, 6.0f);
        }
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), 0.0f, (float) y0,
                                                 juce::Colours::transparentBlack, 0.0f, (float) y0 + 24.0f, false));
        g.fillRect (0, y0, w, 24);
    }
    if (backHighlight.isValid())
        g.drawImageAt (backHighlight, w / 2 - backHighlight.getWidth() / 2, y0);

    if (! rails)
        return;
    // Rails run the full height, also beside the modules, while their shadow starts where the
    // empty wall does.
    if (leftRail.isValid())
    {
        tile (g, leftRail, 0, 0, { 0, 0, leftRail.getWidth(), h });
        if (railShadow.isValid() && a >= 0)
            tile (g, railShadow, 0, y0, { 0, y0, leftRail.getWidth(), railShadow.getHeight() });
        // Placed against the lower end of the rail, whatever the height of the component.
        if (railHighlight.isValid())
            g.drawImageAt (railHighlight, 0, h - railHighlight.getHeight());
    }
    if (rightRail.isValid())
    {
        // Left edge of the right rail: a component 760 wide with a rail of 40 gives 720.
        const int d = w - rightRail.getWidth();
        tile (g, rightRail, d, 0, { d, 0, rightRail.getWidth(), h });
        if (railShadow.isValid() && a >= 0)
            tile (g, railShadow, 0, y0, { d, y0, leftRail.getWidth(), railShadow.getHeight() });
        if (railHighlight.isValid())
            g.drawImageAt (railHighlight, d, h - railHighlight.getHeight());
    }
}

void jComponentWithRackBackground::mouseDown (const juce::MouseEvent&)
{
    askForPicker (titleBar);
}

void rackViewport::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    if (rack != nullptr)
    {
        rack->setVisibleTop (area.getY());
        // The start of the wall and its shadow depend on the scroll position, so the whole rack is
        // painted anew and not just the strip that came into view.
        rack->repaint();
    }
}

jComponentWithPedalBackground::jComponentWithPedalBackground (jSimpleArchive* archive, juce::Viewport* v,
                                                              genericlistener* bar)
    : viewport (v), titleBar (bar)
{
    floor = load (archive, "floor_760x630.jpg");
    leftShadow = load (archive, "pedal_left_shadow.png");
    rightShadow = load (archive, "pedal_right_shadow.png");
    topShadow = load (archive, "pedal_top_shadow.png");
    bottomShadow = load (archive, "pedal_bottom_shadow.png");
    highlight = load (archive, "pedal_highlight.png");
    boardLeft = load (archive, "pedalboard_left.png");
    boardRight = load (archive, "pedalboard_right.png");
    boardTile = load (archive, "pedalboard_tile.png");
    boardBottomTile = load (archive, "pedalboard_b_tile.png");
    boardShadowLeft = load (archive, "pedalboard_shadow_left.png");
    boardShadowRight = load (archive, "pedalboard_shadow_right.png");
    boardShadowTile = load (archive, "pedalboard_shadow_tile.png");
    chock = load (archive, "caution-chock.png");
    logoPlate = load (archive, "korvanelogo-plate.png");
    rugHighlight = load (archive, "rug-highlight.png");
}

int jComponentWithPedalBackground::getFloorHeight() const
{
    // Gives the layout a usable height even when the picture could not be loaded.
    return floor.isValid() ? floor.getHeight() : 630;
}

void jComponentWithPedalBackground::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The parent's width is taken as the width of the view; without one the component's own width
    // stands in, and a width of zero is kept out of the remainder below.
    const int v = getParentWidth() > 0 ? getParentWidth() : w;
    // The board is moved left to scroll, so its negated x is the scroll offset: at x -200 in a
    // view 760 wide, the visible part starts at 200.
    const int a = v > 0 ? (-getX()) % v : 0;
    auto drawAt = [&g] (const juce::Image& image, int x, int y)
    {
        if (image.isValid())
            g.drawImageAt (image, x, y);
    };

    // One of the two main pictures is enough for the picture version; missing ones count as zero
    // wide and high and are left out.
    if (! floor.isValid() && ! boardTile.isValid())
    {
        paintPlain (g, a, v);
        return;
    }
    // Fixed to the board: floor, board shadow, board, its ends, the chock and the logo plate.
    if (floor.isValid())
        tile (g, floor, -1, -1, getLocalBounds());
    drawAt (boardShadowLeft, 0, 60);
    drawAt (boardShadowRight, w - boardShadowRight.getWidth(), 60);
    if (boardShadowTile.isValid())
    {
        const int l = boardShadowLeft.getWidth(), m = boardShadowLeft.getHeight(), n = boardShadowTile.getHeight();
        // The strip is aligned with the lower edge of the left shadow. If that is 300 high and the
        // strip 40, it starts at 320 and both end at 360.
        tile (g, boardShadowTile, l, m - n + 60, { l, m - n + 60, w - boardShadowRight.getWidth() - l, n });
    }
    const int t = boardTile.getHeight();
    if (boardTile.isValid())
        tile (g, boardTile, 0, 60, { 50, 61, w - 100, t - 1 });
    if (boardBottomTile.isValid())
        tile (g, boardBottomTile, 0, t + 60, { 50, t + 60, w - 100, boardBottomTile.getHeight() });
    // The light follows the visible area: the rug's and the spot's highlights, shadows at its edges.
    drawAt (rugHighlight, a + v / 2 - rugHighlight.getWidth() / 2, 155);
    // The ends come after the tiles and the rug's highlight, so they cover the seams and are not
    // brightened by it.
    drawAt (boardLeft, 0, 60);
    drawAt (boardRight, w - boardRight.getWidth(), 60);
    if (leftShadow.isValid())
        tile (g, leftShadow, a, 0, { a, 0, leftShadow.getWidth(), h }, 0.25f);
    if (rightShadow.isValid())
    {
        // Right edge of the view less the shadow's width: offset 200, view 760 and shadow 30 give
        // 930.
        const int x = v + a - rightShadow.getWidth();
        tile (g, rightShadow, x, 0, { x + 1, 0, rightShadow.getWidth(), h }, 0.25f);
    }
    // Starting 10 pixels above the component cuts off the top of the shadow, which makes it
    // shorter; the bottom one is pushed out by 10 likewise.
    if (topShadow.isValid())
        tile (g, topShadow, a, -10, { a, -10, v, topShadow.getHeight() }, 0.75f);
    if (bottomShadow.isValid())
    {
        const int y = h - bottomShadow.getHeight() + 10;
        tile (g, bottomShadow, a, y, { a, y + 1, v, bottomShadow.getHeight() }, 0.35f);
    }
    // drawImageAt uses the current opacity, and a tiled fill would replace it, so these come after
    // the last tile and the value is set again before each picture.
    g.setOpacity (0.33f);
    drawAt (highlight, a + v / 2 - highlight.getWidth() / 2, 0);
    g.setOpacity (0.66f);
    drawAt (chock, 72, 82);
    g.setOpacity (1.0f);
    drawAt (logoPlate, (int) ((w - logoPlate.getWidth()) * 0.5), 82);
}

void jComponentWithPedalBackground::paintPlain (juce::Graphics& g, int a, int v)
{
    // Without the pictures: a dark stage floor and an aluminium board with a felt surface.
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff1d1a17));
    g.setColour (juce::Colour (0xff262320));
    for (int y = 0; y < h; y += 36)
        g.drawHorizontalLine (y, 0.0f, (float) w);
    const juce::Rectangle<int> board (0, 60, w, boardBottom - 50);
    g.setColour (juce::Colour (0xff0c0b0a).withAlpha (0.7f));
    // The board's shadow is the same shape 8 pixels lower, painted first so that just its lower
    // rim remains visible.
    g.fillRoundedRectangle (board.toFloat().translated (0.0f, 8.0f), 10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8d8a86), 0.0f, (float) board.getY(),
                                             juce::Colour (0xff4c4946), 0.0f, (float) board.getBottom(), false));
    g.fillRoundedRectangle (board.toFloat(), 10.0f);
    const auto felt = board.reduced (10, 12).toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e2b29), felt.getX(), felt.getY(),
                                             juce::Colour (0xff1a1817), felt.getX(), felt.getBottom(), false));
    g.fillRoundedRectangle (felt, 6.0f);
    // A round glow centred in the view that fades out half a view width away; filling the visible
    // part is therefore enough.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), (float) (a + v / 2), 250.0f,
                                             juce::Colours::transparentWhite, (float) (a + v), 250.0f, true));
    g.fillRect (a, 0, v, h);
}

void jComponentWithPedalBackground::mouseDown (const juce::MouseEvent& e)
{
    if (e.y > boardTop && e.y < boardBottom)
    {
        // Cleared so that moving the mouse after a press on the board does not scroll with a start
        // point from an earlier drag.
        dragging = false;
        askForPicker (titleBar);
        return;
    }
    dragging = true;
    // Taken on the screen because scrolling moves this component under the mouse.
    lastDrag = e.getScreenPosition();
}

void jComponentWithPedalBackground::mouseDrag (const juce::MouseEvent& e)
{
    if (viewport == nullptr || ! dragging)
        return;
    const auto p = e.getScreenPosition();
    // Moving the mouse from 500 to 470 adds 30 to the view position, so the floor follows the
    // hand. The vertical position stays 0, and lastDrag is renewed after each step because the
    // change is added to the current position.
    viewport->setViewPosition (viewport->getViewPositionX() + lastDrag.x - p.x, 0);
    lastDrag = p;
}
} // namespace tubeforge
