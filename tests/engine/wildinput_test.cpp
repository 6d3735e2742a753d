// One wild sample from the host (a plug-in before this one blowing up, a damaged track) or from a plug-in hosted in
// the rig before the amplifier: a factory amplifier playing a steady note plays it on at its own level half a second
// later, and the user reads once what the engine's input mended. A sample of 1e38 once sank an amplifier's coupling
// states so deep that it stayed silent for good.
#include "engine/module3rdparty.h"
#include "tests/engine/amplifierrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tubeforge
{
namespace
{
using test::amplifierRun;

// A hosted plug-in that passes its input on and, when asked, replaces the first sample of its next block's left
// channel, once.
class blowingUpPlugin : public juce::AudioPluginInstance
{
public:
    blowingUpPlugin()
        : juce::AudioPluginInstance (BusesProperties()
                                         .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                         .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
    {
    }
    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Blowing up"; }
    const juce::String getName() const override { return "Blowing up"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (wildOnce != nullptr && buffer.getNumSamples() > 0)
        {
            buffer.setSample (0, 0, *wildOnce);
            wildOnce = nullptr;
        }
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    const float* wildOnce = nullptr;
};

struct wildCase
{
    const char* name;
    const char* module;
    float value;
    const char* reported; // part of the input guard's report; null: the sample comes from a hosted plug-in
};

const wildCase wildCases[] = {
    { "ac30_tenToTheThirtyEight", "Quill AC30", 3.4e38f, "limited" },
    { "ac30_minusTenToTheThirtyEight", "Quill AC30", -3.4e38f, "limited" },
    { "ac30_tenToTheTwenty", "Quill AC30", 1.0e20f, "limited" },
    { "ac30_notANumber", "Quill AC30", std::numeric_limits<float>::quiet_NaN(), "not numbers" },
    { "m36_tenToTheThirtyEight", "Kelmar M36", 3.4e38f, "limited" },
    { "m36_infinity", "Kelmar M36", std::numeric_limits<float>::infinity(), "not numbers" },
    { "ac30_tenToTheThirtyEightFromAHostedPlugin", "Quill AC30", 3.4e38f, nullptr },
    { "ac30_tenToTheTwentyFromAHostedPlugin", "Quill AC30", 1.0e20f, nullptr },
};

void PrintTo (const wildCase& c, std::ostream* os) { *os << c.name; }

class wildInputSample : public ::testing::TestWithParam<wildCase>
{
};

// The RMS of the left output over the seconds of a 220 Hz sine at 0.1 in both channels, the first sample of the
// left one the case's value when wild (in both, two such samples would add up to an infinity as the channels are
// mixed for the amplifier, and an infinity was mended already).
double playNote (amplifierRun& r, double seconds, const float* wild)
{
    juce::AudioBuffer<float> buffer (2, test::block);
    juce::MidiBuffer midi;
    double sum = 0.0;
    long count = 0;
    for (int b = 0; b < (int) (seconds * test::rate) / test::block; ++b)
    {
        for (int i = 0; i < test::block; ++i, ++r.sample)
        {
            const auto x = (float) (0.1 * std::sin (2.0 * test::pi * 220.0 * (double) r.sample / test::rate));
            buffer.setSample (0, i, wild != nullptr && b == 0 && i == 0 ? *wild : x);
            buffer.setSample (1, i, x);
        }
        r.processor->processBlock (buffer, midi);
        for (int i = 0; i < test::block; ++i, ++count)
            sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }
    return std::sqrt (sum / (double) count);
}

TEST_P (wildInputSample, theNotePlaysOnAtItsLevelHalfASecondLaterAndTheInputIsReported)
{
    const bool hosted = GetParam().reported == nullptr;
    blowingUpPlugin* plugin = nullptr;
    if (hosted)
        setPluginInstanceFactory ([&plugin] (const juce::String&, double) -> std::unique_ptr<juce::AudioPluginInstance> {
            auto p = std::make_unique<blowingUpPlugin>();
            plugin = p.get();
            return p;
        });
    amplifierRun r (GetParam().module);
    ASSERT_NE (r.module, nullptr) << GetParam().module;
    if (hosted)
    {
        juce::ValueTree state ("module");
        state.setProperty ("identifier", "blowing up", nullptr);
        ASSERT_NE (r.engine->insertModule (nullptr, jcEngine::hostedPluginUuid, 0, 0, state, {}, 0, false), nullptr);
        setPluginInstanceFactory (nullptr);
        ASSERT_NE (plugin, nullptr);
    }
    playNote (r, 1.0, nullptr);
    const double before = playNote (r, 0.5, nullptr);
    ASSERT_GT (before, 1e-3);
    const float wild = GetParam().value;
    if (hosted)
        plugin->wildOnce = &wild;
    playNote (r, 0.5, hosted ? nullptr : &wild);
    const double after = playNote (r, 0.5, nullptr);
    const double apartDb = 20.0 * std::log10 (std::max (after, 1e-30) / before);
    std::cout << GetParam().name << ": " << apartDb << " dB against the note before\n";
    EXPECT_LT (std::abs (apartDb), 0.5);
    const auto report = r.engine->getInputGuard().takeReport();
    if (hosted)
        EXPECT_TRUE (report.isEmpty()) << report;
    else
    {
        EXPECT_TRUE (report.startsWith ("The input was mended before it reached the rig:")) << report;
        EXPECT_TRUE (report.contains (GetParam().reported)) << report;
    }
    EXPECT_TRUE (r.engine->getOutputGuard().takeReport().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Content, wildInputSample, ::testing::ValuesIn (wildCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
