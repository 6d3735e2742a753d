// Components of the playing amplifier changed through its tweak page while the engine runs its audio blocks: the
// cathode resistor, the cathode bypass capacitor and the volume pot's taper, each chosen in its dialog with the
// mouse and keys, and each heard in the engine's own output (a 1 kHz tone through the processor), not in a copy.

#include "tests/editor/editorfixture.h"
#include "tests/editor/tweakpagesupport.h"

#include "circuits/spice/netlist/componentvalues.h"
#include "gui/tweak/valuedialogs.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace tubeforge::test
{
namespace
{
// Plays a quiet 1 kHz tone through the processor for the given time and returns the level of the last quarter
// second of its output in dB.
struct tonePlayer
{
    jAudioProcessor& processor;
    double phase = 0;

    double play (double seconds)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        const int blocks = (int) std::ceil (seconds * 48000.0 / 512.0), measured = 24;
        double sum = 0;
        long count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto v = (float) (0.02 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
            processor.processBlock (block, midi);
            if (b >= blocks - measured)
                for (int i = 0; i < 512; ++i)
                    sum += (double) block.getSample (0, i) * block.getSample (0, i), ++count;
        }
        return 10.0 * std::log10 (std::max (sum / (double) std::max (count, 1L), 1e-20));
    }

    // Plays on, with the message loop running, until the output level leaves the one before by more than the given
    // step (the engine has taken the new component), then for half a second more; returns the settled level.
    double playUntilItMoves (double before, double step)
    {
        for (int tries = 0; tries < 60; ++tries)
        {
            pump (20);
            if (std::abs (play (0.3) - before) > step)
                return play (0.5);
        }
        return play (0.3);
    }
};

// Opens the part's dialog with a click, picks the value and multiplier with keys and applies; true when the dialog
// took the value and closed.
template <class Dialog>
bool choose (tweakPageOfTheAmp& page, circuitpanel& panel, const juce::String& part, const juce::String& value,
             const juce::String& multiplier)
{
    auto* dialog = page.open<Dialog> (panel, part);
    if (dialog == nullptr || ! chooseWithKeys (*page.w.window->peer(), dialog->getValueBox(), value)
        || ! chooseWithKeys (*page.w.window->peer(), dialog->getMultiplierBox(), multiplier))
        return false;
    page.pressApply (*dialog);
    EXPECT_EQ (panel.getOpenDialog(), nullptr) << dialog->getMessage();
    return panel.getOpenDialog() == nullptr;
}

TEST (tweakPageOnTheRunningRig, aResistorACapacitorAndAPotsTaperChangedInTheirDialogsChangeTheEnginesOutput)
{
    tweakPageOfTheAmp page;
    ASSERT_NE (page.area, nullptr);
    tonePlayer tone { *page.w.processor };
    const double start = tone.play (1.0);
    ASSERT_GT (start, -80.0) << "the amplifier plays";
    EXPECT_NEAR (tone.play (0.5), start, 0.1) << "the level is steady before any change";

    // The first stage's cathode resistor, 1k to 4.7k: a larger unbypassed cathode lowers the stage's gain.
    const auto [stageCircuit, stagePanel] = stage (*page.area, "amp_8808_v1a");
    ASSERT_NE (stagePanel, nullptr);
    ASSERT_TRUE (choose<tweak_resistor> (page, *stagePanel, "R3", "4.70", "1k"));
    const double afterResistor = tone.playUntilItMoves (start, 0.3);
    EXPECT_LT (afterResistor, start - 0.5) << start << " dB before, " << afterResistor << " dB after";

    // Its bypass capacitor, 680 nF to 2.2 nF: the cathode no longer bypassed at 1 kHz, the gain falls further.
    ASSERT_TRUE (choose<tweak_capacitor> (page, *stagePanel, "C21", "2.20", "nF"));
    EXPECT_NEAR (capacitorFarads (decodeCapacitorValue (stageCircuit->getParameter ("C21"))), 2.2e-9, 1e-15);
    const double afterCapacitor = tone.playUntilItMoves (afterResistor, 0.5);
    EXPECT_LT (afterCapacitor, afterResistor - 1.0) << afterResistor << " dB before, " << afterCapacitor << " dB after";

    // The volume pot's taper, linear to an audio taper: at the same knob position the pot passes less.
    const auto [toneCircuit, tonePanel] = stage (*page.area, "tonestack_8808");
    ASSERT_NE (tonePanel, nullptr);
    const double position = toneCircuit->getParameter ("POSITION_RPOT_LEAD");
    ASSERT_GT (position, 0.15) << "a knob position where the tapers differ";
    ASSERT_LT (position, 0.85);
    auto* pot = page.open<tweak_resistor> (*tonePanel, "RPOT_LEAD");
    ASSERT_NE (pot, nullptr);
    ASSERT_TRUE (pot->isPotentiometer());
    pot->getTaperBox().setSelectedId (8, juce::sendNotificationSync);
    ASSERT_EQ (pot->getTaper(), 8);
    page.pressApply (*pot);
    ASSERT_EQ (tonePanel->getOpenDialog(), nullptr) << pot->getMessage();
    const double afterTaper = tone.playUntilItMoves (afterCapacitor, 0.5);
    EXPECT_LT (afterTaper, afterCapacitor - 1.0) << afterCapacitor << " dB before, " << afterTaper << " dB after";
    std::cout << "engine output at 1 kHz: " << start << " dB, R3 4.7k " << afterResistor << " dB, C21 2.2 nF "
              << afterCapacitor << " dB, audio taper " << afterTaper << " dB\n";
}
// A tone played through the processor on a thread of its own, as an audio device plays, block after block until
// it is stopped; each block's peak is kept, with whether it played while the dialog's apply was under way.
struct toneOnItsOwnThread
{
    jAudioProcessor& processor;
    std::atomic<bool> during { false }, stop { false };
    std::vector<std::pair<float, bool>> peaks;
    std::thread thread;

    explicit toneOnItsOwnThread (jAudioProcessor& p, double phase) : processor (p)
    {
        peaks.reserve (1 << 16);
        thread = std::thread ([this, phase]() mutable {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                for (int i = 0; i < 512; ++i)
                {
                    const auto v = (float) (0.02 * std::sin (phase));
                    phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
                    block.setSample (0, i, v);
                    block.setSample (1, i, v);
                }
                const bool applying = during.load();
                processor.processBlock (block, midi);
                if (peaks.size() < peaks.capacity())
                    peaks.emplace_back (block.getMagnitude (0, 0, 512), applying && during.load());
            }
        });
    }
    ~toneOnItsOwnThread() { finish(); }
    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

TEST (tweakPageOnTheRunningRig, aComponentAppliedWhileATonePlaysKeepsItPlaying)
{
    tweakPageOfTheAmp page;
    ASSERT_NE (page.area, nullptr);
    tonePlayer tone { *page.w.processor };
    ASSERT_GT (tone.play (1.0), -80.0) << "the amplifier plays";
    const auto [stageCircuit, stagePanel] = stage (*page.area, "amp_8808_v1a");
    ASSERT_NE (stagePanel, nullptr);
    auto* dialog = page.open<tweak_resistor> (*stagePanel, "R3");
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (chooseWithKeys (*page.w.window->peer(), dialog->getValueBox(), "2.20"));

    toneOnItsOwnThread player (*page.w.processor, tone.phase);
    pump (200);
    player.during = true;
    page.pressApply (*dialog);
    player.during = false;
    pump (200);
    player.finish();
    ASSERT_EQ (stagePanel->getOpenDialog(), nullptr) << "the dialog took the value";
    snapshot (page.w.window->content(), "tweakPage_appliedWhilePlaying");
    EXPECT_NEAR (resistorOhms (decodeResistorValue (stageCircuit->getParameter ("R3"))), 2200.0, 1e-6);

    // The steady tone's block peak before the apply; a block under a hundredth of it is heard as a gap.
    float steady = 0.0f;
    int before = 0, whileApplying = 0, silent = 0;
    for (const auto& [peak, applying] : player.peaks)
    {
        if (! applying && whileApplying == 0)
            steady = std::max (steady, peak), ++before;
        whileApplying += applying ? 1 : 0;
        silent += peak < 0.01f * steady ? 1 : 0;
    }
    ASSERT_GT (before, 10);
    ASSERT_GT (whileApplying, 0) << "blocks played while the change was applied";
    float lowest = steady;
    for (const auto& [peak, applying] : player.peaks)
        lowest = applying ? std::min (lowest, peak) : lowest;
    std::cout << whileApplying << " blocks played while R3 was applied, the quietest at "
              << 20.0 * std::log10 (std::max (lowest, 1e-9f) / steady) << " dB of the steady peak\n";
    // The whole update silenced every block it overlapped. Now the module plays on, and a block that misses the
    // chain while a result is put into service (its thread held off the processor on a busy machine) plays on from
    // the recent output: no block falls silent.
    EXPECT_EQ (silent, 0) << silent << " of " << player.peaks.size() << " blocks (" << whileApplying
                                            << " while applying) fell silent; the steady peak was " << steady;
}
} // namespace
} // namespace tubeforge::test
