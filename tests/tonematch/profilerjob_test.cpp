// A profiling job hands the control positions its rig ended with to what the rig models only when the analysis
// succeeded: not after a failure, not after a cancel.

#include "tests/support/testsupport.h"
#include "tests/tonematch/noisesignals.h"
#include "tonematch/profiler/profileranalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace tubeforge::tonematch
{
namespace
{
constexpr double rate = 48000.0;
// Decaying noise bursts, two a second.
clip bursts (int seconds)
{
    return test::noisesignals::plucks (seconds, 5);
}

// A soft clipper driven by its gain control; counts its commits; may fail or take its time.
struct countingRig : modelledRig
{
    bool render (const clip& in, clip& out) override
    {
        if (broken)
            return false;
        if (slow)
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        out.resize (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = (float) std::tanh ((1.0 + 20.0 * gain) * in[i]);
        return true;
    }
    double getControl (const juce::String& name) override { return name == "GAIN_PRIMARY" ? gain : 0.5; }
    void setControl (const juce::String& name, double v) override
    {
        if (name == "GAIN_PRIMARY")
            gain = v;
    }
    void commit() override { ++*commits; }

    explicit countingRig (int* c) : commits (c) {}
    int* commits;
    double gain = 0.2;
    bool broken = false, slow = false;
};

struct jobCase
{
    const char* label;
    bool broken, slow, cancel;
    int commits;
};

void PrintTo (const jobCase& c, std::ostream* os) { *os << c.label; }

class profilerJobCommit : public ::testing::TestWithParam<jobCase>
{
};

TEST_P (profilerJobCommit, followsTheOutcome)
{
    const auto& c = GetParam();
    const auto signal = bursts (4);
    // The recording: the same clipper driven harder, from the signal at the profiler's level.
    clip recording (signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        recording[i] = (float) std::tanh (9.0 * profilerAnalysis::defaultTestLevel * signal[i]);
    int commits = 0;
    auto rig = std::make_unique<countingRig> (&commits);
    rig->broken = c.broken;
    rig->slow = c.slow;
    {
        profilerJob job (std::make_unique<profilerAnalysis> (recording, signal, rate, gainControls {}), std::move (rig));
        if (! c.cancel)
        {
            job.wait();
            EXPECT_EQ (job.outcome().wasOk(), c.commits == 1) << job.outcome().getErrorMessage();
        }
        EXPECT_EQ (commits, 0); // nothing before the job is let go
    }
    EXPECT_EQ (commits, c.commits);
}

INSTANTIATE_TEST_SUITE_P (table, profilerJobCommit,
                          ::testing::Values (jobCase { "success", false, false, false, 1 },
                                             jobCase { "a rig that cannot render", true, false, false, 0 },
                                             jobCase { "cancelled while running", false, true, true, 0 }),
                          [] (const auto& info) { return test::readableName (info.param.label); });
} // namespace
} // namespace tubeforge::tonematch
