/*
 * Paints the surroundings that panels and pedals stand in: rack backs, rails, floor, pedal board,
 * and the shadows and lights laid over them. Each helper returns one finished image, and
 * writeStage calls them with the sizes and strengths of each file. Pieces that have to meet take
 * their sizes from the shared constants, so a change to one of these alters all the pictures built
 * on it. Some pictures are tiles, and their patterns are chosen to continue across the repeated
 * edge.
 */
#include "tools/guiart/stage.h"

#include "tools/guiart/palette.h"
#include "tools/guiart/surfaces.h"
#include "tools/guiart/typefaces.h"

namespace tubeforge::guiart
{
namespace
{
constexpr int rackWidth = 944;   // a 900-pixel panel between two rails
constexpr int railWidth = 22;
constexpr int boardTile = 400;   // the board's top from y 60 to 460: the click area 70 .. 460
constexpr int boardEdge = 22;    // the board's front edge below it

// A vertical or horizontal fade from black at alpha `from` to transparent.
juce::Image shadeStrip (int width, int height, float from, bool vertical, bool darkAtStart = true)
{
    // A strength of 0 makes both ends of the fade transparent, so the picture exists under its
    // name but shows nothing. The rail highlight and the board's left and right shadows are
    // written that way.
    auto image = newImage (width, height);
    juce::Graphics g (image);
    const auto dark = juce::Colours::black.withAlpha (from);
    const auto clear = juce::Colours::transparentBlack;
    // The fade spans the whole height or width. With darkAtStart false the two colours change
    // places, which puts the dark edge at the bottom or the right.
    if (vertical)
        g.setGradientFill (juce::ColourGradient (darkAtStart ? dark : clear, 0.0f, 0.0f, darkAtStart ? clear : dark,
                                                 0.0f, (float) height, false));
    else
        g.setGradientFill (juce::ColourGradient (darkAtStart ? dark : clear, 0.0f, 0.0f, darkAtStart ? clear : dark,
                                                 (float) width, 0.0f, false));
    g.fillAll();
    return image;
}

// A soft elliptical pool of light.
juce::Image lightPool (int width, int height, float strength)
{
    auto image = newImage (width, height);
    juce::Graphics g (image);
    // The gradient is circular with half the width as its radius, so the light reaches zero at the
    // left and right ends; above and below, the ellipse bounds it.
    juce::ColourGradient pool (juce::Colours::white.withAlpha (strength), width / 2.0f, height / 2.0f,
                               juce::Colours::transparentWhite, 0.0f, height / 2.0f, true);
    g.setGradientFill (pool);
    g.fillEllipse (image.getBounds().toFloat());
    return image;
}

// The back of a rack: dark tolex for the amp rack, perforated steel for the effects rack (tiles vertically).
juce::Image rackBack (bool perforated)
{
    auto image = newImage (rackWidth, 64);
    if (! perforated)
    {
        // The amp rack's back is finished here; the holes below belong to the effects rack alone.
        paintTolex (image, image.getBounds(), palette::tolex.brighter (0.1f), 31);
        return image;
    }
    paintBrushedMetal (image, image.getBounds(), palette::steel.darker (0.4f), 37);
    juce::Graphics g (image);
    // Hole rows lie at y 8, 24, 40 and 56 and start by turns at x 12 and 20, half a pitch apart.
    // An even number of rows fits into the 64-pixel tile, so the stagger goes on when it repeats:
    // the row at 56 starts at 20 and the next tile's first row at 12 again. Another tile height
    // has to be a multiple of 32 to keep this.
    for (int y = 8; y < 64; y += 16)
        for (int x = 12 + (y / 16 % 2) * 8; x < rackWidth; x += 16)
        {
            g.setColour (juce::Colours::black.withAlpha (0.8f));
            g.fillEllipse ((float) x - 3.0f, (float) y - 3.0f, 6.0f, 6.0f);
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            // The faint ring sits half a pixel lower than the hole, so it shows as light caught on
            // the lower rim.
            g.drawEllipse ((float) x - 3.0f, (float) y - 2.5f, 6.0f, 6.0f, 0.6f);
        }
    return image;
}

// A rack rail: a strip of steel with a square mounting hole every 32 rows (tiles vertically).
juce::Image rackRail (bool left)
{
    auto image = newImage (railWidth, 32);
    // The last argument is the only difference between the left and the right rail.
    paintBrushedMetal (image, image.getBounds(), palette::aluminiumDark, left ? 41 : 43);
    juce::Graphics g (image);
    paintBevel (g, image.getBounds().toFloat(), 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    // The hole covers y 12 to 20, the middle of the 32-pixel tile, so holes stay evenly spaced
    // when tiles are stacked. The light line at row 20 lies directly below it.
    g.fillRoundedRectangle (railWidth / 2.0f - 4.0f, 12.0f, 8.0f, 8.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawHorizontalLine (20, railWidth / 2.0f - 4.0f, railWidth / 2.0f + 4.0f);
    return image;
}

// The stage floor under the pedal board: dark planks lying across the view, their grain along them.
juce::Image floor()
{
    auto image = newImage (760, 630);
    // The height is exactly nine planks (9 * 70 = 630); a thickness that doesn't divide it would
    // leave the last plank running past the picture.
    const int plank = 70;
    for (int y = 0; y < 630; y += plank)
        paintBrushedMetal (image, { 0, y, 760, plank },
                           juce::Colour (0xff2a211b).brighter (0.08f * (float) ((y / plank) % 3)), 53 + y);
    juce::Graphics g (image);
    for (int y = 0; y < 630; y += plank)
    {
        // A dark row with a faint light row under it makes each joint look like a groove.
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawHorizontalLine (y, 0.0f, 760.0f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.drawHorizontalLine (y + 1, 0.0f, 760.0f);
    }
    return image;
}

// The board: a fine ribbed carpet on top (tiles without seams: only pixel-sized noise), a front edge of aluminium,
// rounded ends.
juce::Image boardTop()
{
    auto image = newImage (256, boardTile);
    // The fixed seed gives the same carpet on every run.
    juce::Random random (61);
    const juce::Colour carpet (0xff1f1e1d);
    // A write-only mapping doesn't promise the old pixels, so the loops have to set every one.
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < boardTile; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // Ribs repeat every four columns, and 256 is a multiple of four, so they carry on
            // across the seam between tiles. A width that isn't would show a broken rib there.
            const float rib = x % 4 == 0 ? -0.35f : x % 4 == 2 ? 0.12f : 0.0f;
            const float fleck = (random.nextFloat() - 0.5f) * 0.5f;
            const float v = rib + fleck;
            // The fleck lies between -0.25 and 0.25, and the sign of the sum picks the call, so
            // both get an amount of zero or more. In a rib column, a random 0.9 gives -0.35 + 0.2
            // = -0.15 and the carpet is darkened by 0.15.
            data.setPixelColour (x, y, v >= 0.0f ? carpet.brighter (v) : carpet.darker (-v));
        }
    return image;
}

// As high as boardEdge, to lie directly below the carpet tile; the dark top row separates the two.
juce::Image boardFront()
{
    auto image = newImage (64, boardEdge);
    paintBrushedMetal (image, image.getBounds(), palette::aluminiumDark, 67);
    juce::Graphics g (image);
    paintSheen (g, image.getBounds().toFloat(), 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawHorizontalLine (0, 0.0f, 64.0f);
    return image;
}

// One picture spans carpet and front edge together, 400 + 22 = 422 pixels high, so it closes off
// both tiles at once.
juce::Image boardEnd (bool left)
{
    auto image = newImage (50, boardTile + boardEdge);
    juce::Graphics g (image);
    // The metal is 44 of the 50 pixels wide. The six left over are on the outer side, so the inner
    // side reaches the picture's border and meets the tiles without a gap.
    const auto end = juce::Rectangle<float> (left ? 6.0f : 0.0f, 0.0f, 44.0f, (float) (boardTile + boardEdge));
    // The gradient is mirrored with the side: the light end is always on the outside of the board.
    juce::ColourGradient metal (palette::aluminium, left ? end.getX() : end.getRight(), 0.0f,
                                palette::aluminiumDark.darker (0.5f), left ? end.getRight() : end.getX(), 0.0f, false);
    g.setGradientFill (metal);
    g.fillRoundedRectangle (end, 8.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (end, 8.0f, 1.0f);
    // Screws sit at y 40, 145, 250 and 355.
    for (int i = 0; i < 4; ++i)
        paintScrew (g, { end.getCentreX(), 40.0f + (float) i * 105.0f }, 4.0f, 0.5f * (float) i);
    return image;
}

// A wooden chock with yellow and black caution stripes.
juce::Image cautionChock()
{
    auto image = newImage (90, 24);
    juce::Graphics g (image);
    juce::Path clip;
    clip.addRoundedRectangle (0.0f, 0.0f, 90.0f, 24.0f, 4.0f);
    // The clip must be set before anything is painted, as it rounds the corners of the yellow
    // ground, the stripes and the shade alike.
    g.reduceClipRegion (clip);
    g.fillAll (juce::Colour (0xffe2b320));
    g.setColour (juce::Colour (0xff151413));
    // Each stripe is 8 wide, repeats every 16 and leans 24 to the right over the full height.
    // Starting at -24 puts the first stripe's top at x 0 to 8; a start at 0 would leave the upper
    // left corner plain yellow.
    for (int x = -24; x < 90; x += 16)
    {
        juce::Path stripe;
        const float left = (float) x;
        stripe.addQuadrilateral (left, 24.0f, left + 8.0f, 24.0f, left + 32.0f, 0.0f, left + 24.0f, 0.0f);
        g.fillPath (stripe);
    }
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (0, 20, 90, 4);
    return image;
}

// The maker's plate on the board.
juce::Image makerPlate()
{
    auto image = newImage (180, 34);
    paintBrushedMetal (image, image.getBounds(), palette::aluminium.darker (0.2f), 71);
    juce::Graphics g (image);
    paintBevel (g, image.getBounds().toFloat(), 1.0f, 1.0f);
    paintPrintedText (g, "TUBEFORGE", image.getBounds().toFloat(),
                      fontOf (face::serifBold, 20.0f).withExtraKerningFactor (0.12f), palette::tolex,
                      juce::Justification::centred);
    // Both screws lie nine pixels from their end, at half the plate's height.
    paintScrew (g, { 9.0f, 17.0f }, 3.0f, 0.3f);
    paintScrew (g, { 171.0f, 17.0f }, 3.0f, 1.3f);
    return image;
}
} // namespace

void writeStage (artFolder& out)
{
    out.writePng ("amp_back.png", rackBack (false));
    // Shadows for the racks are as wide as the rack backs and need no horizontal tiling.
    out.writePng ("amp_back_shadow.png", shadeStrip (rackWidth, 24, 0.7f, true));
    out.writePng ("amp_back_highlight.png", lightPool (600, 160, 0.10f));
    out.writePng ("rack_back.png", rackBack (true));
    out.writePng ("rack_back_shadow.png", shadeStrip (rackWidth, 24, 0.7f, true));
    out.writePng ("rack_back_highlight.png", lightPool (600, 160, 0.08f));
    out.writePng ("rack_left_rail.png", rackRail (true));
    out.writePng ("rack_right_rail.png", rackRail (false));
    out.writePng ("rack_rail_shadow.png", shadeStrip (railWidth, 24, 0.6f, true));
    out.writePng ("rack_rail_highlight.png", shadeStrip (railWidth, 200, 0.0f, true));

    // The planks fill the whole floor, so it can be a JPEG; the other pictures here are written as
    // PNG.
    out.writeJpeg ("floor_760x630.jpg", floor());
    out.writePng ("pedalboard_tile.png", boardTop());
    out.writePng ("pedalboard_b_tile.png", boardFront());
    out.writePng ("pedalboard_left.png", boardEnd (true));
    out.writePng ("pedalboard_right.png", boardEnd (false));
    out.writePng ("pedalboard_shadow_left.png", shadeStrip (50, boardTile + boardEdge + 20, 0.0f, false));
    out.writePng ("pedalboard_shadow_right.png", shadeStrip (50, boardTile + boardEdge + 20, 0.0f, false));
    out.writePng ("pedalboard_shadow_tile.png", shadeStrip (64, 20, 0.6f, true));
    // Left and top shadows are darkest at their left and top edges, right and bottom ones at the
    // opposite edges.
    out.writePng ("pedal_left_shadow.png", shadeStrip (60, 64, 1.0f, false, true));
    out.writePng ("pedal_right_shadow.png", shadeStrip (60, 64, 1.0f, false, false));
    out.writePng ("pedal_top_shadow.png", shadeStrip (64, 60, 1.0f, true, true));
    out.writePng ("pedal_bottom_shadow.png", shadeStrip (64, 60, 1.0f, true, false));
    out.writePng ("pedal_highlight.png", lightPool (700, 520, 0.25f));
    out.writePng ("rug-highlight.png", lightPool (520, 300, 0.06f));
    out.writePng ("caution-chock.png", cautionChock());
    out.writePng ("korvanelogo-plate.png", makerPlate());
}
} // namespace tubeforge::guiart
