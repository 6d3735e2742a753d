// The pole-zero pass on the RC low-pass: one simulator run per changed deck, the installed filter against
// ngspice's own AC analysis, glides and immediate installs on pot and switch changes, failures that keep the
// previous filters, and the reproducible retry scatter.

#include "tests/netlist/testcircuits.h"

#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <complex>

namespace tubeforge
{
using namespace test;

namespace
{
// The response of a path filter's running cascade at f Hz.
std::complex<double> installedResponse (const pathFilter& f, double hz, double fs)
{
    const auto& bank = f.activeBank;
    const std::complex<double> zi = std::polar (1.0, -2.0 * 3.141592653589793 * hz / fs);  // z^-1
    std::complex<double> h = bank.gain;
    const int pairs = bank.order / 2;
    for (int i = 0; i < pairs; ++i)
    {
        const auto s = bank.sectionAt (i);
        h *= (1.0 + s.num[1] * zi + s.num[0] * zi * zi) / (1.0 - s.den[1] * zi - s.den[0] * zi * zi);
    }
    if (bank.order & 1)
    {
        const auto s = bank.sectionAt (pairs);
        h *= (1.0 + s.num[0] * zi) / (1.0 - s.den[0] * zi);
    }
    return h;
}

struct rcFixture
{
    rcFixture()
    {
        circuit = makeNetlistCircuit<rc_lowpass<double>> (&module);
        circuit->setSpiceRunner (&runner);
        circuit->sampleRate = 44100.0;
    }
    countingModule module;
    countingRunner runner;
    std::unique_ptr<rc_lowpass<double>> circuit;
    pathFilter& lowPass() { return circuit->modelA.pathFilters[pathFilterInA_OutA]; }
};

void expectMatchesNgspice (rc_lowpass<double>& c)
{
    const std::vector<double> frequencies { 20.0, 40.0, 250.0, 500.0, 750.0 };
    std::vector<std::complex<double>> reference;
    ASSERT_EQ (0, spiceAcGains (c.modelA.poleZeroDeckA.lines, frequencies, "InA", "OutA", reference))
        << spiceLastError().message;
    ASSERT_EQ (frequencies.size(), reference.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto h = installedResponse (c.modelA.pathFilters[pathFilterInA_OutA], frequencies[i], 44100.0);
        const double ratio = std::abs (h) / std::abs (reference[i]);
        EXPECT_LE (std::max (ratio, 1.0 / ratio), poleZeroFitBound (0)) << frequencies[i] << " Hz";
        // The matched design lags the analogue circuit by at most half a sample.
        EXPECT_NEAR (std::arg (reference[i]), std::arg (h), 3.141592653589793 * frequencies[i] / 44100.0 + 0.005)
            << frequencies[i] << " Hz";
    }
}
} // namespace

TEST (PoleZeroPass, UnchangedDeckRunsTheSimulatorOnce)
{
    rcFixture f;
    f.circuit->rebuild();
    EXPECT_EQ (1, f.runner.poleZeroRuns);
    EXPECT_TRUE (f.lowPass().valid);
    EXPECT_EQ (f.circuit->modelA.builtDeckHash, f.circuit->modelA.poleZeroHashA);
    EXPECT_EQ (0, f.circuit->modelA.poleZeroHashB);  // no input B: never built, never run
    f.circuit->rebuild();
    f.circuit->rebuild();
    EXPECT_EQ (1, f.runner.poleZeroRuns);
    EXPECT_GE (f.circuit->getInconsistencyError(), 1.0);
    EXPECT_LE (f.circuit->getInconsistencyError(), poleZeroFitBound (0));
}

TEST (PoleZeroPass, InstalledFilterMatchesNgspiceAtTheReferenceFrequencies)
{
    rcFixture f;
    f.circuit->rebuild();
    // The RC's pole, and the all-pass that keeps its phase.
    ASSERT_EQ (2, f.lowPass().activeBank.order);
    expectMatchesNgspice (*f.circuit);
    // The paths the circuit does not have are silent, never a pass-through.
    EXPECT_EQ (0.0, f.circuit->modelA.pathFilters[pathFilterInA_OutB].activeBank.gain);
}

TEST (PoleZeroPass, NewSampleRateRedesignsTheUnchangedDeck)
{
    rcFixture f;
    f.circuit->rebuild();
    f.circuit->prepare();
    f.circuit->rebuild();
    EXPECT_EQ (1, f.runner.poleZeroRuns);
    const auto at44 = f.lowPass().activeBank.denominator (0, 0);
    f.circuit->sampleRate = 96000.0;
    f.circuit->rebuild();
    EXPECT_EQ (2, f.runner.poleZeroRuns);
    EXPECT_NE (at44, f.lowPass().activeBank.denominator (0, 0));
    EXPECT_DOUBLE_EQ (96000.0, f.lowPass().sampleRate);
}

TEST (PoleZeroPass, PotChangeRerunsOnceAndGlides)
{
    rcFixture f;
    f.circuit->rebuild();
    const auto before = f.lowPass().activeBank;
    f.circuit->storeParameter ("POSITION_RPOT_TONE", 0.1, true);
    f.circuit->parameterChanged ("POSITION_RPOT_TONE", 0.1);
    EXPECT_EQ (2, f.runner.poleZeroRuns);
    EXPECT_TRUE (f.lowPass().gliding);
    EXPECT_EQ (1024, f.lowPass().transitionSamples);
    EXPECT_EQ (before.denominator (0, 0), f.lowPass().activeBank.denominator (0, 0));  // glides from the old one
    for (int i = 0; i < 1024; ++i)
        f.lowPass().process (0.0, 0);
    EXPECT_EQ (0, f.lowPass().transitionSamples);
    EXPECT_NE (before.denominator (0, 0), f.lowPass().activeBank.denominator (0, 0));
    expectMatchesNgspice (*f.circuit);
    EXPECT_EQ (0, f.module.refreshes);

    // The same value again builds the same deck: no run.
    f.circuit->parameterChanged ("POSITION_RPOT_TONE", 0.1);
    EXPECT_EQ (2, f.runner.poleZeroRuns);
}

TEST (PoleZeroPass, SwitchChangeInstallsAtOnceAndLayoutChangesCrossfade)
{
    rcFixture f;
    f.circuit->rebuild();
    f.circuit->storeParameter ("SWITCH_BRIGHT", 0, true);
    f.circuit->parameterChanged ("SWITCH_BRIGHT", 0);
    EXPECT_EQ (2, f.runner.poleZeroRuns);
    EXPECT_EQ (0, f.lowPass().transitionSamples);
    EXPECT_FALSE (f.circuit->modelA.poleZeroDeckA.lines.contains ("C2 OutA 0 4.7e-09"));
    expectMatchesNgspice (*f.circuit);

    // A smooth install whose section layout differs crossfades over fs / 25 samples and asks the module to
    // refresh the step functions. Without the load the divider has no pole at all.
    f.circuit->modelA.definition.acNetlist.lines.removeString ("C1 OutA 0 {C1}");
    f.circuit->storeParameter ("SWITCH_BRIGHT", 1, true);
    f.circuit->modelA.definition.switches[0].removedAt[1].add ("C2");
    f.circuit->buildLinearModel (f.circuit->modelA, true, {});
    EXPECT_EQ (3, f.runner.poleZeroRuns);
    EXPECT_EQ (0, f.lowPass().designBank.order);
    EXPECT_EQ (1764, f.lowPass().transitionSamples);
    EXPECT_FALSE (f.lowPass().gliding);
    EXPECT_EQ (1, f.module.refreshes);
}

TEST (PoleZeroPass, FailedAnalysisKeepsTheFiltersAndIsRetriedAndReportedOnce)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    rcFixture f;
    f.runner.failing = true;
    f.circuit->rebuild();
    EXPECT_EQ (10, f.runner.poleZeroRuns);
    EXPECT_EQ (0, f.circuit->modelA.poleZeroHashA);
    // Never designed: silenced (and reported), not passed through.
    EXPECT_EQ (0.0, f.lowPass().activeBank.gain);
    ASSERT_EQ (1, notes.texts().size());
    EXPECT_TRUE (notes.texts()[0].startsWith ("In circuit test_circuit, the analysis of input A failed"));
    EXPECT_TRUE (notes.texts()[0].contains ("fake failure"));

    f.circuit->rebuild();  // tried again, not reported again
    EXPECT_EQ (20, f.runner.poleZeroRuns);
    EXPECT_EQ (1, notes.texts().size());

    f.runner.failing = false;
    f.circuit->rebuild();
    EXPECT_EQ (21, f.runner.poleZeroRuns);
    const auto good = f.lowPass().activeBank;
    ASSERT_EQ (2, good.order);

    f.runner.failing = true;
    f.circuit->storeParameter ("POSITION_RPOT_TONE", 0.9, true);
    f.circuit->parameterChanged ("POSITION_RPOT_TONE", 0.9);
    EXPECT_EQ (31, f.runner.poleZeroRuns);
    EXPECT_EQ (good.gain, f.lowPass().activeBank.gain);
    EXPECT_EQ (good.denominator (0, 0), f.lowPass().activeBank.denominator (0, 0));
    EXPECT_EQ (0, f.lowPass().transitionSamples);
    EXPECT_EQ (2, notes.texts().size());
}

TEST (PoleZeroPass, UnresolvedDeckNeverReachesTheSimulator)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    countingRunner runner;
    auto c = makeNetlistCircuit<triode_stage<double>>();
    c->setSpiceRunner (&runner);
    c->sampleRate = 44100.0;
    // No measured gm yet, and no operating point to take the triode's tangent at: its small-signal line keeps a
    // brace nobody filled in.
    runner.failing = true;
    c->rebuild();
    EXPECT_EQ (1, runner.operatingPointRuns);
    EXPECT_EQ (0, runner.poleZeroRuns);
    EXPECT_EQ (0, c->modelA.poleZeroHashA);
    ASSERT_EQ (2, notes.texts().size());
    EXPECT_TRUE (notes.texts()[0].contains ("operating point")) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[1].contains ("could not be resolved")) << notes.texts()[1];
}

TEST (PoleZeroPass, JitterRewritesValuesReproducibly)
{
    auto c = makeNetlistCircuit<rc_lowpass<double>>();
    const juce::StringArray deck { "* title", "R1 InA N1 10k", "C1 OutA 0 1.5pF", "r2 a b 1MEG", "V1 a 0 10k",
                                   "RBAD a b {X}", "C2 a b 2.2u" };
    auto attempt0 = deck;
    c->jitterComponents (attempt0, 0);
    EXPECT_EQ (juce::String ("R1 InA N1 10000"), attempt0[1]);
    EXPECT_EQ (juce::String ("C1 OutA 0 1.5e-12"), attempt0[2]);
    EXPECT_EQ (juce::String ("r2 a b 1e+06"), attempt0[3]);
    EXPECT_EQ (juce::String ("V1 a 0 10k"), attempt0[4]);
    EXPECT_EQ (juce::String ("RBAD a b {X}"), attempt0[5]);
    EXPECT_EQ (juce::String ("C2 a b 2.2e-06"), attempt0[6]);

    auto scattered = [&] {
        c->setJitterSeed (1234);
        c->buildLinearModel (c->modelA, false, "nothing");  // reseeds nothing: no path wanted
        auto lines = deck;
        c->jitterComponents (lines, 9);
        return lines;
    };
    const auto first = scattered();
    double value = 0.0;
    ASSERT_TRUE (parseSpiceNumber (first[1].fromLastOccurrenceOf (" ", false, false), value));
    EXPECT_NEAR (10000.0, value, 450.0);
    ASSERT_TRUE (parseSpiceNumber (first[2].fromLastOccurrenceOf (" ", false, false), value));
    EXPECT_NEAR (1.5e-12, value, 1.5e-12 * 0.045);
    EXPECT_EQ (juce::String ("V1 a 0 10k"), first[4]);
}

TEST (PoleZeroPass, HeldInconsistencyFigureFadesFromItsPeak)
{
    auto c = makeNetlistCircuit<rc_lowpass<float>>();
    EXPECT_EQ (1.0, c->getInconsistencyError());
    EXPECT_EQ (1.0, c->getHeldInconsistencyError());
    EXPECT_EQ (1.0, c->getHeldInconsistencyError());
    c->heldInconsistencyError = 50.0;
    EXPECT_DOUBLE_EQ (50.0, c->getHeldInconsistencyError());
    EXPECT_DOUBLE_EQ (45.1, c->getHeldInconsistencyError());
    EXPECT_NEAR (40.69, c->getHeldInconsistencyError(), 1e-12);
    c->inconsistencyError = 500.0;
    c->heldInconsistencyError = 500.0;
    EXPECT_DOUBLE_EQ (500.0, c->getHeldInconsistencyError());
    EXPECT_DOUBLE_EQ (100.0, c->getHeldInconsistencyError());
    EXPECT_DOUBLE_EQ (100.0, c->getHeldInconsistencyError());
}
} // namespace tubeforge

namespace tubeforge
{
// Two inputs mixed into one output; a pot sits in the input-B branch and names its paths.
void defineMixer (circuit_definition& d)
{
    d.acNetlist.text = "* Circuit name: mixer\nVA InA 0 0 AC 1 0\nVB InB 0 0 AC 1 0\nR1 InA OutA 10k\n"
                       "R1.XU1 InB N1 {RPOT_B*POSITION_RPOT_B+1}\nR2 N1 OutA 10k\nC1 OutA 0 10n";
    d.addComponent ({ "RPOT_B", 100000.0, {}, 1.0 });
    d.addComponent ({ "POSITION_RPOT_B", 0.5, {}, 0.0 });
    d.liveUpdatePaths.push_back ({ "POSITION_RPOT_B", "InB" });
    setPins (d, circuitKind::linear, { "InA", "InB" }, { "OutA" });
}

TEST (PoleZeroPass, LiveUpdatePathsRerunOnlyTheInputTheyName)
{
    countingRunner runner;
    auto c = makeDefinedCircuit<double> (defineMixer);
    c->setSpiceRunner (&runner);
    c->sampleRate = 44100.0;
    c->rebuild();
    EXPECT_EQ (2, runner.poleZeroRuns);  // input A, input B
    const auto pathA = c->modelA.pathFilters[pathFilterInA_OutA].activeBank;
    c->storeParameter ("POSITION_RPOT_B", 0.9, true);
    c->parameterChanged ("POSITION_RPOT_B", 0.9);
    EXPECT_EQ (3, runner.poleZeroRuns);
    EXPECT_TRUE (runner.lastDeck.contains ("VB InB 0 0 AC 1 0")) << runner.lastDeck.joinIntoString ("\n");
    EXPECT_TRUE (runner.lastDeck.contains ("R1 0 OutA 10000"));
    EXPECT_TRUE (c->modelA.pathFilters[pathFilterInB_OutA].gliding);
    // Input A's filter was not touched although its deck text changed too.
    EXPECT_EQ (pathA.gain, c->modelA.pathFilters[pathFilterInA_OutA].activeBank.gain);
    EXPECT_FALSE (c->modelA.pathFilters[pathFilterInA_OutA].gliding);
    EXPECT_EQ ("linearKernel_ab2a_Mono", kernelNameOf (*c, true));
}
} // namespace tubeforge
