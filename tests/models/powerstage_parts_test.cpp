// The power stage's parts around its tubes: the output transformer (its core at any rate, the feedback output, a
// single-ended drive), the speaker's impedance, sag coupling on a supply tap, the tone cut and the post low-pass.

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

} // namespace
} // namespace tubeforge
