// A cathode-biased tetrode power stage as a module's analyses leave it, against a transient of its own circuit: the
// pair driven in push-pull by a small sine from the bass to the treble, the kernel's gain (dB) against twice the
// gain the simulator's transient of the stage's deck (its large-signal tube models, both tubes on InA) gives from
// InA to the plates. Below the cathode's bypass corner the cathode moves and pulls on the plate and screen currents,
// which the stage's small-signal decks take from probes of its tubes at the operating point; the kernel's response
// there is only as right as those probes.
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/deck.h"
#include "tests/netlist/testcircuits.h"
#include "tests/support/registrysupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr double amplitude = 0.01;
// Half a second to settle (the cathode's corner lies below 10 Hz), then 0.2 s of whole periods.
constexpr int settle = 24000, window = 9600;
// The tones and how far the kernel's gain may stray from its circuit's (dB): the measured figures (within 0.05 dB to
// 1 kHz, 0.2 to 0.45 dB at 5 kHz, where the simulator's steps are a tenth of a period) with room. A probe's plate
// conductance taken over half its step (twice what it is) puts the kernel 0.1 to 0.2 dB under its circuit from 20 Hz
// to 1 kHz on every stage here.
struct tone
{
    double hz, tolerance;
};
constexpr tone tones[] = { { 20.0, 0.08 }, { 50.0, 0.06 }, { 200.0, 0.06 }, { 1000.0, 0.06 }, { 5000.0, 0.6 } };
const double pi = juce::MathConstants<double>::pi;

const circuitRegistry& powerStages() { return test::registryOf<&registerPowerStageCircuits>(); }

// The amplitude of the tone in the last window of y.
double amplitudeOf (const std::vector<double>& y, double hz)
{
    const size_t start = y.size() - (size_t) window;
    std::complex<double> sum;
    for (int i = 0; i < window; ++i)
        sum += y[start + (size_t) i] * std::polar (1.0, -2.0 * pi * hz * i / rate);
    return 2.0 * std::abs (sum) / window;
}

class PowerStageAgainstItsCircuit : public ::testing::TestWithParam<const char*>
{
};

TEST_P (PowerStageAgainstItsCircuit, PlaysASmallSineAsTheTransientOfItsCircuit)
{
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    const juce::String name (GetParam());
    std::unique_ptr<II_circuit> owner (createCircuitFrom (powerStages(), true, name, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    auto* c = dynamic_cast<spicecircuit<double>*> (owner.get());
    ASSERT_NE (nullptr, c);
    runNetlistUpdatePasses (*c, rate);
    c->rebuild();
    c->prepare();
    pinValue a, b;
    c->getInputPin (0)->value = &a;
    c->getInputPin (3)->value = &b;
    const auto step = c->getProcessFunction (false);

    // The stage's deck with its large-signal models, InA driven by a sine instead of its AC source.
    c->buildDeck (c->modelA, deckOutputImpedance | deckAc, 0, 1.0);
    spice_prepared_deck prepared;
    juce::String error;
    ASSERT_TRUE (prepareSpiceDeck (c->modelA.outputImpedanceDeck.lines, prepared, error)) << error;

    test::temporaryFolder folder;
    for (const auto& [hz, tolerance] : tones)
    {
        c->prepare();
        std::vector<double> played;
        for (int i = 0; i < settle + window; ++i)
        {
            const double x = amplitude * std::sin (2.0 * pi * hz * i / rate);
            a.left = a.right = (float) x;
            b.left = b.right = (float) -x;
            step.function (step.object);
            played.push_back (c->getOutputPin (0)->value.left);
        }

        juce::StringArray deck;
        bool driven = false;
        for (const auto& line : prepared.lines)
        {
            const auto t = juce::StringArray::fromTokens (line, " \t", "");
            if (line.equalsIgnoreCase (".end") || line.startsWithIgnoreCase ("Rout_OUTZ"))
                continue;
            if (t.size() >= 3 && t[0].equalsIgnoreCase ("VA") && t[1].equalsIgnoreCase ("InA"))
            {
                deck.add ("VA InA " + t[2] + " SIN(0 " + juce::String (amplitude, 12) + " " + juce::String (hz) + ")");
                driven = true;
                continue;
            }
            deck.add (line);
        }
        ASSERT_TRUE (driven) << prepared.lines.joinIntoString ("\n");
        const auto data = folder.file ("out.txt");
        deck.addArray ({ ".tran " + juce::String (1.0 / rate, 12) + " " + juce::String ((settle + window) / rate, 12), ".control", "run",
                         "linearize v(OutA)", "wrdata " + data.getFullPathName() + " v(OutA)", ".endc", ".end" });
        const auto file = folder.file ("stage.cir");
        file.replaceWithText (deck.joinIntoString ("\n") + "\n");
        int code = 0;
        const auto log = test::runProgram ({ "/usr/bin/ngspice", "-b", file.getFullPathName() }, code);
        std::vector<double> simulated;
        for (const auto& r : juce::StringArray::fromLines (data.loadFileAsString()))
        {
            auto t = juce::StringArray::fromTokens (r.trim(), " \t", "");
            t.removeEmptyStrings();
            if (t.size() >= 2)
                simulated.push_back (t[1].getDoubleValue());
        }
        ASSERT_GE (simulated.size(), (size_t) (settle + window)) << log;
        simulated.resize ((size_t) (settle + window));
        const double kernelDb = 20.0 * std::log10 (amplitudeOf (played, hz) / amplitude);
        const double circuitDb = 20.0 * std::log10 (2.0 * amplitudeOf (simulated, hz) / amplitude);
        std::cout << name << " at " << hz << " Hz: " << juce::String (kernelDb, 3) << " dB against its circuit's "
                  << juce::String (circuitDb, 3) << " dB\n";
        EXPECT_NEAR (circuitDb, kernelDb, tolerance) << hz << " Hz";
    }
}

// The push-pull stages whose tetrodes' cathodes lie above ground.
const char* const stages[] = { "standard_powerstage_01", "standard_powerstage_03", "standard_powerstage_f", "standard_powerstage_01b",
                               "standard_powerstage_fb" };

INSTANTIATE_TEST_SUITE_P (CathodeBiasedTetrodes, PowerStageAgainstItsCircuit, ::testing::ValuesIn (stages),
                          [] (const ::testing::TestParamInfo<const char*>& info) { return std::string (info.param); });
} // namespace
} // namespace tubeforge
