// The resistor and capacitor dialogs on bare circuits: what a stored value opens as in the value, multiplier and
// tolerance lists and what APPLY stores back, the move to the nearest value of another tolerance series, the taper
// list and the picture of each taper's curve (the drawn curve passes through the taper's value at half a turn, larger
// values higher), the deviation the randomize button draws from a random integer, and the capacitor's randomness
// shown and packed. Snapshots go to build/gui-screenshots.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "circuits/spice/tables/pottaper.h"
#include "gui/tweak/valuedialogs.h"
#include "gui/tweak/valuetrial.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace tubeforge::test
{
namespace
{
// Builds a single circuit, opens one of its component dialogs over a test window, and checks what
// the dialog shows and what the circuit's parameter holds after APPLY. bareDialog owns the
// circuit, window and listener and keeps them alive until the dialog has closed. Most
// parameterised tests run tables of stored values through it. The taper picture tests instead
// compute on their own where a curve should lie and compare that with the pixels drawn.
struct quietListener : genericlistener
{
    juce::StringArray keys;
    void say (const juce::String& k, const juce::var&, const juce::var&, const juce::var&) override { keys.add (k); }
};

// A bare circuit of that type with one of its component dialogs over a window.
template <class Dialog>
struct bareDialog
{
    // Declared first, so it is set up before the circuit is created and torn down after it has
    // gone.
    factoryDataFolder data;
    std::unique_ptr<II_circuit> circuit;
    testWindow window { 900, 800 };
    quietListener listener;
    // Turns null when the dialog is deleted, which tells the destructor whether there is still one
    // to close.
    juce::Component::SafePointer<Dialog> dialog;

    // stored: the part's parameter before the dialog opens (void: the circuit's own).
    bareDialog (const juce::String& type, const juce::String& part, const juce::var& stored = {})
    {
        registerAllCircuits();
        circuit.reset (createFloatCircuit (type, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
        // A constructor cannot use ASSERT, so a circuit that was not created leaves dialog null,
        // and the tests check for that first.
        if (circuit == nullptr)
            return;
        // Has to come before the dialog is made, which takes its list choices from the stored
        // parameter.
        if (! stored.isVoid())
            circuit->setParameter (part, stored, false);
        dialog = new Dialog (circuit.get(), part, part, &window.content(), &listener);
        dialog->setVisible (true);
        pumpMessages (30);
    }
    ~bareDialog()
    {
        // Members are destroyed only after this body, so the dialog closes, and its messages run,
        // while the circuit, window and listener still exist.
        if (dialog != nullptr)
            dialog->sayAndClose ({});
        pumpMessages (30);
    }
};

// Every value passes the trial on a copy (the trial has tests of its own), so that APPLY stores what the lists say.
struct anyValuePasses
{
    anyValuePasses()
    {
        // The trial answers with a text, and an empty one lets the value through. The setting is
        // not tied to one dialog, so the destructor has to take it back.
        setComponentValueTrial ([] (II_circuit&, const juce::String&, const juce::var&) { return juce::String(); });
    }
    ~anyValuePasses() { setComponentValueTrial ({}); }
};

// Joins text and id, as in "4.70#17", so that one comparison covers both.
juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
    return items;
}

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

// The cases fit random % 200 - 100: 199 gives 99, 200 starts again at -100, and the largest int,
// 2147483647, leaves 47 and gives -53. The upper end is therefore 99, not 100.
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

// Repeats the picture's mapping independently. For a straight curve from 0 to 1 in 150 x 150, both
// spans are 149/150 and the scale is 144 / 0.9933 = 144.97, so half a turn falls at column 3 +
// 72.48, rounded to 75, and at row 150 - 75.48 = 74.52.
expectedMiddle middleOfCurve (int taper, int w, int h)
{
    const auto& curve = getPotTaperTable (static_cast<std::uint32_t> (taper));
    double low = 1e9, high = -1e9;
    for (int i = 0; i < w; ++i)
    {
        // Samples at i / w, so the last one is at (w - 1) / w and the full turn is not included;
        // spanX below follows from this.
        const double v = static_cast<double> (static_cast<float> (curve.value (static_cast<float> (i) / static_cast<float> (w))));
        low = std::min (low, v);
        high = std::max (high, v);
    }
    const double spanX = static_cast<double> (w - 1) / w, spanY = high - low;
    // The tighter axis decides the scale for both. In 100 x 80 a straight curve is limited by its
    // height: min (94 / 0.99, 74 / 0.99) = 74.75.
    const double scale = std::min ((w - 6) / spanX, (h - 6) / spanY);
    // Half of the unused room goes on each side. In the 100 x 80 example the curve takes 74 of 94
    // columns, so left is 3 + 10 = 13 while bottom stays 3.
    const double left = 3.0 + ((w - 6) - scale * spanX) / 2.0, bottom = 3.0 + ((h - 6) - scale * spanY) / 2.0;
    const double middle = curve.value (0.5);
    // Image rows count downwards, so the height above the bottom edge is subtracted from h.
    return { static_cast<int> (std::lround (left + scale * 0.5)), h - (bottom + scale * (middle - low)) };
}

// The row of the brightest pixel of a column, inside the rim.
int brightestRow (const juce::Image& image, int column)
{
    int best = -1;
    // Lies below the darkest pixel, so the first row is taken at once; on equal brightness the
    // upper row stays.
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
    // The taper tests need a potentiometer; R3, used further down, is a fixed resistor.
    ASSERT_TRUE (dialog.isPotentiometer());
    const int taper = GetParam();
    // Notifies synchronously, so the dialog has reacted before the picture is read.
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

// Range excludes its end, so this runs tapers 1 to 32.
INSTANTIATE_TEST_SUITE_P (everyTaper, taperPicture, ::testing::Range (1, 33),
                          [] (const auto& info) { return "taper" + std::to_string (info.param); });

TEST (taperPicture, isDrawnAtThePictureButtonsPresentSize)
{
    bareDialog<tweak_resistor> open ("tonestack_8808", "RPOT_TREBLE");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    // Resized before the direct draw call, so the image must take its size from the button as it
    // is now, not from the 150 x 150 it opens with.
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
    // The first dialog only comes with the fixture; it is closed so that the next one opens on the
    // changed parameter.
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
    // Applies with nothing selected in the taper list: the empty selection's id 0 must not replace
    // the stored 40, since taper 0 means a fixed resistor.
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
    // Compares the whole array, so the message must come exactly once and alone.
    EXPECT_EQ (open.listener.keys, juce::StringArray ("tweak_resistor"));
    EXPECT_DOUBLE_EQ ((double) open.circuit->getParameter ("POSITION_RPOT_TREBLE"), 0.3);
    EXPECT_EQ (decodeResistorValue (open.circuit->getParameter ("RPOT_TREBLE")).taper, 1);
}

juce::var packed (juce::int64 code)
{
    // The var's type decides how a stored number is read: for a resistor a 64-bit integer is a
    // packed code and a double is ohms, so a plain literal would test something else.
    return juce::var (code);
}

struct openCase
{
    const char* name;
    juce::var stored;
    const char *tolerance, *value, *multiplier, *result;
    int valueItems;
    // The code expected after APPLY. For a packed input it equals the input, so opening and
    // applying must lose nothing.
    juce::int64 applied;
};

class resistorDialogOpens : public ::testing::TestWithParam<openCase>
{
};

TEST_P (resistorDialogOpens, withTheStoredValuesListChoicesAndStoresThemBack)
{
    // Declared before the dialog and so destroyed after it: the trial stays replaced until the
    // dialog has closed.
    anyValuePasses trial;
    const auto& c = GetParam();
    bareDialog<tweak_resistor> open ("amp_8808_v1a", "R3", c.stored);
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    EXPECT_EQ (dialog.getSeriesBox().getText(), c.tolerance);
    EXPECT_EQ (dialog.getValueBox().getText(), c.value);
    EXPECT_EQ (dialog.getValueBox().getNumItems(), c.valueItems);
    EXPECT_EQ (dialog.getMultiplierBox().getText(), c.multiplier);
    EXPECT_EQ (dialog.getResultText(), c.result);
    dialog.defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (open.listener.keys, juce::StringArray ("tweak_resistor"));
    const auto stored = open.circuit->getParameter ("R3");
    // The type matters as much as the number: the same code held as a 32-bit integer would open as
    // 1 kOhm.
    ASSERT_TRUE (stored.isInt64());
    EXPECT_EQ (static_cast<juce::int64> (stored), c.applied);
    EXPECT_TRUE (open.circuit->getParameter ("POSITION_R3").isVoid()) << "a fixed resistor has no position";
    parameterTextList aliases;
    open.circuit->getAliases (aliases);
    EXPECT_TRUE (aliases.empty()) << "nor a global name";
}

const openCase openCases[] = {
    { "ohmsAsADouble", 4700.0, "5% (EIA 24)", "4.70", "1k", "4.70 kOhm", 24, 0x031002 },
    { "justBelowTenOhmsTakesTheClosingTen", 9.6, "5% (EIA 24)", "", "1", "10.00 Ohm", 24, 0x1802 },
    { "belowOneOhmIsNotScaledUp", 0.5, "5% (EIA 24)", "1.00", "1", "1.00 Ohm", 24, 0x0002 },
    { "aThirtyTwoBitIntegerIsOneKiloOhm", 4700, "5% (EIA 24)", "1.00", "1k", "1.00 kOhm", 24, 0x030002 },
    { "textIsOneKiloOhm", "4k7", "5% (EIA 24)", "1.00", "1k", "1.00 kOhm", 24, 0x030002 },
    { "aPackedE12ValueWithItsDeviation", packed (0x9c010801), "10% (EIA 12)", "4.70", "10", "42.30 Ohm", 12,
      0x9c010801 },
    { "anUnknownSeriesIsOneOhmAndKeptAsItIs", packed (0x020307), "", "", "100", "1.00 Ohm", 0, 0x020307 },
    { "aDecadePastTheListSelectsNoMultiplier", packed (0x091002), "5% (EIA 24)", "4.70", "", "4700.00 MOhm", 24,
      0x091002 },
    { "theClosingIndexOfE6", packed (0x030600), "20% (EIA 6)", "", "1k", "10.00 kOhm", 6, 0x030600 },
};

INSTANTIATE_TEST_SUITE_P (table, resistorDialogOpens, ::testing::ValuesIn (openCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (resistorDialog, listsTheSeriesMantissasAndTheMultipliersBesideAnX)
{
    bareDialog<tweak_resistor> open ("amp_8808_v1a", "R3", 4700.0);
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    const auto values = itemsOf (dialog.getValueBox());
    ASSERT_EQ (values.size(), 24);
    EXPECT_EQ (values[0], "1.00#1");
    // Ids are the row plus one, because a combo box keeps id 0 for no selection.
    EXPECT_EQ (values[16], "4.70#17");
    EXPECT_EQ (values[23], "9.10#24");
    EXPECT_EQ (itemsOf (dialog.getMultiplierBox()),
               juce::StringArray ({ "1#1", "10#2", "100#3", "1k#4", "10k#5", "100k#6", "1Meg#7", "10Meg#8", "100Meg#9" }));
    EXPECT_EQ (itemsOf (dialog.getSeriesBox()),
               juce::StringArray ({ "20% (EIA 6)#1", "10% (EIA 12)#2", "5% (EIA 24)#3", "2% (EIA 48)#4" }));
    EXPECT_EQ (dialog.getTimesLabel().getText(), "X");
    // The value list, the X and the multiplier list share one row, in that order, under the "Value" label.
    const auto v = dialog.getValueBox().getBounds(), x = dialog.getTimesLabel().getBounds(),
               m = dialog.getMultiplierBox().getBounds();
    EXPECT_EQ (v.getWidth(), 95);
    EXPECT_EQ (m.getWidth(), 104);
    EXPECT_EQ (x.getX() - v.getX(), 96);
    EXPECT_EQ (m.getX() - v.getX(), 120);
    EXPECT_EQ (x.getY(), v.getY());
    EXPECT_EQ (m.getY(), v.getY());
    EXPECT_EQ (dialog.getSeriesBox().getY() + 51, v.getY());
    EXPECT_TRUE (dialog.getValueBox().isShowing());
    EXPECT_TRUE (dialog.getMultiplierBox().isShowing());

    // Row 9 of E24 is 2.40 while the multiplier is still 1k; picking row 6, 1Meg, then changes the
    // exponent alone.
    dialog.getValueBox().setSelectedItemIndex (9, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getResultText(), "2.40 kOhm");
    dialog.getMultiplierBox().setSelectedItemIndex (6, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getResultText(), "2.40 MOhm");
    EXPECT_EQ (dialog.getFields().index, 9);
    EXPECT_EQ (dialog.getFields().exponent, 6);
    snapshot (dialog, "resistorDialog_lists");
}

struct seriesCase
{
    const char* name;
    juce::var stored;
    int series;
    const char *shown, *result;
    int items;
};

class resistorDialogSeries : public ::testing::TestWithParam<seriesCase>
{
};

TEST_P (resistorDialogSeries, movesTheValueToTheNearestOfTheNewSeries)
{
    const auto& c = GetParam();
    bareDialog<tweak_resistor> open ("amp_8808_v1a", "R3", c.stored);
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    // Read before the change for the last check: a move to the closing 10.0 must keep the decade,
    // not become 1.0 in the next one.
    const int decade = dialog.getFields().exponent;
    dialog.getSeriesBox().setSelectedItemIndex (c.series, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getFields().series, c.series);
    EXPECT_EQ (dialog.getValueBox().getNumItems(), c.items) << "the list is refilled";
    EXPECT_EQ (dialog.getValueBox().getText(), c.shown);
    EXPECT_EQ (dialog.getResultText(), c.result);
    EXPECT_EQ (dialog.getFields().exponent, decade) << "the decade stays";
}

// 2000 ohms lies 0.2 from both 1.8 and 2.2 in E12; as doubles the distance to 1.8 comes out
// slightly smaller, so 1.8 wins. In E6, 9.1 is 0.9 from the closing 10.0 and 2.3 from 6.8, hence
// the blank box. In the deviation row, +100 adds the full 10 % of E12 to 4.70 kOhm, which gives
// 5.17.
const seriesCase seriesCases[] = {
    { "inTheNewSeriesStays", 4700.0, 0, "4.70", "4.70 kOhm", 6 },
    { "toTheLowerNeighbour", 2400.0, 1, "2.20", "2.20 kOhm", 12 },
    { "nearTieByDoublePrecision", 2000.0, 1, "1.80", "1.80 kOhm", 12 },
    { "toTheClosingTen", 9.1, 0, "", "10.00 Ohm", 6 },
    { "theClosingTenStaysTheClosingTen", 9.6, 3, "", "10.00 Ohm", 48 },
    { "toTheFinerSeries", 6800.0, 3, "6.81", "6.81 kOhm", 48 },
    // Above the last entry the shared encoding takes the nearer of it and the closing 10.0.
    { "e48NineFiveThreeToTheNearerNineOne", packed (0x2f03), 2, "9.10", "9.10 Ohm", 24 },
    { "theSameSeriesRefillsOnly", 4700.0, 2, "4.70", "4.70 kOhm", 24 },
    // The bare mantissa moves; the deviation stays and counts with the new tolerance.
    { "theDeviationStaysInPercentOfTheNewTolerance", packed (0x64031002), 1, "4.70", "5.17 kOhm", 12 },
    { "fromAnUnknownSeriesTheFirstEntry", packed (0x020307), 0, "1.00", "100.00 Ohm", 6 },
};

INSTANTIATE_TEST_SUITE_P (table, resistorDialogSeries, ::testing::ValuesIn (seriesCases),
                          [] (const auto& info) { return std::string (info.param.name); });

struct capacitorOpenCase
{
    const char* name;
    juce::var stored;
    const char *value, *multiplier, *result;
    int applied;
};

class capacitorDialogOpens : public ::testing::TestWithParam<capacitorOpenCase>
{
};

TEST_P (capacitorDialogOpens, withTheStoredValuesListChoicesAndStoresThemBack)
{
    anyValuePasses trial;
    const auto& c = GetParam();
    bareDialog<tweak_capacitor> open ("amp_8808_v1a", "C21", c.stored);
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    EXPECT_EQ (dialog.getValueBox().getText(), c.value);
    EXPECT_EQ (dialog.getMultiplierBox().getText(), c.multiplier);
    EXPECT_EQ (dialog.getResultText(), c.result);
    dialog.defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (open.listener.keys, juce::StringArray ("tweak_capacitor"));
    const auto stored = open.circuit->getParameter ("C21");
    // The integer widths swap roles for capacitors: a 32-bit one is a packed code, while a 64-bit
    // one opens as 1 nFarad, so the wrong type would lose the value on the next opening.
    ASSERT_TRUE (stored.isInt());
    EXPECT_EQ (static_cast<int> (stored), c.applied);
}

// Decades count from 1 pF, so 1e-3 farads is decade 9, one past the list's last row, 8. In
// 0x0b050805 the deviation is 11 of 100 at 5 % tolerance, so 220 nF x 1.0055 gives 221.21; the
// lowest byte, 5, must come back unchanged.
const capacitorOpenCase capacitorOpenCases[] = {
    { "faradsAsADouble", 4.7e-9, "4.70", "nF", "4.70 nFarad", 0x031000 },
    { "aMilliFaradIsADecadePastTheList", 1e-3, "1.00", "", "1000.00 uFarad", 0x090000 },
    { "aSixtyFourBitIntegerIsOneNanoFarad", packed (0x031000), "1.00", "nF", "1.00 nFarad", 0x030000 },
    { "aPackedValueKeepsItsFirstByte", 0x0b050805, "2.20", "nF X 100", "221.21 nFarad", 0x0b050805 },
    { "theClosingIndexSelectsNoValue", 0x001800, "", "pF", "10.00 pFarad", 0x001800 },
};

INSTANTIATE_TEST_SUITE_P (table, capacitorDialogOpens, ::testing::ValuesIn (capacitorOpenCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (capacitorDialog, listsE24AndItsMultipliersAndReachesNineHundredFiftyFiveMicroFarads)
{
    bareDialog<tweak_capacitor> open ("amp_8808_v1a", "C21");
    ASSERT_NE (open.dialog.getComponent(), nullptr);
    auto& dialog = *open.dialog;
    const auto values = itemsOf (dialog.getValueBox());
    ASSERT_EQ (values.size(), 24);
    EXPECT_EQ (values[1], "1.10#2");
    EXPECT_EQ (values[23], "9.10#24");
    EXPECT_EQ (itemsOf (dialog.getMultiplierBox()),
               juce::StringArray ({ "pF#1", "pF x 10#2", "pF X 100#3", "nF#4", "nF x 10#5", "nF X 100#6", "uF#7",
                                    "uF X 10#8", "uF X 100#9" }));
    EXPECT_EQ (dialog.getTimesLabel().getText(), "X");
    EXPECT_EQ (dialog.getMultiplierBox().getX() - dialog.getValueBox().getX(), 120);
    dialog.getValueBox().setSelectedItemIndex (23, juce::sendNotificationSync);
    dialog.getMultiplierBox().setSelectedItemIndex (8, juce::sendNotificationSync);
    dialog.getRandomnessSlider().setValue (100.0, juce::sendNotificationSync);
    // 9.10 times 100 uF is 910, and a randomness of 100 adds the full 5 %: 910 x 1.05 = 955.50.
    EXPECT_EQ (dialog.getResultText(), "955.50 uFarad");
    snapshot (dialog, "capacitorDialog_lists");
}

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
    // The first press always happens, as the slider stands at 100. A draw ends at 99, so 100
    // afterwards means that nothing was drawn; a 0 is drawn again because the zero button below
    // would have nothing to clear. Five presses bound the loop.
    for (int press = 0; press < 5 && (dialog.getRandomness() == 100 || dialog.getRandomness() == 0); ++press)
    {
        // The click goes through the window, so the button's centre is converted to the content's
        // coordinates.
        open.window.click (open.window.content().getLocalPoint (&dialog.getRandomizeButton(),
                                                                dialog.getRandomizeButton().getLocalBounds().getCentre()));
        pumpMessages (30);
    }
    const int drawn = dialog.getRandomness();
    EXPECT_GE (drawn, -100);
    EXPECT_LE (drawn, 99);
    EXPECT_EQ (static_cast<int> (dialog.getRandomnessSlider().getValue()), drawn);
    snapshot (open.window.content(), "capacitorDialog_randomized");
    // The circuit keeps its old value until APPLY, so the drawn deviation is put into a decoded
    // copy to build the expected text.
    auto c = decodeCapacitorValue (open.circuit->getParameter ("C21"));
    c.deviation = drawn;
    EXPECT_EQ (dialog.getResultText(), formatCapacitorValue (c));
    dialog.defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (open.listener.keys, juce::StringArray ("tweak_capacitor"));
    EXPECT_EQ (decodeCapacitorValue (open.circuit->getParameter ("C21")).deviation, drawn);

    // A second dialog on the same circuit has to read the deviation back from the stored
    // parameter.
    open.dialog = new tweak_capacitor (open.circuit.get(), "C21", "", &open.window.content(), &open.listener);
    open.dialog->setVisible (true);
    pumpMessages (30);
    EXPECT_EQ (open.dialog->getRandomness(), drawn);
    open.window.click (open.window.content().getLocalPoint (&open.dialog->getZeroButton(),
                                                            open.dialog->getZeroButton().getLocalBounds().getCentre()));
    pumpMessages (30);
    EXPECT_EQ (open.dialog->getRandomness(), 0);
    EXPECT_EQ (open.dialog->getResultText(), "680.00 nFarad");
    // Zero must be stored like any other deviation and overwrite the drawn one, not be skipped as
    // if nothing had changed.
    open.dialog->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (decodeCapacitorValue (open.circuit->getParameter ("C21")).deviation, 0);
}
} // namespace
} // namespace tubeforge::test
