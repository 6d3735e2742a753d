// The pedal stage families (wah, bucket-brigade and level; clippers, distortions and effect-loop sections): every
// listed name registered in list order, every class analysing in both precisions, the kernels' small-signal gain
// against the simulator's AC analysis of the same deck, and the figures the circuits are known to have.

#include "tools/cli/offlinerunner.h"
#include "tests/models/analysedrunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/simulator.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"
#include "tests/support/registrysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <atomic>
#include <functional>
#include <algorithm>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
using complexd = std::complex<double>;
using test::settingList;

const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
constexpr int settleSamples = 48000;
constexpr int windowSamples = 4800;

const circuitRegistry& pedals()
{
    return test::registryOf<&registerWahDelayPedalCircuits, &registerDistortionPedalCircuits, &registerGatePhaseCircuits,
                              &registerDynamicsNetlistCircuits>();
}

double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

//======================================================================================================================
// Registration

struct familyRow
{
    const char* family;
    std::vector<const char*> names;  // the whole list, in order
    std::vector<const char*> built;  // the names that have a class file
};

const familyRow families[] = {
    { "wahdelaypedal",
      { "kelsweep_input", "kelsweep_wah", "vesper_input", "vesper_bbd_input_lpf", "vesper_bbd_output_lpf",
        "vesper_expander_buffer", "vesper_tone", "vesper_output", "vesper_input_network", "lumen_output", "lumen_input" },
      { "kelsweep_input", "kelsweep_wah", "vesper_input", "vesper_bbd_input_lpf", "vesper_bbd_output_lpf",
        "vesper_expander_buffer", "vesper_tone", "vesper_output", "vesper_input_network", "lumen_output", "lumen_input" } },
    { "distortionpedal",
      { "passive_diode_clipper", "irh_dummy_effectsend", "irh_reverb_merge", "p90input", "p90output", "p90input_b",
        "p90output_b", "ratop", "ratdiode", "ratvolume", "talvane_input", "talvane_dist", "talvane_tone", "talvane_boost",
        "tarn_input", "tarn_stage1", "tarn_output", "kx2000_input", "kx2000_preoutbuffer", "kx2000_preoutbuffer_a",
        "kx2000_preoutbuffer_b", "kx_postlimiter", "kx_lastdriver" },
      { "passive_diode_clipper", "irh_dummy_effectsend", "irh_reverb_merge", "p90input", "p90output", "p90input_b",
        "p90output_b", "ratop", "ratdiode", "ratvolume", "talvane_input", "talvane_dist", "talvane_tone", "talvane_boost",
        "tarn_input", "tarn_stage1", "tarn_output", "kx2000_input", "kx2000_preoutbuffer", "kx2000_preoutbuffer_a",
        "kx2000_preoutbuffer_b", "kx_postlimiter", "kx_lastdriver" } },
    { "gatephase", { "diodenoisegate_a", "diodenoisegate_b", "phaseshift" }, { "diodenoisegate_a", "diodenoisegate_b", "phaseshift" } },
    { "dynamicsdriver", { "kyrd2_driver" }, { "kyrd2_driver" } },
};

class PedalFamily : public ::testing::TestWithParam<familyRow>
{
};

TEST_P (PedalFamily, ListsEveryNameAndRegistersItsClassesInListOrder)
{
    const auto& row = GetParam();
    const auto order = netlistFamilyOrder (row.family);
    ASSERT_EQ (row.names.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (juce::String (row.names[i]), order[i].name) << i;

    circuitRegistry registry;
    registerNetlistFamily (registry, row.family);
    ASSERT_EQ (row.built.size(), registry.size());
    for (size_t i = 0; i < registry.size(); ++i)
    {
        EXPECT_EQ (juce::String (row.built[i]), registry[i].name);
        EXPECT_TRUE (registry[i].searchText.startsWith (juce::String (row.built[i]) + " "));
        EXPECT_EQ (1, registry[i].categories.size()) << row.built[i];
    }
}

std::string familyNameOf (const ::testing::TestParamInfo<familyRow>& info) { return info.param.family; }
INSTANTIATE_TEST_SUITE_P (Pedals, PedalFamily, ::testing::ValuesIn (families), familyNameOf);

// The EL84 driver is the dynamics file's second circuit, between the optical cell and the first simplified
// compressor, and the pedal families follow the dynamics circuits in their file order.
TEST (PedalFamily, TheDriverAndThePedalFamiliesTakeTheirPlacesInTheRegistry)
{
    registerAllCircuits();
    std::vector<juce::String> names;
    for (const auto& e : getCircuitRegistry())
        names.push_back (e.name);
    const auto at = [&] (const char* name) { return std::find (names.begin(), names.end(), juce::String (name)) - names.begin(); };
    const auto driver = at ("kyrd2_driver");
    ASSERT_LT (driver, (std::ptrdiff_t) names.size());
    ASSERT_GT (driver, 0);
    EXPECT_EQ (juce::String ("Tube stages"), getCircuitRegistry()[(size_t) driver].categories[0]);
    const auto firstDynamics = driver - 1;
    circuitRegistry dynamicsAlone;
    registerDynamicsCircuits (dynamicsAlone);
    ASSERT_EQ (15u, dynamicsAlone.size());
    EXPECT_EQ (dynamicsAlone[0].name, names[(size_t) firstDynamics]);
    EXPECT_EQ (dynamicsAlone[1].name, names[(size_t) driver + 1]);
    EXPECT_LT (at ("kelsweep_input"), at ("passive_diode_clipper"));
    EXPECT_LT (at ("kx_lastdriver"), at ("diodenoisegate_a"));
    EXPECT_LT (driver, at ("kelsweep_input"));
}

TEST (PedalFamily, SharedDescribeTextsAndSearchTexts)
{
    const auto& r = pedals();
    auto entry = [&] (const char* name) -> const circuitRegistryEntry& {
        for (const auto& e : r)
            if (e.name == name)
                return e;
        throw std::invalid_argument (name);
    };
    EXPECT_EQ (juce::String ("kelsweep_wah transistor wah"), entry ("kelsweep_wah").searchText);
    EXPECT_EQ (juce::String ("passive_diode_clipper diode clip overdrive"), entry ("passive_diode_clipper").searchText);
    for (const char* lpf : { "vesper_bbd_output_lpf", "vesper_expander_buffer" })
    {
        EXPECT_EQ (entry ("vesper_bbd_input_lpf").description, entry (lpf).description);
        EXPECT_EQ (entry ("vesper_bbd_input_lpf").version, entry (lpf).version);
    }
    EXPECT_EQ (juce::StringArray ("Distortion"), entry ("ratdiode").categories);
    EXPECT_EQ (juce::StringArray ("Transistors"), entry ("ratvolume").categories);
}

//======================================================================================================================
// Every class in both precisions, against the simulator

// One class in an offline runner (input pin 0 driven, every output tapped), analysed as a module would.
struct pedal : test::analysedRunner
{
    explicit pedal (const juce::String& name, const settingList& settings = {}, bool doublePrecision = true)
        : analysedRunner (pedals(), name, settings, doublePrecision, rate)
    {
    }

    // The kernel's gain from input A to output pin `pin` at each test frequency, with sines of `level` peak.
    std::vector<complexd> kernelGains (int pin, double level)
    {
        std::vector<float> x ((size_t) (settleSamples + windowSamples));
        for (size_t i = 0; i < x.size(); ++i)
        {
            double s = 0.0;
            for (double f : frequencies)
                s += level * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / rate);
            x[i] = (float) s;
        }
        std::vector<std::vector<float>> l, r;
        runner.process (x.data(), x.data(), (int) x.size(), l, r);
        std::vector<complexd> g;
        const auto& y = l[(size_t) pin];
        for (double f : frequencies)
        {
            complexd sy, sx;
            const size_t start = x.size() - (size_t) windowSamples;
            for (size_t i = start; i < x.size(); ++i)
            {
                const auto w = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) i / rate);
                sy += (double) y[i] * w;
                sx += (double) x[i] * w;
            }
            g.push_back (sy / sx);
        }
        return g;
    }

    // The simulator's AC gains of the circuit's own small-signal deck of input A. A diode gate's small signal does
    // not open its diodes: its deck is taken with them left out, as the engine's model A has it.
    std::vector<complexd> simulatorGains (const juce::String& output)
    {
        auto* c = circuit();
        if (c->modelA.definition.isKind (circuitKind::diodeSwitch))
            c->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 0, true);
        c->buildDeck (c->modelA, deckAc, 0, 1.0);
        std::vector<complexd> g;
        const auto& deck = c->modelA.poleZeroDeckA.lines;
        EXPECT_EQ (0, spiceAcGains (deck, frequencies, test::deckNodeOf (c->modelA.definition, deck, "InA"), output, g))
            << spiceLastError().message;
        return g;
    }
};

struct classCase
{
    const char* name;
    const char* output;   // the node the kernel's first output follows
    double level;         // peak of each test sine: small enough to stay in the curves' linear part
    const char* knownGap; // why the kernel may not follow the AC analysis within 0.5 dB (empty: it must)
    settingList settings {};
    const char* label = nullptr;  // the case's name when the class appears more than once
};

const classCase classCases[] = {
    { "kelsweep_input", "OutA", 0.01, "" },
    { "kelsweep_wah", "OutA", 0.001, "" },
    { "vesper_input", "OutA", 0.01, "" },
    { "vesper_bbd_input_lpf", "OutA", 0.01, "" },
    { "vesper_bbd_output_lpf", "OutA", 0.01, "" },
    { "vesper_expander_buffer", "OutA", 0.01, "" },
    { "vesper_tone", "OutA", 0.01, "" },
    { "vesper_output", "OutA", 0.01, "" },
    { "vesper_input_network", "OutA", 0.01, "" },
    { "lumen_output", "OutA", 0.01, "" },
    { "lumen_input", "OutA", 0.01, "" },
    { "passive_diode_clipper", "OutA", 0.01, "" },
    { "irh_dummy_effectsend", "OutA", 0.01, "" },
    { "irh_reverb_merge", "OutA", 0.01, "" },
    { "p90input", "OutA", 0.01, "" },
    { "p90output", "OutC", 0.001, "" },
    { "p90input_b", "OutA", 0.01, "" },
    { "p90output_b", "OutC", 0.001, "" },
    { "ratop", "OutA", 0.0001, "" },
    { "ratdiode", "OutC", 0.001, "" },
    { "ratvolume", "OutA", 0.01, "" },
    { "talvane_input", "OutA", 0.01, "" },
    { "talvane_dist", "OutA", 0.0001, "" },
    { "talvane_dist", "OutA", 0.0001, "", { { "SWITCH_FAT", "1" } }, "talvane_dist_fat" },
    { "talvane_dist", "OutA", 0.001, "", { { "POSITION_RPOT_GAIN", "0" } }, "talvane_dist_gain0" },
    { "talvane_tone", "OutA", 0.01, "" },
    { "talvane_boost", "OutA", 0.01, "" },
    { "tarn_input", "OutA", 0.001, "" },
    { "tarn_stage1", "OutA", 0.0001, "" },
    { "tarn_output", "OutA", 0.01, "" },
    { "kx2000_input", "OutA", 0.01, "" },
    { "kx2000_preoutbuffer", "OutA", 0.01, "" },
    { "kx2000_preoutbuffer_a", "OutA", 0.01, "" },
    { "kx2000_preoutbuffer_b", "OutA", 0.01, "" },
    { "kx_postlimiter", "OutA", 0.01, "" },
    { "kx_lastdriver", "OutA", 0.01, "" },
    { "diodenoisegate_a", "OutA", 0.001, "" },
    { "diodenoisegate_b", "OutA", 0.001, "" },
    { "kyrd2_driver", "OutA", 0.001, "" },
    // One all-pass section held still, no feedback: the kernel's section against the stage's own deck.
    { "phaseshift", "OutA", 0.01, "",
      { { "fHz", "0" }, { "iAllPassStages", "1" }, { "fFeedback", "0" } } },
};

class PedalClass : public ::testing::TestWithParam<classCase>
{
};

TEST_P (PedalClass, AnalysesInBothPrecisionsAndFollowsTheAcAnalysis)
{
    const auto& c = GetParam();
    recordingNotifier notes;
    scopedNotifier use (notes);
    pedal d (c.name, c.settings, true), f (c.name, c.settings, false);
    ASSERT_NE (nullptr, d.circuit()) << c.name;
    ASSERT_NE (nullptr, f.circuit<float>()) << c.name;
    EXPECT_EQ (d.circuit()->modelA.definition, f.circuit<float>()->modelA.definition);

    const auto simulator = d.simulatorGains (c.output);
    const auto kernel = d.kernelGains (0, c.level), kernelFloat = f.kernelGains (0, c.level);
    ASSERT_EQ (frequencies.size(), simulator.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const double s = db (std::abs (simulator[i])), k = db (std::abs (kernel[i]));
        EXPECT_NEAR (k, db (std::abs (kernelFloat[i])), 0.05) << c.name << " float at " << frequencies[i];
        if (*c.knownGap == 0)
        {
            EXPECT_NEAR (s, k, 0.5) << c.name << " at " << frequencies[i] << " Hz";
        }
        else
        {
            EXPECT_TRUE (std::isfinite (k) && std::abs (s - k) < 10.0) << c.name << " at " << frequencies[i] << " Hz";
        }
    }
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
}

std::string classNameOf (const ::testing::TestParamInfo<classCase>& info)
{
    return info.param.label != nullptr ? info.param.label : info.param.name;
}
INSTANTIATE_TEST_SUITE_P (Pedals, PedalClass, ::testing::ValuesIn (classCases), classNameOf);

//======================================================================================================================
// The circuits' own figures, from the simulator on each class's deck

// The AC gains of a class's small-signal deck of input A at the settings, from InA to `output`.
std::vector<complexd> deckGains (const char* name, const settingList& settings, const std::vector<double>& hz,
                                 const char* output = "OutA")
{
    pedal p (name, settings);
    auto* c = p.circuit();
    if (c == nullptr)
        return {};
    c->buildDeck (c->modelA, deckAc, 0, 1.0);
    std::vector<complexd> g;
    EXPECT_EQ (0, spiceAcGains (c->modelA.poleZeroDeckA.lines, hz, "InA", output, g)) << spiceLastError().message;
    return g;
}

struct peakCase
{
    const char* label;
    const char* position;
    double hz;
    double gainDb;
};

class WahPeak : public ::testing::TestWithParam<peakCase>
{
};

TEST_P (WahPeak, ThePeakMovesWithThePedal)
{
    const auto& c = GetParam();
    std::vector<double> hz;
    for (double f = 200.0; f < 5000.0; f *= 1.005)
        hz.push_back (f);
    const auto g = deckGains ("kelsweep_wah", { { "POSITION_RPOT_WAH", c.position } }, hz);
    ASSERT_EQ (hz.size(), g.size());
    size_t peak = 0;
    for (size_t i = 0; i < g.size(); ++i)
        if (std::abs (g[i]) > std::abs (g[peak]))
            peak = i;
    EXPECT_NEAR (c.hz, hz[peak], 0.04 * c.hz);
    EXPECT_NEAR (c.gainDb, db (std::abs (g[peak])), 0.6);
}

const peakCase wahPeaks[] = {
    { "heel", "1", 435.0, 17.5 },
    { "middle", "0.5", 1400.0, 16.0 },
    { "toe", "0", 2250.0, 16.1 },
    { "quarter", "0.25", 1900.0, 16.0 },
};
std::string peakNameOf (const ::testing::TestParamInfo<peakCase>& info) { return info.param.label; }
INSTANTIATE_TEST_SUITE_P (Kelsweep, WahPeak, ::testing::ValuesIn (wahPeaks), peakNameOf);

// The output voltage of a class's DC-sweep deck with the sweep source held at `volts`.
double dcOutput (const char* name, double volts, const char* output)
{
    pedal p (name);
    auto* c = p.circuit();
    if (c == nullptr)
        return -1e9;
    juce::StringArray deck;
    for (const auto& l : c->modelA.dcSweepDeck.lines)
    {
        if (l.startsWithIgnoreCase (".dc"))
            continue;
        deck.add (l.startsWithIgnoreCase ("VDCINPUT ") ? "VDCINPUT dcinput 0 " + juce::String (volts) : l);
    }
    named_value_list op;
    EXPECT_EQ (0, spiceOperatingPoint (deck, op)) << spiceLastError().message << "\n" << deck.joinIntoString ("\n");
    const auto* v = findNamedValue (&op, juce::String ("V") + output);
    return v == nullptr ? -1e9 : v->value;
}

TEST (PedalFigures, ClippersHoldTheirDcLevels)
{
    const struct
    {
        const char* name;
        double in;
        double out;
    } cases[] = {
        { "passive_diode_clipper", 2.0, 1.50 },
        { "passive_diode_clipper", 9.0, 1.81 },
        { "ratdiode", 1.0, 0.548 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.out, dcOutput (c.name, c.in, "OutA"), 0.01) << c.name << " at " << c.in << " V";
}

TEST (PedalFigures, LevelsAtTheirSwitchesAndPots)
{
    const struct
    {
        const char* name;
        settingList settings;
        double gainDb;
    } cases[] = {
        { "talvane_boost", { { "SWITCH_BOOST", "0" } }, -0.8 },
        { "talvane_boost", { { "SWITCH_BOOST", "1" }, { "POSITION_RPOT_BOOST", "1" } }, 14.0 },
        { "lumen_output", {}, -6.4 },
        { "lumen_output", { { "POSITION_RPOT_LEVEL", "1" } }, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto g = deckGains (c.name, c.settings, { 200.0 });  // in the band, below the boost's treble corner
        ASSERT_EQ (1u, g.size()) << c.name;
        EXPECT_NEAR (c.gainDb, db (std::abs (g[0])), 0.2) << c.name << " " << c.settings.size();
    }
}

// The gates' switch positions put the diodes, the shunt and the pre-diode resistor in the deck as listed, and the
// diodes run on the 1N4148 model of the diode table.
TEST (PedalFigures, DiodeGateSwitchPositionsPutTheirPartsInTheDeck)
{
    const struct
    {
        int diodes;
        int preResistor;
        const char* present;
        const char* absent;
    } cases[] = {
        { 0, 1, "R28", "D1 D2 Rdiodeshunt" },  { 1, 1, "Rdiodeshunt R28", "D1 D2" },
        { 2, 1, "D1 D2 R28", "Rdiodeshunt" }, { 3, 1, "D1 D2 Rdiodeshunt R28", "" },
        { 2, 0, "D1 D2", "Rdiodeshunt R28" },
    };
    for (const char* gate : { "diodenoisegate_a", "diodenoisegate_b" })
    {
        std::unique_ptr<II_circuit> owned (createCircuitFrom (pedals(), true, gate, 1, juce::ValueTree ("p"), nullptr, nullptr));
        auto* c = dynamic_cast<spicecircuit<double>*> (owned.get());
        ASSERT_NE (nullptr, c) << gate;
        EXPECT_TRUE (c->getParameter ("SWITCH_DIODE_OPENED_CLOSED").isInt());
        EXPECT_EQ (1, (int) c->getParameter ("SWITCH_DIODE_OPENED_CLOSED"));
        EXPECT_EQ (1, (int) c->getParameter ("SWITCH_USE_PRE_DIODE_RESISTOR"));
        for (const auto& k : cases)
        {
            c->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", k.diodes, true);
            c->storeParameter ("SWITCH_USE_PRE_DIODE_RESISTOR", k.preResistor, true);
            c->buildDeck (c->modelA, deckAc, 0, 1.0);
            juce::StringArray elements;
            for (const auto& l : c->modelA.poleZeroDeckA.lines)
                elements.add (firstTokenOf (l));
            const juce::String at = juce::String (gate) + " at " + juce::String (k.diodes) + "/" + juce::String (k.preResistor);
            for (const auto& e : juce::StringArray::fromTokens (k.present, false))
                EXPECT_TRUE (elements.contains (e)) << e << " " << at;
            for (const auto& e : juce::StringArray::fromTokens (k.absent, false))
                EXPECT_FALSE (elements.contains (e)) << e << " " << at;
            if (juce::String (k.present).contains ("D1"))
                EXPECT_TRUE (c->modelA.poleZeroDeckA.text.contains (".model 1N4148")) << at;
        }
        EXPECT_EQ (juce::String (gate) == "diodenoisegate_b", c->modelA.poleZeroDeckA.text.contains ("R1.XU1 dcoutput dcinput"));
    }
}

// The phaser's sweep ends: the table is keyed by the all-pass frequency (rad/s over 6.28), and the range is looked
// up at 6.28 times "fSweepFromHz" and "fSweepToHz", as stored presets expect. So the defaults 80 and 320 sweep the
// all-pass frequency from about 502 Hz to about 2010 Hz, and the stage's floor (R3 in parallel, about 149 Hz) is
// reached from a setting of about 23.7 Hz down.
TEST (PedalFigures, ThePhaserSweepsSixPointTwoEightTimesItsSettings)
{
    const struct
    {
        const char* from;
        const char* to;
        double lowHz;
        double highHz;
    } cases[] = {
        { "80", "320", 6.28 * 80.0, 6.28 * 320.0 },
        { "40", "160", 6.28 * 40.0, 6.28 * 160.0 },
    };
    for (const auto& k : cases)
    {
        pedal p ("phaseshift", { { "fSweepFromHz", k.from }, { "fSweepToHz", k.to } });
        auto* c = p.circuit();
        ASSERT_NE (nullptr, c);
        const auto* sweep = c->allPassSweepState.get();
        ASSERT_NE (nullptr, sweep);
        ASSERT_GT (sweep->frequencyToPosition.knotCount, 5);
        const double lo = (double) (sweep->center - sweep->depth), hi = (double) (sweep->center + sweep->depth);
        const double fLo = std::abs (sweep->positionToOmega.value (lo)) / 6.28, fHi = std::abs (sweep->positionToOmega.value (hi)) / 6.28;
        // Position 0 is the smallest resistance, the highest frequency.
        EXPECT_NEAR (k.highHz, std::max (fLo, fHi), 0.03 * k.highHz) << k.from;
        EXPECT_NEAR (k.lowHz, std::min (fLo, fHi), 0.03 * k.lowHz) << k.from;
        // The stage's own corner at the end of the table: 1 / (2 pi C1 (200k || 24k)).
        const double floorHz = 1.0 / (2.0 * juce::MathConstants<double>::pi * 5e-8 * (200000.0 * 24000.0 / 224000.0));
        EXPECT_NEAR (floorHz, std::abs (sweep->positionToOmega.value (1.0)) / (2.0 * juce::MathConstants<double>::pi), 0.02 * floorHz);
    }
}

// A runner of the standard simulator that, at the start of every analysis, has a block played on an audio thread
// of its own: the block takes the chain lock only if it is free at once (as the engine's audio thread does), and
// counts whether it could.
struct blockDuringAnalyses : spice_runner
{
    juce::CriticalSection& chainLock;
    std::function<void()> playBlock;
    int played = 0, refused = 0;

    blockDuringAnalyses (juce::CriticalSection& lock, std::function<void()> play) : chainLock (lock), playBlock (std::move (play)) {}

    void blockNow()
    {
        std::thread audio ([this] {
            if (! chainLock.tryEnter())
            {
                ++refused;
                return;
            }
            playBlock();
            chainLock.exit();
            ++played;
        });
        audio.join();
    }
    int poleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set& reference,
                  pz_result_set& results, const spice_node_pairs& pairs) override
    {
        blockNow();
        return spice_runner::standard().poleZero (deck, inputNode, reference, results, pairs);
    }
    int dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs) override
    {
        blockNow();
        return spice_runner::standard().dcTransfer (deck, job, pairs);
    }
    int acImpedance (const juce::StringArray& deck, impedance_result& result, const spice_node_pairs& pairs) override
    {
        blockNow();
        return spice_runner::standard().acImpedance (deck, result, pairs);
    }
    int operatingPoint (const juce::StringArray& deck, named_value_list& results, const spice_node_pairs& pairs) override
    {
        blockNow();
        return spice_runner::standard().operatingPoint (deck, results, pairs);
    }
    juce::String lastError() override { return spice_runner::standard().lastError(); }
};

// The wah swept by its pedal while audio runs: each new position is analysed outside the audio path (only the
// installation of the new filter takes the chain lock), so a block that comes while the simulator runs plays at
// once, however slow the machine; after the sweep the kernel follows the simulator at the last position once the
// glide has run.
TEST (PedalFigures, TheWahSweptWhileAudioRunsNeverWaitsForTheSimulator)
{
    pedal p ("kelsweep_wah");
    auto* c = p.circuit();
    ASSERT_NE (nullptr, c);
    juce::CriticalSection chainLock;
    c->circuitLock = &chainLock;
    int n = 0;
    blockDuringAnalyses watch (chainLock, [&] {
        std::vector<float> x (256);
        std::vector<std::vector<float>> l, r;
        for (auto& v : x)
            v = 0.01f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 700.0 * (double) (n++) / rate);
        p.runner.process (x.data(), x.data(), (int) x.size(), l, r);
    });
    c->setSpiceRunner (&watch);
    for (int step = 0; step <= 20; ++step)
    {
        const double position = 0.8 * (1.0 - std::abs (1.0 - step / 10.0));  // 0 -> 0.8 -> 0
        c->storeParameter ("POSITION_RPOT_WAH", position, true);
        EXPECT_EQ (0, c->parameterChanged ("POSITION_RPOT_WAH", position));
    }
    c->setSpiceRunner (nullptr);
    // Every position was analysed, and no block came upon the chain lock taken.
    EXPECT_GE (watch.played, 20);
    EXPECT_EQ (0, watch.refused);

    // Back at position 0: after the glide the kernel is the simulator's response there.
    c->circuitLock = nullptr;
    const auto kernel = p.kernelGains (0, 0.001);
    const auto simulator = p.simulatorGains ("OutA");
    for (size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR (db (std::abs (simulator[i])), db (std::abs (kernel[i])), 0.5) << frequencies[i] << " Hz";
}
} // namespace
} // namespace tubeforge
