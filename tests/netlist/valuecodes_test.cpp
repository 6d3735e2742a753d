// Resistor and capacitor codes, the numbers decks write and the SPICE values the retry scatter reads.

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/valuecodes.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// Arguments run series, index, exponent, deviation, so fields (2, 1, 5, 100) reads as entry 1 of
// series 2, times ten to the fifth, with deviation 100. Taper defaults to zero because the
// decoding checks do not depend on it.
componentCodeFields fields (int series, int index, int exponent, int deviation, int taper = 0)
{
    componentCodeFields f;
    f.series = series, f.index = index, f.exponent = exponent, f.deviation = deviation, f.taper = taper;
    return f;
}
} // namespace

TEST (ValueCodes, E24EncodingTable)
{
    struct row
    {
        double ohms;
        int index, exponent;
        double decoded;
    };
    // Encoding picks the nearest E24 entry: 250000 is 2.5e5, nearer 2.4 than 2.7, giving index 9,
    // exponent 5. Index 24 is the closing 10.0, so 9560 rounds up to 10.0e3 and keeps exponent 3,
    // while an exact 1e6 takes index 0 with exponent 6. Values under one ohm clamp to 1.0, as 0.5
    // shows.
    const row rows[] = {
        { 4700.0, 16, 3, 4700.0 },     { 250000.0, 9, 5, 240000.0 }, { 9500.0, 23, 3, 9100.0 },     { 9560.0, 24, 3, 10000.0 },
        { 0.5, 0, 0, 1.0 },            { 110000.0, 1, 5, 110000.0 }, { 1.0, 0, 0, 1.0 },
        { 1e6, 0, 6, 1e6 },            { 220.0, 8, 2, 220.0 },       { 9.1, 23, 0, 9.1 },
        { 9.6, 24, 0, 10.0 },          { 1.16, 2, 0, 1.2 },          { 1.14, 1, 0, 1.1 },
        { 68000.0, 20, 4, 68000.0 },   { 330.0, 12, 2, 330.0 },      { 56.0, 18, 1, 56.0 },
    };
    for (const auto& r : rows)
    {
        const auto code = encodeResistorCode (r.ohms, 0);
        const auto f = resistorCodeFields (code);
        EXPECT_EQ (2, f.series) << r.ohms;
        EXPECT_EQ (r.index, f.index) << r.ohms;
        EXPECT_EQ (r.exponent, f.exponent) << r.ohms;
        EXPECT_EQ (0, f.deviation) << r.ohms;
        // The tolerance is relative because the rows span six decades.
        EXPECT_NEAR (r.decoded, decodeResistorCode (code), r.decoded * 1e-12) << r.ohms;
    }
}

TEST (ValueCodes, ResistorDecodingBySeriesAndDeviation)
{
    // Index 1 picks a different mantissa in each series: 1.5 in series 0, 1.2 in series 1, 1.1 in
    // series 2 and 1.05 in series 3. A deviation of 100 adds five percent, so 1.1e5 becomes
    // 1.155e5, and -100 takes five percent off.
    EXPECT_DOUBLE_EQ (1.1e5, decodeResistorCode (makeResistorCode (fields (2, 1, 5, 0))));
    EXPECT_DOUBLE_EQ (1.155e5, decodeResistorCode (makeResistorCode (fields (2, 1, 5, 100))));
    EXPECT_DOUBLE_EQ (1.045e5, decodeResistorCode (makeResistorCode (fields (2, 1, 5, -100))));
    EXPECT_DOUBLE_EQ (1.2e5, decodeResistorCode (makeResistorCode (fields (1, 1, 5, 0))));
    EXPECT_DOUBLE_EQ (1.5e3, decodeResistorCode (makeResistorCode (fields (0, 1, 3, 0))));
    EXPECT_DOUBLE_EQ (1.05e3, decodeResistorCode (makeResistorCode (fields (3, 1, 3, 0))));
    // An unknown series decodes to plain 1.0; the exponent of 5 is not applied.
    EXPECT_DOUBLE_EQ (1.0, decodeResistorCode (makeResistorCode (fields (7, 1, 5, 0))));
    // Past the end of the series table (E6 has seven entries with the closing 10.0).
    EXPECT_DOUBLE_EQ (1.0, decodeResistorCode (makeResistorCode (fields (0, 7, 5, 0))));
    // Index 6 is the last valid E6 entry, the closing 10.0, hence 10.0 times 1e5.
    EXPECT_DOUBLE_EQ (1e6, decodeResistorCode (makeResistorCode (fields (0, 6, 5, 0))));
}

TEST (ValueCodes, TaperRidesInByteFourAndNeverChangesTheValue)
{
    const auto code = encodeResistorCode (250000.0, 1);
    EXPECT_EQ (1, resistorCodeFields (code).taper);
    // The whole upper half must equal 1, so this also proves that no other bits are set above the
    // taper.
    EXPECT_EQ (1, static_cast<int> (static_cast<std::uint64_t> (code) >> 32));
    EXPECT_DOUBLE_EQ (240000.0, decodeResistorCode (code));
    EXPECT_EQ (0x19, resistorCodeFields (encodeResistorCode (1000.0, 0x119)).taper);  // low 8 bits only
}

TEST (ValueCodes, CapacitorCodes)
{
    // Capacitor codes count in picofarads: index 20 is 6.8, and 6.8e5 pF is 6.8e-7 F. Tolerances
    // are absolute and tiny because the values are in farads.
    EXPECT_NEAR (6.8e-7, decodeCapacitorCode (makeCapacitorCode (20, 5, 0)), 1e-20);
    EXPECT_NEAR (6.46e-7, decodeCapacitorCode (makeCapacitorCode (20, 5, -100)), 1e-20);
    const auto c21 = encodeCapacitorCode (6.8e-7);
    EXPECT_EQ (makeCapacitorCode (20, 5, 0), c21);
    EXPECT_EQ (makeCapacitorCode (0, 0, 0), encodeCapacitorCode (1e-12));
    EXPECT_EQ (makeCapacitorCode (0, 0, 0), encodeCapacitorCode (1e-15));  // below 1 pF
    EXPECT_NEAR (4.7e-9, decodeCapacitorCode (encodeCapacitorCode (4.7e-9)), 1e-22);
    // An index past the closing entry 24 gives 1.0 itself, not scaled to picofarads.
    EXPECT_DOUBLE_EQ (1.0, decodeCapacitorCode (makeCapacitorCode (25, 5, 0)));
}

TEST (NetlistText, NumbersCarrySixSignificantDigits)
{
    EXPECT_EQ (juce::String ("4.7e-07"), formatDeckNumber (470e-9));
    EXPECT_EQ (juce::String ("1e+06"), formatDeckNumber (1e6));
    EXPECT_EQ (juce::String ("335"), formatDeckNumber (335.0));
    // 0.0001 is the smallest power of ten still written without an exponent, and 1e+06 above is
    // the first large one that needs it.
    EXPECT_EQ (juce::String ("0.0001"), formatDeckNumber (0.0001));
    EXPECT_EQ (juce::String ("100000"), formatDeckNumber (100000.0));
    EXPECT_EQ (juce::String ("0.0016"), formatDeckNumber (0.0016));
    EXPECT_EQ (juce::String ("-0.5"), formatDeckNumber (-0.5));
    EXPECT_EQ (formatDeckNumber (1.0000001), formatDeckNumber (1.0));
}

TEST (NetlistText, SpiceValuesWithEverySuffixInEitherCase)
{
    struct row
    {
        const char* text;
        double value;
    };
    // M means milli in either case, so "meg" and "mil" have to be recognised before a lone m.
    // Letters after the suffix are ignored: the F in "1.5pF" is a unit, whereas in "5f" it is the
    // femto suffix. An exponent and a suffix combine, so "1e-3k" is 1.
    const row rows[] = { { "10k", 1e4 },     { "10K", 1e4 },       { "100nF", 1e-7 },  { "1.5pF", 1.5e-12 },
                         { "1meg", 1e6 },    { "1MEG", 1e6 },      { "1Meg", 1e6 },    { "2m", 2e-3 },
                         { "2M", 2e-3 },     { "4.7u", 4.7e-6 },   { "4.7U", 4.7e-6 }, { "3g", 3e9 },
                         { "1t", 1e12 },     { "5f", 5e-15 },      { "1e3", 1e3 },     { "2.2e-9", 2.2e-9 },
                         { "1e-3k", 1.0 },   { "470", 470.0 },     { "-3.3", -3.3 },   { "1mil", 25.4e-6 },
                         { "10ohm", 10.0 },  { "100megohm", 1e8 }, { ".5", 0.5 },      { "6.8E-07", 6.8e-7 } };
    for (const auto& r : rows)
    {
        double v = 0.0;
        ASSERT_TRUE (parseSpiceValue (r.text, v)) << r.text;
        // Without std::abs the -3.3 row would get a negative tolerance.
        EXPECT_NEAR (r.value, v, std::abs (r.value) * 1e-12) << r.text;
    }
    double v = 0.0;
    // A value must start with a number, so parameter expressions, a leading suffix and empty text
    // are refused.
    EXPECT_FALSE (parseSpiceValue ("{R4}", v));
    EXPECT_FALSE (parseSpiceValue ("k10", v));
    EXPECT_FALSE (parseSpiceValue ("", v));
}

TEST (NetlistText, DeckHashAndPairedNodes)
{
    EXPECT_EQ (0, deckHash (""));
    // Each step multiplies by 101 and adds the next character, so order counts: "ab" gives 97 *
    // 101 + 98 = 9895.
    EXPECT_EQ (static_cast<std::int64_t> ('a') * 101 + 'b', deckHash ("ab"));
    const std::vector<stringPair> pairs { { "OutA", "OutB" }, { "cathode", "0" } };
    // Lookup ignores case and works from either side of a pair; a node in no pair comes back
    // unchanged.
    EXPECT_EQ (juce::String ("OutB"), findPairedNode (pairs, "outa"));
    EXPECT_EQ (juce::String ("cathode"), findPairedNode (pairs, "0"));
    EXPECT_EQ (juce::String ("OutC"), findPairedNode (pairs, "OutC"));
}

// The deck builder's searches ignoring case answer as JUCE's own do, for netlist texts and for texts outside ASCII.
TEST (NetlistText, SearchesIgnoringCaseAnswerAsJuceDoes)
{
    struct search
    {
        const char* text;
        int from;
        const char* what;
    };
    // The literal is split after \xb0 because C is a hex digit and would otherwise be read as part
    // of the escape.
    const juce::String degrees = juce::CharPointer_UTF8 ("R1 in out 10k ; 25\xc2\xb0" "C InB");
    const juce::String dotless = juce::CharPointer_UTF8 ("META_OUTZ_R\xc4\xb1nA");
    // In " InB InB " the two matches share the space at 4, so a search from 4 still succeeds and
    // one from 5 fails. "Vb InB 0 AC 1" has 13 characters, making 12 the last one, 13 the end and
    // 40 beyond it.
    const search cases[] {
        { "Rk cathode 0 {META_OUTZ_RInA}", 0, "meta_outz_rina" },
        { "Rk cathode 0 {META_OUTZ_RInA}", 0, "META_OUTZ_RInB" },
        { " InB InB ", 0, " inb " },
        { " InB InB ", 4, " inb " },
        { " InB InB ", 5, " inb " },
        { "Vb InB 0 AC 1", 0, "" },
        { "Vb InB 0 AC 1", 13, "1" },
        { "Vb InB 0 AC 1", 12, "1" },
        { "Vb InB 0 AC 1", 40, "1" },
        { "Vb InB 0 AC 1", -3, "inb" },
        { "", 0, "x" },
        { "x", 0, "xx" },
        { "abcABC", 1, "CA" },
    };
    for (const auto& c : cases)
    {
        const juce::String text (c.text), what (c.what);
        // JUCE's own answer is the expected value, so edge cases such as an empty search text or a
        // negative start follow the library instead of hand-written results.
        EXPECT_EQ (text.indexOfIgnoreCase (c.from, what), indexOfIgnoringCase (text, c.from, what))
            << "'" << c.what << "' in '" << c.text << "' from " << c.from;
        EXPECT_EQ (text.containsIgnoreCase (what), containsIgnoringCase (text, what)) << "'" << c.what << "' in '" << c.text << "'";
    }
    for (const auto& text : { degrees, dotless })
        for (const juce::String& what : { juce::String ("inb"), juce::String (juce::CharPointer_UTF8 ("\xc2\xb0" "c")),
                                          juce::String ("META_OUTZ_RInA"), juce::String ("nA") })
        {
            // Positions count characters, not bytes: the degree sign takes two bytes, yet "InB" is
            // at 21 in that text.
            EXPECT_EQ (text.indexOfIgnoreCase (0, what), indexOfIgnoringCase (text, 0, what)) << what << " in " << text;
            EXPECT_EQ (text.containsIgnoreCase (what), containsIgnoringCase (text, what)) << what << " in " << text;
        }
}
} // namespace tubeforge
