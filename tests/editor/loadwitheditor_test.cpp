// A preset loaded from the preset buttons while the rig plays live and its editor is open: the new rig's panels
// are built on the message thread while the rig plays, never while the audio thread is held off it; and once the new
// rig plays, its panels coming up (their controls showing the rig's values) never interrupt it.
#include "gui/presets/unsavedchanges.h"
#include "tests/editor/editorfixture.h"
#include "tests/engine/loadpaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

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

// The panels put up on the shown rack, and those of them put up while a load held the audio thread off the rig.
class panelWatch : private juce::ComponentListener
{
public:
    panelWatch (juce::Component& r, const jcEngine& e) : rack (r), engine (e), children (r.getNumChildComponents())
    {
        rack.addComponentListener (this);
    }
    ~panelWatch() override { rack.removeComponentListener (this); }

    int added = 0, addedWhileHeld = 0;

private:
    void componentChildrenChanged (juce::Component&) override
    {
        const int now = rack.getNumChildComponents();
        if (now > children)
        {
            added += now - children;
            if (engine.isLoadHeld())
                addedWhileHeld += now - children;
        }
        children = now;
    }

    juce::Component& rack;
    const jcEngine& engine;
    int children;
};
} // namespace

TEST (loadWithEditor, thePresetButtonsKeepTheRigPlayingWhileTheNewPanelsAreBuilt)
{
    editorWorld world;
    auto& engine = world.engine();
    ASSERT_GE (factoryPrograms().size(), 8u);
    auto* rack = world.gui().getShownBackground();
    ASSERT_NE (rack, nullptr);
    pacedAudio audio (*world.processor, sampleRate, blockSize, 20000, fillGuitar);
    audio.waitForBlock (80);
    for (const int program : { 7, 0, 3 })
    {
        const auto& name = factoryPrograms()[(size_t) program].name;
        const int held = engine.getHeldBlockCount(), takeovers = engine.getTakeoverCount();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        panelWatch panels (*rack, engine);
        presetButtons (*world.processor, program);
        std::cout << name << ": load " << juce::Time::getMillisecondCounterHiRes() - start << " ms, "
                  << engine.getHeldBlockCount() - held << " block(s) held, " << panels.added << " panel(s) put up\n";
        pump (20);
        audio.waitForBlock (audio.blocksPlayed + 40);
        EXPECT_EQ (engine.getTakeoverCount(), takeovers + 1) << name << ": the load was not built beside the playing rig";
        // The rigs swap under a hold of a moment, while the audio thread plays on from the recent output; the
        // panels, a host's parameter names and the preset's origin, read from files, come after it, with the new
        // rig playing. (How many blocks the hold itself takes depends on the machine's load, not on this.)
        EXPECT_GT (panels.added, 0) << name << ": no panel put up for the new rig";
        EXPECT_EQ (panels.addedWhileHeld, 0) << name << ": panels built while the audio thread was held off the rig";
        EXPECT_NE (world.panelAt (0), nullptr) << name << ": no panel shown for the new rig";
    }
    audio.finish();
}

namespace
{
constexpr int soundBlockSize = 512; // the editor world's prepared block size

// The played input: a steady chord, the same for every sample index in every render.
void fillChord (juce::AudioBuffer<float>& buffer, long start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) (start + i) / sampleRate;
        const auto x = (float) (0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t)
                                + 0.04 * std::sin (2.0 * juce::MathConstants<double>::pi * 293.7 * t));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}

// A load as the editor makes it: a preset manager's Load button (a factory program), or the header's next arrow.
struct editorLoad
{
    const char* name;
    int program; // -1: the next arrow
};

const editorLoad editorLoads[] = { { "browserAshgroveCrunch", 7 },
                                   { "browserTC30Lead", 14 },
                                   { "nextArrow", -1 } };

void PrintTo (const editorLoad& load, std::ostream* os)
{
    *os << load.name;
}

class loadWithEditorSound : public ::testing::TestWithParam<editorLoad>
{
};
} // namespace

TEST_P (loadWithEditorSound, theNewRigPlaysOnAsRenderedFreshWhileItsPanelsComeUp)
{
    const auto& load = GetParam();
    editorWorld world;
    auto& engine = world.engine();
    ASSERT_GE (factoryPrograms().size(), 15u);
    constexpr int steadyBlocks = (int) (0.5 * sampleRate / soundBlockSize);
    constexpr int maxBlocks = 100 * steadyBlocks;
    std::vector<int> fades ((size_t) maxBlocks, 0);
    pacedAudio audio (*world.processor, sampleRate, soundBlockSize, maxBlocks, fillChord,
                      [&] (int b) { fades[(size_t) b] = engine.getTakeoverFadeCount(); });
    // The message thread runs throughout, as the program's does: the panels are built and show their values.
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocksPlayed >= steadyBlocks; }));
    const int loadFrom = audio.blocksPlayed;
    if (load.program >= 0)
    {
        const auto& p = factoryPrograms()[(size_t) load.program];
        loadPresetAskingFirst (world.gui(), engine, p.bank.getFileName(), p.id);
    }
    else
        stepPresetAskingFirst (world.gui(), engine, 1);
    const int loadTo = audio.blocksPlayed;
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocksPlayed >= loadTo + steadyBlocks; }));
    const int total = audio.finish();
    ASSERT_GE (total, loadTo + steadyBlocks) << "the audio thread stopped early";

    int to = -1;
    for (size_t i = 0; i < factoryPrograms().size(); ++i)
        if (factoryPrograms()[i].id == engine.getStateTree().getProperty ("preset_uuid").toString())
            to = (int) i;
    ASSERT_GE (to, 0) << "the loaded preset is not a factory program";
    ASSERT_TRUE (load.program < 0 || to == load.program);
    int takeover = -1;
    for (int b = loadFrom; b < total && takeover < 0; ++b)
        if (fades[(size_t) b] > fades[(size_t) b - 1])
            takeover = b;
    ASSERT_GE (takeover, 0) << "the load was not built beside the playing rig";

    // After the cross-fade: the new rig as rendered fresh from the takeover, sample for sample, to the end.
    const auto fresh = freshRender (to, takeover, total - takeover, sampleRate, soundBlockSize, fillChord);
    const int fadeBlocks = (int) std::ceil (jcEngine::besideCrossfadeSeconds * sampleRate / soundBlockSize);
    const auto& played = audio.played;
    const auto rms = [] (const float* x, int n) {
        double e = 0.0;
        for (int i = 0; i < n; ++i)
            e += (double) x[i] * x[i];
        return std::sqrt (e / n);
    };
    int firstDifferent = -1;
    for (int i = (takeover + fadeBlocks + 1) * soundBlockSize; i < total * soundBlockSize && firstDifferent < 0; ++i)
        if (played[(size_t) i] != fresh[(size_t) (i - takeover * soundBlockSize)])
            firstDifferent = i;
    std::cout << factoryPrograms()[(size_t) to].name << ": takeover " << loadTo - takeover << " block(s) before the load returned\n";
    if (firstDifferent >= 0)
    {
        const int b = firstDifferent / soundBlockSize;
        ADD_FAILURE() << factoryPrograms()[(size_t) to].name << ": the new rig differs from a fresh render from "
                      << (b - takeover) * soundBlockSize / sampleRate * 1000.0 << " ms after its takeover on (level "
                      << rms (played.data() + (size_t) b * soundBlockSize, soundBlockSize) << " against "
                      << rms (fresh.data() + (size_t) (b - takeover) * soundBlockSize, soundBlockSize) << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (editor, loadWithEditorSound, ::testing::ValuesIn (editorLoads),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace tubeforge::test
