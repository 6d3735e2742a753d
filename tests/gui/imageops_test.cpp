// Pixel tests of the image operations: small images written and read as stored (premultiplied) bytes, expected
// pixels worked out by hand from the blend rules.
#include "guitestsupport.h"

#include "gui/look/imageops.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tubeforge::test
{
namespace
{
using pixelList = std::vector<juce::uint32>;

// An image of w x h whose stored pixels are the given 0xAARRGGBB values, row by row.
juce::Image imageOf (int w, int h, const pixelList& stored)
{
    // The list must hold at least w * h values, because nothing here checks its length. Nor is it
    // checked that the colour bytes stay at or below alpha, which is what lets a case feed in
    // bytes that are not valid premultiplied colour.
    auto image = newSoftwareImage (w, h);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Row-major index: in a 5-wide image, pixel (3, 2) is entry 2 * 5 + 3 = 13.
            const auto v = stored[(size_t) (y * w + x)];
            auto* p = data.getPixelPointer (x, y);
            // The bytes go in lowest first, as blue, green, red, alpha, so 0xff102030 is stored as
            // 30 20 10 ff. Writing them directly avoids Image::setPixelAt, which takes an
            // unpremultiplied colour and would convert it on the way.
            p[0] = (juce::uint8) v;
            p[1] = (juce::uint8) (v >> 8);
            p[2] = (juce::uint8) (v >> 16);
            p[3] = (juce::uint8) (v >> 24);
        }
    return image;
}

// Reads back in the same row-by-row order that imageOf writes, so a result can be compared
// directly with a hand-written list. The list carries no width or height: a 2 x 3 and a 3 x 2
// image can give equal lists, and a test that cares about the shape has to check it separately.
pixelList pixelsOf (const juce::Image& image)
{
    pixelList list;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            list.push_back (storedPixel (image, x, y));
    return list;
}

// A value of 0 gives a fully transparent image, used by several cases as the source that
// contributes no colour.
juce::Image filled (int w, int h, juce::uint32 v) { return imageOf (w, h, pixelList ((size_t) (w * h), v)); }

// Opaque greys 10, 20, ... for orientation tests: pixel (x, y) of a W-wide image is grey 10 * (1 + x + y * W).
juce::Image numbered (int w, int h)
{
    pixelList list;
    for (int i = 0; i < w * h; ++i)
    {
        // The greys are distinct and fit a byte up to 25 pixels (250); the 5 x 4 source ends at
        // 200. From the 26th pixel on, 260 no longer fits and spills into the neighbouring
        // channel, so larger images from here suit only checks that ignore the pixel values.
        const juce::uint32 g = (juce::uint32) (10 * (i + 1));
        list.push_back (0xff000000u | (g << 16) | (g << 8) | g);
    }
    return imageOf (w, h, list);
}

// Gives the same stored value as numbered does for that grey, so expected lists can name source
// pixels by their number. g has to lie in 0 to 255, or its bits run into the next channel.
juce::uint32 grey (int g) { return 0xff000000u | ((juce::uint32) g << 16) | ((juce::uint32) g << 8) | (juce::uint32) g; }

// One case: a destination, an operation on it, the destination's pixels afterwards.
struct pixelCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    int w, h;
    // Stored values for the whole w x h destination, not only for the part the operation touches.
    pixelList before;
    // Changes the image it is given in place. Sources are built inside the lambda, or taken from
    // source5x4, so they outlive the call they are used in.
    std::function<void (juce::Image&)> operation;
    // Also w * h values. Pixels that must stay untouched are listed with their old value, so a
    // write outside the clipped area fails the case.
    pixelList after;
};

// GoogleTest prints the parameter when a case fails; without this operator it would dump the raw
// bytes of the struct.
std::ostream& operator<< (std::ostream& out, const pixelCase& c) { return out << c.name; }

// Rows are 10 to 50, 60 to 100, 110 to 150 and 160 to 200, so a grey in an expected list tells
// which source pixel arrived there. Blended at (-3, -2), destination (0, 0) shows source (3, 2),
// grey 10 * (1 + 3 + 2 * 5) = 140.
const juce::Image source5x4 = numbered (5, 4);

// Fractions are cut off, not rounded. In overHalfAlphaSourceTruncates the destination keeps
// 127/255 of itself: blue 200 becomes 99.6, stored as 99 (0x63), and alpha becomes 128 + 99.6,
// stored as 227 (0xe3). Linear light adds twice the texture's distance from 0x7f: red 0x20 + 2 *
// (0x8f - 0x7f) = 0x40, blue 0x60 - 2 * 0x10 = 0x40. A fill with red 200 at alpha 128 stores 200 *
// 128 / 255 = 100.4 as 0x64. The tint's own alpha 0x10 plays no part: the pixel's 0x80 scales ff
// to 80 and 80 to 40.
const pixelCase pixelCases[] = {
    { "overOpaqueSourceReplacesCoveredPixels", 2, 1, { 0xff102030, 0xff405060 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0xffaabbcc); blendImageOver (&d, &s, 1, 0, 1, 1); },
      { 0xff102030, 0xffaabbcc } },
    { "overTransparentSourceLeavesDestination", 2, 1, { 0xff102030, 0x80402010 },
      [] (juce::Image& d) { auto s = filled (2, 1, 0); blendImageOver (&d, &s, 0, 0, 2, 1); },
      { 0xff102030, 0x80402010 } },
    { "overHalfAlphaSourceTruncates", 1, 1, { 0xc80000c8 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0x80400000); blendImageOver (&d, &s, 0, 0, 1, 1); },
      { 0xe3400063 } },
    { "overInvalidPremultipliedBytesSaturate", 1, 1, { 0xc8800000 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0x10ff0000); blendImageOver (&d, &s, 0, 0, 1, 1); },
      { 0xcbff0000 } },
    { "overSourceAtNegativePositionShowsItsFarCorner", 2, 2, { 0, 0, 0, 0 },
      [] (juce::Image& d) { blendImageOver (&d, &source5x4, -3, -2, 5, 4); },
      { grey (140), grey (150), grey (190), grey (200) } },
    { "overRegionClipsAtTheRightAndBottomEdges", 2, 2, { 0xff010101, 0xff010101, 0xff010101, 0xff010101 },
      [] (juce::Image& d) { blendImageRegionOver (&d, &source5x4, 1, 1, 5, 5, 0, 0); },
      { 0xff010101, 0xff010101, 0xff010101, grey (10) } },
    { "overRegionOutsideTheDestinationChangesNothing", 1, 1, { 0xff010203 },
      [] (juce::Image& d) { blendImageRegionOver (&d, &source5x4, 1, 0, 3, 3, 0, 0); },
      { 0xff010203 } },
    { "overAbsentSourceChangesNothing", 1, 1, { 0xff010203 },
      [] (juce::Image& d) { blendImageOver (&d, nullptr, 0, 0, 1, 1); }, { 0xff010203 } },
    { "withOpacityZeroStillDarkensByTheSourceAlpha", 1, 1, { 0xff445566 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0xff112233); blendImageOverWithOpacity (&d, &s, 0, 0, 1, 1, 0, 0, 0.0f); },
      { 0x00000000 } },
    { "withOpacityHalfOverTransparentGivesTheFadedSource", 1, 1, { 0 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0x80402010); blendImageOverWithOpacity (&d, &s, 0, 0, 1, 1, 0, 0, 0.5f); },
      { 0x40201008 } },
    { "mixWithZeroLeavesAnOpaqueDestination", 1, 1, { 0xff336699 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0xff000000); blendImageMix (&d, &s, 0.0f, 0, 0, 1, 1, 0, 0); },
      { 0xff336699 } },
    { "mixCountsTheDestinationTwice", 1, 1, { 0x80400000 },
      // M = (64, 128) halfway to (0, 0): M.r = 32, M.a = 64; k = 1 - 64/255; r = 32 + 64k = 79.9; a = 255(1 - k(1 - 128/255))
      [] (juce::Image& d) { auto s = filled (1, 1, 0); blendImageMix (&d, &s, 0.5f, 0, 0, 1, 1, 0, 0); },
      { 0x9f4f0000 } },
    { "linearLightGreyTextureLeavesTheColour", 1, 1, { 0xff204060 },
      [] (juce::Image& d) { auto t = filled (1, 1, 0xff7f7f7f); blendImageLinearLight (&d, &t, 0); },
      { 0xff204060 } },
    { "linearLightLighterAndDarkerChannels", 1, 1, { 0xff204060 },
      [] (juce::Image& d) { auto t = filled (1, 1, 0xff8f7f6f); blendImageLinearLight (&d, &t, 0); },
      { 0xff404040 } },
    { "linearLightTransparentTextureClearsThePixel", 1, 1, { 0xff204060 },
      [] (juce::Image& d) { auto t = filled (1, 1, 0); blendImageLinearLight (&d, &t, 0); }, { 0 } },
    { "glowAddsTheSourceColourByItsAlpha", 1, 1, { 0xff200000 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0xff002000); addImageGlow (&d, &s, 1.0f, 0, 0, -1, -1, 0, 0); },
      { 0xff202000 } },
    { "copyRegionWithNegativeOffsetKeepsTheFirstColumns", 8, 1, pixelList (8, 0xff010101),
      [] (juce::Image& d) { auto s = numbered (8, 1); copyImageRegion (&d, &s, -5, 0); },
      { 0xff010101, 0xff010101, 0xff010101, 0xff010101, 0xff010101, grey (10), grey (20), grey (30) } },
    { "copyIntoClipsAtTheEdges", 2, 2, { 1, 2, 3, 4 },
      [] (juce::Image& d) { copyImageInto (&d, &source5x4, 1, -1, 5, 4); },
      { 1, grey (60), 3, grey (110) } },
    { "copyPixelsRefusesAnotherSize", 1, 1, { 5 },
      [] (juce::Image& d) { copyImagePixels (&d, &source5x4); }, { 5 } },
    { "copyWithOpacityScalesAllFourChannels", 1, 1, { 0 },
      [] (juce::Image& d) { auto s = filled (1, 1, 0xff804020); copyImageWithOpacity (&d, &s, 0.5f, 0, 0, 1, 1); },
      { 0x7f402010 } },
    { "clearWithAllArgumentsNegativeClearsEverything", 2, 2, { 1, 2, 3, 4 },
      [] (juce::Image& d) { clearImageRect (&d, -1, -1, -1, -1); }, { 0, 0, 0, 0 } },
    { "clearIsLimitedToTheImage", 3, 1, { 1, 2, 3 },
      [] (juce::Image& d) { clearImageRect (&d, 1, 0, 10, 10); }, { 1, 0, 0 } },
    { "fillWithColourPremultipliesFullRed", 1, 1, { 0 },
      [] (juce::Image& d) { fillImageWithColour (&d, juce::Colour (0x80ff0000)); }, { 0x80800000 } },
    { "fillWithColourTruncatesRed200", 1, 1, { 0 },
      [] (juce::Image& d) { fillImageWithColour (&d, juce::Colour (0x80c80000)); }, { 0x80640000 } },
    { "fillPixelsStoresTheBytesAsTheyAre", 1, 1, { 0 },
      [] (juce::Image& d) { fillImagePixels (&d, juce::Colour (0x80c80000)); }, { 0x80c80000 } },
    { "tintUsesThePixelsOwnAlpha", 2, 1, { 0x80000000, 0 },
      [] (juce::Image& d) { tintImage (&d, juce::Colour (0x10ff8000)); }, { 0x80804000, 0 } },
    { "scaleRgbHalvesAnOpaquePixel", 1, 1, { 0xff804020 },
      [] (juce::Image& d) { scaleImageRgb (&d, 0.5f); }, { 0xff402010 } },
};

// Empty on purpose: it only ties the parameter type to TEST_P, and each row of the table runs as a
// test of its own.
class pixelOperation : public ::testing::TestWithParam<pixelCase>
{
};

TEST_P (pixelOperation, givesTheExpectedStoredPixels)
{
    const auto& c = GetParam();
    // The image is built anew for each case, so no operation sees what another one left behind.
    auto image = imageOf (c.w, c.h, c.before);
    c.operation (image);
    // Exact equality with no tolerance: a change from truncating to rounding in an operation shows
    // up here as a difference of one.
    EXPECT_EQ (pixelsOf (image), c.after);
}

// The lambda replaces GoogleTest's running index with the row's name, so one case can be picked
// with a filter, and inserting a row does not rename the others.
INSTANTIATE_TEST_SUITE_P (imageOperations, pixelOperation, ::testing::ValuesIn (pixelCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//======================================================================================================================
// New images from old ones.

struct shapeCase
{
    // Serves as the test name under the same rules as in pixelCase.
    const char* name;
    // Builds the source and returns the new image. It runs inside the test, not while the table is
    // set up, so a failure in an operation is reported under its own case.
    std::function<juce::Image()> make;
    // The size expected of the result, not of the source: a quarter turn of a 3 x 2 image is
    // listed as 2, 3.
    int w, h;
    // Row by row in the result's size. Averages are truncated here too: resizing to half weighs
    // 10, 20, 50 and 60 with the last row at 255/256, which gives about 34.96, listed as grey 34.
    pixelList pixels;
};

// Keeps failure output down to the case name, as for pixelCase.
std::ostream& operator<< (std::ostream& out, const shapeCase& c) { return out << c.name; }

// numbered (3, 2):  10 20 30
//                   40 50 60
const shapeCase shapeCases[] = {
    { "rotate90TurnsClockwise", [] { return rotateImage90 (numbered (3, 2)); }, 2, 3,
      { grey (40), grey (10), grey (50), grey (20), grey (60), grey (30) } },
    { "rotate180", [] { return rotateImage180 (numbered (3, 2)); }, 3, 2,
      { grey (60), grey (50), grey (40), grey (30), grey (20), grey (10) } },
    { "rotate270TurnsCounterClockwise", [] { return rotateImage270 (numbered (3, 2)); }, 2, 3,
      { grey (30), grey (60), grey (20), grey (50), grey (10), grey (40) } },
    { "mirrorLeftRight", [] { return mirrorImage (numbered (3, 2)); }, 3, 2,
      { grey (30), grey (20), grey (10), grey (60), grey (50), grey (40) } },
    { "mirror90Transposes", [] { return mirrorImage90 (numbered (3, 2)); }, 2, 3,
      { grey (10), grey (40), grey (20), grey (50), grey (30), grey (60) } },
    { "mirror180UpsideDown", [] { return mirrorImage180 (numbered (3, 2)); }, 3, 2,
      { grey (40), grey (50), grey (60), grey (10), grey (20), grey (30) } },
    { "mirror270TransposesOnTheOtherDiagonal", [] { return mirrorImage270 (numbered (3, 2)); }, 2, 3,
      { grey (60), grey (30), grey (50), grey (20), grey (40), grey (10) } },
    { "rotateOneByOne", [] { return rotateImage90 (numbered (1, 1)); }, 1, 1, { grey (10) } },
    { "resizeToTheSameSizeCopies", [] { return resizeImage (numbered (3, 2), 3, 2); }, 3, 2,
      { grey (10), grey (20), grey (30), grey (40), grey (50), grey (60) } },
    // Columns: 0 and 1 (and 2 at weight 0), then 2 and 3 where 3 weighs 255/256; rows 0 and 1 where 1 weighs 255/256.
    { "resizeToHalfAveragesBlocksWithTheLastColumnAndRowShort",
      [] { return resizeImage (imageOf (4, 2, { grey (10), grey (20), grey (30), grey (40), grey (50), grey (60), grey (70), grey (80) }), 2, 1); },
      2, 1, { grey (34), grey (54) } },
    { "resizeToNothingAveragesTheWholeSource",
      [] { return resizeImage (imageOf (4, 2, { grey (10), grey (20), grey (30), grey (40), grey (50), grey (60), grey (70), grey (80) }), 0, 0); },
      1, 1, { grey (44) } },
    { "resizeOfAnEmptySourceIsTransparent", [] { return resizeImage (juce::Image(), 2, 1); }, 2, 1, { 0, 0 } },
    { "scaleOfAnEmptySourceIsOneTransparentPixel", [] { return scaleImage (juce::Image(), 2.0f); }, 1, 1, { 0 } },
    { "duplicateOfNothingIsOneBlankPixel", [] { return duplicateImage (nullptr); }, 1, 1, { 0 } },
    { "duplicateCopiesThePixels", [] { auto s = numbered (2, 1); return duplicateImage (&s); }, 2, 1,
      { grey (10), grey (20) } },
    // Upper half: an opaque grey 64 and a half-alpha red 32; mask rows: red 255 (raises by white * 135) and red 100
    // (below 120: no change); the odd last row is not read.
    { "foldRaisesThePictureWhereTheMaskIsBright",
      [] { return foldImageHalves (imageOf (1, 5, { 0xff404040, 0x80200000, 0xffff0000, 0xff640000, 0xffff0000 }),
                                   juce::Colours::white); },
      1, 2, { 0xff838383, 0x801f0000 } },
};

// A separate fixture from pixelOperation, because its parameter describes a returned image instead
// of one changed in place.
class imageShape : public ::testing::TestWithParam<shapeCase>
{
};

TEST_P (imageShape, hasTheExpectedSizeAndPixels)
{
    const auto& c = GetParam();
    const auto image = c.make();
    // An assertion, not an expectation: a null image has no pixels, so the case stops here instead
    // of going on to the checks below.
    ASSERT_TRUE (image.isValid());
    // Holds for the absent and empty sources too, which must still yield a real ARGB image.
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    // Checked apart from the pixels, since the pixel list alone cannot tell 2 x 3 from 3 x 2.
    EXPECT_EQ (image.getWidth(), c.w);
    EXPECT_EQ (image.getHeight(), c.h);
    EXPECT_EQ (pixelsOf (image), c.pixels);
}

INSTANTIATE_TEST_SUITE_P (imageOperations, imageShape, ::testing::ValuesIn (shapeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//======================================================================================================================
TEST (imageOperations, crossfadeAtOneEqualsSourceOverOfTheFirstImage)
{
    // Half-alpha, opaque, fully transparent and quarter-alpha pixels, so the two paths are
    // compared over different kinds of source alpha.
    const auto a = imageOf (2, 2, { 0x80402010, 0xff112233, 0, 0x40404040 });
    // Opaque greys that appear nowhere in the first image: if the second image kept any weight at
    // 1.0, the result would visibly shift towards them.
    const auto b = numbered (3, 3);
    // Alpha 200 with colour 100 is a valid premultiplied, partly transparent destination, so the
    // blending of alpha is compared along with the colours.
    auto viaCrossfade = imageOf (3, 2, pixelList (6, 0xc8646464));
    // createCopy duplicates the pixels. Plain assignment of a juce::Image shares them, and both
    // blends would then land in the same image and agree trivially.
    auto viaOver = viaCrossfade.createCopy();
    blendCrossfadeOver (&viaCrossfade, &a, &b, 1.0f, 1, 0, 2, 2, 0, 0, 1, 1);
    blendImageRegionOver (&viaOver, &a, 1, 0, 2, 2, 0, 0);
    // Takes in column 0 as well, which lies left of the blended region at x = 1.
    EXPECT_EQ (pixelsOf (viaCrossfade), pixelsOf (viaOver));
}

TEST (imageOperations, fourQuarterTurnsAndTwoMirrorsGiveTheStartBack)
{
    // Not square, so width and height swap on each quarter turn, and the greys 10 to 150 are all
    // different, so a misplaced pixel cannot go unnoticed.
    const auto start = numbered (5, 3);
    EXPECT_EQ (pixelsOf (rotateImage90 (rotateImage90 (rotateImage90 (rotateImage90 (start))))), pixelsOf (start));
    EXPECT_EQ (pixelsOf (mirrorImage (mirrorImage (start))), pixelsOf (start));
    // Both results are 3 x 5, so the sizes cannot tell the two transpositions apart; their first
    // pixels do, 10 against 150.
    EXPECT_NE (pixelsOf (mirrorImage90 (start)), pixelsOf (mirrorImage270 (start)));
}

TEST (imageOperations, scaleToFitKeepsProportions)
{
    // The width limits the scale: 5 / 20 = 0.25 against 5 / 10 = 0.5. The height is then 10 * 0.25
    // = 2.5 and comes out as 2. Only the size is looked at.
    const auto fitted = scaleImageToFit (numbered (20, 10), 5, 5);
    EXPECT_EQ (fitted.getWidth(), 5);
    EXPECT_EQ (fitted.getHeight(), 2);
    const auto grown = resizeImage (filled (2, 2, 0xff808080), 4, 4); // the drawing path: still a uniform grey
    EXPECT_EQ (grown.getWidth(), 4);
    // Reads an inner pixel, so the outermost pixels of the enlarged image are left open by this
    // check.
    EXPECT_EQ (storedPixel (grown, 1, 1), 0xff808080u);
}

TEST (imageOperations, perColourOperationsAgreeWithJucesPixelAccess)
{
    // Random valid premultiplied pixels, adjusted by the operations and one pixel at a time through
    // Image::getPixelAt and Image::setPixelAt: the same bytes.
    juce::Random random (7);
    pixelList list;
    for (int i = 0; i < 64; ++i)
    {
        // 0 to 255, so fully transparent and opaque pixels can both occur.
        const auto a = (juce::uint32) random.nextInt (256);
        juce::uint32 v = a << 24;
        // Each channel is drawn from 0 to a, never above alpha, which keeps the pixel valid. The +
        // 1 also keeps the bound positive for a = 0, where nextInt (1) can only give 0.
        for (int c = 0; c < 3; ++c)
            v |= (juce::uint32) random.nextInt ((int) a + 1) << (8 * c);
        list.push_back (v);
    }
    auto viaOperation = imageOf (8, 8, list);
    // Built from the list again, so the two images share no pixels.
    auto viaPixels = imageOf (8, 8, list);
    multiplyImageSaturation (&viaOperation, 1.4f);
    // getPixelAt unpremultiplies and setPixelAt premultiplies again, each with its own rounding.
    // Comparing stored bytes therefore demands the same rounding from the operation, not just
    // nearly the same colour.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            viaPixels.setPixelAt (x, y, viaPixels.getPixelAt (x, y).withMultipliedSaturation (1.4f));
    EXPECT_EQ (pixelsOf (viaOperation), pixelsOf (viaPixels));

    // Fresh images, because the saturation step has already altered the first pair.
    auto glowed = imageOf (8, 8, list);
    auto reference = imageOf (8, 8, list);
    const auto light = imageOf (8, 8, pixelList (64, 0x80402000));
    // The width and height of -1 stand for the whole source here: the reference loop below adds
    // light to all 64 pixels.
    addImageGlow (&glowed, &light, 0.7f, 0, 0, -1, -1, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const auto d = reference.getPixelAt (x, y), s = light.getPixelAt (x, y);
            // The light's alpha times the strength: 128 / 255 * 0.7 is about 0.351. The colours
            // from getPixelAt are unpremultiplied, so alpha enters only once, through k.
            const float k = s.getFloatAlpha() * 0.7f;
            // Colours add up and stop at 1, while alpha takes the larger value and is not summed:
            // a pixel of alpha 0.2 rises to 0.351, one of 0.8 keeps 0.8.
            reference.setPixelAt (x, y, juce::Colour::fromFloatRGBA (std::min (1.0f, d.getFloatRed() + s.getFloatRed() * k),
                                                                     std::min (1.0f, d.getFloatGreen() + s.getFloatGreen() * k),
                                                                     std::min (1.0f, d.getFloatBlue() + s.getFloatBlue() * k),
                                                                     std::max (k, d.getFloatAlpha())));
        }
    EXPECT_EQ (pixelsOf (glowed), pixelsOf (reference));
}

TEST (imageOperations, perColourAdjustmentsKeepAlpha)
{
    auto image = imageOf (1, 1, { 0x80400000 }); // half-alpha red 128 unpremultiplied
    // Only the hue is meant to move, so the half-alpha red turns into an equally strong blue and
    // the red channel drops to 0.
    setImageHue (&image, juce::Colours::blue);
    const auto c = image.getPixelAt (0, 0);
    EXPECT_EQ (c.getAlpha(), 0x80);
    // A loose bound below the expected 128 or so, leaving room for rounding in the colour
    // conversions.
    EXPECT_GT (c.getBlue(), 100);
    EXPECT_EQ (c.getRed(), 0);
    auto bright = imageOf (2, 1, { grey (200), grey (50) });
    boostImageHighlights (&bright, 0.2f);
    // The low byte is blue; it can speak for the pixel because a grey has equal channels and,
    // being opaque, is stored unscaled. The bright one reaches about 231, the dark one about 52,
    // so the boost grows with brightness.
    EXPECT_GT (storedPixel (bright, 0, 0) & 0xff, 200u + 30u); // 200 * (1 + 0.78 * 0.2)
    EXPECT_LT (storedPixel (bright, 1, 0) & 0xff, 50u + 3u);  // 50 * (1 + 0.2 * 0.2)
}
} // namespace
} // namespace tubeforge::test
