// The power-stage family: its 15 classes registered in list order with their info texts, pins, flags and node pairs;
// every class analysed in both precisions without an alert; driven in push-pull (InA and InA_neg in opposite phase,
// as a phase splitter drives them): the small-signal gain against the simulator's AC analysis of the same deck, and
// output and feedback finite and bounded at any drive; the idle statistics (plate currents, supply loads, text,
// transformer gain) against an operating point of the stage's own deck and, for a pair, a transient of the pair on
// its centre-tapped transformer, at its own supply voltages and on a supply tap. The transformer, speaker, sag and
// tone parts are powerstage_parts_test.cpp's, parameters out of range and the halves' balance
// powerstage_range_test.cpp's.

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
#include "tests/models/powerstagefixture.h"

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
using namespace test::power;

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

} // namespace
} // namespace tubeforge
