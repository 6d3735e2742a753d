/*
 * Checks the glass frame and the panel background by drawing them into small software images and
 * reading single pixels back. The frame tests mostly draw on a clear image, so the alpha they find
 * is the frame's own coverage with nothing behind it. The caching tests hand the same image
 * pointer to repeated calls and look at whether the object behind it stays, changes or goes. Some
 * tests also write their picture as a PNG for viewing, but no assertion reads that file back.
 */
#include "guitestsupport.h"

#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/look/panelbackground.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
juce::Image frame (int w, int h, bool flat, bool light, float highlightPos, float opacity)
{
    auto image = newSoftwareImage (w, h);
    juce::Graphics g (image);
    drawGlassFrame (g, nullptr, 0, w, h, flat, light, 1.0f, highlightPos, opacity);
    return image;
}

// Premultiplying changes the colour bytes but not the alpha, so this value compares directly with
// an opacity times 255.
int alphaAt (const juce::Image& image, int x, int y) { return (int) (storedPixel (image, x, y) >> 24); }
} // namespace

TEST (glassFrame, hasAnOpaqueOuterOutlineAQuarterInnerOneABandAboveAndAGradientBelow)
{
    const auto image = frame (100, 100, false, false, 0.5f, 1.0f);
    writePng (image, "glassFrame_100x100");
    EXPECT_EQ (storedPixel (image, 0, 50), 0xff000000u);      // outer outline, black at full opacity
    EXPECT_EQ (storedPixel (image, 99, 99), 0xff000000u);
    EXPECT_NEAR (alphaAt (image, 1, 50), 64, 2);              // inner outline: a quarter of black
    // Band: a = b = 33 on the edges, its curve's low point near y = 38 in the middle; strength 500/600, alpha 0.25.
    const int bandAlpha = alphaAt (image, 50, 10);
    // 255 x 0.25 x 500 / 600 is 53.1, cut to 53, so an alpha from 50 to 56 passes.
    EXPECT_NEAR (bandAlpha, (int) (255 * 0.25f * 500.0f / 600.0f), 3);
    EXPECT_EQ (alphaAt (image, 50, 45), 0);                   // below the band, above half height: clear
    // Row 90 is 40 of the 50 rows below half height: 0x33 is 51, and 80 % of it is 40.8, cut to
    // 40.
    EXPECT_NEAR (alphaAt (image, 50, 90), (int) (0x33 * 0.8f), 4); // the lower gradient, 80 % of the way down
    // getPixelAt undoes the premultiplication, so red can be near 255 here although the stored
    // byte is no larger than the alpha of about 53.
    const auto band = image.getPixelAt (50, 10);
    EXPECT_GT (band.getRed(), 230);                           // the band is a near-white tinted by the accent
    EXPECT_GE (band.getRed(), band.getBlue());
}

TEST (glassFrame, flatFrameHasNoBandAndNoRim)
{
    const auto image = frame (100, 100, true, false, 0.5f, 1.0f);
    EXPECT_EQ (alphaAt (image, 50, 10), 0);
    EXPECT_EQ (alphaAt (image, 2, 20), 0);
    EXPECT_EQ (storedPixel (image, 0, 50), 0xff000000u);
}

TEST (glassFrame, opacityScalesTheOutlinesByItsSquareRoot)
{
    const auto image = frame (60, 40, false, false, 0.5f, 0.25f);
    // The square root of 0.25 is 0.5, and half of 255 is about 128; scaling by the opacity itself
    // would give 64.
    EXPECT_NEAR (alphaAt (image, 0, 20), 128, 2); // at half height, where the gradient is clear
}

TEST (glassFrame, zeroWidthDrawsNothing)
{
    auto image = newSoftwareImage (10, 10);
    juce::Graphics g (image);
    drawGlassFrame (g, nullptr, 0, 0, 10, false, false, 1.0f, 0.5f, 1.0f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ (storedPixel (image, x, y), 0u);
}

TEST (glassFrame, automaticHighlightFollowsThePlaceInTheParent)
{
    juce::Component parent, child;
    parent.setSize (400, 100);
    parent.addChildComponent (child);
    child.setBounds (150, 0, 100, 50);
    // The child's centre lies at 150 + 50 = 200 of the parent's 400. The next two places put it at
    // 0 and at 400, which give 0.275 and 0.725 rather than 0 and 1; no component at all counts
    // like the left edge.
    EXPECT_FLOAT_EQ (automaticHighlightPosition (&child), 0.5f);
    child.setBounds (-50, 0, 100, 50);
    EXPECT_FLOAT_EQ (automaticHighlightPosition (&child), 0.275f);
    child.setBounds (350, 0, 100, 50);
    EXPECT_FLOAT_EQ (automaticHighlightPosition (&child), 0.725f);
    EXPECT_FLOAT_EQ (automaticHighlightPosition (nullptr), 0.275f);
}

TEST (glassFrame, cachedFrameIsDrawnOncePerSize)
{
    std::unique_ptr<juce::Image> cache;
    updateGlassImage (nullptr, cache, 40, 20, 1.0f, 1.0f);
    ASSERT_NE (cache, nullptr);
    auto* first = cache.get();
    updateGlassImage (nullptr, cache, 40, 20, 1.0f, 1.0f);
    EXPECT_EQ (cache.get(), first);
    updateGlassImage (nullptr, cache, 41, 20, 1.0f, 1.0f);
    ASSERT_NE (cache, nullptr);
    // The new size is told by the width and not by the address, because a new image may be
    // allocated where the old one was.
    EXPECT_EQ (cache->getWidth(), 41);
    updateGlassImage (nullptr, cache, 0, 20, 1.0f, 1.0f);
    // A width of zero empties the cache, so the pointer can be null after an update.
    EXPECT_EQ (cache, nullptr);
}

TEST (glassFrame, drawnIntoAFaceCompositesOverIt)
{
    auto face = newSoftwareImage (30, 30);
    fillImageWithColour (&face, juce::Colour (0xff204080));
    std::unique_ptr<juce::Image> cache;
    drawGlassFrameInto (&face, nullptr, cache, -1, -1, -1, -1, 1.0f, 1.0f);
    EXPECT_EQ (storedPixel (face, 0, 0), 0xff000000u);     // the outline over the face
    EXPECT_EQ (storedPixel (face, 15, 14), 0xff204080u);   // between band and gradient the face shows
}

TEST (panelBackground, scanLinesLieOnEveryThirdRowUnderAnOutline)
{
    std::unique_ptr<juce::Image> cache;
    renderPanelBackground (cache, juce::Colour (0xff474340), 40, 10, -1, 0.5f, 1.0f);
    ASSERT_NE (cache, nullptr);
    writePng (*cache, "panelBackground_lines");
    // A line row is lighter than the row under it (inside the outline).
    for (int y : { 3, 6 })
        EXPECT_GT (cache->getPixelAt (20, y).getBrightness(), cache->getPixelAt (20, y + 1).getBrightness() + 0.01f)
            << "row " << y;
    // Both pixels lie in row 5, so a scan line cannot cause the difference between the outline and
    // the column inside it.
    EXPECT_LT (cache->getPixelAt (0, 5).getBrightness(), cache->getPixelAt (1, 5).getBrightness());
}

TEST (panelBackground, withoutLinesHasNoOutlineAndTheCacheIsKeyedBySizeAlone)
{
    std::unique_ptr<juce::Image> cache;
    renderPanelBackground (cache, juce::Colour (0xff474340), 40, 10, -1, 0.01f, 1.0f);
    ASSERT_NE (cache, nullptr);
    EXPECT_NEAR (cache->getPixelAt (0, 5).getBrightness(), cache->getPixelAt (1, 5).getBrightness(), 0.01f);
    auto* first = cache.get();
    const auto before = storedPixel (*cache, 20, 5);
    // Only the colour differs from the first call, and the old picture stays: a new colour at the
    // same size shows only after the cache is emptied. The pixel is compared too, since a redraw
    // in place would keep the pointer.
    renderPanelBackground (cache, juce::Colours::red, 40, 10, -1, 0.01f, 1.0f);
    EXPECT_EQ (cache.get(), first);
    EXPECT_EQ (storedPixel (*cache, 20, 5), before);
}

TEST (panelBackground, panelOfAGuitarRigIsLitFromAbove)
{
    std::unique_ptr<juce::Image> cache;
    renderPanelBackground (cache, juce::Colour (0xff474340), 600, 250, -1, 0.25f, 2.0f);
    ASSERT_NE (cache, nullptr);
    writePng (*cache, "panelBackground_600x250");
    EXPECT_GT (cache->getPixelAt (300, 40).getBrightness(), cache->getPixelAt (300, 230).getBrightness());
    EXPECT_GT (cache->getPixelAt (300, 40).getBrightness(), cache->getPixelAt (10, 40).getBrightness());
}
} // namespace tubeforge::test
