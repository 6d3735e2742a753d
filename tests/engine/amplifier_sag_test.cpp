// Supply sag in the complete amplifiers whose supplies sag under their own power stages (the factory "Quill AC30" and
// "Ashgrove Dual"): a loud burst pulls the supply's first tap down and lowers the amplifier's output against its
// sag-free copy (every circuit "bIsSaggy" 0); both recover after the burst at the pace of the supply's reservoir.
#include "tests/engine/amplifierrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tubeforge
{
namespace
{
using test::amplifierRun;
using test::trace;

constexpr double burst = 0.7;

// Settles on the probe, plays the burst, then the probe again; the windows before the burst are dropped but the last
// 0.2 s of them, which give the references. The probe stays quiet for the amplifier's gain and the spans follow its
// reservoir (times in seconds).
struct burstResult
{
    double tapIdle = 0, gainIdle = 0;
    trace after, during;
};

burstResult runBurst (amplifierRun& r, const test::saggingAmplifier& amplifier)
{
    burstResult result;
    trace before;
    r.play (before, amplifier.probe, amplifier.settleSeconds);
    const auto last = [] (const std::vector<double>& v) { return std::vector<double> (v.end() - 10, v.end()); };
    const auto tail = last (before.tap), gains = last (before.outputPeak);
    result.tapIdle = *std::min_element (tail.begin(), tail.end());
    result.gainIdle = *std::max_element (gains.begin(), gains.end()) / amplifier.probe;
    r.play (result.during, burst, amplifier.burstSeconds);
    r.play (result.after, amplifier.probe, amplifier.recoverySeconds);
    return result;
}

double meanOfLast (const std::vector<double>& v, size_t n)
{
    double sum = 0.0;
    for (size_t k = v.size() - n; k < v.size(); ++k)
        sum += v[k];
    return sum / (double) n;
}

class AmplifierSag : public ::testing::TestWithParam<test::saggingAmplifier>
{
};

// The amplifier with sag and its sag-free copy play the same burst: the supply's tap sinks and recovers at the pace
// of its reservoir, the output under the burst falls below that of the copy, and after the burst the two play the
// probe alike again. The copy's tap does not move.
TEST_P (AmplifierSag, aLoudBurstLowersTheTapAndTheGainAndBothRecover)
{
    const auto& amplifier = GetParam();
    amplifierRun saggy (amplifier.module, amplifier.supplyType), stiff (amplifier.saglessUuid, amplifier.supplyType);
    ASSERT_NE (nullptr, saggy.module);
    ASSERT_NE (nullptr, saggy.supply);
    ASSERT_NE (nullptr, stiff.module);
    ASSERT_NE (nullptr, stiff.supply);
    const auto on = runBurst (saggy, amplifier), off = runBurst (stiff, amplifier);

    // The tap: down by more than 3 % under the burst (or the amplifier's own least drop), back within 0.5 % at the
    // end, half way back after about the reservoir's time constant (its capacitors on the load the power stage
    // reported, or its settling corner's).
    const auto& tap = on.after.tap;
    const double deepest = *std::min_element (on.during.tap.begin(), on.during.tap.end());
    const double tau = amplifier.settlingHz > 0.0 ? 1.0 / (2.0 * test::pi * amplifier.settlingHz)
                                                  : (double) saggy.supply->getParameterValue ("RLOADHT") * amplifier.reservoirFarads;
    int halfWindows = -1;
    for (size_t k = 0; k < tap.size() && halfWindows < 0; ++k)
        if (on.tapIdle - tap[k] < 0.5 * (on.tapIdle - tap.front()))
            halfWindows = (int) k;
    const double half = halfWindows * 0.02;
    std::cout << "tap idle " << on.tapIdle << " V, deepest " << deepest << " V, end " << tap.back() << " V, half way back after "
              << half << " s (reservoir time constant " << tau << " s)\n";
    EXPECT_LT (deepest, (1.0 - amplifier.tapDropAtLeast) * on.tapIdle);
    EXPECT_NEAR (on.tapIdle, tap.back(), 0.005 * on.tapIdle);
    ASSERT_GT (halfWindows, 0);
    EXPECT_GT (half, 0.25 * tau * std::log (2.0));
    EXPECT_LT (half, 4.0 * tau * std::log (2.0));

    // The output: under the end of the burst at least 2 % below the sag-free copy (unless the amplifier says
    // otherwise, and why); at the end, the probe's gain
    // against the copy's is back within 1 % to where it was before the burst (a supply that idles below its
    // reference voltage plays the probe a little apart from the copy at idle too).
    const double underBurst = meanOfLast (on.during.outputPeak, 10) / meanOfLast (off.during.outputPeak, 10);
    const double afterwards = meanOfLast (on.after.outputPeak, 10) / meanOfLast (off.after.outputPeak, 10);
    const double beforehand = on.gainIdle / off.gainIdle;
    std::cout << "output with sag / without: before the burst " << beforehand << ", under it " << underBurst
              << ", at the end " << afterwards << "\n";
    EXPECT_LT (underBurst, amplifier.underBurstAtMost);
    EXPECT_NEAR (beforehand, afterwards, 0.01);
    EXPECT_NEAR (1.0, afterwards, amplifier.idleApart);

    // The sag-free copy: its tap stays where it idles.
    EXPECT_NEAR (off.tapIdle, *std::min_element (off.during.tap.begin(), off.during.tap.end()), 1e-3 * off.tapIdle);
    EXPECT_NEAR (off.tapIdle, *std::min_element (off.after.tap.begin(), off.after.tap.end()), 1e-3 * off.tapIdle);
}

// Without sag, the output under the burst keeps the level it has when the burst begins (no slow compression).
TEST_P (AmplifierSag, withSagOffTheGainStaysPutUnderTheBurst)
{
    const auto& amplifier = GetParam();
    amplifierRun stiff (amplifier.saglessUuid, amplifier.supplyType);
    ASSERT_NE (nullptr, stiff.module);
    ASSERT_NE (nullptr, stiff.supply);
    const auto off = runBurst (stiff, amplifier);
    const auto& peaks = off.during.outputPeak;
    const double early = (peaks[5] + peaks[6] + peaks[7] + peaks[8] + peaks[9]) / 5.0, late = meanOfLast (peaks, 10);
    std::cout << "sag off: output 0.1 s into the burst " << early << ", at its end " << late << "\n";
    EXPECT_NEAR (early, late, amplifier.sagOffDrift * early);
}

INSTANTIATE_TEST_SUITE_P (Content, AmplifierSag, ::testing::ValuesIn (test::saggingAmplifiers),
                          [] (const ::testing::TestParamInfo<test::saggingAmplifier>& info) {
                              return juce::String (info.param.folder).removeCharacters ("_").toStdString();
                          });

// The 8808's supply stays stiff under its own power stage, as its data says: a 10-ohm source (a solid-state
// rectifier into 680 uF) against the pair's minimum load leaves a sag ratio above 0.97, where a supply runs no sag
// kernel (a drop under 3 % at full load is no audible sag). Its taps hold their idle voltage under a loud burst.
TEST (KorvaneSupply, staysStiffUnderItsOwnPowerStage)
{
    amplifierRun r ("Korvane 8808", "powersupply_8808");
    ASSERT_NE (nullptr, r.module);
    II_circuit* supply = nullptr;
    for (auto* c : r.module->getCircuits())
        if (c->getTypeName() == "powersupply_8808")
            supply = c;
    ASSERT_NE (nullptr, supply);
    const double load = (double) supply->getParameterValue ("RLOADHTmin");
    const double ratio = (double) supply->getOutputMeta (0, "Vdrop");
    std::cout << "powersupply_8808: minimum load " << load << " ohm, sag ratio " << ratio << "\n";
    EXPECT_NEAR (ratio, load / (10.0 + load), 1e-6) << "the ratio of a 10-ohm source";
    EXPECT_GE (ratio, 0.97);
    r.supply = supply;
    trace t;
    r.play (t, 0.7, 1.0);
    const double idle = t.tap.front();
    for (double v : t.tap)
        EXPECT_EQ (idle, v);
}
} // namespace
} // namespace tubeforge
