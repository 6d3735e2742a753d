// jalv, an LV2 host of its own, loading five factory presets one after the other ("preset URI" on its console)
// while a steady tone plays through the built LV2 on a dummy JACK server in freewheel: the plug-in restores each
// while it plays, so jalv never cuts its audio off for a load, and each new rig cross-fades in from what the old one
// played (no sample-to-sample step larger than the tone's own through any of the presets, as `tubeforge-cli render
// --preset` plays them). Fails when the tool or the LV2 has not been built.

#include "tests/engine/builtplugin.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/hostsound.h"
#include "tests/support/jalvondummyjack.h"
#include "tests/support/signalsteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <atomic>
#include <map>
#include <thread>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;

const std::string pluginUri = "https://korvane-electronics.com/plugins/tubeforge4";

std::vector<float> steadyTone (double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.1 * std::sin (2.0 * pi * 196.0 * (double) i / rate));
    return x;
}

// The largest step of the tone through a preset, as the tool renders it from the rig's start ("" for the default
// preset): a rig that comes in after a load starts from rest as it does there.
double steadyStep (const juce::String& preset, const juce::File& in)
{
    const auto out = in.getSiblingFile ("steady.wav");
    juce::StringArray args { "render", "--data", dataFolderLocation::factory().getFullPathName() };
    if (preset.isNotEmpty())
        args.addArray ({ "--preset", preset });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    int code = -1;
    const auto report = runTool (args, code);
    EXPECT_EQ (code, 0) << report;
    const auto y = readWav (out);
    return largestStep (y, 1, y.size());
}

TEST (builtPlugin, jalvLoadsFivePresetsWhilePlayingWithoutAStep)
{
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const juce::StringArray chosen { "8808 Clean", "Ashgrove Crunch", "TC30 Lead", "Parlour 40 Clean",
                                     "Profiler 30 Crunch" };
    temporaryFolder tmp;
    const auto in = tmp.file ("tone.wav");
    writeWav (in, steadyTone (4.0));
    double steady = steadyStep ({}, in);
    for (const auto& preset : chosen)
        steady = std::max (steady, steadyStep (preset, in));
    ASSERT_GT (steady, 0.0);

    // Long enough for the five loads to land inside it however fast jalv runs in freewheel.
    const auto input = steadyTone (300.0);
    const std::string client = "tfloads";
    const auto log = tmp.file ("jalv.log");
    jalvOnDummyJack host ("tfjalvl" + std::to_string (getpid()), client, pluginUri, input,
                          builtLv2().getParentDirectory(), pluginDataFolder(), log);
    ASSERT_TRUE (host.problem.isEmpty()) << host.problem;
    auto& jalv = host.jalv;

    // The presets' URIs, from jalv's list ("URI (label)" lines).
    ASSERT_TRUE (jalv.send ("presets\n"));
    std::map<juce::String, juce::String> presets;
    const auto listed = [&] {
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
    };
    for (int wait = 0; wait < 1200 && jalv.running() && presets.size() < 36; ++wait, listed())
        juce::Thread::sleep (100);
    for (const auto& preset : chosen)
        ASSERT_EQ (presets.count (preset), 1u) << preset << "\n" << jalv.report();

    std::vector<float> played;
    juce::String failure;
    std::atomic<bool> finished { false };
    std::thread playing ([&] {
        played = host.io.run (client, [&] { return jalv.running(); }, failure);
        finished = true;
    });
    // jalv prints the plug-in's controls once a preset is in.
    const auto shown = [&] {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            count += line.contains ("_switch_5 = ") ? 1 : 0;
        return count;
    };
    juce::Thread::sleep (300);
    int loaded = 0;
    for (const auto& preset : chosen)
    {
        const int before = shown();
        ASSERT_TRUE (jalv.send ("preset " + presets[preset] + "\n"));
        for (int wait = 0; wait < 1200 && jalv.running() && shown() == before; ++wait)
            juce::Thread::sleep (50);
        loaded += finished ? 0 : 1;
    }
    playing.join();
    ASSERT_EQ (played.size(), input.size()) << "nothing came back from jalv: " << failure;
    EXPECT_EQ (loaded, chosen.size()) << "the tone ran out before the presets had loaded";

    // After the first sound no step above the tone's own. (In freewheel jalv runs the plug-in as fast as it can without
    // telling it so, so a load lasts many seconds of the tone and the rig's fade plays out into silence meanwhile:
    // the silence is not what this test looks at; a host playing in real time is the processor's load test.)
    const int first = firstSound (played);
    ASSERT_GE (first, 0) << "jalv played nothing";
    const double step = largestStep (played, (size_t) first + (size_t) (0.5 * rate), played.size());
    std::cout << "jalv, five presets loaded while playing: largest step " << step
              << " (the tone's own through the presets: " << steady << ")\n";
    EXPECT_LE (step, steady * 1.01);
}
} // namespace
} // namespace tubeforge::test
