// The device settings panel's channel lists: the names of channel pairs, and which pairs stay on when one is ticked
// under the limits of one stereo pair.

#include "gui/dialogs/devicesettingspanel.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// One row of the table: name becomes part of the test's name, so it must be unique within the
// suite and made of letters, digits or underscores.
struct pairName
{
    const char* name;
    const char* first;
    const char* second;
    const char* expected;
};

class channelPairName : public ::testing::TestWithParam<pairName>
{
};

TEST_P (channelPairName, keepsTheFirstNameAndTheRestOfTheSecondAfterACommonWord)
{
    EXPECT_EQ (AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (GetParam().first,
                                                                                       GetParam().second),
               juce::String (GetParam().expected));
}

// The shared start is cut from the second name at a space, not at the last equal character: "input
// 11" and "input 12" share "input 1", yet the result ends in "12", not "2". "out_1" and "out_2"
// have no space to cut at, so both names stay whole.
INSTANTIATE_TEST_SUITE_P (
    names, channelPairName,
    ::testing::Values (pairName { "numbered", "Out 1", "Out 2", "Out 1 + 2" },
                       pairName { "unrelated", "Left", "Right", "Left + Right" },
                       pairName { "sharedDigitStaysWithTheNumber", "input 11", "input 12", "input 11 + 12" },
                       pairName { "caseIgnoredInTheCommonPart", "OUT 3", "out 4", "OUT 3 + 4" },
                       pairName { "noWordBoundary", "out_1", "out_2", "out_1 + out_2" },
                       pairName { "trailingSpaceTrimmed", "Mic 1 ", "Mic 2 ", "Mic 1 + 2" }),
    [] (const auto& info) { return std::string (info.param.name); });

struct flipCase
{
    const char* name;
    int before;  // bits set before
    int flipped; // the pair clicked
    // Limits on how many pairs may be on at once, not on their indices.
    int minimum, maximum;
    int after;
};

class channelPairFlip : public ::testing::TestWithParam<flipCase>
{
};

TEST_P (channelPairFlip, movesTheTickWithinTheLimits)
{
    juce::BigInteger bits;
    // Each bit stands for one channel pair, bit 0 for the first. The 16-bit window is wide enough
    // for all rows and is read back the same way below.
    bits.setBitRangeAsInt (0, 16, (unsigned int) GetParam().before);
    AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (bits, GetParam().flipped, GetParam().minimum,
                                                              GetParam().maximum);
    EXPECT_EQ (bits.getBitRangeAsInt (0, 16), GetParam().after);
}

// With a maximum of 1, ticking pair 1 while pair 0 is on turns 0b01 into 0b10: the old tick makes
// way. With a maximum of 2, ticking pair 2 gives 0b101. A minimum of 1 makes a click on the last
// ticked pair change nothing.
INSTANTIATE_TEST_SUITE_P (
    pairs, channelPairFlip,
    ::testing::Values (flipCase { "secondPairMovesTheTick", 0b01, 1, 0, 1, 0b10 },
                       flipCase { "firstPairMovesTheTickBack", 0b10, 0, 0, 1, 0b01 },
                       flipCase { "untickingTheOnlyPairLeavesNone", 0b01, 0, 0, 1, 0b00 },
                       flipCase { "theMinimumKeepsTheLastPair", 0b01, 0, 1, 1, 0b01 },
                       flipCase { "roomForTwoAddsOne", 0b001, 2, 0, 2, 0b101 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
