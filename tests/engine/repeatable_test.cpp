// The same sound whatever the host does with the factory default preset ("Korvane 8808" into the cabinet): renders at
// any block size agree, also when the input starts after silence, input that starts at once plays as after silence,
// and nothing comes out before the input; the built LV2 in jalv (on a dummy JACK server in freewheel) and in JUCE's
// LV2 host plays from silence as `tubeforge-cli render` does, and the VST3 a state restored before or after it is
// prepared; automation rendered offline repeats exactly and applies where its block starts; the preset's "Bass"
// moves the low band, and the host parameters' values and texts round-trip. Fails when the tool or the plug-ins have
// not been built.

#include "tests/engine/builtplugin.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/hostsound.h"
#include "tests/support/jalvondummyjack.h"

#include <juce_audio_formats/juce_audio_formats.h>


#include <atomic>
#include <cmath>
#include <complex>
#include <iostream>
#include <map>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;

const std::string pluginUri = "https://korvane-electronics.com/plugins/tubeforge4";

TEST (repeatableRender, everyBlockSizePlaysTheSameAndNothingComesBeforeTheInput)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav");
    const auto input = notesAfterSilence();
    writeWav (in, input);
    const auto reference = renderWithTool (in, 64);
    ASSERT_EQ (reference.size(), input.size());
    EXPECT_GE (firstSound (reference), onset) << "output before the input";
    for (int block : { 1, 17, 256, 4096 })
    {
        const auto output = renderWithTool (in, block);
        EXPECT_LT (differenceDb (output, reference), -100.0) << "block size " << block;
        EXPECT_GE (firstSound (output), onset) << "output before the input at block size " << block;
    }
}

// A render whose input starts at its first sample and one that plays silence first (as a host that runs before the
// music starts) meet the notes with the same state: the same samples from the first note on.
TEST (repeatableRender, inputAtOnceOrAfterSilencePlaysTheSame)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto notes = notesAfterSilence();
    const auto renderFrom = [&] (int lead) {
        const auto in = tmp.file ("in" + juce::String (lead) + ".wav");
        writeWav (in, std::vector<float> (notes.begin() + (onset - lead), notes.end()));
        auto output = renderWithTool (in, 512);
        EXPECT_EQ (output.size(), notes.size() - (size_t) (onset - lead));
        return std::vector<float> (output.begin() + std::min ((size_t) lead, output.size()), output.end());
    };
    const auto atOnce = renderFrom (0);
    ASSERT_FALSE (atOnce.empty());
    for (int lead : { 1, 333, 4096, onset })
    {
        const auto afterSilence = renderFrom (lead);
        ASSERT_EQ (afterSilence.size(), atOnce.size());
        EXPECT_LT (differenceDb (afterSilence, atOnce), -100.0) << lead << " samples of silence first";
    }
}

// Runs the test body in a process of its own (see passesInAFreshProcess): true in the parent, which is done then.
bool ranInAFreshProcess (const char* testName)
{
    if (std::getenv ("TUBEFORGE_TEST_IN_CHILD") != nullptr)
        return false;
    juce::String output;
    EXPECT_TRUE (passesInAFreshProcess (testName, output)) << output;
    return true;
}

// Plays the input through a plug-in in blocks; the first channel. `beforeBlock` runs before each block.
template <typename BeforeBlock>
std::vector<float> play (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int block,
                         BeforeBlock beforeBlock)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> played;
    for (int start = 0, b = 0; start < (int) input.size(); start += block, ++b)
    {
        const int n = std::min (block, (int) input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        beforeBlock (b);
        plugin.processBlock (buffer, midi);
        played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return played;
}

std::vector<float> play (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int block)
{
    return play (plugin, input, block, [] (int) {});
}

TEST (builtPlugin, playsAStateRestoredBeforeOrAfterPrepareAsTheToolDoes)
{
    if (ranInAFreshProcess ("builtPlugin.playsAStateRestoredBeforeOrAfterPrepareAsTheToolDoes"))
        return;
    ASSERT_TRUE (builtVst3().exists()) << "the VST3 is not built at " << builtVst3().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName());
    const auto stateFile = dataFolderLocation::factory().getChildFile ("default_preset.dat");
    juce::MemoryBlock state;
    ASSERT_TRUE (stateFile.loadFileAsData (state)) << stateFile.getFullPathName();
    const auto wrapped = wrapComponentState (state);

    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav");
    auto input = notesAfterSilence();
    input.resize ((size_t) rate); // the silence and the first notes
    writeWav (in, input);
    const auto reference = renderWithTool (in, 512, stateFile.getFullPathName());
    ASSERT_EQ (reference.size(), input.size());

    constexpr int runs = 10;
    for (int run = 0; run < runs; ++run)
        for (bool before : { true, false })
        {
            juce::String error;
            auto plugin = loadBuiltPlugin (error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->setPlayConfigDetails (2, 2, rate, 512);
            if (before)
                plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
            plugin->prepareToPlay (rate, 512);
            if (! before)
                plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
            const auto played = play (*plugin, input, 512);
            plugin->releaseResources();
            EXPECT_LT (differenceDb (played, reference), -100.0)
                << "run " << run << ", state restored " << (before ? "before" : "after") << " prepare";
        }
}

TEST (builtPlugin, aFreshLv2InstancePlaysFromSilenceAsTheToolDoes)
{
    if (ranInAFreshProcess ("builtPlugin.aFreshLv2InstancePlaysFromSilenceAsTheToolDoes"))
        return;
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    // Its data folder has no default preset of its own: the fresh instance plays the factory one, as the tool does.
    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName());
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav");
    const auto input = notesAfterSilence();
    writeWav (in, input);
    const auto reference = renderWithTool (in, 4096);

    juce::LV2PluginFormat lv2;
    lv2.searchPathsForPlugins (juce::FileSearchPath (builtLv2().getParentDirectory().getFullPathName()), true, false);
    juce::String error;
    auto plugin = instantiate (lv2, juce::String (pluginUri), error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setPlayConfigDetails (2, 2, rate, 256);
    plugin->prepareToPlay (rate, 256);
    const auto played = play (*plugin, input, 256);
    plugin->releaseResources();
    EXPECT_LT (differenceDb (played, reference), -100.0);
    EXPECT_GE (firstSound (played), onset) << "output before the input";
}

// jalv, an LV2 host of its own, on a dummy JACK server in freewheel: a fresh instance of each of the bundle's LV2s
// (with a MIDI input, and without one) plays the factory default preset from silence exactly as the tool renders it.
TEST (builtPlugin, playsInJalvFromSilenceAsTheToolDoes)
{
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav");
    const auto input = notesAfterSilence();
    writeWav (in, input);
    const auto reference = renderWithTool (in, 4096);

    for (const auto& uri : { pluginUri, pluginUri + ":nomidi" })
    {
        // The test's clients wait for the server; jalv starts once it runs.
        const std::string client = "tfplugin";
        jalvOnDummyJack host ("tfjalv" + std::to_string (getpid()) + (uri == pluginUri ? "" : "n"), client, uri, input,
                              builtLv2().getParentDirectory(), pluginDataFolder());
        ASSERT_TRUE (host.problem.isEmpty()) << uri << ": " << host.problem;
        juce::String failure;
        const auto played = host.io.run (client, [&] { return host.jalv.running(); }, failure);
        ASSERT_EQ (played.size(), input.size()) << uri << ": nothing came back from jalv: " << failure;
        const auto db = differenceDb (played, reference);
        std::cout << "jalv, " << uri << ": " << db << " dB against the tool\n";
        EXPECT_LT (db, -100.0) << uri;
        EXPECT_GE (firstSound (played), onset) << uri << ": output before the input";
    }
}

// The state stream `tubeforge-cli render --preset` plays for a factory preset, saved to a file (empty on failure).
juce::File savedPresetState (const juce::String& preset, const juce::File& in, const juce::File& state)
{
    int code = 0;
    const auto report = runTool ({ "render", "--data", dataFolderLocation::factory().getFullPathName(), "--preset",
                                   preset, "--save-state", state.getFullPathName(), in.getFullPathName(),
                                   state.getSiblingFile ("unused.wav").getFullPathName() },
                                 code);
    EXPECT_EQ (code, 0) << report;
    return state;
}

// jalv lists every factory preset as a preset of the plug-in (its console's "presets"), and one of them loaded by
// its URI ("preset URI") plays as `tubeforge-cli render --preset` of the same preset.
TEST (builtPlugin, jalvListsEveryFactoryPresetAndPlaysOneAsTheToolDoes)
{
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav");
    const auto input = notesAfterSilence();
    writeWav (in, input);
    const juce::String chosen = "AC30 Lead";
    const auto state = savedPresetState (chosen, in, tmp.file ("chosen.dat"));
    const auto reference = renderWithTool (in, 4096, state.getFullPathName());
    ASSERT_EQ (reference.size(), input.size());
    ASSERT_GT (differenceDb (renderWithTool (in, 4096), reference), -20.0) << "the preset sounds as the default";

    const auto factory = factoryPresetNames();
    ASSERT_EQ (factory.size(), 36);

    const std::string client = "tfpresets";
    const auto log = tmp.file ("jalv.log");
    // Its console's answers reach the log line by line.
    jalvOnDummyJack host ("tfjalvp" + std::to_string (getpid()), client, pluginUri, input,
                          builtLv2().getParentDirectory(), pluginDataFolder(), log);
    ASSERT_TRUE (host.problem.isEmpty()) << host.problem;
    auto& jalv = host.jalv;

    // Every line "URI (label)" jalv printed for a preset of the plug-in, by label.
    const auto listed = [&] {
        std::map<juce::String, juce::String> presets;
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        {
            const auto from = line.indexOf (juce::String (pluginUri + ":preset"));
            if (from >= 0 && line.endsWithChar (')'))
            {
                const auto text = line.substring (from);
                presets[text.fromFirstOccurrenceOf (" (", false, false).dropLastCharacters (1)]
                    = text.upToFirstOccurrenceOf (" ", false, false);
            }
        }
        return presets;
    };
    ASSERT_TRUE (jalv.send ("presets\n"));
    std::map<juce::String, juce::String> presets;
    for (int wait = 0; wait < 1200 && jalv.running() && (presets = listed()).size() < 36; ++wait)
        juce::Thread::sleep (100);
    juce::Thread::sleep (500);
    presets = listed();
    ASSERT_EQ (presets.size(), 36u) << jalv.report();
    for (const auto& name : factory)
        EXPECT_EQ (presets.count (name), 1u) << "jalv does not list the factory preset " << name;

    // Loads it; jalv prints the plug-in's controls once the preset is in.
    ASSERT_EQ (presets.count (chosen), 1u);
    ASSERT_TRUE (jalv.send ("preset " + presets[chosen] + "\n"));
    for (int wait = 0; wait < 1200 && jalv.running() && ! log.loadFileAsString().contains ("_switch_5 = "); ++wait)
        juce::Thread::sleep (100);
    ASSERT_TRUE (log.loadFileAsString().contains ("_switch_5 = ")) << jalv.report();

    juce::String failure;
    const auto played = host.io.run (client, [&] { return jalv.running(); }, failure);
    ASSERT_EQ (played.size(), input.size()) << "nothing came back from jalv: " << failure;
    const auto db = differenceDb (played, reference);
    std::cout << "jalv, preset " << chosen << ": " << db << " dB against the tool\n";
    EXPECT_LT (db, -100.0);
}

// The magnitude of one frequency in a stretch of samples.
double magnitudeAt (const std::vector<float>& x, size_t from, size_t to, double hz)
{
    std::complex<double> sum;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * pi * hz * (double) i / rate);
    return std::abs (sum) / (double) (to - from);
}

TEST (builtPlugin, automatedBassRendersOfflineTheSameEveryTimeFromTheBlockItArrivesIn)
{
    if (ranInAFreshProcess ("builtPlugin.automatedBassRendersOfflineTheSameEveryTimeFromTheBlockItArrivesIn"))
        return;
    ASSERT_TRUE (builtVst3().exists()) << "the VST3 is not built at " << builtVst3().getFullPathName();
    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName());
    // A low and a middle tone, steady: the bass control moves the first against the second.
    constexpr int block = 512, blocks = 48, changeBlock = 24;
    std::vector<float> input ((size_t) (block * blocks));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.05 * std::sin (2.0 * pi * 93.75 * (double) i / rate)
                            + 0.05 * std::sin (2.0 * pi * 1031.25 * (double) i / rate));

    // One offline render of the factory default preset, restored as a host restores a session; `bass` >= 0 is
    // written to the host's "Bass" just before block changeBlock.
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    const auto wrapped = wrapComponentState (state);
    const auto render = [&] (float bass) {
        juce::String error;
        auto plugin = loadBuiltPlugin (error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin == nullptr)
            return std::vector<float>();
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        plugin->setNonRealtime (true);
        plugin->setPlayConfigDetails (2, 2, rate, block);
        plugin->prepareToPlay (rate, block);
        auto* parameter = plugin->getParameters()[1];
        EXPECT_EQ (parameter->getName (100), "Bass");
        EXPECT_NEAR (parameter->getValue(), 0.5f, 1e-4f) << "the restored bass knob sits at 5";
        EXPECT_EQ (parameter->getText (parameter->getValue(), 100), "Pos 5.00");
        EXPECT_NEAR (parameter->getValueForText ("Pos 5.00"), 0.5f, 1e-6f);
        EXPECT_NEAR (parameter->getValueForText (parameter->getText (0.8f, 100)), 0.8f, 1e-4f);
        EXPECT_EQ (plugin->getParameters()[21]->getText (0.3f, 100), "Not automated") << "Misc 1 is bound to nothing";
        auto played = play (*plugin, input, block, [&] (int b) {
            if (b == changeBlock && bass >= 0.0f)
                parameter->setValue (bass);
        });
        if (bass >= 0.0f)
            EXPECT_NEAR (parameter->getValue(), bass, 1e-4f);
        plugin->releaseResources();
        return played;
    };
    const auto steady = render (-1.0f);
    const auto boosted = render (1.0f);
    const auto again = render (1.0f);
    const auto cut = render (0.0f);
    ASSERT_EQ (boosted.size(), input.size());
    EXPECT_EQ (boosted, again) << "two offline renders of the same automation differ";

    const size_t changeAt = (size_t) (changeBlock * block);
    int firstChange = -1;
    for (size_t i = 0; i < boosted.size() && firstChange < 0; ++i)
        if (boosted[i] != steady[i])
            firstChange = (int) i;
    EXPECT_EQ (firstChange >= 0 ? firstChange / block : -1, changeBlock) << "the change did not start in its block";

    // The last quarter of a second: the low tone against the middle one.
    const size_t from = input.size() - (size_t) (rate / 4), to = input.size();
    const auto lowOverMid = [&] (const std::vector<float>& x) {
        return 20.0 * std::log10 (magnitudeAt (x, from, to, 93.75) / magnitudeAt (x, from, to, 1031.25));
    };
    EXPECT_GT (lowOverMid (boosted), lowOverMid (steady) + 1.0) << "bass at 10 does not raise the low band";
    EXPECT_LT (lowOverMid (cut), lowOverMid (steady) - 1.0) << "bass at 0 does not lower the low band";
    EXPECT_GT (changeAt, 0u);
}
} // namespace
} // namespace tubeforge::test
