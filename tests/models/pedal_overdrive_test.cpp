// The overdrive, op-amp overdrive and chorus pedal families: their 17 classes registered in list order with their
// info texts, pins, flags and components; every class analysed in both precisions without a notice; its kernel's
// small-signal gain against the simulator's AC analysis of the class's own deck; the figures the circuits are known
// to have; loud sines against the simulator's transient; and what a stereo chain gets from the stages whose kernels
// are mono.

#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/simulator.h"
#include "platform/notifier.h"
#include "tests/models/classcheck.h"
#include "tests/models/standardstage.h"
#include "tests/support/registrysupport.h"
#include "tests/models/analysedrunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
// Runners, test sines and analysis windows share this rate, so the sample counts below that hold
// whole periods depend on it.
constexpr double rate = 48000.0;
using complexd = std::complex<double>;

// What one class file must yield. Pin names are separated by blanks, and the first test joins name
// and keywords with a blank to get the search text. The same rows also serve as the parameters of
// the per-class tests.
struct classRow
{
    const char* family;
    const char* name;
    const char* inputs;
    const char* outputs;
    circuitKind kind;
    int components;
    bool broadcasts;
    const char* keywords;
    const char* categories;  // one a line
    const char* description;
    const char* version;
};

// The order of the rows is itself tested: within a family it is that of the order list, and the
// families follow one another as they are registered. The registry is compared with this table
// index by index, so a new class must be put at its listed place.
const classRow classes[] = {
    { "tspedal", "ts_input", "InA", "OutA", circuitKind::linear, 4, false, "transistor tube screamer pedal",
      "Transistors\nBuffers", "The input stage of a Tallow pedal.", "140618" },
    { "tspedal", "ts_clipping", "InA", "OutA", circuitKind::softClip, 11, false, "opamp op-amp tube screamer",
      "Opamps\nDistortion", "The clipping circuit of the Tallow.", "140618" },
    { "tspedal", "ts_filter", "InA", "OutA", circuitKind::opAmp, 9, false, "opamp op-amp filter tube screamer",
      "Opamps\nFilters", "The tone section of the Tallow.", "140618" },
    { "tspedal", "ts_output", "InA", "OutA", circuitKind::linear, 11, false, "transistor tube screamer",
      "Transistors\nBuffers", "The output buffer stage of the Tallow.", "140618" },
    { "guvpedal", "guv_diode_tone", "InA", "OutC", circuitKind::diode, 24, true, "diode guvnor tone pilgrim",
      "Distortion", "The diode & tone circuit of the Pilgrim.", "140618" },
    { "guvpedal", "guv_toneshape_opamp", "InA", "OutA", circuitKind::opAmp, 8, false, "guvnor opamp diode pilgrim clip",
      "Distortion", "Diode & fixed gain clipping circuit of the Pilgrim.", "140618" },
    { "guvpedal", "guv_gain_opamp", "InA", "OutA", circuitKind::opAmp, 13, true, "guvnor opamp diode pilgrim clip gain",
      "Distortion", "Variable gain circuit of the Pilgrim.", "140618" },
    { "choruspedal", "ce2_input", "InA", "OutA", circuitKind::linear, 4, false, "transistor chorus boss ce2 input",
      "Transistors", "Input stage of the chorus.", "140618" },
    { "choruspedal", "ce2_postmerge", "InA InB", "OutA", circuitKind::opAmp, 9, false, "opamp chorus boss ce2 output",
      "Opamps", "Output stage of the chorus.", "140618" },
    { "choruspedal", "ce2_preshape", "InA", "OutA", circuitKind::opAmp, 8, false, "opamp chorus boss ce2 pre shape",
      "Opamps", "Shape stage of the chorus.", "140618" },
    { "choruspedal", "ce2_wetpost", "InA", "OutA", circuitKind::linear, 10, false, "opamp chorus boss ce2 wet",
      "Transistors", "Wet post stage of the chorus.", "140618" },
    { "choruspedal", "ce2_wetpre", "InA", "OutA", circuitKind::linear, 9, false, "opamp chorus boss ce2 wet",
      "Transistors", "Wet pre stage of the chorus.", "140618" },
    { "choruspedal", "vell_softclip", "InA", "OutA", circuitKind::softClip, 11, false, "opamp soft clip distortion",
      "Opamps\nDistortion", "Soft clipping.", "140618" },
    { "choruspedal", "vell_softclip2", "InA", "OutA", circuitKind::softClip, 11, false,
      "opamp soft clip distortion distortion", "Opamps\nDistortion", "Soft clipping.", "140618" },
    { "choruspedal", "brisk_input", "InA v3", "OutA", circuitKind::linear, 13, false, "opamp gain level high end",
      "Opamps", "Gain stage with high end reduction.", "141201" },
    { "choruspedal", "brisk_output", "InA InB", "OutA", circuitKind::linear, 16, false, "opamp gain level high end mix",
      "Opamps", "Mix stage with high end reduction.", "141201" },
    { "choruspedal", "ce2b_postmerge", "InA InB", "OutA", circuitKind::opAmp, 11, false,
      "opamp bass chorus boss ce2 output", "Opamps", "Output stage of bass chorus.", "150220" },
};

// The order of the three register functions must match the order of the families in the table
// above.
const circuitRegistry& pedals()
{
    return test::registryOf<&registerTsPedalCircuits, &registerGuvPedalCircuits, &registerChorusPedalCircuits>();
}

std::string classNameOf (const ::testing::TestParamInfo<classRow>& info) { return info.param.name; }

// The floor keeps a gain of zero finite: log10 of 1e-30 gives -600 dB instead of minus infinity,
// so a dead path fails a comparison with a readable number.
double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

using test::settingList;

// One class in an offline runner, analysed as a module's update passes would analyse it.
struct stage : test::analysedRunner
{
    // The settings go to the base class together with the name, because they must be in place when
    // the circuit is analysed; a pot stored afterwards would not be in the installed filters.
    explicit stage (const juce::String& name, bool doublePrecision = true, const settingList& settings = {})
        : test::analysedRunner (pedals(), name, settings, doublePrecision, rate)
    {
    }

    // The simulator's gains of the class's full deck (every device in its own model, linearised by the AC analysis
    // at its operating point), from input A or B to the output pin's node.
    std::vector<complexd> simulatorGains (const std::vector<double>& hz, bool inputB)
    {
        // Without a template argument circuit() is the double precision circuit, so this helper
        // and pathGainDb are for stages built with doublePrecision set.
        auto* c = circuit();
        auto& m = c->modelA;
        // The lines handed to the simulator below are those of outputImpedanceDeck, hence the
        // deckOutputImpedance flag; tests that want the plain AC deck pass deckAc alone and read
        // poleZeroDeckA. deckInputB must go together with the "InB" source name in the call below.
        c->buildDeck (m, deckOutputImpedance | deckAc | (inputB ? deckInputB : 0), 0, 1.0);
        std::vector<complexd> g;
        // A fatal assertion needs a function returning void, so a failed analysis is recorded and
        // g is returned as it is. The gain tests compare its size with hz before they index it.
        EXPECT_EQ (0, spiceAcGains (m.outputImpedanceDeck.lines, hz, inputB ? "InB" : "InA", runner.getOutputName (0), g))
            << spiceLastError().message;
        return g;
    }

    // The gain of an installed path filter (a copy, from rest) at hz.
    double pathGainDb (int path, double hz)
    {
        // The filter is copied by value, so clearing its history and running the sine through it
        // leave the circuit's own filter untouched.
        pathFilter f = circuit()->modelA.pathFilters[(size_t) path];
        clearPathHistory (f);
        // One second lets the start-up decay, then half a second is measured. Those 24000 samples
        // hold 50 periods at 100 Hz, 500 at 1 kHz and 2500 at 5 kHz; whole periods keep the
        // correlation free of leakage.
        const int settle = (int) rate, window = (int) rate / 2;
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        complexd X, Y;
        for (int n = 0; n < settle + window; ++n)
        {
            const double x = std::sin (w * n), y = f.process (x, 0);
            if (n >= settle)
            {
                // Input and output are correlated with the same rotating phasor over the same
                // samples, so the window length and the phase reference cancel in Y / X and the
                // pure gain at hz remains.
                X += x * std::polar (1.0, -w * n);
                Y += y * std::polar (1.0, -w * n);
            }
        }
        return db (std::abs (Y / X));
    }
};
} // namespace

//======================================================================================================================
// Registration

TEST (PedalOverdriveFiles, EveryFamilyRegistersItsClassesInListOrderWithTheirInfoTexts)
{
    for (const char* family : { "tspedal", "guvpedal", "choruspedal" })
    {
        std::vector<const classRow*> rows;
        for (const auto& r : classes)
            if (juce::String (r.family) == family)
                rows.push_back (&r);
        const auto order = netlistFamilyOrder (family);
        // The sizes must agree before the loop indexes both lists with one counter, so this stops
        // the test.
        ASSERT_EQ (rows.size(), order.size()) << family;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (juce::String (rows[i]->name), order[i].name) << family << " " << i;
    }
    const auto& registry = pedals();
    ASSERT_EQ (std::size (classes), registry.size());
    for (size_t i = 0; i < registry.size(); ++i)
    {
        const auto& row = classes[i];
        const auto& e = registry[i];
        EXPECT_EQ (juce::String (row.name), e.name);
        // For the first row the search text is "ts_input transistor tube screamer pedal".
        EXPECT_EQ (juce::String (row.name) + " " + row.keywords, e.searchText);
        EXPECT_EQ (juce::StringArray::fromLines (row.categories), e.categories) << row.name;
        EXPECT_EQ (juce::String (row.description), e.description) << row.name;
        EXPECT_EQ (juce::String (row.version), e.version) << row.name;
        EXPECT_TRUE (e.createFloat != nullptr && e.createDouble != nullptr) << row.name;
    }
    EXPECT_TRUE (netlistClassErrors().isEmpty()) << netlistClassErrors().joinIntoString ("\n");
}

TEST (PedalOverdriveFiles, TheFamiliesStandInTheRegistryInTheirFileOrder)
{
    registerAllCircuits();
    juce::StringArray names;
    for (const auto& e : getCircuitRegistry())
        names.add (e.name);
    // indexOf gives -1 for a missing name, and -1 is not greater than the starting -1, so a class
    // that was never registered fails even in the first row.
    int previous = -1;
    for (const auto& row : classes)
    {
        const int at = names.indexOf (row.name);
        EXPECT_GT (at, previous) << row.name;
        previous = at;
    }
    // The chorus file's ten rows stand together.
    EXPECT_EQ (names.indexOf ("ce2_input") + 9, names.indexOf ("ce2b_postmerge"));
}

class PedalOverdriveClass : public ::testing::TestWithParam<classRow>
{
};

TEST_P (PedalOverdriveClass, DefinesItsPinsFlagsAndComponentsInBothPrecisions)
{
    const auto& row = GetParam();
    // The returned owner is the double precision circuit; d is a plain pointer into it, so
    // asDouble must stay in scope for the rest of the test.
    const auto asDouble = test::definedInBothPrecisions (pedals(), row.name, row.inputs, row.outputs);
    auto* d = dynamic_cast<spicecircuit<double>*> (asDouble.get());
    ASSERT_NE (nullptr, d);
    const auto& def = d->modelA.definition;
    EXPECT_EQ ((int) row.kind, def.kind);
    const auto inputs = juce::StringArray::fromTokens (row.inputs, false);
    const auto outputs = juce::StringArray::fromTokens (row.outputs, false);
    // The input and output A flags are set for every row, even for guv_diode_tone, whose one
    // listed output pin is OutC.
    EXPECT_TRUE (def.hasInA && def.hasOutA);
    // The flag follows the exact pin name: brisk_input has a second input called "v3", which is a
    // pin without being input B.
    EXPECT_EQ (inputs.contains ("InB"), def.hasInB);
    EXPECT_EQ (outputs.contains ("OutC"), def.hasOutC);
    EXPECT_FALSE (def.hasOutB || def.hasOutD || def.hasOutE || def.hasDirectInA || def.hasDirectInB);
    EXPECT_FALSE (def.hasTransferCurves || def.jitterFromFirstAttempt);
    EXPECT_EQ (row.broadcasts, def.broadcastsOutputImpedance);
    EXPECT_EQ (row.components, (int) def.components.size());

    for (const auto* netlist : { &def.acNetlist, &def.dcNetlist, &def.reducedNetlist })
    {
        // SPICE reads the first line of a deck as its title, so the name comment has to stay
        // first; a component placed there would be ignored.
        EXPECT_EQ (juce::String ("* Circuit name: ") + row.name, netlist->lines[0]);
        EXPECT_TRUE (netlist->text.endsWithChar ('\n'));
    }
    // The sweep lines must come last and end with a line break. They are derived from the AC text
    // when a class file gives no [dc] section.
    EXPECT_TRUE (def.dcNetlist.text.endsWith ("VDCINPUT dcinput 0 0\n.dc VDCINPUT 0 1 0.1\n"));
    // A capacitor is recognised by its leading "C", the SPICE letter for the device.
    for (const auto& line : def.reducedNetlist.lines)
        EXPECT_FALSE (line.startsWith ("C")) << line;
}

TEST_P (PedalOverdriveClass, AnalysesWithoutANoticeInBothPrecisions)
{
    const auto& row = GetParam();
    // The recorder is installed before the stages are built, because the analysis runs while they
    // are constructed and its notices would otherwise be missed. The destructors run in reverse,
    // so the recorder outlives the scope that refers to it.
    recordingNotifier notes;
    scopedNotifier use (notes);
    stage d (row.name, true), f (row.name, false);
    ASSERT_NE (nullptr, d.circuit());
    ASSERT_NE (nullptr, f.circuit<float>());
    EXPECT_TRUE (d.circuit()->modelA.pathFilters[pathFilterInA_OutA].valid);
    EXPECT_TRUE (f.circuit<float>()->modelA.pathFilters[pathFilterInA_OutA].valid);
    const auto a = d.runner.measure (1000.0, 1e-3), b = f.runner.measure (1000.0, 1e-3);
    EXPECT_TRUE (std::isfinite (a.gainDb));
    // At 1 kHz and 1 mV the two precisions may differ by 0.02 dB, which is far tighter than the
    // 0.5 dB allowed against the simulator.
    EXPECT_NEAR (a.gainDb, b.gainDb, 0.02);
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (AllClasses, PedalOverdriveClass, ::testing::ValuesIn (classes), classNameOf);

//======================================================================================================================
// Small-signal gain against the simulator

struct gainCase
{
    // The label becomes the test's name, so it must differ between rows that use the same class
    // with other settings.
    const char* label;
    const char* name;
    settingList settings;
    double amplitude;  // small enough for every stage to stay linear
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<< (std::ostream& s, const gainCase& c) { return s << c.label; }

const std::vector<gainCase>& gainCases()
{
    // The table is built on the first call and kept, so the reference returned stays valid for the
    // test generator.
    static const std::vector<gainCase> cases {
        { "ts_input", "ts_input", {}, 0.01 },
        { "ts_clipping", "ts_clipping", {}, 1e-4 },
        { "ts_clipping_gain0", "ts_clipping", { { "POSITION_RPOT", "0" } }, 1e-3 },
        { "ts_clipping_gain05", "ts_clipping", { { "POSITION_RPOT", "0.5" } }, 1e-4 },
        { "ts_filter", "ts_filter", {}, 0.01 },
        { "ts_filter_tone1", "ts_filter", { { "POSITION_RPOT", "1" } }, 0.01 },
        { "ts_output", "ts_output", {}, 0.01 },
        { "ts_output_volume05", "ts_output", { { "POSITION_RPOT", "0.5" } }, 0.01 },
        { "guv_diode_tone", "guv_diode_tone", {}, 1e-3 },
        { "guv_diode_tone_pots05", "guv_diode_tone",
          { { "POSITION_RPOT_TREBLE", "0.5" }, { "POSITION_RPOT_BASS", "0.5" }, { "POSITION_RPOT_MID", "0.5" },
            { "POSITION_RPOT_VOLUME", "0.5" } },
          1e-3 },
        { "guv_toneshape_opamp", "guv_toneshape_opamp", {}, 1e-3 },
        { "guv_gain_opamp", "guv_gain_opamp", {}, 1e-3 },
        { "guv_gain_opamp_gain02", "guv_gain_opamp", { { "POSITION_RPOT_GAIN", "0.2" } }, 1e-3 },
        { "ce2_input", "ce2_input", {}, 0.01 },
        { "ce2_postmerge", "ce2_postmerge", {}, 0.01 },
        { "ce2_preshape", "ce2_preshape", {}, 0.01 },
        { "ce2_wetpost", "ce2_wetpost", {}, 0.01 },
        { "ce2_wetpre", "ce2_wetpre", {}, 0.01 },
        { "vell_softclip", "vell_softclip", {}, 1e-4 },
        { "vell_softclip2", "vell_softclip2", {}, 1e-4 },
        { "vell_softclip_gain0", "vell_softclip", { { "POSITION_RPOT", "0" } }, 1e-3 },
        { "vell_softclip2_gain0", "vell_softclip2", { { "POSITION_RPOT", "0" } }, 1e-3 },
        { "brisk_input", "brisk_input", {}, 0.01 },
        { "brisk_output", "brisk_output", {}, 0.01 },
        { "brisk_output_vibrato", "brisk_output", { { "SWITCH_VIBRATO", "1" } }, 0.01 },
        { "ce2b_postmerge", "ce2b_postmerge", {}, 0.01 },
    };
    return cases;
}

class PedalOverdriveGain : public ::testing::TestWithParam<gainCase>
{
};

TEST_P (PedalOverdriveGain, KernelMatchesTheSimulatorsAcAnalysisWithinHalfADecibel)
{
    const auto& c = GetParam();
    const std::vector<double> hz { 100.0, 1000.0, 5000.0 };
    // The settings apply to kernel and deck alike, since both come from this one circuit; a pot
    // position that reached just one side would show as a gain difference.
    stage s (c.name, true, c.settings);
    ASSERT_NE (nullptr, s.circuit());
    const auto simulated = s.simulatorGains (hz, false);
    ASSERT_EQ (hz.size(), simulated.size());
    for (size_t i = 0; i < hz.size(); ++i)
    {
        // The kernel is run with a real sine, so its amplitude has to stay below the bend of the
        // clippers: the high-gain clipping rows use 1e-4 V, and the same stages at gain 0 can take
        // 1e-3 V. The simulator's side is a linear analysis and has no amplitude.
        const double kernel = s.runner.measure (hz[i], c.amplitude).gainDb, circuit = db (std::abs (simulated[i]));
        std::printf ("%s at %.0f Hz: kernel %.2f dB, simulator %.2f dB\n", c.label, hz[i], kernel, circuit);
        EXPECT_NEAR (circuit, kernel, 0.5) << c.label << " at " << hz[i] << " Hz";
    }
    // Input B is compared through its installed path filter instead of through runner.measure. The
    // mixing stages ce2_postmerge, brisk_output and ce2b_postmerge take this branch.
    if (s.circuit()->modelA.definition.hasInB)
    {
        // The deck is built again with input B as the source, so the gains of input A from above
        // cannot be reused.
        const auto b = s.simulatorGains (hz, true);
        ASSERT_EQ (hz.size(), b.size());
        for (size_t i = 0; i < hz.size(); ++i)
            EXPECT_NEAR (db (std::abs (b[i])), s.pathGainDb (pathFilterInB_OutA, hz[i]), 0.5)
                << c.label << " InB at " << hz[i] << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (AllClasses, PedalOverdriveGain, ::testing::ValuesIn (gainCases()),
                          [] (const ::testing::TestParamInfo<gainCase>& info) { return std::string (info.param.label); });
} // namespace tubeforge

namespace tubeforge
{
namespace
{
//======================================================================================================================
// The circuits' own figures: AC analyses of the class's deck.

struct figureCase
{
    // One expected gain at one frequency, from input A or, with inputB set, from input B. The
    // tolerance is in decibels and is chosen per row.
    const char* label;
    const char* name;
    settingList settings;
    bool inputB;
    double hz;
    double gainDb;
    double tolerance;
};

std::ostream& operator<< (std::ostream& s, const figureCase& c) { return s << c.label; }

// The values are in decibels: -3.41 dB for input B of brisk_output at 1 kHz is a gain of about
// 0.675, and the vibrato switch lowers it to -6.88 dB, about 0.453. A row with empty settings runs
// at the positions the class starts with.
const figureCase figureCases[] = {
    { "briskOutputInB20Hz", "brisk_output", {}, true, 20.0, -9.7, 0.2 },
    { "briskOutputInB1kHz", "brisk_output", {}, true, 1000.0, -3.41, 0.05 },
    { "briskOutputInB10kHz", "brisk_output", {}, true, 10000.0, -3.41, 0.05 },
    { "briskOutputInA20Hz", "brisk_output", {}, false, 20.0, -5.0, 0.1 },
    { "briskOutputInA500Hz", "brisk_output", {}, false, 500.0, -12.8, 0.1 },
    { "briskOutputInA1kHz", "brisk_output", {}, false, 1000.0, -13.4, 0.1 },
    { "briskOutputInA5kHz", "brisk_output", {}, false, 5000.0, -36.4, 0.1 },
    { "briskOutputVibratoInB1kHz", "brisk_output", { { "SWITCH_VIBRATO", "1" } }, true, 1000.0, -6.88, 0.05 },
    { "briskOutputVibratoInA500Hz", "brisk_output", { { "SWITCH_VIBRATO", "1" } }, false, 500.0, -8.4, 0.1 },
    { "briskOutputVibratoPotFullInB1kHz", "brisk_output", { { "SWITCH_VIBRATO", "1" }, { "POSITION_RPOT_VIBRATO", "1" } },
      true, 1000.0, -9.35, 0.05 },
    { "ce2bPostmergeInB20Hz", "ce2b_postmerge", {}, true, 20.0, 0.0, 0.05 },
    { "ce2bPostmergeInB420Hz", "ce2b_postmerge", {}, true, 420.0, -3.0, 0.2 },
    { "ce2bPostmergeInB20kHz", "ce2b_postmerge", {}, true, 20000.0, -15.2, 0.1 },
    { "ce2bPostmergeInA160Hz", "ce2b_postmerge", {}, false, 160.0, -6.2, 0.1 },
    { "ce2bPostmergeInA1kHz", "ce2b_postmerge", {}, false, 1000.0, -12.7, 0.1 },
    { "ce2bPostmergeLevel0InA210Hz", "ce2b_postmerge", { { "POSITION_RPOT_LEVEL", "0" } }, false, 210.0, -2.0, 0.1 },
    { "ce2bPostmergeLevel1InA95Hz", "ce2b_postmerge", { { "POSITION_RPOT_LEVEL", "1" } }, false, 95.0, -16.2, 0.1 },
};

class PedalOverdriveFigure : public ::testing::TestWithParam<figureCase>
{
};
} // namespace

TEST_P (PedalOverdriveFigure, TheClassDeckHasTheCircuitsGain)
{
    const auto& c = GetParam();
    stage s (c.name, true, c.settings);
    ASSERT_NE (nullptr, s.circuit());
    // The gain is taken from the deck alone and no kernel runs. A failure here points to the
    // class's netlist or component values, while the kernel tests above could still pass because
    // they compare with the same deck.
    const auto g = s.simulatorGains ({ c.hz }, c.inputB);
    ASSERT_EQ (1u, g.size());
    EXPECT_NEAR (c.gainDb, db (std::abs (g[0])), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (KnownFigures, PedalOverdriveFigure, ::testing::ValuesIn (figureCases),
                          [] (const ::testing::TestParamInfo<figureCase>& info) { return std::string (info.param.label); });

TEST (PedalOverdriveFiles, TheBassChorusOutputInvertsInputBAndPeaksInputAWhereItsLevelPotSaysSo)
{
    stage s ("ce2b_postmerge");
    ASSERT_NE (nullptr, s.circuit());
    // The sign of the real part tells the phase. The figures above give 0 dB for input B at 20 Hz,
    // so the gain there is close to -1.
    EXPECT_LT (s.simulatorGains ({ 20.0 }, true)[0].real(), 0.0);
    // The peak of input A moves down and falls as the level pot adds resistance.
    const std::vector<double> hz { 60.0, 95.0, 130.0, 160.0, 210.0, 300.0, 420.0 };
    // The helper builds a new stage for the pot position and returns the frequency with the
    // largest gain on this coarse grid. It returns an element of hz itself, so the results can be
    // compared with == although they are doubles.
    auto peakOf = [&] (const char* position) {
        stage t ("ce2b_postmerge", true, { { "POSITION_RPOT_LEVEL", position } });
        const auto g = t.simulatorGains (hz, false);
        size_t best = 0;
        // The search starts at 1 because index 0 is the first candidate. With equal gains the
        // lower frequency wins, since the comparison is strict.
        for (size_t i = 1; i < g.size(); ++i)
            if (std::abs (g[i]) > std::abs (g[best]))
                best = i;
        return hz[best];
    };
    EXPECT_EQ (210.0, peakOf ("0"));
    EXPECT_EQ (160.0, peakOf ("0.5"));
    EXPECT_EQ (95.0, peakOf ("1"));
}

TEST (PedalOverdriveFiles, DefinedValuesRunAsTheirNearestE24Values)
{
    // The value a component runs as can differ from the one its class file defines; runsAs is the
    // value after rounding to the E24 series. Such values are the base of the deck lines tested
    // further down: the 510000 ohm of RPOT in ts_clipping shows there as 510001.
    const struct
    {
        const char* circuit;
        const char* component;
        double runsAs;
    } cases[] = {
        { "ts_clipping", "RPOT", 510000.0 },   { "brisk_input", "R5", 24000.0 },
        { "brisk_input", "R6", 24000.0 },      { "vell_softclip2", "C6", 1.8e-8 },
        { "ce2b_postmerge", "RPOT_LEVEL", 240000.0 }, { "guv_toneshape_opamp", "R4", 1e9 },
    };
    for (const auto& c : cases)
        test::expectRunsAs (pedals(), c.circuit, c.component, c.runsAs);
}

TEST (PedalOverdriveFiles, TheVibratoSwitchStartsAtZeroAndItsPositionOneLeavesR8Out)
{
    // A fresh circuit for every call keeps a stored position from reaching the next case. With
    // store false the switch is left alone and its start position is checked instead.
    auto deckHasR8 = [] (int position, bool store) {
        const auto owned = test::freshCircuit (pedals(), "brisk_output");
        auto* c = dynamic_cast<spicecircuit<double>*> (owned.get());
        // The position must be held as an integer and not as a floating point or text value.
        EXPECT_TRUE (c->getParameter ("SWITCH_VIBRATO").isInt());
        if (store)
            c->storeParameter ("SWITCH_VIBRATO", position, true);
        else
            EXPECT_EQ (0, (int) c->getParameter ("SWITCH_VIBRATO"));
        // The deck is built after the position is stored, because the switch decides which
        // components are written into it.
        c->buildDeck (c->modelA, deckAc, 0, 1.0);
        bool found = false;
        // The blank after "R8" keeps a name such as R80 from matching.
        for (const auto& l : c->modelA.poleZeroDeckA.lines)
            found = found || l.startsWithIgnoreCase ("R8 ");
        return found;
    };
    EXPECT_TRUE (deckHasR8 (0, false));
    EXPECT_FALSE (deckHasR8 (1, true));
    // R8 is back at position 2, so position 1 is the one that removes it, and not every position
    // above 0.
    EXPECT_TRUE (deckHasR8 (2, true));
}

// Pot sections keep at least 1 ohm and follow their tapers; an input with nothing connected has the engine's source
// resistance.
TEST (PedalOverdriveFiles, TheDecksCarryThePotSectionsAndSourceResistancesTheCircuitsHave)
{
    const struct
    {
        // Each row names a circuit, at most one setting and one whole deck line. The pot lines are
        // the track's share plus 1 ohm: 0.0025 of 510000 gives 1275, so the line reads 1276, and
        // 0.01 of 20000 gives 201. A section with no share left still reads 1, which keeps a zero
        // resistance out of the deck.
        const char* circuit;
        const char* position;  // "NAME=VALUE" or empty
        const char* line;
    } cases[] = {
        { "guv_gain_opamp", "", "R1.XU2 N001 a 100001" },
        { "guv_gain_opamp", "", "R2.XU2 OutA a 1" },
        { "ts_clipping", "", "R1.XU2 OutA N001 510001" },
        { "ts_clipping", "POSITION_RPOT=0", "R1.XU2 OutA N001 1276" },  // taper 15 keeps 0.0025 of the track
        { "ts_output", "", "R2.XRPOT N004 N001 1" },
        { "ts_filter", "", "R1.XU2 N004 N002 201" },  // taper 16 at 0.1: 0.01 of 20 kohm
        { "guv_toneshape_opamp", "", "R1 N002 InA 1" },  // nothing connected: the engine's 1 ohm, not the entry's 1000
        { "ce2b_postmerge", "", "R1.XU2 N001 N004 36001" },
        { "brisk_output", "", "R1.XU2 N002 N001 5001" },
    };
    for (const auto& c : cases)
    {
        // Rows for the same circuit need a new instance each, or the POSITION_RPOT=0 of one row
        // would still hold in another.
        const auto owned = test::freshCircuit (pedals(), c.circuit);
        auto* s = dynamic_cast<spicecircuit<double>*> (owned.get());
        ASSERT_NE (nullptr, s) << c.circuit;
        const juce::String setting (c.position);
        // "POSITION_RPOT=0" is split at the equals sign into name and number. An empty text stores
        // nothing, so the circuit keeps its starting positions.
        if (setting.isNotEmpty())
            s->storeParameter (setting.upToFirstOccurrenceOf ("=", false, false),
                               setting.fromFirstOccurrenceOf ("=", false, false).getDoubleValue(), true);
        s->buildDeck (s->modelA, deckAc, 0, 1.0);
        // The whole line must match, blanks and digits included, so a change in number formatting
        // or node naming fails here as well. The deck is printed to show what was written instead.
        EXPECT_TRUE (s->modelA.poleZeroDeckA.lines.contains (c.line))
            << c.circuit << " " << c.line << "\n" << s->modelA.poleZeroDeckA.text;
    }
}

//======================================================================================================================
// Stereo chains: kinds 1 and 3 run each channel through its own path filter; kind 5 and kind 4 with its output at
// OutC have mono kernels only, which read the left input and write the result to both channels.

namespace
{
// With rightOfItsOwn set the right channel is filtered separately; otherwise the right output must
// repeat the left one.
struct stereoCase
{
    const char* name;
    bool rightOfItsOwn;
};

std::ostream& operator<< (std::ostream& s, const stereoCase& c) { return s << c.name; }

// The linear and soft clip rows expect a right channel of their own, the op-amp and diode rows a
// copy of the left. The flag follows the kernel, not the family: ts_clipping and ts_filter belong
// to the same pedal and differ.
const stereoCase stereoCases[] = {
    { "ts_input", true },          { "ts_clipping", true },  { "ts_filter", false },
    { "guv_diode_tone", false },   { "guv_gain_opamp", false }, { "ce2_postmerge", false },
    { "ce2_wetpre", true },        { "brisk_output", true },
};

class PedalOverdriveStereo : public ::testing::TestWithParam<stereoCase>
{
};
} // namespace

TEST_P (PedalOverdriveStereo, AStereoChainGetsWhatTheKindsKernelsGive)
{
    const auto& c = GetParam();
    stage s (c.name);
    ASSERT_NE (nullptr, s.circuit());
    // 4800 samples are 0.1 s, or 100 periods of the 1 kHz sine. The peaks are taken from the
    // second half, after the start-up has had 50 periods to decay.
    const int n = 4800;
    // The right input stays zero, so whatever appears at the right output can be told apart:
    // silence means separate channels, a signal means the left result was copied.
    std::vector<float> left ((size_t) n), right ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
        left[(size_t) i] = (float) (0.001 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    std::vector<std::vector<float>> l, r;
    s.runner.process (left.data(), right.data(), n, l, r);
    double leftPeak = 0.0, rightPeak = 0.0, difference = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        leftPeak = std::max (leftPeak, (double) std::abs (l[0][(size_t) i]));
        rightPeak = std::max (rightPeak, (double) std::abs (r[0][(size_t) i]));
        difference = std::max (difference, (double) std::abs (l[0][(size_t) i] - r[0][(size_t) i]));
    }
    // Without this check a stage that gives no output would pass both branches below, since its
    // right side is silent and its difference is zero.
    EXPECT_GT (leftPeak, 1e-5);
    if (c.rightOfItsOwn)
        EXPECT_LT (rightPeak, 1e-9) << "the silent right input stays silent";
    else
        EXPECT_EQ (0.0, difference) << "the right output is the left result";
}

INSTANTIATE_TEST_SUITE_P (OnePerKernel, PedalOverdriveStereo, ::testing::ValuesIn (stereoCases),
                          [] (const ::testing::TestParamInfo<stereoCase>& info) { return std::string (info.param.name); });
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// The bound limits a ratio of energies, not of amplitudes: 1.5e-2 corresponds to an error of about
// 12 percent of the signal's effective value.
struct loudCase
{
    const char* name;
    double amplitude;
    double bound;  // error-to-signal against the simulator's transient (measured; see the table)
};

// The printed name leaves out the amplitude, so the two ts_clipping rows print alike; the index in
// the test name tells them apart.
std::ostream& operator<< (std::ostream& s, const loudCase& c) { return s << c.name; }

// Measured error-to-signal over the last 20 ms of a 500 Hz sine: ts_clipping 9.2e-3 at 0.1 V and 1.1e-2 at 1 V
// (peaks 0.468 / 1.468 V against 0.466 / 1.464 V), vell_softclip 3.1e-3, vell_softclip2 8.7e-4, guv_diode_tone
// 5.7e-4 at 1 V. The clipper of ts_clipping sits in its op-amp's feedback, behind the 720 Hz pole, where its kernel
// clips after the whole path: with the path's phase true to the deck (it ran 0.3 samples early, and 3.6e-3 was
// measured then) that difference of structure shows in full.
const loudCase loudCases[] = {
    { "ts_clipping", 0.1, 1.5e-2 },
    { "ts_clipping", 1.0, 1.5e-2 },
    { "vell_softclip", 1.0, 5e-3 },
    { "vell_softclip2", 1.0, 2e-3 },
    { "guv_diode_tone", 1.0, 2e-3 },
};

class PedalOverdriveLoud : public ::testing::TestWithParam<loudCase>
{
};
} // namespace

TEST_P (PedalOverdriveLoud, ClipsAsTheSimulatorsTransient)
{
    const auto& c = GetParam();
    // The run lasts 50 periods of the sine, and the last 10 are compared. Both frequency and
    // length go to the simulator and to the kernel's input, so they must be changed together.
    const double hz = 500.0, seconds = 0.1;
    test::standardStage s (c.name, rate);
    ASSERT_NE (nullptr, s.circuit);
    std::vector<std::vector<double>> reference;
    juce::String error;
    // The amplitudes are passed as a list, and with a single entry the result is in reference[0].
    // The output name makes the simulator report the same pin as the kernel, which matters for
    // guv_diode_tone with its output at OutC.
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), { c.amplitude }, hz, seconds, rate, reference, error,
                                        s.runner.getOutputName (0)))
        << error;
    // The kernel's input takes its length from the simulator's result, so both can be indexed with
    // one counter.
    const int length = (int) reference[0].size();
    std::vector<float> x ((size_t) length);
    // The sine has to start at phase zero with the simulator's amplitude, because the results are
    // subtracted sample by sample; a shift in time would count as error.
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (c.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    const auto y = s.run (x);
    // 0.02 s is 960 samples, ten whole periods of 96 samples, so the sine itself averages to zero
    // and the means below hold just the constant part.
    const int window = (int) (0.02 * rate);
    double meanK = 0.0, meanS = 0.0, peakK = 0.0, peakS = 0.0;
    // The comma joins both sums into the loop's single statement; splitting them into two
    // statements needs braces, or the second would run once after the loop.
    for (int i = length - window; i < length; ++i)
        meanK += y[(size_t) i] / window, meanS += reference[0][(size_t) i] / window;
    double e = 0.0, p = 0.0;
    for (int i = length - window; i < length; ++i)
    {
        // The means are taken off first, so that a constant offset between kernel and simulator is
        // not counted as a clipping error. It also keeps an offset from enlarging p and hiding a
        // real difference.
        const double k = y[(size_t) i] - meanK, r = reference[0][(size_t) i] - meanS;
        e += (k - r) * (k - r), p += r * r;
        peakK = std::max (peakK, std::abs (k)), peakS = std::max (peakS, std::abs (r));
    }
    std::printf ("%s at %.2f V: error/signal %.3e, peak kernel %.3f V, simulator %.3f V\n", c.name, c.amplitude, e / p, peakK, peakS);
    // p is the simulator's signal energy over the window, so the ratio does not depend on the
    // output level and one kind of bound serves 0.1 V and 1 V alike.
    EXPECT_LE (e / p, c.bound);
}

INSTANTIATE_TEST_SUITE_P (Clippers, PedalOverdriveLoud, ::testing::ValuesIn (loudCases),
                          [] (const ::testing::TestParamInfo<loudCase>& info) {
                              // Test names must be unique and ts_clipping occurs twice, so the
                              // index is added: ts_clipping_0 and ts_clipping_1. Inserting a row
                              // renames the tests after it.
                              return std::string (info.param.name) + "_" + std::to_string (info.index);
                          });
} // namespace tubeforge
