// The tone-stack family: its 28 classes registered in list order with their info texts, pins, components and
// switches; every class's kernel and path filters against the simulator's AC analysis of the same deck, at its
// defaults, with its pots turned and with its switches set; pots that glide and move the response the way a player
// expects; the tube-loaded stacks' bias sweep; switch positions out of range.

#include "tools/cli/offlinerunner.h"
#include "tests/models/analysedrunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/simulator/simulator.h"
#include "platform/notifier.h"
#include "tests/models/classcheck.h"
#include "tests/netlist/testcircuits.h"
#include "tests/support/registrysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>

namespace tubeforge
{
namespace
{
// The sample rate that multiTone, toneOf and the runner behind `stack` share. If one of them used
// another rate, the sines would fall between the frequencies that toneOf looks for and the gains
// would mean nothing.
constexpr double rate = 48000.0;
using complexd = std::complex<double>;

// Every frequency is a whole multiple of 10 Hz, so a window of 4800 samples holds whole periods of each.
const std::vector<double> frequencies { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 4000.0, 7000.0, 10000.0 };
// Half a second that runs before the measuring window, so that start-up transients, and the glide
// after a pot is turned, are over before toneOf starts to sum.
constexpr int settleSamples = 24000;
// Two windows of 4800 samples, or 0.2 s: 4 periods of the 20 Hz tone and 2000 of the 10 kHz one.
// Keep it a multiple of 4800. With a part period in the window the tones would no longer cancel in
// each other's sums, and a strong tone would leak into the reading of a weak one.
constexpr int windowSamples = 9600;

// What one class is expected to define. The registration test compares rows by index, and the same
// rows are the parameters of the ToneStackClass tests.
struct classRow
{
    const char* name;
    // Pin names separated by spaces. They are split into tokens, so "InA VPP" is two pins and
    // gives VPP the input index 1, which the bias test relies on.
    const char* inputs;
    const char* outputs;
    // Besides being compared with the definition, this chooses the check of the DC netlist: a
    // linear class must have the text derived from its full netlist, while a linearTubeBias class
    // brings its own, in which OutA may not appear.
    circuitKind kind;
    int components;
    // Switch names joined by one space in the order of the definition. The whole string is
    // compared, so a changed order fails as well as a changed name; an empty string means that the
    // class has no switch.
    const char* switches;
    const char* category;
    const char* version;
};

// The order of the rows is part of the test: row i must match entry i of both the family order and
// the registry. A new row also brings its own definition, precision and response tests, because
// those suites are generated from this table.
const classRow fileOrder[] = {
    { "tonestack_passive_californian", "InA", "OutA", circuitKind::linear, 12, "", "Tonestacks", "140618" },
    { "tonestack_passive_u80_guitar", "InA", "OutA", circuitKind::linear, 20, "SWITCH_BRIGHT", "Tonestacks", "140618" },
    { "tonestack_passive_u80_bass", "InA", "OutA", circuitKind::linear, 19, "SWITCH_DEEP", "Tonestacks", "140618" },
    { "tonestack_passive_british", "InA", "OutA", circuitKind::linear, 13, "", "Tonestacks", "140618" },
    { "tonestack_passive_quill", "InA", "OutA", circuitKind::linear, 11, "", "Tonestacks", "140618" },
    { "tonestack_passive_vintry", "InA", "OutA", circuitKind::linear, 13, "", "Tonestacks", "140618" },
    { "tonestack_8808", "InA", "OutA", circuitKind::linear, 18, "SWITCH_K2B", "Tonestacks", "140618" },
    { "tonestack_8808plus_rythm", "InA", "OutA", circuitKind::linear, 15, "", "Tonestacks", "140618" },
    { "amp_kelmar_m36_tonestack", "InA", "OutA", circuitKind::linear, 19, "SWITCH_IS_RYTHM SWITCH_USE_R5 SWITCH_USE_R4",
      "Tonestacks", "140618" },
    { "amp_kelmar_oc22_tonestack", "InA", "OutA", circuitKind::linear, 24, "SWITCH_IS_RYTHM SWITCH_USE_R5 SWITCH_USE_R4",
      "Tonestacks", "140618" },
    { "amp_h_tonestack", "InA", "OutA", circuitKind::linear, 53, "SWITCH_CHANNEL", "Tonestacks", "140618" },
    { "tonestack_passive_british_w_volume", "InA", "OutA", circuitKind::linear, 13, "", "Tonestacks", "140618" },
    { "tonestack_passive_irh_1st", "InA", "OutA", circuitKind::linear, 25,
      "SWITCH_BRIGHT SWITCH_LEAD_CHANNEL SWITCH_RESISTOR_SHORT", "Tonestacks", "140618" },
    { "ashgrove_gain_a", "InA", "OutA", circuitKind::linear, 13, "SWITCH_USE_RED_POT SWITCH_LOUDER", "Tonestacks", "140618" },
    { "tonestack_passive_ashgrove_dual", "InA", "OutA", circuitKind::linear, 38,
      "SWITCH_TREBLE_ROLLOFF SWITCH_LOUDER SWITCH_USE_RED", "Tonestacks", "140618" },
    { "passive_tremchan_volume", "InA", "OutA", circuitKind::linear, 10, "", "Tonestacks", "140618" },
    { "tonestack_passive_f_dual_input", "InA InB", "OutA", circuitKind::linear, 16, "", "Tonestacks", "140618" },
    { "tonestack_passive_irh_w_volume", "InA", "OutA", circuitKind::linear, 18, "SWITCH_USE_RESISTOR", "Tonestacks", "140618" },
    { "simple_splitter", "InA", "OutA", circuitKind::linear, 4, "", "Misc", "140618" },
    { "harrow_merger_splitter", "InA InB", "OutA OutB", circuitKind::linear, 7, "", "Misc", "140618" },
    { "harrow_volume_treblebleed", "InA", "OutA", circuitKind::linear, 8, "", "Misc", "140618" },
    { "tonestack_oberonii", "InA VPP", "OutA", circuitKind::linearTubeBias, 54, "SWITCH_CHANNEL_ULTRA", "Tonestacks", "140618" },
    { "tonestack_4410", "InA VPP", "OutA", circuitKind::linearTubeBias, 50, "SWITCH_CHANNEL_ULTRA", "Tonestacks", "140618" },
    { "tonestack_clean_oberonii", "InA", "OutA", circuitKind::linear, 35, "SWITCH_CHANNEL SWITCH_FAT_ULTRA SWITCH_FAT_CRUNCH",
      "Tonestacks", "140618" },
    { "tonestack_clean_4410", "InA", "OutA", circuitKind::linear, 34, "SWITCH_CHANNEL", "Tonestacks", "140618" },
    { "tonestack_8808plus_clean", "InA", "OutA", circuitKind::linear, 22, "SWITCH_BRIGHT SWITCH_CRUNCH", "Tonestacks", "140618" },
    { "marigold_tonestack", "InA", "OutA", circuitKind::linear, 65,
      "SWITCH_CLEAN_CHANNELS SWITCH_LEAD_3_CHANNEL SWITCH_CLEAN_1_CHANNEL SWITCH_MID_BOOST SWITCH_LEAD_3_BOTTOM "
      "SWITCH_LEAD_4_BOTTOM",
      "Tonestacks", "141113" },
    { "tonestack_passive_kx2000", "InA", "OutA", circuitKind::linear, 14, "SWITCH_BRIGHT", "Tonestacks", "150203" },
};
constexpr size_t toneStackClassCount = 28;
// The registration loops index this table, the family order and the registry with one counter up
// to toneStackClassCount, so a row added without raising the count has to stop the build.
static_assert (sizeof (fileOrder) / sizeof (fileOrder[0]) == toneStackClassCount);

// A registry of this family alone, so that its indices match the rows of fileOrder. The test of
// the order among the other families uses the full registry instead.
const circuitRegistry& toneStacks() { return test::registryOf<&registerToneStackCircuits>(); }

const classRow& rowOf (const juce::String& name)
{
    for (const auto& r : fileOrder)
        if (name == r.name)
            return r;
    throw std::invalid_argument (name.toStdString());
}

// The multi-tone test signal: one sine per frequency, 0.05 peak each.
std::vector<float> multiTone()
{
    // 24000 + 9600 = 33600 samples, or 0.7 s at 48 kHz. Ten sines of 0.05 can add up to 0.5 at
    // most, so the sum stays within half of full scale.
    std::vector<float> x ((size_t) (settleSamples + windowSamples));
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The sum is kept in double and rounded to float once per sample. gainsOf measures the
        // input from these same rounded samples, so the rounding is in the reference too and is
        // not taken for an error of the filter.
        double s = 0.0;
        for (double f : frequencies)
            s += 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / rate);
        x[i] = (float) s;
    }
    return x;
}

// The component of y at f over the window at the end of the run.
complexd toneOf (const std::vector<double>& y, double f)
{
    // One bin of a Fourier sum, left unscaled: a sine of peak 0.05 gives a magnitude of 0.05 *
    // 9600 / 2 = 240. gainsOf divides two such sums, which cancels the factor.
    complexd s;
    // The window is counted back from the end, so y must hold at least windowSamples values; with
    // fewer, the unsigned subtraction would wrap round.
    const size_t start = y.size() - (size_t) windowSamples;
    for (size_t i = 0; i < (size_t) windowSamples; ++i)
        s += y[start + i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) (start + i) / rate);
    return s;
}

// The complex gain at each test frequency, as the output's tone over the input's. x and y must
// have the same length: toneOf takes its window and its phase from the end of what it is given,
// and with different lengths the two sums would cover different stretches of time.
std::vector<complexd> gainsOf (const std::vector<float>& x, const std::vector<double>& y)
{
    const std::vector<double> xd (x.begin(), x.end());
    std::vector<complexd> g;
    for (double f : frequencies)
        g.push_back (toneOf (y, f) / toneOf (xd, f));
    return g;
}

// Gain to decibels. The floor of 1e-30 makes a gain of zero -600 dB instead of minus infinity, so
// that differences between two silent outputs remain finite numbers.
double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

using test::settingList;

// One class in an offline runner (input pin 0 driven, every output tapped), analysed as a module would.
struct stack : test::analysedRunner
{
    // Double precision is the default because pathGains and simulatorGains reach the model through
    // circuit() without a template argument. For a float instance, use kernelGains, which goes
    // through the runner alone, and circuit<float>() for the model.
    explicit stack (const juce::String& name, const settingList& settings = {}, bool doublePrecision = true)
        : analysedRunner (toneStacks(), name, settings, doublePrecision, rate)
    {
    }

    // The kernel's gains from input A to each output, from one run of the multi-tone signal.
    std::vector<std::vector<complexd>> kernelGains()
    {
        // The circuit is not put back to rest first: each call runs it on by 33600 samples from
        // its present state. That is what lets the pot tests see a glide come to its end.
        const auto x = multiTone();
        std::vector<std::vector<float>> l, r;
        runner.process (x.data(), x.data(), (int) x.size(), l, r);
        std::vector<std::vector<complexd>> out;
        // One list of gains per tapped output, in pin order: index 0 is OutA and index 1 is OutB
        // where the class has one. The right-hand results are not read.
        for (const auto& y : l)
            out.push_back (gainsOf (x, std::vector<double> (y.begin(), y.end())));
        return out;
    }

    // The gains of one installed path filter (a copy, from rest).
    std::vector<complexd> pathGains (int path)
    {
        // Working on a copy leaves the running circuit's filter and its history as they were. This
        // is also how input B is measured, since the runner drives input pin 0 and so excites
        // nothing through pin B.
        pathFilter f = circuit()->modelA.pathFilters[(size_t) path];
        clearPathHistory (f);
        const auto x = multiTone();
        std::vector<double> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = f.process (x[i], 0);
        return gainsOf (x, y);
    }

    // The simulator's gains of the deck that the circuit's analysis of input A or B takes (devices in their
    // small-signal form at the latest bias), or of its full deck with the devices' large-signal models.
    std::vector<complexd> simulatorGains (bool inputB, const char* output, bool largeSignal = false)
    {
        auto* c = circuit();
        auto& m = c->modelA;
        // The deck is built anew from the parameters as they stand now, so a pot turned just
        // before is included. The flags decide which deck gets written: deckAc alone fills
        // poleZeroDeckA, adding deckInputB fills poleZeroDeckB, and deckOutputImpedance fills
        // outputImpedanceDeck.
        c->buildDeck (m, (largeSignal ? deckOutputImpedance : 0) | deckAc | (inputB ? deckInputB : 0), 0, 1.0);
        // This choice must follow the flags above, or the gains would come from a deck left by an
        // earlier build with older settings.
        const auto& deck = largeSignal ? m.outputImpedanceDeck : (inputB ? m.poleZeroDeckB : m.poleZeroDeckA);
        std::vector<complexd> g;
        // EXPECT and not ASSERT, as a fatal assertion can't be used in a function that returns a
        // value. If the simulator fails and leaves g short, the size check in expectSameGains ends
        // the comparison.
        EXPECT_EQ (0, spiceAcGains (deck.lines, frequencies, inputB ? "InB" : "InA", output, g)) << spiceLastError().message;
        return g;
    }
};

// The bound on the kernel's gain against the simulator's at every one of `frequencies`, in dB. The path filters move
// their mapped roots until the cascade's magnitude follows the analogue roots' own up to 20 kHz: the worst of every
// class and setting at 48 kHz is about 0.05 dB, at any of the frequencies. Real roots far above the band (a pot half
// at 1 ohm puts a zero at some MHz) take their in-band image and add nothing.
constexpr double gainBound = 0.1;

// Gains agree wherever the simulator's gain is above -90 dB (below, both are next to nothing): within `tolerance` dB
// at every frequency when given, else within gainBound.
void expectSameGains (const std::vector<complexd>& simulator, const std::vector<complexd>& kernel, const juce::String& what,
                      double tolerance = 0.0)
{
    // The sizes are checked before the loop indexes both lists. A fatal failure here leaves this
    // helper but not the test that called it, which goes on with its other outputs.
    ASSERT_EQ (frequencies.size(), simulator.size()) << what;
    ASSERT_EQ (frequencies.size(), kernel.size()) << what;
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const double s = std::abs (simulator[i]), k = std::abs (kernel[i]);
        // -90 dB is a gain of about 3.2e-5, and below it the kernel is only required to stay under
        // 1e-4, or -80 dB. A comparison in dB would be far too strict there: 1e-5 against 3e-5 is
        // a difference of 9.5 dB between two outputs that are both practically silent.
        if (db (s) > -90.0)
            EXPECT_NEAR (db (s), db (k), tolerance > 0.0 ? tolerance : gainBound)
                << what << " at " << frequencies[i] << " Hz";
        else
            EXPECT_LT (k, 1e-4) << what << " at " << frequencies[i] << " Hz";
    }
}

//======================================================================================================================
// Registration

TEST (ToneStackFile, TwentyEightNamesInListOrderWithTheirInfoTexts)
{
    const auto order = netlistFamilyOrder ("tonestack");
    ASSERT_EQ (toneStackClassCount, order.size());
    const auto& registry = toneStacks();
    // Both sizes are fatal checks because the loop below indexes the family order and the registry
    // up to the same count.
    ASSERT_EQ (toneStackClassCount, registry.size());
    for (size_t i = 0; i < toneStackClassCount; ++i)
    {
        const auto& row = fileOrder[i];
        EXPECT_EQ (juce::String (row.name), order[i].name);
        const auto& e = registry[i];
        EXPECT_EQ (juce::String (row.name), e.name);
        EXPECT_EQ (juce::StringArray (row.category), e.categories) << row.name;
        EXPECT_EQ (juce::String (row.version), e.version) << row.name;
        // The search text starts with the class name and a space, followed by the search words, as
        // the full text of entry 0 below shows.
        EXPECT_TRUE (e.searchText.startsWith (juce::String (row.name) + " ")) << row.name;
        EXPECT_TRUE (e.createFloat != nullptr && e.createDouble != nullptr) << row.name;
    }
    // Sample texts, compared letter for letter, so a change to one of these classes' info texts
    // needs the same change here. The indices are rows of fileOrder: 12 is
    // tonestack_passive_irh_1st, 19 is harrow_merger_splitter and 27 is tonestack_passive_kx2000.
    EXPECT_EQ (juce::String ("tonestack_passive_californian passive ts tone stack fender californian"), registry[0].searchText);
    EXPECT_EQ (juce::String ("A californian style passive tone stack."), registry[0].description);
    EXPECT_EQ (juce::String ("Ironhill clean channel tonestack & lLead channel gain"), registry[12].description);
    EXPECT_EQ (juce::String ("Reverb splitter merger"), registry[19].description);
    EXPECT_EQ (juce::String ("KX2000 Tonestack"), registry[27].description);
}

// The place in the full registry is checked by neighbours and not by a fixed index: the first tone
// stack is looked up by name, the other 27 must follow it without a gap, and the next entry must
// be the first tube stage. Families registered earlier can therefore grow without breaking this
// test.
TEST (ToneStackFile, TheToneStacksAreTheEighthFamilyOfTheRegistry)
{
    registerAllCircuits();
    const auto& all = getCircuitRegistry();
    std::vector<juce::String> names;
    for (const auto& e : all)
        names.push_back (e.name);
    const auto first = std::find (names.begin(), names.end(), juce::String (fileOrder[0].name));
    ASSERT_NE (names.end(), first);
    for (size_t i = 0; i < toneStackClassCount; ++i)
        EXPECT_EQ (juce::String (fileOrder[i].name), *(first + (std::ptrdiff_t) i));
    EXPECT_EQ (juce::String ("tubecircuit_standard_01"), *(first + (std::ptrdiff_t) toneStackClassCount));
}

// Carries one row of fileOrder to two tests, the one of the definition below and the one that
// compares float and double instances further down.
class ToneStackClass : public ::testing::TestWithParam<classRow>
{
};

TEST_P (ToneStackClass, DefinesItsPinsComponentsAndSwitchesInBothPrecisions)
{
    const auto& row = GetParam();
    // The helper returns the double instance, whose definition the rest of the test reads. The
    // cast is needed to get at modelA, which the circuit interface doesn't offer here.
    const auto asDouble = test::definedInBothPrecisions (toneStacks(), row.name, row.inputs, row.outputs);
    auto* d = dynamic_cast<spicecircuit<double>*> (asDouble.get());
    ASSERT_NE (nullptr, d);
    const auto& def = d->modelA.definition;
    EXPECT_EQ ((int) row.kind, def.kind);
    const auto inputs = juce::StringArray::fromTokens (row.inputs, false);
    const auto outputs = juce::StringArray::fromTokens (row.outputs, false);
    EXPECT_TRUE (def.hasInA && def.hasOutA);
    EXPECT_EQ (inputs.contains ("InB"), def.hasInB);
    EXPECT_EQ (outputs.contains ("OutB"), def.hasOutB);
    // These pins and flags are ones that no class of the family has. A class that needs one of
    // them would need its own column in classRow.
    EXPECT_FALSE (def.hasOutC || def.hasOutD || def.hasOutE || def.hasDirectInA || def.hasDirectInB);
    EXPECT_FALSE (def.hasTransferCurves || def.jitterFromFirstAttempt || def.broadcastsOutputImpedance);

    EXPECT_EQ (row.components, (int) def.components.size());
    juce::StringArray switches;
    for (const auto& s : def.switches)
    {
        switches.add (s.name);
        // The parameter of a switch must hold an integer, which is why the tests that store switch
        // settings from text convert them with getIntValue and not to a double.
        EXPECT_TRUE (d->getParameter (s.name).isInt()) << s.name;
    }
    EXPECT_EQ (juce::String (row.switches), switches.joinIntoString (" "));
    // The resistor that stands for the source driving input A. Its value follows the output
    // impedance of the stage in front, as ATurnTellsTheNextStackItsNewSourceImpedance checks.
    EXPECT_NE (nullptr, def.findComponent ("META_OUTZ_RInA"));

    // Netlist texts: the title line, the full text's derived forms where the class gives none of its own.
    EXPECT_EQ (juce::String ("* Circuit name: ") + row.name, def.acNetlist.lines[0]);
    EXPECT_EQ (reducedNetlistOf (def.acNetlist.text), def.reducedNetlist.text);
    if (row.kind == circuitKind::linear)
        EXPECT_EQ (dcSweepNetlistOf (def.acNetlist.text), def.dcNetlist.text);
    else
        EXPECT_FALSE (def.dcNetlist.text.contains ("OutA"));
}

std::string classNameOf (const ::testing::TestParamInfo<classRow>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P (AllClasses, ToneStackClass, ::testing::ValuesIn (fileOrder), classNameOf);

TEST (ToneStackFile, DefinedValuesRunAsTheirNearestE24Values)
{
    // runsAs is the value that the circuit works with, in ohms or farads, and belongs to the E24
    // series: 240000 is the step 2.4 and 5.1e-10 the step 5.1. Gains worked out by hand for these
    // networks have to use such values, not the nominal ones of a schematic.
    const struct
    {
        const char* circuit;
        const char* component;
        double runsAs;
    } cases[] = {
        { "tonestack_passive_californian", "C1", 2.4e-10 },  { "tonestack_passive_californian", "RPOT_TREBLE", 240000.0 },
        { "tonestack_passive_british", "R2", 510000.0 },      { "tonestack_passive_british", "RPOT_MID", 24000.0 },
        { "tonestack_passive_quill", "R2", 620000.0 },        { "tonestack_8808", "C1", 5.6e-10 },
        { "tonestack_8808", "RPOT_MID", 51000.0 },            { "amp_kelmar_m36_tonestack", "RPOT_BASS", 510000.0 },
        { "amp_h_tonestack", "RPOT_MID_CH1", 22000.0 },       { "amp_h_tonestack", "RPOT_TREBLE_CH2", 240000.0 },
        { "tonestack_passive_ashgrove_dual", "C4", 5.1e-10 }, { "harrow_volume_treblebleed", "RPOT_TREBLEBLEED", 510000.0 },
        { "tonestack_passive_u80_bass", "C1", 5.1e-10 },      { "tonestack_passive_vintry", "C7", 3.3e-9 },
    };
    for (const auto& c : cases)
        test::expectRunsAs (toneStacks(), c.circuit, c.component, c.runsAs);
}

// How many netlist lines a setting of the switches leaves out: the lines of the deck with every switch at a
// position that leaves nothing out, less those of the deck at the setting.
TEST (ToneStackFile, SwitchesLeaveOutTheirLines)
{
    // Both setting lists start from the class's defaults, not from each other. For
    // tonestack_8808plus_clean with SWITCH_CRUNCH at 1, nothing is left out; the defaults have 3
    // lines fewer than that, and SWITCH_BRIGHT at 1 with SWITCH_CRUNCH still at 1 has 2 fewer.
    const struct
    {
        const char* circuit;
        settingList nothingOut;
        settingList settings;
        int removed;
    } cases[] = {
        { "amp_h_tonestack", { { "SWITCH_CHANNEL", "3" } }, {}, 25 },
        { "amp_h_tonestack", { { "SWITCH_CHANNEL", "3" } }, { { "SWITCH_CHANNEL", "1" } }, 24 },
        { "amp_h_tonestack", { { "SWITCH_CHANNEL", "3" } }, { { "SWITCH_CHANNEL", "2" } }, 24 },
        { "ashgrove_gain_a", { { "SWITCH_USE_RED_POT", "2" } }, {}, 3 },
        { "ashgrove_gain_a", { { "SWITCH_USE_RED_POT", "2" } }, { { "SWITCH_LOUDER", "0" } }, 5 },
        { "tonestack_passive_ashgrove_dual", { { "SWITCH_USE_RED", "2" }, { "SWITCH_TREBLE_ROLLOFF", "2" } }, {}, 18 },
        { "tonestack_passive_ashgrove_dual", { { "SWITCH_USE_RED", "2" }, { "SWITCH_TREBLE_ROLLOFF", "2" } },
          { { "SWITCH_USE_RED", "0" } }, 15 },
        { "tonestack_oberonii", { { "SWITCH_CHANNEL_ULTRA", "2" } }, {}, 17 },
        { "tonestack_oberonii", { { "SWITCH_CHANNEL_ULTRA", "2" } }, { { "SWITCH_CHANNEL_ULTRA", "1" } }, 19 },
        { "tonestack_4410", { { "SWITCH_CHANNEL_ULTRA", "2" } }, {}, 16 },
        { "tonestack_4410", { { "SWITCH_CHANNEL_ULTRA", "2" } }, { { "SWITCH_CHANNEL_ULTRA", "1" } }, 16 },
        { "tonestack_clean_oberonii", { { "SWITCH_CHANNEL", "3" }, { "SWITCH_FAT_ULTRA", "1" }, { "SWITCH_FAT_CRUNCH", "1" } }, {}, 6 },
        { "tonestack_clean_4410", { { "SWITCH_CHANNEL", "3" } }, {}, 12 },
        { "tonestack_8808plus_clean", { { "SWITCH_CRUNCH", "1" } }, {}, 3 },
        { "tonestack_8808plus_clean", { { "SWITCH_CRUNCH", "1" } }, { { "SWITCH_BRIGHT", "1" }, { "SWITCH_CRUNCH", "1" } }, 2 },
        { "tonestack_8808", { { "SWITCH_K2B", "2" } }, {}, 1 },
        { "amp_kelmar_oc22_tonestack", { { "SWITCH_USE_R5", "2" } }, {}, 2 },
        { "amp_kelmar_oc22_tonestack", { { "SWITCH_USE_R5", "2" } }, { { "SWITCH_USE_R4", "0" }, { "SWITCH_IS_RYTHM", "0" } }, 5 },
        { "marigold_tonestack", { { "SWITCH_CLEAN_CHANNELS", "2" }, { "SWITCH_CLEAN_1_CHANNEL", "2" }, { "SWITCH_LEAD_3_CHANNEL", "2" },
                                  { "SWITCH_MID_BOOST", "2" }, { "SWITCH_LEAD_3_BOTTOM", "1" }, { "SWITCH_LEAD_4_BOTTOM", "1" } },
          {}, 41 },
    };
    // Counts the lines of the input A deck. A new instance for each call keeps the settings of one
    // count out of the next, and building the deck is enough, as no analysis has to run for the
    // lines to be there.
    auto deckLines = [] (const char* name, const settingList& settings) {
        std::unique_ptr<II_circuit> owned (createCircuitFrom (toneStacks(), true, name, 1, juce::ValueTree ("p"), nullptr, nullptr));
        auto* c = dynamic_cast<spicecircuit<double>*> (owned.get());
        for (const auto& [parameter, value] : settings)
            c->storeParameter (parameter, value.getIntValue(), true);
        c->buildDeck (c->modelA, deckAc, 0, 1.0);
        return c->modelA.poleZeroDeckA.lines.size();
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.removed, deckLines (c.circuit, c.nothingOut) - deckLines (c.circuit, c.settings))
            << c.circuit << " " << (c.settings.empty() ? juce::String ("defaults") : c.settings[0].first);
}

//======================================================================================================================
// Responses against the simulator

struct responseCase
{
    // Circuit and label together become the test's name, so a label may hold only letters, digits
    // and underscores and must not occur twice for one circuit.
    juce::String circuit;
    juce::String label;
    settingList settings;
};

// Per class: its defaults; every pot at 0, at 0.5 and at 1; and every other list of each switch.
std::vector<responseCase> responseCases()
{
    // This list is made while the tests are being registered, before a test body runs, so a
    // problem found here can't be reported by an assertion.
    std::vector<responseCase> cases;
    for (const auto& row : fileOrder)
    {
        const auto* cls = findNetlistClass (row.name);
        // A class that can't be found still gets a case. Its test then fails on the null circuit,
        // under a name that says what is wrong, instead of the class silently dropping out of the
        // suite.
        if (cls == nullptr)
        {
            cases.push_back ({ row.name, "missing", {} });
            continue;
        }
        const auto& d = cls->data->definition;
        cases.push_back ({ row.name, "defaults", {} });
        for (const char* position : { "0", "0.5", "1" })
        {
            // The pots are all moved together to the same position. A class without POSITION_
            // components gets an empty list here and so runs at its defaults again. The dot in
            // "0.5" becomes an underscore because test names can't contain one.
            settingList pots;
            for (const auto& c : d.components)
                if (c.name.startsWith ("POSITION_"))
                    pots.push_back ({ c.name, position });
            cases.push_back ({ row.name, juce::String ("pots_") + juce::String (position).replace (".", "_"), pots });
        }
        for (size_t k = 0; k < d.switches.size(); ++k)
        {
            const auto& sw = d.switches[k];
            // The list of lines left out at the switch's starting position counts as seen, since
            // the "defaults" case covers it. A position gets a case only if its list is new: if
            // the start has list A and the positions have A, B, B and C, two cases result, for the
            // first B and for C.
            juce::StringArray seen { sw.removedAt[cls->data->switchStarts[k]].joinIntoString (" ") };
            for (int p = 0; p < circuit_switch::positions; ++p)
            {
                const auto list = sw.removedAt[p].joinIntoString (" ");
                if (seen.contains (list))
                    continue;
                seen.add (list);
                // One switch is moved at a time while the others keep their starting positions, so
                // the number of cases grows with the sum of the switches' lists and not with their
                // product.
                cases.push_back ({ row.name, sw.name + "_" + juce::String (p), { { sw.name, juce::String (p) } } });
            }
        }
    }
    return cases;
}

class ToneStackResponse : public ::testing::TestWithParam<responseCase>
{
};

TEST_P (ToneStackResponse, KernelAndPathFiltersMatchTheSimulatorsAcAnalysis)
{
    const auto& c = GetParam();
    // The notifier has to be in place before the stack is created, because the analysis runs
    // during its construction. The last check expects that it had nothing to tell the user.
    recordingNotifier notes;
    scopedNotifier use (notes);
    stack s (c.circuit, c.settings);
    ASSERT_NE (nullptr, s.circuit()) << c.circuit;
    const auto& d = s.circuit()->modelA.definition;

    // One run of the kernel serves both outputs, as kernelGains taps every output at once.
    const auto kernel = s.kernelGains();
    expectSameGains (s.simulatorGains (false, "OutA"), kernel[0], c.circuit + " InA to OutA");
    if (d.hasOutB)
        expectSameGains (s.simulatorGains (false, "OutB"), kernel[1], c.circuit + " InA to OutB");
    // Input B isn't driven by the runner, so its paths are measured on copies of the installed
    // filters and compared with the deck that has its source at InB.
    if (d.hasInB)
    {
        expectSameGains (s.simulatorGains (true, "OutA"), s.pathGains (pathFilterInB_OutA), c.circuit + " InB to OutA");
        if (d.hasOutB)
            expectSameGains (s.simulatorGains (true, "OutB"), s.pathGains (pathFilterInB_OutB), c.circuit + " InB to OutB");
    }
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
}

std::string responseNameOf (const ::testing::TestParamInfo<responseCase>& info)
{
    return (info.param.circuit + "_" + info.param.label).toStdString();
}
INSTANTIATE_TEST_SUITE_P (AllClasses, ToneStackResponse, ::testing::ValuesIn (responseCases()), responseNameOf);

TEST_P (ToneStackClass, FloatAndDoubleInstancesAnalyseAndGiveTheSameResponse)
{
    const auto& row = GetParam();
    recordingNotifier notes;
    scopedNotifier use (notes);
    // Two separate instances with the same defaults and the same input. Their outputs may differ
    // by 0.01 dB, a tenth of gainBound, so float rounding can't use up the margin that the
    // comparison with the simulator needs.
    stack d (row.name, {}, true), f (row.name, {}, false);
    ASSERT_NE (nullptr, d.circuit());
    ASSERT_NE (nullptr, f.circuit<float>());
    EXPECT_TRUE (d.circuit()->modelA.pathFilters[pathFilterInA_OutA].valid);
    EXPECT_TRUE (f.circuit<float>()->modelA.pathFilters[pathFilterInA_OutA].valid);
    const auto a = d.kernelGains()[0], b = f.kernelGains()[0];
    for (size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR (db (std::abs (a[i])), db (std::abs (b[i])), 0.01) << frequencies[i] << " Hz";
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
}

// Gains that the networks are known to have, from the simulator on the circuit's own deck: the class data against
// figures worked out from the schematics, nothing connected to the inputs (1 ohm sources).
TEST (ToneStackFile, NetworksHaveTheirKnownGains)
{
    // Gains are plain ratios, not dB, and the tolerance is absolute. The second simple_splitter
    // row sits at the network's corner: at 7.70 Hz the mid-band gain of 0.5 has dropped by 3 dB to
    // about 0.354. For tonestack_passive_f_dual_input, input A is loudest between the ends of the
    // volume pot, 0.051 at the default against 0.038 at both 0 and 1.
    const struct
    {
        const char* circuit;
        settingList settings;
        bool inputB;
        const char* output;
        double hz;
        double gain;
        double tolerance;
    } cases[] = {
        { "passive_tremchan_volume", {}, false, "OutA", 1000.0, 0.46, 0.01 },
        { "passive_tremchan_volume", {}, false, "OutA", 100.0, 0.10, 0.005 },
        { "passive_tremchan_volume", {}, false, "OutA", 10.0, 0.001, 0.0003 },
        { "passive_tremchan_volume", {}, false, "OutA", 20000.0, 0.5, 0.01 },
        { "tonestack_passive_irh_w_volume", {}, false, "OutA", 100.0, 0.173, 0.003 },
        { "tonestack_passive_irh_w_volume", {}, false, "OutA", 1000.0, 0.119, 0.003 },
        { "tonestack_passive_irh_w_volume", {}, false, "OutA", 5000.0, 0.258, 0.003 },
        { "tonestack_passive_irh_w_volume", { { "SWITCH_USE_RESISTOR", "1" } }, false, "OutA", 100.0, 0.061, 0.002 },
        { "tonestack_passive_irh_w_volume", { { "SWITCH_USE_RESISTOR", "1" } }, false, "OutA", 1000.0, 0.043, 0.002 },
        { "tonestack_passive_irh_w_volume", { { "SWITCH_USE_RESISTOR", "1" } }, false, "OutA", 5000.0, 0.096, 0.002 },
        { "tonestack_passive_irh_w_volume", { { "POSITION_RPOT_VOLUME", "1" } }, false, "OutA", 1000.0, 0.225, 0.003 },
        { "tonestack_passive_f_dual_input", {}, false, "OutA", 100.0, 0.080, 0.002 },
        { "tonestack_passive_f_dual_input", {}, false, "OutA", 1000.0, 0.051, 0.002 },
        { "tonestack_passive_f_dual_input", { { "POSITION_RPOT_VOLUME", "0" } }, false, "OutA", 1000.0, 0.038, 0.002 },
        { "tonestack_passive_f_dual_input", { { "POSITION_RPOT_VOLUME", "1" } }, false, "OutA", 1000.0, 0.038, 0.002 },
        { "tonestack_passive_f_dual_input", {}, true, "OutA", 1000.0, 0.34, 0.01 },
        { "tonestack_passive_f_dual_input", { { "POSITION_RPOT_VOLUME", "1" } }, true, "OutA", 1000.0, 0.76, 0.01 },
        { "simple_splitter", {}, false, "OutA", 1000.0, 0.5, 0.0005 },
        { "simple_splitter", {}, false, "OutA", 7.70, 0.5 / std::sqrt (2.0), 0.002 },
        { "harrow_merger_splitter", { { "POSITION_RPOT_VOLUME", "0" } }, false, "OutA", 1000.0, 0.0, 1e-5 },
    };
    for (const auto& c : cases)
    {
        // Created alone: no input is connected.
        std::unique_ptr<II_circuit> owned (createCircuitFrom (toneStacks(), true, c.circuit, 1, juce::ValueTree ("p"), nullptr, nullptr));
        auto* circuit = dynamic_cast<spicecircuit<double>*> (owned.get());
        ASSERT_NE (nullptr, circuit) << c.circuit;
        // The prefix decides the stored type: a switch parameter must be an integer and a pot
        // position a double. The values are stored first because buildDeck takes them from the
        // parameters.
        for (const auto& [parameter, value] : c.settings)
            circuit->storeParameter (parameter, parameter.startsWith ("SWITCH_") ? juce::var (value.getIntValue()) : juce::var (value.getDoubleValue()), true);
        auto& m = circuit->modelA;
        circuit->buildDeck (m, deckAc | (c.inputB ? deckInputB : 0), 0, 1.0);
        std::vector<complexd> g;
        // The simulator is asked directly at the row's own frequency, since some of them, such as
        // 10 Hz, 7.70 Hz and 20 kHz, aren't in `frequencies`.
        ASSERT_EQ (0, spiceAcGains ((c.inputB ? m.poleZeroDeckB : m.poleZeroDeckA).lines, { c.hz }, c.inputB ? "InB" : "InA",
                                    c.output, g));
        EXPECT_NEAR (c.gain, std::abs (g[0]), c.tolerance) << c.circuit << (c.inputB ? " InB" : " InA") << " at " << c.hz;
    }

    // The reverb splitter divides the split point by R4 / (R1 + R4) towards OutA, and not towards OutB.
    stack merger ("harrow_merger_splitter");
    auto& m = merger.circuit()->modelA;
    merger.circuit()->buildDeck (m, deckAc, 0, 1.0);
    std::vector<complexd> a, b;
    ASSERT_EQ (0, spiceAcGains (m.poleZeroDeckA.lines, { 1000.0 }, "InA", "OutA", a));
    ASSERT_EQ (0, spiceAcGains (m.poleZeroDeckA.lines, { 1000.0 }, "InA", "OutB", b));
    // Dividing one output by the other cancels what the two paths have in common and leaves the
    // divider. With R1 at 220 kohm and R4 at 1 Mohm it is 1 / 1.22, or about 0.820.
    EXPECT_NEAR (1e6 / 1.22e6, std::abs (a[0] / b[0]), 1e-3);
}

//======================================================================================================================
// Pots on a running circuit

// The kernel's gain in dB at f, the circuit running on from where it is (no new analysis).
double runningGainDb (stack& s, double f)
{
    // f must be exactly one of `frequencies`: it is looked up by equality, and its place in that
    // list is also its place in the gains.
    const auto g = s.kernelGains()[0];
    const auto at = std::find (frequencies.begin(), frequencies.end(), f);
    return db (std::abs (g[(size_t) (at - frequencies.begin())]));
}

using test::countingRunner;

// Storing the parameter only records the value; parameterChanged then makes the circuit act on it,
// and 0 means that this succeeded. Without the second call the kernel would go on with the old
// response.
void turn (stack& s, const char* pot, double position)
{
    auto* c = s.circuit();
    c->storeParameter (pot, position, true);
    EXPECT_EQ (0, c->parameterChanged (pot, position));
}

TEST (ToneStackPots, ATurnReanalysesGlidesAndTheResponseFollows)
{
    stack s ("tonestack_passive_british");
    auto* c = s.circuit();
    countingRunner runs;
    c->setSpiceRunner (&runs);
    const auto hashBefore = c->modelA.builtDeckHash;
    turn (s, "POSITION_RPOT_TREBLE", 0.9);
    // One run, because this network has a single input to analyse and a turn must not repeat the
    // analysis.
    EXPECT_EQ (1, runs.poleZeroRuns);
    EXPECT_NE (hashBefore, c->modelA.builtDeckHash);
    // A reference into the model, so the check after the run sees the filter's state at that time
    // and not a copy from before the glide.
    const auto& filter = c->modelA.pathFilters[pathFilterInA_OutA];
    EXPECT_TRUE (filter.gliding && filter.transitionSamples > 0);
    // Running on without a new analysis: the kernel ends the glide and follows the simulator at the new setting.
    const auto kernel = s.kernelGains()[0];
    EXPECT_EQ (0, filter.transitionSamples);
    expectSameGains (s.simulatorGains (false, "OutA"), kernel, "after the turn");
    // `runs` was created after `s` and is destroyed before it, so it is taken out of the circuit
    // while both still exist. The same holds for the other counting runners below.
    c->setSpiceRunner (nullptr);

    // A switch change takes effect at once.
    stack u ("tonestack_passive_u80_guitar");
    turn (u, "SWITCH_BRIGHT", 0);
    // No samples of transition are left straight after the change, unlike after the turn of a pot
    // above, so the kernel has the new response from its first sample.
    EXPECT_EQ (0, u.circuit()->modelA.pathFilters[pathFilterInA_OutA].transitionSamples);
    expectSameGains (u.simulatorGains (false, "OutA"), u.kernelGains()[0], "bright off");

    // A network with two inputs analyses each of them once.
    stack dual ("tonestack_passive_f_dual_input");
    countingRunner dualRuns;
    dual.circuit()->setSpiceRunner (&dualRuns);
    turn (dual, "POSITION_RPOT_VOLUME", 0.8);
    // Changing the pot alters the path from either input, and each path has its own deck, hence
    // two runs. Both responses are then compared, since a run for B alone doesn't prove that its
    // filter was installed.
    EXPECT_EQ (2, dualRuns.poleZeroRuns);
    expectSameGains (dual.simulatorGains (false, "OutA"), dual.kernelGains()[0], "volume turned, input A");
    expectSameGains (dual.simulatorGains (true, "OutA"), dual.pathGains (pathFilterInB_OutA), "volume turned, input B");
    dual.circuit()->setSpiceRunner (nullptr);
}

TEST (ToneStackPots, BassTrebleAndMidMoveTheResponseAsAPlayerExpects)
{
    // The californian stack at its own settings (treble 0.9, bass 0.8, mid 0.5): the classic mid scoop.
    stack s ("tonestack_passive_californian");
    // The three readings come from successive runs of the same circuit at the same settings; each
    // run settles again before it measures.
    const double low = runningGainDb (s, 100.0), mid = runningGainDb (s, 500.0), high = runningGainDb (s, 4000.0);
    EXPECT_GT (low, mid + 5.0);
    EXPECT_GT (high, mid + 10.0);

    // Each control, turned up step by step, raises the band it works on.
    const struct
    {
        const char* pot;
        double hz;
    } controls[] = { { "POSITION_RPOT_BASS", 100.0 }, { "POSITION_RPOT_TREBLE", 4000.0 }, { "POSITION_RPOT_MID", 500.0 } };
    // The controls share one circuit, so a pot stays at 1.0 when the next one is swept: treble is
    // tested with the bass fully up, and mid with both fully up.
    for (const auto& control : controls)
    {
        // Low enough for the first position to pass; from then on each step has to be louder than
        // the one before, and an equal gain fails.
        double previous = -1e9;
        for (double position : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            turn (s, control.pot, position);
            const double g = runningGainDb (s, control.hz);
            EXPECT_GT (g, previous) << control.pot << " at " << position;
            previous = g;
        }
    }
}

TEST (ToneStackPots, ATurnTellsTheNextStackItsNewSourceImpedance)
{
    // A volume network feeding a splitter: the splitter's source resistance is the volume's output impedance, and
    // a turn of the volume re-runs the splitter's analysis once with the new one.
    const auto& registry = toneStacks();
    std::unique_ptr<II_circuit> volumeOwned (createCircuitFrom (registry, true, "tonestack_passive_british_w_volume", 1, juce::ValueTree ("p"), nullptr, nullptr));
    std::unique_ptr<II_circuit> splitterOwned (createCircuitFrom (registry, true, "simple_splitter", 2, juce::ValueTree ("p"), nullptr, nullptr));
    auto* volume = dynamic_cast<spicecircuit<double>*> (volumeOwned.get());
    auto* splitter = dynamic_cast<spicecircuit<double>*> (splitterOwned.get());
    ASSERT_TRUE (volume != nullptr && splitter != nullptr);
    // Both pins are put on the node "between" and the splitter is then given the volume's output
    // pin. That connection is how it learns the output impedance of the stage in front.
    volume->setPinNode ("OutA", "between");
    splitter->setPinNode ("InA", "between");
    splitter->connectNode (volume->getOutputPin (0), "between");
    // The volume comes first because the splitter's source resistance is read from the volume's
    // output, which has to be worked out by then.
    for (auto* c : { volume, splitter })
    {
        runNetlistUpdatePasses (*c, rate);
        c->rebuild();
        c->prepare();
    }
    auto sourceResistance = [&] {
        return splitter->evaluateExpression ("META_OUTZ_RInA", splitter->modelA.definition.components, nullptr, nullptr);
    };
    const double before = sourceResistance();
    EXPECT_NEAR ((double) volume->getOutputMeta (0, "outz"), before, 1e-6 * before);
    // An input with nothing connected has a source of 1 ohm, so a value above 1000 shows that the
    // resistance really comes from the volume.
    EXPECT_GT (before, 1000.0);

    // The counter is set on the splitter alone, while the change is made on the volume alone. The
    // one run that is counted can therefore only have come across the connection.
    countingRunner runs;
    splitter->setSpiceRunner (&runs);
    volume->storeParameter ("POSITION_RPOT_VOLUME", 0.9, true);
    volume->parameterChanged ("POSITION_RPOT_VOLUME", 0.9);
    EXPECT_EQ (1, runs.poleZeroRuns);
    const double after = sourceResistance();
    EXPECT_NEAR ((double) volume->getOutputMeta (0, "outz"), after, 1e-6 * after);
    // The impedance has to move by more than 1000 ohm. Otherwise a splitter that kept its old
    // value could still agree with the volume and pass the check before this one.
    EXPECT_GT (std::abs (after - before), 1000.0);
    // The new resistance must also arrive in the netlist that was analysed. formatDeckNumber
    // writes the expected value in the deck's own number format, so the texts can be compared
    // directly.
    EXPECT_TRUE (splitter->modelA.poleZeroDeckA.text.contains ("R5 N001 InA " + formatDeckNumber (after)))
        << splitter->modelA.poleZeroDeckA.text;
    splitter->setSpiceRunner (nullptr);
}

//======================================================================================================================
// The tube-loaded stacks and out-of-range switches

TEST (ToneStackTubeLoaded, TheBiasSweepWithoutOutARecordsAFlatCurveAndTheMetaValues)
{
    for (const char* name : { "tonestack_oberonii", "tonestack_4410" })
    {
        recordingNotifier notes;
        scopedNotifier use (notes);
        stack s (name);
        auto* c = s.circuit();
        ASSERT_NE (nullptr, c) << name;
        EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");

        dc_transfer_result job;
        // The sweep is centred on the bias that the circuit's operating point gives, and it runs
        // on the sweep deck left by the analysis in the stack's constructor.
        job.center = c->operatingPointBias (c->modelA);
        job.mode = 4;
        job.low = -300.0;
        job.maxPoints = 256;
        ASSERT_EQ (0, spiceRunDcTransfer (c->modelA.dcSweepDeck.lines, &job)) << spiceLastError().message;
        ASSERT_GT (job.sweep.size(), 100u);
        ASSERT_EQ (job.sweep.size(), job.outA.size());
        // The DC netlist of these classes has no OutA, so the column is filled with exact zeros.
        // It still has to be as long as the sweep, so that the two can be read by one index.
        for (double v : job.outA)
            ASSERT_EQ (0.0, v);
        EXPECT_FALSE (job.derivatives.empty());

        // A value that is missing from the list stays at 0 and fails the range checks below. In
        // this code gm is negative: the accepted range is 0.5 to 3 mA/V in size.
        double gm = 0.0, inZ = 0.0;
        for (const auto& mv : c->modelA.definition.metaValues)
        {
            if (mv.name == "gm.v1a")
                gm = mv.value;
            else if (mv.name == "VPPInZ")
                inZ = mv.value;
        }
        EXPECT_LT (gm, -0.5e-3) << name;  // a 12AX7 at a few hundred microamperes to a milliampere
        EXPECT_GT (gm, -3e-3) << name;
        EXPECT_GT (inZ, 100000.0) << name;  // at least the plate resistor
        const int vpp = c->getInputPinIndex ("VPP");
        ASSERT_EQ (1, vpp);
        // The impedance found by the sweep must also be what the VPP pin tells the supply
        // connected to it.
        EXPECT_NEAR (inZ, (double) c->getInputMeta (vpp, "InZ"), inZ * 1e-9);

        // The analysis takes the triode as its tangent at the operating point (transconductance, plate resistance,
        // electrode capacitances): the kernel follows the large-signal model's own AC analysis as closely as the
        // small-signal deck's.
        expectSameGains (s.simulatorGains (false, "OutA", true), s.kernelGains()[0], juce::String (name) + " large-signal");
    }
}

TEST (ToneStackTubeLoaded, TheSupplyOnVppSetsTheBiasAndTheStageTellsItsLoad)
{
    // Constructing the stack analyses it with nothing on VPP. A supply is wired only afterwards,
    // so the update passes and the rebuild are needed for its voltage to reach the bias and the
    // filters.
    auto analysed = [] (test::fakeSupply* supply) {
        auto s = std::make_unique<stack> ("tonestack_oberonii");
        auto* c = s->circuit();
        if (supply != nullptr)
            test::wire (*supply, 0, *c, "VPP", "ht");
        runNetlistUpdatePasses (*c, rate);
        c->rebuild();
        return s;
    };
    auto gm = [] (stack& s) {
        for (const auto& mv : s.circuit()->modelA.definition.metaValues)
            if (mv.name == "gm.v1a")
                return mv.value;
        return 0.0;
    };
    auto unconnected = analysed (nullptr);
    EXPECT_DOUBLE_EQ (300.0, (double) unconnected->circuit()->getParameter ("VHT"));

    // Created before the stage that is wired to it and therefore destroyed after it, so the
    // stage's connection doesn't outlive the supply.
    test::fakeSupply low (200.0, 1.0);
    auto supplied = analysed (&low);
    auto* c = supplied->circuit();
    EXPECT_DOUBLE_EQ (200.0, (double) c->getParameter ("VHT"));
    EXPECT_DOUBLE_EQ (200.0, (double) c->getParameter ("VPP"));
    // The list is searched for a whole line, so the source must stand in the deck exactly like
    // this: VHT, from node VPP to ground, at 200 V.
    EXPECT_TRUE (c->modelA.operatingPointDeck.lines.contains ("VHT VPP 0 200"));
    // Both values are negative, so the weaker tube at 200 V has the greater gm. The next check
    // keeps it below zero, which rules out a value that was not found.
    EXPECT_LT (gm (*unconnected), gm (*supplied));  // less current, less transconductance
    EXPECT_LT (gm (*supplied), 0.0);
    // The load on the supply: its voltage over the plate current.
    named_value_list op;
    // The plate current is taken from a separate operating point run, so the pin's impedance is
    // checked against the circuit and not against itself. It is read as the current through R4 and
    // must be above zero before the division: 1 mA at 200 V, for instance, would be 200 kohm.
    ASSERT_EQ (0, spiceOperatingPoint (c->modelA.operatingPointDeck.lines, op));
    double plateCurrent = 0.0;
    for (const auto& v : op)
        if (v.name.equalsIgnoreCase ("IR4"))
            plateCurrent = v.value;
    ASSERT_GT (plateCurrent, 0.0);
    EXPECT_NEAR (200.0 / plateCurrent, (double) c->getInputMeta (1, "InZ"), 1.0);
    // The kernel follows the analysis at the supply's voltage.
    expectSameGains (supplied->simulatorGains (false, "OutA"), supplied->kernelGains()[0], "at 200 V");
}

TEST (ToneStackSwitches, APositionOutOfRangeIsClampedAndReportedOnce)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    stack s ("amp_h_tonestack");
    auto* c = s.circuit();
    // The deck at position 3 is kept as the reference for clamping. Position 2 has to give a
    // different text, or the comparison after storing 7 would prove nothing.
    c->storeParameter ("SWITCH_CHANNEL", 3, true);
    c->buildDeck (c->modelA, deckAc, 0, 1.0);
    const auto lastPosition = c->modelA.poleZeroDeckA.text;
    c->storeParameter ("SWITCH_CHANNEL", 2, true);
    c->buildDeck (c->modelA, deckAc, 0, 1.0);
    EXPECT_NE (lastPosition, c->modelA.poleZeroDeckA.text);
    ASSERT_TRUE (notes.texts().isEmpty());

    c->storeParameter ("SWITCH_CHANNEL", 7, true);
    c->buildDeck (c->modelA, deckAc, 0, 1.0);
    EXPECT_EQ (lastPosition, c->modelA.poleZeroDeckA.text);
    EXPECT_EQ (3, c->modelA.definition.switches[0].position);
    // A second build with the same bad value must add no message, because a deck is built many
    // times while a circuit is in use.
    c->buildDeck (c->modelA, deckAc, 0, 1.0);
    ASSERT_EQ (1, notes.texts().size());
    EXPECT_TRUE (notes.texts()[0].contains ("SWITCH_CHANNEL")) << notes.texts()[0];

    c->storeParameter ("SWITCH_CHANNEL", -2, true);
    c->buildDeck (c->modelA, deckAc, 0, 1.0);
    // A negative position is clamped to 0, the other end of the range. It is a new bad value and
    // is reported again, which brings the total to 2.
    EXPECT_EQ (0, c->modelA.definition.switches[0].position);
    EXPECT_EQ (2, notes.texts().size());
}
} // namespace
} // namespace tubeforge
