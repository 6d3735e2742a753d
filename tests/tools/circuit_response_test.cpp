// tubeforge-cli circuit --response: a one-circuit network measured from outside. A second-order low-pass at its
// corner with Q 0.5 is 6 dB down (the designer's 2 pi of 6.283 keeps it from being exact).
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
TEST (CliCircuitResponse, SecondOrderLowPassAtItsCorner)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { test::cliBinary().getFullPathName(), "circuit", "s_filter_2nd_1", "--set",
                                                    "filter_00-cType=lp", "--set", "filter_00-freq=1000", "--set",
                                                    "filter_00-q=0.5", "--response", "1000,100" }));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (60000));
    ASSERT_EQ (process.getExitCode(), 0u) << output;
    const auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), 2) << output;
    // "1000.00 Hz: -6.021 dB, -90.00 deg"
    EXPECT_TRUE (lines[0].startsWith ("1000.00 Hz: ")) << lines[0];
    const double corner = lines[0].fromFirstOccurrenceOf (": ", false, false).getDoubleValue();
    EXPECT_NEAR (corner, -6.02, 0.01) << lines[0];
    EXPECT_NEAR (lines[0].fromFirstOccurrenceOf ("dB, ", false, false).getDoubleValue(), -90.0, 0.1) << lines[0];
    // A decade below the corner the low-pass is nearly flat: 20 log10 (1 / (1 + 0.01)) = -0.086 dB.
    EXPECT_NEAR (lines[1].fromFirstOccurrenceOf (": ", false, false).getDoubleValue(), -0.086, 0.01) << lines[1];
}
} // namespace
} // namespace tubeforge
