// The power-stage family: its 15 classes registered in list order with their info texts, pins, flags and node pairs;
// every class analysed in both precisions without an alert; driven in push-pull (InA and InA_neg in opposite phase,
// as a phase splitter drives them): the small-signal gain against the simulator's AC analysis of the same deck, and
// output and feedback finite and bounded at any drive; the idle statistics (plate currents, supply loads, text,
// transformer gain) against an operating point of the stage's own deck and, for a pair, a transient of the pair on
// its centre-tapped transformer, at its own supply voltages and on a supply tap; sag coupling; parameters out of range;
// in every form of the kernel, the halves' balance (swapped drives invert the outputs) and the float stage against the
// double one.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/simulator.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"
#include "tests/support/registrysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <memory>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;

const circuitRegistry& powerStages() { return test::registryOf<&registerPowerStageCircuits>(); }

// What a class registers and defines, and the values its measures give at the defaults.
struct powerClass
{
    const char* name;
    const char* keywords;     // of the registry entry (fb shows f's)
    const char* description;
    const char* version;
    const char* plates;       // the plate-current sense resistors, one per tube
    const char* screens;      // the screen resistors
    bool groundedCathodes;    // fixed bias with the cathodes on ground: the pair ("cathode", "0")
    int components;
    double vht, vht2;         // the class's own supply voltages
    double htInZmin;          // "<HTinZmin>" at the defaults
    double transformerGain;   // "<TransformerGain>" at the defaults
    double postLowPassHz;     // "<postlphz>" at the defaults; 0: none
};

std::ostream& operator<< (std::ostream& s, const powerClass& c) { return s << c.name; }

constexpr double gain4000 = -0.03162277660168379;
constexpr double gain2000 = -0.044721359549995794;
constexpr double gain9000 = -0.021081851067789197;
constexpr double gain1500 = -0.051639777949432225;
const char* const orange = "tube power pentode tetrode orange";
const char* const quill = "tube power pentode tetrode quill vox tonecut";
const char* const quillText = "Quill AC30 powersection with tonecut";

const powerClass familyOrder[] = {
    { "standard_powerstage_01", orange, "Standard poweramp 01", "140618", "R5 R6", "R29 R32", false, 27, 335, 325, 1150, gain4000, 0 },
    { "standard_powerstage_01b", orange, "Standard poweramp 01b", "140618", "R5 R6", "R29 R32", false, 27, 335, 325, 1240, gain4000, 0 },
    { "standard_powerstage_8808", "tube power pentode tetrode 8808", "8808 poweramp", "140618", "R5 R6", "R29 R32", true, 27, 505, 500, 500, gain2000, 0 },
    { "standard_powerstage_oberonii", "tube power pentode tetrode Oberon II Kestrel", "Oberon II poweramp", "140618", "R5 R6", "R29 R32",
      true, 28, 505, 500, 500, gain2000, 0 },
    { "standard_powerstage_02", orange, "Standard poweramp 02", "140618", "R6", "R29", false, 23, 335, 325, 2490, gain9000, 7528.873228832573 },
    { "standard_powerstage_02b", orange, "Standard poweramp 02b", "140618", "R6", "R29", false, 23, 335, 325, 2490, gain9000, 7528.873228832573 },
    { "standard_powerstage_u80", "tube power pentode tetrode utility 80", "Utility 80 poweramp", "140618", "R5 R6", "R29 R32", true, 27, 505, 500,
      500, gain2000, 0 },
    { "standard_powerstage_jcm900", "tube power pentode tetrode drav 900", "DRAV900 poweramp", "140618", "R5", "R32", true, 21, 505, 500, 1000,
      gain4000, 0 },
    { "standard_powerstage_03", "tube power pentode tetrode parlour 40", "Standard poweramp 03", "140618", "R5 R6", "R29 R32", false, 27, 335, 325,
      1001, gain4000, 0 },
    { "standard_powerstage_h", "tube power pentode tetrode diezel herbert", "Basalt poweramp", "140618", "R5 R6 R7", "R29 R32 R4", true, 36, 480, 475,
      375, gain1500, 0 },
    { "standard_powerstage_ashgrove_dual", "tube power pentode tetrode ashgrove dual", "Ashgrove Dual", "140618", "R5 R6", "R29 R32", true, 27, 505,
      500, 500, gain2000, 0 },
    { "standard_powerstage_f", quill, quillText, "140618", "R5 R6", "R29 R32", false, 30, 335, 325, 1100, gain4000, 0 },
    { "standard_powerstage_fb", quill, quillText, "140618", "R5 R6", "R29 R32", false, 30, 335, 325, 1240, gain4000, 0 },
    { "standard_powerstage_sundowner", "tube power pentode tetrode sundowner", "Sundowner", "140618", "R5", "R32", true, 21, 505, 500, 1000,
      gain4000, 0 },
    { "marigold_power", "tube power pentode tetrode marigold", "Marigold", "141114", "R5 R6", "R29 R32", true, 28, 435, 425, 500, gain2000, 0 },
};
constexpr size_t powerClassCount = 15;
static_assert (sizeof (familyOrder) / sizeof (familyOrder[0]) == powerClassCount);

const powerClass& classNamed (const juce::String& name)
{
    for (const auto& c : familyOrder)
        if (name == c.name)
            return c;
    throw std::invalid_argument (name.toStdString());
}

double valueNamed (const named_value_list& list, const juce::String& name)
{
    const auto* v = findNamedValue (&list, name);
    return v != nullptr ? v->value : std::numeric_limits<double>::quiet_NaN();
}

// A power stage of either precision, made through the registry and analysed as a module's update passes, rebuild
// and prepare would; its kernel driven sample by sample on InA and InA_neg.
template <typename T>
struct powerStage
{
    explicit powerStage (const juce::String& name, const juce::StringArray& settings = {}, test::fakeSupply* supply = nullptr,
                         double stageRate = rate)
        : sampleRate (stageRate),
          owner (createCircuitFrom (powerStages(), std::is_same_v<T, double>, name, 1, juce::ValueTree ("parameters"), nullptr,
                                    nullptr)),
          c (dynamic_cast<spicecircuit<T>*> (owner.get()))
    {
        if (c == nullptr)
            return;
        for (const auto& s : settings)
        {
            const auto key = s.upToFirstOccurrenceOf ("=", false, false);
            const auto text = s.fromFirstOccurrenceOf ("=", false, false);
            // Whole numbers are stored as integers (switch positions, value codes), the rest as doubles.
            const bool whole = text.isNotEmpty() && text.trimCharactersAtStart ("-").containsOnly ("0123456789");
            c->storeParameter (key, text == "nan" ? juce::var (std::nan (""))
                                                  : whole ? juce::var (text.getLargeIntValue()) : juce::var (text.getDoubleValue()),
                               true);
        }
        if (supply != nullptr)
        {
            test::wire (*supply, 0, *c, "HT", "ht");
            test::wire (*supply, 0, *c, "HT2", "ht");
        }
        c->getInputPin (0)->value = &a;
        c->getInputPin (3)->value = &b;
        analyse();
    }

    void analyse()
    {
        runNetlistUpdatePasses (*c, sampleRate);
        c->rebuild();
        c->prepare();
        step = c->getProcessFunction (false);
    }

    // One sample of the push-pull drive x (InA) and -x (InA_neg).
    void drive (double x)
    {
        a.left = a.right = static_cast<float> (x);
        b.left = b.right = static_cast<float> (-x);
        step.function (step.object);
    }
    float out (int pin) const { return c->getOutputPin (pin)->value.left; }

    // The meta value the analyses stored for a measure (its name without brackets).
    double meta (const char* name) const
    {
        for (const auto& mv : c->modelA.definition.metaValues)
            if (mv.name.equalsIgnoreCase (name))
                return mv.value;
        return std::numeric_limits<double>::quiet_NaN();
    }

    double sampleRate;
    std::unique_ptr<II_circuit> owner;
    spicecircuit<T>* c;
    pinValue a, b;
    processFunction step;
};

//======================================================================================================================
// Registration and definitions

TEST (PowerStageFamily, FifteenClassesRegisteredInListOrder)
{
    EXPECT_TRUE (netlistClassErrors().isEmpty()) << netlistClassErrors().joinIntoString ("\n");
    const auto& registry = powerStages();
    ASSERT_EQ (powerClassCount, registry.size());
    for (size_t i = 0; i < powerClassCount; ++i)
        EXPECT_EQ (juce::String (familyOrder[i].name), registry[i].name) << i;
    // The whole registry holds them in the same order, right before the supplies.
    registerAllCircuits();
    const auto& all = getCircuitRegistry();
    size_t first = 0;
    while (first < all.size() && all[first].name != familyOrder[0].name)
        ++first;
    ASSERT_LE (first + powerClassCount, all.size());
    for (size_t i = 0; i < powerClassCount; ++i)
        EXPECT_EQ (juce::String (familyOrder[i].name), all[first + i].name);
}

class PowerStageClass : public ::testing::TestWithParam<powerClass>
{
};

TEST_P (PowerStageClass, InfoPinsFlagsAndPairs)
{
    const auto& row = GetParam();
    const circuitRegistryEntry* entry = nullptr;
    for (const auto& e : powerStages())
        if (e.name == row.name)
            entry = &e;
    ASSERT_NE (nullptr, entry);
    EXPECT_EQ (juce::String (row.name) + " " + row.keywords, entry->searchText);
    EXPECT_EQ (juce::StringArray ("Tetrode & Pentode stages"), entry->categories);
    EXPECT_EQ (juce::String (row.description), entry->description);
    EXPECT_EQ (juce::String (row.version), entry->version);

    powerStage<double> s (row.name);
    ASSERT_NE (nullptr, s.c);
    const auto& d = s.c->modelA.definition;
    EXPECT_TRUE (d.isKind (circuitKind::powerStage));
    EXPECT_EQ (juce::StringArray ({ "InA", "HT", "HT2", "InA_neg" }), d.inputPins);
    EXPECT_EQ (juce::StringArray ({ "OutA", "Feedback" }), d.outputPins);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (d.inputPins[i], s.c->getInputPinName (i));
    EXPECT_EQ (juce::String ("Feedback"), s.c->getOutputPinName (1));
    EXPECT_TRUE (d.hasInA && d.hasOutA);
    EXPECT_FALSE (d.hasInB || d.hasOutB || d.hasOutC || d.hasOutD || d.hasOutE || d.hasTransferCurves);
    EXPECT_FALSE (d.jitterFromFirstAttempt || d.broadcastsOutputImpedance);
    EXPECT_TRUE (d.switches.empty());
    ASSERT_EQ (row.groundedCathodes ? 1u : 0u, d.outputNodePairs.size());
    if (row.groundedCathodes)
    {
        EXPECT_EQ (juce::String ("cathode"), d.outputNodePairs[0].first);
        EXPECT_EQ (juce::String ("0"), d.outputNodePairs[0].second);
    }
    EXPECT_EQ ((size_t) row.components, d.components.size());
    // Every netlist names the class on its first line; the sweep deck ends with the sweep source and card.
    for (const auto* n : { &d.acNetlist, &d.dcNetlist, &d.reducedNetlist })
        EXPECT_EQ ("* Circuit name: " + juce::String (row.name), n->lines[0]);
    EXPECT_TRUE (d.dcNetlist.text.endsWith ("\nVDCINPUT dcinput 0 0\n.dc VDCINPUT 0 1 0.1\n")) << d.dcNetlist.text;
    for (const auto& line : d.reducedNetlist.lines)
        EXPECT_FALSE (line.startsWithIgnoreCase ("C")) << line;
    // The five power-stage parameters and the class's supply voltages.
    EXPECT_EQ (juce::var (1.0), s.c->getParameter ("fTransformerSaturation"));
    EXPECT_EQ (juce::var (2), s.c->getParameter ("iImpedanceAlgorithm"));
    EXPECT_DOUBLE_EQ (row.vht, (double) s.c->getParameter ("VHT"));
    EXPECT_DOUBLE_EQ (row.vht2, (double) s.c->getParameter ("VHT2"));
    // Both outputs report 8 ohms, before any analysis too.
    std::unique_ptr<II_circuit> fresh (createCircuitFrom (powerStages(), false, row.name, 2, juce::ValueTree ("p"), nullptr, nullptr));
    ASSERT_NE (nullptr, fresh);
    EXPECT_EQ (juce::var (8.0), fresh->getOutputMeta (0, "outz"));
    EXPECT_EQ (juce::var (8.0), fresh->getOutputMeta (1, "outz"));
    EXPECT_EQ (juce::var (8.0), s.c->getOutputMeta (1, "outz"));
}

INSTANTIATE_TEST_SUITE_P (AllClasses, PowerStageClass, ::testing::ValuesIn (familyOrder),
                          [] (const ::testing::TestParamInfo<powerClass>& i) { return std::string (i.param.name); });

//======================================================================================================================
// Analyses and the driven kernel, float and double

struct precisionCase
{
    const powerClass* stage;
    bool doublePrecision;
};

std::ostream& operator<< (std::ostream& s, const precisionCase& c)
{
    return s << c.stage->name << (c.doublePrecision ? " double" : " float");
}

std::vector<precisionCase> bothPrecisions()
{
    std::vector<precisionCase> cases;
    for (const auto& c : familyOrder)
        for (bool d : { false, true })
            cases.push_back ({ &c, d });
    return cases;
}

// The kernel's small-signal push-pull gain (dB) at a frequency, from rest.
template <typename T>
double pushPullGainDb (powerStage<T>& s, double hz)
{
    s.c->prepare();
    constexpr double amplitude = 0.01;
    constexpr int settle = 24000, window = 9600;
    double sum = 0.0;
    for (int i = 0; i < settle + window; ++i)
    {
        s.drive (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        if (i >= settle)
            sum += (double) s.out (0) * s.out (0);
    }
    return 20.0 * std::log10 (std::sqrt (2.0 * sum / window) / amplitude);
}

// Twice the simulator's gain (dB) from InA to the plates over the stage's full deck (both halves, push-pull).
template <typename T>
double deckPushPullGainDb (powerStage<T>& s, double hz)
{
    s.c->buildDeck (s.c->modelA, deckOutputImpedance | deckAc, 0, T (1));
    std::vector<std::complex<double>> g;
    EXPECT_EQ (0, spiceAcGains (s.c->modelA.outputImpedanceDeck.lines, { hz }, "InA", "OutA", g)) << spiceLastError().message;
    return g.empty() ? 0.0 : 20.0 * std::log10 (2.0 * std::abs (g[0]));
}

// At any drive and frequency both outputs stay finite and within a few times what the nominal transfer curve can
// swing between its flat ends; "Feedback" is "OutA" times the transformer gain and the feedback gain.
template <typename T>
void expectBoundedAtAnyDrive (powerStage<T>& s, const char* what)
{
    const auto& t = s.c->modelA.transferA;
    const double swing = (double) t.value (T (1e9)) - (double) t.value (T (-1e9));
    ASSERT_GT (swing, 0.0);
    const double bound = 4.0 * swing;
    const double feedbackScale = (double) s.c->transformerGain * (double) s.c->feedbackGain;
    for (double level : { 0.001, 0.3, 3.0, 30.0, 300.0, 3000.0, 1e6 })
        for (double f : { 40.0, 1000.0, 9000.0 })
        {
            s.c->prepare();
            double peak = 0.0;
            for (int i = 0; i < 9600; ++i)
            {
                s.drive (level * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate));
                const float y = s.out (0), fb = s.out (1);
                ASSERT_TRUE (std::isfinite (y) && std::isfinite (fb)) << what << level << " V at " << f << " Hz, sample " << i;
                ASSERT_NEAR (feedbackScale * y, fb, 1e-5 * std::abs (y) + 1e-6) << what << level << " V at " << f << " Hz";
                peak = std::max (peak, (double) std::abs (y));
            }
            EXPECT_LT (peak, bound) << what << level << " V at " << f << " Hz (the curve swings " << swing << ")";
            EXPECT_GT (peak, 0.0) << what << level << " V at " << f << " Hz";
        }
}

class PowerStageAnalysis : public ::testing::TestWithParam<precisionCase>
{
protected:
    template <typename T>
    void analysesWithoutAlert();
    template <typename T>
    void pushPullDrive();
};

template <typename T>
void PowerStageAnalysis::analysesWithoutAlert()
{
    const auto& row = *GetParam().stage;
    recordingNotifier notes;
    scopedNotifier use (notes);
    powerStage<T> s (row.name);
    ASSERT_NE (nullptr, s.c);
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
    const auto& m = s.c->modelA;
    EXPECT_TRUE (m.pathInstalled[pathFilterInA_OutA]);
    EXPECT_GT (m.transferA.knotCount, 8);
    EXPECT_GT (s.c->transformer.curve.knotCount, 100);
    EXPECT_NEAR (row.htInZmin, (double) s.c->getInputMeta (1, "InZmin"), 1e-9);
    EXPECT_NEAR (row.transformerGain, s.meta ("TransformerGain"), 1e-12);
    EXPECT_NEAR (row.transformerGain, (double) s.c->transformerGain, 1e-7);
    EXPECT_EQ (std::string ("powerKernel_alg2_Filters2_Plain"), test::kernelNameOf (*s.c, false));
    if (row.postLowPassHz > 0.0)
    {
        EXPECT_NEAR (row.postLowPassHz, s.meta ("postlphz"), 1e-6);
        EXPECT_EQ (juce::String ("lp"), s.c->postLowPass.type);
    }
    else
        EXPECT_EQ (juce::String ("none"), s.c->postLowPass.type);
}

// The small-signal gain of a push-pull drive is twice the gain of the deck from InA to the plates (each half drives
// its side of the transformer), at low, middle and high frequencies; at any drive both outputs stay bounded.
template <typename T>
void PowerStageAnalysis::pushPullDrive()
{
    const auto& row = *GetParam().stage;
    powerStage<T> s (row.name);
    ASSERT_NE (nullptr, s.c);

    // The post low-pass (02 and 02b) follows the deck's plates: its own first-order section's response.
    auto postLowPassDb = [&] (double hz) {
        using gf = genfilter<T>;
        const T* k = s.c->postLowPass.coefficients;
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        return 20.0 * std::log10 (std::abs (((double) k[gf::cGain] + (double) k[gf::cZero] * z) / (1.0 - (double) k[gf::cPole] * z)));
    };
    for (double hz : { 40.0, 1000.0, 8000.0 })
        EXPECT_NEAR (deckPushPullGainDb (s, hz) + postLowPassDb (hz), pushPullGainDb (s, hz), 0.5) << "small-signal gain at " << hz << " Hz";
    expectBoundedAtAnyDrive (s, "");
}

TEST_P (PowerStageAnalysis, AnalysesWithoutAnAlert)
{
    if (GetParam().doublePrecision)
        analysesWithoutAlert<double>();
    else
        analysesWithoutAlert<float>();
}

TEST_P (PowerStageAnalysis, PushPullDriveIsFiniteAndBounded)
{
    if (GetParam().doublePrecision)
        pushPullDrive<double>();
    else
        pushPullDrive<float>();
}

// On a tap that sags (its sag factor at 0: the sagged curve alone), as bounded as on the nominal curve.
TEST_P (PowerStageAnalysis, SaggedDriveIsFiniteAndBounded)
{
    const auto& row = *GetParam().stage;
    test::fakeSupply tap (row.vht, 0.8);
    tap.outputs[0].value = { (float) row.vht, 0.0f };
    auto run = [&] (auto precision) {
        powerStage<decltype (precision)> s (row.name, {}, &tap);
        ASSERT_NE (nullptr, s.c);
        ASSERT_TRUE (s.c->sagCurvesReady);
        EXPECT_EQ (std::string ("powerKernel_alg2_Filters2_Sag"), test::kernelNameOf (*s.c, false));
        expectBoundedAtAnyDrive (s, "sagged, ");
    };
    if (GetParam().doublePrecision)
        run (0.0);
    else
        run (0.0f);
}

INSTANTIATE_TEST_SUITE_P (AllClasses, PowerStageAnalysis, ::testing::ValuesIn (bothPrecisions()),
                          [] (const ::testing::TestParamInfo<precisionCase>& i) {
                              return std::string (i.param.stage->name) + (i.param.doublePrecision ? "_double" : "_float");
                          });

//======================================================================================================================
// Idle statistics against the operating point of the stage's own deck

struct idleCase
{
    const powerClass* stage;
    double supplyFraction;  // 0: nothing on HT and HT2; else a tap at this fraction of the class's VHT on both
};

std::ostream& operator<< (std::ostream& s, const idleCase& c) { return s << c.stage->name << " " << c.supplyFraction; }

std::vector<idleCase> idleCases()
{
    std::vector<idleCase> cases;
    for (const auto& c : familyOrder)
        for (double f : { 0.0, 0.9 })
            cases.push_back ({ &c, f });
    return cases;
}

class PowerStageIdle : public ::testing::TestWithParam<idleCase>
{
};

TEST_P (PowerStageIdle, StatisticsMatchAnOperatingPointOfItsOwnDeck)
{
    const auto& row = *GetParam().stage;
    const double fraction = GetParam().supplyFraction;
    const double vht = fraction > 0.0 ? fraction * row.vht : row.vht;
    const double vht2 = fraction > 0.0 ? fraction * row.vht : row.vht2;
    test::fakeSupply tap (vht, 1.0);
    powerStage<double> s (row.name, {}, fraction > 0.0 ? &tap : nullptr);
    ASSERT_NE (nullptr, s.c);
    EXPECT_DOUBLE_EQ (vht, (double) s.c->getParameter ("VHT"));
    EXPECT_DOUBLE_EQ (vht2, (double) s.c->getParameter ("VHT2"));

    // The stage's own operating-point deck, run again in the simulator.
    const auto deck = s.c->modelA.operatingPointDeck.lines;
    ASSERT_TRUE (deck.contains ("VHT HT 0 " + formatDeckNumber (vht))) << deck.joinIntoString ("\n");
    named_value_list op;
    ASSERT_EQ (0, spiceOperatingPoint (deck, op)) << spiceLastError().message;

    // Plate currents: every tube carries the same idle current (the pair is balanced), which the statistics report,
    // and together they are the current through the transformer's half primary.
    const auto plates = juce::StringArray::fromTokens (row.plates, " ", "");
    const double plate = valueNamed (op, "I" + plates[0]);
    ASSERT_GT (plate, 0.0005) << "a tube that conducts at idle";
    double sum = 0.0;
    for (const auto& r : plates)
    {
        EXPECT_NEAR (plate, valueNamed (op, "I" + r), 1e-9 * plate) << r;
        sum += valueNamed (op, "I" + r);
    }
    const double primary = valueNamed (op, "IRTRANNYHALF");
    EXPECT_NEAR (sum, primary, 1e-6 * primary);
    EXPECT_NEAR (-plate, s.meta ("idleCurrent"), 1e-9 * plate);
    EXPECT_NEAR (vht, s.meta ("idleHT"), 1e-9);

    // The loads the stage reports to its supply taps.
    EXPECT_NEAR (0.5 * vht / primary, std::abs ((double) s.c->getInputMeta (1, "InZ")), 1e-6 * vht / primary);
    EXPECT_NEAR (row.htInZmin, (double) s.c->getInputMeta (1, "InZmin"), 1e-9);
    double screens = 0.0;
    for (const auto& r : juce::StringArray::fromTokens (row.screens, " ", ""))
        screens += valueNamed (op, "I" + r);
    ASSERT_GT (screens, 0.0);
    EXPECT_NEAR (0.5 * vht2 / screens, std::abs ((double) s.c->getInputMeta (2, "InZ")), 1e-6 * vht2 / screens);
    EXPECT_EQ (juce::var (1.0), s.c->getInputMeta (0, "InZ"));

    // The text the editor shows.
    const double bias = valueNamed (op, "Vgridu1") - (row.groundedCathodes ? 0.0 : valueNamed (op, "Vcathode"));
    EXPECT_EQ ("Idle current: " + juce::String (-plate * 1000.0, 1) + "mA per tube through the plate.\nHT voltage: "
                   + juce::String (vht, 1) + "V\nGrid - Cathode (effective bias): " + juce::String (bias, 1) + "V",
               s.c->getParameter ("textStats").toString());

    // The transformer gain: the voltage ratio of a half primary (half the plate-to-plate impedance) to an 8-ohm
    // secondary.
    const double halfPrimary = 0.5 * (double) s.c->getParameter ("TRANNY_IMPEDANCE_OHM");
    ASSERT_GT (halfPrimary, 0.0);
    EXPECT_NEAR (-1.0 / (2.0 * std::sqrt (halfPrimary / 8.0)), (double) s.c->transformerGain, 1e-12);

    // A pair's idle as the circuit has it: a transient of the pair on a centre-tapped transformer (two coupled
    // halves of 25 H, the secondary on 8 ohm), at rest. Its primary carries the idle current without a drop, so the
    // plates idle at the supply, each tube at the current the statistics report.
    if (! deck.contains ("VPRIMARY1 centretap primary1 0"))
        return;
    const double secondary = 4.0 * 25.0 * 8.0 / (2.0 * halfPrimary);
    juce::StringArray pair;
    for (const auto& line : deck)
    {
        if (line == deck[1])
            pair.addArray (spicePredefinedFunctions());
        if (line.startsWith ("BPRIMARY1 "))
            pair.add ("Lpp1 OutA primary1 25");
        else if (line.startsWith ("BPRIMARY2 "))
            pair.add ("Lpp2 primary2 OutA_u2 25");
        else if (line == ".op" || line.startsWithIgnoreCase (".end"))
            continue;
        else
            pair.add (line);
    }
    pair.addArray ({ "Lsec secondary 0 " + juce::String (secondary), "Rsec secondary 0 8", "Kpp Lpp1 Lpp2 0.99999",
                     "Kpsec1 Lpp1 Lsec 0.99999", "Kpsec2 Lpp2 Lsec 0.99999", ".tran 1e-4 0.02", ".control", "run",
                     "print v(plateu1)[200] v(plateu2)[200] i(VPRIMARY1)[200] i(VPRIMARY2)[200]", ".endc", ".end" });
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    const auto file = juce::File::createTempFile (".cir");
    file.replaceWithText (pair.joinIntoString ("\n") + "\n");
    juce::ChildProcess ngspice;
    ASSERT_TRUE (ngspice.start (juce::StringArray { "/usr/bin/ngspice", "-b", file.getFullPathName() }));
    const auto printed = ngspice.readAllProcessOutput();
    ngspice.waitForProcessToFinish (60000);
    file.deleteFile();
    std::map<juce::String, double> at;
    for (const auto& line : juce::StringArray::fromLines (printed))
        if (line.contains ("[200] = "))
            at[line.upToFirstOccurrenceOf ("[", false, false).trim().toLowerCase()] = line.fromLastOccurrenceOf ("= ", false, false).getDoubleValue();
    ASSERT_EQ (4u, at.size()) << printed;
    // (Less a few tenths of a volt across the tenth of an ohm the primary keeps and the one-ohm sense resistors.)
    EXPECT_NEAR (vht, at["v(plateu1)"], 0.5) << printed;
    EXPECT_NEAR (vht, at["v(plateu2)"], 0.5) << printed;
    EXPECT_NEAR (-plate, -at["i(vprimary1)"], 1e-4 * plate) << printed;
    EXPECT_NEAR (-plate, -at["i(vprimary2)"], 1e-4 * plate) << printed;
}

INSTANTIATE_TEST_SUITE_P (AllClasses, PowerStageIdle, ::testing::ValuesIn (idleCases()),
                          [] (const ::testing::TestParamInfo<idleCase>& i) {
                              return std::string (i.param.stage->name) + (i.param.supplyFraction > 0.0 ? "_onTap" : "_ownSupply");
                          });

//======================================================================================================================
// The output transformer, the feedback output and a single-ended drive

TEST (PowerStageTransformer, CoreCurveFeedbackAndSingleEndedDrive)
{
    powerStage<double> s ("standard_powerstage_u80");
    ASSERT_NE (nullptr, s.c);
    // The core curve: 104 points from (0, 0) to (393, 2344.70), the same for every class.
    const auto& curve = s.c->transformer.curve;
    int held = 0;
    double last = 0.0;
    for (int i = 0; i < curve.count; ++i)
        if (curve.pointX[i] >= 0.0 && curve.pointX[i] <= 393.0)
            ++held, last = curve.pointX[i] == 393.0 ? curve.pointY[i] : last;
    EXPECT_EQ (104, held);
    EXPECT_NEAR (2344.70, last, 0.005);
    // The flux leak: half in 1 / 19 s at a leakage of 1.
    EXPECT_NEAR (std::pow (0.5, 19.0 / rate), (double) s.c->transformer.leak, 1e-12);

    auto energy = [&] (int pin, bool pushPull) {
        s.c->prepare();
        double e = 0.0;
        for (int i = 0; i < 4800; ++i)
        {
            const double x = std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * i / rate);
            s.drive (x);
            if (! pushPull)
            {
                // InA_neg unconnected: it reads its own zero.
                s.b.left = s.b.right = 0.0f;
                s.c->getInputPin (3)->value = &s.c->getInputPin (3)->zero;
            }
            e += (double) s.out (pin) * s.out (pin);
        }
        s.c->getInputPin (3)->value = &s.b;
        return e;
    };
    const double pushPull = energy (0, true);
    // One half alone drives the transformer with half the difference: a quarter of the energy.
    EXPECT_NEAR (0.25, energy (0, false) / pushPull, 0.03);
    // "fFeedbackGain" 0 silences "Feedback" at once and leaves "OutA" as it was.
    s.c->storeParameter ("fFeedbackGain", 0.0, true);
    s.c->parameterChanged ("fFeedbackGain", 0.0);
    EXPECT_EQ (0.0, energy (1, true));
    EXPECT_NEAR (pushPull, energy (0, true), 1e-5 * pushPull);  // the flux carries over from the run before
}

// A loud low note into the stage at the rate it runs at: the note's level (dB against the drive) and its third
// harmonic (dBc) over whole periods after a second to settle. Single-ended, InA_neg reads its own zero.
struct lowNoteResult
{
    double levelDb, thirdDbc;
};

template <typename T>
lowNoteResult playLowNote (powerStage<T>& s, bool pushPull, double drive, double hz)
{
    if (! pushPull)
        s.c->getInputPin (3)->value = &s.c->getInputPin (3)->zero;
    s.c->prepare();
    const int settle = (int) s.sampleRate, window = (int) std::lround (10.0 * s.sampleRate / hz);
    std::complex<double> first, third;
    for (int i = 0; i < settle + window; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / s.sampleRate;
        s.drive (drive * std::sin (phase));
        if (i >= settle)
        {
            first += (double) s.out (0) * std::polar (1.0, -phase);
            third += (double) s.out (0) * std::polar (1.0, -3.0 * phase);
        }
    }
    const double a1 = 2.0 * std::abs (first) / window, a3 = 2.0 * std::abs (third) / window;
    return { 20.0 * std::log10 (a1 / drive), 20.0 * std::log10 (a3 / a1) };
}

// The output transformer's core: its flux adds up the drive, and a single-ended tube's standing current, which a loud
// note shifts, holds it off centre, where the core's curve is steeper. A loud low note (40 Hz, the stage driven into
// clipping) into the Sundowner's single-ended EL34 plays alike whatever rate the stage runs at, at a host rate of
// 44.1 or 96 kHz, oversampled twice or four times, as at 48 kHz: its level within 0.05 dB, its third harmonic within
// 0.2 dB. (When the flux added the drive unscaled, the note played 0.17 dB louder at 96 kHz, its third harmonic
// 0.23 dB up, and 1.8 dB louder at 192 kHz.)
struct coreRateCase
{
    double stageRate;
    const char* caseName;
};

std::ostream& operator<< (std::ostream& s, const coreRateCase& c) { return s << c.caseName; }

class PowerStageCoreAtItsRate : public ::testing::TestWithParam<coreRateCase>
{
};

TEST_P (PowerStageCoreAtItsRate, ALoudLowNoteIntoTheSingleEndedStagePlaysAsAt48kHz)
{
    const auto& c = GetParam();
    constexpr double hz = 40.0, drive = 300.0;
    powerStage<double> reference ("standard_powerstage_sundowner"),
        other ("standard_powerstage_sundowner", {}, nullptr, c.stageRate);
    ASSERT_NE (nullptr, reference.c);
    ASSERT_NE (nullptr, other.c);
    const auto at48 = playLowNote (reference, false, drive, hz);
    const auto atRate = playLowNote (other, false, drive, hz);
    std::cout << hz << " Hz at " << drive << ": level " << at48.levelDb << " dB, third harmonic " << at48.thirdDbc
              << " dBc at 48 kHz; " << atRate.levelDb << " dB, " << atRate.thirdDbc << " dBc at " << c.stageRate << " Hz\n";
    EXPECT_NEAR (at48.levelDb, atRate.levelDb, 0.05);
    EXPECT_NEAR (at48.thirdDbc, atRate.thirdDbc, 0.2);
}

const coreRateCase coreRateCases[] = {
    { 44100.0, "hostAt44k1" },
    { 96000.0, "hostAt96kOrTwiceOversampled" },
    { 192000.0, "fourTimesOversampled" },
};

INSTANTIATE_TEST_SUITE_P (Rates, PowerStageCoreAtItsRate, ::testing::ValuesIn (coreRateCases),
                          [] (const ::testing::TestParamInfo<coreRateCase>& info) { return std::string (info.param.caseName); });

//======================================================================================================================
// Speaker interaction

// In both precisions: the float stage runs its halves' speaker filters before the transformer side by side.
template <typename T>
void cabinetShapesTheOutput()
{
    const char* const speaker = "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0";
    struct placement
    {
        int algorithm;
        bool feedbackShaped;  // "Feedback" passes the speaker filters too
    };
    for (const auto& p : { placement { 0, true }, placement { 1, true }, placement { 2, true }, placement { 3, false } })
    {
        powerStage<T> s ("standard_powerstage_8808", { "iImpedanceAlgorithm=" + juce::String (p.algorithm) });
        const double plain75 = pushPullGainDb (s, 75.0), plain5k = pushPullGainDb (s, 5000.0);
        s.c->parameterChanged ("SpeakerImpedanceGen2", speaker);
        s.step = s.c->getProcessFunction (false);
        // The speaker's resonance and its rising top, at the full amount of the speaker text.
        EXPECT_NEAR (14.0, pushPullGainDb (s, 75.0) - plain75, 1.5) << p.algorithm;
        EXPECT_NEAR (6.0, pushPullGainDb (s, 5000.0) - plain5k, 1.0) << p.algorithm;
        // "Feedback" against "OutA" at the resonance.
        s.c->prepare();
        double out = 0.0, feedback = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            s.drive (0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 75.0 * i / rate));
            if (i >= 24000)
                out += (double) s.out (0) * s.out (0), feedback += (double) s.out (1) * s.out (1);
        }
        const double feedbackDb = 10.0 * std::log10 (feedback / out) - 20.0 * std::log10 (std::abs ((double) s.c->transformerGain));
        EXPECT_NEAR (p.feedbackShaped ? 0.0 : -14.0, feedbackDb, 1.5) << p.algorithm;
        // No interaction: the speaker's gains scaled to nothing.
        s.c->storeParameter ("fSpeakerInteraction", 0.0, true);
        s.c->parameterChanged ("fSpeakerInteraction", 0.0);
        EXPECT_NEAR (plain75, pushPullGainDb (s, 75.0), 0.1) << p.algorithm;
    }
}

TEST (PowerStageSpeaker, TheCabinetsImpedanceShapesTheOutputByPlacementAndAmount) { cabinetShapesTheOutput<double>(); }
TEST (PowerStageSpeaker, TheCabinetsImpedanceShapesTheFloatStagesOutputAlike) { cabinetShapesTheOutput<float>(); }

//======================================================================================================================
// Sag coupling

TEST (PowerStageSag, ASaggingTapBuildsTheSaggedCurveAtTheScaledSupply)
{
    const auto& row = classNamed ("standard_powerstage_8808");
    test::fakeSupply tap (row.vht, 0.8);
    powerStage<double> s (row.name, {}, &tap);
    ASSERT_NE (nullptr, s.c);
    EXPECT_TRUE (s.c->sagCurvesReady);
    EXPECT_EQ (std::string ("powerKernel_alg2_Filters2_Sag"), test::kernelNameOf (*s.c, false));
    // The sagged decks scale the supply voltages, not the bias.
    const auto& deck = s.c->modelB.operatingPointDeck.lines;
    EXPECT_TRUE (deck.contains ("VHT HT 0 " + formatDeckNumber (0.8 * row.vht))) << deck.joinIntoString ("\n");
    EXPECT_TRUE (deck.contains ("VHT2 HT2 0 " + formatDeckNumber (0.8 * row.vht))) << deck.joinIntoString ("\n");
    EXPECT_TRUE (deck.contains ("VBIAS N002 0 -40")) << deck.joinIntoString ("\n");

    // Driven hard, the sagged curve (sag factor 0 on HT) swings less than the nominal one (sag factor 1).
    auto peakAt = [&] (float sagFactor) {
        tap.outputs[0].value = { (float) row.vht, sagFactor };
        s.c->prepare();
        double peak = 0.0;
        for (int i = 0; i < 4800; ++i)
        {
            s.drive (300.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / rate));
            EXPECT_TRUE (std::isfinite (s.out (0)));
            peak = std::max (peak, (double) std::abs (s.out (0)));
        }
        return peak;
    };
    const double nominal = peakAt (1.0f), sagged = peakAt (0.0f);
    EXPECT_LT (sagged, 0.95 * nominal);
    EXPECT_GT (sagged, 0.5 * nominal);

    // A tap that does not sag enough leaves the nominal kernel.
    test::fakeSupply firm (row.vht, 0.97);
    powerStage<double> steady (row.name, {}, &firm);
    EXPECT_FALSE (steady.c->sagCurvesReady);
    EXPECT_EQ (std::string ("powerKernel_alg2_Filters2_Plain"), test::kernelNameOf (*steady.c, false));
}

//======================================================================================================================
// The tone cut of f and fb and the post low-pass of 02 and 02b

// A phase splitter's output as the stage's source: its output impedance ("outz") enters the stage's decks.
class splitterOutput : public test::passDouble
{
public:
    explicit splitterOutput (double ohms) : test::passDouble ("splitter"), outz (ohms) { outputs_ ({ "OutA" }); }
    juce::var getOutputMeta (int, const juce::String& key) override
    {
        return key.equalsIgnoreCase ("outz") ? juce::var (outz) : juce::var();
    }
    double outz;
};

TEST (PowerStageToneCut, ThePotFollowsTheSimulatorAndCutsTreble)
{
    for (const char* name : { "standard_powerstage_f", "standard_powerstage_fb" })
    {
        splitterOutput splitter (40000.0);
        powerStage<double> s (name);
        test::wire (splitter, 0, *s.c, "InA", "drive");
        s.c->getInputPin (0)->value = &s.a;
        s.analyse();
        std::map<double, double> trebleDb;
        for (double position : { 1.0, 0.3, 0.02 })
        {
            s.c->storeParameter ("POSITION_RPOT_TONECUT", position, true);
            s.c->parameterChanged ("POSITION_RPOT_TONECUT", position);
            for (double hz : { 200.0, 5000.0 })
                EXPECT_NEAR (deckPushPullGainDb (s, hz), pushPullGainDb (s, hz), 0.5) << name << " at " << position << ", " << hz << " Hz";
            trebleDb[position] = pushPullGainDb (s, 5000.0) - pushPullGainDb (s, 200.0);
        }
        EXPECT_LT (trebleDb[0.3], trebleDb[1.0] - 1.0) << name;
        EXPECT_LT (trebleDb[0.02], trebleDb[0.3] - 3.0) << name;
    }
}

TEST (PowerStagePostLowPass, OnInsideItsBandOnly)
{
    struct row
    {
        const char* stage;
        const char* setting;
        bool on;
    };
    const row rows[] = {
        { "standard_powerstage_02", "TRANNY_IMPEDANCE_OHM=3388", true },
        { "standard_powerstage_02", "TRANNY_IMPEDANCE_OHM=3387", false },
        { "standard_powerstage_02b", "C3=1.8e-9", true },
        { "standard_powerstage_02b", "C3=1.6e-9", false },
    };
    for (const auto& r : rows)
    {
        juce::StringArray settings (r.setting);
        if (juce::String (r.setting).startsWith ("C3"))
            settings.set (0, "C3=" + juce::String (encodeCapacitorCode (juce::String (r.setting).fromFirstOccurrenceOf ("=", false, false).getDoubleValue())));
        powerStage<float> s (r.stage, settings);
        EXPECT_EQ (juce::String (r.on ? "lp" : "none"), s.c->postLowPass.type) << r.stage << " " << r.setting;
    }
    // A supply voltage or impedance written as an integer (as a preset may hold it) is that number.
    powerStage<float> whole ("standard_powerstage_02", { "TRANNY_IMPEDANCE_OHM=3387", "VHT=335" });
    EXPECT_EQ (juce::var (3387), whole.c->getParameter ("TRANNY_IMPEDANCE_OHM"));
    EXPECT_EQ (juce::String ("none"), whole.c->postLowPass.type);
    EXPECT_NEAR (gain9000 * std::sqrt (9000.0 / 3387.0), (double) whole.c->transformerGain, 1e-6);
    EXPECT_TRUE (whole.c->modelA.operatingPointDeck.lines.contains ("VHT HT 0 335"));

    // At the defaults the corner sits at 7.5 kHz: an octave above it the stage is more than 5 dB down on its
    // simulated plates (which the low-pass does not see), an octave below it less than 2 dB.
    powerStage<double> s ("standard_powerstage_02");
    EXPECT_LT (pushPullGainDb (s, 15000.0) - deckPushPullGainDb (s, 15000.0), -5.0);
    EXPECT_GT (pushPullGainDb (s, 3750.0) - deckPushPullGainDb (s, 3750.0), -2.0);
}

//======================================================================================================================
// Parameters out of range

struct rangeCase
{
    const char* label;
    const char* setting;
    const char* kernel;  // the kernel the stage runs
    bool reported;       // said once to the user
};

std::ostream& operator<< (std::ostream& s, const rangeCase& c) { return s << c.label; }

const rangeCase rangeCases[] = {
    { "SaturationZero", "fTransformerSaturation=0", "powerKernel_alg2_Filters2_Plain", false },
    { "SaturationNaN", "fTransformerSaturation=nan", "powerKernel_alg2_Filters2_Plain", false },
    { "LeakageNegative", "fTransformerLeakage=-3", "powerKernel_alg2_Filters2_Plain", false },
    { "FeedbackGainNaN", "fFeedbackGain=nan", "powerKernel_alg2_Filters2_Plain", false },
    { "PlacementAboveThree", "iImpedanceAlgorithm=7", "powerKernel_alg3_Filters2_Plain", true },
    { "PlacementNegative", "iImpedanceAlgorithm=-2", "powerKernel_alg0_Filters2_Plain", true },
    { "PlacementHuge", "iImpedanceAlgorithm=1e30", "powerKernel_alg3_Filters2_Plain", true },
    { "PlacementNaN", "iImpedanceAlgorithm=nan", "powerKernel_alg0_Filters2_Plain", true },
    { "TonecutPotBeyondItsTravel", "POSITION_RPOT_TONECUT=3", "powerKernel_alg2_Filters2_Plain", false },
};

class PowerStageRange : public ::testing::TestWithParam<rangeCase>
{
};

TEST_P (PowerStageRange, ClampedToAWorkingStageNeverNaNNeverPassThrough)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    powerStage<float> s ("standard_powerstage_f", { GetParam().setting });
    ASSERT_NE (nullptr, s.c);
    EXPECT_EQ (std::string (GetParam().kernel), test::kernelNameOf (*s.c, false));
    s.step = s.c->getProcessFunction (true);  // asked again: said once only
    EXPECT_EQ (GetParam().reported ? 1u : 0u, notes.entries().size()) << notes.texts().joinIntoString ("\n");
    if (GetParam().reported)
    {
        EXPECT_TRUE (notes.texts()[0].contains ("iImpedanceAlgorithm")) << notes.texts()[0];
    }
    EXPECT_TRUE (std::isfinite ((double) s.c->feedbackGain));
    double energy = 0.0;
    for (double level : { 0.01, 10.0, 1000.0 })
        for (int i = 0; i < 4800; ++i)
        {
            s.drive (level * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
            ASSERT_TRUE (std::isfinite (s.out (0)) && std::isfinite (s.out (1))) << level << ", sample " << i;
            ASSERT_LT (std::abs (s.out (0)), 1e4);
            energy += (double) s.out (0) * s.out (0);
        }
    EXPECT_GT (energy, 0.0);
}

INSTANTIATE_TEST_SUITE_P (Settings, PowerStageRange, ::testing::ValuesIn (rangeCases),
                          [] (const ::testing::TestParamInfo<rangeCase>& i) { return std::string (i.param.label); });
//======================================================================================================================
// Balance

// The halves are alike: each runs its own drive through the same path, speaker filters (before the transformer) and
// curve, so swapping the drives of the two halves turns the transformer's drive round and both outputs come out
// inverted, to the bit. And the float stage plays as the double one, in phase and within -30 dB (its own tables and
// designs are rounded to float; a hard drive reads the curve where it bends most). Every form of the kernel in both
// precisions (speaker filters before the transformer, split around it, after it or after the post low-pass, two or
// four of them; the nominal curve, the sagging mix of both curves, the AC-only stage), driven by a hard, unbalanced
// push-pull chord through the 8808 stage.
struct balanceCase
{
    const char* label;
    int algorithm;
    bool fourFilters;
    enum { plain, sag, acOnly } curve;
    const char* kernel;
};

std::ostream& operator<< (std::ostream& s, const balanceCase& c) { return s << c.label; }

const balanceCase balanceCases[] = {
    { "BeforeTransformerTwoFiltersPlain", 2, false, balanceCase::plain, "powerKernel_alg2_Filters2_Plain" },
    { "BeforeTransformerTwoFiltersSag", 2, false, balanceCase::sag, "powerKernel_alg2_Filters2_Sag" },
    { "BeforeTransformerTwoFiltersAcOnly", 2, false, balanceCase::acOnly, "powerKernel_alg2_Filters2_AcOnly" },
    { "BeforeTransformerFourFiltersSag", 2, true, balanceCase::sag, "powerKernel_alg2_Filters4_Sag" },
    { "SplitThreeOfFourBeforeSag", 1, true, balanceCase::sag, "powerKernel_alg1_Filters4_Sag" },
    { "SplitOneOfTwoBeforePlain", 1, false, balanceCase::plain, "powerKernel_alg1_Filters2_Plain" },
    { "AfterTransformerTwoFiltersPlain", 0, false, balanceCase::plain, "powerKernel_alg0_Filters2_Plain" },
    { "AfterTransformerFourFiltersSag", 0, true, balanceCase::sag, "powerKernel_alg0_Filters4_Sag" },
    { "AfterPostLowPassTwoFiltersPlain", 3, false, balanceCase::plain, "powerKernel_alg3_Filters2_Plain" },
    { "AfterPostLowPassFourFiltersSag", 3, true, balanceCase::sag, "powerKernel_alg3_Filters4_Sag" },
};

class PowerStageBalance : public ::testing::TestWithParam<balanceCase>
{
protected:
    template <typename T>
    void swappedDrivesInvertTheOutputs();
};

template <typename T>
void PowerStageBalance::swappedDrivesInvertTheOutputs()
{
    const auto& p = GetParam();
    const auto& row = classNamed ("standard_powerstage_8808");
    const char* const speaker = p.fourFilters
                                    ? "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0, t=eq f=3000 db=-4 q=2, t=lp f=9000 q=0.7"
                                    : "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0";
    test::fakeSupply tap (row.vht, 0.8);
    tap.outputs[0].value = { (float) row.vht, 0.3f };
    const juce::StringArray settings { "iImpedanceAlgorithm=" + juce::String (p.algorithm) };
    test::fakeSupply* supply = p.curve == balanceCase::sag ? &tap : nullptr;
    powerStage<T> s (row.name, settings, supply), swapped (row.name, settings, supply);
    powerStage<double> reference (row.name, settings, supply);
    auto prepared = [&] (auto& stage) {
        ASSERT_NE (nullptr, stage.c);
        stage.c->parameterChanged ("SpeakerImpedanceGen2", speaker);
        stage.c->bAConly = p.curve == balanceCase::acOnly;
        stage.c->prepare();
        stage.step = stage.c->getProcessFunction (false);
        ASSERT_EQ (std::string (p.kernel), test::kernelNameOf (*stage.c, false));
    };
    prepared (s);
    prepared (swapped);
    prepared (reference);
    // A chord plucked twice a second, its peaks near 40 V on a grid: well into the curve. The second half is driven a
    // tenth weaker and a little offset, as a phase splitter's unequal halves are.
    double energy = 0.0, difference = 0.0;
    for (int i = 0; i < 24000; ++i)
    {
        const double t = (double) (i % 12000) / rate, w = 2.0 * juce::MathConstants<double>::pi;
        const double x = 40.0 * std::exp (-4.0 * t)
                         * (0.6 * std::sin (w * 110.0 * t) + 0.3 * std::sin (w * 165.0 * t) + 0.1 * std::sin (w * 440.0 * t));
        const auto first = (float) x, second = (float) (-0.9 * x + 0.5);
        s.a.left = s.a.right = swapped.b.left = swapped.b.right = reference.a.left = reference.a.right = first;
        s.b.left = s.b.right = swapped.a.left = swapped.a.right = reference.b.left = reference.b.right = second;
        s.step.function (s.step.object);
        swapped.step.function (swapped.step.object);
        reference.step.function (reference.step.object);
        ASSERT_EQ (-s.out (0), swapped.out (0)) << "OutA, sample " << i;
        ASSERT_EQ (-s.out (1), swapped.out (1)) << "Feedback, sample " << i;
        energy += (double) reference.out (0) * reference.out (0);
        difference += ((double) s.out (0) - reference.out (0)) * ((double) s.out (0) - reference.out (0));
    }
    ASSERT_GT (energy, 0.0);
    EXPECT_LT (10.0 * std::log10 (difference / energy + 1e-30), -30.0) << "against the double stage";
}

TEST_P (PowerStageBalance, SwappedDrivesInvertTheOutputsInFloat) { swappedDrivesInvertTheOutputs<float>(); }
TEST_P (PowerStageBalance, SwappedDrivesInvertTheOutputsInDouble) { swappedDrivesInvertTheOutputs<double>(); }

INSTANTIATE_TEST_SUITE_P (KernelForms, PowerStageBalance, ::testing::ValuesIn (balanceCases),
                          [] (const ::testing::TestParamInfo<balanceCase>& i) { return std::string (i.param.label); });

} // namespace
} // namespace tubeforge
