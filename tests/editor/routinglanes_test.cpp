// The routing lanes over module panels, painted into a 200 x 100 picture: which lane covers which pixel.

#include "gui/editor/routinglanes.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// What a pixel shows, reduced to a hue, so the cases don't depend on exact colours or opacity.
enum class lane
{
    none,
    blue,
    red
};

// One row of the table: the arguments for paintRoutingLanes, the pixel to read afterwards and the
// lane expected there.
struct laneCase
{
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    bool pedal;
    int group, own;
    int x, y;
    lane expected;
};

class routingLanes : public ::testing::TestWithParam<laneCase>
{
};

// The picture starts fully transparent, so zero alpha means nothing was painted there. Any other
// pixel counts as a lane, however faint, and equal blue and red reads as red.
lane laneAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    if (c.getAlpha() == 0)
        return lane::none;
    return c.getBlue() > c.getRed() ? lane::blue : lane::red;
}

TEST_P (routingLanes, coverThePixelsOfTheirBranch)
{
    const auto c = GetParam();
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        // The inner scope ends the Graphics before the pixels are read, so that all drawing has
        // reached the image.
        juce::Graphics g (image);
        paintRoutingLanes (g, 200, 100, c.pedal, c.group, c.own);
    }
    EXPECT_EQ (laneAt (image, c.x, c.y), c.expected);
}

// Several rows probe one painting at different places: group 2 on a rack gives blue at x = 20, red
// at x = 194 and nothing at x = 180.
INSTANTIATE_TEST_SUITE_P (
    modulePanel, routingLanes,
    ::testing::Values (laneCase { "rackOutsideAnyGroupPaintsNothing", false, 0, 0, 10, 50, lane::none },
                       laneCase { "rackInBranchOneHasTheWideBlueLane", false, 2, 0, 20, 50, lane::blue },
                       laneCase { "rackInBranchOneHasTheThinRedLane", false, 2, 0, 194, 50, lane::red },
                       laneCase { "rackInBranchOneLeavesTheWideRedPlaceEmpty", false, 2, 0, 180, 50, lane::none },
                       laneCase { "rackJoiningBranchesEndsTheRedLaneAboveTheBottom", false, 7, 7, 186, 95,
                                  lane::none },
                       laneCase { "rackJoiningBranchesTurnsTheBlueLaneIn", false, 7, 7, 14, 60, lane::blue },
                       laneCase { "pedalInBranchTwoHasTheWideRedLane", true, 3, 0, 100, 86, lane::red },
                       laneCase { "pedalInBranchTwoHasTheThinBlueLane", true, 3, 0, 100, 6, lane::blue },
                       laneCase { "pedalOpeningBranchOneStartsAfterItsDot", true, 2, 2, 2, 14, lane::none },
                       laneCase { "pedalOpeningBranchOneRunsOn", true, 2, 2, 100, 14, lane::blue }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
