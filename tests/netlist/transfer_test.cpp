// Transfer curves against the simulator's own sweep, the triode stage's whole analysis (operating point, gm
// measure, pole-zero filters, meta answers), parameter notices between circuits and the kernel choice.

#include "tests/netlist/testcircuits.h"

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tubeforge
{
using namespace test;

TEST (TransferCurves, DiodeClipperTableFollowsTheSimulatorSweep)
{
    countingRunner runner;
    auto c = makeNetlistCircuit<diode_clipper<double>>();
    c->setSpiceRunner (&runner);
    c->buildTransferCurves();
    EXPECT_EQ (1, runner.dcRuns);
    EXPECT_DOUBLE_EQ (4.5, c->modelA.clipLevel);
    const auto& table = c->modelA.transferA;
    ASSERT_GT (table.count, 20);

    // The table passes through the points of the simulator's own sweep (the same request, run again)...
    dc_transfer_result job;
    job.mode = 3, job.low = -9.0, job.high = 9.0, job.stepScale = 0.3, job.stepCount = 100;
    ASSERT_EQ (0, spiceRunDcTransfer (c->modelA.dcSweepDeck.lines, &job)) << spiceLastError().message;
    ASSERT_GE (job.sweep.size(), 20u);
    const double offset = job.outA[0] - table.value (static_cast<double> (job.sweep[0] / table.inputScale));
    for (size_t i = 0; i < job.sweep.size(); ++i)
        EXPECT_NEAR (job.outA[i], table.value (job.sweep[i] / table.inputScale) + offset, 1e-6) << job.sweep[i] << " V";

    spice_sweep_table sweep;
    ASSERT_EQ (0, spiceDcSweep (c->modelA.dcSweepDeck.lines, "VDCINPUT", -9.0, 9.0, 0.25, sweep)) << spiceLastError().message;
    const int out = sweep.columns.indexOf ("outa", true);
    ASSERT_GE (out, 0) << sweep.columns.joinIntoString (",");
    double atZero = 0.0;
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
        if (std::abs (sweep.sweep[i]) < 1e-9)
            atZero = sweep.values[i][(size_t) out];
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
    {
        const double v = sweep.sweep[i];
        const double expected = sweep.values[i][(size_t) out] - atZero;
        // ... and follows a fine sweep as closely as the adaptive sweep's point spacing allows.
        EXPECT_NEAR (expected, table.value (v / table.inputScale), 0.08) << v << " V";

    }
    // Unit slope at 0, and the clipper clips.
    EXPECT_NEAR (1.0, (table.value (0.001) - table.value (-0.001)) / 0.002, 0.02);
    EXPECT_LT (table.value (8.0), 1.0);

    c->buildTransferCurves();
    EXPECT_EQ (1, runner.dcRuns);
    c->storeParameter ("fVPeakToPeak", 18.0, true);
    c->buildTransferCurves();
    EXPECT_DOUBLE_EQ (9.0, c->modelA.clipLevel);
}

TEST (TransferCurves, TriodeStageAnalysisMeasuresAndMeta)
{
    countingModule module;
    countingRunner runner;
    auto c = makeNetlistCircuit<triode_stage<double>> (&module);
    c->setSpiceRunner (&runner);
    c->readSupplyVoltages();
    c->buildTransferCurves();
    EXPECT_EQ (1, runner.operatingPointRuns);
    EXPECT_EQ (2, runner.dcRuns);  // the stage's own sweep and the even points between cut-off and saturation
    const auto* gm = findNamedValue (&c->modelA.definition.metaValues, "gm.v1a");
    ASSERT_NE (nullptr, gm);
    EXPECT_NEAR (-0.00056325, gm->value, 0.00056325 * 0.02);
    ASSERT_GT (c->modelA.transferA.count, 20);
    EXPECT_FALSE (c->sagCurvesReady);

    c->sampleRate = 48000.0;
    c->rebuild();
    c->prepare();
    EXPECT_EQ (1, runner.poleZeroRuns);
    EXPECT_TRUE (c->modelA.builtDeckComplete);
    // The triode enters the small-signal deck as its tangent at the operating point, not at the measured gm.
    EXPECT_TRUE (c->modelA.poleZeroDeckA.text.contains ("\nGm.V1a OutA cathode dcinput cathode 0.0015"))
        << c->modelA.poleZeroDeckA.text;
    // prepare keeps what the rebuild designed at this rate; another rate designs once more.
    c->rebuild();
    EXPECT_EQ (1, runner.poleZeroRuns);
    c->sampleRate = 44100.0;
    c->rebuild();
    c->prepare();
    c->rebuild();
    EXPECT_EQ (2, runner.poleZeroRuns);

    const std::vector<double> frequencies { 20.0, 40.0, 250.0, 500.0, 750.0 };
    std::vector<std::complex<double>> reference;
    ASSERT_EQ (0, spiceAcGains (c->modelA.poleZeroDeckA.lines, frequencies, "InA", "OutA", reference));
    auto& filter = c->modelA.pathFilters[pathFilterInA_OutA];
    EXPECT_TRUE (filter.valid);
    EXPECT_LE (filter.fitError, poleZeroFitBound (0));
    for (size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_GT (std::abs (reference[i]), 10.0) << "a gain stage";

    // Meta answers.
    const auto inz = c->getInputMeta (1, "inz");
    ASSERT_TRUE (inz.isDouble());
    const auto* vpp = findNamedValue (&c->modelA.operatingPointResults, "VVPP");
    const auto* ir4 = findNamedValue (&c->modelA.operatingPointResults, "IR4");
    ASSERT_NE (nullptr, vpp);
    ASSERT_NE (nullptr, ir4);
    EXPECT_DOUBLE_EQ (vpp->value / ir4->value, static_cast<double> (inz));
    EXPECT_EQ (juce::var (1.0), c->getInputMeta (0, "InZ"));  // no "<InAInZ>" measure
    EXPECT_TRUE (c->getInputMeta (1, "other").isVoid());

    const juce::String stats = c->getParameter ("textStats").toString();
    const auto lines = juce::StringArray::fromLines (stats);
    ASSERT_EQ (3, lines.size()) << stats;
    EXPECT_EQ ("Idle current: " + juce::String (ir4->value * 1000.0, 1) + "mA per tube through the plate.", lines[0]);
    EXPECT_TRUE (lines[1].startsWith ("HT voltage: ") && lines[1].endsWith ("V"));
    EXPECT_TRUE (lines[2].startsWith ("Grid - Cathode (effective bias): -"));
    EXPECT_EQ (stats, c->getParameter ("TEXTSTATS").toString());

    const auto outz = c->getOutputMeta (0, "OUTZ");
    ASSERT_TRUE (outz.isDouble());
    EXPECT_GT (static_cast<double> (outz), 10000.0);
    EXPECT_LT (static_cast<double> (outz), 110000.0);
    EXPECT_EQ (1, runner.impedanceRuns);
    EXPECT_EQ (outz, c->getOutputMeta (0, "outz"));
    EXPECT_EQ (1, runner.impedanceRuns);
    // A change that leaves the deck text alone answers from the model without a run.
    c->outputImpedanceCache.fill (-1.0);
    EXPECT_EQ (outz, c->getOutputMeta (0, "outz"));
    EXPECT_EQ (1, runner.impedanceRuns);
    EXPECT_TRUE (c->getOutputMeta (0, "other").isVoid());
}

TEST (TransferCurves, AMeasureThatDividesByZeroCountsAsZeroAndIsReportedOnce)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    countingRunner runner;
    auto c = makeNetlistCircuit<triode_stage<double>>();
    c->setSpiceRunner (&runner);
    // The cathode's change over the sweep less itself: a difference of exactly 0.
    c->modelA.definition.addComponent ({ "<gm.still>", 0.0, "{-fabs(dIR4/(dVcathode-dVcathode))}", 0.0 });
    c->readSupplyVoltages();
    for (int pass = 0; pass < 2; ++pass)
    {
        c->modelA.dcSweepHash = 0;  // sweep again
        c->buildTransferCurves();
        const auto* still = findNamedValue (&c->modelA.definition.metaValues, "gm.still");
        ASSERT_NE (nullptr, still);
        EXPECT_EQ (0.0, still->value);
        const auto* gm = findNamedValue (&c->modelA.definition.metaValues, "gm.v1a");
        ASSERT_NE (nullptr, gm);
        EXPECT_NEAR (-0.00056325, gm->value, 0.00056325 * 0.02);
    }
    EXPECT_EQ (4, runner.dcRuns);  // both passes swept
    ASSERT_EQ (1, notes.texts().size()) << notes.texts().joinIntoString ("\n");
    EXPECT_TRUE (notes.texts()[0].contains ("gm.still")) << notes.texts()[0];
}

TEST (MetaQueries, FailedImpedanceRunIsUnmeasuredNotZero)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    countingRunner runner;
    runner.failing = true;
    auto c = makeNetlistCircuit<rc_lowpass<double>>();
    c->setSpiceRunner (&runner);
    c->sampleRate = 44100.0;
    EXPECT_TRUE (c->getOutputMeta (0, "outz").isVoid());
    EXPECT_EQ (-1.0, c->outputImpedanceCache[0]);
    EXPECT_EQ (0, c->modelA.outputImpedanceHash[0]);
    runner.failing = false;
    const auto outz = c->getOutputMeta (0, "outz");
    ASSERT_TRUE (outz.isDouble());
    EXPECT_EQ (2, runner.impedanceRuns);
    EXPECT_GT (static_cast<double> (outz), 1000.0);
}

namespace
{
// A stage whose input resistor is the impedance of its source, taken as the one resistor measured at 1 kHz (the RC
// source's impedance over the band is a shelf, which would replace the resistor by its network).
void defineLoadedStage (circuit_definition& d)
{
    d.analysisOptions.add ("sourceat1khz");
    d.acNetlist.text = "* Circuit name: loaded\nVA InA 0 0 AC 1 0\nR0 InA N1 {META_OUTZ_RInA}\nR1 N1 OutA 1k\n"
                       "C1 OutA 0 100n";
    d.reducedNetlist.text = "* Circuit name: loaded\nVA InA 0 0 AC 1 0\nR0 InA N1 {META_OUTZ_RInA}\nR1 N1 OutA 1k";
    d.addComponent ({ "META_OUTZ_RInA", 2500.0, {}, 0.0 });
    setPins (d, circuitKind::linear, { "InA" }, { "OutA" });
}
} // namespace

TEST (ParameterChanges, OutputImpedanceNoticeReachesTheLoadedStageOnly)
{
    countingRunner runner;
    auto source = makeNetlistCircuit<rc_lowpass<double>>();
    auto stage = makeDefinedCircuit<double> (defineLoadedStage);
    for (auto* c : std::initializer_list<spicecircuit<double>*> { source.get(), stage.get() })
    {
        c->setSpiceRunner (&runner);
        c->sampleRate = 44100.0;
    }
    EXPECT_TRUE (stage->usesSourceImpedance);
    wire (*source, 0, *stage, "InA", "n1");

    // Before the source is measured the stage sees its own default for the unmeasured source... once measured,
    // the source's impedance.
    stage->rebuild();
    EXPECT_TRUE (stage->modelA.poleZeroDeckA.lines.contains ("R0 InA N1 2500")
                 || stage->modelA.poleZeroDeckA.text.contains ("R0 InA N1 "));
    const int before = runner.poleZeroRuns;
    source->rebuild();
    source->storeParameter ("POSITION_RPOT_TONE", 0.2, true);
    source->parameterChanged ("POSITION_RPOT_TONE", 0.2);  // kind 1: invalidates and announces "outz"
    EXPECT_EQ (before + 3, runner.poleZeroRuns);           // source twice, the stage once
    const double outz = source->outputImpedanceCache[0];
    EXPECT_GT (outz, 0.0);
    EXPECT_TRUE (stage->modelA.poleZeroDeckA.text.contains ("R0 InA N1 " + formatDeckNumber (outz)))
        << stage->modelA.poleZeroDeckA.text;

    // A circuit without source-impedance components ignores the notice.
    const int runs = runner.poleZeroRuns;
    source->parameterChanged ("<meta>", "outz");
    EXPECT_EQ (runs, runner.poleZeroRuns);
}

namespace
{
// A power stage without netlist: its input path stays as constructed.
void definePowerStage (circuit_definition& d)
{
    d.kind = static_cast<int> (circuitKind::powerStage);
    d.inputPins.addArray ({ "InA", "HT", "HT2", "InA_neg" });
    d.outputPins.addArray ({ "OutA", "Feedback" });
}
} // namespace

TEST (ParameterChanges, SpeakerInteractionReappliesTheLastSpeakerText)
{
    countingModule module;
    auto c = makeDefinedCircuit<float> (definePowerStage, &module);
    c->sampleRate = 48000.0;
    EXPECT_EQ (juce::var (2), c->getParameter ("iImpedanceAlgorithm"));
    c->storeParameter ("fSpeakerInteraction", 0.5, true);
    c->parameterChanged ("speakerimpedancegen2", "db=-3 q=0.7 f=120 t=hs,db=2 f=3000 t=eq");
    EXPECT_EQ (juce::String ("hs"), c->speakerFilters[0].type);
    EXPECT_NEAR (-1.5, c->speakerFilters[0].gainDb, 1e-6);
    EXPECT_NEAR (0.7, c->speakerFilters[0].q, 1e-6);
    EXPECT_NEAR (120.0, c->speakerFilters[0].frequencyHz, 1e-4);
    EXPECT_NEAR (1.0, c->speakerFilters[1].gainDb, 1e-6);
    EXPECT_NEAR (0.5, c->speakerFilters[1].q, 1e-6);
    EXPECT_EQ (juce::String ("none"), c->speakerFilters[2].type);
    EXPECT_FALSE (c->fourSpeakerFilters);

    c->storeParameter ("fSpeakerInteraction", 1.0, true);
    c->parameterChanged ("fSpeakerInteraction", 1.0);
    EXPECT_NEAR (-3.0, c->speakerFilters[0].gainDb, 1e-6);
    EXPECT_EQ (juce::String ("hs"), c->speakerFilters[0].type);
    EXPECT_EQ (0, module.refreshes);
    c->parameterChanged ("SpeakerImpedanceGen2", "t=eq,,t=lp");
    EXPECT_TRUE (c->fourSpeakerFilters);
    EXPECT_EQ (1, module.refreshes);  // the four-filter kernel takes over at once
    EXPECT_EQ (8.0, static_cast<double> (c->getOutputMeta (3, "OUTZ")));
}

TEST (Rebuild, TransformerSaturationOfZeroStaysFinite)
{
    auto c = makeDefinedCircuit<float> (definePowerStage);
    c->sampleRate = 48000.0;
    c->storeParameter ("fTransformerSaturation", 0.0, true);
    c->rebuild();
    EXPECT_TRUE (std::isfinite (c->transformer.outputScale));
    EXPECT_TRUE (std::isfinite (c->transformer.process (0.5f)));
    EXPECT_NEAR (std::pow (0.5, 19.0 / 48000.0), c->transformer.leak, 1e-6);
    EXPECT_GT (c->transformer.curve.value (100.0f), c->transformer.curve.value (10.0f));
}

TEST (KernelChoice, ByKindTopologyAndRequest)
{
    auto rc = makeNetlistCircuit<rc_lowpass<float>>();
    EXPECT_EQ ("linearKernel_a2a_Mono", kernelNameOf (*rc, true));
    EXPECT_EQ ("linearKernel_a2a_Stereo", kernelNameOf (*rc, false));
    auto triode = makeNetlistCircuit<triode_stage<float>>();
    EXPECT_EQ ("tubeKernel_a2a_Mono_Plain", kernelNameOf (*triode, true));
    triode->sagCurvesReady = true;
    EXPECT_EQ ("tubeKernel_a2a_Stereo_Sag", kernelNameOf (*triode, false));
    triode->bIsSaggy = false;
    EXPECT_EQ ("tubeKernel_a2a_Stereo_Plain", kernelNameOf (*triode, false));
    triode->bAConly = true;
    EXPECT_EQ ("linearKernel_a2a_Mono", kernelNameOf (*triode, true));
    triode->bAConly = false;
    auto& d = triode->modelA.definition;
    d.hasInB = d.hasOutB = d.hasOutE = true;
    d.hasDirectInB = true;
    EXPECT_EQ ("tubeKernel_ab2eDirect_Plain", kernelNameOf (*triode, true));
    triode->modelA.slewB.setup (44100.0, 1e5);
    EXPECT_EQ ("tubeKernel_ab2eDirect_Slew", kernelNameOf (*triode, true));
    d.hasOutD = true;
    EXPECT_EQ ("bypassMono", kernelNameOf (*triode, true));
    d.kind = static_cast<int> (circuitKind::opAmp);
    EXPECT_EQ ("opampKernel_ab2a_Slew", kernelNameOf (*triode, false));
    d.kind = 9;
    EXPECT_EQ ("bypassStereo", kernelNameOf (*triode, false));
}

TEST (Kernels, OpAmpClampsToHalfThePeakToPeak)
{
    auto c = makeNetlistCircuit<rc_lowpass<double>>();
    c->modelA.definition.kind = static_cast<int> (circuitKind::opAmp);
    c->modelA.clipLevel = 4.5;
    auto f = c->getProcessFunction (true);
    c->getInputPin (0)->zero.left = 7.0f;  // the unconnected pin's own pair; the constructed path passes it on
    f();
    EXPECT_FLOAT_EQ (4.5f, c->getOutputPin (0)->value.left);
    EXPECT_FLOAT_EQ (4.5f, c->getOutputPin (0)->value.right);
    c->getInputPin (0)->zero.left = -7.0f;
    f();
    EXPECT_FLOAT_EQ (-4.5f, c->getOutputPin (0)->value.left);
    c->bAConly = true;
    c->modelA.definition.hasInB = true;
    auto ac = c->getProcessFunction (true);
    c->getInputPin (1)->zero.left = -7.0f;
    ac();
    EXPECT_FLOAT_EQ (-14.0f, c->getOutputPin (0)->value.left);
}

TEST (Kernels, TriodeStageKernelRunsTheFilterAndTheCurve)
{
    auto c = makeNetlistCircuit<triode_stage<float>>();
    c->buildTransferCurves();
    c->sampleRate = 44100.0;
    c->rebuild();
    c->prepare();
    auto mono = c->getProcessFunction (true);
    double peakPositive = 0.0, peakNegative = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        c->getInputPin (0)->zero.left = 2.0f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 440.0 * i / 44100.0));
        mono();
        const float y = c->getOutputPin (0)->value.left;
        ASSERT_TRUE (std::isfinite (y));
        if (i > 22050)
            peakPositive = std::max (peakPositive, (double) y), peakNegative = std::min (peakNegative, (double) y);
    }
    // A loud input is amplified and clipped unevenly by the tube.
    EXPECT_GT (peakPositive - peakNegative, 20.0);
    EXPECT_GT (std::abs (std::abs (peakPositive) - std::abs (peakNegative)), 1.0);
}
} // namespace tubeforge

namespace tubeforge
{
// A power stage reads its halves' curve through its antiderivative where its network asks for it (the Utility 80's
// pair), not where the module's upsampled quality asks it of every stage outside a loop: a stage without a loop
// keeps the kernel it was voiced with at the doubled rate.
TEST (Kernels, PowerStageReadsItsCurveThroughItsAntiderivativeOnlyWhereItsNetworkAsks)
{
    auto c = makeDefinedCircuit<float> (definePowerStage);
    c->sampleRate = 48000.0;
    c->rebuild();
    const std::string plain = kernelNameOf (*c, true);
    ASSERT_EQ (0u, plain.rfind ("powerKernel_", 0)) << plain;
    c->bAntiderivative = true;
    EXPECT_EQ (plain, kernelNameOf (*c, true));
    c->bAntiderivativeByNetwork = true;
    EXPECT_EQ (plain + "_Adaa", kernelNameOf (*c, true));
}

TEST (Kernels, PowerStagePlacementsAgreeWithNeutralSpeakerFilters)
{
    std::vector<std::vector<float>> outputs;
    for (int algorithm = 0; algorithm < 4; ++algorithm)
    {
        auto c = makeDefinedCircuit<float> (definePowerStage);
        c->sampleRate = 48000.0;
        c->storeParameter ("fFeedbackGain", 0.5, true);
        c->storeParameter ("iImpedanceAlgorithm", algorithm, true);
        c->rebuild();
        c->parameterChanged ("SpeakerImpedanceGen2", "t=none,t=none,t=none");
        EXPECT_TRUE (c->fourSpeakerFilters);
        EXPECT_EQ ("powerKernel_alg" + std::to_string (algorithm) + "_Filters4_Plain", kernelNameOf (*c, true));
        c->bAConly = true;
        EXPECT_EQ ("powerKernel_alg" + std::to_string (algorithm) + "_Filters4_AcOnly", kernelNameOf (*c, false));
        auto kernel = c->getProcessFunction (false);
        std::vector<float> out;
        for (int i = 0; i < 2000; ++i)
        {
            c->getInputPin (0)->zero.left = static_cast<float> (std::sin (i * 0.05));
            kernel();
            const auto& o = c->getOutputPin (0)->value;
            const auto& fb = c->getOutputPin (1)->value;
            ASSERT_EQ (o.left, o.right);
            ASSERT_TRUE (std::isfinite (o.left));
            ASSERT_NEAR (0.5f * o.left, fb.left, 1e-6f * (1.0f + std::abs (o.left)));
            out.push_back (o.left);
        }
        outputs.push_back (out);
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR (outputs[0][i], outputs[k][i], 1e-5f) << k << " " << i;
    // The transformer passes the drive's change through its curve: a sine in gives a signal out.
    EXPECT_GT (*std::max_element (outputs[0].begin(), outputs[0].end()), 0.01f);
}
} // namespace tubeforge

namespace tubeforge
{
TEST (TransferCurves, SaggedSupplyGivesTheSecondCurve)
{
    countingRunner runner;
    fakeSupply supply (250.0, 0.9);
    auto c = makeNetlistCircuit<triode_stage<float>>();
    c->setSpiceRunner (&runner);
    wire (supply, 0, *c, "VPP", "ht");
    c->buildTransferCurves();
    EXPECT_DOUBLE_EQ (250.0, static_cast<double> (c->getParameter ("VPP")));
    EXPECT_DOUBLE_EQ (250.0, static_cast<double> (c->getParameter ("VHT")));
    EXPECT_EQ (2, runner.operatingPointRuns);
    EXPECT_EQ (4, runner.dcRuns);  // two sweeps per model
    EXPECT_TRUE (c->modelB.operatingPointDeck.lines.contains ("VHT VPP 0 225"));
    EXPECT_TRUE (c->modelA.operatingPointDeck.lines.contains ("VHT VPP 0 250"));
    ASSERT_TRUE (c->sagCurvesReady);
    EXPECT_EQ ("tubeKernel_a2a_Mono_Sag", kernelNameOf (*c, true));

    // The sagged curve differs from the nominal one; both share the knots.
    auto& t = c->modelA.transferA;
    const float x = -20.0f;
    const int segment = t.findSegment (x);
    EXPECT_NE (t.primaryValue (segment, x), t.alternateValue (segment, x));

    // A second pass over the same circuit simulates nothing.
    c->buildTransferCurves();
    EXPECT_EQ (2, runner.operatingPointRuns);
    EXPECT_EQ (4, runner.dcRuns);

    supply.vdrop = 0.97;
    c->buildTransferCurves();
    EXPECT_FALSE (c->sagCurvesReady);
    // A reading that is no supply voltage keeps the last one; it never becomes a made-up voltage.
    supply.volts = 0.05;
    c->buildTransferCurves();
    EXPECT_DOUBLE_EQ (250.0, static_cast<double> (c->getParameter ("VPP")));
}
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// A diode switch whose open and closed states are two RC low-passes.
void defineDiodeSwitch (circuit_definition& d)
{
    d.acNetlist.text = "* Circuit name: switch\nVA InA 0 0 AC 1 0\nR1 InA OutA 10k\nC1 OutA 0 10n\nC2 OutA 0 100n";
    d.reducedNetlist.text = "* Circuit name: switch\nVA InA 0 0 AC 1 0\nR1 InA OutA 10k";
    d.addSwitch (circuit_switch ("SWITCH_DIODE_OPENED_CLOSED", "C2", "C1", "", ""));
    setPins (d, circuitKind::diodeSwitch, { "InA" }, { "OutA" });
}
} // namespace

TEST (Rebuild, DiodeSwitchAnalysesBothStatesAndLeavesNoSwitchParameter)
{
    countingRunner runner;
    auto c = makeDefinedCircuit<double> (defineDiodeSwitch);
    c->setSpiceRunner (&runner);
    c->sampleRate = 44100.0;
    c->rebuild();
    EXPECT_EQ (2, runner.poleZeroRuns);
    EXPECT_TRUE (c->getParameter ("SWITCH_DIODE_OPENED_CLOSED").isVoid());
    // (the retry scatter has written the values as plain numbers)
    EXPECT_TRUE (c->modelA.poleZeroDeckA.lines.contains ("C1 OutA 0 1e-08"));
    EXPECT_FALSE (c->modelA.poleZeroDeckA.text.contains ("C2 "));
    EXPECT_TRUE (c->modelB.poleZeroDeckA.lines.contains ("C2 OutA 0 1e-07"));
    EXPECT_FALSE (c->modelB.poleZeroDeckA.text.contains ("C1 "));
    const double poleA = c->modelA.pathFilters[pathFilterInA_OutA].activeBank.denominator (0, 0);
    const double poleB = c->modelB.pathFilters[pathFilterInA_OutA].activeBank.denominator (0, 0);
    EXPECT_GT (poleB, poleA);  // the closed state's pole sits lower
    EXPECT_EQ ("diodeSwitchKernel", kernelNameOf (*c, false));
    c->storeParameter ("SWITCH_BYPASSED", true, true);
    c->outputImpedanceCache.fill (5.0);
    c->parameterChanged ("SWITCH_BYPASSED", true);
    EXPECT_TRUE (c->bypassed);
    EXPECT_EQ (-1.0, c->outputImpedanceCache[3]);
    c->parameterChanged ("POSITION_RPOT_AMOUNT", 0.5);
    EXPECT_TRUE (c->getParameter ("SWITCH_DIODE_OPENED_CLOSED").isVoid());
    EXPECT_EQ (2, runner.poleZeroRuns);  // same decks: nothing to run
}
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// A phaser's all-pass stage around one swept resistor.
void defineSweepStage (circuit_definition& d)
{
    // OutA = 2 V(N1) - V(InA): a first-order all-pass around the swept RC.
    d.acNetlist.text = "* Circuit name: sweep\nVA InA 0 0 AC 1 0\nRALLPASSVARIABLE InA N1 10k\nC1 N1 0 10n\n"
                       "E1 N2 0 N1 0 2\nE2 OutA N2 InA 0 -1";
    setPins (d, circuitKind::allPassSweep, { "InA" }, { "OutA" });
}
} // namespace

TEST (Rebuild, AllPassSweepFillsItsTablesAndOscillators)
{
    auto c = makeDefinedCircuit<float> (defineSweepStage);
    ASSERT_NE (nullptr, c->allPassSweepState);
    EXPECT_DOUBLE_EQ (-0.33, static_cast<double> (c->getParameter ("fFeedback")));
    c->sampleRate = 48000.0;
    c->storeParameter ("iFeedbackToStage", 20, true);
    c->rebuild();
    auto& sweep = *c->allPassSweepState;
    EXPECT_GT (sweep.frequencyToPosition.count, 5);
    EXPECT_EQ (15, sweep.feedbackStage);
    EXPECT_GT (sweep.depth, 0.0f);
    c->storeParameter ("iAllPassStages", 40, true);
    c->prepare();
    EXPECT_EQ (16, sweep.stageCount);
    EXPECT_EQ ("allpassKernel_Triangle_Stereo", kernelNameOf (*c, false));
    auto f = c->getProcessFunction (true);
    for (int i = 0; i < 1000; ++i)
    {
        c->getInputPin (0)->zero.left = static_cast<float> (std::sin (i * 0.1));
        f();
        ASSERT_TRUE (std::isfinite (c->getOutputPin (0)->value.left));
    }
    // A second rebuild with the same deck sweeps again only when the deck changed; the tables stay.
    const int points = sweep.frequencyToPosition.count;
    c->rebuild();
    EXPECT_EQ (points, sweep.frequencyToPosition.count);
}

namespace
{
struct absurdSupply
{
    const char* name;
    const char* parameter;
    double volts;
};

class SupplyRefusal : public ::testing::TestWithParam<absurdSupply>
{
};
} // namespace

// A supply no amplifier has (a flipped bit in a saved state) reaches no analysis: the circuit says why and keeps what
// it had, instead of sending the solver searching for minutes.
TEST_P (SupplyRefusal, AbsurdSupplyIsRefusedBeforeAnyAnalysis)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    countingRunner runner;
    auto c = makeNetlistCircuit<triode_stage<double>>();
    c->setSpiceRunner (&runner);
    c->storeParameter (GetParam().parameter, GetParam().volts, true);
    c->readSupplyVoltages();
    c->buildTransferCurves();
    c->sampleRate = 48000.0;
    c->rebuild();
    EXPECT_EQ (0, runner.operatingPointRuns + runner.dcRuns + runner.poleZeroRuns + runner.impedanceRuns);
    EXPECT_TRUE (c->getOutputMeta (0, "outz").isVoid());
    EXPECT_EQ (0, runner.impedanceRuns);
    ASSERT_EQ (1, notes.texts().size()) << notes.texts().joinIntoString ("\n");
    EXPECT_TRUE (notes.texts()[0].contains ("the supply voltage " + juce::String (GetParam().parameter)))
        << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].contains ("outside the range")) << notes.texts()[0];

    // A sound value analyses again.
    c->storeParameter (GetParam().parameter, 300.0, true);
    c->buildTransferCurves();
    EXPECT_GT (runner.dcRuns, 0);
}

INSTANTIATE_TEST_SUITE_P (TransferCurves, SupplyRefusal,
                          ::testing::Values (absurdSupply { "VhtOf1e12", "VHT", 1e12 },
                                             absurdSupply { "VhtOfMinus1e12", "VHT", -1e12 },
                                             absurdSupply { "VhtInfinite", "VHT", std::numeric_limits<double>::infinity() },
                                             absurdSupply { "VhtNotANumber", "VHT", std::numeric_limits<double>::quiet_NaN() },
                                             absurdSupply { "VppOf20kV", "VPP", 20000.0 },
                                             absurdSupply { "Vht2Of1e9", "VHT2", 1e9 }),
                          [] (const ::testing::TestParamInfo<absurdSupply>& info) { return std::string (info.param.name); });
} // namespace tubeforge
