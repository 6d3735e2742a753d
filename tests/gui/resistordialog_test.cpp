// The resistor and capacitor dialogs on bare circuits: the taper list and the picture of each taper's curve (the
// drawn curve passes through the taper's value at half a turn, larger values higher), the deviation the randomize
// button draws from a random integer, and the capacitor's randomness shown and packed. Snapshots go to
// build/gui-screenshots.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "circuits/spice/tables/pottaper.h"
#include "gui/tweak/valuedialogs.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace tubeforge::test
{
namespace
{
struct quietListener : genericlistener
{
    juce::StringArray keys;
    void say (const juce::String& k, const juce::var&, const juce::var&, const juce::var&) override { keys.add (k); }
};

// A bare circuit of that type with one of its component dialogs over a window.
template <class Dialog>
struct bareDialog
{
    factoryDataFolder data;
    std::unique_ptr<II_circuit> circuit;
    testWindow window { 900, 800 };
    quietListener listener;
    juce::Component::SafePointer<Dialog> dialog;

    bareDialog (const juce::String& type, const juce::String& part)
    {
        registerAllCircuits();
        circuit.reset (createFloatCircuit (type, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
        if (circuit == nullptr)
            return;
        dialog = new Dialog (circuit.get(), part, part, &window.content(), &listener);
        dialog->setVisible (true);
        pumpMessages (30);
    }
    ~bareDialog()
    {
        if (dialog != nullptr)
            dialog->sayAndClose ({});
        pumpMessages (30);
    }
};

TEST (taperNames, listTheThirtyTwoTapersAndNothingAbove)
{
    EXPECT_EQ (taperName (1), "Super linear");
    EXPECT_EQ (taperName (8), "Audio HV = 10%");
    EXPECT_EQ (taperName (16), "S-curve strong");
    EXPECT_EQ (taperName (25), "Inv Log HV = 30%");
    EXPECT_EQ (taperName (32), "Dnlop Hot Potz II (b)");
    EXPECT_EQ (taperName (33), "");
    EXPECT_EQ (taperName (0), "") << "a fixed resistor is never offered";
}

struct randomCase
{
    const char* name;
    int random, randomness;
};

class randomizeMapping : public ::testing::TestWithParam<randomCase>
{
};

TEST_P (randomizeMapping, staysWithinMinusHundredAndNinetyNine)
{
    EXPECT_EQ (randomnessFromRandom (GetParam().random), GetParam().randomness);
}

const randomCase randomCases[] = {
    { "zero", 0, -100 },        { "ninetyNine", 99, -1 },     { "hundred", 100, 0 },
    { "lastOfACycle", 199, 99 }, { "nextCycle", 200, -100 },  { "largest", std::numeric_limits<int>::max(), -53 },
};

INSTANTIATE_TEST_SUITE_P (table, randomizeMapping, ::testing::ValuesIn (randomCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The curve's row at the picture's middle column as the picture maps it: the curve's samples scaled to fit the
// picture less a 3-pixel rim keeping proportions, centred, larger values higher.
struct expectedMiddle
{
    int column;
    double row;
};

expectedMiddle middleOfCurve (int taper, int w, int h)
{
    const auto& curve = getPotTaperTable (static_cast<std::uint32_t> (taper));
    double low = 1e9, high = -1e9;
    for (int i = 0; i < w; ++i)
    {
        const double v = static_cast<double> (static_cast<float> (curve.value (static_cast<float> (i) / static_cast<float> (w))));
        low = std::min (low, v);
        high = std::max (high, v);
    }
    const double spanX = static_cast<double> (w - 1) / w, spanY = high - low;
    const double scale = std::min ((w - 6) / spanX, (h - 6) / spanY);
    const double left = 3.0 + ((w - 6) - scale * spanX) / 2.0, bottom = 3.0 + ((h - 6) - scale * spanY) / 2.0;
    const double middle = curve.value (0.5);
    return { static_cast<int> (std::lround (left + scale * 0.5)), h - (bottom + scale * (middle - low)) };
}

// The row of the brightest pixel of a column, inside the rim.
int brightestRow (const juce::Image& image, int column)
{
    int best = -1;
    float brightest = -1.0f;
    for (int y = 3; y < image.getHeight() - 3; ++y)
    {
        const float b = image.getPixelAt (column, y).getPerceivedBrightness();
        if (b > brightest)
            brightest = b, best = y;
    }
    return best;
}

class taperPicture : public ::testing::TestWithParam<int>
{
};

TEST_P (taperPicture, showsTheCurveThroughItsValueAtHalfATurn)
{
    bareDialog<tweak_resistor> open ("tonestack_8808", "RPOT_TREBLE");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    ASSERT_TRUE (dialog.isPotentiometer());
    const int taper = GetParam();
    dialog.getTaperBox().setSelectedId (taper, juce::sendNotificationSync);
    ASSERT_EQ (dialog.getTaper(), taper);
    const auto image = dialog.getTaperPicture().getNormalImage();
    ASSERT_EQ (image.getWidth(), 150);
    ASSERT_EQ (image.getHeight(), 150);
    const auto expected = middleOfCurve (taper, 150, 150);
    const int row = brightestRow (image, expected.column);
    EXPECT_NEAR (row, expected.row, 2.0) << taperName (taper) << ": value " << getPotTaperTable (taper).value (0.5);
    if (taper == 8 || taper == 22)
        snapshot (dialog, "resistorDialog_taper" + juce::String (taper));
}

INSTANTIATE_TEST_SUITE_P (everyTaper, taperPicture, ::testing::Range (1, 33),
                          [] (const auto& info) { return "taper" + std::to_string (info.param); });

TEST (taperPicture, isDrawnAtThePictureButtonsPresentSize)
{
    bareDialog<tweak_resistor> open ("tonestack_8808", "RPOT_TREBLE");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    dialog.getTaperPicture().setSize (100, 80);
    dialog.drawTaperCurve (8);
    const auto image = dialog.getTaperPicture().getNormalImage();
    ASSERT_EQ (image.getWidth(), 100);
    ASSERT_EQ (image.getHeight(), 80);
    const auto expected = middleOfCurve (8, 100, 80);
    EXPECT_NEAR (brightestRow (image, expected.column), expected.row, 2.0);
}

TEST (resistorDialog, aStoredTaperAboveTheListKeepsItsCodeUnlessAnotherIsPicked)
{
    registerAllCircuits();
    bareDialog<tweak_resistor> open ("tonestack_8808", "RPOT_TREBLE");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    open.dialog->sayAndClose ({});
    pumpMessages (30);
    auto fields = decodeResistorValue (open.circuit->getParameter ("RPOT_TREBLE"));
    fields.taper = 40;
    open.circuit->setParameter ("RPOT_TREBLE", resistorParameterValue (fields), false);
    open.dialog = new tweak_resistor (open.circuit.get(), "RPOT_TREBLE", "", &open.window.content(), &open.listener);
    open.dialog->setVisible (true);
    pumpMessages (30);
    EXPECT_EQ (open.dialog->getTaperBox().getSelectedId(), 0) << "no name in the list";
    EXPECT_TRUE (open.dialog->getTaperPicture().isVisible());
    open.dialog->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (decodeResistorValue (open.circuit->getParameter ("RPOT_TREBLE")).taper, 40);
}

TEST (resistorDialog, aPotsDefaultPositionIsWrittenWithItsValue)
{
    bareDialog<tweak_resistor> open ("tonestack_8808", "RPOT_TREBLE");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& slider = open.dialog->getPositionSlider();
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5) << "the circuit's position";
    EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 1.0);
    slider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) open.circuit->getParameter ("POSITION_RPOT_TREBLE"), 0.5) << "nothing before APPLY";
    open.dialog->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (open.listener.keys, juce::StringArray ("tweak_resistor"));
    EXPECT_DOUBLE_EQ ((double) open.circuit->getParameter ("POSITION_RPOT_TREBLE"), 0.3);
    EXPECT_EQ (decodeResistorValue (open.circuit->getParameter ("RPOT_TREBLE")).taper, 1);
}

struct seriesCase
{
    const char* name;
    const char* typed;
    int series;
    const char* shown, *result;
};

class resistorDialogSeries : public ::testing::TestWithParam<seriesCase>
{
};

TEST_P (resistorDialogSeries, movesTheTypedValueToTheNearestOfTheNewSeries)
{
    bareDialog<tweak_resistor> open ("amp_8808_v1a", "R3");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    EXPECT_EQ (dialog.getSeriesBox().getText(), "5% (EIA 24)");
    dialog.getValueEditor().setText (GetParam().typed);
    dialog.getSeriesBox().setSelectedItemIndex (GetParam().series, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getValueEditor().getText(), GetParam().shown);
    EXPECT_EQ (dialog.getResultText(), GetParam().result);
}

const seriesCase seriesCases[] = {
    { "inTheNewSeriesStays", "4.7k", 0, "4.7k", "4.70 kOhm" },
    { "toTheLowerNeighbour", "2.4k", 1, "2.20kOhm", "2.20 kOhm" },
    { "nearTieByDoublePrecision", "2k", 1, "1.80kOhm", "1.80 kOhm" },
    { "toTheClosingTen", "9.1", 0, "10.00Ohm", "10.00 Ohm" },
    { "toTheFinerSeries", "6.8k", 3, "6.81kOhm", "6.81 kOhm" },
    { "notAValueStaysAsTyped", "abc", 0, "abc", "Resulting value" },
};

INSTANTIATE_TEST_SUITE_P (table, resistorDialogSeries, ::testing::ValuesIn (seriesCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (capacitorDialog, packsAndShowsTheRandomnessAndZeroClearsIt)
{
    bareDialog<tweak_capacitor> open ("amp_8808_v1a", "C21");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    EXPECT_EQ (dialog.getRandomizeButton().getTooltip(), "Randomize!");
    EXPECT_EQ (dialog.getResultText(), "680.00 nFarad");
    dialog.getRandomnessSlider().setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getRandomness(), 100) << "the slider reaches 100";
    EXPECT_EQ (dialog.getResultText(), "714.00 nFarad") << "5 % more";
    for (int press = 0; press < 5 && (dialog.getRandomness() == 100 || dialog.getRandomness() == 0); ++press)
    {
        open.window.click (open.window.content().getLocalPoint (&dialog.getRandomizeButton(),
                                                                dialog.getRandomizeButton().getLocalBounds().getCentre()));
        pumpMessages (30);
    }
    const int drawn = dialog.getRandomness();
    EXPECT_GE (drawn, -100);
    EXPECT_LE (drawn, 99);
    EXPECT_EQ (static_cast<int> (dialog.getRandomnessSlider().getValue()), drawn);
    snapshot (open.window.content(), "capacitorDialog_randomized");
    auto c = decodeCapacitorValue (open.circuit->getParameter ("C21"));
    c.deviation = drawn;
    EXPECT_EQ (dialog.getResultText(), formatCapacitorValue (c));
    dialog.defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (open.listener.keys, juce::StringArray ("tweak_capacitor"));
    EXPECT_EQ (decodeCapacitorValue (open.circuit->getParameter ("C21")).deviation, drawn);

    open.dialog = new tweak_capacitor (open.circuit.get(), "C21", "", &open.window.content(), &open.listener);
    open.dialog->setVisible (true);
    pumpMessages (30);
    EXPECT_EQ (open.dialog->getRandomness(), drawn);
    open.window.click (open.window.content().getLocalPoint (&open.dialog->getZeroButton(),
                                                            open.dialog->getZeroButton().getLocalBounds().getCentre()));
    pumpMessages (30);
    EXPECT_EQ (open.dialog->getRandomness(), 0);
    EXPECT_EQ (open.dialog->getResultText(), "680.00 nFarad");
    open.dialog->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (decodeCapacitorValue (open.circuit->getParameter ("C21")).deviation, 0);
}
} // namespace
} // namespace tubeforge::test
