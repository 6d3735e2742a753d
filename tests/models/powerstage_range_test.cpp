// The power stage held to working ground: parameters out of range clamped to a working stage (never NaN, never
// the input passed through), and in every form of the kernel the halves' balance (swapped drives invert the outputs)
// and the float stage against the double one.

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
// Parameters out of range

struct rangeCase
{
    const char* label;
    const char* setting;
    const char* kernel;  // the kernel the stage runs
    bool reported;       // said once to the user
};

std::ostream& operator<< (std::ostream& s, const rangeCase& c) { return s << c.label; }

const rangeCase rangeCases[] = {
    { "SaturationZero", "fTransformerSaturation=0", "powerKernel_alg2_Filters2_Plain", false },
    { "SaturationNaN", "fTransformerSaturation=nan", "powerKernel_alg2_Filters2_Plain", false },
    { "LeakageNegative", "fTransformerLeakage=-3", "powerKernel_alg2_Filters2_Plain", false },
    { "FeedbackGainNaN", "fFeedbackGain=nan", "powerKernel_alg2_Filters2_Plain", false },
    { "PlacementAboveThree", "iImpedanceAlgorithm=7", "powerKernel_alg3_Filters2_Plain", true },
    { "PlacementNegative", "iImpedanceAlgorithm=-2", "powerKernel_alg0_Filters2_Plain", true },
    { "PlacementHuge", "iImpedanceAlgorithm=1e30", "powerKernel_alg3_Filters2_Plain", true },
    { "PlacementNaN", "iImpedanceAlgorithm=nan", "powerKernel_alg0_Filters2_Plain", true },
    { "TonecutPotBeyondItsTravel", "POSITION_RPOT_TONECUT=3", "powerKernel_alg2_Filters2_Plain", false },
};

class PowerStageRange : public ::testing::TestWithParam<rangeCase>
{
};

TEST_P (PowerStageRange, ClampedToAWorkingStageNeverNaNNeverPassThrough)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    powerStage<float> s ("standard_powerstage_f", { GetParam().setting });
    ASSERT_NE (nullptr, s.c);
    EXPECT_EQ (std::string (GetParam().kernel), test::kernelNameOf (*s.c, false));
    s.step = s.c->getProcessFunction (true);  // asked again: said once only
    EXPECT_EQ (GetParam().reported ? 1u : 0u, notes.entries().size()) << notes.texts().joinIntoString ("\n");
    if (GetParam().reported)
    {
        EXPECT_TRUE (notes.texts()[0].contains ("iImpedanceAlgorithm")) << notes.texts()[0];
    }
    EXPECT_TRUE (std::isfinite ((double) s.c->feedbackGain));
    double energy = 0.0;
    for (double level : { 0.01, 10.0, 1000.0 })
        for (int i = 0; i < 4800; ++i)
        {
            s.drive (level * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
            ASSERT_TRUE (std::isfinite (s.out (0)) && std::isfinite (s.out (1))) << level << ", sample " << i;
            ASSERT_LT (std::abs (s.out (0)), 1e4);
            energy += (double) s.out (0) * s.out (0);
        }
    EXPECT_GT (energy, 0.0);
}

INSTANTIATE_TEST_SUITE_P (Settings, PowerStageRange, ::testing::ValuesIn (rangeCases),
                          [] (const ::testing::TestParamInfo<rangeCase>& i) { return std::string (i.param.label); });
//======================================================================================================================
// Balance

// The halves are alike: each runs its own drive through the same path, speaker filters (before the transformer) and
// curve, so swapping the drives of the two halves turns the transformer's drive round and both outputs come out
// inverted, to the bit. And the float stage plays as the double one, in phase and within -30 dB (its own tables and
// designs are rounded to float; a hard drive reads the curve where it bends most). Every form of the kernel in both
// precisions (speaker filters before the transformer, split around it, after it or after the post low-pass, two or
// four of them; the nominal curve, the sagging mix of both curves, the AC-only stage), driven by a hard, unbalanced
// push-pull chord through the 8808 stage.
struct balanceCase
{
    const char* label;
    int algorithm;
    bool fourFilters;
    enum { plain, sag, acOnly } curve;
    const char* kernel;
};

std::ostream& operator<< (std::ostream& s, const balanceCase& c) { return s << c.label; }

const balanceCase balanceCases[] = {
    { "BeforeTransformerTwoFiltersPlain", 2, false, balanceCase::plain, "powerKernel_alg2_Filters2_Plain" },
    { "BeforeTransformerTwoFiltersSag", 2, false, balanceCase::sag, "powerKernel_alg2_Filters2_Sag" },
    { "BeforeTransformerTwoFiltersAcOnly", 2, false, balanceCase::acOnly, "powerKernel_alg2_Filters2_AcOnly" },
    { "BeforeTransformerFourFiltersSag", 2, true, balanceCase::sag, "powerKernel_alg2_Filters4_Sag" },
    { "SplitThreeOfFourBeforeSag", 1, true, balanceCase::sag, "powerKernel_alg1_Filters4_Sag" },
    { "SplitOneOfTwoBeforePlain", 1, false, balanceCase::plain, "powerKernel_alg1_Filters2_Plain" },
    { "AfterTransformerTwoFiltersPlain", 0, false, balanceCase::plain, "powerKernel_alg0_Filters2_Plain" },
    { "AfterTransformerFourFiltersSag", 0, true, balanceCase::sag, "powerKernel_alg0_Filters4_Sag" },
    { "AfterPostLowPassTwoFiltersPlain", 3, false, balanceCase::plain, "powerKernel_alg3_Filters2_Plain" },
    { "AfterPostLowPassFourFiltersSag", 3, true, balanceCase::sag, "powerKernel_alg3_Filters4_Sag" },
};

class PowerStageBalance : public ::testing::TestWithParam<balanceCase>
{
protected:
    template <typename T>
    void swappedDrivesInvertTheOutputs();
};

template <typename T>
void PowerStageBalance::swappedDrivesInvertTheOutputs()
{
    const auto& p = GetParam();
    const auto& row = classNamed ("standard_powerstage_8808");
    const char* const speaker = p.fourFilters
                                    ? "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0, t=eq f=3000 db=-4 q=2, t=lp f=9000 q=0.7"
                                    : "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0";
    test::fakeSupply tap (row.vht, 0.8);
    tap.outputs[0].value = { (float) row.vht, 0.3f };
    const juce::StringArray settings { "iImpedanceAlgorithm=" + juce::String (p.algorithm) };
    test::fakeSupply* supply = p.curve == balanceCase::sag ? &tap : nullptr;
    powerStage<T> s (row.name, settings, supply), swapped (row.name, settings, supply);
    powerStage<double> reference (row.name, settings, supply);
    auto prepared = [&] (auto& stage) {
        ASSERT_NE (nullptr, stage.c);
        stage.c->parameterChanged ("SpeakerImpedanceGen2", speaker);
        stage.c->bAConly = p.curve == balanceCase::acOnly;
        stage.c->prepare();
        stage.step = stage.c->getProcessFunction (false);
        ASSERT_EQ (std::string (p.kernel), test::kernelNameOf (*stage.c, false));
    };
    prepared (s);
    prepared (swapped);
    prepared (reference);
    // A chord plucked twice a second, its peaks near 40 V on a grid: well into the curve. The second half is driven a
    // tenth weaker and a little offset, as a phase splitter's unequal halves are.
    double energy = 0.0, difference = 0.0;
    for (int i = 0; i < 24000; ++i)
    {
        const double t = (double) (i % 12000) / rate, w = 2.0 * juce::MathConstants<double>::pi;
        const double x = 40.0 * std::exp (-4.0 * t)
                         * (0.6 * std::sin (w * 110.0 * t) + 0.3 * std::sin (w * 165.0 * t) + 0.1 * std::sin (w * 440.0 * t));
        const auto first = (float) x, second = (float) (-0.9 * x + 0.5);
        s.a.left = s.a.right = swapped.b.left = swapped.b.right = reference.a.left = reference.a.right = first;
        s.b.left = s.b.right = swapped.a.left = swapped.a.right = reference.b.left = reference.b.right = second;
        s.step.function (s.step.object);
        swapped.step.function (swapped.step.object);
        reference.step.function (reference.step.object);
        ASSERT_EQ (-s.out (0), swapped.out (0)) << "OutA, sample " << i;
        ASSERT_EQ (-s.out (1), swapped.out (1)) << "Feedback, sample " << i;
        energy += (double) reference.out (0) * reference.out (0);
        difference += ((double) s.out (0) - reference.out (0)) * ((double) s.out (0) - reference.out (0));
    }
    ASSERT_GT (energy, 0.0);
    EXPECT_LT (10.0 * std::log10 (difference / energy + 1e-30), -30.0) << "against the double stage";
}

TEST_P (PowerStageBalance, SwappedDrivesInvertTheOutputsInFloat) { swappedDrivesInvertTheOutputs<float>(); }
TEST_P (PowerStageBalance, SwappedDrivesInvertTheOutputsInDouble) { swappedDrivesInvertTheOutputs<double>(); }

INSTANTIATE_TEST_SUITE_P (KernelForms, PowerStageBalance, ::testing::ValuesIn (balanceCases),
                          [] (const ::testing::TestParamInfo<balanceCase>& i) { return std::string (i.param.label); });

} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// A single-ended pentode driven hard (its cut-off and its knee) on a supply sagged by its full depth (its sag factor
// at 0: the sagged curve alone) swings less than on its stiff supply by more than the supply's own share: its
// transformer's plate rests at the supply and falls with it, and its screen's lower voltage draws less current, which
// takes its room towards cut-off down as well (the Sundowner's EL34 on 490 V sagged by 6.1 %: 53 -> 30 mA). Swept on
// its stand-in resistor from the supply, its plate's rest rose as its current fell and won back the room its
// transformer's plate loses: its swing fell by the supply's share alone (465 against 495 V peak to peak), and a loud
// note on the Sundowner played louder with sag than without.
TEST (PowerStageSaggedSwing, aHardDrivenPentodeSwingsLessOnItsSaggedSupplyThanBySupplysShare)
{
    const double volts = 490.0, ratio = 0.9388;
    auto swing = [&] (float factor) {
        test::fakeSupply tap (volts, ratio);
        tap.outputs[0].value = { (float) volts, factor };
        powerStage<double> s ("standard_powerstage_sundowner", { "META_SAGGEDPLATEREST=1" }, &tap);
        EXPECT_TRUE (s.c->sagCurvesReady);
        double high = 0.0, low = 0.0;
        for (int i = 0; i < (int) (0.5 * rate); ++i)
        {
            // Its single-ended drive: InA alone.
            s.a.left = s.a.right = (float) (200.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / rate));
            s.step.function (s.step.object);
            if (i > (int) (0.3 * rate))
                high = std::max (high, (double) s.out (0)), low = std::min (low, (double) s.out (0));
        }
        return std::pair<double, double> (high, low);
    };
    const auto stiff = swing (1.0f), sagged = swing (0.0f);
    std::cout << "peaks stiff " << stiff.first << " / " << stiff.second << ", sagged " << sagged.first << " / " << sagged.second << "\n";
    EXPECT_LT (sagged.first, stiff.first);
    EXPECT_GT (sagged.second, stiff.second);
    EXPECT_LT (sagged.first - sagged.second, (ratio - 0.03) * (stiff.first - stiff.second));
}
} // namespace
} // namespace tubeforge
