// Every registered netlist class against the simulator's AC analysis of its own deck: the kernels' small-signal
// response from input A to each output, at 31 frequencies from 20 Hz to 20 kHz (10 kHz one of them), at the class's defaults and with
// every pot at 0.1 and at 0.9. Magnitude within 0.1 dB to 10 kHz and 0.5 dB to 20 kHz, phase within 5 degrees to
// 10 kHz and group delay within 0.05 samples at 1 kHz, unless the table below gives a class a bound of its own. The
// supplies and the classes with code of their own (the tremolo) are not stages of this kind; an output the kernel
// forms on its own (a power stage's feedback tap) has no node in the deck to compare with; a power stage's output is
// its primary's push-pull difference, the negated plate of the InA half when only InA is driven. Set
// TUBEFORGE_RESPONSE_TABLE to print every case's figures.
#include "tools/cli/offlinerunner.h"
#include "tests/models/analysedrunner.h"
#include "circuits/models/circuitfile.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

struct responseCase
{
    juce::String name;
    juce::String setting;  // "defaults", "pots 0.1", "pots 0.9"
    std::vector<juce::String> values;
    juce::String label;
};

std::ostream& operator<< (std::ostream& s, const responseCase& c) { return s << c.label.toStdString(); }

// The bounds a class meets: magnitude (dB) to 10 kHz and to 20 kHz, phase (degrees) to 10 kHz, group delay at 1 kHz
// (samples).
struct bounds
{
    double magnitudeTo10k = 0.1, magnitudeTo20k = 0.5, phaseTo10k = 5.0, delayAt1k = 0.05;
    const char* why = "";
};

// The classes that do not meet the common bounds, with their own bounds (over all their settings) and why: the
// limits of their path filters' fit, or of the filters the kernel adds of its own.
bounds boundsOf (const juce::String& name)
{
    static const char* runsLate = "runs late of its circuit at the top of the band: fitted in magnitude and phase both, with "
                                  "one more section offered, its cascade strays further from the magnitude than the bounds "
                                  "allow before it follows the phase (a causal cascade cannot make up the lateness), so "
                                  "the magnitude fit stays";
    static const char* topOfBand = "roots at the top of the band (above 15 kHz) that the fitted cascade follows in magnitude "
                                   "only this closely at 10 kHz";
    static const char* postLowPass = "the capacitor across the primary (C3, in the deck as the kernel's post low-pass) is the "
                                     "kernel's first-order filter at the class's \"<postlphz>\" (the primary half with C3: "
                                     "7.5 kHz), which leaves out the plate's resistance in parallel (the deck's corner is "
                                     "near 10.8 kHz, 2.7 dB down at 10 kHz); a first-order digital filter that near the top "
                                     "of the band cannot follow the pole's phase either";
    static const char* plateLoad = "its plate solved against the network it drives, whose capacitors step by the "
                                   "trapezoidal rule at the kernel's rate: at 48 kHz the network's corners above a few "
                                   "kHz come out warped (the stage plays at 8x in its amplifier)";
    struct row
    {
        const char* name;
        bounds own;
    };
    static const row rows[] = {
        { "amp_ashgrove_dual_v2a", { 0.10, 0.50, 5.5, 0.065, plateLoad } },
        { "amp_quill_ac30_v2", { 0.70, 1.10, 5.5, 0.065, plateLoad } },
        { "amp_ember_tc30_v1b", { 0.50, 0.80, 7.5, 0.05, plateLoad } },
        { "amp_8808_v5a", { 0.44, 0.50, 5.0, 0.05, "OutC mixes the plate with an input-driven node: 0.36 dB in band" } },
        { "amp_8808plus_clean", { 0.10, 0.50, 25.5, 0.34, runsLate } },
        { "amp_h2", { 0.10, 0.50, 15.8, 0.20, runsLate } },
        { "amp_h3", { 0.10, 0.50, 21.1, 0.27, runsLate } },
        { "p90input_b", { 0.10, 0.50, 5.0, 0.06, runsLate } },
        { "standard_powerstage_02", { 1.80, 2.30, 14.0, 0.05, postLowPass } },
        { "standard_powerstage_02b", { 0.60, 0.65, 21.5, 0.24, postLowPass } },
        { "tarn_stage1", { 0.11, 0.50, 5.0, 0.05, topOfBand } },
        { "tonestack_clean_oberonii", { 0.10, 0.50, 11.9, 0.14, runsLate } },
        { "tonestack_passive_f_dual_input", { 0.10, 0.50, 6.1, 0.07, runsLate } },
        { "tonestack_passive_kx2000", { 0.10, 0.50, 8.6, 0.07, runsLate } },
        { "tonestack_passive_quill", { 0.10, 0.50, 6.9, 0.08, runsLate } },
        { "tonestack_passive_u80_guitar", { 0.10, 0.50, 8.6, 0.09, runsLate } },
        { "tubecircuit_standard_05", { 0.10, 0.50, 6.7, 0.085, runsLate } },
        { "tubecircuit_standard_06", { 0.10, 0.50, 6.4, 0.08, runsLate } },
        { "tubecircuit_standard_07", { 0.10, 0.50, 8.6, 0.12, runsLate } },
        { "tubecircuit_standard_08", { 0.10, 0.50, 12.5, 0.17, runsLate } },
    };
    for (const auto& r : rows)
        if (name == r.name)
            return r.own;
    return {};
}

// Settings a class is measured at beside its pots. The phase shifter holds still on one section without feedback,
// with both sweep ends on the deck's own all-pass frequency (C1 with R3 across the swept resistor at its deck value:
// 148.6 Hz, a setting of 148.6 / 6.28): at rest the sweep sits in the middle of its range, wherever that is.
std::vector<juce::String> heldSettings (const juce::String& name)
{
    if (name == "phaseshift")
        return { "fHz=0", "iAllPassStages=1", "fFeedback=0", "fSweepFromHz=23.66", "fSweepToHz=23.66" };
    return {};
}

// The impulse a class is measured with: small enough for a small signal. A gain near 100 or more carries 1e-3 into
// a stage's curvature. The distortion stage's gain of up to 2175 (1 Mohm pot and 22k over 470 ohms) drives its
// output half a volt, into the three-diode bridge across its feedback; even at 6 mV its distortion moves the low end
// (46 dB below the peak) by 0.1 dB, and 1e-6 keeps it under a millivolt. The clipping stage's feedback diodes take
// 0.3 dB off a 1 kHz sine of 1e-3 (in the deck's transient as in the kernel); measured with 1e-3 the clipping stage
// reads 0.71 dB and 10 degrees off its deck, the transistor stage (a gain of 166) 1.6 dB and 18 degrees.
double impulseOf (const juce::String& name)
{
    return name == "talvane_dist" || name == "tarn_stage1" || name == "ts_clipping" ? 1e-6 : 1e-3;
}

bool measured (const juce::String& family, const circuit_file& file)
{
    return family != "powersupply" && file.creator.isEmpty();
}

std::vector<responseCase> allCases()
{
    std::vector<responseCase> cases;
    for (const auto& family : netlistFamilies())
        for (const auto& row : netlistFamilyOrder (family))
        {
            const auto* cls = findNetlistClass (row.name);
            if (cls == nullptr || cls->data == nullptr || ! measured (family, *cls->data))
                continue;
            juce::StringArray pots;
            for (const auto& c : cls->data->definition.components)
                if (c.name.startsWith ("POSITION_RPOT"))
                    pots.add (c.name);
            cases.push_back ({ row.name, "defaults", heldSettings (row.name), row.name });
            if (pots.isEmpty())
                continue;
            for (const char* at : { "0.1", "0.9" })
            {
                responseCase c { row.name, juce::String ("pots ") + at, heldSettings (row.name),
                                 row.name + "_pots" + juce::String (at).removeCharacters (".") };
                for (const auto& p : pots)
                    c.values.push_back (p + "=" + at);
                cases.push_back (c);
            }
        }
    return cases;
}

// The grid: 31 points from 20 Hz to 19.99 kHz, 27 steps a factor of 500 apart, so that 10 kHz is a point of its
// own (the 28th) and the band up to it is measured to its end.
constexpr size_t gridPoints = 31;

std::vector<double> frequencies()
{
    std::vector<double> f;
    for (size_t k = 0; k < gridPoints; ++k)
        f.push_back (k == 27 ? 10000.0 : 20.0 * std::pow (500.0, (double) k / 27.0));
    return f;
}

// A power stage's deck with what its kernel adds to the circuit the deck leaves out, as circuit elements: the
// capacitor across the primary that the class file names through "<postlphz>" (its value from that measure and the
// primary half's resistance, the deck's RTRANNYHALF), and the output transformer's magnetising inductance, which is
// the kernel's flux integrator's leak: a small signal passes leak (1 - 1/z) / (1 - leak/z), a high-pass whose corner
// -ln(leak) fs / (2 pi) (2.1 Hz at the default leakage) the inductance puts across the primary half (behind a 1 F
// capacitor, so that the operating point stays where the deck has it). The corner the inductance gives is that of the
// primary half in parallel with the plate's resistance: a pentode's is 50 kohm or more, against 4.5 kohm or less.
juce::StringArray withTransformerElements (juce::StringArray deck, spicecircuit<double>& circuit, double leak)
{
    int at = -1;
    juce::StringArray primary;
    for (int i = 0; i < deck.size(); ++i)
        if (deck[i].startsWithIgnoreCase ("RTRANNYHALF "))
        {
            at = i;
            primary = juce::StringArray::fromTokens (deck[i], " ", "");
        }
    if (at < 0 || primary.size() < 4)
        return deck;
    const double half = primary[3].getDoubleValue();
    bool found = false;
    const double postHz = circuit.evaluateMeasure ("<postlphz>", found);
    juce::StringArray added;
    if (found && postHz > 1.0 && postHz < 20000.0)
        added.add ("CPOSTLOWPASS " + primary[1] + " " + primary[2] + " " + juce::String (1.0 / (6.28 * half * postHz), 17));
    if (leak > 0.0 && leak < 1.0)
    {
        const double corner = -std::log (leak) * rate;  // radians per second
        added.add ("LTRANSFORMER " + primary[1] + " transformer_leak " + juce::String (half / corner, 17));
        added.add ("CTRANSFORMER transformer_leak " + primary[2] + " 1");
    }
    for (int i = added.size(); --i >= 0;)
        deck.insert (at + 1, added[i]);
    return deck;
}

// The kernels' response from input pin 0 to each output at each frequency: the difference of the outputs with and
// without a small impulse at the start, over the impulse's size, transformed at those frequencies.
std::vector<std::vector<std::complex<double>>> kernelResponses (offlineRunner& runner, const std::vector<double>& f,
                                                                double size)
{
    const int length = 1 << 17;
    std::vector<float> zero ((size_t) length, 0.0f), impulse = zero;
    impulse[0] = (float) size;
    std::vector<std::vector<float>> l0, r0, l1, r1;
    runner.prepare();
    runner.process (zero.data(), zero.data(), length, l0, r0);
    runner.prepare();
    runner.process (impulse.data(), impulse.data(), length, l1, r1);
    std::vector<std::vector<std::complex<double>>> out;
    for (size_t k = 0; k < l1.size(); ++k)
    {
        out.emplace_back();
        for (double hz : f)
        {
            const auto step = std::polar (1.0, -2.0 * pi * hz / rate);
            std::complex<double> e (1.0), sum;
            for (int n = 0; n < length; ++n)
            {
                sum += (double) (l1[k][(size_t) n] - l0[k][(size_t) n]) * e;
                e *= step;
            }
            out.back().push_back (sum / size);
        }
    }
    return out;
}

double dB (std::complex<double> h) { return 20.0 * std::log10 (std::max (std::abs (h), 1e-30)); }

double degrees (std::complex<double> ratio) { return std::arg (ratio) * 180.0 / pi; }

class ClassResponse : public ::testing::TestWithParam<responseCase>
{
};
} // namespace

TEST_P (ClassResponse, FollowsItsDeckInMagnitudeAndPhase)
{
    const auto& c = GetParam();
    registerAllCircuits();
    offlineRunner runner (getCircuitRegistry(), c.name, true, rate);
    ASSERT_TRUE (runner.isValid()) << c.name;
    juce::String error;
    for (const auto& v : c.values)
        ASSERT_TRUE (runner.setParameter (v.upToFirstOccurrenceOf ("=", false, false), v.fromFirstOccurrenceOf ("=", false, false), error))
            << error;
    runNetlistUpdatePasses (runner.getCircuit(), rate);
    runner.prepare();
    auto* circuit = dynamic_cast<spicecircuit<double>*> (&runner.getCircuit());
    ASSERT_NE (nullptr, circuit);

    auto f = frequencies();
    // Two neighbours of 1 kHz give the group delay there.
    f.push_back (990.0);
    f.push_back (1010.0);
    circuit->buildDeck (circuit->modelA, deckOutputImpedance | deckAc, 0, 1.0);
    auto deck = circuit->modelA.outputImpedanceDeck.lines;
    if (circuit->modelA.definition.isKind (circuitKind::powerStage))
        deck = withTransformerElements (deck, *circuit, circuit->transformer.leak);
    const auto kernel = kernelResponses (runner, f, impulseOf (c.name));
    const auto b = boundsOf (c.name);
    for (int k = 0; k < runner.getNumOutputs(); ++k)
    {
        const auto pin = runner.getOutputName (k);
        const auto node = test::deckNodeOf (circuit->modelA.definition, deck, pin);
        if (node.isEmpty())
            continue;
        std::vector<std::complex<double>> analog;
        const auto input = test::deckNodeOf (circuit->modelA.definition, deck, circuit->getInputPinName (0));
        ASSERT_EQ (0, spiceAcGains (deck, f, input, node, analog)) << spiceLastError().message;
        ASSERT_EQ (analog.size(), f.size());
        // A power stage's output is its output transformer's primary voltage, the plate of the InA_neg half less the
        // plate of the InA half; with InA_neg silent, as here, that is the InA plate negated (the deck's OutA node,
        // with the transformer's inductance and the post low-pass's capacitor across the primary half).
        if (circuit->modelA.definition.isKind (circuitKind::powerStage))
            for (auto& h : analog)
                h = -h;
        // A slew-limited output runs its limiter's coupling high-pass (10 Hz) and low-pass (20 kHz) after the slew step,
        // which passes small signals unchanged; neither filter is a deck element.
        const auto& slew = k == 0 ? circuit->modelA.slewA : circuit->modelA.slewB;
        if (slew.enabled)
            for (size_t j = 0; j < f.size(); ++j)
            {
                using gf = genfilter<double>;
                const auto* hp = slew.couplingFilter.coefficients;
                const auto* lp = slew.lowPass.coefficients;
                const auto z1 = std::polar (1.0, -2.0 * pi * f[j] / rate);
                analog[j] *= (hp[gf::cGain] + hp[gf::cZero] * z1) / (1.0 - hp[gf::cPole] * z1)
                             * (lp[gf::cB0] + lp[gf::cB1] * z1 + lp[gf::cB2] * z1 * z1)
                             / (1.0 + lp[gf::cA1] * z1 + lp[gf::cA2] * z1 * z1);
            }
        double mag10 = 0, mag20 = 0, phase10 = 0;
        double loudest = 0;
        for (size_t j = 0; j < gridPoints; ++j)
            loudest = std::max (loudest, std::abs (analog[j]));
        for (size_t j = 0; j < gridPoints; ++j)
        {
            // Points 60 dB below the loudest are not measured (deep notches, a silenced output).
            if (std::abs (analog[j]) < 1e-3 * loudest)
                continue;
            const double m = std::abs (dB (kernel[(size_t) k][j]) - dB (analog[j]));
            const double p = std::abs (degrees (kernel[(size_t) k][j] / analog[j]));
            (f[j] <= 10001.0 ? mag10 : mag20) = std::max (f[j] <= 10001.0 ? mag10 : mag20, m);
            if (f[j] <= 10001.0)
                phase10 = std::max (phase10, p);
        }
        mag20 = std::max (mag20, mag10);
        auto delay = [&] (const std::vector<std::complex<double>>& h) {
            return -std::arg (h[gridPoints + 1] / h[gridPoints]) / (2.0 * pi * 20.0) * rate;
        };
        const double delayError = delay (kernel[(size_t) k]) - delay (analog);
        if (std::getenv ("TUBEFORGE_RESPONSE_TABLE") != nullptr)
            std::printf ("ROW %s %s mag10 %.3f mag20 %.3f phase10 %.2f delay %.3f%s\n", c.label.toRawUTF8(), pin.toRawUTF8(),
                         mag10, mag20, phase10, delayError, loudest < 1e-6 ? " (silent)" : "");
        // A path the deck leaves silent (an input switched away, or taken off an op-amp's virtual ground: a
        // millionth of the input or less) is silent in the kernels too.
        if (loudest < 1e-6)
        {
            for (size_t j = 0; j < gridPoints; ++j)
                EXPECT_LT (std::abs (kernel[(size_t) k][j]), 1e-6) << pin << " at " << f[j] << " Hz";
            continue;
        }
        EXPECT_LE (mag10, b.magnitudeTo10k) << pin << " " << b.why;
        EXPECT_LE (mag20, b.magnitudeTo20k) << pin << " " << b.why;
        EXPECT_LE (phase10, b.phaseTo10k) << pin << " " << b.why;
        EXPECT_LE (std::abs (delayError), b.delayAt1k) << pin << " " << b.why;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryNetlistClass, ClassResponse, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<responseCase>& info) { return info.param.label.toStdString(); });
} // namespace tubeforge
