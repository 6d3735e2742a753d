// A potentiometer's dialog on the tweak page of a factory amplifier: a new taper reaches the live circuit in the
// pot's packed value (and the tone stack's output at the same knob position follows the new curve), the randomize
// button draws a deviation that is shown and packed, the zero button clears it, and a fixed resistor's dialog has no
// taper section. Mouse presses go through the window's peer. Snapshots go to build/gui-screenshots.

#include "tests/editor/editorfixture.h"
#include "tests/editor/tweakpagesupport.h"

#include "circuits/models/tubestage_pattern.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "circuits/spice/tables/pottaper.h"
#include "engine/module.h"
#include "gui/tweak/tweakui.h"
#include "gui/tweak/valuedialogs.h"
#include "tools/cli/offlinerunner.h"

namespace tubeforge::test
{
namespace
{
// The gain at 1 kHz of a fresh tone stack with the lead volume pot's stored value at that knob position.
double volumeGainAt1kHz (const juce::var& pot, double position)
{
    // The runner finds the stage by name in the registry, so the circuits are registered before it
    // is built. This runs on every call of the helper, three times in the taper test.
    registerAllCircuits();
    offlineRunner runner (getCircuitRegistry(), "tonestack_8808", true, 48000.0);
    EXPECT_TRUE (runner.isValid());
    juce::String error;
    // The packed value travels as decimal text of the whole 64-bit integer, so the taper in its
    // upper half reaches the runner along with the resistance.
    EXPECT_TRUE (runner.setParameter ("RPOT_LEAD", pot.toString(), error)) << error;
    EXPECT_TRUE (runner.setParameter ("POSITION_RPOT_LEAD", juce::String (position), error)) << error;
    // Both parameters are in place before the update passes, and the passes come before prepare,
    // so the measurement sees the netlist with this pot and this knob position.
    runNetlistUpdatePasses (runner.getCircuit(), 48000.0);
    runner.prepare();
    return runner.measure (1000.0, 1e-3).gainDb;
}

// The dialog changes the taper from 1 to 8 on the live circuit. The two stored values, before and
// after, are then measured in separate offline runners, so the gains compare the packed values
// alone, free of the rest of the amplifier.
TEST (potentiometerDialog, aNewTaperReachesTheLiveCircuitAndTheVolumeFollowsItsCurve)
{
    tweakPageOfTheAmp page;
    ASSERT_NE (page.area, nullptr);
    const auto [circuit, panel] = stage (*page.area, "tonestack_8808");
    ASSERT_NE (circuit, nullptr);
    const auto before = circuit->getParameter ("RPOT_LEAD");
    // The shift and masks further down need the integer itself; a value held as a double or text
    // would not show the packed bytes.
    ASSERT_TRUE (before.isInt64());
    ASSERT_EQ (decodeResistorValue (before).taper, 1) << "the factory circuit's linear pot";
    // Set before the dialog opens, because its position slider is expected to start from the
    // circuit's 0.5.
    circuit->setParameter ("POSITION_RPOT_LEAD", 0.5, false);

    auto* dialog = page.open<tweak_resistor> (*panel, "RPOT_LEAD");
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (dialog->isPotentiometer());
    auto& tapers = dialog->getTaperBox();
    ASSERT_TRUE (tapers.isVisible());
    // Item texts are read by index, 0 to 31, while the selection goes by ID, and the ID is the
    // taper number: 1 here, 8 after the change.
    ASSERT_EQ (tapers.getNumItems(), 32);
    EXPECT_EQ (tapers.getItemText (0), "Super linear");
    EXPECT_EQ (tapers.getItemText (31), "Dnlop Hot Potz II (b)");
    EXPECT_EQ (tapers.getSelectedId(), 1);
    EXPECT_DOUBLE_EQ (dialog->getPositionSlider().getValue(), 0.5);
    const auto resultBefore = dialog->getResultText();
    EXPECT_EQ (resultBefore, "1.00 MOhm");

    // The synchronous notification runs the box's listeners before this returns, so the checks
    // below need no pump.
    tapers.setSelectedId (8, juce::sendNotificationSync);  // "Audio HV = 10%": half a turn gives a tenth
    EXPECT_EQ (tapers.getText(), "Audio HV = 10%");
    EXPECT_EQ (dialog->getTaper(), 8);
    EXPECT_EQ (dialog->getResultText(), resultBefore) << "the taper leaves the resistance alone";
    snapshot (page.w.window->content(), "potentiometerDialog_audioTaper");
    page.pressApply (*dialog);
    // The message is read only if the assertion fails, which is when a dialog is still open on the
    // panel.
    ASSERT_EQ (panel->getOpenDialog(), nullptr) << dialog->getMessage();

    const auto after = circuit->getParameter ("RPOT_LEAD");
    ASSERT_TRUE (after.isInt64());
    // Shifting right by 32 brings bits 32 to 39 to the bottom and the mask drops what lies above:
    // taper 8 reads as 0x08.
    EXPECT_EQ ((static_cast<juce::int64> (after) >> 32) & 0xff, 8) << "byte 4 holds the taper";
    EXPECT_EQ (static_cast<juce::int64> (after) & 0xffffffff, static_cast<juce::int64> (before) & 0xffffffff)
        << "series, value and deviation stay";
    EXPECT_DOUBLE_EQ ((double) circuit->getParameter ("POSITION_RPOT_LEAD"), 0.5);

    const double linearHalf = volumeGainAt1kHz (before, 0.5), linearTenth = volumeGainAt1kHz (before, 0.1);
    const double audioHalf = volumeGainAt1kHz (after, 0.5);
    // Without this gap the next check would prove little: if half a turn and a tenth sounded
    // alike, a taper that did nothing would pass too.
    EXPECT_LT (linearTenth, linearHalf - 6.0) << "the pot is the stage's volume";
    // Taper 8 at 0.5 gives the same tenth of the track as the linear taper at 0.1, so the two
    // gains must agree.
    EXPECT_NEAR (audioHalf, linearTenth, 0.05) << linearTenth << " dB linear at a tenth, " << linearHalf << " dB linear, " << audioHalf << " dB audio at half a turn";
}

TEST (potentiometerDialog, theRandomizeButtonDrawsAShownAndPackedDeviationAndZeroClearsIt)
{
    tweakPageOfTheAmp page;
    ASSERT_NE (page.area, nullptr);
    const auto [circuit, panel] = stage (*page.area, "tonestack_8808");
    ASSERT_NE (circuit, nullptr);
    auto* dialog = page.open<tweak_resistor> (*panel, "RPOT_TREBLE");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getRandomizeButton().getButtonText(), "!?");
    EXPECT_EQ (dialog->getRandomizeButton().getTooltip(), "Randomize according to tolerance.");
    EXPECT_EQ (dialog->getZeroButton().getTooltip(), "Set randomness to zero");

    // Presses until a deviation other than 0 was drawn (one in 200 draws gives 0).
    for (int press = 0; press < 5 && dialog->getRandomness() == 0; ++press)
        page.w.click (dialog->getRandomizeButton()), pump (30);
    const int drawn = dialog->getRandomness();
    // A 0 after five presses would need five zero draws in a row, so it practically means that the
    // button does nothing.
    ASSERT_NE (drawn, 0);
    EXPECT_GE (drawn, -100);
    EXPECT_LE (drawn, 99);
    EXPECT_EQ (static_cast<int> (dialog->getRandomnessSlider().getValue()), drawn) << "the slider shows it";
    // The circuit still holds the old value here; only the deviation is replaced, which gives the
    // text the dialog must show before Apply.
    auto expected = decodeResistorValue (circuit->getParameter ("RPOT_TREBLE"));
    expected.deviation = drawn;
    EXPECT_EQ (dialog->getResultText(), formatResistorValue (expected)) << "the result shows it";
    snapshot (page.w.window->content(), "potentiometerDialog_randomized");
    page.pressApply (*dialog);
    ASSERT_EQ (panel->getOpenDialog(), nullptr) << dialog->getMessage();
    const auto packed = decodeResistorValue (circuit->getParameter ("RPOT_TREBLE"));
    EXPECT_EQ (packed.deviation, drawn);
    EXPECT_EQ (packed.taper, 1) << "the taper stays";
    // The panel's own label for the part must follow the applied value as well, not just the
    // circuit.
    EXPECT_EQ (panel->findPart ("RPOT_TREBLE")->valueText, formatResistorValue (expected));

    dialog = page.open<tweak_resistor> (*panel, "RPOT_TREBLE");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getRandomness(), drawn) << "opened again it shows the stored deviation";
    EXPECT_EQ (static_cast<int> (dialog->getRandomnessSlider().getValue()), drawn);
    page.w.click (dialog->getZeroButton());
    pump (30);
    EXPECT_EQ (dialog->getRandomness(), 0);
    EXPECT_EQ (dialog->getRandomnessSlider().getValue(), 0.0);
    page.pressApply (*dialog);
    ASSERT_EQ (panel->getOpenDialog(), nullptr) << dialog->getMessage();
    // Read from the circuit after Apply, so this covers the stored value and not only the dialog's
    // fields.
    EXPECT_EQ (decodeResistorValue (circuit->getParameter ("RPOT_TREBLE")).deviation, 0);
}

TEST (potentiometerDialog, aFixedResistorsDialogHasNoTaperSectionAndIsShorter)
{
    tweakPageOfTheAmp page;
    ASSERT_NE (page.area, nullptr);
    const auto [amp, ampPanel] = stage (*page.area, "amp_8808_v1a");
    ASSERT_NE (amp, nullptr);
    auto* fixed = page.open<tweak_resistor> (*ampPanel, "R3");
    ASSERT_NE (fixed, nullptr);
    EXPECT_FALSE (fixed->isPotentiometer());
    EXPECT_FALSE (fixed->getTaperBox().isVisible());
    EXPECT_FALSE (fixed->getTaperPicture().isVisible());
    EXPECT_FALSE (fixed->getPositionSlider().isVisible());
    EXPECT_FALSE (fixed->getMapNameEditor().isVisible());
    EXPECT_TRUE (fixed->getRandomnessSlider().isVisible());
    // Taken while the dialog is open, for the comparison with the potentiometer's dialog at the
    // end.
    const int fixedHeight = fixed->getHeight();
    snapshot (page.w.window->content(), "potentiometerDialog_fixedResistor");
    const auto stored = amp->getParameter ("R3");
    page.pressApply (*fixed);
    ASSERT_EQ (ampPanel->getOpenDialog(), nullptr) << fixed->getMessage();
    // Applying untouched fields decodes and packs the value again, and that round trip must not
    // alter it.
    EXPECT_EQ (amp->getParameter ("R3"), stored) << "unchanged fields write the same value";
    EXPECT_TRUE (amp->getParameter ("POSITION_R3").isVoid()) << "a fixed resistor has no position";
    // Taper 0 marks the fixed resistor, whereas the linear pots above carry 1.
    EXPECT_EQ (decodeResistorValue (stored).taper, 0);

    const auto [tone, tonePanel] = stage (*page.area, "tonestack_8808");
    ASSERT_NE (tone, nullptr);
    auto* pot = page.open<tweak_resistor> (*tonePanel, "RPOT_MID");
    ASSERT_NE (pot, nullptr);
    EXPECT_TRUE (pot->getTaperBox().isVisible());
    EXPECT_TRUE (pot->getTaperPicture().isVisible());
    EXPECT_GT (pot->getHeight(), fixedHeight + 300);
    pot->sayAndClose ("Done");
    pump (50);
}
} // namespace
} // namespace tubeforge::test
