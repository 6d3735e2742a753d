// Whatever a state asks of a module, the host never gets a NaN or a level above +24 dBFS, and the user hears why:
// once, in a message, and from the command line as a failure.

#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "framework/moduleio.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace tubeforge::test
{
namespace
{
// `above` is the level beyond which the guard mends: the ceiling for the host's output, or the engine's bound of
// levels no setting can give (before its limiter). Whatever is mended leaves at the ceiling, on the sample's side.
struct sampleCase
{
    const char* name;
    float in, out;
    bool mended;
    float above = outputGuard::ceiling;
};

class outputGuardSamples : public ::testing::TestWithParam<sampleCase>
{
};

TEST_P (outputGuardSamples, everySampleLeavesFiniteAndWithinTheCeiling)
{
    const auto& c = GetParam();
    outputGuard guard;
    float left[3] = { 0.25f, c.in, -0.25f }, right[3] = { c.in, 0.0f, c.in };
    float* channels[2] = { left, right };
    guard.process (channels, 2, 3, c.above);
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
                       sampleCase { "justAboveTheCeiling", 15.9f, outputGuard::ceiling, true },
                       sampleCase { "tenToTheTwentyNine", 2.2e29f, outputGuard::ceiling, true },
                       sampleCase { "minusTenToTheTwentyNine", -2.2e29f, -outputGuard::ceiling, true },
                       sampleCase { "notANumber", std::numeric_limits<float>::quiet_NaN(), 0.0f, true },
                       sampleCase { "infinity", inf, 0.0f, true }, sampleCase { "minusInfinity", -inf, 0.0f, true },
                       sampleCase { "justBelowTheEnginesBound", 999.0f, 999.0f, false, outputGuard::absurd },
                       sampleCase { "minusJustBelowTheEnginesBound", -999.0f, -999.0f, false, outputGuard::absurd },
                       sampleCase { "justAboveTheEnginesBound", 1001.0f, outputGuard::ceiling, true, outputGuard::absurd },
                       sampleCase { "minusJustAboveTheEnginesBound", -1001.0f, -outputGuard::ceiling, true,
                                    outputGuard::absurd },
                       sampleCase { "tenToTheTwentyNineBeyondTheEnginesBound", 2.2e29f, outputGuard::ceiling, true,
                                    outputGuard::absurd },
                       sampleCase { "minusTenToTheTwentyNineBeyondTheEnginesBound", -2.2e29f, -outputGuard::ceiling,
                                    true, outputGuard::absurd },
                       sampleCase { "notANumberBeyondTheEnginesBound", std::numeric_limits<float>::quiet_NaN(), 0.0f,
                                    true, outputGuard::absurd }),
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
        EXPECT_LE (peak, outputGuard::ceiling) << gain;
        const auto report = w.engine->getOutputGuard().takeReport();
        EXPECT_TRUE (report.contains ("+24 dBFS") || report.contains ("NaN")) << gain << ": " << report;
        EXPECT_TRUE (w.engine->getOutputGuard().takeReport().isEmpty());
    }
}

// What the player hears of an absurd stretch, positive or negative: the limited signal on the side the module's
// gain puts it, then, once the gain is sane again, the clean signal as soon as the limiter has fallen back from the
// guard's +24 dBFS (about 9,700 samples at its release of 0.99 squared per 64 samples). Anything left louder than
// the ceiling, or on the wrong side, holds the signal down for longer or turns it over.
TEST (outputGuardEngine, anAbsurdStretchPlaysOnItsOwnSideAndTheSignalReturnsWhenTheLimiterFallsBackFromTheCeiling)
{
    constexpr int block = 256, absurdBlocks = 8, sameBlocks = 80;
    constexpr size_t recoveryBound = 12000; // the fall from +24 dBFS with a margin; from +60 dBFS it takes 23,000
    for (const double gain : { 1e30, -1e30 })
    {
        engineWorld w (48000.0, block);
        auto* module = w.insert (gainUuid);
        ASSERT_NE (module, nullptr);
        module->paramToCore ("fGain", gain);
        double phase = 0.0;
        std::vector<float> in, out;
        for (int b = 0; b < absurdBlocks + sameBlocks; ++b)
        {
            if (b == absurdBlocks)
                module->paramToCore ("fGain", 2.0);
            juce::AudioBuffer<float> buffer (2, block);
            for (int i = 0; i < block; ++i, phase += 0.05)
            {
                const auto x = (float) (0.3 * std::sin (phase));
                in.push_back (x);
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, x);
            }
            juce::MidiBuffer midi;
            w.processor->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        // The absurd stretch after its first block: the limited signal, turned over by a negative gain.
        int wrongSide = 0, counted = 0;
        for (size_t i = block; i < (size_t) (absurdBlocks * block); ++i)
            if (std::abs (in[i]) > 0.01f)
            {
                ++counted;
                if (out[i] * in[i] * (float) (gain > 0 ? 1 : -1) <= 0.0f || std::abs (out[i]) < 0.7f)
                    ++wrongSide;
            }
        EXPECT_GT (counted, 1000);
        EXPECT_EQ (wrongSide, 0) << "gain " << gain << ": samples of the absurd stretch on the wrong side or not limited";
        // The first sample from which the clean signal plays on.
        size_t back = out.size();
        for (size_t i = out.size(); i-- > (size_t) (absurdBlocks * block);)
            if (std::abs (out[i] - in[i]) > 1e-3f)
                break;
            else
                back = i;
        ASSERT_LT (back, out.size()) << "gain " << gain << ": the clean signal never returned";
        const size_t after = back - (size_t) (absurdBlocks * block);
        std::cout << "gain " << gain << ": the clean signal returns " << after << " samples after the absurd stretch\n";
        EXPECT_LT (after, recoveryBound) << "gain " << gain;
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
