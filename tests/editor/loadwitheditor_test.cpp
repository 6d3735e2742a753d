// A preset loaded from the preset buttons while the rig plays live and its editor is open: the new rig's panels
// are built on the message thread while the rig plays, never while the audio thread is held off it.
#include "tests/editor/editorfixture.h"
#include "tests/engine/loadpaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace tubeforge::test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

void fillGuitar (juce::AudioBuffer<float>& buffer, long start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) (start + i) / sampleRate;
        const auto x = (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}
} // namespace

TEST (loadWithEditor, thePresetButtonsKeepTheRigPlayingWhileTheNewPanelsAreBuilt)
{
    editorWorld world;
    auto& engine = world.engine();
    ASSERT_GE (factoryPrograms().size(), 8u);
    pacedAudio audio (*world.processor, sampleRate, blockSize, 20000, fillGuitar);
    audio.waitForBlock (80);
    for (const int program : { 7, 0, 3 })
    {
        const int held = engine.getHeldBlockCount(), takeovers = engine.getTakeoverCount();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        presetButtons (*world.processor, program);
        std::cout << factoryPrograms()[(size_t) program].name << ": load " << juce::Time::getMillisecondCounterHiRes() - start
                  << " ms, " << engine.getHeldBlockCount() - held << " block(s) held\n";
        pump (20);
        audio.waitForBlock (audio.blocksPlayed + 40);
        EXPECT_EQ (engine.getTakeoverCount(), takeovers + 1) << "the load was not built beside the playing rig";
        // The rigs swap under a hold of a moment; the panels, a host's parameter names and the preset's origin,
        // read from files, take many blocks' time and come after it.
        EXPECT_LE (engine.getHeldBlockCount() - held, 2)
            << factoryPrograms()[(size_t) program].name << ": blocks that could not run the rig";
        EXPECT_NE (world.panelAt (0), nullptr) << "no panel shown for the new rig";
    }
    audio.finish();
}
} // namespace tubeforge::test
