/*
 * Paints materials from code instead of picture files. The two area fills compute pixels one by
 * one from a random generator started with the caller's seed, so the same seed, size and colour
 * repeat the same picture. The remaining painters blend translucent strips, gradients and shapes
 * over whatever the graphics context already holds, so a panel is filled first and gets its sheen,
 * bevel, screws and print afterwards.
 */
#include "tools/guiart/surfaces.h"

#include <cmath>
#include <vector>

namespace tubeforge::guiart
{
namespace
{
// One signed amount covers both directions: brighter and darker each expect a positive number, so
// a negative delta is negated and sent to darker. 0.1 lightens, -0.1 darkens and 0 leaves the base
// as it is.
juce::Colour shade (juce::Colour base, float delta)
{
    return delta >= 0.0f ? base.brighter (delta) : base.darker (-delta);
}
} // namespace

void paintTolex (juce::Image& image, juce::Rectangle<int> area, juce::Colour base, int seed)
{
    // BitmapData needs a rectangle inside the image, so the area is clipped before its size is
    // used. An area wholly outside comes out empty and returns below without painting.
    area = area.getIntersection (image.getBounds());
    // One generator serves the coarse grid, the fine grid and then the pixels in row order.
    // Drawing from it in another order changes the texture a given seed yields.
    juce::Random random (seed);
    const int w = area.getWidth(), h = area.getHeight();
    if (w <= 0 || h <= 0)
        return;
    // Two octaves of value noise make the pebbled grain; a little white noise adds the fine texture.
    auto grid = [&] (int cell) {
        // The two extra nodes let the sampler read one node past the last pixel's cell. With w =
        // 10 and cell = 5 the last x is 9, which reads nodes 1 and 2 of the 4 there are.
        const int gw = w / cell + 2, gh = h / cell + 2;
        std::vector<float> values ((size_t) (gw * gh));
        for (auto& v : values)
            v = random.nextFloat();
        return std::make_pair (values, gw);
    };
    const auto coarse = grid (5), fine = grid (2);
    // Bilinear interpolation between the four nodes around the pixel. At x = 7 with cell 5, ix is
    // 1 and tx is 0.4, so node 1 counts 60% and node 2 40%. The cell passed in must be the one the
    // grid was built with, or the index leaves the grid.
    auto sample = [] (const std::pair<std::vector<float>, int>& g, int cell, int x, int y) {
        const float fx = (float) x / (float) cell, fy = (float) y / (float) cell;
        const int ix = (int) fx, iy = (int) fy;
        const float tx = fx - (float) ix, ty = fy - (float) iy;
        auto at = [&] (int gx, int gy) { return g.first[(size_t) (gy * g.second + gx)]; };
        const float top = at (ix, iy) + (at (ix + 1, iy) - at (ix, iy)) * tx;
        const float bottom = at (ix, iy + 1) + (at (ix + 1, iy + 1) - at (ix, iy + 1)) * tx;
        return top + (bottom - top) * ty;
    };
    juce::Image::BitmapData data (image, area.getX(), area.getY(), w, h, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The weights add up to 1, so grain stays between 0 and 1 with its middle at 0.5,
            // which the next step relies on.
            const float grain = sample (coarse, 5, x, y) * 0.6f + sample (fine, 2, x, y) * 0.3f
                                + random.nextFloat() * 0.1f;
            // Pebbles: the grain above a threshold is a raised bump lit from above.
            const float ridge = std::abs (grain - 0.5f) < 0.05f ? -0.12f : 0.0f;
            // Grain within 0.05 of the middle is darkened by a further 0.12, which draws creases
            // between lighter and darker patches: 0.7 gives +0.06, while 0.52 gives 0.006 - 0.12 =
            // -0.114.
            data.setPixelColour (x, y, shade (base, (grain - 0.5f) * 0.3f + ridge));
        }
}

void paintBrushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour base, int seed)
{
    area = area.getIntersection (image.getBounds());
    juce::Random random (seed);
    const int w = area.getWidth(), h = area.getHeight();
    if (w <= 0 || h <= 0)
        return;
    // Each row has its own long-wavelength streak, smoothed along the row; a faint grain sits on top.
    std::vector<float> rows ((size_t) h);
    float previous = 0.0f;
    for (auto& r : rows)
    {
        // Carrying over 55% of the row above keeps neighbouring rows related. As 0.55 and 0.45 add
        // up to 1, the value can't leave -0.5 to 0.5.
        previous = previous * 0.55f + (random.nextFloat() - 0.5f) * 0.45f;
        r = previous;
    }
    juce::Image::BitmapData data (image, area.getX(), area.getY(), w, h, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        float streak = 0.0f;
        for (int x = 0; x < w; ++x)
        {
            // The same kind of filter with a much longer memory, restarted at 0 for each row. It
            // averages out most of the noise and leaves small values, hence the factor of 1.6
            // below.
            streak = streak * 0.97f + (random.nextFloat() - 0.5f) * 0.03f;
            const float v = rows[(size_t) y] * 0.22f + streak * 1.6f + (random.nextFloat() - 0.5f) * 0.05f;
            data.setPixelColour (x, y, shade (base, v));
        }
    }
}

void paintSheen (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    // Strength scales all three alphas, and withAlpha expects 0 to 1, so strength must lie between
    // 0 and about 3.5 (0.28 * 3.5 = 0.98).
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.16f * strength), area.getX(), area.getY(),
                                juce::Colours::black.withAlpha (0.28f * strength), area.getX(), area.getBottom(),
                                false);
    sheen.addColour (0.35, juce::Colours::white.withAlpha (0.03f * strength));
    g.setGradientFill (sheen);
    g.fillRect (area);
}

void paintScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const auto body = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The shadow goes down first, slightly larger and lower than the head, so that a dark rim
    // shows below once the head covers it.
    g.fillEllipse (body.translated (0.0f, radius * 0.25f).expanded (radius * 0.15f));
    juce::ColourGradient metal (juce::Colour (0xffe6e3dc), centre.x - radius * 0.5f, centre.y - radius * 0.7f,
                                juce::Colour (0xff5d5a55), centre.x + radius * 0.6f, centre.y + radius, true);
    g.setGradientFill (metal);
    g.fillEllipse (body);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (body, juce::jmax (0.6f, radius * 0.1f));
    juce::Path slot;
    // The slot is built around the origin so that the rotation, in radians, turns it about its own
    // middle before it is moved to the centre.
    slot.addRoundedRectangle (-radius * 0.8f, -radius * 0.13f, radius * 1.6f, radius * 0.26f, radius * 0.1f);
    slot.applyTransform (juce::AffineTransform::rotation (slotAngle).translated (centre));
    g.setColour (juce::Colour (0xff25221f));
    g.fillPath (slot);
}

void paintCornerScrews (juce::Graphics& g, juce::Rectangle<float> plate)
{
    // Centres sit 11 pixels in from the edges and the heads are 9 wide, so a plate needs at least
    // 31 pixels each way to keep them apart.
    const float inset = 11.0f;
    paintScrew (g, { plate.getX() + inset, plate.getY() + inset }, 4.5f, 0.6f);
    paintScrew (g, { plate.getRight() - inset, plate.getY() + inset }, 4.5f, 2.1f);
    paintScrew (g, { plate.getX() + inset, plate.getBottom() - inset }, 4.5f, 1.2f);
    paintScrew (g, { plate.getRight() - inset, plate.getBottom() - inset }, 4.5f, 0.2f);
}

void paintBevel (juce::Graphics& g, juce::Rectangle<float> area, float width, float strength)
{
    g.setColour (juce::Colours::white.withAlpha (0.22f * strength));
    g.fillRect (area.withHeight (width));
    g.fillRect (area.withWidth (width));
    // The dark strips come second and so cover the light ones where they meet, at the top right
    // and bottom left corners.
    g.setColour (juce::Colours::black.withAlpha (0.5f * strength));
    g.fillRect (area.withTop (area.getBottom() - width));
    g.fillRect (area.withLeft (area.getRight() - width));
}

void paintPrintedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
                       juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    // The shadow's alpha follows the text's: print at half alpha gets a shadow of 0.3, so faded
    // text isn't outweighed by it.
    g.setColour (juce::Colours::black.withAlpha (0.6f * colour.getFloatAlpha()));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}
} // namespace tubeforge::guiart
