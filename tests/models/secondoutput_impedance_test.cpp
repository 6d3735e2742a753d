// The output impedance of a stage's second output. A stage with one input and two outputs (a volume network with two
// wipers, a split-load inverter, a cathodyne splitter) is measured at OutB with its one source in place; the stage
// fed by OutB takes that impedance as its source resistance. The value follows the pot whose wiper OutB is.
#include "platform/notifier.h"
#include "tests/models/standardstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

namespace tubeforge
{
namespace
{
struct secondOutputCase
{
    const char* stage;
    const char* settings;  // "NAME=VALUE" before the analyses, or empty
    double atLeast, atMost;  // the range OutB's impedance must lie in (ohm)
    const char* caseName;
};

class secondOutputImpedance : public ::testing::TestWithParam<secondOutputCase>
{
};

TEST_P (secondOutputImpedance, isMeasuredWithTheStagesOneSourceInPlace)
{
    const auto& c = GetParam();
    recordingNotifier notifications;
    scopedNotifier installed (notifications);
    test::standardStage s (c.stage, 48000.0, juce::String (c.settings).isEmpty() ? juce::StringArray() : juce::StringArray (c.settings));
    ASSERT_NE (nullptr, s.circuit) << c.stage;
    const juce::var outB = s.circuit->getOutputMeta (1, "outz");
    ASSERT_FALSE (outB.isVoid()) << notifications.texts().joinIntoString ("\n");
    std::cout << c.stage << " " << c.settings << ": OutB " << (double) outB << " ohm, OutA "
              << (double) s.circuit->getOutputMeta (0, "outz") << " ohm\n";
    EXPECT_GE ((double) outB, c.atLeast);
    EXPECT_LE ((double) outB, c.atMost);
    EXPECT_TRUE (notifications.texts().isEmpty()) << notifications.texts().joinIntoString ("\n");
}

// The two wipers of the Parlour 40's volume network: OutB is the 250 k pot's wiper, about 1 ohm to ground at 0 and
// tens of kilohms at its middle. The split-load inverter's cathode output sits under the cathode resistor, a few
// kilohms or less.
const secondOutputCase cases[] = {
    { "p40_b", "POSITION_RPOT_B=0", 0.5, 10.0, "volumeNetworkGainWiperAtZero" },
    { "p40_b", "POSITION_RPOT_B=0.5", 5000.0, 250000.0, "volumeNetworkGainWiperAtHalf" },
    { "p40_i", "", 100.0, 68000.0, "splitLoadInverterCathode" },
};

INSTANTIATE_TEST_SUITE_P (stagesWithOneInput, secondOutputImpedance, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<secondOutputCase>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
