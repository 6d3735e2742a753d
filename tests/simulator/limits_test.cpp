// Every DC transfer ends: requests that would walk without end, or to absurd inputs, and decks with absurd sources
// stop at the adapter's limits with a message, and the next run works.

#include "circuits/spice/simulator/simulator.h"
#include "framework/besidework.h"
#include "tests/simulator/deckfixtures.h"
#include "tests/support/boundedcost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
juce::StringArray stageDeck (const char* supply, const char* parameters = nullptr)
{
    auto lines = test::deckFixture ("tubestage01_dc.cir");
    for (auto& l : lines)
        if (l.startsWith ("VHT "))
            l = juce::String ("VHT VPP 0 ") + supply;
    if (parameters != nullptr)
        lines.insert (1, parameters);
    return lines;
}

struct limitCase
{
    const char* name;
    const char* supply;
    int mode;
    double center, low, high;
    int stepCount;
    bool fixedStep;
    const char* message;  // part of the error message
    const char* parameters = nullptr; // a ".param" line for the deck
};

class DcTransferLimits : public ::testing::TestWithParam<limitCase>
{
};
} // namespace

TEST_P (DcTransferLimits, EndsWithAMessageAndTheNextRunWorks)
{
    const auto& c = GetParam();
    dc_transfer_result r;
    r.mode = c.mode;
    r.center = c.center;
    r.low = c.low;
    r.high = c.high;
    r.stepCount = c.stepCount;
    r.fixedStep = c.fixedStep;
    int code = 0;
    const auto spent = test::measureCost ([&] { code = spiceRunDcTransfer (stageDeck (c.supply, c.parameters), &r); });
    EXPECT_LT (spent.seconds, spent.quickSeconds);
    EXPECT_NE (0, code);
    EXPECT_TRUE (spiceLastError().message.contains (c.message)) << spiceLastError().message;
    for (double y : r.outA)
        EXPECT_TRUE (std::isfinite (y));
    EXPECT_LE (r.sweep.size(), 20000u);

    dc_transfer_result good;
    good.mode = 2;
    good.low = -250.0;
    ASSERT_EQ (0, spiceRunDcTransfer (stageDeck ("300"), &good)) << spiceLastError().message;
    EXPECT_GT (good.sweep.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P (
    Simulator, DcTransferLimits,
    ::testing::Values (limitCase { "SymmetricSweepAroundATeraVoltBias", "300", 4, 1e12, -300.0, 0.0, 100, false, "range of input values" },
                       limitCase { "SymmetricSweepOfAHundredKilovolts", "300", 4, 0.0, -1e5, 0.0, 100, false, "more than 20000 points" },
                       limitCase { "FixedStepSweepOfAMillionSteps", "300", 6, 0.0, -1.0, 10.0, 1000000, true, "more than 20000 points" },
                       limitCase { "RangeSweepToAGigavolt", "300", 3, 0.0, -1e9, 1e9, 100, false, "range of input values" },
                       limitCase { "KneeSearchOnATeraVoltSupply", "1e12", 2, 0.0, -250.0, 0.0, 100, false, "beyond what the simulator can solve" },
                       limitCase { "KneeSearchOnAMegavoltSupply", "2meg", 2, 0.0, -250.0, 0.0, 100, false, "beyond what the simulator can solve" },
                       limitCase { "KneeSearchOnATeraVoltParameter", "{big}", 2, 0.0, -250.0, 0.0, 100, false,
                                   "beyond what the simulator can solve", ".param big=1e12" },
                       limitCase { "KneeSearchOnAParameterJustAboveAMegavolt", "{big}", 2, 0.0, -250.0, 0.0, 100, false,
                                   "beyond what the simulator can solve", ".param big=1000001" },
                       limitCase { "KneeSearchOnATeraVoltProduct", "{1e6*1e6}", 2, 0.0, -250.0, 0.0, 100, false,
                                   "beyond what the simulator can solve" },
                       limitCase { "KneeSearchFromAGigavoltBelow", "300", 2, 0.0, -1e9, 0.0, 100, false, "range of input values" }),
    [] (const ::testing::TestParamInfo<limitCase>& info) { return std::string (info.param.name); });

// A supply given by a parameter within the bound still runs, and a DC sweep keeps to 20000 points.
TEST (DcSweepLimits, AParameterSupplyWithinTheBoundRunsAndSweepsStopAtTwentyThousandPoints)
{
    dc_transfer_result good;
    good.mode = 2;
    good.low = -250.0;
    ASSERT_EQ (0, spiceRunDcTransfer (stageDeck ("{supply}", ".param supply=300"), &good)) << spiceLastError().message;
    spice_sweep_table table;
    EXPECT_EQ (0, spiceDcSweep (stageDeck ("300"), "VHT", 0.0, 19999.0, 1.0, table)) << spiceLastError().message;
    EXPECT_EQ (table.sweep.size(), 20000u);
    EXPECT_NE (0, spiceDcSweep (stageDeck ("300"), "VHT", 0.0, 20000.0, 1.0, table));
    EXPECT_TRUE (spiceLastError().message.contains ("20000 points")) << spiceLastError().message;
    EXPECT_NE (0, spiceDcSweep (stageDeck ("300"), "VHT", 0.0, 200000.0, 1.0, table));
}
// A DC transfer's time limit counts the processor time it was given, not the clock on the wall: a run the system
// holds back for longer than the limit (as a machine busy with other work does, here by stopping the whole process
// for six seconds) still ends with its result, the same result as a run that was not held back.
TEST (DcTransferLimits, ARunHeldBackLongerThanTheTimeLimitStillFinishes)
{
    // A fixed-step sweep that does not land on its points, so it is walked point by point, a command a point: about
    // a third of a second of solving.
    auto request = [] {
        dc_transfer_result r;
        r.mode = 4;
        r.center = -40.0;
        r.low = -100.0;
        r.fixedStep = true;
        r.stepCount = 4000;
        r.maxPoints = 4000 + 16;
        return r;
    };
    struct onThisThreadOnly
    {
        const int threads = besideWork::threadLimit();
        onThisThreadOnly() { besideWork::setThreadLimit (0); }
        ~onThisThreadOnly() { besideWork::setThreadLimit (threads); }
    } everyPointHere;
    auto alone = request();
    ASSERT_EQ (0, spiceRunDcTransfer (stageDeck ("300"), &alone)) << spiceLastError().message;
    ASSERT_GE (alone.sweep.size(), (size_t) 4000);

    // A child stops this process shortly after the run begins and lets it go on six seconds later. When a busy
    // machine ran the whole transfer before the stop came, it is tried again.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const pid_t parent = getpid();
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            const timespec shortly { 0, 20 * 1000 * 1000 }, held { 6, 0 };
            nanosleep (&shortly, nullptr);
            kill (parent, SIGSTOP);
            nanosleep (&held, nullptr);
            kill (parent, SIGCONT);
            _exit (0);
        }
        auto held = request();
        const auto start = std::chrono::steady_clock::now();
        const int code = spiceRunDcTransfer (stageDeck ("300"), &held);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        int status = 0;
        waitpid (child, &status, 0);
        if (wall < 5.5)
            continue; // the stop came after the run
        ASSERT_EQ (0, code) << "held back for " << wall << " s: " << spiceLastError().message;
        EXPECT_EQ (held.sweep, alone.sweep);
        EXPECT_EQ (held.outA, alone.outA);
        return;
    }
    FAIL() << "the process was never stopped while the transfer ran";
}

} // namespace tubeforge
