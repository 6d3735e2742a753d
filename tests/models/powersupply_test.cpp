// The power-supply family: its nine classes registered in list order with their info texts and pins; every class
// analysed in both precisions without an alert, its idle tap voltages against an operating point of its own deck;
// a power stage and a tube stage on its taps: a loud burst lowers the taps and they recover with the supply's time
// constants, and with sag off they stay put; the loads the taps collect; failed and missing readings; the idle tap
// voltages whatever the order of the circuits.

#include "circuits/models/netlistclasses.h"
#include "circuits/models/powersupply.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/simulator.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"
#include "tests/support/registrysupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

const circuitRegistry& supplies() { return test::registryOf<&registerPowerSupplyCircuits>(); }
const circuitRegistry& stages()
{
    return test::registryOf<&registerTubeStageCircuits, &registerPowerStageCircuits, &registerPowerSupplyCircuits>();
}

struct supplyClass
{
    const char* name;
    const char* keywords;
    const char* description;
    int taps;
    bool choke;
    double referenceVolt;
    // With standard_powerstage_01 on its first two taps (minimum load 1150 ohm): whether the supply sags.
    bool sagsUnderPowerStage01;
};

std::ostream& operator<< (std::ostream& s, const supplyClass& c) { return s << c.name; }

const supplyClass familyOrder[] = {
    { "powersupply_orangead30tc", "powersupply rectifier", "Powersupply of the Orange AD30TC", 4, false, 380, true },
    { "powersupply_8808", "powersupply diode", "Powersupply of the Korvane 8808", 5, false, 510, false },
    { "powersupply_kelmar_m36", "powersupply rectifier", "Powersupply of the Kelmar Overcrest M36", 5, false, 480, true },
    { "powersupply_u80", "powersupply diode", "Powersupply of the Utility 80", 4, true, 470, false },
    { "powersupply_ashgrove_dual", "powersupply diode", "Powersupply of the Ashgrove Dual", 5, true, 490, true },
    { "powersupply_sundowner", "powersupply diode", "Powersupply of the Sundowner", 4, true, 490, true },
    { "powersupply_parlour40", "powersupply diode", "Powersupply of the Korvane Parlour 40", 4, false, 340, false },
    { "powersupply_f", "powersupply diode", "Powersupply of the Quill AC30", 3, true, 470, true },
    { "powersupply_irh", "powersupply diode", "Powersupply of the Korvane Ironhill II", 6, false, 490, false },
};
constexpr size_t supplyCount = 9;
static_assert (sizeof (familyOrder) / sizeof (familyOrder[0]) == supplyCount);
const char* const tapNames[] = { "VHT", "VHT2", "A", "B", "C", "D" };

// What the tests read of a supply whatever its number of taps and choke.
template <typename T>
struct supplyView
{
    spicecircuit<T>* circuit = nullptr;
    std::function<T (int)> tapVolts;
    std::function<T()> sagRatio, sagDepth, drainScale;
    std::function<double()> drainHz, mainsPhase, mainsPhaseStep, mainsSine;
    std::function<double (int)> cornerHz;  // 0: reservoir, k: the section to tap k
    std::function<bool()> loadsChanged;
    std::function<void()> refresh;
};

template <typename T, int N, int M>
bool viewAs (II_circuit* c, supplyView<T>& v)
{
    auto* s = dynamic_cast<standard_powersupply<T, N, M>*> (c);
    if (s == nullptr)
        return false;
    v.circuit = s;
    v.tapVolts = [s] (int k) { return s->tapVolts[(size_t) k]; };
    v.sagRatio = [s] { return s->sagRatio; };
    v.sagDepth = [s] { return s->sagDepth; };
    v.drainScale = [s] { return s->drainScale; };
    v.drainHz = [s] { return s->drainFilter.frequencyHz; };
    v.mainsPhase = [s] { return s->mainsPhase; };
    v.mainsPhaseStep = [s] { return s->mainsPhaseStep; };
    v.mainsSine = [s] { return s->mainsSin; };
    v.cornerHz = [s] (int k) { return k == 0 ? s->sourceFilter.frequencyHz : s->tapFilter[(size_t) k].frequencyHz; };
    v.loadsChanged = [s] { return s->loadsChanged; };
    v.refresh = [s] { s->refresh(); };
    return true;
}

template <typename T>
supplyView<T> viewOf (II_circuit* c)
{
    supplyView<T> v;
    viewAs<T, 3, 1> (c, v) || viewAs<T, 4, 0> (c, v) || viewAs<T, 4, 1> (c, v) || viewAs<T, 5, 0> (c, v)
        || viewAs<T, 5, 1> (c, v) || viewAs<T, 6, 0> (c, v);
    return v;
}

double valueNamed (const named_value_list& list, const juce::String& name)
{
    const auto* v = findNamedValue (&list, name);
    return v != nullptr ? v->value : std::nan ("");
}

// The update passes of a module over its circuits in list order, then rebuild and prepare.
void runModulePasses (const std::vector<II_circuit*>& circuits)
{
    for (int pass = 1; pass <= 4; ++pass)
        for (auto* c : circuits)
        {
            c->updatePass = pass;
            if (pass == 1)
                c->readSupplyVoltages();
            else if (pass == 2)
                c->computeSupplyLoad();
            else if (pass == 3)
                c->buildTransferCurves();
            else
            {
                c->sampleRate = rate;
                c->rebuild();
            }
        }
    for (auto* c : circuits)
        c->prepare();
}

std::unique_ptr<II_circuit> make (const juce::String& name, bool doublePrecision)
{
    return std::unique_ptr<II_circuit> (
        createCircuitFrom (stages(), doublePrecision, name, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
}

//======================================================================================================================
// Registration and definitions

TEST (PowerSupplyFamily, nineClassesRegisteredInListOrderRightAfterThePowerStages)
{
    EXPECT_TRUE (netlistClassErrors().isEmpty()) << netlistClassErrors().joinIntoString ("\n");
    const auto& registry = supplies();
    ASSERT_EQ (supplyCount, registry.size());
    for (size_t i = 0; i < supplyCount; ++i)
    {
        const auto& row = familyOrder[i];
        EXPECT_EQ (juce::String (row.name), registry[i].name);
        EXPECT_EQ (juce::String (row.name) + " " + row.keywords, registry[i].searchText);
        EXPECT_EQ (juce::String (row.description), registry[i].description);
        EXPECT_EQ (juce::StringArray ("Powersupplies"), registry[i].categories);
        EXPECT_EQ (juce::String ("140618"), registry[i].version);
    }
    registerAllCircuits();
    const auto& all = getCircuitRegistry();
    size_t first = 0;
    while (first < all.size() && all[first].name != familyOrder[0].name)
        ++first;
    ASSERT_LE (first + supplyCount, all.size());
    ASSERT_GT (first, 0u);
    EXPECT_EQ (juce::String ("marigold_power"), all[first - 1].name);
    for (size_t i = 0; i < supplyCount; ++i)
        EXPECT_EQ (juce::String (familyOrder[i].name), all[first + i].name);
}

struct precisionCase
{
    const supplyClass* supply;
    bool doublePrecision;
};

std::ostream& operator<< (std::ostream& s, const precisionCase& c)
{
    return s << c.supply->name << (c.doublePrecision ? " double" : " float");
}

// Every supply (or those that sag under standard_powerstage_01) in both precisions.
std::vector<precisionCase> supplyCases (bool onlySagging)
{
    std::vector<precisionCase> cases;
    for (const auto& s : familyOrder)
        if (s.sagsUnderPowerStage01 || ! onlySagging)
            for (bool d : { false, true })
                cases.push_back ({ &s, d });
    return cases;
}

std::string caseName (const ::testing::TestParamInfo<precisionCase>& info)
{
    return std::string (info.param.supply->name) + (info.param.doublePrecision ? "_double" : "_float");
}

class PowerSupplyClass : public ::testing::TestWithParam<precisionCase>
{
protected:
    template <typename T>
    void analysesAndMatchesItsOwnOperatingPoint();
};

template <typename T>
void PowerSupplyClass::analysesAndMatchesItsOwnOperatingPoint()
{
    const auto& row = *GetParam().supply;
    recordingNotifier notes;
    scopedNotifier use (notes);
    auto owner = make (row.name, std::is_same_v<T, double>);
    const auto s = viewOf<T> (owner.get());
    ASSERT_NE (nullptr, s.circuit);
    auto& c = *s.circuit;

    // Pins: the drain in, the taps out; kind supply, no flags.
    EXPECT_EQ (juce::String ("Drain"), c.getInputPinName (0));
    EXPECT_TRUE (c.getInputPinName (1).isEmpty());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (juce::String (k < row.taps ? tapNames[k] : ""), c.getOutputPinName (k)) << k;
    EXPECT_TRUE (c.modelA.definition.isKind (circuitKind::supply));
    EXPECT_EQ (row.choke, c.modelA.definition.findComponent ("L1") != nullptr);
    EXPECT_EQ (60.0, (double) c.getParameterValue ("fGridHz"));
    EXPECT_EQ (row.referenceVolt, (double) c.getParameterValue ("fReferenceVolt"));

    runModulePasses ({ &c });
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
    // Nothing on the taps: no load, no sag.
    EXPECT_EQ (1.0e8, (double) c.getParameterValue ("RLOADHTmin"));
    EXPECT_EQ (1.0e8, (double) c.getParameterValue ("RLOADHT"));
    EXPECT_EQ (1.0e8, (double) c.getParameterValue (juce::String ("RLOAD") + (row.taps > 5 ? "D" : "A")));
    EXPECT_GT ((double) s.sagRatio(), 0.999);

    // The idle tap voltages are those of the supply's own deck, run again in the simulator.
    const auto deck = c.modelA.operatingPointDeck.lines;
    ASSERT_TRUE (deck.contains ("RLOADHT HT 0 1e+08")) << deck.joinIntoString ("\n");
    named_value_list op;
    ASSERT_EQ (0, spiceOperatingPoint (deck, op)) << spiceLastError().message;
    for (int k = 0; k < row.taps; ++k)
    {
        const juce::String node = k < 2 ? tapNames[k] : juce::String ("V") + tapNames[k];
        const double expected = valueNamed (op, node);
        const double tolerance = std::is_same_v<T, double> ? 1e-9 : 1e-4 * expected;
        EXPECT_NEAR (expected, (double) s.tapVolts (k), tolerance) << node;
        EXPECT_GT (expected, 0.9 * row.referenceVolt) << node;  // unloaded: close to the source
        EXPECT_LT (expected, row.referenceVolt) << node;
        EXPECT_EQ (expected, (double) c.getOutputMeta (k, "V")) << node;
        // Unsagging, the pins carry the idle volts and a sag factor of 1.
        c.getProcessFunction (false) ();
        EXPECT_EQ ((float) s.tapVolts (k), c.getOutputPin (k)->value.left);
        EXPECT_EQ (1.0f, c.getOutputPin (k)->value.right);
    }
    EXPECT_TRUE (c.getOutputMeta (row.taps, "V").isVoid());
    EXPECT_TRUE (c.getOutputMeta (0, "outz").isVoid());
    EXPECT_EQ (c.getOutputMeta (0, "V"), c.getOutputMeta (0, ""));
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
}

TEST_P (PowerSupplyClass, analysesWithoutAlertAndItsIdleTapsMatchAnOperatingPointOfItsOwnDeck)
{
    if (GetParam().doublePrecision)
        analysesAndMatchesItsOwnOperatingPoint<double>();
    else
        analysesAndMatchesItsOwnOperatingPoint<float>();
}

INSTANTIATE_TEST_SUITE_P (PowerSupplies, PowerSupplyClass, ::testing::ValuesIn (supplyCases (false)), caseName);

// The envelope of a tap over a run: the highest volts of each half mains period (the ripple's crests).
struct envelope
{
    std::vector<double> crest;  // one value per window
    double windowSeconds = 1.0 / 120.0;
    int window = static_cast<int> (rate / 120.0);

    void add (int sample, double v)
    {
        const auto w = static_cast<size_t> (sample / window);
        if (crest.size() <= w)
            crest.push_back (v);
        else
            crest[w] = std::max (crest[w], v);
    }
    // Seconds from window `from` until the deficit against `idle` has fallen to half of what it was there.
    double halfRecovery (size_t from, double idle) const
    {
        const double d0 = idle - crest[from];
        for (size_t w = from; w < crest.size(); ++w)
            if (idle - crest[w] <= 0.5 * d0)
                return static_cast<double> (w - from) * windowSeconds;
        return 1e9;
    }
};

// The filter corners as the running circuit reads its components (E24 values: RINPUT 125 runs as 130, R1 400 as 390,
// R2 4000 as 3900, C1 0.0007 as 0.00068) and the mains step.
TEST (PowerSupplyCorners, theFiltersAndTheMainsStepFollowTheRunningValues)
{
    struct corners
    {
        const char* name;
        double source, out1, out2, out3;
    };
    for (const auto& row : { corners { "powersupply_orangead30tc", 13.0241, 4.9798, 0.4823, 0.4823 },
                             corners { "powersupply_8808", 18.0858, 2.0404, 0.8683, 0.3288 },
                             corners { "powersupply_kelmar_m36", 13.0241, 3.3863, 1.5392, 0.7234 } })
    {
        auto owner = make (row.name, true);
        auto s = viewOf<double> (owner.get());
        runModulePasses ({ s.circuit });
        EXPECT_NEAR (row.source, s.cornerHz (0), 1e-4) << row.name;
        EXPECT_NEAR (row.out1, s.cornerHz (1), 1e-4) << row.name;
        EXPECT_NEAR (row.out2, s.cornerHz (2), 1e-4) << row.name;
        EXPECT_NEAR (row.out3, s.cornerHz (3), 1e-4) << row.name;
        // No load on the reservoir: the discharge corner of 1e8 ohm (which the filter's design raises to its floor).
        EXPECT_LT (s.drainHz(), 1e-4) << row.name;
        EXPECT_NEAR (6.28318f * 60.0 / rate, s.mainsPhaseStep(), 1e-15) << row.name;
    }
    auto owner = make ("powersupply_orangead30tc", false);
    auto s = viewOf<float> (owner.get());
    s.circuit->storeParameter ("fGridHz", 60.0, true);
    s.circuit->sampleRate = 44100.0;
    s.circuit->rebuild();
    EXPECT_DOUBLE_EQ (0.008548544719815254, s.mainsPhaseStep());
}

// A choke section rings: after a step in the drain the envelope of the tap behind it (its crest per half mains
// period) falls below its new level before it settles; behind a resistor it does not.
TEST (PowerSupplyChoke, theTapBehindTheChokeOvershootsAfterAStep)
{
    auto overshoot = [] (const char* name) {
        auto owner = make (name, true);
        auto s = viewOf<double> (owner.get());
        auto& c = *s.circuit;
        pinValue drain;
        c.getInputPin (0)->value = &drain;
        runModulePasses ({ &c });
        c.storeParameter ("RLOADHTmin", 100.0, true);
        c.storeParameter ("RLOADHT", 20.0, true);  // a fast drain corner: a sharp step
        c.parameterChanged ("RLOADHT", 20.0);
        c.updatePass = 3;
        c.buildTransferCurves();
        c.rebuild();
        c.prepare();
        const auto step = c.getProcessFunction (false);
        drain.left = 1000.0f;
        envelope tap1;
        for (int i = 0; i < (int) (4.0 * rate); ++i)
        {
            step();
            tap1.add (i, c.getOutputPin (1)->value.left);
        }
        const double settled = tap1.crest.back();
        const double drop = s.tapVolts (1) - settled;
        EXPECT_GT (drop, 0.01 * s.tapVolts (1)) << name;
        return (settled - *std::min_element (tap1.crest.begin(), tap1.crest.end())) / drop;
    };
    const double choke = overshoot ("powersupply_u80"), resistor = overshoot ("powersupply_parlour40");
    std::cout << "overshoot behind the choke " << choke << ", behind the resistor " << resistor << " of the drop\n";
    EXPECT_GT (choke, 0.05);
    EXPECT_LT (resistor, 0.01);
}

//======================================================================================================================
// A supply with a power stage on its first two taps and a tube stage on its third

template <typename T>
struct supplyRig
{
    // `edit` changes the supply's class definition before the passes (a measure added, say).
    supplyRig (const juce::String& supplyName, bool saggy = true, bool supplyFirst = false,
               const std::function<void (circuit_definition&)>& edit = {}, const juce::String& powerName = "standard_powerstage_01")
        : supplyOwner (make (supplyName, std::is_same_v<T, double>)),
          powerOwner (make (powerName, std::is_same_v<T, double>)),
          tubeOwner (make ("tubecircuit_standard_01", std::is_same_v<T, double>)),
          supply (viewOf<T> (supplyOwner.get())),
          power (dynamic_cast<spicecircuit<T>*> (powerOwner.get())),
          tube (dynamic_cast<spicecircuit<T>*> (tubeOwner.get()))
    {
        if (supply.circuit == nullptr || power == nullptr || tube == nullptr)
            return;
        auto& s = *supply.circuit;
        if (edit)
            edit (s.modelA.definition);
        s.bIsSaggy = saggy;
        test::wire (s, 0, *power, "HT", "ht");
        test::wire (s, 1, *power, "HT2", "ht2");
        test::wire (s, 2, *tube, "VPP", "a");
        s.getInputPin (0)->value = &drain;
        power->getInputPin (0)->value = &a;
        power->getInputPin (3)->value = &b;
        order = supplyFirst ? std::vector<II_circuit*> { &s, power, tube } : std::vector<II_circuit*> { power, tube, &s };
        runModulePasses (order);
        for (auto* c : order)
            steps.push_back (c->getProcessFunction (false));
    }

    // One sample of a push-pull drive x; the drain follows the drive.
    void run (double x)
    {
        a.left = a.right = drain.left = drain.right = static_cast<float> (x);
        b.left = b.right = static_cast<float> (-x);
        for (auto& f : steps)
            f();
    }

    pinValue& tap (int k) { return supply.circuit->getOutputPin (k)->value; }

    std::unique_ptr<II_circuit> supplyOwner, powerOwner, tubeOwner;
    supplyView<T> supply;
    spicecircuit<T>* power;
    spicecircuit<T>* tube;
    std::vector<II_circuit*> order;
    std::vector<processFunction> steps;
    pinValue a, b, drain;
};

using sagCase = precisionCase;

// A supply without its settling sag and class-AB drain (the Utility 80's, which the settling tests below add back one
// by one; the Sundowner's, whose ripple sag the burst test takes without them: its settling sag follows its circuit's
// reservoir at 4.9 Hz, its amplifier's sag test holds it to that).
void withoutItsSag (circuit_definition& d)
{
    const juce::StringArray set { "<sagHz>", "<out1Share>", "<out0SagOfOut1>", "<drainClassA>", "<drainGain>" };
    d.components.erase (std::remove_if (d.components.begin(), d.components.end(),
                                        [&] (const circuit_component& c) { return set.contains (c.name); }),
                        d.components.end());
}

class PowerSupplySag : public ::testing::TestWithParam<sagCase>
{
protected:
    template <typename T>
    void burstSagsAndRecovers();
};

template <typename T>
void PowerSupplySag::burstSagsAndRecovers()
{
    const auto& row = *GetParam().supply;
    recordingNotifier notes;
    scopedNotifier use (notes);
    supplyRig<T> r (row.name, true, false, withoutItsSag);
    ASSERT_NE (nullptr, r.supply.circuit);
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
    // The power stage's loads reached the supply, which sags; the stage built its sagged curve.
    EXPECT_NEAR ((double) r.power->getInputMeta (1, "InZmin"), (double) r.supply.circuit->getParameterValue ("RLOADHTmin"), 1e-6);
    const double ratio = r.supply.sagRatio();
    EXPECT_LT (ratio, 0.97);
    EXPECT_GT (ratio, 0.8);
    EXPECT_EQ (std::string ("powerKernel_alg2_Filters2_Sag"), test::kernelNameOf (*r.power, false));
    const double idle = r.supply.tapVolts (0), idleA = r.supply.tapVolts (2);

    // 0.2 s of silence, a 1 s burst at 100 Hz, then silence for eight of the drain's time constants.
    const double tau = 1.0 / (2.0 * pi * r.supply.drainHz());
    envelope ht, tapA;
    const int quiet = (int) (0.2 * rate), burst = (int) (1.0 * rate), total = quiet + burst + (int) ((8.0 * tau + 0.5) * rate);
    double lowestFactor = 1.0, lowestOut = 0.0;
    const int taps = row.taps;
    for (int i = 0; i < total; ++i)
    {
        const bool loud = i >= quiet && i < quiet + burst;
        r.run (loud ? 2000.0 * std::sin (2.0 * pi * 100.0 * i / rate) : 0.0);
        ht.add (i, r.tap (0).left);
        tapA.add (i, r.tap (2).left);
        lowestFactor = std::min (lowestFactor, (double) r.tap (0).right);
        // Every tap's sag factor stays within 0 (dropped by the full sag depth, or further between the mains'
        // crests) and 1 (at its idle level, or above it where a choke's section overshoots).
        for (int k = 0; k < taps; ++k)
        {
            const float factor = r.tap (k).right;
            ASSERT_TRUE (factor >= 0.0f && factor <= 1.0f) << "tap " << k << ", sample " << i << ": " << factor;
        }
        const float out = r.power->getOutputPin (0)->value.left;
        ASSERT_TRUE (std::isfinite (out));
        lowestOut = std::min (lowestOut, (double) out);
        if (i == quiet - 1)
        {
            EXPECT_NEAR (idle, r.tap (0).left, 1e-3 * idle) << "no drain, no sag";
            EXPECT_EQ (1.0f, r.tap (0).right);
        }
    }
    // The burst pulls the reservoir down by at least half the sag depth (between the mains' crests the held level
    // runs lower still), and the sag factor follows.
    const size_t burstEnd = (size_t) ((quiet + burst) / ht.window) - 1;
    const double deepest = *std::min_element (ht.crest.begin(), ht.crest.end());
    EXPECT_LT (deepest, idle * (1.0 - 0.5 * (1.0 - ratio)));
    EXPECT_GT (deepest, 0.5 * idle);
    EXPECT_LT (lowestFactor, 0.5);
    EXPECT_LT (*std::min_element (tapA.crest.begin(), tapA.crest.end()), idleA * (1.0 - 0.3 * (1.0 - ratio)));

    // After it, the taps recover at the drain's time constant (the reservoir's discharge through the stage's
    // load), the later tap behind the first.
    const double half = ht.halfRecovery (burstEnd, idle);
    EXPECT_GT (half, 0.5 * tau * std::log (2.0));
    EXPECT_LT (half, 2.5 * tau * std::log (2.0));
    std::cout << row.name << ": sag ratio " << ratio << ", deepest " << deepest / idle << " of idle, drain time constant "
              << tau << " s, half recovery " << half << " s\n";
    EXPECT_GT (tapA.halfRecovery (burstEnd, idleA), half);
    EXPECT_NEAR (idle, ht.crest.back(), 0.01 * idle);
    EXPECT_NEAR (1.0, r.tap (0).right, 0.05);
    EXPECT_LT (r.supply.mainsPhase(), 2.0 * pi);
}

TEST_P (PowerSupplySag, aLoudBurstLowersTheTapsAndTheyRecoverWithTheSupplysTimeConstants)
{
    if (GetParam().doublePrecision)
        burstSagsAndRecovers<double>();
    else
        burstSagsAndRecovers<float>();
}

INSTANTIATE_TEST_SUITE_P (PowerSupplies, PowerSupplySag, ::testing::ValuesIn (supplyCases (true)), caseName);

// A supply told that its power pair draws its idle current whatever it plays (DRAINGAIN 0, as a cathode-biased pair
// whose bypassed cathode resistor holds its tubes' summed current; the Quill AC30's and Ember TC30's circuits move
// their reservoir under 0.1 V from rest to 0 dBFS) keeps its reservoir's crests at idle under a loud burst that
// takes the same supply at its default (1) down by half its sag depth or more.
TEST (PowerSupplyIdleDrain, aSupplyToldItsPairDrawsItsIdleCurrentHoldsItsTapsUnderALoudBurst)
{
    for (const char* name : { "powersupply_f", "powersupply_orangead30tc" })
    {
        // The parameter as a module's default state sets it, the passes run again on it.
        supplyRig<float> idle (name), linear (name);
        ASSERT_NE (nullptr, idle.supply.circuit) << name;
        ASSERT_NE (nullptr, linear.supply.circuit) << name;
        idle.supply.circuit->setParameter ("DRAINGAIN", 0.0, false);
        runModulePasses (idle.order);
        const double volts = idle.supply.tapVolts (0), ratio = linear.supply.sagRatio();
        ASSERT_LT (ratio, 0.97) << name;
        envelope held, sagged;
        const int quiet = (int) (0.2 * rate), burst = (int) (1.0 * rate);
        for (int i = 0; i < quiet + burst; ++i)
        {
            const double x = i >= quiet ? 2000.0 * std::sin (2.0 * pi * 100.0 * i / rate) : 0.0;
            idle.run (x);
            linear.run (x);
            held.add (i, idle.tap (0).left);
            sagged.add (i, linear.tap (0).left);
        }
        const double heldLowest = *std::min_element (held.crest.begin(), held.crest.end());
        const double saggedLowest = *std::min_element (sagged.crest.begin(), sagged.crest.end());
        std::cout << name << ": idle " << volts << " V, lowest crest with its idle drain " << heldLowest << " V, with the linear drain "
                  << saggedLowest << " V\n";
        EXPECT_GT (heldLowest, 0.998 * volts) << name;
        EXPECT_LT (saggedLowest, volts * (1.0 - 0.5 * (1.0 - ratio))) << name;
    }
}

// A supply whose class gives the corner at which its reservoir settles (the Utility 80's: its 10 ohms against
// 200 uF) sags below the ratio from which the others stay stiff: a steady drain takes its first tap down within a
// few of that corner's time constants to a level that holds still (no mains ripple), its second tap further by its
// own share, and with the first tap's sag factor taken from the second tap the power stage on it blends its curves
// by that deeper drop; once the drain stops, both are back within as few. Without the corner the same supply runs
// no sag at all.
TEST (PowerSupplySettlingSag, aSteadyDrainSettlesTheTapsWithinMillisecondsWithoutRippleAndTheyComeBackAsFast)
{
    const auto settling = [] (circuit_definition& d) {
        withoutItsSag (d);
        d.components.push_back ({ "<sagHz>", 0.0, "{1/(TWOPI*(RINPUT*RLOADHT/(RINPUT+RLOADHT))*C1)}", 0.0 });
        d.components.push_back ({ "<out1Share>", 0.0, "{R1/RINPUT*RLOADHT/(RLOADHT+RLOADHT2)}", 0.0 });
        d.components.push_back ({ "<out0SagOfOut1>", 0.0, "{1}", 0.0 });
    };
    supplyRig<float> stiff ("powersupply_u80", true, false, withoutItsSag, "standard_powerstage_u80"),
        r ("powersupply_u80", true, false, settling, "standard_powerstage_u80");
    ASSERT_NE (nullptr, r.supply.circuit);
    ASSERT_NE (nullptr, stiff.supply.circuit);
    const double ratio = r.supply.sagRatio();
    std::cout << "sag ratio " << ratio << ", kernels " << stiff.supply.circuit->kernelName (false) << " / "
              << r.supply.circuit->kernelName (false) << "\n";
    ASSERT_GT (ratio, 0.97) << "a supply the others hold stiff";
    ASSERT_LT (ratio, 0.99);
    EXPECT_EQ (juce::String ("powerSupplyKernel_Idle"), stiff.supply.circuit->kernelName (false));
    EXPECT_EQ (juce::String ("powerSupplyKernel_SettlingSag_4Taps_Choke"), r.supply.circuit->kernelName (false));
    EXPECT_EQ (std::string ("powerKernel_alg2_Filters2_Sag"), test::kernelNameOf (*r.power, false)) << "the stage sweeps its sagged curve";

    const double tau = 10.0 * 200e-6;  // about RINPUT * C1
    const int quiet = (int) (0.05 * rate), held = (int) (0.3 * rate);
    std::vector<double> ht, ht2, factor;
    for (int i = 0; i < quiet + held + quiet; ++i)
    {
        r.run (i >= quiet && i < quiet + held ? 150.0 : 0.0);
        ht.push_back (r.tap (0).left);
        ht2.push_back (r.tap (1).left);
        factor.push_back (r.tap (0).right);
    }
    const double idle = ht[(size_t) quiet - 1], idle2 = ht2[(size_t) quiet - 1];
    const size_t end = (size_t) (quiet + held) - 1;
    const double settled = ht[end], settled2 = ht2[end];
    const double drop = idle - settled, drop2 = idle2 - settled2;
    std::cout << "first tap " << idle << " -> " << settled << " V, second " << idle2 << " -> " << settled2 << " V; sag factor "
              << factor[end] << "\n";
    EXPECT_GT (drop, 0.02 * (1.0 - ratio) * idle) << "the drain takes the first tap down";
    EXPECT_LT (drop, (1.0 - ratio) * idle) << "by no more than the sag depth";
    EXPECT_GT (drop2, 1.5 * drop) << "the second tap drops by its own share too";
    EXPECT_NEAR (1.0 - drop2 / ((1.0 - ratio) * idle2), factor[end], 0.02) << "the first tap carries the second tap's sag factor";
    // Within 20 time constants (about 44 ms) the drop stands where it stays, and it does not move after.
    const size_t within = (size_t) quiet + (size_t) (20.0 * tau * rate);
    double lowest = 1e9, highest = 0.0;
    for (size_t i = within; i <= end; ++i)
        lowest = std::min (lowest, ht[i]), highest = std::max (highest, ht[i]);
    EXPECT_LT (highest - lowest, 0.01 * drop) << "no ripple, no slow drift";
    EXPECT_GT (idle - ht[(size_t) quiet + (size_t) (2.0 * tau * rate)], 0.5 * drop) << "half the drop within two time constants";
    // After the drain stops.
    EXPECT_LT (idle - ht[end + (size_t) (20.0 * tau * rate)], 0.01 * drop);
    EXPECT_LT (std::abs (idle2 - ht2.back()), 0.02 * drop2);
}

// A supply whose class gives "<drainClassA>" draws as a push-pull pair in class AB (the Utility 80's with its settling
// sag, the knee and gain measured on its deck): on a steady 1 kHz drain the first tap drops with the square of the
// amplitude while the peaks stay under the knee (twice the amplitude, four times the drop), and at every amplitude
// by the class-AB curve's mean against the linear drain's (v^2 / (2 VA) under the knee VA, |v| - VA / 2 above it,
// times the gain): a quiet note sags the supply a fifth as deep as the linear drain has it, a loud one more deeply.
TEST (PowerSupplyClassABDrain, aQuietNoteSagsWithTheSquareOfItsLevelAndALoudOneWithTheLevelItself)
{
    constexpr double knee = 150.0, gain = 1.55;
    const auto settling = [] (circuit_definition& d) {
        withoutItsSag (d);
        d.components.push_back ({ "<sagHz>", 0.0, "{1/(TWOPI*(RINPUT*RLOADHT/(RINPUT+RLOADHT))*C1)}", 0.0 });
    };
    const auto classAB = [&] (circuit_definition& d) {
        settling (d);
        d.components.push_back ({ "<drainClassA>", 0.0, "{150}", 0.0 });
        d.components.push_back ({ "<drainGain>", 0.0, "{1.55}", 0.0 });
    };
    // The first tap's settled drop (V) under a 1 kHz drain of the amplitude: its mean over the last 20 ms of 0.15 s.
    const auto dropOf = [] (const std::function<void (circuit_definition&)>& edit, double amplitude) {
        supplyRig<float> r ("powersupply_u80", true, false, edit, "standard_powerstage_u80");
        if (r.supply.circuit == nullptr)
            return -1.0;
        const double idle = r.supply.tapVolts (0);
        const int total = (int) (0.15 * rate), read = (int) (0.02 * rate);
        double sum = 0.0;
        for (int i = 0; i < total; ++i)
        {
            r.run (amplitude * std::sin (2.0 * pi * 1000.0 * i / rate));
            if (i >= total - read)
                sum += r.tap (0).left;
        }
        return idle - sum / read;
    };
    // The class-AB curve's mean over a sine against the mean magnitude.
    const auto share = [&] (double amplitude) {
        double curve = 0.0, linear = 0.0;
        for (int i = 0; i < 10000; ++i)
        {
            const double v = amplitude * std::sin (pi * (i + 0.5) / 10000.0);
            curve += gain * (v < knee ? v * v / (2.0 * knee) : v - 0.5 * knee);
            linear += v;
        }
        return curve / linear;
    };
    const double quiet = dropOf (classAB, 50.0), twice = dropOf (classAB, 100.0);
    std::cout << "class AB: " << quiet << " V at 50 V, " << twice << " V at 100 V\n";
    ASSERT_GT (quiet, 0.0);
    EXPECT_NEAR (4.0, twice / quiet, 0.1) << "under the knee the drop grows with the square of the amplitude";
    for (double amplitude : { 50.0, 300.0, 600.0 })
    {
        const double ab = dropOf (classAB, amplitude), linear = dropOf (settling, amplitude);
        std::cout << amplitude << " V: " << ab << " V class AB, " << linear << " V linear (" << ab / linear << ", the curve's "
                  << share (amplitude) << ")\n";
        ASSERT_GT (linear, 0.0);
        EXPECT_NEAR (share (amplitude), ab / linear, 0.02 * share (amplitude)) << amplitude << " V";
    }
}

// The rectified mains come from a sine turned on sample by sample: it stays on the sine of the phase through many
// wraps of the phase and beyond the samples between two fresh starts, at 60 Hz as at a grid frequency that never wraps
// within the run.
TEST (PowerSupplyMains, theTurnedSineStaysOnTheSineOfThePhase)
{
    for (const double gridHz : { 60.0, 0.01 })
    {
        supplyRig<double> r ("powersupply_f");
        ASSERT_NE (nullptr, r.supply.circuit);
        r.supply.circuit->storeParameter ("fGridHz", gridHz, true);
        r.supply.refresh();
        ASSERT_LT (r.supply.sagRatio(), 0.97) << "the supply's kernel runs";
        double worst = 0.0;
        for (int i = 0; i < 5 * (int) rate; ++i)
        {
            r.run (2000.0 * std::sin (2.0 * pi * 100.0 * i / rate));
            worst = std::max (worst, std::abs (r.supply.mainsSine() - std::sin (r.supply.mainsPhase())));
        }
        EXPECT_LT (worst, 1e-12) << gridHz << " Hz";
        EXPECT_GT (std::abs (r.supply.mainsSine()), 0.0) << gridHz << " Hz";
    }
}

TEST (PowerSupplySagOff, withSagOffTheTapsStayAtTheirIdleVoltage)
{
    supplyRig<double> r ("powersupply_orangead30tc", false);
    ASSERT_NE (nullptr, r.supply.circuit);
    EXPECT_EQ (1.0, (double) r.supply.circuit->getOutputMeta (0, "Vdrop"));
    EXPECT_EQ (std::string ("powerKernel_alg2_Filters2_Plain"), test::kernelNameOf (*r.power, false));
    const float idle = (float) r.supply.tapVolts (0);
    for (int i = 0; i < (int) rate; ++i)
    {
        r.run (2000.0 * std::sin (2.0 * pi * 100.0 * i / rate));
        ASSERT_EQ (idle, r.tap (0).left);
        ASSERT_EQ (1.0f, r.tap (0).right);
    }
}

// Supplies whose source resistance is 10 ohm stay above the ratio at which a supply sags under this stage's
// minimum load (1150 ohm): they sag only under heavier loads.
TEST (PowerSupplySag, stiffSuppliesSagOnlyUnderHeavierLoads)
{
    for (const auto& row : familyOrder)
    {
        supplyRig<double> r (row.name);
        ASSERT_NE (nullptr, r.supply.circuit) << row.name;
        EXPECT_EQ (row.sagsUnderPowerStage01, r.supply.sagRatio() < 0.97) << row.name;
        r.supply.circuit->storeParameter ("RLOADHTmin", 200.0, true);
        r.supply.circuit->storeParameter ("RLOADHT", 200.0, true);
        r.supply.circuit->parameterChanged ("RLOADHT", 200.0);
        r.supply.circuit->updatePass = 3;
        EXPECT_LT ((double) r.supply.circuit->getOutputMeta (0, "Vdrop"), 0.97) << row.name;
    }
}

//======================================================================================================================
// Loads

// A listener that answers the load queries of its input with fixed values.
class loadProbe : public test::passDouble
{
public:
    explicit loadProbe (juce::var answer) : passCircuit<double> ("probe"), value (std::move (answer)) { inputs_ ({ "V" }); }
    juce::var getInputMeta (int, const juce::String&) override { return value; }
    juce::var value;
};

struct loadCase
{
    const char* name;
    std::vector<juce::var> answers;
    double load;
};

std::ostream& operator<< (std::ostream& s, const loadCase& c) { return s << c.name; }

class PowerSupplyLoads : public ::testing::TestWithParam<loadCase>
{
};

TEST_P (PowerSupplyLoads, aTapsLoadIsTheParallelOfItsUsableAnswers)
{
    auto owner = make ("powersupply_orangead30tc", true);
    auto& s = *viewOf<double> (owner.get()).circuit;
    std::vector<std::unique_ptr<loadProbe>> probes;
    for (const auto& a : GetParam().answers)
    {
        probes.push_back (std::make_unique<loadProbe> (a));
        test::wire (s, 2, *probes.back(), "V", "a");
    }
    s.computeSupplyLoad();
    EXPECT_NEAR (GetParam().load, (double) s.getParameterValue ("RLOADA"), 1e-9 * GetParam().load);
}

INSTANTIATE_TEST_SUITE_P (
    PowerSupplies, PowerSupplyLoads,
    ::testing::Values (loadCase { "nothingListens", {}, 1.0e8 }, loadCase { "twoOf2000", { 2000.0, 2000.0 }, 1000.0 },
                       loadCase { "negativeCountsByMagnitude", { -500.0, 500.0 }, 250.0 },
                       loadCase { "oneAndThreeThousand", { 1000.0, 3000.0 }, 750.0 },
                       loadCase { "zeroVoidAndTextAreSkipped", { 0.0, juce::var(), juce::var ("x"), 4000.0 }, 4000.0 },
                       loadCase { "notANumberIsSkipped", { std::nan (""), 4000.0 }, 4000.0 },
                       loadCase { "noUsableAnswerIsNoLoad", { 0.0, juce::var() }, 1.0e8 }),
    [] (const ::testing::TestParamInfo<loadCase>& info) { return std::string (info.param.name); });

// A netlist stage without the measure for its pin is no load (it does not count as 1 ohm); one with it counts.
TEST (PowerSupplyLoadsOfStages, aStageWithoutAnImpedanceMeasureIsSkipped)
{
    auto owner = make ("powersupply_orangead30tc", true);
    auto& s = *viewOf<double> (owner.get()).circuit;
    auto tube = make ("tubecircuit_standard_01", true);
    auto& t = *dynamic_cast<spicecircuit<double>*> (tube.get());
    test::wire (s, 0, t, "VPP", "ht");  // "<VPPInZ>" but no "<VPPInZmin>"
    runModulePasses ({ &t, &s });
    EXPECT_EQ (1.0e8, (double) s.getParameterValue ("RLOADHTmin"));
    // The stage's load as it reported it in the load pass (its operating point moves a little with the supply's
    // answer in the next pass).
    EXPECT_NEAR ((double) t.getInputMeta (1, "InZ"), (double) s.getParameterValue ("RLOADHT"), 0.01 * (double) s.getParameterValue ("RLOADHT"));
    EXPECT_GT ((double) s.getParameterValue ("RLOADHT"), 10000.0);
    EXPECT_GE ((double) s.getOutputMeta (0, "Vdrop"), 0.97) << "no collapse of the supply";
}

//======================================================================================================================
// Failed and missing readings

// A runner whose operating points fail.
class failingRunner : public spice_runner
{
public:
    int operatingPoint (const juce::StringArray&, named_value_list&, const spice_node_pairs&) override { return 1; }
    juce::String lastError() override { return "no convergence"; }
};

TEST (PowerSupplyFailures, aFailedOperatingPointStaysDueAndTheStagesKeepTheirVoltage)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    auto owner = make ("powersupply_orangead30tc", true);
    auto s = viewOf<double> (owner.get());
    failingRunner failing;
    s.circuit->setSpiceRunner (&failing);
    auto tube = make ("tubecircuit_standard_01", true);
    auto& t = *dynamic_cast<spicecircuit<double>*> (tube.get());
    test::wire (*s.circuit, 2, t, "VPP", "a");
    const double defined = (double) t.getParameterValue ("VPP");

    runModulePasses ({ &t, s.circuit });
    runModulePasses ({ &t, s.circuit });
    EXPECT_TRUE (s.loadsChanged());
    EXPECT_EQ (defined, (double) t.getParameterValue ("VPP")) << "never a made-up voltage";
    EXPECT_EQ (1.0, (double) s.sagRatio());
    EXPECT_EQ (1.0, (double) s.drainScale());
    EXPECT_TRUE (s.circuit->getOutputMeta (2, "V").isVoid());
    EXPECT_EQ (std::string ("?"), test::kernelNameOf (*s.circuit, false)) << "the supply's own (empty) kernel";
    int failures = 0, missing = 0;
    for (const auto& text : notes.texts())
        failures += text.contains ("operating point") ? 1 : 0, missing += text.contains ("no idle voltage") ? 1 : 0;
    EXPECT_GE (failures, 1) << notes.texts().joinIntoString ("\n");  // once per deck
    EXPECT_LE (failures, 2) << notes.texts().joinIntoString ("\n");
    EXPECT_EQ (1, missing) << notes.texts().joinIntoString ("\n");

    // Once the simulator succeeds, the next query refreshes.
    s.circuit->setSpiceRunner (nullptr);
    EXPECT_GT ((double) s.circuit->getOutputMeta (2, "V"), 100.0);
    EXPECT_FALSE (s.loadsChanged());
}

struct readingCase
{
    const char* name;
    double answer;
};

class StageSupplyReading : public ::testing::TestWithParam<readingCase>
{
};

TEST_P (StageSupplyReading, anUnusableReadingKeepsTheStagesOwnVoltageAndIsReportedOnce)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    test::fakeSupply tap (GetParam().answer, 1.0);
    auto tube = make ("tubecircuit_standard_01", true);
    auto& t = *dynamic_cast<spicecircuit<double>*> (tube.get());
    test::wire (tap, 0, t, "VPP", "a");
    const double defined = (double) t.getParameterValue ("VPP");
    t.readSupplyVoltages();
    t.readSupplyVoltages();
    EXPECT_EQ (defined, (double) t.getParameterValue ("VPP"));
    EXPECT_EQ (1, notes.texts().size()) << notes.texts().joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (PowerSupplies, StageSupplyReading,
                          ::testing::Values (readingCase { "zero", 0.0 }, readingCase { "aTwentiethOfAVolt", 0.05 },
                                             readingCase { "negative", -5.0 },
                                             readingCase { "notANumber", std::nan ("") },
                                             readingCase { "infinite", std::numeric_limits<double>::infinity() }),
                          [] (const ::testing::TestParamInfo<readingCase>& info) { return std::string (info.param.name); });

TEST (PowerSupplyFailures, withoutAMinimumLoadOrWithARatioErrorTheSupplyDoesNotSag)
{
    auto owner = make ("powersupply_orangead30tc", true);
    auto s = viewOf<double> (owner.get());
    auto& c = *s.circuit;
    c.updatePass = 3;
    EXPECT_EQ (1.0, (double) c.getOutputMeta (0, "Vdrop")) << "no RLOADHTmin";
    // A minimum load that is no number: no ratio.
    c.storeParameter ("RLOADHTmin", "heavy", true);
    c.parameterChanged ("RLOADHTmin", "heavy");
    recordingNotifier notes;
    scopedNotifier use (notes);
    EXPECT_EQ (1.0, (double) c.getOutputMeta (0, "Vdrop"));
    EXPECT_EQ (0.0, (double) s.sagDepth());
}

TEST (PowerSupplyFailures, aReservoirOfNoVoltageKeepsTheDrainScale)
{
    auto owner = make ("powersupply_orangead30tc", true);
    auto s = viewOf<double> (owner.get());
    auto& c = *s.circuit;
    c.getOutputMeta (0, "V");
    const double scale = s.drainScale();
    EXPECT_NEAR (2.0 / s.circuit->getOutputMeta (0, "V").operator double(), scale, 1e-12);
    c.storeParameter ("fReferenceVolt", 0.0, true);
    c.parameterChanged ("fReferenceVolt", 0.0);
    recordingNotifier notes;
    scopedNotifier use (notes);
    EXPECT_TRUE (c.getOutputMeta (0, "V").isVoid());
    EXPECT_EQ (scale, (double) s.drainScale());
}

//======================================================================================================================
// Order of the circuits

TEST (PowerSupplyOrder, idleTapVoltagesDoNotDependOnTheOrderOfTheCircuits)
{
    supplyRig<double> last ("powersupply_kelmar_m36", true, false);
    supplyRig<double> first ("powersupply_kelmar_m36", true, true);
    ASSERT_NE (nullptr, last.supply.circuit);
    ASSERT_NE (nullptr, first.supply.circuit);
    // The loads of this update are in the deck the idle voltages come from.
    const auto load = (double) first.supply.circuit->getParameterValue ("RLOADHT");
    EXPECT_LT (load, 10000.0);
    named_value_list op;
    ASSERT_EQ (0, spiceOperatingPoint (first.supply.circuit->modelA.operatingPointDeck.lines, op));
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (last.supply.tapVolts (k), first.supply.tapVolts (k)) << tapNames[k];
        EXPECT_NEAR (valueNamed (op, k < 2 ? juce::String (tapNames[k]) : juce::String ("V") + tapNames[k]),
                     first.supply.tapVolts (k), 1e-9)
            << tapNames[k];
    }
    EXPECT_EQ (last.supply.sagRatio(), first.supply.sagRatio());
}
} // namespace
} // namespace tubeforge
