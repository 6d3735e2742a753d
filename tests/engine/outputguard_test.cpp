// Whatever a state asks of a module, the host never gets a NaN or a level above +24 dBFS, and the user hears why:
// once, in a message, and from the command line as a failure.

#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "framework/moduleio.h"

#include <cmath>
#include <limits>

namespace tubeforge::test
{
namespace
{
struct sampleCase
{
    const char* name;
    float in, out;
    bool mended;
};

class outputGuardSamples : public ::testing::TestWithParam<sampleCase>
{
};

TEST_P (outputGuardSamples, everySampleLeavesFiniteAndWithinTheCeiling)
{
    const auto& c = GetParam();
    outputguard guard;
    float left[3] = { 0.25f, c.in, -0.25f }, right[3] = { c.in, 0.0f, c.in };
    float* channels[2] = { left, right };
    guard.process (channels, 2, 3);
    EXPECT_EQ (left[0], 0.25f);
    EXPECT_EQ (left[2], -0.25f);
    EXPECT_EQ (left[1], c.out);
    EXPECT_EQ (right[0], c.out);
    const auto report = guard.takeReport();
    EXPECT_EQ (report.isNotEmpty(), c.mended) << report;
    EXPECT_TRUE (guard.takeReport().isEmpty()) << "reported twice";
}

constexpr float inf = std::numeric_limits<float>::infinity();
INSTANTIATE_TEST_SUITE_P (
    cases, outputGuardSamples,
    ::testing::Values (sampleCase { "fullScale", 1.0f, 1.0f, false },
                       sampleCase { "justBelowTheCeiling", 15.8f, 15.8f, false },
                       sampleCase { "justAboveTheCeiling", 15.9f, outputguard::ceiling, true },
                       sampleCase { "tenToTheTwentyNine", 2.2e29f, outputguard::ceiling, true },
                       sampleCase { "minusTenToTheTwentyNine", -2.2e29f, -outputguard::ceiling, true },
                       sampleCase { "notANumber", std::numeric_limits<float>::quiet_NaN(), 0.0f, true },
                       sampleCase { "infinity", inf, 0.0f, true }, sampleCase { "minusInfinity", -inf, 0.0f, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// A state's gain of 1e30 on a varying signal: the limiter's ramp lets the first samples of a block through, the
// guard does not.
TEST (outputGuardEngine, aHugeModuleGainNeverReachesTheHostAndIsReportedOnce)
{
    for (const double gain : { 1e30, -1e30, 1e38 })
    {
        engineWorld w;
        auto* module = w.insert (gainUuid);
        ASSERT_NE (module, nullptr);
        module->paramToCore ("fGain", gain);
        double phase = 0.0;
        float peak = 0.0f;
        for (int block = 0; block < 16; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int i = 0; i < 256; ++i, phase += 0.05)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, (float) (0.3 * std::sin (phase)));
            juce::MidiBuffer midi;
            w.processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    const float v = buffer.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (v)) << gain;
                    peak = std::max (peak, std::abs (v));
                }
        }
        EXPECT_LE (peak, outputguard::ceiling) << gain;
        const auto report = w.engine->getOutputGuard().takeReport();
        EXPECT_TRUE (report.contains ("+24 dBFS") || report.contains ("NaN")) << gain << ": " << report;
        EXPECT_TRUE (w.engine->getOutputGuard().takeReport().isEmpty());
    }
}

TEST (outputGuardReport, renderWithAHugeGainWritesTheClampedFileAndFailsWithAMessage)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    int code = 0;
    runTool ({ "di", "--seconds", "0.5", in.getFullPathName() }, code);
    ASSERT_EQ (code, 0);
    const auto report = runTool ({ "render", "--data", testDataFolder().getFullPathName(), "--module", "Test Gain",
                                   "--set", "Test Gain:fGain=1e30", in.getFullPathName(), out.getFullPathName() },
                                 code);
    EXPECT_EQ (code, 1) << report;
    EXPECT_TRUE (report.contains ("+24 dBFS")) << report;
    const auto samples = readWav (out);
    ASSERT_FALSE (samples.empty());
    float peak = 0.0f;
    for (float v : samples)
        peak = std::max (peak, std::abs (v));
    // Mended, then held by the output limiter.
    EXPECT_LE (peak, 0.7501f);
    EXPECT_GT (peak, 0.5f);
}
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
struct circuitGainCase
{
    const char* name;
    double db, expectedDb;
};

class circuitGainRange : public ::testing::TestWithParam<circuitGainCase>
{
};

// A module's input circuit reads its stored gain through the range check: nothing above +40 dB, and a value that is
// not a number counts as 0 dB instead of silencing the module.
TEST_P (circuitGainRange, storedGainIsReadWithinItsRange)
{
    const auto& c = GetParam();
    engineWorld w;
    auto* module = w.insert (gainUuid);
    ASSERT_NE (module, nullptr);
    module->setCircuitParameter (circuitGainParameter, c.db);
    double factor = -1.0;
    for (auto* circuit : module->getCircuits())
    {
        if (auto* f = dynamic_cast<moduleGainCircuit<float>*> (circuit))
            factor = f->gainFactor;
        if (auto* d = dynamic_cast<moduleGainCircuit<double>*> (circuit))
            factor = d->gainFactor;
        if (factor >= 0.0)
            break;
    }
    ASSERT_GE (factor, 0.0) << "no module input circuit";
    EXPECT_NEAR (factor, decibelsToGain (c.expectedDb), decibelsToGain (c.expectedDb) * 1e-5);
}

INSTANTIATE_TEST_SUITE_P (
    cases, circuitGainRange,
    ::testing::Values (circuitGainCase { "zero", 0.0, 0.0 }, circuitGainCase { "fortyDecibels", 40.0, 40.0 },
                       circuitGainCase { "thousandDecibels", 1000.0, maxCircuitGainDb },
                       circuitGainCase { "tenToTheThirty", 1e30, maxCircuitGainDb },
                       circuitGainCase { "notANumber", std::numeric_limits<double>::quiet_NaN(), 0.0 },
                       circuitGainCase { "minusTwenty", -20.0, -20.0 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
