// The engine's tone matching end to end: a capture of the preset's sound (noise), a target file (the same noise
// through a known equaliser), the capture finished by its progress reading; the output then moves toward the
// target. The correction survives a preset round trip and is removed by deactivation.

#include "tests/engine/enginefixture.h"
#include "tests/tonematch/noisesignals.h"
#include "tests/support/signalsteps.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>

namespace tubeforge::test
{
namespace
{
using namespace noisesignals;

// Runs a mono signal through the engine on both channels, in blocks of 512; returns the left output.
std::vector<float> pass (engineWorld& w, const std::vector<float>& x)
{
    constexpr int block = 512;
    std::vector<float> out;
    out.reserve (x.size());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + block <= x.size(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, x.data() + start, block);
        w.processor->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

void writeWav (const juce::File& file, const std::vector<float>& x)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    const float* channels[] = { x.data() };
    ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int) x.size()));
}

// The band levels of y relative to x (dB), aligned so that the bands from 100 Hz to 1 kHz average 0.
std::vector<double> relativeShape (const std::vector<float>& x, const std::vector<float>& y)
{
    const auto a = thirdOctaves (x), b = thirdOctaves (y);
    std::vector<double> d (a.size());
    double offset = 0.0;
    int count = 0;
    for (size_t k = 0; k < a.size(); ++k)
    {
        d[k] = b[k] - a[k];
        if (100.0 * std::pow (2.0, k / 3.0) <= 1000.0)
            offset += d[k], ++count;
    }
    for (auto& v : d)
        v -= offset / count;
    return d;
}

double largestDeviation (const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        worst = std::max (worst, std::abs (a[k] - b[k]));
    return worst;
}

// The names that drive one tone-matching unit of the engine.
struct unitNames
{
    const char* label;
    const char* file;
    const char* now;
    const char* progress;
    const char* enable;
};

void PrintTo (const unitNames& unit, std::ostream* os) { *os << unit.label << " unit"; }

const unitNames outputUnit { "output", "profilefilename", "profilenow", "profileprogress", "profileenable" };
const unitNames inputUnit { "input", "pickupprofilefilename", "pickupprofilenow", "pickupprofileprogress",
                            "pickupprofileenable" };

// An engine whose unit has been matched to the equalised noise by a capture.
struct matchedEngine
{
    explicit matchedEngine (const unitNames& unit = outputUnit)
    {
        targetFile = folder.path().getChildFile ("target.wav");
        writeWav (targetFile, equalised (noise (12, 21)));
        w.engine->paramToCore (unit.file, targetFile.getFullPathName(), true, true);
        w.engine->paramToCore (unit.now, 0, true, true);
        w.engine->getParamThread().drainQueue();
        w.engine->markPresetModified (false, "saved");
        captured = pass (w, noise (11, 22));
        progress = (double) w.engine->getParameterValue (unit.progress);
    }

    temporaryFolder folder;
    juce::File targetFile;
    engineWorld w;
    std::vector<float> captured;
    double progress = 0.0;
};

class engineUnitCapture : public ::testing::TestWithParam<unitNames>
{
};

TEST_P (engineUnitCapture, finishedByItsProgressMovesTheOutputTowardTheTarget)
{
    matchedEngine m (GetParam());
    EXPECT_EQ (m.progress, 2.0);
    // A finished match is a change of the preset: loading another one over it asks first.
    EXPECT_TRUE (m.w.engine->isPresetModified());
    EXPECT_EQ ((int) m.w.engine->getParameterValue (GetParam().enable), 1);
    EXPECT_EQ (m.w.engine->getParameterValue (GetParam().file).toString(), m.targetFile.getFullPathName());
    // While it recorded, the capture passed the sound through untouched.
    const auto input = noise (11, 22);
    for (size_t i = 0; i < m.captured.size(); i += 997)
        ASSERT_FLOAT_EQ (m.captured[i], input[i]) << "sample " << i;

    const auto test = noise (8, 23);
    const auto matched = relativeShape (test, pass (m.w, test));
    const auto wanted = relativeShape (test, equalised (test));
    EXPECT_LT (largestDeviation (matched, wanted), 1.0);
    // Without the correction the output would be 6 dB away from the target at 1 kHz and above 5 kHz.
    EXPECT_GT (largestDeviation (std::vector<double> (wanted.size(), 0.0), wanted), 5.0);
}

INSTANTIATE_TEST_SUITE_P (units, engineUnitCapture, ::testing::Values (outputUnit, inputUnit),
                          [] (const auto& info) { return std::string (info.param.label); });

// The progress dialog's status reading: 1 while the capture hears too little to keep what it records (the dialog
// then shows "Insufficient volume!"), 0 before anything is recorded, while it records loud enough, and once the
// capture is complete (also at exactly 1.0, the moment before the progress reading finishes it).
class engineUnitStatus : public ::testing::TestWithParam<unitNames>
{
};

TEST_P (engineUnitStatus, isOneOnlyWhileTheCaptureIsTooQuiet)
{
    engineWorld w;
    const auto status = [&] { return w.engine->getParameterValue (juce::String (GetParam().progress) + "_status"); };
    w.engine->paramToCore (GetParam().now, 0, true, true);
    EXPECT_TRUE (status().isInt());
    EXPECT_EQ ((int) status(), 0);
    auto quiet = noise (1, 40);
    for (auto& v : quiet)
        v *= 0.01f;
    pass (w, quiet);
    EXPECT_EQ ((int) status(), 1);
    pass (w, noise (1, 41));
    EXPECT_EQ ((int) status(), 0);
    pass (w, quiet);
    EXPECT_EQ ((int) status(), 1);
    pass (w, noise (11, 42));
    auto& unit = juce::String (GetParam().progress) == "profileprogress" ? w.engine->outputMatcher() : w.engine->inputMatcher();
    EXPECT_GE (unit.getCaptureProgress(), 1.0);
    EXPECT_EQ ((int) status(), 0);
    EXPECT_EQ ((double) w.engine->getParameterValue (GetParam().progress), 2.0);
    EXPECT_EQ ((int) status(), 0);
}

INSTANTIATE_TEST_SUITE_P (units, engineUnitStatus, ::testing::Values (outputUnit, inputUnit),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (engineToneMatching, progressBelowCompletionAnswersTheFractionRecorded)
{
    engineWorld w;
    w.engine->paramToCore ("profilenow", 1, true, true);
    EXPECT_EQ ((int) w.engine->getParameterValue ("profilenowquickenabled"), 1);
    pass (w, noise (5, 24));
    const double p = (double) w.engine->getParameterValue ("profileprogress");
    EXPECT_GT (p, 0.3);
    EXPECT_LT (p, 0.6);
    EXPECT_EQ ((int) w.engine->getParameterValue ("profileenable"), 0);
}

TEST (engineToneMatching, anAmountChangedWhileRecordingIsUsedWhenTheCaptureCompletes)
{
    temporaryFolder folder;
    const auto target = folder.path().getChildFile ("target.wav");
    writeWav (target, equalised (noise (12, 21)));
    engineWorld w;
    w.engine->paramToCore ("profilefilename", target.getFullPathName(), true, true);
    w.engine->paramToCore ("profilenow", 0, true, true);
    pass (w, noise (5, 28));
    w.engine->paramToCore ("profileamount", 0.0, true, true);
    EXPECT_EQ ((int) w.engine->getParameterValue ("profileenable"), 0);
    pass (w, noise (6, 29));
    EXPECT_EQ ((double) w.engine->getParameterValue ("profileprogress"), 2.0);
    const auto test = noise (4, 30);
    const auto shape = relativeShape (test, pass (w, test));
    EXPECT_LT (largestDeviation (shape, std::vector<double> (shape.size(), 0.0)), 0.5);
}

TEST (engineToneMatching, theCorrectionSurvivesAPresetRoundTrip)
{
    matchedEngine m;
    juce::MemoryBlock state;
    m.w.processor->getStateInformation (state);

    engineWorld other;
    other.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ ((int) other.engine->getParameterValue ("profileenable"), 1);
    EXPECT_EQ (other.engine->getParameterValue ("profilefilename").toString(), m.targetFile.getFullPathName());
    // The matched engine carries on from the sound it captured, the restored one from silence: both hear the same
    // second of sound first (longer than the correction's response), then play the same.
    const auto leadIn = noise (1, 35);
    pass (m.w, leadIn);
    pass (other, leadIn);
    const auto test = noise (4, 25);
    const auto a = pass (m.w, test), b = pass (other, test);
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i]));
    EXPECT_LT (worst, 1e-4);
}

TEST (engineToneMatching, deactivationLeavesTheSoundUntouched)
{
    matchedEngine m;
    m.w.engine->paramToCore ("deactivate_tmx", 1, true, true);
    EXPECT_EQ ((int) m.w.engine->getParameterValue ("profileenable"), 0);
    EXPECT_EQ (m.w.engine->getParameterValue ("profilefilename").toString(), "");
    const auto test = noise (1, 26);
    const auto out = pass (m.w, test);
    for (size_t i = 0; i < out.size(); i += 101)
        ASSERT_FLOAT_EQ (out[i], test[i]) << "sample " << i;
}

TEST (engineToneMatching, anAmountOfZeroRebuildsAFlatCorrection)
{
    matchedEngine m;
    m.w.engine->paramToCore ("profileamount", 0.0, true, true);
    EXPECT_EQ ((double) m.w.engine->getParameterValue ("profileamount"), 0.0);
    EXPECT_EQ ((int) m.w.engine->getParameterValue ("profileenable"), 1);
    const auto test = noise (4, 27);
    const auto shape = relativeShape (test, pass (m.w, test));
    EXPECT_LT (largestDeviation (shape, std::vector<double> (shape.size(), 0.0)), 0.5);
}

// A match switched on carries the sound on: a dark sound (noise with next to nothing above 10 kHz, like an amplifier
// through its cabinet) captured and matched to white noise, so that the correction boosts the highs the sound lacks
// as far as it may, then the same sound played on. For its first 10 ms the corrected sound steps from one sample to
// the next no further than it does once it runs steadily.
TEST (engineToneMatching, aMatchSwitchedOnCarriesTheSoundOnWithoutAClick)
{
    temporaryFolder folder;
    const auto target = folder.path().getChildFile ("bright.wav");
    writeWav (target, noise (12, 31));
    // One unbroken dark sound (four low-pass sections at 4 kHz): its first 1032 blocks of 512 (11 s) are captured,
    // the rest follows.
    auto dark = noise (15, 32);
    {
        const double w = 2.0 * M_PI * 4000.0 / rate, alpha = std::sin (w) / (2.0 * M_SQRT1_2), a0 = 1.0 + alpha;
        const double c = std::cos (w);
        for (int section = 0; section < 4; ++section)
        {
            biquad lowPass { (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
            for (auto& v : dark)
                v = lowPass.step (v);
        }
    }
    const size_t captured = 1032 * 512;
    engineWorld w;
    w.engine->paramToCore ("profilefilename", target.getFullPathName(), true, true);
    w.engine->paramToCore ("profilenow", 0, true, true);
    pass (w, std::vector<float> (dark.begin(), dark.begin() + (long) captured));
    ASSERT_EQ ((double) w.engine->getParameterValue ("profileprogress"), 2.0) << "the capture did not complete";
    ASSERT_EQ ((int) w.engine->getParameterValue ("profileenable"), 1);
    const size_t switched = captured + 200 * 512;
    const auto out = pass (w, std::vector<float> (dark.begin() + (long) captured, dark.begin() + (long) switched));
    const double first = largestStep (out, 0, 480), steady = largestStep (out, 48000, out.size());
    std::cout << "largest step: " << first << " in the first 10 ms, " << steady << " from 1 s on (the dark sound "
              << largestStep (dark, captured + 48000, dark.size()) << "); first samples " << out[0] << " " << out[1]
              << " " << out[2] << "\n";
    EXPECT_LE (first, steady) << "the match switched on with a click";
    // Switched off and on again between two blocks, it carries the sound on as well.
    w.engine->paramToCore ("profileenable", 0, true, true);
    w.engine->paramToCore ("profileenable", 1, true, true);
    const auto again = pass (w, std::vector<float> (dark.begin() + (long) switched, dark.end()));
    std::cout << "largest step in the first 10 ms after switching it off and on: " << largestStep (again, 0, 480) << "\n";
    EXPECT_LE (largestStep (again, 0, 480), steady) << "the match switched on again with a click";
    // The correction is at work: the highs it boosts make the sound step further than the dark sound itself does.
    EXPECT_GT (steady, 1.4 * largestStep (dark, captured + 48000, dark.size()));
}

// An analysis of a minute-long target file runs off the chain lock: blocks keep coming while it runs, and the
// finished filter is swapped in between two blocks.
TEST (stress, audioKeepsRunningWhileAToneMatchingAnalysisRuns)
{
    temporaryFolder folder;
    const auto target = folder.path().getChildFile ("minute.wav");
    writeWav (target, equalised (noise (60, 31)));
    engineWorld w;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (! stop)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
            w.processor->processBlock (buffer, midi);
            ++blocks;
        }
    });
    std::thread reader ([&] {
        while (! stop)
        {
            w.engine->getParameterValue ("profileprogress_status");
            w.engine->getParameterValue ("profileenable");
            std::this_thread::yield();
        }
    });
    w.engine->paramToCore ("profilenow", 0, true, true);
    while (w.engine->outputMatcher().getCaptureProgress() < 1.0)
        std::this_thread::yield();
    w.engine->paramToCore ("profilefilename", target.getFullPathName(), true, true);
    // Blocks finished while a call runs.
    const auto blocksDuring = [&blocks] (const std::function<void()>& call) {
        const int before = blocks.load();
        call();
        return blocks.load() - before;
    };
    const int duringCompletion = blocksDuring ([&] {
        EXPECT_EQ ((double) w.engine->getParameterValue ("profileprogress"), 2.0);
    });
    EXPECT_EQ ((int) w.engine->getParameterValue ("profileenable"), 1);
    // A new target is analysed by the next rebuild, here a change of the amount.
    w.engine->paramToCore ("profilefilename", target.getFullPathName(), true, true);
    const int duringRebuild = blocksDuring ([&] { w.engine->paramToCore ("profileamount", 0.5, true, true); });
    for (const double amount : { 0.0, 1.0 })
        w.engine->paramToCore ("profileamount", amount, true, true);
    w.engine->paramToCore ("profileenable", 0, true, true);
    w.engine->paramToCore ("profileenable", 1, true, true);
    w.engine->paramToCore ("deactivate_tmx", 1, true, true);
    w.engine->clearEverythingRelatedToPreset();
    stop = true;
    audio.join();
    reader.join();
    // The block under way when a call starts may finish; a lock held through the analysis would allow no more.
    EXPECT_GE (duringCompletion, 10);
    EXPECT_GE (duringRebuild, 10);
    EXPECT_EQ ((int) w.engine->getParameterValue ("profileenable"), 0);
}
} // namespace
} // namespace tubeforge::test
