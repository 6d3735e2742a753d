// A gain stage's curve swept on the load its plate drives through its coupling capacitor: `tubeforge-cli circuit
// NAME --set META_SWEEPLOAD_OutA=OHMS --report`. The plate's cut-off side (up to the supply) comes in by the share
// the load takes of its plate resistor, R4 || RL against R4, its other side hardly moves (the conducting tube's own
// resistance is small against either), and the operating point stays where it was: the load carries no current at
// rest.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
struct sweptStage
{
    double plateAtRest = 0.0, lowest = 0.0, highest = 0.0;
};

// The plate's voltage at the operating point and the transfer table's output range, from the stage's report.
sweptStage reportOf (const juce::StringArray& settings)
{
    juce::StringArray command { test::cliBinary().getFullPathName(), "circuit", "p40_d" };
    for (const auto& s : settings)
        command.addArray ({ "--set", s });
    command.add ("--report");
    int code = 0;
    const auto report = test::runProgram (command, code);
    EXPECT_EQ (0, code) << report;
    sweptStage s;
    for (const auto& line : juce::StringArray::fromLines (report))
    {
        const auto t = line.trim();
        if (t.startsWith ("Vouta = "))
            s.plateAtRest = t.fromFirstOccurrenceOf ("= ", false, false).getDoubleValue();
        if (t.startsWith ("Transfer table A:"))
        {
            const auto range = t.fromFirstOccurrenceOf (", output ", false, false);
            s.lowest = range.upToFirstOccurrenceOf (" to ", false, false).getDoubleValue();
            s.highest = range.fromFirstOccurrenceOf (" to ", false, false).getDoubleValue();
        }
    }
    EXPECT_GT (s.plateAtRest, 0.0) << report;
    EXPECT_LT (s.lowest, 0.0) << report;
    EXPECT_GT (s.highest, 0.0) << report;
    return s;
}
} // namespace

TEST (sweptLoad, aPlateSweptOnItsLoadReachesItsCutOffThatShareNearerAndRestsWhereItDid)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const double plateResistor = 100000.0;
    const auto alone = reportOf ({});
    for (double load : { 1007000.0, 220000.0 })
    {
        const auto loaded = reportOf ({ "META_SWEEPLOAD_OutA=" + juce::String (load, 0) });
        const double share = (load / (plateResistor + load));
        EXPECT_NEAR (loaded.highest / alone.highest, share, 0.01 * share) << load << " ohm";
        EXPECT_NEAR (loaded.lowest / alone.lowest, 1.0, 0.02) << load << " ohm";
        EXPECT_NEAR (loaded.plateAtRest, alone.plateAtRest, 1e-3) << load << " ohm";
    }
}
} // namespace tubeforge
