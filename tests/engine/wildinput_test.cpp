// One wild sample from the host (a plug-in before this one blowing up, a damaged track), from a plug-in hosted in
// the rig before the amplifier or from a module's circuit program before it: a factory amplifier playing a steady
// note plays it on at its own level half a second later, and the user reads once what the engine's input mended. A
// sample of 1e38 once sank an amplifier's coupling states so deep that it stayed silent for good.
#include "engine/module3rdparty.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/programmodule.h"
#include "tests/support/fakeplugininstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{

// A hosted plug-in that passes its input on and, when asked, replaces the first sample of its next block's left
// channel, once.
class blowingUpPlugin : public test::fakePluginInstance
{
public:
    explicit blowingUpPlugin (int channels) : fakePluginInstance (channels, channels) {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (wildOnce != nullptr && buffer.getNumSamples() > 0)
        {
            buffer.setSample (0, 0, *wildOnce);
            wildOnce = nullptr;
        }
    }

    const float* wildOnce = nullptr;
};

enum class wildSource
{
    host,
    hostedPlugin,
    program,
    programSampleBySample // the program's circuit run sample by sample, not a block at a time
};

struct wildCase
{
    const char* name;
    const char* module;
    float value;
    const char* reported; // part of the input guard's report (the host's sample)
    wildSource source = wildSource::host;
    const char* archive = nullptr; // the amplifier's archive in the factory data, for a program's module
    int pluginChannels = 2;        // a hosted plug-in's inputs and outputs
};

const wildCase wildCases[] = {
    { "ac30_tenToTheThirtyEight", "Quill AC30", 3.4e38f, "limited" },
    { "ac30_minusTenToTheThirtyEight", "Quill AC30", -3.4e38f, "limited" },
    { "ac30_tenToTheTwenty", "Quill AC30", 1.0e20f, "limited" },
    { "ac30_notANumber", "Quill AC30", std::numeric_limits<float>::quiet_NaN(), "not numbers" },
    { "m36_tenToTheThirtyEight", "Kelmar M36", 3.4e38f, "limited" },
    { "m36_infinity", "Kelmar M36", std::numeric_limits<float>::infinity(), "not numbers" },
    { "ac30_tenToTheThirtyEightFromAHostedPlugin", "Quill AC30", 3.4e38f, nullptr, wildSource::hostedPlugin },
    { "ac30_tenToTheTwentyFromAHostedPlugin", "Quill AC30", 1.0e20f, nullptr, wildSource::hostedPlugin },
    { "ac30_minusTenToTheThirtyEightFromAHostedPlugin", "Quill AC30", -3.4e38f, nullptr, wildSource::hostedPlugin },
    { "ac30_minusTenToTheThirtyEightFromAMonoHostedPlugin", "Quill AC30", -3.4e38f, nullptr, wildSource::hostedPlugin,
      nullptr, 1 },
    { "ac30_notANumberFromAHostedPlugin", "Quill AC30", std::numeric_limits<float>::quiet_NaN(), nullptr,
      wildSource::hostedPlugin },
    { "ac30_notANumberFromAMonoHostedPlugin", "Quill AC30", std::numeric_limits<float>::quiet_NaN(), nullptr,
      wildSource::hostedPlugin, nullptr, 1 },
    { "ac30_tenToTheThirtyEightFromACircuitProgram", "Quill AC30", 3.4e38f, nullptr, wildSource::program,
      "quill_ac30.sa" },
    { "ac30_tenToTheTwentyFromACircuitProgram", "Quill AC30", 1.0e20f, nullptr, wildSource::program, "quill_ac30.sa" },
    { "ac30_minusTenToTheThirtyEightFromACircuitProgram", "Quill AC30", -3.4e38f, nullptr, wildSource::program,
      "quill_ac30.sa" },
    { "ac30_tenToTheThirtyEightFromACircuitProgramSampleBySample", "Quill AC30", 3.4e38f, nullptr,
      wildSource::programSampleBySample, "quill_ac30.sa" },
};

// The module of the circuit program: it passes its input on, and hands out `wild` in its left channel at its
// `at`th step (1.5 s in: a program circuit run sample by sample steps twice a sample, as the circuits it drives).
juce::String wildProgram (float wild, int at)
{
    const juce::String when = "played == " + juce::String (at) + " ? " + juce::String ((double) wild, 1, true) + "f";
    return test::program ("static int played = 0;", "played++;")
        .replace ("output[0] = GAIN * input[0]; output[1] = GAIN * input[0];",
                  "output[0] = " + when + " : input[0]; output[1] = input[0];")
        .replace ("output[0] = GAIN * input[0]; output[1] = GAIN * input[1];",
                  "output[0] = " + when + " : input[0]; output[1] = input[1];");
}

void PrintTo (const wildCase& c, std::ostream* os) { *os << c.name; }

class wildInputSample : public ::testing::TestWithParam<wildCase>
{
};

// The RMS of the left output over the seconds of a 220 Hz sine at 0.1 in both channels, the first sample of the
// left one the case's value when wild (in both, two such samples would add up to an infinity as the channels are
// mixed for the amplifier, and an infinity was mended already). The left output is appended to `kept` when given.
double playNote (jAudioProcessor& processor, long& sample, double seconds, const float* wild,
                 std::vector<float>* kept = nullptr)
{
    juce::AudioBuffer<float> buffer (2, test::block);
    juce::MidiBuffer midi;
    double sum = 0.0;
    long count = 0;
    for (int b = 0; b < (int) (seconds * test::rate) / test::block; ++b)
    {
        for (int i = 0; i < test::block; ++i, ++sample)
        {
            const auto x = (float) (0.1 * std::sin (2.0 * test::pi * 220.0 * (double) sample / test::rate));
            buffer.setSample (0, i, wild != nullptr && b == 0 && i == 0 ? *wild : x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        for (int i = 0; i < test::block; ++i, ++count)
            sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        if (kept != nullptr)
            kept->insert (kept->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + test::block);
    }
    return std::sqrt (sum / (double) count);
}

// The amplifier alone, or behind the module the wild sample comes from. A program's module lies in a data folder of
// its own, with the test modules and the amplifier's archive from the factory data.
struct wildRig
{
    explicit wildRig (const wildCase& c)
    {
        juce::File data;
        if (c.archive != nullptr)
        {
            const bool bySample = c.source == wildSource::programSampleBySample;
            data = test::dataFolderFor (folder, wildProgram (c.value, bySample ? 144000 : 72000), false, 1,
                                        bySample ? "bIsOversampled=\"1\"" : "");
            dataFolderLocation::factory().getChildFile ("modules").getChildFile (c.archive)
                .copyFileTo (data.getChildFile ("modules").getChildFile (c.archive));
        }
        if (c.source == wildSource::hostedPlugin)
            setPluginInstanceFactory ([this, &c] (const juce::String&, double) -> std::unique_ptr<juce::AudioPluginInstance> {
                auto p = std::make_unique<blowingUpPlugin> (c.pluginChannels);
                plugin = p.get();
                return p;
            });
        run = std::make_unique<test::amplifierRun> (c.module, "powersupply_f", data);
        // Rendered offline, as the command-line render does: a busy machine's clock never stops the circuit
        // program for being late, so every run plays the same.
        run->processor->setNonRealtime (true);
        if (c.source == wildSource::hostedPlugin)
        {
            juce::ValueTree state ("module");
            state.setProperty ("identifier", "blowing up", nullptr);
            before = run->engine->insertModule (nullptr, jcEngine::hostedPluginUuid, 0, 0, state, {}, 0, false);
            setPluginInstanceFactory (nullptr);
        }
        else if (c.archive != nullptr)
            before = run->engine->insertModule (nullptr, test::hostileUuid, 0, 0, {}, {}, 0, false);
    }

    test::temporaryFolder folder;
    std::unique_ptr<test::amplifierRun> run;
    presetModule* before = nullptr; // the module before the amplifier
    blowingUpPlugin* plugin = nullptr;
};

TEST_P (wildInputSample, theNotePlaysOnAtItsLevelHalfASecondLaterAndTheInputIsReported)
{
    const auto& c = GetParam();
    wildRig r (c);
    auto& run = *r.run;
    ASSERT_NE (run.module, nullptr) << c.module;
    if (c.source == wildSource::hostedPlugin)
        ASSERT_NE (r.plugin, nullptr);
    if (c.source != wildSource::host)
        ASSERT_NE (r.before, nullptr);
    // The wild sample comes 1.5 s in, once the note has settled.
    playNote (*run.processor, run.sample, 1.0, nullptr);
    const double before = playNote (*run.processor, run.sample, 0.5, nullptr);
    ASSERT_GT (before, 1e-3);
    const float wild = c.value;
    if (c.source == wildSource::hostedPlugin)
        r.plugin->wildOnce = &wild;
    std::vector<float> heard;
    playNote (*run.processor, run.sample, 0.5, c.source == wildSource::host ? &wild : nullptr, &heard);
    const double after = playNote (*run.processor, run.sample, 0.5, nullptr);
    if (c.source == wildSource::hostedPlugin && ! std::isfinite (c.value))
    {
        // A sample that is not a number becomes one silent sample and nothing else: the half second it came in plays
        // as the same rig's whose plug-in handed out a silent sample there instead (one let through would leave a
        // tick where the next module mends its states).
        wildRig quiet (c);
        ASSERT_NE (quiet.plugin, nullptr);
        std::vector<float> clean;
        playNote (*quiet.run->processor, quiet.run->sample, 1.5, nullptr);
        const float silent = 0.0f;
        quiet.plugin->wildOnce = &silent;
        playNote (*quiet.run->processor, quiet.run->sample, 0.5, nullptr, &clean);
        ASSERT_EQ (clean.size(), heard.size());
        double worst = 0.0;
        for (size_t from = 0; from + test::block <= heard.size(); from += test::block)
        {
            double sum = 0.0;
            for (size_t i = from; i < from + test::block; ++i)
                sum += ((double) heard[i] - clean[i]) * ((double) heard[i] - clean[i]);
            worst = std::max (worst, std::sqrt (sum / test::block));
        }
        std::cout << c.name << ": the block that differs most " << 20.0 * std::log10 (std::max (worst, 1e-30) / before)
                  << " dB against the note\n";
        EXPECT_LT (worst, 1e-6 * before);
    }
    const double apartDb = 20.0 * std::log10 (std::max (after, 1e-30) / before);
    std::cout << c.name << ": " << apartDb << " dB against the note before\n";
    EXPECT_LT (std::abs (apartDb), 0.5);
    const auto report = run.engine->getInputGuard().takeReport();
    if (c.source != wildSource::host)
        EXPECT_TRUE (report.isEmpty()) << report;
    else
    {
        EXPECT_TRUE (report.startsWith ("The input was mended before it reached the rig:")) << report;
        EXPECT_TRUE (report.contains (c.reported)) << report;
    }
    EXPECT_TRUE (run.engine->getOutputGuard().takeReport().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Content, wildInputSample, ::testing::ValuesIn (wildCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
