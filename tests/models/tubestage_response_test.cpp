// The standard tube stages as the kernels run them, against the simulator on each stage's own deck: for stage 01
// small-signal gains against an AC analysis; for every standard stage, at its defaults and at other pot and switch settings, the gain from each signal input to
// each output against an AC analysis, a sine at -20 and 0 dBFS and a bounded, finite output at any input level, in
// both precisions; stage 21's direct inputs; stage 22's slow input pole. The amplifier families' stages (but the
// tremolo, tubetremolo_test.cpp) get the same small-signal and sine comparisons. The harmonics and the whole response of
// stages 01 to 08 against a transient analysis are compared in tubestage_fidelity_test.cpp.

#include "tests/models/standardstage.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;

// Stage 01 (or another class) at the test's rate.
struct stage01 : test::standardStage
{
    explicit stage01 (const char* name = "tubecircuit_standard_01", const juce::StringArray& settings = {})
        : test::standardStage (name, tubeforge::rate, settings)
    {
    }
};

std::vector<float> sine (double hz, double amplitude, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return x;
}

double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

// A stage whose kernel is driven on one of its inputs (the others read 0), every output pin watched.
struct drivenStage
{
    drivenStage (const char* name, const std::vector<juce::String>& settings, int drivenInput, bool doublePrecision = true)
        : runner ((registerAllCircuits(), getCircuitRegistry()), name, doublePrecision, rate), input (drivenInput)
    {
        if (! runner.isValid())
            return;
        auto& c = runner.getCircuit();
        if (drivenInput != 0)
        {
            // The runner feeds input pin 0; move that feed to the driven pin.
            auto* a = c.getInputPin (0);
            auto* feed = a->source;
            a->value = &a->zero;
            a->source = nullptr;
            a->node.clear();
            c.setPinNode (c.getInputPinName (drivenInput), "offline_in");
            c.connectNode (feed, "offline_in");
        }
        juce::String error;
        for (const auto& s : settings)
            if (! runner.setParameter (s.upToFirstOccurrenceOf ("=", false, false), s.fromFirstOccurrenceOf ("=", false, false), error))
                ADD_FAILURE() << error;
        runNetlistUpdatePasses (c, rate);
        runner.prepare();
        circuit = dynamic_cast<spicecircuit<double>*> (&c);
    }

    // The simulator's complex gain from the driven input to each output pin's node, over the stage's full deck
    // (large-signal tube model, every capacitor) as the engine builds it for that input.
    std::vector<std::vector<std::complex<double>>> simulatorGains (const std::vector<double>& frequencies)
    {
        circuit->buildDeck (circuit->modelA, deckOutputImpedance | deckAc | (input == 1 ? deckInputB : 0), 0, 1.0);
        const auto deck = circuit->modelA.outputImpedanceDeck.lines;
        std::vector<std::vector<std::complex<double>>> gains;
        for (int k = 0; k < runner.getNumOutputs(); ++k)
        {
            gains.emplace_back();
            if (spiceAcGains (deck, frequencies, circuit->getInputPinName (input), nodeOf (deck, runner.getOutputName (k)),
                              gains.back())
                != 0)
                ADD_FAILURE() << spiceLastError().message;
        }
        return gains;
    }

    // The deck's node of an output pin: the pin's own name, or (a cathode follower's output) the node its definition
    // pairs with it.
    juce::String nodeOf (const juce::StringArray& deck, const juce::String& pin) const
    {
        for (const auto& line : deck)
            if (juce::StringArray::fromTokens (line, " ", "").contains (pin))
                return pin;
        for (const auto& pair : circuit->modelA.definition.outputNodePairs)
            if (pair.first == pin)
                return pair.second;
        return pin;
    }

    // The kernel's steady-state gain (dB) per output pin for a sine on the driven input (a silent output reads as
    // db (0), as a silent simulator path does).
    std::vector<double> kernelGainsDb (double hz, double amplitude)
    {
        std::vector<double> gains;
        for (int k = 0; k < runner.getNumOutputs(); ++k)
            gains.push_back (std::max (runner.measure (hz, amplitude, k).gainDb, db (0.0)));
        return gains;
    }

    // Every output pin's samples for a signal on the driven input, from rest.
    std::vector<std::vector<float>> run (const std::vector<float>& x)
    {
        std::vector<std::vector<float>> l, r;
        runner.prepare();
        runner.process (x.data(), x.data(), (int) x.size(), l, r);
        return l;
    }

    offlineRunner runner;
    int input;
    spicecircuit<double>* circuit = nullptr;  // none in single precision
};

// One row of the standard-stage table: a stage at a setting of its pots and switches.
struct stageSetting
{
    const char* label;  // the test's name
    const char* stage;
    std::vector<juce::String> settings;
    // The input the large-signal tests drive: the one the settings leave connected.
    int drivenInput = 0;
};

std::ostream& operator<< (std::ostream& s, const stageSetting& c) { return s << c.label; }

// Every standard stage at its defaults, and each stage with pots or switches at other settings as well.
const std::vector<stageSetting>& standardStageSettings()
{
    static const std::vector<stageSetting> rows {
        { "Stage01", "tubecircuit_standard_01", {} },
        { "Stage02", "tubecircuit_standard_02", {} },
        { "Stage03", "tubecircuit_standard_03", {} },
        { "Stage04", "tubecircuit_standard_04", {} },
        { "Stage05", "tubecircuit_standard_05", {} },
        { "Stage05GainLow", "tubecircuit_standard_05", { "POSITION_RPOT_GAIN=0.2" } },
        { "Stage06", "tubecircuit_standard_06", {} },
        { "Stage07", "tubecircuit_standard_07", {} },
        { "Stage08", "tubecircuit_standard_08", {} },
        { "Stage09", "tubecircuit_standard_09", {} },
        { "Stage09GainLow", "tubecircuit_standard_09", { "POSITION_RPOT_GAIN=0.3" } },
        { "Stage10", "tubecircuit_standard_10", {} },
        { "Stage10GainLow", "tubecircuit_standard_10", { "POSITION_RPOT_GAIN=0.3" } },
        { "Stage11", "tubecircuit_standard_11", {} },
        { "Stage11GainLow", "tubecircuit_standard_11", { "POSITION_RPOT_GAIN=0.3" } },
        { "Stage12", "tubecircuit_standard_12", {} },
        { "Stage12GainLow", "tubecircuit_standard_12", { "POSITION_RPOT_GAIN=0.3" } },
        { "Stage13", "tubecircuit_standard_13", {} },
        { "Stage14", "tubecircuit_standard_14", {} },
        { "Stage14VolumesHalf", "tubecircuit_standard_14", { "POSITION_RPOT_POS=0.5", "POSITION_RPOT_NEG=0.7" } },
        { "Stage15", "tubecircuit_standard_15", {} },
        { "Stage16", "tubecircuit_standard_16", {} },
        { "Stage16CapIn", "tubecircuit_standard_16", { "SWITCH_USE_CAP=1" } },
        { "Stage17", "tubecircuit_standard_17", {} },
        { "Stage17CapIn", "tubecircuit_standard_17", { "SWITCH_USE_CAP=1" } },
        { "Stage18", "tubecircuit_standard_18", {} },
        { "Stage19", "tubecircuit_standard_19", {} },
        { "Stage19CapIn", "tubecircuit_standard_19", { "SWITCH_USE_CAP=1" } },
        { "Stage20", "tubecircuit_standard_20", {} },
        { "Stage21", "tubecircuit_standard_21", {} },
        { "Stage21TremoloCapIn", "tubecircuit_standard_21", { "SWITCH_USE_TREMOLO_CAP=1" } },
        { "Stage22", "tubecircuit_standard_22", {} },
        { "Stage23", "tubecircuit_standard_23", {} },
        { "Stage24", "tubecircuit_standard_24", {} },
        { "Stage24GainLow", "tubecircuit_standard_24", { "POSITION_RPOT_GAIN=0.4" } },
        { "Stage25", "tubecircuit_standard_25", {} },
        { "Stage25FeedbackOn", "tubecircuit_standard_25", { "SWITCH_SILENCE_FEEDBACK=0", "SWITCH_CAP_TO_GROUND=1" } },
        { "Stage25FeedbackOpen", "tubecircuit_standard_25", { "SWITCH_SILENCE_FEEDBACK=0" } },
        { "Stage25ForcedOff", "tubecircuit_standard_25", { "SWITCH_SILENCE_FEEDBACK=0", "SWITCH_FORCE_NO_FEEDBACK_NO_GAIN=1" } },
        { "Stage26", "tubecircuit_standard_26", {} },
        { "Stage26PresenceUpResonanceDown", "tubecircuit_standard_26", { "POSITION_RPOT_PRESENCE=0.9", "POSITION_RPOT_RESONANCE=0.1" } },
        { "Stage27", "tubecircuit_standard_27", {} },
        { "Stage27DuofluxUp", "tubecircuit_standard_27", { "POSITION_RPOT_DUOFLUX=0.8" } },
        { "Stage28", "tubecircuit_standard_28", {} },
        { "Stage28GainsApart", "tubecircuit_standard_28", { "POSITION_RPOT_GAIN_I=0.9", "POSITION_RPOT_GAIN_II=0.3" } },
        { "Stage29", "tubecircuit_standard_29", {} },
        { "Stage29BoostBright", "tubecircuit_standard_29", { "SWITCH_BOOST=1", "SWITCH_BRIGHT=1" } },
        { "Stage29Knobs", "tubecircuit_standard_29", { "POSITION_RPOT_TREBLE=0.8", "POSITION_RPOT_BASS=0.2", "POSITION_RPOT_MID=0.9", "POSITION_RPOT_VOLUME=0.7" } },
        { "Stage30", "tubecircuit_standard_30", {} },
        { "Stage30GainUp", "tubecircuit_standard_30", { "POSITION_RPOT_GAIN=0.9" } },
        { "Stage31", "tubecircuit_standard_31", {} },
        { "Stage32", "tubecircuit_standard_32", {} },
        { "Stage33", "tubecircuit_standard_33", {} },
        { "Stage33GainUp", "tubecircuit_standard_33", { "POSITION_RPOT_GAIN=0.9" } },
        { "Stage34", "tubecircuit_standard_34", {} },
        { "Stage35", "tubecircuit_standard_35", {} },

        { "OberonSplitter", "amp_oberonii_ltp", {} },
        { "OberonSplitterKnobsDown", "amp_oberonii_ltp", { "POSITION_RPOT_VOLUME=0.2", "POSITION_RPOT_PRESENCE=0.5", "POSITION_RPOT_RESONANCE=0.3" } },
        { "Splitter4410", "amp_4410_ltp", {} },
        { "Splitter4410DampingOne", "amp_4410_ltp", { "SWITCH_DAMPING=1" } },
        { "Splitter4410DampingAll", "amp_4410_ltp", { "SWITCH_DAMPING=3" } },
        { "Splitter8808", "amp_8808_ltp", {} },
        { "Splitter8808PresenceDown", "amp_8808_ltp", { "POSITION_RPOT_PRESENCE=0.2" } },
        { "Splitter8808Plus", "amp_8808plus_ltp", {} },
        { "Splitter8808PlusRhythm", "amp_8808plus_ltp", { "SWITCH_CHANNEL=1", "POSITION_RPOT_RYTHM_PRESENCE=0.3" } },
        { "V1b8808", "amp_8808_v1b", {} },
        { "V1b8808Rhythm", "amp_8808_v1b", { "SWITCH_CHANNEL=0" } },
        { "V1b8808RhythmSwitchesOff", "amp_8808_v1b", { "SWITCH_CHANNEL=0", "SWITCH_CRUNCH_PATH=0", "SWITCH_BRIGHT=0", "SWITCH_K1A=0" } },
        { "V1a8808", "amp_8808_v1a", {} },
        { "V2a8808", "amp_8808_v2a", {} },
        { "V2a8808GridLeakAlone", "amp_8808_v2a", { "SWITCH_K2A=0" } },
        { "V2b8808", "amp_8808_v2b", {} },
        { "V5b8808", "amp_8808_v5b", {} },
        { "V5a8808", "amp_8808_v5a", {} },
        { "V3b8808", "amp_8808_v3b", {} },
        { "V3a8808", "amp_8808_v3a", {} },
        { "M36V1", "amp_kelmar_m36_v1", {} },
        { "M36V1GainUp", "amp_kelmar_m36_v1", { "POSITION_RPOT_GAIN=0.9" } },
        { "M36V2", "amp_kelmar_m36_v2", {} },
        { "M36V2Rhythm", "amp_kelmar_m36_v2", { "SWITCH_CHANNEL_IS_DRIVE=0" }, 1 },
        { "M36V2BothChannels", "amp_kelmar_m36_v2", { "SWITCH_CHANNEL_IS_DRIVE=2" } },
        { "M36Driver", "amp_kelmar_m36_driver", {} },
        { "M36Driver2", "amp_kelmar_m36_driver_2", {} },
        { "M36Splitter", "amp_kelmar_m36_ltp", {} },
        { "Oc22V1", "amp_kelmar_oc22_v1", {} },
        { "Oc22V2", "amp_kelmar_oc22_v2", {} },
        { "Oc22V2RhythmNotBright", "amp_kelmar_oc22_v2", { "SWITCH_CHANNEL_IS_DRIVE=0", "SWITCH_BRITE=0" }, 1 },
        { "Marigold2", "marigold_2", {} },
        { "Marigold2PathFour", "marigold_2", { "SWITCH_CHANNEL=3", "POSITION_RPOT_GAIN4=0.8" } },
        { "Marigold2BottomBright", "marigold_2", { "SWITCH_BOTTOM=1", "SWITCH_BRIGHT=1" } },
        { "Marigold3", "marigold_3", {} },
        { "Marigold3SecondRoute", "marigold_3", { "SWITCH_MPNQ=1" } },
        { "Marigold4", "marigold_4", {}, 1 },
        { "Marigold4Lead", "marigold_4", { "SWITCH_SOME_LEAD_CHANNEL=1" } },
        { "Marigold4BothInputs", "marigold_4", { "SWITCH_SOME_LEAD_CHANNEL=2" } },
        { "Marigold5", "marigold_5", {} },
        { "Marigold6", "marigold_6", {} },
        { "MarigoldSplitter", "marigold_ltp", {} },
        { "MarigoldSplitterMasterB", "marigold_ltp", { "SWITCH_CLEAN_CHANNELS=0", "POSITION_RPOT_MASTERB=0.8" } },
        { "Clean8808Plus", "amp_8808plus_clean", {} },
        { "Clean8808PlusCrunch", "amp_8808plus_clean", { "SWITCH_CRUNCH=1" } },
        { "U80Merger", "u80_merger_stage", {} },
        { "U80MergerVolumeUp", "u80_merger_stage", { "POSITION_RPOT_VOLUME=0.8" } },
        { "U80Splitter", "u80_ltp", {} },
    };
    return rows;
}

// The nominal plate supply of a stage: its supply source is VHT, VPP, VHT1 or VHT2.
double supplyVoltage (II_circuit& c)
{
    for (const char* name : { "VHT", "VPP", "VHT1", "VHT2" })
    {
        const auto v = c.getParameter (name);
        if (! v.isVoid())
            return (double) v;
    }
    return 0.0;
}

// The supply a stage's outputs stay within: its supply source's value, or 1000 V for a stage without one.
double supplyOf (II_circuit& c)
{
    for (const char* name : { "VHT", "VHT2", "VPP", "fVPPdefault" })
        if (const juce::var v = c.getParameter (name); v.isDouble())
            return (double) v;
    return 1000.0;
}

// The inputs that carry signal: input A, and input B where the stage has one.
std::vector<int> signalInputs (const spicecircuit<double>& c)
{
    return c.modelA.definition.hasInB ? std::vector<int> { 0, 1 } : std::vector<int> { 0 };
}

class StandardStage : public ::testing::TestWithParam<stageSetting>
{
};

// The stages of the amplifier families at their defaults and at other pot and switch settings.
const std::vector<stageSetting>& familyStageSettings()
{
    static const std::vector<stageSetting> rows {
        { "JcmA", "jcm_a", {} },
        { "JcmB", "jcm_b", {} },
        { "JcmBSensitivityLow", "jcm_b", { "POSITION_RPOT_SENS=0.2" } },
        { "JcmC", "jcm_c", {} },
        { "JcmCGainUp", "jcm_c", { "POSITION_RPOT_GAIN=0.9" } },
        { "JcmD", "jcm_d", {} },
        { "JcmE", "jcm_e", {} },
        { "JcmEKnobs", "jcm_e", { "POSITION_RPOT_TREBLE=0.8", "POSITION_RPOT_BASS=0.2", "POSITION_RPOT_MID=0.9" } },
        { "JcmF", "jcm_f", {} },
        { "JcmLtp", "jcm_ltp", {} },
        { "P40a", "p40_a", {} },
        { "P40b", "p40_b", {} },
        { "P40bPots", "p40_b", { "POSITION_RPOT_A=0.8", "POSITION_RPOT_B=0.3" } },
        { "P40c", "p40_c", {} },
        { "P40d", "p40_d", {} },
        { "P40e", "p40_e", {} },
        { "P40f", "p40_f", {} },
        { "P40g", "p40_g", {} },
        { "P40gBoostOff", "p40_g", { "SWITCH_BOOST=0" } },
        { "P40gKnobs", "p40_g", { "POSITION_RPOT_TREBLE=0.8", "POSITION_RPOT_BASS=0.2", "POSITION_RPOT_MID=0.9" } },
        { "P40h", "p40_h", {} },
        { "P40i", "p40_i", {} },
        { "AmpH1", "amp_h1", {} },
        { "AmpH2", "amp_h2", {} },
        { "AmpH2GainLow", "amp_h2", { "POSITION_RPOT_GAIN=0.2" } },
        { "AmpH3", "amp_h3", {} },
        { "AmpH3Minus", "amp_h3", { "SWITCH_PLUSMINUS=0" } },
        { "AmpH3GainLow", "amp_h3", { "POSITION_RPOT_GAIN=0.3" } },
        { "AmpH4", "amp_h4", {} },
        { "AmpH5", "amp_h5", {} },
        { "AmpH6", "amp_h6", {} },
        { "AmpH6MidCut", "amp_h6", { "SWITCH_MIDCUT=1" } },
        { "AmpH7", "amp_h7", {} },
        { "AmpHLtp", "amp_h_ltp", {} },
        { "AmpHLtpBothVolumes", "amp_h_ltp", { "SWITCH_VOLUMESELECT=2", "POSITION_RPOT_DEEP=0.3" } },
        { "AmpHLtpV2", "amp_h_ltp_v2", {} },
        { "AmpC25b", "amp_c25b", {} },
        { "AmpC25bGainLow", "amp_c25b", { "POSITION_RPOT_GAIN=0.2" } },
        { "AmpFLtp", "amp_f_ltp", {} },
        { "AshgroveLtp", "amp_ashgrove_dual_ltp", {} },
        { "AshgroveLtpFeedbackOff", "amp_ashgrove_dual_ltp", { "SWITCH_USE_FEEDBACK=0" } },
        { "AshgroveDriver", "amp_ashgrove_dual_driver", {} },
        { "SundownerLtp", "sundowner_ltp", {} },
        { "HarrowLtp", "amp_harrow_ltp", {} },
        { "Kx2000Tube1", "kx2000_tube1", {} },
    };
    return rows;
}

class FamilyStage : public ::testing::TestWithParam<stageSetting>
{
};
} // namespace

TEST (TubeStage01, SmallSignalGainsMatchTheSimulatorsAcAnalysis)
{
    stage01 s;
    ASSERT_NE (nullptr, s.circuit);
    const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
    std::vector<std::complex<double>> reference;
    ASSERT_EQ (0, spiceAcGains (s.fullDeck(), frequencies, "InA", "OutA", reference)) << spiceLastError().message;
    ASSERT_EQ (3u, reference.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto r = s.runner.measure (frequencies[i], 1e-3);
        const double expected = db (std::abs (reference[i]));
        std::printf ("%.0f Hz: kernel %.3f dB, simulator %.3f dB\n", frequencies[i], r.gainDb, expected);
        EXPECT_NEAR (expected, r.gainDb, 0.5) << frequencies[i] << " Hz";
        EXPECT_GT (expected, 20.0);  // a 12AX7 stage with its cathode bypassed
    }
}

TEST (StandardTubeStages, EveryStageMatchesTheSimulatorsAcAnalysis)
{
    const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
    for (int n = 1; n <= 8; ++n)
    {
        const auto name = juce::String::formatted ("tubecircuit_standard_%02d", n);
        stage01 s (name.toRawUTF8());
        ASSERT_NE (nullptr, s.circuit) << name;
        std::vector<std::complex<double>> reference;
        ASSERT_EQ (0, spiceAcGains (s.fullDeck(), frequencies, "InA", "OutA", reference)) << spiceLastError().message;
        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (db (std::abs (reference[i])), s.runner.measure (frequencies[i], 1e-3).gainDb, 0.5)
                << name << " at " << frequencies[i] << " Hz";
    }
}

TEST (StandardTubeStages, GainPotSetsTheGain)
{
    auto gainAt = [] (const char* position) {
        stage01 s ("tubecircuit_standard_06", { juce::String ("POSITION_RPOT_GAIN=") + position });
        return s.runner.measure (1000.0, 1e-3).gainDb;
    };
    const double low = gainAt ("0.2"), middle = gainAt ("0.5"), full = gainAt ("1.0");
    EXPECT_LT (low, middle - 3.0);
    EXPECT_LT (middle, full - 1.0);
}

namespace
{
// A stage's gain from each signal input to each output at 100 Hz, 1 kHz and 5 kHz, kernel against the simulator.
void expectSmallSignalGainsOfTheSimulator (const stageSetting& row)
{
    const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
    drivenStage probe (row.stage, row.settings, 0);
    ASSERT_NE (nullptr, probe.circuit) << row.stage;
    for (int in : signalInputs (*probe.circuit))
    {
        drivenStage s (row.stage, row.settings, in);
        const auto reference = s.simulatorGains (frequencies);
        for (size_t f = 0; f < frequencies.size(); ++f)
        {
            const auto kernel = s.kernelGainsDb (frequencies[f], 1e-3);
            for (size_t k = 0; k < kernel.size(); ++k)
            {
                ASSERT_EQ (frequencies.size(), reference[k].size());
                const double expected = db (std::abs (reference[k][f]));
                std::printf ("%s %s->%s %.0f Hz: kernel %.3f dB, simulator %.3f dB\n", row.label,
                             s.circuit->getInputPinName (in).toRawUTF8(), s.runner.getOutputName ((int) k).toRawUTF8(),
                             frequencies[f], kernel[k], expected);
                // A path the circuit switches off is silent in both: below -200 dB the levels are rounding noise.
                if (expected < -200.0)
                    EXPECT_LT (kernel[k], -200.0) << s.circuit->getInputPinName (in) << " to "
                                                  << s.runner.getOutputName ((int) k) << " at " << frequencies[f] << " Hz";
                else
                    EXPECT_NEAR (expected, kernel[k], 0.5)
                        << s.circuit->getInputPinName (in) << " to " << s.runner.getOutputName ((int) k) << " at "
                        << frequencies[f] << " Hz";
            }
        }
    }
}

// A sine at -20 and 0 dBFS: finite, within the supply, near the small-signal gain at -20 dBFS and never above it.
void expectSinesNearTheSmallSignalGain (const stageSetting& row)
{
    drivenStage reference (row.stage, row.settings, row.drivenInput);
    ASSERT_NE (nullptr, reference.circuit);
    const auto small = reference.simulatorGains ({ 1000.0 });
    const double supply = supplyOf (*reference.circuit);
    const double bound = 1.0;
    for (bool doublePrecision : { true, false })
    {
        drivenStage s (row.stage, row.settings, row.drivenInput, doublePrecision);
        ASSERT_TRUE (s.runner.isValid());
        for (double amplitude : { 0.1, 1.0 })
        {
            const auto gains = s.kernelGainsDb (1000.0, amplitude);
            const auto outputs = s.run (sine (1000.0, amplitude, (int) (0.2 * rate)));
            ASSERT_EQ (small.size(), gains.size());
            for (size_t k = 0; k < gains.size(); ++k)
            {
                const auto output = s.runner.getOutputName ((int) k) + (doublePrecision ? " (double)" : " (float)");
                const double g = db (std::abs (small[k][0]));
                std::printf ("%s %s at %.0f dBFS: %.3f dB (small signal %.3f dB)\n", row.label, output.toRawUTF8(),
                             db (amplitude), gains[k], g);
                for (float v : outputs[k])
                {
                    ASSERT_TRUE (std::isfinite (v)) << output;
                    ASSERT_LT (std::abs (v), supply) << output;
                }
                if (amplitude < 0.5)
                    EXPECT_NEAR (g, gains[k], bound) << output;
                else
                {
                    EXPECT_LT (gains[k], g + bound) << output;  // a tube stage compresses, never expands
                    EXPECT_GT (gains[k], g - 20.0) << output;
                }
            }
        }
    }
}
} // namespace

TEST_P (StandardStage, SmallSignalGainsMatchTheSimulatorsAcAnalysis) { expectSmallSignalGainsOfTheSimulator (GetParam()); }

TEST_P (StandardStage, SineAtMinus20And0DbfsGivesFiniteOutputNearTheSmallSignalGain)
{
    expectSinesNearTheSmallSignalGain (GetParam());
}

TEST_P (FamilyStage, SmallSignalGainsMatchTheSimulatorsAcAnalysis) { expectSmallSignalGainsOfTheSimulator (GetParam()); }

TEST_P (FamilyStage, SineAtMinus20And0DbfsGivesFiniteOutputNearTheSmallSignalGain)
{
    expectSinesNearTheSmallSignalGain (GetParam());
}

// Any input level, silence to infinity and NaN, gives a finite output within the supply on every output, and the
// stage plays on afterwards, in both precisions.
TEST_P (StandardStage, OutputStaysBoundedAndFiniteAtAnyLevel)
{
    const auto& row = GetParam();
    const float levels[] = { 0.0f, 1e-9f, 1e-3f, 1.0f, 10.0f, 1e3f, 1e6f, 1e30f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    for (bool doublePrecision : { true, false })
    {
        drivenStage s (row.stage, row.settings, row.drivenInput, doublePrecision);
        ASSERT_TRUE (s.runner.isValid());
        const double supply = supplyVoltage (s.runner.getCircuit());
        ASSERT_GT (supply, 100.0);
        s.runner.prepare();
        std::vector<std::vector<float>> y, r;
        for (float level : levels)
        {
            std::vector<float> x ((size_t) 4800);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = std::isfinite (level) && std::abs (level) < 1e20f ? (float) (level * std::sin (0.13 * (double) i))
                                                                         : (i % 7 == 3 ? level : 0.1f);
            s.runner.process (x.data(), x.data(), (int) x.size(), y, r);
            for (const auto& out : y)
                for (float v : out)
                {
                    ASSERT_TRUE (std::isfinite (v)) << level;
                    // Never beyond the supply: a linear stage with tube bias (a cathode follower) too, which runs
                    // its path filters alone and is held within its transfer sweep's swing.
                    ASSERT_LT (std::abs (v), supply) << level;
                }
            const auto tone = sine (1000.0, 0.1, 480);
            s.runner.process (tone.data(), tone.data(), (int) tone.size(), y, r);
            for (const auto& out : y)
                EXPECT_TRUE (std::isfinite (out.back())) << level;
        }
    }
}

// Stage 22's input capacitor is 0.01 F as designed (a pole near 1.6e-5 Hz). The pole-zero pass of input A must
// still converge to a path that fits the circuit, and the kernel must come back to rest after a loud burst in
// both precisions, not ring or creep on the slow pole.
TEST (TubeStage22, HundredthOfAFaradInputCapacitorGivesAConvergedPathThatSettles)
{
    drivenStage s ("tubecircuit_standard_22", {}, 0);
    ASSERT_NE (nullptr, s.circuit);
    auto& m = s.circuit->modelA;
    EXPECT_NEAR (0.01, s.circuit->evaluateExpression ("C1", m.definition.components, nullptr, nullptr), 1e-12);
    for (int p : { (int) pathFilterInA_OutA, (int) pathFilterInA_OutB })
    {
        EXPECT_TRUE (m.pathInstalled[(size_t) p]) << modelPathName (p);
        EXPECT_LT (m.pathFilters[(size_t) p].fitError, 1.01) << modelPathName (p);
    }
    for (bool doublePrecision : { true, false })
    {
        drivenStage k ("tubecircuit_standard_22", {}, 0, doublePrecision);
        const int burst = (int) (0.1 * rate), rest = (int) (0.2 * rate);
        std::vector<float> x ((size_t) (burst + rest), 0.0f);
        const auto silent = k.run (x);
        const auto tone = sine (1000.0, 2.0, burst);
        std::copy (tone.begin(), tone.end(), x.begin());
        const auto loud = k.run (x);
        for (size_t out = 0; out < loud.size(); ++out)
        {
            float peak = 0.0f;
            for (float v : loud[out])
            {
                ASSERT_TRUE (std::isfinite (v));
                peak = std::max (peak, std::abs (v));
            }
            EXPECT_GT (peak, 0.1f);
            // The last 50 ms: back at the resting output within 1e-4 of the burst's peak.
            for (size_t i = x.size() - (size_t) (0.05 * rate); i < x.size(); ++i)
                ASSERT_NEAR (silent[out][i], loud[out][i], 1e-4f * peak)
                    << (doublePrecision ? "double" : "float") << " output " << out << " at sample " << i;
        }
    }
}

// The M36 splitter's feedback input reaches OutC through R2 beside the plate: the kernel carries that share on a
// path of its own, designed with the plate held. Without it OutC from InB falls below the simulator's AC analysis at
// low frequencies, where the coupling capacitor passes little of the plate; with it the kernel follows within 0.1 dB.
TEST (M36Splitter, FeedbackInputReachesOutCBesideThePlate)
{
    const std::vector<double> frequencies { 50.0, 100.0, 1000.0 };
    drivenStage s ("amp_kelmar_m36_ltp", {}, 1);
    ASSERT_NE (nullptr, s.circuit);
    ASSERT_EQ (juce::String ("OutC"), s.runner.getOutputName (0));
    const auto reference = s.simulatorGains (frequencies)[0];
    auto& share = s.circuit->modelA.pathFilters[pathFilterInB_OutC];
    EXPECT_TRUE (s.circuit->modelA.pathInstalled[pathFilterInB_OutC]);
    EXPECT_GT (share.activeBank.gain, 0.0);
    std::vector<double> with;
    for (double hz : frequencies)
        with.push_back (s.kernelGainsDb (hz, 1e-3)[0]);
    share.setSilent();
    for (size_t f = 0; f < frequencies.size(); ++f)
    {
        const double expected = db (std::abs (reference[f]));
        const double without = s.kernelGainsDb (frequencies[f], 1e-3)[0];
        std::printf ("InB->OutC %.0f Hz: simulator %.3f dB, kernel %.3f dB, without the share %.3f dB\n", frequencies[f],
                     expected, with[f], without);
        EXPECT_NEAR (expected, with[f], 0.1) << frequencies[f] << " Hz";
        if (frequencies[f] < 200.0)
        {
            EXPECT_LT (without, expected - 1.0) << frequencies[f] << " Hz";
        }
    }
}

// Stage 21's direct inputs (pins 4 and 5) reach the grids ahead of the transfer tables with no filtering: a
// steady level there moves OutE for good, while the same level on InA is blocked by its coupling capacitor.
TEST (TubeStage21, DirectInputsReachTheGridsUnfiltered)
{
    const int length = (int) (2.0 * rate);
    auto lastOutput = [length] (int pin, float level) {
        drivenStage s ("tubecircuit_standard_21", {}, pin);
        const auto y = s.run (std::vector<float> ((size_t) length, level))[0];
        for (float v : y)
            EXPECT_TRUE (std::isfinite (v));
        return y.back();
    };
    const float rest = lastOutput (0, 0.0f);
    const float blocked = std::abs (lastOutput (0, 0.05f) - rest);
    for (int pin : { 3, 4 })
    {
        const float moved = std::abs (lastOutput (pin, 0.05f) - rest);
        std::printf ("steady 0.05 on input pin %d moves OutE by %g (on InA: %g)\n", pin + 1, moved, blocked);
        EXPECT_GT (moved, 1e-3f) << pin;
        EXPECT_GT (moved, 100.0f * blocked) << pin;
        EXPECT_LT (moved, 5.0f) << pin;
    }
}

INSTANTIATE_TEST_SUITE_P (AllSettings, StandardStage, ::testing::ValuesIn (standardStageSettings()),
                          [] (const ::testing::TestParamInfo<stageSetting>& info) { return std::string (info.param.label); });
INSTANTIATE_TEST_SUITE_P (AllSettings, FamilyStage, ::testing::ValuesIn (familyStageSettings()),
                          [] (const ::testing::TestParamInfo<stageSetting>& info) { return std::string (info.param.label); });
} // namespace tubeforge
