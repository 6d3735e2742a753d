// The pictures the editor lays the panels on, put together as the pedal board and the effects rack are painted
// (fixed parts only), written as snapshots to look at, and checked for the sizes that painting relies on.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "gui/panel/builderrules.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
juce::Image picture (const char* name)
{
    return panelxml::readImage (guiArchive(), name);
}

TEST (stagePictures, composeAPedalBoardWithItsBoardWhereClicksOpenThePicker)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    const auto floor = picture ("floor_760x630.jpg"), tile = picture ("pedalboard_tile.png"),
               front = picture ("pedalboard_b_tile.png"), left = picture ("pedalboard_left.png"),
               right = picture ("pedalboard_right.png"), chock = picture ("caution-chock.png"),
               plate = picture ("korvanelogo-plate.png"), spot = picture ("pedal_highlight.png");
    for (const auto* image : { &floor, &tile, &front, &left, &right, &chock, &plate, &spot })
        ASSERT_TRUE (image->isValid());
    EXPECT_EQ (floor.getWidth(), 760);
    EXPECT_EQ (floor.getHeight(), 630);
    // The board's top runs from y 60 over the area where a click opens the module picker (70 .. 460).
    EXPECT_GE (60 + tile.getHeight(), 460);

    const int W = 1200, H = floor.getHeight();
    juce::Image board (juce::Image::ARGB, W, H, true);
    {
        juce::Graphics g (board);
        g.setTiledImageFill (floor, -1, -1, 1.0f);
        g.fillAll();
        g.setTiledImageFill (tile, 0, 60, 1.0f);
        g.fillRect (50, 61, W - 100, tile.getHeight() - 1);
        g.setTiledImageFill (front, 0, tile.getHeight() + 60, 1.0f);
        g.fillRect (50, tile.getHeight() + 60, W - 100, front.getHeight());
        g.drawImageAt (left, 0, 60);
        g.drawImageAt (right, W - right.getWidth(), 60);
        g.setOpacity (0.33f);
        g.drawImageAt (spot, W / 2 - spot.getWidth() / 2, 0);
        g.setOpacity (0.66f);
        g.drawImageAt (chock, 72, 82);
        g.setOpacity (1.0f);
        g.drawImageAt (plate, (W - plate.getWidth()) / 2, 82);
    }
    writePng (board, "stage_pedalBoard");
    EXPECT_NE (board.getPixelAt (W / 2, 300), board.getPixelAt (W / 2, 620)) << "board and floor differ";
}

TEST (stagePictures, railsAndBacksTileToTheRackWidth)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    const auto back = picture ("rack_back.png"), leftRail = picture ("rack_left_rail.png"),
               rightRail = picture ("rack_right_rail.png"), shadow = picture ("rack_back_shadow.png"),
               ampBack = picture ("amp_back.png"), ampShadow = picture ("amp_back_shadow.png");
    for (const auto* image : { &back, &leftRail, &rightRail, &shadow, &ampBack, &ampShadow })
        ASSERT_TRUE (image->isValid());
    EXPECT_EQ (shadow.getWidth(), back.getWidth()) << "the shadow strip is as wide as the back";
    EXPECT_EQ (ampShadow.getWidth(), ampBack.getWidth());
    EXPECT_EQ (back.getWidth() - leftRail.getWidth() - rightRail.getWidth(), 900) << "a 900-pixel panel between rails";

    const int W = back.getWidth(), H = 300;
    juce::Image rack (juce::Image::ARGB, W, H, true);
    {
        juce::Graphics g (rack);
        g.setTiledImageFill (back, 0, -1, 1.0f);
        g.fillRect (0, 99, W, H - 100);
        g.setTiledImageFill (shadow, 0, 99, 1.0f);
        g.fillRect (0, 99, W, shadow.getHeight());
        g.setTiledImageFill (leftRail, 0, 0, 1.0f);
        g.fillRect (0, 0, leftRail.getWidth(), H);
        g.setTiledImageFill (rightRail, W - rightRail.getWidth(), 0, 1.0f);
        g.fillRect (W - rightRail.getWidth(), 0, rightRail.getWidth(), H);
    }
    writePng (rack, "stage_effectsRack");
}
} // namespace
} // namespace tubeforge::test
