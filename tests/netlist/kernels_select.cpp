// The kernel selection as a table of cases: kind, definition flags, options, precision and request form give one
// kernel name; and the same choice taken from a live circuit.

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "tests/netlist/testcircuits.h"

#include <gtest/gtest.h>

#include <limits>

#include <set>
#include <string>

namespace tubeforge
{
namespace
{
// Flags in the order InA, InB, OutA, OutB, OutC, OutD, OutE as a string of 0 and 1, then the direct inputs.
kernelChoiceInputs inputs (int kind, const char* flags, const char* options = "")
{
    kernelChoiceInputs k;
    k.kind = kind;
    bool* f[] = { &k.usesInA, &k.usesInB, &k.usesOutA, &k.usesOutB, &k.usesOutC, &k.usesOutD, &k.usesOutE,
                  &k.usesDirectInA, &k.usesDirectInB };
    for (int i = 0; flags[i] != 0 && i < 9; ++i)
        *f[i] = flags[i] == '1';
    const std::string o (options);
    auto has = [&] (const char* word) { return (" " + o + " ").find (std::string (" ") + word + " ") != std::string::npos; };
    k.acOnly = has ("aconly");
    k.saggy = ! has ("notsaggy");
    k.simplified = has ("simplified");
    k.sagCurveReady = has ("sagready");
    k.slewA = has ("slewA");
    k.slewB = has ("slewB");
    k.antiderivative = has ("adaa");
    k.speakerFiltersExtended = has ("four");
    k.hasAllPassSweep = ! has ("nosweep");
    k.feedbackClip = has ("feedbackclip");
    k.bypassLoop = has ("bypassloop");
    k.coupledLoop = has ("coupledloop");
    k.plateLoad = has ("plateload");
    k.cathodeShift = has ("cathodeshift");
    k.pairCathode = has ("paircathode");
    for (int a = -1; a <= 4; ++a)
        if (has (("alg" + std::to_string (a)).c_str()))
            k.impedanceAlgorithm = a;
    for (int t = -1; t <= 2; ++t)
        if (has (("osc" + std::to_string (t)).c_str()))
            k.oscillatorType = t;
    return k;
}

struct selectionCase
{
    int kind;
    const char* flags;
    const char* options;
    bool doublePrecision;
    bool mono;
    const char* kernel;
};

const char* const a2a = "1010000";
const char* const ab2a = "1110000";
const char* const ab2c = "1110100";
const char* const a2c = "1010100";
const char* const a2ab = "1011000";
const char* const ab2ab = "1111000";
const char* const ab2cd = "1111110";
const char* const a2cd = "1011110";
const char* const a2ad = "1011010";
const char* const ab2e = "1111001";

const selectionCase cases[] = {
    // Linear kinds: topology and form only.
    { 1, a2a, "", false, true, "linearKernel_a2a_Mono" },
    { 1, a2a, "aconly sagready slewA", true, false, "linearKernel_a2a_Stereo" },
    { 7, a2ab, "", false, true, "linearKernel_a2ab_Mono" },
    { 1, a2ab, "", true, false, "linearKernel_a2ab_Stereo" },
    { 1, ab2a, "", false, false, "linearKernel_ab2a_Stereo" },
    { 7, ab2ab, "slewB", true, true, "linearKernel_ab2ab_Mono" },
    { 1, a2c, "", false, false, "bypassStereo" },
    { 1, "0010000", "", false, true, "bypassMono" },
    // Tube stages, a2a: form and option.
    { 2, a2a, "", false, true, "tubeKernel_a2a_Mono_Plain" },
    { 2, a2a, "", true, false, "tubeKernel_a2a_Stereo_Plain" },
    { 2, a2a, "sagready", false, true, "tubeKernel_a2a_Mono_Sag" },
    { 2, a2a, "sagready notsaggy", false, true, "tubeKernel_a2a_Mono_Plain" },
    { 2, a2a, "slewA", false, false, "tubeKernel_a2a_Stereo_Slew" },
    { 2, a2a, "slewB", true, true, "tubeKernel_a2a_Mono_Slew" },
    { 2, a2a, "sagready slewA slewB", true, false, "tubeKernel_a2a_Stereo_SagSlew" },
    { 2, a2a, "aconly sagready slewA", false, true, "linearKernel_a2a_Mono" },
    { 2, a2a, "aconly", true, false, "linearKernel_a2a_Stereo" },
    { 2, a2a, "simplified", false, true, "tubeKernel_a2a_Mono_Plain" },
    // Other topologies: mono-form only.
    { 2, ab2a, "", false, false, "tubeKernel_ab2a_Plain" },
    { 2, ab2a, "aconly", false, true, "tubeKernel_ab2a_AcOnly" },
    { 2, ab2a, "aconly", true, true, "linearKernel_ab2a_Mono" },
    { 2, ab2c, "sagready", true, false, "tubeKernel_ab2c_Sag" },
    { 12, a2c, "slewA", false, true, "tubeKernel_a2c_Slew" },
    { 4, a2c, "aconly", true, false, "tubeKernel_a2c_AcOnly" },
    { 2, a2ab, "aconly", false, false, "tubeKernel_a2ab_AcOnly" },
    { 2, ab2ab, "sagready slewB", true, true, "tubeKernel_ab2ab_SagSlew" },
    { 2, ab2cd, "", false, false, "tubeKernel_ab2cd_Plain" },
    { 2, a2cd, "slewA", false, true, "tubeKernel_a2cd_Slew" },
    { 2, a2ad, "sagready", true, false, "tubeKernel_a2ad_Sag" },
    { 2, ab2e, "", false, true, "tubeKernel_ab2e_Plain" },
    { 2, "111100110", "", false, true, "tubeKernel_ab2eDirect_Plain" },
    { 2, "111100101", "sagready slewA", true, false, "tubeKernel_ab2eDirect_SagSlew" },
    { 2, "111101100", "", false, true, "bypassMono" },  // OutD and OutE together: no topology
    { 2, "0010000", "", false, false, "bypassStereo" },
    { 4, "101000010", "", false, true, "tubeKernel_a2a_Mono_Plain" },  // direct flags only matter for ab2e
    // A plate solved against the network its class carries: one input to one output, plain or sagged, with or
    // without antiderivatives; a slew chain or an AC-only stage keeps its own.
    { 2, a2a, "plateload", false, true, "tubeKernel_a2a_Mono_Plain_Load" },
    { 2, a2a, "plateload sagready adaa", false, false, "tubeKernel_a2a_Stereo_Sag_Adaa_Load" },
    { 2, a2a, "plateload adaa", true, true, "tubeKernel_a2a_Mono_Plain_Adaa_Load" },
    { 2, a2a, "plateload slewA", false, true, "tubeKernel_a2a_Mono_Slew" },
    { 2, a2a, "plateload aconly", false, true, "linearKernel_a2a_Mono" },
    { 2, a2c, "plateload", false, true, "tubeKernel_a2c_Plain" },
    // The curve read inside the loop a bypassed source closes: one input to one output, without slew, sag or
    // antiderivatives.
    { 12, a2a, "bypassloop", false, true, "tubeKernel_a2a_Mono_Loop" },
    { 12, a2a, "bypassloop", true, false, "tubeKernel_a2a_Stereo_Loop" },
    { 12, a2a, "bypassloop aconly", false, true, "linearKernel_a2a_Mono" },
    { 12, a2a, "bypassloop slewA", false, true, "tubeKernel_a2a_Mono_Slew" },
    { 2, a2a, "bypassloop sagready", false, true, "tubeKernel_a2a_Mono_Sag" },
    { 12, a2a, "bypassloop adaa", false, true, "tubeKernel_a2a_Mono_Plain_Adaa" },
    { 12, a2c, "bypassloop", false, true, "tubeKernel_a2c_Plain" },
    // The curve read inside the loop a coupling capacitor closes from the plate to the grid: one input to the output
    // behind it, with or without antiderivatives, in mono or stereo; a slew chain, a sagged curve or an AC-only stage
    // keeps its own.
    { 2, a2c, "coupledloop", false, true, "tubeKernel_a2c_CoupledLoop" },
    { 2, a2c, "coupledloop adaa", true, false, "tubeKernel_a2c_CoupledLoop_Adaa" },
    { 2, a2c, "coupledloop slewA", false, true, "tubeKernel_a2c_Slew" },
    { 2, a2c, "coupledloop sagready adaa", false, true, "tubeKernel_a2c_Sag_Adaa" },
    { 2, a2c, "coupledloop aconly", false, true, "tubeKernel_a2c_AcOnly" },
    { 2, a2a, "coupledloop", false, true, "tubeKernel_a2a_Mono_Plain" },
    // The curve read inside the loop a bypassed cathode closes: one input to one output (mono or stereo) or two mixed
    // at one grid to the output behind the plate, plain or sagged, with or without antiderivatives; a slew chain or an
    // AC-only stage keeps its own, as does a topology without such kernels.
    { 2, a2a, "cathodeshift", false, true, "tubeKernel_a2a_Mono_Plain_Cathode" },
    { 2, a2a, "cathodeshift sagready adaa", true, false, "tubeKernel_a2a_Stereo_Sag_Adaa_Cathode" },
    { 2, a2a, "cathodeshift adaa", false, true, "tubeKernel_a2a_Mono_Plain_Adaa_Cathode" },
    { 2, a2a, "cathodeshift sagready", false, false, "tubeKernel_a2a_Stereo_Sag_Cathode" },
    { 2, a2a, "cathodeshift slewA", false, true, "tubeKernel_a2a_Mono_Slew" },
    { 2, a2a, "cathodeshift aconly", false, true, "linearKernel_a2a_Mono" },
    { 2, ab2c, "cathodeshift", false, true, "tubeKernel_ab2c_Plain_Cathode" },
    { 2, ab2c, "cathodeshift sagready adaa", true, false, "tubeKernel_ab2c_Sag_Adaa_Cathode" },
    { 2, ab2c, "cathodeshift slewB", false, true, "tubeKernel_ab2c_Slew" },
    { 2, ab2c, "cathodeshift aconly", false, true, "tubeKernel_ab2c_AcOnly" },
    { 2, a2c, "cathodeshift", false, true, "tubeKernel_a2c_Plain" },
    // Tables read through their antiderivatives: every tube-stage option but AC-only, which reads no table; the
    // op-amps' limits the same way.
    { 2, a2a, "adaa", false, true, "tubeKernel_a2a_Mono_Plain_Adaa" },
    { 2, a2a, "adaa sagready slewA", true, false, "tubeKernel_a2a_Stereo_SagSlew_Adaa" },
    { 2, a2a, "adaa aconly", false, true, "linearKernel_a2a_Mono" },
    { 2, ab2a, "adaa sagready", false, true, "tubeKernel_ab2a_Sag_Adaa" },
    { 2, ab2a, "adaa aconly", false, true, "tubeKernel_ab2a_AcOnly" },
    { 12, a2c, "adaa slewA", true, true, "tubeKernel_a2c_Slew_Adaa" },
    { 2, ab2ab, "adaa", false, true, "tubeKernel_ab2ab_Plain_Adaa" },
    { 2, "111100110", "adaa sagready", true, true, "tubeKernel_ab2eDirect_Sag_Adaa" },
    { 3, a2a, "adaa", false, true, "softClipKernel_Mono_Plain" },
    { 5, a2a, "adaa", false, true, "opampKernel_a2a_Plain_Adaa" },
    { 5, a2a, "adaa slewA", true, false, "opampKernel_a2a_Slew_Adaa" },
    { 5, ab2a, "adaa", false, true, "opampKernel_ab2a_Plain_Adaa" },
    { 5, ab2a, "adaa slewB", true, true, "opampKernel_ab2a_Slew_Adaa" },
    { 5, ab2a, "adaa aconly", false, true, "opampKernel_ab2a_AcOnly" },
    { 8, a2a, "alg0 adaa", false, true, "powerKernel_alg0_Filters2_Plain_Adaa" },
    { 8, a2a, "alg2 four sagready adaa", true, false, "powerKernel_alg2_Filters4_Sag_Adaa" },
    { 8, a2a, "alg1 adaa aconly", false, true, "powerKernel_alg1_Filters2_AcOnly" },
    // Soft clip: form and slew.
    { 3, a2a, "", false, true, "softClipKernel_Mono_Plain" },
    { 3, a2a, "slewB aconly", true, false, "softClipKernel_Stereo_Slew" },
    // Clipping across the feedback capacitor: its own kernel, unless slewed or AC-only.
    { 3, a2a, "feedbackclip", false, true, "softClipKernel_Mono_Feedback" },
    { 3, a2a, "feedbackclip", true, false, "softClipKernel_Stereo_Feedback" },
    { 3, a2a, "feedbackclip slewA", false, true, "softClipKernel_Mono_Slew" },
    { 3, a2a, "feedbackclip aconly", false, true, "softClipKernel_Mono_Plain" },
    // ... read through its curve's antiderivative where the network asks for it.
    { 3, a2a, "feedbackclip adaa", false, true, "softClipKernel_Mono_Feedback_Adaa" },
    { 3, a2a, "feedbackclip adaa", true, false, "softClipKernel_Stereo_Feedback_Adaa" },
    { 3, a2a, "feedbackclip adaa slewA", false, true, "softClipKernel_Mono_Slew" },
    { 3, a2a, "feedbackclip adaa aconly", false, true, "softClipKernel_Mono_Plain" },
    // Op-amps: AC-only, input B, slew; form ignored.
    { 5, a2a, "aconly slewA", false, false, "linearKernel_a2a_Mono" },
    { 5, ab2a, "aconly", true, true, "opampKernel_ab2a_AcOnly" },
    { 5, a2a, "", false, false, "opampKernel_a2a_Plain" },
    { 5, a2a, "slewA", true, true, "opampKernel_a2a_Slew" },
    { 5, ab2a, "", false, true, "opampKernel_ab2a_Plain" },
    { 5, "0100000", "slewB", true, false, "opampKernel_ab2a_Slew" },
    // Power stages: algorithm, filter count, AC-only before sag; form only for the bypass.
    { 8, a2a, "alg0", false, true, "powerKernel_alg0_Filters2_Plain" },
    { 8, a2a, "alg1 four sagready", true, false, "powerKernel_alg1_Filters4_Sag" },
    { 8, a2a, "alg2 four sagready aconly", false, false, "powerKernel_alg2_Filters4_AcOnly" },
    { 8, a2a, "alg3 sagready notsaggy slewA", true, true, "powerKernel_alg3_Filters2_Plain" },
    { 8, a2a, "alg4", false, true, "bypassMono" },
    { 8, a2a, "alg-1", true, false, "bypassStereo" },
    // A pair whose cathode climbs: its own kernel on the plain and sagged curves, not through their antiderivatives.
    { 8, a2a, "alg2 paircathode", false, true, "powerKernel_alg2_Filters2_Plain_Cathode" },
    { 8, a2a, "alg1 four sagready paircathode", true, false, "powerKernel_alg1_Filters4_Sag_Cathode" },
    { 8, a2a, "alg0 paircathode adaa", false, true, "powerKernel_alg0_Filters2_Plain_Adaa" },
    { 8, a2a, "alg0 paircathode aconly", false, true, "powerKernel_alg0_Filters2_AcOnly" },
    // Diode switch: one kernel.
    { 10, a2a, "", false, false, "diodeSwitchKernel" },
    { 10, "", "aconly", true, true, "diodeSwitchKernel" },
    // All-pass sweep: oscillator and form.
    { 11, a2a, "osc1", false, true, "allpassKernel_Sine_Mono" },
    { 11, a2a, "osc1", true, false, "allpassKernel_Sine_Stereo" },
    { 11, a2a, "osc0", false, false, "allpassKernel_Triangle_Stereo" },
    { 11, a2a, "osc2", true, true, "allpassKernel_Triangle_Mono" },
    { 11, a2a, "osc-1", false, true, "allpassKernel_Triangle_Mono" },
    { 11, a2a, "osc1 nosweep", false, true, "bypassMono" },
    // Supplies, kind 6, unknown kinds: bypass.
    { 9, a2a, "", false, true, "bypassMono" },
    { 6, a2a, "", true, false, "bypassStereo" },
    { 0, a2a, "", false, false, "bypassStereo" },
    { 13, a2a, "", true, true, "bypassMono" },
};
} // namespace

TEST (KernelSelection, TableOfCases)
{
    for (const auto& c : cases)
    {
        const auto k = selectNetlistKernel (inputs (c.kind, c.flags, c.options), c.doublePrecision, c.mono);
        ASSERT_NE (nullptr, k.function) << c.kernel;
        EXPECT_STREQ (c.kernel, k.name) << "kind " << c.kind << " flags " << c.flags << " options \"" << c.options
                                        << "\" " << (c.doublePrecision ? "double" : "float") << (c.mono ? " mono" : " stereo");
        EXPECT_EQ (k.function, findNetlistKernel (c.kernel, c.doublePrecision).function);
    }
}

TEST (KernelSelection, EveryCombinationIsItsOwnFunction)
{
    for (const bool precision : { false, true })
    {
        std::set<processFunction::function_type> functions;
        std::set<std::string> names;
        for (int i = 0; i < netlistKernelCount (precision); ++i)
        {
            const auto k = netlistKernelAt (i, precision);
            EXPECT_TRUE (names.insert (k.name).second) << k.name;
            EXPECT_TRUE (functions.insert (k.function).second) << k.name;
        }
        // 2 bypass, 8 linear, 8 + 2 + 50 tube (2 clipping inside a loop), 2 tube inside a coupled loop (1 through its
        // antiderivative), 8 + 40 tube through antiderivatives, 8 tube whose plate drives its network, 12 tube whose
        // bypassed cathode shifts its bias, 4 + 2 + 2 soft clip (2 clipping across the feedback capacitor, 2 of them
        // through the curve's antiderivative), 5 + 4 op-amp (4 with the limit through its antiderivative), 1 diode
        // switch, 4 all-pass, 24 + 16 + 16 power (16 with the halves' curve through its antiderivative, 16 with the
        // pair's cathode climbing).
        EXPECT_EQ (218, netlistKernelCount (precision));
    }
    // The two precisions never share a function: each kernel keeps its precision's rules.
    EXPECT_NE (findNetlistKernel ("tubeKernel_ab2ab_Plain", false).function,
               findNetlistKernel ("tubeKernel_ab2ab_Plain", true).function);
}

TEST (KernelSelection, LiveCircuitAnswersFromItsState)
{
    auto c = test::makeNetlistCircuit<test::triode_stage<float>>();
    for (const bool mono : { true, false })
    {
        const auto pf = c->getProcessFunction (mono);
        // The kernel's object is the circuit's kernel state, not the circuit.
        EXPECT_EQ (static_cast<void*> (static_cast<kernelState<float>*> (c.get())), pf.object);
        EXPECT_EQ (netlistProcessFunction (*c, mono).function, pf.function);
    }
    // The reset hook handed out with the kernel works on the same state.
    const auto reset = c->getNonFiniteReset();
    EXPECT_EQ (reset.object, c->getProcessFunction (true).object);
    ASSERT_FALSE (reset.isNull());
    EXPECT_FALSE (reset());
    c->outputs[0].value.left = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (reset());
    EXPECT_EQ (c->outputs[0].value.left, 0.0f);
    EXPECT_EQ ("tubeKernel_a2a_Mono_Plain", test::kernelNameOf (*c, true));
    EXPECT_EQ ("tubeKernel_a2a_Stereo_Plain", test::kernelNameOf (*c, false));
    c->sagCurvesReady = true;
    c->modelA.slewB.setup (48000.0, 1e5);
    EXPECT_EQ ("tubeKernel_a2a_Stereo_SagSlew", test::kernelNameOf (*c, false));
    c->bIsSaggy = false;
    EXPECT_EQ ("tubeKernel_a2a_Mono_Slew", test::kernelNameOf (*c, true));
    c->bAntiderivative = true;
    EXPECT_EQ ("tubeKernel_a2a_Mono_Slew_Adaa", test::kernelNameOf (*c, true));
    c->bAConly = true;
    EXPECT_EQ ("linearKernel_a2a_Mono", test::kernelNameOf (*c, true));
}

TEST (KernelSelection, DoubleCircuitGetsTheDoubleKernels)
{
    auto c = test::makeNetlistCircuit<test::triode_stage<double>>();
    EXPECT_EQ (findNetlistKernel ("tubeKernel_a2a_Mono_Plain", true).function, c->getProcessFunction (true).function);
    EXPECT_EQ ("tubeKernel_a2a_Stereo_Plain", test::kernelNameOf (*c, false));
}
} // namespace tubeforge
