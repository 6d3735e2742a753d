// Component values as parameters hold them: decoding of whatever a parameter holds, the nearest series entry, the
// values and their display texts.

#include "circuits/spice/netlist/componentvalues.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tubeforge
{
namespace
{
// One row of the nearest-entry table. The value is a plain number in the component's base unit,
// and index and exponent are what the search must give for it in the numbered series; the name
// becomes the test's name, so it has to be unique and without spaces.
struct nearestCase
{
    const char* name;
    double value;
    int series, index, exponent;
};

class nearestSeriesEntryRule : public ::testing::TestWithParam<nearestCase>
{
};

TEST_P (nearestSeriesEntryRule, givesTheNearerEntryAndTheDecade)
{
    const auto& c = GetParam();
    // Both start at -1, which no row expects, so an output the call leaves unwritten fails the
    // comparison.
    int index = -1, exponent = -1;
    nearestSeriesEntry (c.value, c.series, index, exponent);
    EXPECT_EQ (c.index, index);
    EXPECT_EQ (c.exponent, exponent);
}

// Series 0 to 3 are E6, E12, E24 and E48. The exponent is the decade and the index counts entries
// within it: 3000 is 3.0 in decade 3, which lies 0.8 from 2.2 and 0.3 from 3.3, so E6 gives index
// 3. An index one past the last entry stands for 10 in the same decade: 999 gives index 24 in
// decade 2, not index 0 in decade 3. Values below 1 stop at the first entry of decade 0.
const nearestCase nearestCases[] = {
    { "e6FourSevenKilo", 4700.0, 0, 4, 3 },
    { "e6ThreeKiloGoesToThreeThree", 3000.0, 0, 3, 3 },
    { "e6TieBetweenOneAndOneFiveTakesTheUpper", 1.25, 0, 1, 0 },
    { "e6EightTwoGoesToTheClosingTen", 8.5, 0, 6, 0 },
    { "e12FiveSixHundred", 560.0, 1, 9, 2 },
    { "e12TieBetweenTwoTwoAndTwoSevenTakesTheUpper", 2.45, 1, 5, 0 },
    { "e24FourSevenKilo", 4700.0, 2, 16, 3 },
    { "e24TieBetweenOneAndOneOneTakesTheUpper", 1.05, 2, 1, 0 },
    { "e24NinePointTwoStaysAtNineOne", 9.2, 2, 23, 0 },
    { "e24NinePointSixGoesToTheClosingTen", 9.6, 2, 24, 0 },
    { "e24NinetyNinetyNineGoesToTheClosingTen", 999.0, 2, 24, 2 },
    { "e24HalfAnOhmIsNotScaledUp", 0.5, 2, 0, 0 },
    { "e24ExactlyOneMeg", 1e6, 2, 0, 6 },
    { "e48NineFiveThree", 9.53, 3, 47, 0 },
    { "e48TwoFortyNineKilo", 2490.0, 3, 19, 3 },
    { "e48NineEightGoesToTheClosingTen", 9.8, 3, 48, 0 },
    { "unknownSeriesGivesTheFirstEntry", 4700.0, 9, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P (table, nearestSeriesEntryRule, ::testing::ValuesIn (nearestCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// One row of the resistor table: the stored parameter, the fields it decodes to, and the ohms and
// display text formed from those fields.
struct resistorCase
{
    const char* name;
    juce::var stored;
    int series, index, exponent, deviation, taper;
    double ohms;
    const char* text;
};

// Packs the fields with the encoder under test, so a row built here checks that decoding undoes
// encoding without spelling out the byte layout. The fields are passed on unchecked, which lets a
// row carry a series that does not exist.
juce::var packedResistor (int series, int index, int exponent, int deviation, int taper = 0)
{
    componentCodeFields f;
    f.series = series, f.index = index, f.exponent = exponent, f.deviation = deviation, f.taper = taper;
    return resistorParameterValue (f);
}

class resistorValueDecoding : public ::testing::TestWithParam<resistorCase>
{
};

TEST_P (resistorValueDecoding, givesTheFieldsTheValueAndTheText)
{
    const auto& c = GetParam();
    const auto f = decodeResistorValue (c.stored);
    EXPECT_EQ (c.series, f.series);
    EXPECT_EQ (c.index, f.index);
    EXPECT_EQ (c.exponent, f.exponent);
    EXPECT_EQ (c.deviation, f.deviation);
    EXPECT_EQ (c.taper, f.taper);
    // The tolerance is relative, so it allows for rounding in the power of ten equally at 1 Ohm
    // and at 1 MOhm.
    EXPECT_NEAR (c.ohms, resistorOhms (f), c.ohms * 1e-12);
    EXPECT_EQ (juce::String (c.text), formatResistorValue (f));
}

// A double goes to the nearest E24 entry; a 32-bit integer, nothing or text falls back to 1 kOhm.
// The deviation is in hundredths of the series' tolerance: E12 at +100 is 1000 plus 10 percent,
// 1100, and E24 at -2 is 1000 less 0.1 percent, 999. An unknown series keeps its fields but reads
// as 1 Ohm.
const resistorCase resistorCases[] = {
    { "doubleFourSevenKilo", juce::var (4700.0), 2, 16, 3, 0, 0, 4700.0, "4.70 kOhm" },
    { "doubleNinePointSix", juce::var (9.6), 2, 24, 0, 0, 0, 10.0, "10.00 Ohm" },
    { "doubleHalfOhm", juce::var (0.5), 2, 0, 0, 0, 0, 1.0, "1.00 Ohm" },
    { "double999ShowsOneKilo", juce::var (999.0), 2, 24, 2, 0, 0, 1000.0, "1.00 kOhm" },
    { "thirtyTwoBitIntegerIsOneKilo", juce::var (12345), 2, 0, 3, 0, 0, 1000.0, "1.00 kOhm" },
    { "nothingIsOneKilo", juce::var(), 2, 0, 3, 0, 0, 1000.0, "1.00 kOhm" },
    { "textIsOneKilo", juce::var ("4k7"), 2, 0, 3, 0, 0, 1000.0, "1.00 kOhm" },
    { "packedE12PlusFullTolerance", packedResistor (1, 0, 3, 100), 1, 0, 3, 100, 0, 1100.0, "1.10 kOhm" },
    { "packedE6MinusFullTolerance", packedResistor (0, 0, 3, -100), 0, 0, 3, -100, 0, 800.0, "800.00 Ohm" },
    { "packedE24OneKiloMinusTwo", packedResistor (2, 0, 3, -2), 2, 0, 3, -2, 0, 999.0, "999.00 Ohm" },
    { "packedE48WithTaper", packedResistor (3, 47, 5, 0, 1), 3, 47, 5, 0, 1, 953000.0, "953.00 kOhm" },
    { "packedOneMeg", packedResistor (2, 0, 6, 0), 2, 0, 6, 0, 0, 1e6, "1.00 MOhm" },
    { "packedUnknownSeriesIsOneOhm", packedResistor (7, 5, 6, 50), 7, 5, 6, 50, 0, 1.0, "1.00 Ohm" },
};

INSTANTIATE_TEST_SUITE_P (table, resistorValueDecoding, ::testing::ValuesIn (resistorCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (resistorValueDecoding, aDoubleFourSevenKiloIsTheSixtyFourBitCodeOfThoseBytes)
{
    const auto v = resistorParameterValue (decodeResistorValue (juce::var (4700.0)));
    // The integer's width matters as much as its bits, because a 32-bit integer decodes to the 1
    // kOhm fallback. The assertion stops the test before the bits are compared.
    ASSERT_TRUE (v.isInt64());
    EXPECT_EQ (static_cast<juce::int64> (2 | 16 << 8 | 3 << 16), static_cast<juce::int64> (v));
}

struct capacitorCase
{
    const char* name;
    juce::var stored;
    int index, exponent, deviation;
    double farads;
    const char* text;
};

// The capacitor's counterpart of packedResistor. It sets no series, and the reserved byte keeps
// its default.
juce::var packedCapacitor (int index, int exponent, int deviation)
{
    capacitorCodeFields f;
    f.index = index, f.exponent = exponent, f.deviation = deviation;
    return capacitorParameterValue (f);
}

class capacitorValueDecoding : public ::testing::TestWithParam<capacitorCase>
{
};

TEST_P (capacitorValueDecoding, givesTheFieldsTheValueAndTheText)
{
    const auto& c = GetParam();
    const auto f = decodeCapacitorValue (c.stored);
    EXPECT_EQ (c.index, f.index);
    EXPECT_EQ (c.exponent, f.exponent);
    EXPECT_EQ (c.deviation, f.deviation);
    EXPECT_NEAR (c.farads, capacitorFarads (f), c.farads * 1e-12);
    EXPECT_EQ (juce::String (c.text), formatCapacitorValue (f));
}

// Entries are E24 and decades count from one picofarad: 4.7 nF is 4.7 times 10^3 pF, so index 16
// and exponent 3. The widths are the reverse of the resistor's: here a 64-bit integer is no code
// and gives the 1 nF fallback. Index 23 in decade 8 is 910 uF, and the full 5 percent makes it
// 955.5 uF.
const capacitorCase capacitorCases[] = {
    { "doubleFourSevenNano", juce::var (4.7e-9), 16, 3, 0, 4.7e-9, "4.70 nFarad" },
    { "doubleOneMilli", juce::var (1e-3), 0, 9, 0, 1e-3, "1000.00 uFarad" },
    { "doubleHundredPico", juce::var (100e-12), 0, 2, 0, 100e-12, "100.00 pFarad" },
    { "doubleTwoTwoMicro", juce::var (2.2e-6), 8, 6, 0, 2.2e-6, "2.20 uFarad" },
    { "sixtyFourBitIntegerIsOneNano", juce::var (static_cast<juce::int64> (99)), 0, 3, 0, 1e-9, "1.00 nFarad" },
    { "nothingIsOneNano", juce::var(), 0, 3, 0, 1e-9, "1.00 nFarad" },
    { "onePicoBelowTolerance", packedCapacitor (0, 0, -1), 0, 0, -1, 0.9995e-12, "0.00 Farad" },
    { "nineOneAtDecadeEightPlusFullTolerance", packedCapacitor (23, 8, 100), 23, 8, 100, 955.5e-6, "955.50 uFarad" },
};

INSTANTIATE_TEST_SUITE_P (table, capacitorValueDecoding, ::testing::ValuesIn (capacitorCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (capacitorValueDecoding, aDoubleFourSevenNanoIsTheThirtyTwoBitCodeOfThoseBytes)
{
    const auto v = capacitorParameterValue (decodeCapacitorValue (juce::var (4.7e-9)));
    ASSERT_TRUE (v.isInt());
    // The low byte is zero here: index and exponent sit in the same bytes as in a resistor code,
    // but no series is written.
    EXPECT_EQ (16 << 8 | 3 << 16, static_cast<int> (v));
}

// The low byte, 7, has no part in the value, yet it must survive decoding and encoding so that
// rewriting a stored parameter does not alter its bits.
TEST (capacitorValueDecoding, theUnreadByteIsKeptAsStored)
{
    const auto f = decodeCapacitorValue (juce::var (0x00100307 | 0));
    EXPECT_EQ (7, f.reserved);
    EXPECT_EQ (0x00100307, static_cast<int> (capacitorParameterValue (f)));
}
} // namespace
} // namespace tubeforge
