// A DC transfer that stops part-way, as one that uses up its processor time or its points does on a slow machine or
// in a large netlist of the user's: the stage's curve comes from the points it reached, and the user is told once
// that the sweep stopped and why, not a guess about the circuit (such as a power stage's bias being wrong for its
// tubes, when its sweep stopped too soon for its curve to bend).

#include "circuits/models/netlistclasses.h"
#include "circuits/models/tubestage_pattern.h"
#include "circuits/registry/registerall.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"
#include "tests/support/registrysupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge
{
namespace
{
const char* const stopText = "the DC transfer took longer than 5 s of processor time and was stopped";

// The simulator's own sweep cut to its first points, with the code and the message of a run stopped by its limits.
class stoppingRunner : public test::countingRunner
{
public:
    explicit stoppingRunner (size_t pointsKept) : keep (pointsKept) {}
    int dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs) override
    {
        ++dcRuns;
        spice_runner::dcTransfer (deck, job, pairs);
        for (auto* column : { &job.sweep, &job.outA, &job.outB, &job.dcInput, &job.dcOutput, &job.cathode })
            if (column->size() > keep)
                column->resize (keep);
        return 103;
    }
    juce::String lastError() override { return stopText; }

private:
    size_t keep;
};

struct stoppedSweepCase
{
    const char* label;
    const char* circuit;
    size_t pointsKept;
    double saggingSupply = 0.0;  // volts of a tap that sags to 0.8 of them (both supply pins); 0: none
};

std::ostream& operator<< (std::ostream& s, const stoppedSweepCase& c) { return s << c.label; }

const circuitRegistry& stages()
{
    return test::registryOf<&registerTsPedalCircuits, &registerTubeStageCircuits, &registerPowerStageCircuits>();
}

class StoppedSweep : public ::testing::TestWithParam<stoppedSweepCase>
{
};

TEST_P (StoppedSweep, IsToldWithItsCauseOnceAndTheCurveComesFromThePointsReached)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    stoppingRunner runner (GetParam().pointsKept);
    std::unique_ptr<II_circuit> owner (
        createCircuitFrom (stages(), false, GetParam().circuit, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    auto* c = dynamic_cast<spicecircuit<float>*> (owner.get());
    ASSERT_NE (nullptr, c);
    c->setSpiceRunner (&runner);
    test::fakeSupply tap (GetParam().saggingSupply, 0.8);
    const bool sags = GetParam().saggingSupply > 0.0;
    if (sags)
    {
        tap.outputs[0].value = { (float) tap.volts, 0.0f };
        test::wire (tap, 0, *c, "HT", "ht");
        test::wire (tap, 0, *c, "HT2", "ht");
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        c->modelA.dcSweepHash = 0;  // sweep again: told once all the same
        runNetlistUpdatePasses (*c, 48000.0);
    }
    ASSERT_GT (runner.dcRuns, 1);
    EXPECT_GT (c->modelA.transferA.count, 0);

    const auto texts = notes.texts();
    const auto all = texts.joinIntoString ("\n");
    // Once for each sweep: the nominal one, and the one at the sagged supply where the supply sags.
    const auto points = "stopped after " + juce::String ((int) GetParam().pointsKept) + " points";
    int told = 0, toldSagged = 0;
    for (const auto& text : texts)
        if (text.contains (points) && text.contains (stopText))
            ++told, toldSagged += text.contains ("sweep at the sagged supply") ? 1 : 0;
    EXPECT_EQ (sags ? 2 : 1, told) << all;
    EXPECT_EQ (sags ? 1 : 0, toldSagged) << all;
    EXPECT_FALSE (all.containsIgnoreCase ("zero gain")) << all;
    EXPECT_FALSE (all.containsIgnoreCase ("bias")) << all;
}

INSTANTIATE_TEST_SUITE_P (
    Stages, StoppedSweep,
    ::testing::Values (stoppedSweepCase { "softClip", "ts_clipping", 12 },
                       stoppedSweepCase { "gainStage", "tubecircuit_standard_07", 12 },
                       stoppedSweepCase { "powerStageTooShortToBend", "standard_powerstage_8808", 2 },
                       stoppedSweepCase { "powerStageOnASaggingSupply", "standard_powerstage_8808", 12, 505.0 }),
    [] (const ::testing::TestParamInfo<stoppedSweepCase>& info) { return std::string (info.param.label); });
} // namespace
} // namespace tubeforge
