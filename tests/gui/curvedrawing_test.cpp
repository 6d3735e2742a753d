#include "guitestsupport.h"

#include "gui/look/curvedrawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::test
{
namespace
{
float brightness (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); }

// The row of the brightest pixel of a column (inside the frame).
int brightestRow (const juce::Image& image, int x)
{
    int best = 3;
    for (int y = 3; y < image.getHeight() - 3; ++y)
        if (brightness (image, x, y) > brightness (image, x, best))
            best = y;
    return best;
}

bool anyDarkNear (const juce::Image& image, int cx, int cy, int radius)
{
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (brightness (image, x, y) < 0.5f)
                return true;
    return false;
}
} // namespace

TEST (curveDrawing, straightLineRunsFromBottomLeftToTopRight)
{
    const auto image = drawTransferCurve (100, 60, -1.0f, 1.0f, [] (float x) { return x; });
    writePng (image, "curve_line");
    // x = -1 + 0.02 i for i = 0..99, fitted into (3, 3, 94, 54) and flipped: x = 0 lands at column 50.5, row 29.7.
    EXPECT_NEAR (brightestRow (image, 50), 30, 1);
    EXPECT_NEAR (brightestRow (image, 10), 60 - (3 + (7.0f / 94.0f) * 54.0f) - 0.5f, 1.5);
    EXPECT_GT (brightness (image, 50, brightestRow (image, 50)), 0.6f);
    EXPECT_LT (brightness (image, 50, 48), 0.35f);   // below the line: the dark chassis
    EXPECT_EQ (image.getPixelAt (0, 30), juce::Colours::black); // the glass frame's outline
}

TEST (curveDrawing, tableCurveOfASoftClipperIsWrittenAsPng)
{
    alut<float, 256> table;
    for (int i = 0; i <= 40; ++i)
    {
        const double x = -2.0 + 0.1 * i;
        table.addPoint (x, std::tanh (2.0 * x), false);
    }
    table.build (alutFlag::akima, 0.0f);
    std::vector<curveImage> list;
    list.push_back ({});
    drawCurve (table, list, 240, 120);
    ASSERT_EQ (list.size(), 2u);                          // appended, the first kept
    EXPECT_TRUE (list[1].firstText.isEmpty());
    const auto& image = list[1].image;
    writePng (image, "curve_tanh");
    EXPECT_EQ (image.getWidth(), 240);
    // Saturated ends: the left columns sit near the bottom, the right ones near the top.
    EXPECT_GT (brightestRow (image, 10), 100);
    EXPECT_LT (brightestRow (image, 230), 20);
    EXPECT_NEAR (brightestRow (image, 120), 60, 2);
}

TEST (curveDrawing, tableNeverBuiltShowsALevelLine)
{
    alut<double, 64> table;
    std::vector<curveImage> list;
    drawCurve (table, list, 80, 40);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_GT (brightness (list[0].image, 40, 20), 0.6f);
}

TEST (curveDrawing, poleZeroDiagramShowsTheCircleAPoleSquareAndAZeroCircle)
{
    // Zero at -1 (the circle's left edge), pole at 0.5: the roots' boxes widen the x span to 2.025, so the scale is
    // 180 / 2.025 and the pole's square (4.4 pixels) sits around column 145.6, row 100.
    const auto image = drawPoleZeroDiagram (200, 200, { { 0.5, 0.0 } }, { { -1.0, 0.0 } });
    writePng (image, "curve_polezero");
    EXPECT_TRUE (anyDarkNear (image, 143, 100, 1));       // the square's left side
    EXPECT_TRUE (anyDarkNear (image, 148, 100, 1));       // its right side
    EXPECT_GT (brightness (image, 145, 100), 0.9f);        // its inside stays white
    EXPECT_TRUE (anyDarkNear (image, 12, 100, 2));        // the zero on the circle's edge
    EXPECT_TRUE (anyDarkNear (image, 100, 11, 1));        // the circle's top
    EXPECT_GT (brightness (image, 100, 100), 0.9f);        // the centre is empty
    EXPECT_GT (brightness (image, 3, 3), 0.9f);
}

TEST (curveDrawing, undesignedCascadeShowsTheUnitCircleAlone)
{
    polefilter<float, 4> filter;
    std::vector<curveImage> list;
    drawCurve (filter, list, 120, 120);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_TRUE (anyDarkNear (list[0].image, 60, 10, 1));  // top of the circle at the margin
    EXPECT_GT (brightness (list[0].image, 60, 60), 0.9f);
}
} // namespace tubeforge::test
